/*
 * Runs StartupConfig against a cfg.ini in a temporary folder and checks both what it answers and
 * what it leaves on disk. Text goes from writeIni() through load() to accessors such as
 * credentials() and dataFolder(); the first-run tests also read the file back through IniFile, and
 * some start a second StartupConfig on the same folder to prove that the stored form can be read.
 * An empty Path under [Directory] makes the start a first run, in which clear credentials are
 * converted, so tests that want an ordinary start from a file fill Path in. load() has to come
 * before the accessors.
 */
#include "core/startupconfig.h"
#include "platform/ini/inifile.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace qv::core;
using qv::ini::IniFile;

namespace {
// 64 characters without a repeat, which load() accepts as a key; the word "short", used further
// down, is refused.
const QString kKey = QStringLiteral("0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ+/");

ConnectionDeployment deployment(const QString &key = kKey)
{
    ConnectionDeployment d;
    d.defaultServer = QStringLiteral("db.example.test");
    d.scrambleKey = key;
    return d;
}

// The file closes when f goes out of scope, so the text has left Qt's buffer before a
// StartupConfig or IniFile opens the same path.
void writeIni(const QString &folder, const QString &text)
{
    QFile f(folder + QStringLiteral("/cfg.ini"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(text.toUtf8());
}
} // namespace

class tst_StartupConfig : public QObject
{
    Q_OBJECT
private slots:
    void firstRunConvertsClearCredentials()
    {
        QTemporaryDir dir;
        // The | in the password has to survive being stored and read back, here and at the second
        // start below.
        writeIni(dir.path(), QStringLiteral("[Directory]\nPath=\n[Server]\nUser=ana\nPass=se|creto\nDriver=PostgreSQL\n"));
        StartupConfig config(dir.path(), deployment());
        QString error;
        QVERIFY2(config.load(&error), qPrintable(error));
        QVERIFY(config.firstTime());
        QCOMPARE(config.dataFolder(), QDir(dir.path()).absolutePath());
        QCOMPARE(config.credentials().user, QStringLiteral("ana"));
        QCOMPARE(config.credentials().password, QStringLiteral("se|creto"));

        // Opened after load(), so it sees what the first run wrote back. The permission check
        // further down masks out ReadUser and WriteUser because Qt reports the running user's
        // rights apart from the owner's; what is left must be owner read and write, with no group
        // or other bits.
        IniFile ini(dir.path() + QStringLiteral("/cfg.ini"));
        QCOMPARE(ini.readString(QStringLiteral("Directory"), QStringLiteral("Path")), config.dataFolder());
        QVERIFY(!ini.valueExists(QStringLiteral("Server"), QStringLiteral("Pass")));
        const QString stored = ini.readString(QStringLiteral("Server"), QStringLiteral("User"));
        QVERIFY(!stored.isEmpty() && stored != QLatin1String("ana"));
        // The scrambled login is for this account's eyes only.
        QCOMPARE(QFileInfo(ini.fileName()).permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner);

        // The next start reads the same account, and is not a first run.
        StartupConfig again(dir.path(), deployment());
        QVERIFY(again.load(&error));
        // The first run has filled Path in, so the same file no longer counts as a first run.
        QVERIFY(!again.firstTime());
        QCOMPARE(again.credentials().user, QStringLiteral("ana"));
        QCOMPARE(again.credentials().password, QStringLiteral("se|creto"));
    }

    void longCredentialStaysOnOneLine()
    {
        QTemporaryDir dir;
        const QString user = QString(30, QLatin1Char('u'));
        const QString pass = QString(30, QLatin1Char('p'));
        writeIni(dir.path(), QStringLiteral("[Directory]\nPath=\n[Server]\nUser=%1\nPass=%2\n").arg(user, pass));
        StartupConfig config(dir.path(), deployment());
        QString error;
        QVERIFY(config.load(&error));
        QFile f(dir.path() + QStringLiteral("/cfg.ini"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
        const QStringList userLines = lines.filter(QRegularExpression(QStringLiteral("^User=")));
        QCOMPARE(userLines.size(), 1);
        // "User=" takes 5 characters, so more than 80 means at least 76 characters of stored value
        // on this single line.
        QVERIFY(userLines.first().size() > 80);
        // The rest of a wrapped value would show up as a line made only of these characters. Blank
        // lines do not match, as the + asks for at least one.
        QCOMPARE(lines.filter(QRegularExpression(QStringLiteral("^[A-Za-z0-9+/=]+$"))).size(), 0);
        StartupConfig again(dir.path(), deployment());
        QVERIFY(again.load(&error));
        QCOMPARE(again.credentials().user, user);
        QCOMPARE(again.credentials().password, pass);
    }

    // A missing cfg.ini is neither an error nor a first run: load() succeeds, the server comes
    // from the deployment, and no file is created.
    void noIniReadsDefaults()
    {
        QTemporaryDir dir;
        StartupConfig config(dir.path(), deployment());
        QString error;
        QVERIFY(config.load(&error));
        QVERIFY(!config.firstTime());
        QVERIFY(!config.debug());
        QCOMPARE(config.server().driver, QStringLiteral("SQLite"));
        QCOMPARE(config.server().server, QStringLiteral("db.example.test"));
        QCOMPARE(config.server().database, QStringLiteral("quorvel"));
        QCOMPARE(config.server().idiom, QStringLiteral("Español"));
        QCOMPARE(config.credentials().user, QString());
        QVERIFY(!QFile::exists(dir.path() + QStringLiteral("/cfg.ini")));
    }

    // Only the exact text "Yes" turns debugging on; another case or an empty value leaves it off.
    void debugSwitch_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("debug");
        QTest::newRow("Yes") << "Yes" << true;
        QTest::newRow("yes") << "yes" << false;
        QTest::newRow("Debug empty") << "" << false;
    }

    void debugSwitch()
    {
        QFETCH(QString, value);
        QFETCH(bool, debug);
        QTemporaryDir dir;
        writeIni(dir.path(), QStringLiteral("[Directory]\nPath=%1\n[Server]\nDebug=%2\n").arg(dir.path(), value));
        StartupConfig config(dir.path(), deployment());
        QString error;
        QVERIFY(config.load(&error));
        QCOMPARE(config.debug(), debug);
    }

    void lowerCaseDebugKey()
    {
        QTemporaryDir dir;
        writeIni(dir.path(), QStringLiteral("[Directory]\nPath=%1\n[server]\ndebug=Yes\n").arg(dir.path()));
        StartupConfig config(dir.path(), deployment());
        QString error;
        QVERIFY(config.load(&error));
        QVERIFY(config.debug()); // names compare without case, the value does not
    }

    // A stored user that cannot be unscrambled does not fail load(). Both credentials become the
    // four-letter text "NULL", which differs from the empty user given when there is no cfg.ini.
    void unreadableStoredUserGivesNull()
    {
        QTemporaryDir dir;
        writeIni(dir.path(), QStringLiteral("[Directory]\nPath=%1\n[Server]\nUser=@@@\n").arg(dir.path()));
        StartupConfig config(dir.path(), deployment());
        QString error;
        QVERIFY(config.load(&error));
        QCOMPARE(config.credentials().user, QStringLiteral("NULL"));
        QCOMPARE(config.credentials().password, QStringLiteral("NULL"));
    }

    // The C++ literal puts a single backslash in the file. load() reads it as a folder separator,
    // resolves the path from the start folder and creates the folder, since the test itself makes
    // nothing but cfg.ini.
    void relativePathFromStartFolder()
    {
        QTemporaryDir dir;
        writeIni(dir.path(), QStringLiteral("[Directory]\nPath=datos\\empresa\n"));
        StartupConfig config(dir.path(), deployment());
        QString error;
        QVERIFY(config.load(&error));
        QCOMPARE(config.dataFolder(), QDir(dir.path()).absolutePath() + QStringLiteral("/datos/empresa"));
        QVERIFY(QFileInfo(config.dataFolder()).isDir());
    }

    // With an unusable key the first run has to fail before it writes anything. Path stays empty
    // and Pass stays clear, so a later start with a good key is still a first run and can convert
    // them.
    void firstRunWithoutKeyKeepsClearCredentials()
    {
        QTemporaryDir dir;
        writeIni(dir.path(), QStringLiteral("[Directory]\nPath=\n[Server]\nUser=ana\nPass=x\n"));
        StartupConfig config(dir.path(), deployment(QStringLiteral("short")));
        QString error;
        QVERIFY(!config.load(&error));
        QVERIFY(error.contains(QLatin1String("ScrambleKey")));
        IniFile ini(dir.path() + QStringLiteral("/cfg.ini"));
        QCOMPARE(ini.readString(QStringLiteral("Directory"), QStringLiteral("Path")), QString());
        QCOMPARE(ini.readString(QStringLiteral("Server"), QStringLiteral("Pass")), QStringLiteral("x"));
    }

    // Without User or Pass there is nothing to scramble, so even an empty key lets the first run
    // succeed.
    void firstRunWithoutAnythingToStore()
    {
        QTemporaryDir dir;
        writeIni(dir.path(), QStringLiteral("[Directory]\nPath=\n"));
        StartupConfig config(dir.path(), deployment(QString()));
        QString error;
        QVERIFY2(config.load(&error), qPrintable(error));
        QVERIFY(config.firstTime());
    }

    // Driver names match without regard to case. An unknown name still loads and gives
    // Unsupported, leaving the refusal to whoever opens the connection. The enum travels as int,
    // which QtTest can store in a column without registering a type.
    void drivers_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("driver");
        QTest::newRow("sqlite") << "sqlite" << int(DatabaseDriver::SQLite);
        QTest::newRow("PostgreSQL") << "PostgreSQL" << int(DatabaseDriver::PostgreSQL);
        QTest::newRow("MSSQL") << "MSSQL" << int(DatabaseDriver::Unsupported);
    }

    void drivers()
    {
        QFETCH(QString, name);
        QFETCH(int, driver);
        QTemporaryDir dir;
        writeIni(dir.path(), QStringLiteral("[Directory]\nPath=%1\n[Server]\nDriver=%2\n").arg(dir.path(), name));
        StartupConfig config(dir.path(), deployment());
        QString error;
        QVERIFY(config.load(&error));
        QCOMPARE(int(config.driver()), driver);
    }
};

// Starts the tests with a QCoreApplication, so no display is needed. The .moc include after it is
// required because the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(tst_StartupConfig)
#include "tst_startupconfig.moc"
