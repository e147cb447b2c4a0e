/*
 * Builds one message from the configuration row and the [Mail] deployment settings and hands it to
 * the SMTP client. SendCKEmail() chooses connection security and credential from the SMTPTLS
 * column; in "OA2" mode it first renews the stored token and writes the new one back protected.
 * Its failures all go through fail(), which masks secrets before the reason is kept and written to
 * disk, while the token methods talk to the user through ShowMsg(). Signing in takes two calls:
 * GetTokenMicrosoftOAUTH2Web() opens the relay's page, and GetTokenMicrosoftOAUTH2WebCompleted()
 * fetches the resulting token afterwards and leaves storing it to the caller.
 */
#include "core/services/tqemail.h"

#include "core/services/configurationrow.h"
#include "core/services/protectedsecret.h"
#include "platform/i18n/translate.h"
#include "platform/ini/deploysettings.h"
#include "platform/net/httpclient.h"
#include "platform/net/smtpclient.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QSaveFile>
#include <QUrlQuery>

namespace {

QString setting(const char *key, const QString &defaultValue = {})
{
    return qv::ini::DeploySettings::value(QStringLiteral("Mail"), QString::fromLatin1(key), defaultValue);
}

// Text that is not a number converts to 0, so the lower bound also turns a malformed setting into
// one second: "abc" gives 1000, "500" gives 1000, "30000" stays 30000.
int timeoutMs()
{
    return qMax(1000, setting("TimeoutMs", QStringLiteral("60000")).toInt());
}

// Callers append paths that begin with "/", so all trailing slashes go. An empty result means no
// relay is configured, and both sign-in calls stop on it.
QString relayBase()
{
    QString base = setting("RelayUrl");
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base;
}

// Only ";" separates; an empty item (a trailing ";") adds nothing.
QList<qv::net::MailAddress> recipients(const QString &list)
{
    QList<qv::net::MailAddress> out;
    for (const QString &item : list.split(QLatin1Char(';'))) {
        // The trimmed item serves as display name and address alike, so "a; b;" yields two
        // recipients, "a" and "b".
        if (!item.trimmed().isEmpty())
            out.append({item.trimmed(), item.trimmed()});
    }
    return out;
}

QStringList files(const QString &list)
{
    QStringList out;
    for (const QString &item : list.split(QLatin1Char(';')))
        if (!item.trimmed().isEmpty())
            out << item.trimmed();
    return out;
}

} // namespace

// The folder is kept with a closing "/" because SaveMsg() appends the file name directly: "/data"
// becomes "/data/".
TQEmail::TQEmail(ConfigurationRow *pDS, const QString &sPath)
    : pDSConfig(pDS)
    , sSavePath(sPath.endsWith(QLatin1Char('/')) ? sPath : sPath + QLatin1Char('/'))
{
}

void TQEmail::SaveMsg(const QString &sText) const
{
    // QSaveFile replaces the target on commit(), so the file holds the latest text alone and a
    // half-written one never takes its place. A folder that cannot be written is passed over
    // silently, and the send still returns its own error.
    QSaveFile file(sSavePath + QStringLiteral("qemail.txt"));
    if (file.open(QIODevice::WriteOnly)) {
        file.write(sText.toUtf8());
        file.commit();
    }
}

void TQEmail::ShowMsg(const QString &sText) const
{
    if (m_showMsg)
        m_showMsg(sText);
}

// Returns false so that callers can write "return fail(...)". Masking comes before both uses of
// the text, since a server's reply may repeat what was sent to it.
bool TQEmail::fail(const QString &error, const QStringList &secrets)
{
    QString text = error;
    for (const QString &secret : secrets)
        if (secret.size() >= 4)
            text.replace(secret, QStringLiteral("****"));
    m_lastError = text;
    SaveMsg(text);
    return false;
}

