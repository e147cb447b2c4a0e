/*
 * Drives StartupConnection with a lambda in place of the database and scripted answers in place of
 * the user. A loaded StartupConfig and the lambda go into the connection; open() builds
 * ConnectionParams, passes them to the lambda and takes its return value as success or failure.
 * When a PostgreSQL attempt fails, the login dialog supplies credentials for one more attempt, and
 * only credentials that worked are written to cfg.ini. Answers must be queued before open(),
 * because the dialogs run inside that call.
 */
#include "core/loginretrydialog.h"
#include "core/startupconnection.h"
#include "platform/ini/inifile.h"
#include "support/scripteddialogs.h"

#include <QFileInfo>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

using namespace qv::core;

namespace {
const QString kKey = QStringLiteral("0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ+/");

// These values reappear in the parameters the tests compare: user "ana" becomes
// "Quorvel_login_ana@srv", with shortName after the @, and password "a|b" becomes "Zxa|b", with
// passwordPrefix in front. The server is never contacted, since the lambdas open no connection.
ConnectionDeployment deployment()
{
    ConnectionDeployment d;
    d.defaultServer = QStringLiteral("127.0.0.1:1");
    d.shortName = QStringLiteral("srv");
    d.passwordPrefix = QStringLiteral("Zx");
    d.scrambleKey = kKey;
    return d;
}

void writeIni(const QString &folder, const QString &text)
{
    QFile f(folder + QStringLiteral("/cfg.ini"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(text.toUtf8());
}

// Gives back a function that fills in the login dialog and accepts it. The fields are found by
// object name, so these names must match those set in the dialog: findChild() returns null for an
// unknown one and setText() would then be called on a null pointer. The capture is by value
// because the function runs later, when the strings passed in may be gone.
std::function<int(QDialog *)> typeCredentials(const QString &user, const QString &password)
{
    return [=](QDialog *dialog) {
        dialog->findChild<QLineEdit *>(QStringLiteral("EditUsuario"))->setText(user);
        dialog->findChild<QLineEdit *>(QStringLiteral("EditPassword"))->setText(password);
        return int(QDialog::Accepted);
    };
}
} // namespace

class tst_StartupConnection : public QObject
{
    Q_OBJECT
private slots:
    // An empty Path makes this a first run, and the clear login it converts serves the same start.
    // One successful attempt ends open() without a dialog. The schema takes the bare user name,
    // without the login part or the short name.
    void storedCredentialsConnect()
    {
        QTemporaryDir dir;
        writeIni(dir.path(), QStringLiteral("[Directory]\nPath=\n[Server]\nDriver=PostgreSQL\nUser=ana\nPass=a|b\n"));
        StartupConfig config(dir.path(), deployment());
        QString error;
        QVERIFY(config.load(&error));
        QList<qv::data::ConnectionParams> seen;
        StartupConnection connection(config, [&](const qv::data::ConnectionParams &p, QString *) {
            seen << p;
            return true;
        });
        qv::test::ScriptedDialogs dialogs;
        const auto result = connection.open(nullptr);
        QVERIFY(result.connected);
        QCOMPARE(seen.size(), 1);
        QCOMPARE(seen[0].user, QStringLiteral("Quorvel_login_ana@srv"));
        QCOMPARE(seen[0].password, QStringLiteral("Zxa|b"));
        QCOMPARE(seen[0].schema, QStringLiteral("Quorvel_ana"));
        QCOMPARE(int(seen[0].driver), int(qv::data::Driver::PostgreSQL));
        QCOMPARE(dialogs.asked(), QStringList());
    }

    void deploySettingsNameTheReadLogin()
    {
        // An administrator's read login, where the program's login may not make its own role.
        qputenv("QUORVEL_DATABASE_READROLE", " lectura_tienda ");
        qputenv("QUORVEL_DATABASE_READROLEPASSWORD", "clave de lectura");
        QTemporaryDir dir;
        writeIni(dir.path(), QStringLiteral("[Directory]\nPath=\n[Server]\nDriver=PostgreSQL\nUser=ana\nPass=a|b\n"));
        StartupConfig config(dir.path(), deployment());
        QString error;
        QVERIFY(config.load(&error));
        // params() is static, so the mapping can be checked without a connection or a dialog. The
        // variables have to stay set until it returns.
        const qv::data::ConnectionParams p = StartupConnection::params(config, {QStringLiteral("ana"), QStringLiteral("b")});
        // Cleared before the comparisons: a failing QCOMPARE returns from the method at once and
        // would leave the variables set for the tests that follow.
        qunsetenv("QUORVEL_DATABASE_READROLE");
        qunsetenv("QUORVEL_DATABASE_READROLEPASSWORD");
        // The spaces around the role name are trimmed; those inside the password are kept.
        QCOMPARE(p.readRole, QStringLiteral("lectura_tienda"));
        QCOMPARE(p.readPassword, QStringLiteral("clave de lectura"));
    }

    // The first attempt uses the configuration, which holds no user, and the second uses what was
    // typed. There is no third: the error message follows, and result.reported tells the caller
    // that the user has already seen it.
    void twoFailuresGiveOneDialog()
    {
        QTemporaryDir dir;
        writeIni(dir.path(), QStringLiteral("[Directory]\nPath=%1\n[Server]\nDriver=PostgreSQL\n").arg(dir.path()));
        StartupConfig config(dir.path(), deployment());
        QString error;
        QVERIFY(config.load(&error));
        int attempts = 0;
        StartupConnection connection(config, [&](const qv::data::ConnectionParams &, QString *e) {
            ++attempts;
            *e = QStringLiteral("refused");
            return false;
        });
        qv::test::ScriptedDialogs dialogs;
        dialogs.answerExec(typeCredentials(QStringLiteral("bob"), QStringLiteral("x")));
        dialogs.answerMessage(QMessageBox::Ok);
        const auto result = connection.open(nullptr);
        QVERIFY(!result.connected);
        QVERIFY(result.reported);
        QCOMPARE(attempts, 2);
        // One login dialog and one message, in that order, so index 1 below is the message.
        QCOMPARE(dialogs.asked().size(), 2);
        QVERIFY(dialogs.asked().at(1).endsWith(QStringLiteral("Error de login o contraseña")));
        QCOMPARE(dialogs.pending(), 0);
        // Nothing was stored for credentials that did not work.
        QVERIFY(!qv::ini::IniFile(config.fileName()).valueExists(QStringLiteral("Server"), QStringLiteral("User")));
    }

    // Rejecting the dialog skips the second attempt, but the message is still shown: pending()
    // reaches 0 only if both queued answers were used.
    void cancelledDialog()
    {
        QTemporaryDir dir;
        writeIni(dir.path(), QStringLiteral("[Server]\nDriver=PostgreSQL\n"));
        StartupConfig config(dir.path(), deployment());
        QString error;
        QVERIFY(config.load(&error));
        int attempts = 0;
        StartupConnection connection(config, [&](const qv::data::ConnectionParams &, QString *) {
            ++attempts;
            return false;
        });
        qv::test::ScriptedDialogs dialogs;
        dialogs.answerExec([](QDialog *) { return int(QDialog::Rejected); });
        dialogs.answerMessage(QMessageBox::Ok);
        QVERIFY(!connection.open(nullptr).connected);
        QCOMPARE(attempts, 1);
        QCOMPARE(dialogs.pending(), 0);
    }

    void successfulRetryCreatesIni()
    {
        QTemporaryDir dir;
        // A hosted deployment makes PostgreSQL the default driver; there is no cfg.ini at all.
        ConnectionDeployment hosted = deployment();
        hosted.defaultDriver = QStringLiteral("PostgreSQL");
        StartupConfig config(dir.path(), hosted);
        QString error;
        QVERIFY(config.load(&error));
        QCOMPARE(config.credentials().user, QString());
        QList<qv::data::ConnectionParams> seen;
        StartupConnection connection(config, [&](const qv::data::ConnectionParams &p, QString *) {
            seen << p;
            // The parameters are appended first, so the size is 1 on the first call, which fails,
            // and 2 on the second, which succeeds.
            return seen.size() == 2;
        });
        qv::test::ScriptedDialogs dialogs;
        dialogs.answerExec(typeCredentials(QStringLiteral("bob"), QStringLiteral("p|w")));
        const auto result = connection.open(nullptr);
        QVERIFY(result.connected);
        QCOMPARE(result.account.user, QStringLiteral("bob"));
        // With no stored user the first attempt still goes out, with nothing between
        // "Quorvel_login_" and "@srv".
        QCOMPARE(seen[0].user, QStringLiteral("Quorvel_login_@srv"));
        QCOMPARE(seen[1].user, QStringLiteral("Quorvel_login_bob@srv"));
        QCOMPARE(seen[1].password, QStringLiteral("Zxp|w"));
        QVERIFY(QFile::exists(config.fileName()));
        QCOMPARE(QFileInfo(config.fileName()).permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        // A new start on the same folder shows that the login stored after the retry can be read
        // back, | included.
        StartupConfig next(dir.path(), hosted);
        QVERIFY(next.load(&error));
        QCOMPARE(next.credentials().user, QStringLiteral("bob"));
        QCOMPARE(next.credentials().password, QStringLiteral("p|w"));
    }

    // With no cfg.ini the driver is SQLite. Its failure comes back in result.error alone, with
    // neither a login dialog nor a message.
    void sqliteFailureAsksNothing()
    {
        QTemporaryDir dir;
        StartupConfig config(dir.path(), deployment());
        QString error;
        QVERIFY(config.load(&error));
        StartupConnection connection(config, [&](const qv::data::ConnectionParams &p, QString *e) {
            // QCOMPARE leaves with a plain return when it fails, which a lambda returning bool
            // cannot compile, so the check sits in an inner lambda that returns nothing.
            [&] { QCOMPARE(p.databaseFile, QDir(dir.path()).absolutePath() + QStringLiteral("/quorvel.db")); }();
            *e = QStringLiteral("disk full");
            return false;
        });
        qv::test::ScriptedDialogs dialogs;
        const auto result = connection.open(nullptr);
        QVERIFY(!result.connected);
        QVERIFY(result.error.contains(QLatin1String("disk full")));
        QCOMPARE(dialogs.asked(), QStringList());
    }

    // 99999 is above 65535, the highest TCP port. The lambda is never reached, yet the user gets
    // the same login dialog and message as after a refused login, and the error names the port.
    void unusableServerPortFailsLikeARefusal()
    {
        QTemporaryDir dir;
        writeIni(dir.path(), QStringLiteral("[Server]\nDriver=PostgreSQL\nServer=db.example.test:99999\nUser=ana\nPass=x\n"));
        StartupConfig config(dir.path(), deployment());
        QString error;
        QVERIFY(config.load(&error));
        bool called = false;
        // The assignment yields true, so a call would both set the flag and count as a successful
        // connection.
        StartupConnection connection(config, [&](const qv::data::ConnectionParams &, QString *) { return called = true; });
        qv::test::ScriptedDialogs dialogs;
        dialogs.answerExec(typeCredentials(QStringLiteral("bob"), QStringLiteral("x")));
        dialogs.answerMessage(QMessageBox::Ok);
        const auto result = connection.open(nullptr);
        QVERIFY(!result.connected);
        QVERIFY(!called);
        QVERIFY(result.error.contains(QLatin1String("99999")));
        QCOMPARE(dialogs.pending(), 0);
    }

    // load() accepts the unknown driver and open() refuses it before any attempt, naming it in the
    // error.
    void unsupportedDriverIsRefused()
    {
        QTemporaryDir dir;
        writeIni(dir.path(), QStringLiteral("[Server]\nDriver=MSSQL\n"));
        StartupConfig config(dir.path(), deployment());
        QString error;
        QVERIFY(config.load(&error));
        bool called = false;
        StartupConnection connection(config, [&](const qv::data::ConnectionParams &, QString *) { return called = true; });
        const auto result = connection.open(nullptr);
        QVERIFY(!result.connected);
        QVERIFY(!called);
        QVERIFY(result.error.contains(QLatin1String("MSSQL")));
    }
};

// Needs a full QApplication, as the login dialog is a widget.
QTEST_MAIN(tst_StartupConnection)
#include "tst_startupconnection.moc"
