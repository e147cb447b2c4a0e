/*
 * Builds a mailto: address by percent-encoding each part separately and joining the parts with
 * separators that stay unencoded.
 */
#include "mapi/mailtoaddress.h"

#include <QRegularExpression>
#include <QStringList>
#include <QUrl>

namespace qv::mapi {

namespace {

QByteArray addresses(const QString &list)
{
    QList<QByteArray> encoded;
    // Blanks around an item and empty items are dropped, and "@" is left readable: "a@b; ;c@d"
    // gives "a@b,c@d".
    for (const QString &address : list.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        if (!address.trimmed().isEmpty())
            encoded << QUrl::toPercentEncoding(address.trimmed(), "@");
    return encoded.join(',');
}

} // namespace

QByteArray mailtoAddress(const MailtoMessage &message)
{
    QList<QByteArray> fields;
    const auto add = [&fields](const char *name, const QByteArray &value) {
        // Empty fields are left out, and without any field the address gets no "?".
        if (!value.isEmpty())
            fields << QByteArray(name) + '=' + value;
    };
    add("cc", addresses(message.cc));
    add("bcc", addresses(message.bcc));
    add("subject", QUrl::toPercentEncoding(message.subject));
    QString body = message.body;
    // CR LF comes first in the pattern, so an existing pair counts as one break and is not
    // doubled.
    body.replace(QRegularExpression(QStringLiteral("\r\n|\r|\n")), QStringLiteral("\r\n"));
    add("body", QUrl::toPercentEncoding(body));
    QByteArray address = "mailto:" + addresses(message.to);
    if (!fields.isEmpty())
        address += '?' + fields.join('&');
    return address;
}

} // namespace qv::mapi
