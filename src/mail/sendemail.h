#pragma once

#include <QString>

#include <functional>

class QWidget;
class TFormHTMLMain;
namespace qv::data {
class Connection;
}

namespace qv::mail {

// What the configuration row says about one outgoing mail.
struct MailSettings
{
    QString cc, bcc;            // SMTPEmailCC, SMTPEmailBCC
    bool native = false;        // SMTPNativo: the desktop's mail program first
    bool highPriority = false;  // SMTPPrioridadAlta
    bool readReceipt = false;   // SMTPConfirmacion
    QString programFolder;      // where libqMapi.so is looked for; the program's own when empty
};

// Sends through SMTP: to, subject, body, attachments, cc, bcc; false with the reason in *error.
using SmtpSender = std::function<bool(const QString &to, const QString &subject, const QString &body,
                                      const QString &files, const QString &cc, const QString &bcc, QString *error)>;

// The outcome of one mail, for the caller to report.
struct SendOutcome
{
    bool sent = false;      // handed to the mail program or accepted by the SMTP server
    bool cancelled = false; // the user closed the composer without sending
    QString error;          // why it was not sent (empty when cancelled)
    QString notice;         // the mail program could not take it, so SMTP was used
};

// One outgoing mail, the report window's way: with the native setting, the desktop's mail
// program through libqMapi; when that library is missing or refuses, the user is told and the
// mail goes by SMTP instead. By SMTP the composer is filled (To, the configured copies, subject,
// attachments, body as HTML or, without "</", as plain text, priority and receipt); with bDialog
// it is shown modally and the mail goes only when the user sends it, with what the user left in
// it; display names after the addresses are removed before sending.
SendOutcome SendEmail(QWidget *parent, const QString &sTo, const QString &sSubject, const QString &sBody,
                      const QString &sFiles, bool bDialog, const MailSettings &settings, const SmtpSender &smtp,
                      const QString &caption, qv::data::Connection *connection = nullptr);

} // namespace qv::mail
