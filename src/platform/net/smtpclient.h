#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace qv::net {

enum class SmtpSecurity {
    None,        // plain connection; a password is only sent after a successful STARTTLS
    ImplicitTls, // TLS from the first byte
    StartTls,    // STARTTLS is required before anything else
};

struct MailAddress
{
    QString name;
    QString address;
};

struct MailMessage
{
    MailAddress from;
    QList<MailAddress> to;
    QList<MailAddress> cc;
    QList<MailAddress> bcc;
    QString subject;
    QString body;
    bool html = false;
    QList<QPair<QByteArray, QString>> extraHeaders; // e.g. X-Priority
    QStringList attachmentFiles;                    // a file that cannot be read stops the mail
};

struct SmtpSettings
{
    QString host;
    int port = 25;
    SmtpSecurity security = SmtpSecurity::None;
    QString user;
    QString password;
    QString oauthToken;    // when set, signs in with XOAUTH2 instead of the password
    QString caFile;        // extra trusted roots; the system store otherwise
    bool verifyPeer = true;
    int timeoutMs = 60000; // whole conversation, connection included
};

struct SmtpResult
{
    bool ok = false;
    QString error;
    int replyCode = 0;   // the server's last reply on failure (5xx: refused for good); 0 without one
    bool atRecipient = false;   // the failure was the server's answer to a recipient (RCPT TO)

    bool permanentRefusal() const { return !ok && replyCode >= 500 && replyCode < 600; }
    // The server will never take mail for that address; other addresses may still go. A refused
    // sign-in or sender is not the recipient's doing and does not count.
    bool recipientRefused() const { return permanentRefusal() && atRecipient; }
};

// Sends one message over SMTP with libcurl. Blocking, bounded by the settings' timeout; every
// failure comes back in the result with the server's or the connection's reason.
class SmtpClient
{
public:
    static SmtpResult send(const SmtpSettings &settings, const MailMessage &message);

    // The RFC 5322 text that send() transmits. Header values never carry line breaks and are
    // encoded when they are not plain ASCII.
    static QByteArray buildMessage(const MailMessage &message);
};

} // namespace qv::net