bool TQEmail::SendCKEmail(const QString &sTo, const QString &sSubject, const QString &sBody, const QString &sFiles,
                          const QString &sCC, const QString &sBCC)
{
    // Both results describe the latest call, so they are cleared before the first possible
    // failure.
    m_lastError.clear();
    m_lastRecipientRefused = false;
    if (!pDSConfig)
        return fail(qv::i18n::tr("No hay configuración de correo."));
    // Reads the row at the moment of the call, so a column asked for after refresh() gives the
    // refreshed value.
    auto column = [this](const char *name) { return pDSConfig->value(QString::fromLatin1(name)); };

    qv::net::SmtpSettings smtp;
    smtp.host = column("SMTPServidor").toString().trimmed();
    smtp.port = column("SMTPPuerto").toInt();
    smtp.user = column("SMTPUsuario").toString();
    smtp.caFile = setting("CAFile");
    smtp.timeoutMs = timeoutMs();
    const QString mode = column("SMTPTLS").toString();
    // A renewal further down rewrites SMTPPassword, so the row is refreshed before that column is
    // read. Renewing from an outdated copy could present a refresh token that has since been
    // replaced.
    if (mode == QLatin1String("OA2"))
        pDSConfig->refresh();
    // The column holds a protected value in every mode: a password for the plain, "SSL" and "TLS"
    // modes, the whole token JSON for "OA2".
    const std::optional<QString> stored = UnprotectSecret(column("SMTPPassword").toString());
    if (!stored)
        return fail(UnreadableSecretMessage(QStringLiteral("SMTPPassword")));
    QStringList secrets;
    if (mode.isEmpty() || mode == QLatin1String("SSL") || mode == QLatin1String("TLS")) {
        // "SSL" encrypts from the first byte, "TLS" connects in clear and upgrades with STARTTLS,
        // and an empty mode stays unencrypted.
        smtp.security = mode == QLatin1String("SSL") ? qv::net::SmtpSecurity::ImplicitTls
            : mode == QLatin1String("TLS")           ? qv::net::SmtpSecurity::StartTls
                                                     : qv::net::SmtpSecurity::None;
        smtp.password = *stored;
        secrets << smtp.password;
    } else if (mode == QLatin1String("OA2")) {
        smtp.security = qv::net::SmtpSecurity::StartTls;
        QJsonParseError parseError;
        QJsonObject token = QJsonDocument::fromJson(stored->toUtf8(), &parseError).object();
        // A valid JSON array or an empty object parses without error but leaves the token empty,
        // so both conditions are tested.
        if (parseError.error != QJsonParseError::NoError || token.isEmpty())
            return fail(qv::i18n::tr("El token de correo no es JSON válido: %1").arg(parseError.errorString()));
        // Renewal is tried on each OA2 send, without looking at an expiry time. When it fails the
        // send goes on with the stored access token, which may still be accepted.
        const QString refreshed = RefreshTokenMicrosoftOAUTH2(*stored);
        if (!refreshed.isEmpty()) {
            bool protectedOk = false;
            const QString protectedToken = ProtectSecret(refreshed, &protectedOk);
            // Failing to save the new token does not stop this message: the user is told, and the
            // copy in memory is used below.
            if (!protectedOk || !pDSConfig->setValue(QStringLiteral("SMTPPassword"), protectedToken))
                ShowMsg(qv::i18n::tr("No se pudo guardar el token de correo renovado."));
            token = QJsonDocument::fromJson(refreshed.toUtf8()).object();
        }
        smtp.oauthToken = token.value(QStringLiteral("access_token")).toString();
        // Taken after the renewal, so the values masked are those of the token really in use.
        secrets << smtp.oauthToken << token.value(QStringLiteral("refresh_token")).toString();
    }

    qv::net::MailMessage message;
    message.from = {column("SMTPNombre").toString(), column("SMTPEmail").toString()};
    message.to = recipients(sTo);
    message.cc = recipients(sCC);
    message.bcc = recipients(sBCC);
    message.subject = sSubject;
    message.body = sBody;
    // A closing tag anywhere makes the body HTML: "<b>Hola</b>" is sent as HTML, while "a < b"
    // stays plain text.
    message.html = sBody.toUpper().contains(QLatin1String("</"));
    message.attachmentFiles = files(sFiles);
    // Asks the reader's mail program for a read receipt, addressed to the sender.
    if (column("SMTPConfirmacion").toBool())
        message.extraHeaders.append({"Disposition-Notification-To", message.from.address});
    if (column("SMTPPrioridadAlta").toBool())
        message.extraHeaders.append({"X-Priority", QStringLiteral("1")});

    const qv::net::SmtpResult result = qv::net::SmtpClient::send(smtp, message);
    if (!result.ok) {
        // Recorded apart from the text so that callers can tell a bad address from a connection or
        // login problem without parsing the message.
        m_lastRecipientRefused = result.recipientRefused();
        return fail(result.error, secrets);
    }
    return true;
}

