/*
 * Splits the stored account text into user and password, derives the database login from the
 * deployment settings, and scrambles credentials for storage. Storing turns "user|password" into
 * code page bytes, combines them with the key, widens the result to UTF-8 and writes Base64;
 * reading undoes these steps in reverse order and stops at the first that fails.
 */
#include "core/credentials.h"

#include "platform/text/ansicodepage.h"
#include "platform/ini/deploysettings.h"

#include <QStringDecoder>

namespace qv::core {

AccountCredentials AccountCredentials::fromText(const QString &text)
{
    // "ana|x|y" gives user "ana" and password "x|y"; text without a bar is all user.
    const qsizetype bar = text.indexOf(QLatin1Char('|'));
    if (bar < 0)
        return {text, QString()};
    return {text.left(bar), text.mid(bar + 1)};
}

ConnectionDeployment ConnectionDeployment::load()
{
    using qv::ini::DeploySettings;
    const QString section = QStringLiteral("Database");
    // The values fill the struct by position, so this order must follow its field order.
    return {DeploySettings::value(section, QStringLiteral("Driver"), QStringLiteral("SQLite")),
            DeploySettings::value(section, QStringLiteral("Server")),
            DeploySettings::value(section, QStringLiteral("ShortName")),
            DeploySettings::value(section, QStringLiteral("PasswordPrefix")),
            DeploySettings::value(section, QStringLiteral("ScrambleKey"))};
}

QString ConnectionDeployment::loginName(const QString &user) const
{
    QString name = QStringLiteral("Quorvel_login_") + user;
    // A local server needs no short name; the "@" only ever separates one.
    if (!shortName.isEmpty())
        name += QLatin1Char('@') + shortName;
    return name;
}

QString ConnectionDeployment::databasePassword(const QString &password) const
{
    return passwordPrefix + password;
}

CredentialScrambler::CredentialScrambler(QString key)
    : m_key(std::move(key))
{
}

QByteArray CredentialScrambler::encodeDecode(const QByteArray &bytes) const
{
    QByteArray out(bytes);
    if (!isValid())
        return out;
    for (qsizetype i = 0; i < out.size(); ++i) {
        // Byte 0 uses key character 1, and byte 63 wraps round to character 0.
        const auto keyByte = static_cast<unsigned char>(m_key.at((i + 1) % KeyLength).unicode() & 0xFF);
        out[i] = char(static_cast<unsigned char>(out[i]) ^ static_cast<unsigned char>(~keyByte));
    }
    return out;
}

std::optional<QString> CredentialScrambler::store(const AccountCredentials &credentials) const
{
    if (!isValid())
        return std::nullopt;
    const std::optional<QByteArray> ansi = qv::text::toAnsi(credentials.toText());
    if (!ansi)
        return std::nullopt;
    // Scrambled bytes may have any value, so they pass through the code page into text before
    // UTF-8; read() expects exactly that form.
    const QString scrambled = qv::text::fromAnsi(encodeDecode(*ansi));
    return QString::fromLatin1(scrambled.toUtf8().toBase64());
}

std::optional<AccountCredentials> CredentialScrambler::read(const QString &stored) const
{
    // Tested before the key: nothing stored is a successful read of empty credentials, even with
    // an unusable key.
    if (stored.isEmpty())
        return AccountCredentials{};
    if (!isValid())
        return std::nullopt;
    const auto decoded = QByteArray::fromBase64Encoding(stored.trimmed().toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString scrambled = utf8(*decoded);
    if (utf8.hasError())
        return std::nullopt;
    const std::optional<QByteArray> ansi = qv::text::toAnsi(scrambled);
    if (!ansi)
        return std::nullopt;
    return AccountCredentials::fromText(qv::text::fromAnsi(encodeDecode(*ansi)));
}

} // namespace qv::core
