#pragma once

#include <QByteArray>
#include <QString>

namespace qv::mapi {

struct MailtoMessage
{
    QString to, cc, bcc; // ";"-separated lists
    QString subject;
    QString body;
};

// The message as an RFC 6068 "mailto:" address: UTF-8, percent-encoded, addresses joined by ",",
// line breaks of the body as CR LF.
QByteArray mailtoAddress(const MailtoMessage &message);

} // namespace qv::mapi
