#pragma once

#include "core/credentials.h"
#include "core/startupconfig.h"
#include "platform/data/connectionparams.h"

#include <functional>

class QWidget;

namespace qv::core {

// Opens the data module's connection with the stored credentials and, on PostgreSQL, offers
// exactly one retry with typed credentials (SQLite has no login).
class StartupConnection
{
public:
    using Connector = std::function<bool(const qv::data::ConnectionParams &, QString *error)>;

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

    // Throws DatabaseError for a server whose port is not a number 1..65535.
    static qv::data::ConnectionParams params(const StartupConfig &config, const AccountCredentials &account);

private:
    bool connect(const AccountCredentials &account, QString *error);
    Result retry(QWidget *parent, const QString &firstError);

    StartupConfig &m_config;
    Connector m_connector;
};

} // namespace qv::core
