#pragma once

#include "core/credentials.h"
#include "platform/ini/inifile.h"

#include <QString>

namespace qv::core {

// [Server] of the start folder's cfg.ini, with the defaults every missing key reads as.
struct ServerSettings
{
    QString driver;
    QString mars;
    QString encrypt;
    QString odbcAdvanced;
    QString server;
    QString database;
    QString idiom;
    QString look;
};

enum class DatabaseDriver { SQLite, PostgreSQL, Unsupported };

// The start folder's cfg.ini as the start reads it: the data folder, the first-run
// conversion of clear credentials, the debug switch, the connection keys and the stored
// credentials. The file need not exist: every key then reads as its default and the first
// write creates it.
class StartupConfig
{
public:
    StartupConfig(const QString &startFolder, ConnectionDeployment deployment);

    // Reads the file and performs the first-run conversion. False, with the reason, only when
    // the file could not be written or the data folder could not be created.
    bool load(QString *error);

    // Replaces [Server] User and Pass by the stored form of these credentials.
    bool storeCredentials(const AccountCredentials &credentials, QString *error);

    QString startFolder() const { return m_startFolder; }
    QString fileName() const { return m_ini.fileName(); }
    QString dataFolder() const { return m_dataFolder; }
    bool firstTime() const { return m_firstTime; }
    bool debug() const { return m_debug; }
    const ServerSettings &server() const { return m_server; }
    DatabaseDriver driver() const;
    // The SQLite database file (data folder + "/" + Database + ".db"); empty for other drivers.
    QString databaseFile() const;
    // The credentials read from [Server] User; "NULL"/"NULL" when they could not be read.
    const AccountCredentials &credentials() const { return m_credentials; }
    const ConnectionDeployment &deployment() const { return m_deployment; }
    qv::ini::IniFile &ini() { return m_ini; }

    static QString defaultDriver();

private:
    bool convertFirstRun(QString *error);
    void readServer();
    void readCredentials();

    QString m_startFolder;
    ConnectionDeployment m_deployment;
    qv::ini::IniFile m_ini;
    QString m_dataFolder;
    bool m_firstTime = false;
    bool m_debug = false;
    ServerSettings m_server;
    AccountCredentials m_credentials;
};

} // namespace qv::core
