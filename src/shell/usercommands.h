#pragma once

#include <QObject>
#include <QString>

class TDataModuleMain;
namespace qv::core {
class MainWindowHost;
}

namespace qv::shell {

// Runs the user commands (rows of COMANDOS) the data module is asked for: the extension in
// Script opens a user table in the generic list (".qdb"), runs a report (".fr3") or opens the
// tethering window (".tet").
class UserCommands : public QObject
{
    Q_OBJECT
public:
    // Listens to the data module's requests while `host` lives.
    UserCommands(TDataModuleMain &dm, qv::core::MainWindowHost &host, QObject *parent = nullptr);

    // The command of that Nombre; nothing when there is none. `caption` is the caller's caption.
    void run(const QString &nombre, const QString &caption);

private:
    struct Command
    {
        qlonglong id = 0;
        QString nombre, etiqueta, script;
        bool vistaPrevia = false;
    };
    void openUserTable(const Command &command);
    void createUserTable(const QString &table, const QString &key);
    bool tableExists(const QString &table) const;
    void runReport(const Command &command, const QString &caption);
    void refuse(const Command &command) const;

    TDataModuleMain &m_dm;
    qv::core::MainWindowHost &m_host;
};

} // namespace qv::shell
