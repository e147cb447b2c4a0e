/*
 * Runs the complete start against temporary data folders and checks what it leaves behind:
 * database rows, cfg.ini, the state of the window, the rights of a user and the imported files.
 * Many tests start twice on one folder, first to create the database and put rows into it, then to
 * see how an existing installation is treated; the first outcome is released before the second
 * start. Answers to dialogs are queued before the start that opens them. The PostgreSQL tests need
 * a running server and prepare it over a connection of their own.
 */
#include "core/datamodulemain.h"
#include "core/schema/upgradetable.h"
#include "shell/formmain.h"
#include "platform/ui/ribbon.h"
#include "shell/startup.h"
#include "platform/data/connection.h"
#include "platform/data/query.h"
#include "platform/ini/inifile.h"
#include "support/pgserver.h"
#include "support/scripteddialogs.h"

#include <QAction>
#include <QLineEdit>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>

#include "support/testfiles.h"
#include <QTimer>
#include <QUuid>

#include <csignal>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

using qv::shell::Startup;


// The version every database reaches at start: the last of the upgrade table.
static int lastSchemaVersion()
{
    // Read from the SQLite table but also compared with a PostgreSQL database below, so both
    // backends have to end at the same number.
    return qv::schema::UpgradeTable::forBackend(qv::schema::Backend::SQLite).lastVersion();
}

namespace {

const QByteArray kKey = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ+/";

// Asks over the connection that the start opened, so the outcome must still hold its data module.
QVariant value(const Startup::Outcome &o, const QString &sql)
{
    return o.dataModule->Connection->selectValue(sql);
}

// Prepares the server under the test server's own account, apart from the program's connection: a
// role and its grants must exist before the program can log in with them. Statements run in the
// given order and stop at the first one that fails.
void runAdmin(const QString &database, const QStringList &statements)
{
    // A new name for each call, because addDatabase replaces an existing connection that has the
    // same name.
    const QString name = QStringLiteral("admin-") + QUuid::createUuid().toString(QUuid::Id128);
    {
        // The connection object and its queries live in this inner block, since removeDatabase
        // expects that nothing uses the connection any more.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setHostName(qv::test::PgServer::host());
        db.setPort(qv::test::PgServer::port());
        db.setUserName(qv::test::PgServer::user());
        db.setPassword(qv::test::PgServer::password());
        db.setDatabaseName(database);
        QVERIFY2(db.open(), qPrintable(db.lastError().text()));
        for (const QString &sql : statements) {
            QSqlQuery q(db);
            QVERIFY2(q.exec(sql), qPrintable(sql + QStringLiteral(": ") + q.lastError().text()));
        }
    }
    QSqlDatabase::removeDatabase(name);
}

// A process that traces this one, as a debugger or strace would, while the object lives.
class Tracer
{
public:
    // Forks a child that attaches itself to this process, and waits for the one byte in which the
    // child reports success. attached() is therefore settled when the constructor returns; it
    // stays false if the pipe, the fork or the attaching fails.
    Tracer()
    {
        // Where Linux restricts tracing to a process's own descendants, a child may not trace its
        // parent unless the parent allows it. This has to be done before the child tries to
        // attach.
        prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
        int ready[2];
        if (pipe(ready) != 0)
            return;
        // Taken before the fork, because getpid() in the child would return the child's own
        // number.
        const pid_t tracee = getpid();
        m_pid = fork();
        if (m_pid == 0) {
            // PTRACE_SEIZE attaches without stopping the tracee, so the parent can go on to read
            // the answer.
            const char ok = ptrace(PTRACE_SEIZE, tracee, nullptr, nullptr) == 0 ? '1' : '0';
            (void)!write(ready[1], &ok, 1);
            // A signal stops the tracee until its tracer lets it through.
            int status = 0;
            // Each stop is continued with the signal that caused it, so the signal still reaches
            // the program: a SIGCHLD from one of its processes arrives as it would without a
            // tracer. The loop ends when there is no tracee left to wait for.
            while (waitpid(tracee, &status, __WALL) > 0)
                if (WIFSTOPPED(status))
                    ptrace(PTRACE_CONT, tracee, nullptr, reinterpret_cast<void *>(long(WSTOPSIG(status))));
            // _exit skips the exit handlers and static destructors that the fork copied from the
            // test program.
            _exit(0);
        }
        // Preset to failure, so that a read that brings no byte counts as not attached.
        char ok = '0';
        if (m_pid > 0)
            (void)!read(ready[0], &ok, 1);
        ::close(ready[0]);
        ::close(ready[1]);
        m_attached = ok == '1';
    }
    ~Tracer()
    {
        // After a failed pipe or fork m_pid is -1, and kill(-1, ...) would signal every process
        // this user may signal.
        if (m_pid <= 0)
            return;
        // The child loops for as long as this process lives, so it has to be ended from here. The
        // kernel releases the tracee when its tracer dies.
        kill(m_pid, SIGKILL);
        // Collects the child, so that no zombie is left and the tracer is gone when the destructor
        // returns.
        waitpid(m_pid, nullptr, 0);
    }
    bool attached() const { return m_attached; }

private:
    pid_t m_pid = -1;
    bool m_attached = false;
};

} // namespace

