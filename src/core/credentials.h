#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace qv::core {

// The account's user and password as the start uses them.
struct AccountCredentials
{
    QString user;
    QString password;

    // "user|password": everything after the first "|" is the password.
    static AccountCredentials fromText(const QString &text);
    QString toText() const { return user + QLatin1Char('|') + password; }
};

// The deployment settings that form the database login (deploy.ini, section [Database]).
struct ConnectionDeployment
{
    QString defaultDriver;   // Driver, "SQLite" unless the deployment says otherwise
    QString defaultServer;   // Server
    QString shortName;       // ShortName, appended after "@" to every login name
    QString passwordPrefix;  // PasswordPrefix, 2 characters put in front of the account password
    QString scrambleKey;     // ScrambleKey, 64 characters

    static ConnectionDeployment load();

    QString loginName(const QString &user) const;
    QString databasePassword(const QString &password) const;
};

// The symmetric scrambling of the stored credentials of cfg.ini and its Base64 form.
class CredentialScrambler
{
public:
    static constexpr int KeyLength = 64;

    explicit CredentialScrambler(QString key);

    // False when the key is not 64 characters long: nothing can be stored or read then.
    bool isValid() const { return m_key.size() == KeyLength; }

    // Byte i is combined by exclusive-or with the complement of the low byte of key character
    // (i + 1) mod 64; its own inverse.
    QByteArray encodeDecode(const QByteArray &bytes) const;

    // The stored form of [Server] User; no value when the text is not representable in the
    // code page or the key is unusable.
    std::optional<QString> store(const AccountCredentials &credentials) const;
    // No value when any step of the reading fails (bad Base64, bad UTF-8, bad key).
    std::optional<AccountCredentials> read(const QString &stored) const;

private:
    QString m_key;
};

} // namespace qv::core
