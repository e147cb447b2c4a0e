/*
 * Builds a MIME message and sends it over SMTP with libcurl, one connection per mail. send()
 * checks the settings, attachments and recipients before any network traffic, then has
 * buildMessage() produce the whole text in memory, which readMessage() feeds to libcurl in pieces.
 * The helpers put headers on safe line lengths and encode every text and attachment as base64, so
 * the part boundaries cannot occur inside the content. The envelope is made separately from the
 * headers, which is how Bcc recipients get the mail without being named in it.
 */
#include "platform/net/smtpclient.h"

#include "platform/i18n/translate.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QMimeDatabase>
#include <QRegularExpression>
#include <QUrl>
#include <QUuid>

#include <curl/curl.h>

#include <cstring>
#include <mutex>

namespace qv::net {

namespace {

// Repeated calls of curl_global_init() are allowed, so this does not depend on whether the HTTP
// client has already run its own setup.
void initialiseOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// A header value is one line: a CR or LF from outside would start a header of its own.
QString oneLine(const QString &value)
{
    QString out = value;
    out.replace(QLatin1Char('\r'), QLatin1Char(' '));
    out.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return out;
}

// Accepts space to "~". A tab or other control character fails as well, so encodeWord() encodes
// such a text instead of writing it raw.
bool isPlainAscii(const QString &s)
{
    for (QChar c : s)
        if (c.unicode() < 0x20 || c.unicode() > 0x7e)
            return false;
    return true;
}

// Gives plain ASCII back unchanged, without folding, and anything else as one or more base64
// words.
QByteArray encodeWord(const QString &text)
{
    const QString line = oneLine(text);
    if (isPlainAscii(line))
        return line.toLatin1();
    // RFC 2047 words are limited to 75 characters: split the UTF-8 text on character bounds.
    QByteArray out;
    QString chunk;
    // Words are joined by a line end and a space, which folds the header. Readers drop that gap
    // between neighbouring encoded words, so the text comes back without extra spaces.
    auto flush = [&] {
        if (chunk.isEmpty())
            return;
        if (!out.isEmpty())
            out += "\r\n ";
        out += "=?UTF-8?B?" + chunk.toUtf8().toBase64() + "?=";
        chunk.clear();
    };
    for (int i = 0; i < line.size(); ++i) {
        chunk += line.at(i);
        // A character outside the basic plane takes two QChars; splitting them between words would
        // leave two halves that are not valid UTF-8.
        if (line.at(i).isHighSurrogate() && i + 1 < line.size())
            chunk += line.at(++i);
        // The largest chunk is 41 bytes plus one 4-byte character, 45 in all. That gives 60 base64
        // characters, and with the 12 of the frame a word of 72, below the limit of 75.
        if (chunk.toUtf8().size() >= 42)
            flush();
    }
    flush();
    return out;
}

// Writes one of three forms: the bare address, an encoded name, or a quoted ASCII name. The
// encoded name stays outside quotes, because readers do not have to decode words inside a quoted
// string.
QByteArray mailbox(const MailAddress &a)
{
    const QByteArray address = oneLine(a.address).trimmed().toUtf8();
    const QString name = oneLine(a.name).trimmed();
    if (name.isEmpty())
        return "<" + address + ">";
    if (!isPlainAscii(name))
        return encodeWord(name) + " <" + address + ">";
    QString quoted = name;
    // Backslashes go first; in the other order, the ones added in front of quotes would be doubled
    // again.
    quoted.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    quoted.replace(QLatin1Char('"'), QLatin1String("\\\""));
    return "\"" + quoted.toLatin1() + "\" <" + address + ">";
}

// Folds after each comma, so a long recipient list does not grow into one overlong header line.
QByteArray addressList(const QList<MailAddress> &list)
{
    QByteArray out;
    for (const MailAddress &a : list) {
        if (!out.isEmpty())
            out += ",\r\n ";
        out += mailbox(a);
    }
    return out;
}

// MIME allows 76 base64 characters per line. 100 bytes give 136 characters, cut into lines of 76
// and 60; with two line ends that is 140, just what reserve() asks for. The closing line end also
// lets a boundary follow directly.
QByteArray base64Lines(const QByteArray &data)
{
    const QByteArray b64 = data.toBase64();
    QByteArray out;
    out.reserve(b64.size() + b64.size() / 76 * 2 + 2);
    for (qsizetype i = 0; i < b64.size(); i += 76)
        out += b64.mid(i, 76) + "\r\n";
    return out;
}

QByteArray dateHeader()
{
    const QDateTime now = QDateTime::currentDateTime();
    // The offset in minutes, with the sign written apart from the digits: -210 gives "-", 210 / 60
    // = 3 and 210 % 60 = 30, so "-0330". An offset of -30 still keeps its minus as "-0030".
    const int offset = now.offsetFromUtc() / 60;
    const QByteArray zone = QByteArray(offset < 0 ? "-" : "+")
        + QByteArray::number(qAbs(offset) / 60).rightJustified(2, '0')
        + QByteArray::number(qAbs(offset) % 60).rightJustified(2, '0');
    // Mail dates need English day and month names, so the C locale is used whatever language the
    // system has.
    return QLocale::c().toString(now, QStringLiteral("ddd, dd MMM yyyy hh:mm:ss ")).toLatin1() + zone;
}

// Returns a part's own headers, the blank line and the content. Base64 carries any UTF-8 text over
// servers that accept only 7-bit data and short lines.
QByteArray textPart(const char *subtype, const QString &text)
{
    return QByteArray("Content-Type: text/") + subtype + "; charset=UTF-8\r\n"
        + "Content-Transfer-Encoding: base64\r\n\r\n" + base64Lines(text.toUtf8());
}

// A reader without HTML still gets the words: tags dropped, blocks and breaks as line ends,
// character references decoded.
QString plainTextOfHtml(const QString &html)
{
    // These elements go with their content, which is not text to read. "\1" demands the closing
    // tag of the same element, so a "</style>" inside a script does not end the match.
    static const QRegularExpression hidden(QStringLiteral("<(head|style|script|title)\\b.*?</\\1\\s*>"),
                                           QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression breaks(QStringLiteral("<br\\s*/?>|</(p|div|h[1-6]|li|tr|table|ul|ol)\\s*>"),
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression tags(QStringLiteral("<[^>]*>"));
    static const QRegularExpression reference(QStringLiteral("&(#[0-9]+|#[xX][0-9a-fA-F]+|[a-zA-Z]+);"));
    static const QRegularExpression blankLines(QStringLiteral("\\n[ \\t]*\\n([ \\t]*\\n)+"));
    QString text = html;
    // Line ends in HTML source are mere spacing. They must become spaces before the next step
    // inserts the real ones.
    text.remove(hidden).replace(QLatin1Char('\r'), QString()).replace(QLatin1Char('\n'), QLatin1Char(' '));
    // The breaks are replaced while their tags are still there. Tags are dropped before references
    // are decoded, so a written "&lt;b&gt;" survives as the visible text "<b>".
    text.replace(breaks, QStringLiteral("\n")).remove(tags);
    static const QHash<QString, QString> named = {{QStringLiteral("amp"), QStringLiteral("&")},   {QStringLiteral("lt"), QStringLiteral("<")},
                                                 {QStringLiteral("gt"), QStringLiteral(">")},    {QStringLiteral("quot"), QStringLiteral("\"")},
                                                 {QStringLiteral("apos"), QStringLiteral("'")},  {QStringLiteral("nbsp"), QString(QChar(0xA0))},
                                                 {QStringLiteral("euro"), QString(QChar(0x20AC))}};
    QString decoded;
    qsizetype last = 0;
    // One pass over the text, copying what lies between matches. Decoded output is not scanned
    // again: "&amp;lt;" becomes "&lt;" and not "<".
    for (auto it = reference.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const QString name = match.captured(1);
        // Starts as the reference itself, so an unknown name or a number out of range stays in the
        // text as written.
        QString value = match.captured(0);
        if (name.startsWith(QLatin1Char('#'))) {
            bool ok = false;
            // The pattern guarantees a character after "#". "#x20AC" is read from its third
            // character as hexadecimal and "#8364" from its second as decimal; both give the euro
            // sign.
            const uint code = name.at(1).toLower() == QLatin1Char('x') ? name.mid(2).toUInt(&ok, 16) : name.mid(1).toUInt(&ok);
            if (ok && code > 0 && code <= 0x10FFFF)
                value = QString::fromUcs4(reinterpret_cast<const char32_t *>(&code), 1);
        } else if (named.contains(name)) {
            value = named.value(name);
        }
        decoded += QStringView(text).mid(last, match.capturedStart() - last) + value;
        last = match.capturedEnd();
    }
    decoded += QStringView(text).mid(last);
    // Three or more line ends in a row, even with blanks between them, shrink to two, which leaves
    // one empty line. The result ends in exactly one line end, even when no text is left.
    return decoded.replace(blankLines, QStringLiteral("\n\n")).trimmed() + QLatin1Char('\n');
}

// An HTML body goes with its plain-text alternative.
QByteArray bodyPart(const MailMessage &m)
{
    if (!m.html)
        return textPart("plain", m.body);
    // Base64 has no "_" in its alphabet, so this boundary cannot turn up in the encoded parts. The
    // "alt" keeps it distinct from the outer boundary of a mail with attachments.
    const QByteArray boundary = "=_qv_alt_" + QUuid::createUuid().toByteArray(QUuid::Id128);
    // Readers show the last alternative they understand, so the plain text must come before the
    // HTML.
    return "Content-Type: multipart/alternative; boundary=\"" + boundary + "\"\r\n\r\n"
        + "--" + boundary + "\r\n" + textPart("plain", plainTextOfHtml(m.body))
        + "--" + boundary + "\r\n" + textPart("html", m.body)
        + "--" + boundary + "--\r\n";
}

// An empty result means that the file could not be opened. An empty file still yields its headers,
// so the two cases stay apart.
QByteArray attachmentPart(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray data = file.readAll();
    const QString name = QFileInfo(path).fileName();
    const QByteArray type = QMimeDatabase().mimeTypeForFile(path).name().toLatin1();
    QByteArray fileParam;
    // A quote in the name would end the parameter early, so such a name is encoded like a
    // non-ASCII one. Only the file name goes out, without its folder.
    if (isPlainAscii(name) && !name.contains(QLatin1Char('"')))
        fileParam = "\"" + name.toLatin1() + "\"";
    else
        fileParam = "\"" + encodeWord(name) + "\"";
    return "Content-Type: " + (type.isEmpty() ? QByteArray("application/octet-stream") : type)
        + "; name=" + fileParam + "\r\n"
        + "Content-Transfer-Encoding: base64\r\n"
        + "Content-Disposition: attachment; filename=" + fileParam + "\r\n\r\n" + base64Lines(data);
}

// The message and how much of it libcurl has taken so far; readMessage() keeps `offset` between 0
// and the size of the data.
struct Upload
{
    QByteArray data;
    qsizetype offset = 0;
};

size_t readMessage(char *buffer, size_t size, size_t count, void *user)
{
    auto *u = static_cast<Upload *>(user);
    // Takes what fits or what is left, whichever is less. 150000 bytes through a 65536-byte buffer
    // go as 65536, 65536 and 18928; the next call returns 0, which tells libcurl that the message
    // is complete.
    const size_t n = std::min(size * count, size_t(u->data.size() - u->offset));
    std::memcpy(buffer, u->data.constData() + u->offset, n);
    u->offset += qsizetype(n);
    return n;
}

// Owns the handle and the recipient list. libcurl only keeps a pointer to the list, so it must not
// be freed before the transfer ends.
struct CurlSmtp
{
    CURL *curl = curl_easy_init();
    curl_slist *recipients = nullptr;
    ~CurlSmtp()
    {
        curl_slist_free_all(recipients);
        if (curl)
            curl_easy_cleanup(curl);
    }
};

QString failureText(CURLcode code, const char *detail, const SmtpSettings &s)
{
    // libcurl gives this code when encryption was required and could not be had, so the user is
    // told the cause instead of a general error.
    if (code == CURLE_USE_SSL_FAILED)
        return qv::i18n::tr("El servidor de correo no ofrece una conexión cifrada (STARTTLS); "
                            "la contraseña no se envía sin cifrar.");
    const QString reason = QString::fromUtf8(detail && *detail ? detail : curl_easy_strerror(code));
    return qv::i18n::tr("Error enviando el correo por %1:%2: %3").arg(s.host).arg(s.port).arg(reason);
}

} // namespace

// Joins headers and body, with CRLF line ends throughout. `head` ends without a blank line,
// because the part that follows brings its own Content-Type and the blank line. Bcc recipients are
// deliberately given no header.
QByteArray SmtpClient::buildMessage(const MailMessage &m)
{
    QByteArray head;
    head += "Date: " + dateHeader() + "\r\n";
    head += "From: " + mailbox(m.from) + "\r\n";
    if (!m.to.isEmpty())
        head += "To: " + addressList(m.to) + "\r\n";
    if (!m.cc.isEmpty())
        head += "Cc: " + addressList(m.cc) + "\r\n";
    head += "Subject: " + encodeWord(m.subject) + "\r\n";
    // Takes what follows the first "@" of the sender; an address without one gives an empty domain
    // and falls back to "localhost".
    const QByteArray domain = oneLine(m.from.address).section(QLatin1Char('@'), 1).trimmed().toLatin1();
    head += "Message-ID: <" + QUuid::createUuid().toByteArray(QUuid::WithoutBraces) + "@"
        + (domain.isEmpty() ? QByteArray("localhost") : domain) + ">\r\n";
    for (const auto &h : m.extraHeaders) {
        QByteArray name = h.first;
        // A colon or line end in the name would split the header; encodeWord() keeps the value
        // from starting another one.
        name.replace('\r', "").replace('\n', "").replace(':', "");
        head += name + ": " + encodeWord(h.second) + "\r\n";
    }
    head += "MIME-Version: 1.0\r\n";

    QList<QByteArray> attachments;
    for (const QString &path : m.attachmentFiles) {
        // An unreadable file is left out here without an error. send() refuses such a mail
        // beforehand; a direct caller of buildMessage() has to check the files itself.
        const QByteArray part = attachmentPart(path);
        if (!part.isEmpty())
            attachments << part;
    }
    if (attachments.isEmpty())
        return head + bodyPart(m);

    // With attachments, the body becomes the first part of an outer container, and an HTML body
    // nests its own pair of alternatives inside it.
    const QByteArray boundary = "=_qv_" + QUuid::createUuid().toByteArray(QUuid::Id128);
    QByteArray out = head + "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n";
    out += "--" + boundary + "\r\n" + bodyPart(m);
    for (const QByteArray &part : attachments)
        out += "--" + boundary + "\r\n" + part;
    out += "--" + boundary + "--\r\n";
    return out;
}

SmtpResult SmtpClient::send(const SmtpSettings &s, const MailMessage &m)
{
    initialiseOnce();
    SmtpResult result;
    if (s.host.trimmed().isEmpty()) {
        result.error = qv::i18n::tr("No hay servidor de correo configurado.");
        return result;
    }
    // A mail never goes without an attachment it was meant to carry.
    for (const QString &path : m.attachmentFiles) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            result.error = qv::i18n::tr("No se puede leer el adjunto %1: %2").arg(QDir::toNativeSeparators(path), file.errorString());
            return result;
        }
    }
    CurlSmtp h;
    if (!h.curl) {
        result.error = qv::i18n::tr("No se pudo iniciar la conexión de correo.");
        return result;
    }
    const QByteArray from = oneLine(m.from.address).trimmed().toUtf8();
    for (const QList<MailAddress> *list : {&m.to, &m.cc, &m.bcc})
        for (const MailAddress &a : *list) {
            const QByteArray rcpt = "<" + oneLine(a.address).trimmed().toUtf8() + ">";
            // A blank address leaves just "<>", two characters, and is skipped. When nothing else
            // is in the three lists, the check below ends the call.
            if (rcpt.size() > 2)
                h.recipients = curl_slist_append(h.recipients, rcpt.constData());
        }
    if (!h.recipients) {
        result.error = qv::i18n::tr("El correo no tiene destinatarios.");
        return result;
    }