// Each test has a QTemporaryDir of its own for its data folder, so no database or cfg.ini passes
// from one test to another. What they share is the process with its environment variables.
class tst_Startup : public QObject
{
    Q_OBJECT
private slots:
    // Runs once, before the first test. The variables stay set for the whole process, so every
    // start below finds them.
    void initTestCase()
    {
        qputenv("QUORVEL_DATABASE_SCRAMBLEKEY", kKey);
        qputenv("QUORVEL_DATABASE_PASSWORDPREFIX", "Zx");
        qputenv("QUORVEL_DATABASE_SHORTNAME", "");
        qputenv("QUORVEL_DEPLOY_INI", "/nonexistent/deploy.ini");
    }

    // Starts on an empty folder and then on the same folder again. The second start must keep the
    // schema version, the 257 banks and the installation's identity, and must show no further
    // message.
    void newSqliteFolderReachesTheMainWindow()
    {
        QTemporaryDir dir;
        qv::test::ScriptedDialogs dialogs;
        dialogs.answerMessage(QMessageBox::Ok);
        Startup::Outcome o = Startup::start(dir.path());
        QVERIFY2(o.formMain, qPrintable(o.error));
        QVERIFY(o.formMain->isVisible());
        QVERIFY(o.formMain->isEnabled());
        QCOMPARE(o.formMain->windowTitle(), QStringLiteral("Quorvel Cloud"));
        QCOMPARE(o.formMain->statusPanel(3)->text(), QStringLiteral("Quorvel Cloud 2026.1"));
        QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("Quorvel Cloud"));
        QCOMPARE(qApp->property("helpFile").toString(), QStringLiteral("Ayuda.pdf"));
        QCOMPARE(o.dataModule->sPath, QDir(dir.path()).absolutePath());
        QVERIFY(QFile::exists(dir.filePath(QStringLiteral("quorvel.db"))));
        QVERIFY(QFile::exists(dir.filePath(QStringLiteral("idioma.db"))));
        QCOMPARE(value(o, QStringLiteral("SELECT DBVersion FROM CONFIGURACION")).toInt(), lastSchemaVersion());
        QCOMPARE(value(o, QStringLiteral("SELECT COUNT(*) FROM BANCOS")).toInt(), 257);
        QVERIFY(o.dataModule->QueryPaises->isActive());
        QVERIFY(o.dataModule->QueryPaises->recordCount() > 200);
        QCOMPARE(o.dataModule->sLang, QStringLiteral("Español"));
        QCOMPARE(o.dataModule->sID_IDIOMAS, QStringLiteral("ES"));
        QVERIFY(o.formMain->currentStyle().has_value());
        // The update check waits thirty seconds after the first show, once.
        QVERIFY(o.formMain->TimerAlert->isActive());
        QCOMPARE(o.formMain->TimerAlert->interval(), 30000);
        // Called directly instead of waiting thirty seconds; the slot has to stop the timer
        // itself, which is what makes the check happen once.
        o.formMain->TimerAlertTimer();
        QVERIFY(!o.formMain->TimerAlert->isActive());
        // Without cfg.ini the installation has no key yet: the user is told once, and the file
        // is made with a key of its own, so no two such installations share one chain.
        QCOMPARE(dialogs.asked(), QStringList{QStringLiteral("Quorvel Cloud: Error de instalación: No se encuentra fichero de inicio")});
        const QString key = qv::ini::IniFile(dir.filePath(QStringLiteral("cfg.ini"))).readString(QStringLiteral("Server"), QStringLiteral("Instalacion"));
        QVERIFY(key.startsWith(QLatin1Char('E')));
        // Just the end is compared, as the full value may carry more in front of the key. The
        // whole value is kept for the second start.
        QVERIFY(o.dataModule->sIDInstalacion.endsWith(key));
        const QString installation = o.dataModule->sIDInstalacion;

