#pragma once

#include <QString>

namespace qv::data {

enum class Driver { SQLite, PostgreSQL };

// Where and how to connect: filled by the start-up code from cfg.ini and the credentials.
struct ConnectionParams
{
    Driver driver = Driver::SQLite;

    // SQLite: the database file (created when missing).
    QString databaseFile;

    // PostgreSQL.
    QString host;
    int port = 5432;
    QString database;
    QString user;
    QString password;
    bool encrypt = true;          // TLS with the server's certificate and name checked
    QString caFile;               // certificates trusted for TLS; empty: the system's bundle
    QString schema;               // the account's schema: created when missing, the search path
    // The login read-only statements run as (SQL from users, templates and stored rows): a role an
    // administrator made, with its password; empty: the role the program makes for `user`.
    QString readRole;
    QString readPassword;
    int connectTimeoutSeconds = 15;

    // "SQLite" (also when empty) or "PostgreSQL", in any case; anything else is refused with
    // a DatabaseError that says which drivers are available.
    static Driver driverFromName(const QString &name);
    // "Yes"/"No" as cfg.ini writes them; anything but "No" keeps encryption on.
    static bool encryptFromText(const QString &text);
    // The certificates trusted for TLS: caFile, else the system's bundle.
    QString trustedCertificates() const;
    // host[:port]; throws DatabaseError for an empty host or a port that is not 1..65535.
    void setServer(const QString &hostAndPort);
};

} // namespace qv::data
