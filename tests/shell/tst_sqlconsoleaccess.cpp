/*
 * Starts the program on a new data folder whose cfg.ini may hold a Debug entry, then checks
 * whether ActionSQL is offered. Rows without a group look at the state the start itself leaves.
 * Rows with a group store the group, a right and a user afterwards, reopen QueryUsuario for that
 * user and call ApplyRights directly, so no login dialog takes part.
 */
#include "core/datamodulemain.h"
#include "platform/data/connection.h"
#include "platform/data/query.h"
#include "shell/formmain.h"
#include "shell/startup.h"
#include "support/scripteddialogs.h"
#include "support/testfiles.h"

#include <QAction>
#include <QTemporaryDir>
#include <QTest>

using qv::shell::Startup;

// The SQL console is offered only to Debug installations, and there only to the administrators' group.
class tst_SqlConsoleAccess : public QObject
{
    Q_OBJECT
private slots:
    void offeredOnlyToDebugAdministrators_data();
    void offeredOnlyToDebugAdministrators();
};

void tst_SqlConsoleAccess::offeredOnlyToDebugAdministrators_data()
{
    QTest::addColumn<QString>("debug");
    QTest::addColumn<QString>("group");   // empty: the account has no users and asks no login
    QTest::addColumn<bool>("offered");
    // An empty first column writes no Debug line at all, which is a separate case from Debug=No in
    // the next row.
    QTest::newRow("no Debug, no users") << "" << "" << false;
    QTest::newRow("Debug=No") << "No" << "" << false;
    QTest::newRow("Debug, no users") << "Yes" << "" << true;
    QTest::newRow("Debug, administrators") << "Yes" << "01" << true;
    QTest::newRow("Debug, other group") << "Yes" << "02" << false;
    QTest::newRow("no Debug, administrators") << "" << "01" << false;
}

void tst_SqlConsoleAccess::offeredOnlyToDebugAdministrators()
{
    QFETCH(QString, debug);
    QFETCH(QString, group);
    QFETCH(bool, offered);
    qputenv("QUORVEL_SECRETS_PROTECTKEY", QByteArray(64, 'a'));
    qputenv("QUORVEL_DATABASE_SCRAMBLEKEY", QByteArray(64, 'k'));
    qputenv("QUORVEL_DATABASE_PASSWORDPREFIX", "Zx");
    qputenv("QUORVEL_DATABASE_SHORTNAME", "");
    qputenv("QUORVEL_DEPLOY_INI", "/nonexistent/deploy.ini");
    QTemporaryDir dir;
    // [Server] has to stay the last section, because the Debug line is appended to the end of the
    // text and must fall into it.
    QByteArray cfg = "[Directory]\nPath=\n[Server]\nUser=ana\nPass=x\n";
    if (!debug.isEmpty())
        cfg += "Debug=" + debug.toLatin1() + "\n";
    QVERIFY(qv::test::writeFile(dir.filePath(QStringLiteral("cfg.ini")), cfg));
    qv::test::ScriptedDialogs dialogs;
    Startup::Outcome o = Startup::start(dir.path());
    QVERIFY2(o.formMain, qPrintable(o.error));
    QAction *console = o.formMain->action(QStringLiteral("ActionSQL"));
    // The user is stored after the start, since an account that already has users would ask for a
    // login during it.
    if (!group.isEmpty()) {
        qv::data::Connection *db = o.dataModule->Connection;
        // ON CONFLICT DO NOTHING lets the insert pass if the new database already holds this
        // group.
        db->execSQL(QStringLiteral("INSERT INTO GRUPOS (ID_GRUPOS, Nombre) VALUES (:g, 'Grupo') ON CONFLICT DO NOTHING"),
                    {{QStringLiteral("g"), group}});
        // The right stored here names another command, so it does not itself grant the console.
        db->execSQL(QStringLiteral("INSERT INTO GRUPOS_DATOS (ID_GRUPOS, Objeto, Texto, Permitir) "
                                   "VALUES (:g, 'ActionListClientes', 'Clientes', :p) ON CONFLICT DO NOTHING"),
                    {{QStringLiteral("g"), group}, {QStringLiteral("p"), true}});
        db->execSQL(QStringLiteral("INSERT INTO USUARIOS (ID_USUARIOS, NIF, Clave, ID_GRUPOS) VALUES ('U1', 'ana', 'x', :g)"),
                    {{QStringLiteral("g"), group}});
        // Closed before the parameter changes and opened again, so that the query stands on user
        // U1 when ApplyRights receives it.
        o.dataModule->QueryUsuario->close();
        o.dataModule->QueryUsuario->setParam(QStringLiteral("ID_USUARIOS"), QStringLiteral("U1"));
        o.dataModule->QueryUsuario->open();
        o.formMain->ApplyRights(*o.dataModule->QueryUsuario);
    }
    // Visible and enabled are separate properties: a console shown in grey would pass one check
    // and fail the other.
    QCOMPARE(console->isVisible(), offered);
    QCOMPARE(console->isEnabled(), offered);
}

QTEST_MAIN(tst_SqlConsoleAccess)
#include "tst_sqlconsoleaccess.moc"
