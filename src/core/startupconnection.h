#pragma once

#include "core/credentials.h"
#include "core/startupconfig.h"

#include <QStringList>

#include <functional>

class QWidget;

namespace qv::core {

// What the data module's connection is opened with.
struct ConnectionParams
{
    DatabaseDriver driver = DatabaseDriver::SQLite;
    QString driverName;       // [Server] Driver as written
    QString server;           // PostgreSQL: host[:port]
    QString database;         // PostgreSQL: database name; SQLite: the file
    QString userName;         // the formed login name (PostgreSQL)
    QString password;         // the formed database password (PostgreSQL)
    QString schema;           // PostgreSQL: "Quorvel_" + account user
    QString encrypt;          // [Server] Encrypt: anything but "No" asks for TLS
    QStringList parameters;   // the parameter list in its fixed order, for display and logging without the password
};

// Opens the data module's connection with the stored credentials and, on PostgreSQL, offers
// exactly one retry with typed credentials (SQLite has no login).
class StartupConnection
{
public:
    using Connector = std::function<bool(const ConnectionParams &, QString *error)>;

    struct Result
    {
        bool connected = false;
        AccountCredentials account;  // the credentials in use once connected
        QString error;               // why the start cannot go on
        QString warning;             // connected, but the typed credentials could not be stored
        bool reported = false;       // the user has already been shown the error
    };

    StartupConnection(StartupConfig &config, Connector connector);

    Result open(QWidget *parent);

    static ConnectionParams params(const StartupConfig &config, const AccountCredentials &account);

private:
    Result retry(QWidget *parent, const QString &firstError);

    StartupConfig &m_config;
    Connector m_connector;
};

} // namespace qv::core