QUrl TQEmail::signInPageUrl(const QString &sEmail) const
{
    const QString base = relayBase();
    if (base.isEmpty())
        return {};
    // Encoding matters for addresses with special characters: "+" becomes "%2B", where a bare one
    // in a query is commonly read as a space, and "@" becomes "%40".
    return QUrl(base + QStringLiteral("/oa2/?email=") + QString::fromLatin1(QUrl::toPercentEncoding(sEmail)));
}

bool TQEmail::GetTokenMicrosoftOAUTH2Web(const QString &sEmail) const
{
    const QUrl url = signInPageUrl(sEmail);
    if (url.isEmpty()) {
        ShowMsg(qv::i18n::tr("No hay dirección del servicio de acceso configurada."));
        return false;
    }
    // True means that the opener accepted the address, not that the user has signed in. Without an
    // opener the result is false.
    return m_openUrl && m_openUrl(url);
}

QString TQEmail::GetTokenMicrosoftOAUTH2WebCompleted(const QString &sEmail) const
{
    const QString base = relayBase();
    if (base.isEmpty())
        return {};
    qv::net::HttpRequest request;
    request.url = QUrl(base + QStringLiteral("/oa2/tokens/") + QString::fromLatin1(QUrl::toPercentEncoding(sEmail))
                       + QStringLiteral(".txt"));
    request.timeoutMs = timeoutMs();
    request.caFile = setting("CAFile");
    const qv::net::HttpResponse response = qv::net::HttpClient::send(request);
    // The body is passed on as received; its JSON is first parsed when the token is renewed or
    // used for sending.
    return response.success() ? QString::fromUtf8(response.body) : QString();
}

// Trades the refresh token inside sToken for a new access token. It stores nothing itself:
// SendCKEmail() protects the result and saves it.
QString TQEmail::RefreshTokenMicrosoftOAUTH2(const QString &sToken) const
{
    QJsonParseError parseError;
    QJsonObject token = QJsonDocument::fromJson(sToken.toUtf8(), &parseError).object();
    if (parseError.error != QJsonParseError::NoError) {
        ShowMsg(qv::i18n::tr("Failed to load token.json"));
        return {};
    }
    QString endpoint = setting("IdentityPlatform", QStringLiteral("https://login.microsoftonline.com"));
    while (endpoint.endsWith(QLatin1Char('/')))
        endpoint.chop(1);
    QUrlQuery form;
    form.addQueryItem(QStringLiteral("grant_type"), QStringLiteral("refresh_token"));
    form.addQueryItem(QStringLiteral("client_id"), setting("ClientId"));
    form.addQueryItem(QStringLiteral("client_secret"), setting("ClientSecret"));
    form.addQueryItem(QStringLiteral("refresh_token"), token.value(QStringLiteral("refresh_token")).toString());

    qv::net::HttpRequest request;
    request.method = "POST";
    request.url = QUrl(endpoint + QStringLiteral("/consumers/oauth2/v2.0/token"));
    request.headers = {{"Content-Type", "application/x-www-form-urlencoded"}, {"Accept", "application/json"}};
    // Every value is percent-encoded, "+" included, so the form survives any secret's characters.
    request.body = form.toString(QUrl::FullyEncoded).toUtf8().replace("+", "%2B");
    request.timeoutMs = timeoutMs();
    request.caFile = setting("CAFile");
    const qv::net::HttpResponse response = qv::net::HttpClient::send(request);
    // The body is parsed whatever the status, because an error reply carries its explanation as
    // JSON too. A body that is not JSON gives an empty object, hence an empty access token and the
    // failure branch below.
    const QJsonObject answer = QJsonDocument::fromJson(response.body).object();
    const QString access = answer.value(QStringLiteral("access_token")).toString();
    const QString refresh = answer.value(QStringLiteral("refresh_token")).toString();
    if (!response.success() || access.isEmpty()) {
        const QString reason = answer.value(QStringLiteral("error_description")).toString();
        // The most specific reason wins: the service's own description, then the transport error,
        // then the bare HTTP status.
        ShowMsg(qv::i18n::tr("No se pudo renovar el token de correo: %1")
                    .arg(!reason.isEmpty() ? reason : !response.error.isEmpty() ? response.error
                                                                                 : QString::number(response.status)));
        return {};
    }
    // The new values go into the old object, so its other entries survive. A reply may omit the
    // refresh token, and then the old one is kept for the next renewal.
    token.insert(QStringLiteral("access_token"), access);
    if (!refresh.isEmpty())
        token.insert(QStringLiteral("refresh_token"), refresh);
    return QString::fromUtf8(QJsonDocument(token).toJson(QJsonDocument::Indented));
}