        // The same folder again: an existing database.
        o = {};
        Startup::Outcome again = Startup::start(dir.path());
        QVERIFY2(again.formMain, qPrintable(again.error));
        QCOMPARE(value(again, QStringLiteral("SELECT DBVersion FROM CONFIGURACION")).toInt(), lastSchemaVersion());
        // The same count as after the first start: the banks were not inserted a second time.
        QCOMPARE(value(again, QStringLiteral("SELECT COUNT(*) FROM BANCOS")).toInt(), 257);
        // Still the one message from the first start, because cfg.ini exists by now.
        QCOMPARE(dialogs.asked().size(), 1);
        QCOMPARE(again.dataModule->sIDInstalacion, installation);
    }

    // Idiom and Look from cfg.ini must reach the stored configuration, the translation and the
    // style of the window: Look=Office2019Naranja is stored as it stands and gives the accent
    // "Naranja".
    void firstRunLanguageAndLook()
    {
        QTemporaryDir dir;
        QVERIFY(qv::test::writeFile(dir.filePath(QStringLiteral("cfg.ini")),
                  "[Directory]\nPath=\n[Server]\nUser=ana\nPass=x\nIdiom=English\nLook=Office2019Naranja\n"));
        // Put there so that the test can see the first start remove it.
        QVERIFY(qv::test::writeFile(dir.filePath(QStringLiteral("ribbon.ini")), "[x]\n"));
        Startup::Outcome o = Startup::start(dir.path());
        QVERIFY2(o.formMain, qPrintable(o.error));
        QVERIFY(o.dataModule->bFirstTime);
        QCOMPARE(o.dataModule->ConfigValue(QStringLiteral("Idioma")).toString(), QStringLiteral("English"));
        QCOMPARE(o.dataModule->ConfigValue(QStringLiteral("Apariencia")).toString(), QStringLiteral("Office2019Naranja"));
        QCOMPARE(o.formMain->currentStyle()->accent, QStringLiteral("Naranja"));
        QCOMPARE(o.dataModule->sLang, QStringLiteral("English"));
        QCOMPARE(o.dataModule->qLocalize(QStringLiteral("Iniciando...")), QStringLiteral("Starting..."));
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("ribbon.ini"))));
        QCOMPARE(o.formMain->statusPanel(2)->text(), QStringLiteral("ana"));
        QCOMPARE(o.dataModule->sWLUser, QStringLiteral("ana"));
        // Lets go of the first window and data module before the same folder is opened again.
        o = {};

        // Not a first run any more: the stored row's language and look stay.
        Startup::Outcome again = Startup::start(dir.path());
        QVERIFY2(again.formMain, qPrintable(again.error));
        QVERIFY(!again.dataModule->bFirstTime);
        QCOMPARE(again.dataModule->sLang, QStringLiteral("English"));
        QCOMPARE(again.formMain->statusPanel(2)->text(), QStringLiteral("ana"));
    }

    // Without Idiom and Look in cfg.ini the configuration keeps the values a new database has,
    // Office2019Verde and Español.
    void firstRunWithoutLookKeepsTheConfiguredOne()
    {
        QTemporaryDir dir;
        QVERIFY(qv::test::writeFile(dir.filePath(QStringLiteral("cfg.ini")), "[Directory]\nPath=\n[Server]\nUser=ana\nPass=x\n"));
        Startup::Outcome o = Startup::start(dir.path());
        QVERIFY2(o.formMain, qPrintable(o.error));
        QCOMPARE(o.dataModule->ConfigValue(QStringLiteral("Apariencia")).toString(), QStringLiteral("Office2019Verde"));
        QCOMPARE(o.dataModule->ConfigValue(QStringLiteral("Idioma")).toString(), QStringLiteral("Español"));
    }

    // An account with users asks for a login once the main window is shown; leaving there ends
    // the start without a failure.
    void accountWithUsersAsksForALogin()
    {
        QTemporaryDir dir;
        QVERIFY(qv::test::writeFile(dir.filePath(QStringLiteral("cfg.ini")), "[Directory]\nPath=\n[Server]\nUser=ana\nPass=x\n"));
        {
            Startup::Outcome o = Startup::start(dir.path());
            QVERIFY2(o.formMain, qPrintable(o.error));
            // A new database has no users, so this start asks for no login and leaves QueryUsuario
            // closed. The group and its user are added over the open connection and take effect at
            // the next start.
            QVERIFY(!o.dataModule->QueryUsuario->isActive());
            auto *db = o.dataModule->Connection;
            db->execSQL(QStringLiteral("INSERT INTO GRUPOS (ID_GRUPOS, Nombre) VALUES ('02', 'Ventas')"));
            db->execSQL(QStringLiteral("INSERT INTO GRUPOS_DATOS (ID_GRUPOS, Objeto, Texto, Permitir) VALUES ('02', 'ActionListClientes', 'Clientes', :p)"),
                        {{QStringLiteral("p"), true}});
            // The password is stored as plain text here. The login below has to accept it and
            // replace it with a value that begins with "pbkdf2-sha256$".
            db->execSQL(QStringLiteral("INSERT INTO USUARIOS (ID_USUARIOS, NIF, Clave, ID_GRUPOS) VALUES ('U1', 'ana', 'clara', '02')"));
            // The purchases tab and a user command the group may not use.
            db->execSQL(QStringLiteral("INSERT INTO GRUPOS_DATOS (ID_GRUPOS, Objeto, Texto, Permitir) VALUES ('02', 'dxRibbon1Tab2', 'Compras', :p)"),
                        {{QStringLiteral("p"), false}});
            db->execSQL(QStringLiteral("INSERT INTO GRUPOS_DATOS (ID_GRUPOS, Objeto, Texto, Permitir) VALUES ('02', 'Visitas', 'Visitas', :p)"),
                        {{QStringLiteral("p"), false}});
            // A row in COMANDOS becomes an action under its Nombre, which is how the test finds it
            // later as action("Visitas").
            db->execSQL(QStringLiteral("INSERT INTO COMANDOS (Nombre, Etiqueta, Script) VALUES ('Visitas', 'Visitas', 'VISITAS.qdb')"));
        }
        qv::test::ScriptedDialogs dialogs;
        bool mainShown = false;
        bool ribbonWaited = false;
        // QVERIFY returns without a value and cannot stand in a handler that returns int, so the
        // state during the login is kept in two flags and checked after the start.
        dialogs.answerExec([&](QDialog *d) {
            mainShown = d->parentWidget() && d->parentWidget()->isVisible();
            // Nothing of the ribbon is offered before the login, the user commands are there already.
            if (auto *main = qobject_cast<TFormMain *>(d->parentWidget()))
                ribbonWaited = !main->dxRibbon1->pagesShown() && main->action(QStringLiteral("Visitas"));
            d->findChild<QLineEdit *>(QStringLiteral("EditUser"))->setText(QStringLiteral("ana"));
            d->findChild<QLineEdit *>(QStringLiteral("EditPassword"))->setText(QStringLiteral("clara"));
            // Returning result() instead of a fixed Accepted leaves the decision to the dialog,
            // whose accept() may turn the credentials down.
            d->accept();
            return d->result();
        });
        Startup::Outcome o = Startup::start(dir.path());
        QVERIFY2(o.formMain, qPrintable(o.error));
        QVERIFY(mainShown);
        QVERIFY(ribbonWaited);
        QVERIFY(o.formMain->dxRibbon1->pagesShown());
        // Index 1 is the tab refused under the name dxRibbon1Tab2: the index counts from zero, the
        // name from one.
        QVERIFY(!o.formMain->dxRibbon1->isTabVisible(1));
        QVERIFY(o.formMain->dxRibbon1->isTabVisible(0));
        QVERIFY(!o.formMain->action(QStringLiteral("Visitas"))->isVisible());
        QVERIFY(o.formMain->action(QStringLiteral("ActionListClientes"))->isVisible());
        QCOMPARE(o.dataModule->QueryUsuario->value(QStringLiteral("ID_USUARIOS")).toString(), QStringLiteral("U1"));
        QVERIFY(value(o, QStringLiteral("SELECT Clave FROM USUARIOS")).toString().startsWith(QStringLiteral("pbkdf2-sha256$")));
        o = {};

        // The second start rejects the login and answers the question that follows with Yes.
        // leftAtLogin together with an empty error is what tells this end from a failed start.
        dialogs.answerExec([](QDialog *d) {
            d->reject();
            return d->result();
        });
        dialogs.answerMessage(QMessageBox::Yes);
        Startup::Outcome left = Startup::start(dir.path());
        QVERIFY(!left.formMain);
        QVERIFY(left.leftAtLogin);
        QVERIFY(left.error.isEmpty());
        QCOMPARE(dialogs.pending(), 0);
    }

    // A tracer attached to the program (a debugger, strace) changes nothing: the login is asked
    // and the group's rights apply.
    void loginRunsWhateverTheTracer_data()
    {
        QTest::addColumn<bool>("traced");
        QTest::newRow("untraced") << false;
        QTest::newRow("traced") << true;
    }

    void loginRunsWhateverTheTracer()
    {
        QFETCH(bool, traced);
        QTemporaryDir dir;
        QVERIFY(qv::test::writeFile(dir.filePath(QStringLiteral("cfg.ini")), "[Directory]\nPath=\n[Server]\nUser=ana\nPass=x\n"));
        {
            Startup::Outcome o = Startup::start(dir.path());
            QVERIFY2(o.formMain, qPrintable(o.error));
            auto *db = o.dataModule->Connection;
            db->execSQL(QStringLiteral("INSERT INTO GRUPOS (ID_GRUPOS, Nombre) VALUES ('02', 'Ventas')"));
            // Refused on purpose: the hidden action at the end then shows that the rights were
            // applied, which a permitted and visible one would not.
            db->execSQL(QStringLiteral("INSERT INTO GRUPOS_DATOS (ID_GRUPOS, Objeto, Texto, Permitir) "
                                       "VALUES ('02', 'ActionListClientes', 'Clientes', :p)"),
                        {{QStringLiteral("p"), false}});
            db->execSQL(QStringLiteral("INSERT INTO USUARIOS (ID_USUARIOS, NIF, Clave, ID_GRUPOS) VALUES ('U1', 'ana', 'clara', '02')"));
        }
        // Made after the preparing start, so just the second start runs under the tracer.
        std::unique_ptr<Tracer> tracer;
        if (traced) {
            tracer = std::make_unique<Tracer>();
            if (!tracer->attached())
                QSKIP("this machine does not let a process trace its parent");
        }
        // Confirms that the program notices the tracer in the traced row and none in the other, so
        // that the two rows do differ.
        QCOMPARE(TDataModuleMain::qIsDebug(), traced);
        qv::test::ScriptedDialogs dialogs;
        // Counted, as the login must come exactly once in both rows.
        int logins = 0;
        dialogs.answerExec([&](QDialog *d) {
            ++logins;
            d->findChild<QLineEdit *>(QStringLiteral("EditUser"))->setText(QStringLiteral("ana"));
            d->findChild<QLineEdit *>(QStringLiteral("EditPassword"))->setText(QStringLiteral("clara"));
            d->accept();
            return d->result();
        });
        Startup::Outcome o = Startup::start(dir.path());
        // Detaches as soon as the start is over, before the outcome is examined.
        tracer.reset();
        QVERIFY2(o.formMain, qPrintable(o.error));
        QCOMPARE(logins, 1);
        QVERIFY(o.dataModule->QueryUsuario->isActive());
        QCOMPARE(o.dataModule->QueryUsuario->value(QStringLiteral("ID_USUARIOS")).toString(), QStringLiteral("U1"));
        QVERIFY(!o.formMain->action(QStringLiteral("ActionListClientes"))->isVisible());
    }

    // With UpdateBlobs on, a start imports the files of the INFORMES folder into the table of the
    // same name. Three rows are expected: 12.fr3 and Factura.fr3 from the folder and 12.txt from
    // the archive.
    void templateImport()
    {
        QTemporaryDir dir;
        {
            qv::test::ScriptedDialogs dialogs;
            dialogs.answerMessage(QMessageBox::Ok); // no cfg.ini yet
            Startup::Outcome o = Startup::start(dir.path());
            QVERIFY2(o.formMain, qPrintable(o.error));
            auto *db = o.dataModule->Connection;
            // Emptied so that the count of 3 comes from this import alone.
            db->execSQL(QStringLiteral("DELETE FROM INFORMES"));
            // An older row with other content and language "X". The import must replace it:
            // afterwards there is still one 12.fr3, with the file's content and no language.
            db->execSQL(QStringLiteral("INSERT INTO INFORMES (Nombre, Informe, Idioma) VALUES ('12.fr3', :b, 'X')"),
                        {{QStringLiteral("b"), QByteArray("old")}});
            db->execSQL(QStringLiteral("UPDATE CONFIGURACION SET UpdateBlobs = :on"), {{QStringLiteral("on"), true}});
        }
        QVERIFY(qv::test::writeFile(dir.filePath(QStringLiteral("INFORMES/12.fr3")), "<twelve/>"));
        QVERIFY(qv::test::writeFile(dir.filePath(QStringLiteral("INFORMES/Factura.fr3")), "<factura/>"));
        // Lies in a subfolder, which the import must not enter; the count for 99.fr3 stays 0.
        QVERIFY(qv::test::writeFile(dir.filePath(QStringLiteral("INFORMES/sub/99.fr3")), "<no/>"));
        // The archive brings 12.txt into the folder before the folder is read; an entry that
        // would leave the data folder makes the archive refused, the folder is still imported.
        QVERIFY(qv::test::writeFile(dir.filePath(QStringLiteral("INFORMES.zip")), qv::test::makeZipData({{QStringLiteral("INFORMES/12.txt"), "param"}})));
        Startup::Outcome o = Startup::start(dir.path());
        QVERIFY2(o.formMain, qPrintable(o.error));
        auto *db = o.dataModule->Connection;
        QCOMPARE(db->selectValue(QStringLiteral("SELECT COUNT(*) FROM INFORMES")).toInt(), 3);
        QCOMPARE(db->selectValue(QStringLiteral("SELECT COUNT(*) FROM INFORMES WHERE Nombre = '12.fr3'")).toInt(), 1);
        QCOMPARE(db->selectValue(QStringLiteral("SELECT Informe FROM INFORMES WHERE Nombre = '12.fr3'")).toByteArray(),
                 QByteArray("<twelve/>"));
        // The numbered files get no language, Factura.fr3 gets "Español". Comparing with QString()
        // accepts an empty text as well as a NULL column, since both turn into an empty string.
        QCOMPARE(db->selectValue(QStringLiteral("SELECT Idioma FROM INFORMES WHERE Nombre = '12.fr3'")).toString(), QString());
        QCOMPARE(db->selectValue(QStringLiteral("SELECT Idioma FROM INFORMES WHERE Nombre = '12.txt'")).toString(), QString());
        QCOMPARE(db->selectValue(QStringLiteral("SELECT Idioma FROM INFORMES WHERE Nombre = 'Factura.fr3'")).toString(),
                 QStringLiteral("Español"));
        QCOMPARE(db->selectValue(QStringLiteral("SELECT COUNT(*) FROM INFORMES WHERE Nombre = '99.fr3'")).toInt(), 0);
        // The import is done once on request: the start that carried it out switches the flag off.
        QVERIFY(!o.dataModule->ConfigValue(QStringLiteral("UpdateBlobs")).toBool());
    }

    // One entry that climbs out of the folder makes the whole archive refused, so its ordinary
    // entry 5.fr3 is not unpacked either. 7.fr3, which already lies in the folder, is imported all
    // the same, and the flag is cleared.
    void templateArchiveLeavingTheFolder()
    {
        QTemporaryDir root;
        // One level below the temporary root, so that "../escaped.fr3" would land in the root,
        // where the test can look for it and where it would be deleted with the rest.
        const QString data = root.filePath(QStringLiteral("data"));
        QDir().mkpath(data);
        {
            qv::test::ScriptedDialogs dialogs;
            dialogs.answerMessage(QMessageBox::Ok); // no cfg.ini yet
            Startup::Outcome o = Startup::start(data);
            QVERIFY2(o.formMain, qPrintable(o.error));
            o.dataModule->Connection->execSQL(QStringLiteral("UPDATE CONFIGURACION SET UpdateBlobs = :on"),
                                              {{QStringLiteral("on"), true}});
        }
        QVERIFY(qv::test::writeFile(data + QStringLiteral("/INFORMES.zip"),
                  qv::test::makeZipData({{QStringLiteral("INFORMES/5.fr3"), "five"}, {QStringLiteral("../escaped.fr3"), "bad"}})));
        QVERIFY(qv::test::writeFile(data + QStringLiteral("/INFORMES/7.fr3"), "seven"));
        Startup::Outcome o = Startup::start(data);
        QVERIFY2(o.formMain, qPrintable(o.error));
        QVERIFY(!QFile::exists(root.filePath(QStringLiteral("escaped.fr3"))));
        QVERIFY(!QFile::exists(data + QStringLiteral("/INFORMES/5.fr3")));
        QCOMPARE(o.dataModule->Connection->selectValue(QStringLiteral("SELECT COUNT(*) FROM INFORMES WHERE Nombre = '7.fr3'")).toInt(), 1);
        QVERIFY(!o.dataModule->ConfigValue(QStringLiteral("UpdateBlobs")).toBool());
    }

    // The archive stored in ArchivosZip is unpacked at each start, but it may not replace the
    // installation's own cfg.ini or database.
    void fileArchiveAtEveryStart()
    {
        QTemporaryDir dir;
        // Path=. differs from the archive's /elsewhere, so the last comparison shows which of the
        // two files is in place.
        QVERIFY(qv::test::writeFile(dir.filePath(QStringLiteral("cfg.ini")), "[Directory]\nPath=.\n"));
        {
            Startup::Outcome o = Startup::start(dir.path());
            QVERIFY2(o.formMain, qPrintable(o.error));
            // A copy of the whole data folder: its old database must not replace the live one.
            const QByteArray zip = qv::test::makeZipData({{QStringLiteral("logo.txt"), "logo"},
                                            {QStringLiteral("cfg.ini"), "[Directory]\nPath=/elsewhere\n"},
                                            {QStringLiteral("quorvel.db"), "not a database"},
                                            {QStringLiteral("quorvel.db-wal"), "not a log"}});
            o.dataModule->Connection->execSQL(QStringLiteral("UPDATE CONFIGURACION SET ArchivosZip = :z"),
                                              {{QStringLiteral("z"), zip}});
        }
        // Two rounds, because a single one would also pass if the archive were unpacked just once.
        // logo.txt is removed before each start, so finding it proves that this start wrote it.
        for (int start = 0; start < 2; ++start) {
            QFile::remove(dir.filePath(QStringLiteral("logo.txt")));
            Startup::Outcome o = Startup::start(dir.path());
            QVERIFY2(o.formMain, qPrintable(o.error));
            QVERIFY(QFile::exists(dir.filePath(QStringLiteral("logo.txt"))));
            QCOMPARE(o.dataModule->Connection->selectValue(QStringLiteral("SELECT DBVersion FROM CONFIGURACION")).toInt(), lastSchemaVersion());
            QVERIFY(qv::test::readFile(dir.filePath(QStringLiteral("quorvel.db"))) != QByteArray("not a database"));
            QCOMPARE(qv::ini::IniFile(dir.filePath(QStringLiteral("cfg.ini"))).readString(QStringLiteral("Directory"), QStringLiteral("Path")),
                     QStringLiteral("."));
        }
    }

    // A driver the program does not support leaves no main window: the user gets one message, and
    // the error names the driver from cfg.ini.
    void unsupportedDriverEndsTheStart()
    {
        QTemporaryDir dir;
        QVERIFY(qv::test::writeFile(dir.filePath(QStringLiteral("cfg.ini")), "[Server]\nDriver=MSSQL\n"));
        qv::test::ScriptedDialogs dialogs;
        dialogs.answerMessage(QMessageBox::Ok);
        Startup::Outcome o = Startup::start(dir.path());
        QVERIFY(!o.formMain);
        QVERIFY(o.error.contains(QLatin1String("MSSQL")));
        QCOMPARE(dialogs.asked().size(), 1);
    }

    void postgresqlStartWithOneRetry()
    {
        QV_REQUIRE_PG();
        const QString database = qv::test::PgServer::createDatabase(QStringLiteral("startup"));
        // Roles belong to the whole server and not to one database, so a random part of ten
        // hexadecimal digits keeps this one apart from those of other runs.
        const QString user = QStringLiteral("u") + QUuid::createUuid().toString(QUuid::Id128).left(10);
        const QString login = QStringLiteral("Quorvel_login_") + user;
        // The role has the names and password the program builds, not those the user types: the
        // user name follows "Quorvel_login_", and "right|pw" follows the prefix "Zx" set in
        // initTestCase.
        runAdmin(QStringLiteral("postgres"),
                 {QStringLiteral("CREATE ROLE \"%1\" LOGIN PASSWORD 'Zxright|pw'").arg(login)});
        // The program's schema, "Quorvel_" and the user name, does not exist yet, so the role
        // needs the right to create it in this database.
        runAdmin(database, {QStringLiteral("GRANT CREATE ON DATABASE \"%1\" TO \"%2\"").arg(database, login)});
        qputenv("QUORVEL_DATABASE_CAFILE", qv::test::PgServer::sslRootCert().toUtf8());

        QTemporaryDir dir;
        const QString server = qv::test::PgServer::host() + QLatin1Char(':') + QString::number(qv::test::PgServer::port());
        // Pass=wrong makes the first attempt fail, which brings up the credentials dialog with its
        // one retry.
        QVERIFY(qv::test::writeFile(dir.filePath(QStringLiteral("cfg.ini")),
                  QStringLiteral("[Directory]\nPath=\n[Server]\nDriver=PostgreSQL\nServer=%1\nDatabase=%2\nUser=%3\nPass=wrong\n")
                      .arg(server, database, user).toUtf8()));
        {
            qv::test::ScriptedDialogs dialogs;
            dialogs.answerExec([&](QDialog *d) {
                d->findChild<QLineEdit *>(QStringLiteral("EditUsuario"))->setText(user);
                d->findChild<QLineEdit *>(QStringLiteral("EditPassword"))->setText(QStringLiteral("right|pw"));
                return int(QDialog::Accepted);
            });
            Startup::Outcome o = Startup::start(dir.path());
            QVERIFY2(o.formMain, qPrintable(o.error));
            QCOMPARE(dialogs.asked().size(), 1);
            QCOMPARE(value(o, QStringLiteral("SELECT DBVersion FROM CONFIGURACION")).toInt(), lastSchemaVersion());
            QCOMPARE(value(o, QStringLiteral("SELECT COUNT(*) FROM BANCOS")).toInt(), 257);
            QCOMPARE(o.dataModule->Connection->schema(), QStringLiteral("Quorvel_") + user);
            // Holds the password as typed, without the prefix that the server's role carries.
            QCOMPARE(o.dataModule->sWLPass, QStringLiteral("right|pw"));
        }
        // The typed credentials were stored: the next start asks nothing.
        qv::test::ScriptedDialogs dialogs;
        // cfg.ini was written with the wrong password, so a start without questions shows that the
        // typed one was kept.
        Startup::Outcome o = Startup::start(dir.path());
        QVERIFY2(o.formMain, qPrintable(o.error));
        QCOMPARE(dialogs.asked(), QStringList());
        QCOMPARE(o.formMain->statusPanel(2)->text(), user);
    }

    // Neither attempt can succeed, because the test creates no role for the user "nobody". The
    // start has to give up after the retry.
    void postgresqlTwoFailures()
    {
        QV_REQUIRE_PG();
        const QString database = qv::test::PgServer::createDatabase(QStringLiteral("startupfail"));
        QTemporaryDir dir;
        const QString server = qv::test::PgServer::host() + QLatin1Char(':') + QString::number(qv::test::PgServer::port());
        QVERIFY(qv::test::writeFile(dir.filePath(QStringLiteral("cfg.ini")),
                  QStringLiteral("[Directory]\nPath=\n[Server]\nDriver=PostgreSQL\nServer=%1\nDatabase=%2\nUser=nobody\nPass=no\n")
                      .arg(server, database).toUtf8()));
        qputenv("QUORVEL_DATABASE_CAFILE", qv::test::PgServer::sslRootCert().toUtf8());
        qv::test::ScriptedDialogs dialogs;
        // Accepts the dialog with the same unknown user, so the retry fails as the first attempt
        // did.
        dialogs.answerExec([](QDialog *d) {
            d->findChild<QLineEdit *>(QStringLiteral("EditUsuario"))->setText(QStringLiteral("nobody"));
            return int(QDialog::Accepted);
        });
        dialogs.answerMessage(QMessageBox::Ok);
        Startup::Outcome o = Startup::start(dir.path());
        QVERIFY(!o.formMain);
        // Two entries, the credentials dialog and the closing message: a second retry would add a
        // third.
        QCOMPARE(dialogs.asked().size(), 2);
        QCOMPARE(dialogs.pending(), 0);
        QVERIFY(o.error.startsWith(QStringLiteral("Error de login o contraseña")));
    }
};

QTEST_MAIN(tst_Startup)
#include "tst_startup.moc"