    // Without a port, implicit TLS uses 465 and both other modes use 25. A positive port is taken
    // as it is.
    const int port = s.port > 0 ? s.port : s.security == SmtpSecurity::ImplicitTls ? 465 : 25;
    // The scheme decides when encryption starts: "smtps" from the first byte, "smtp" in plain text
    // with STARTTLS as a possible upgrade. toAce() turns an international host name into its ASCII
    // form.
    const QByteArray url = (s.security == SmtpSecurity::ImplicitTls ? "smtps://" : "smtp://")
        + QUrl::toAce(s.host.trimmed()) + ":" + QByteArray::number(port);
    curl_easy_setopt(h.curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(h.curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h.curl, CURLOPT_TIMEOUT_MS, long(s.timeoutMs));
    curl_easy_setopt(h.curl, CURLOPT_CONNECTTIMEOUT_MS, long(s.timeoutMs));
    curl_easy_setopt(h.curl, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    curl_easy_setopt(h.curl, CURLOPT_SSL_VERIFYPEER, s.verifyPeer ? 1L : 0L);
    curl_easy_setopt(h.curl, CURLOPT_SSL_VERIFYHOST, s.verifyPeer ? 2L : 0L);
    const QByteArray caFile = QFile::encodeName(s.caFile);
    if (!caFile.isEmpty())
        curl_easy_setopt(h.curl, CURLOPT_CAINFO, caFile.constData());

    QByteArray user = s.user.toUtf8();
    QByteArray password = s.password.toUtf8();
    QByteArray token = s.oauthToken.toUtf8();
    // A user name alone does not count as signing in; it takes a password or a token.
    const bool signsIn = !token.isEmpty() || !password.isEmpty();
    // A secret never crosses an unencrypted connection: with credentials, STARTTLS is required
    // even when no security mode was chosen.
    if (s.security == SmtpSecurity::StartTls || (s.security == SmtpSecurity::None && signsIn))
        curl_easy_setopt(h.curl, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
    if (signsIn) {
        curl_easy_setopt(h.curl, CURLOPT_USERNAME, user.constData());
        // A token takes precedence over a password. The login option limits libcurl to XOAUTH2, so
        // it does not pick another method the server offers.
        if (!token.isEmpty()) {
            curl_easy_setopt(h.curl, CURLOPT_XOAUTH2_BEARER, token.constData());
            curl_easy_setopt(h.curl, CURLOPT_LOGIN_OPTIONS, "AUTH=XOAUTH2");
        } else {
            curl_easy_setopt(h.curl, CURLOPT_PASSWORD, password.constData());
        }
    }
    // The envelope sender, to which servers return undeliverable mail. Without a sender address it
    // becomes "<>", the standard form for mail that wants no such reports.
    const QByteArray envelopeFrom = "<" + from + ">";
    curl_easy_setopt(h.curl, CURLOPT_MAIL_FROM, envelopeFrom.constData());
    curl_easy_setopt(h.curl, CURLOPT_MAIL_RCPT, h.recipients);

    // Must stay alive and unchanged until the transfer ends, since READDATA points to it and
    // readMessage() advances its offset.
    Upload upload{buildMessage(m)};
    curl_easy_setopt(h.curl, CURLOPT_READFUNCTION, readMessage);
    curl_easy_setopt(h.curl, CURLOPT_READDATA, &upload);
    curl_easy_setopt(h.curl, CURLOPT_UPLOAD, 1L);
    // With the size known, libcurl can announce it to servers that support this, and they can
    // refuse a mail that is too big before it is sent.
    curl_easy_setopt(h.curl, CURLOPT_INFILESIZE_LARGE, curl_off_t(upload.data.size()));
    char errorBuffer[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(h.curl, CURLOPT_ERRORBUFFER, errorBuffer);

    const CURLcode code = curl_easy_perform(h.curl);
    // Both copies are overwritten before the result is examined, so success and failure are
    // covered alike. They cannot be cleared before curl_easy_perform() without care for who still
    // reads them.
    password.fill('\0');
    token.fill('\0');
    if (code != CURLE_OK) {
        long reply = 0;
        curl_easy_getinfo(h.curl, CURLINFO_RESPONSE_CODE, &reply);
        // The last code the server sent, such as 550 for an unknown mailbox; 0 when no reply
        // arrived, as with a failed connection.
        result.replyCode = int(reply);
        // libcurl names the refused step only in its error text.
        result.atRecipient = code == CURLE_SEND_ERROR && qstrncmp(errorBuffer, "RCPT failed", 11) == 0;
        result.error = failureText(code, errorBuffer, s);
        return result;
    }
    result.ok = true;
    return result;
}

} // namespace qv::net
