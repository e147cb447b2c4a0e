/*
 * Runs the update check end to end against a loopback web server and a temporary program folder,
 * then judges it by its outcome, the files it leaves, the dialogs it raises and the requests the
 * server logged. One server process lives for the whole run, and its address reaches the checked
 * code through the QUORVEL_UPDATE_SITE environment variable. Before each test or data row, init
 * empties the served folder, makes a new program folder and drains the request log. Tests then
 * publish files, take a Setup whose hooks record notices, starts and quits in members, call run
 * and compare.
 */
#include "core/updatecheck.h"
#include "support/scripteddialogs.h"
#include "support/testfiles.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using Outcome = TUpdateCheck::Outcome;

// The update site is a small Python server on the loopback serving a temporary folder; it
// writes one line per request: the path asked for and the cache headers sent.
class tst_UpdateCheck : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void siteSetting_data();
    void siteSetting();
    void versionPath_data();
    void versionPath();
    void versionNotice_data();
    void versionNotice();
    void equalPatchDescriptionsAskNothing();
    void declinedIsAskedAgain();
    void badDigestDeletesArchive_data();
    void badDigestDeletesArchive();
    void handsOverToTheUpdater();
    void unwritableRecordStopsTheHandOver();
    void updaterThatDoesNotStart();
    void installsThroughTheRealUpdater();

private:
    // One call of the startDetached hook, kept so that a test can check the command line without
    // launching a process.
    struct Started
    {
        QString program;
        QStringList arguments;
        QString workingDir;
    };
    TUpdateCheck::Setup setup();
    void writeSite(const QString &path, const QByteArray &content);
    void publishPatch(const QByteArray &description, const QByteArray &archive, const QByteArray &digestText);
    QStringList requests();
    static QByteArray read(const QString &path);
    static bool write(const QString &path, const QByteArray &content);

    QProcess m_server;
    // Request log text read from the server but not yet handed out; between calls it may hold the
    // first half of a line.
    QByteArray m_log;
    // Created once, because the server is given this path at its start; init empties the folder
    // but keeps the path.
    std::unique_ptr<QTemporaryDir> m_site;
    std::unique_ptr<QTemporaryDir> m_program;
    QList<QPair<QString, QString>> m_notices;
    // Filled by the hook that setup() installs; a test that clears startDetached bypasses this
    // list.
    QList<Started> m_started;
    int m_quits = 0;
};

// Starts the server and learns its port from the first line of its standard output. Port 0 in the
// script lets the system pick a free one, so parallel runs do not collide.
void tst_UpdateCheck::initTestCase()
{
    m_site = std::make_unique<QTemporaryDir>();
    // Standard output carries the port and standard error the request log, so the two do not mix.
    // Both are flushed because Python buffers output to a pipe. The handler ignores the query when
    // it maps a path to a file, so "patch.txt?nc=5" still serves patch.txt while the log shows the
    // full request. Requests answered with 404 are logged too.
    const QString server = QStringLiteral(
        "import http.server,sys,functools\n"
        "class H(http.server.SimpleHTTPRequestHandler):\n"
        "  def log_message(self,f,*a): pass\n"
        "  def log_request(self,code='-',size='-'):\n"
        "    sys.stderr.write('%s|%s|%s\\n'%(self.path,self.headers.get('Cache-Control',''),self.headers.get('Pragma','')))\n"
        "    sys.stderr.flush()\n"
        "s=http.server.ThreadingHTTPServer(('127.0.0.1',0),functools.partial(H,directory=sys.argv[1]))\n"
        "print(s.server_address[1],flush=True)\n"
        "s.serve_forever()\n");
    m_server.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), server, m_site->path()});
    QVERIFY(m_server.waitForStarted());
    QVERIFY(m_server.waitForReadyRead(10000));
    const int port = m_server.readLine().trimmed().toInt();
    QVERIFY(port > 0);
    // Must be set before a test calls run. The trailing slash is one the setting tolerates, as the
    // "https" row of siteSetting_data checks.
    qputenv("QUORVEL_UPDATE_SITE", QByteArray("http://127.0.0.1:") + QByteArray::number(port) + '/');
}

// The script serves until it is killed. Waiting afterwards lets the process end before its
// QProcess is destroyed.
void tst_UpdateCheck::cleanupTestCase()
{
    m_server.kill();
    m_server.waitForFinished();
}

// QTest calls this before each test function and, for data-driven tests, before each row, so rows
// do not see each other's files or counters.
void tst_UpdateCheck::init()
{
    QDir(m_site->path()).removeRecursively();
    // The folder has to come back under the same path, since the running server was given that
    // path on its command line.
    QDir().mkpath(m_site->path());
    m_program = std::make_unique<QTemporaryDir>();
    m_notices.clear();
    m_started.clear();
    m_quits = 0;
    // The result is dropped on purpose: lines logged by the previous test would otherwise count in
    // this one.
    requests();
}

// Builds a new Setup on each call, but all of them share the current m_program folder, so two runs
// in one test see each other's files. The hooks capture this and append to the members that init
// clears.
TUpdateCheck::Setup tst_UpdateCheck::setup()
{
    TUpdateCheck::Setup s;
    s.programFolder = m_program->path();
    s.programFile = m_program->filePath(QStringLiteral("Quorvel Cloud"));
    s.version = QStringLiteral("2026.1");
    s.productName = QStringLiteral("Quorvel Cloud");
    s.showNotice = [this](const QString &caption, const QString &text) { m_notices.append({caption, text}); };
    // Returning true reports a successful start although nothing is launched, which lets run go on
    // to quit.
    s.startDetached = [this](const QString &program, const QStringList &arguments, const QString &dir) {
        m_started.append({program, arguments, dir});
        return true;
    };
    // Counts instead of ending the application, so the test keeps running after the hand-over.
    s.quit = [this] { ++m_quits; };
    return s;
}

// A missing or unreadable file gives the same empty result as an empty file; tests that care about
// the difference use QFileInfo::exists.
QByteArray tst_UpdateCheck::read(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Creates missing parent folders first, which lets writeSite publish "2026/1/patch.txt" into a
// folder that init has just emptied. A short write counts as failure.
bool tst_UpdateCheck::write(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(content) == content.size();
}

void tst_UpdateCheck::writeSite(const QString &path, const QByteArray &content)
{
    QVERIFY(write(m_site->filePath(QStringLiteral("quorvel/") + path), content));
}

// digestText: "ok" for the archive's own digest, empty for none, anything else as written.
void tst_UpdateCheck::publishPatch(const QByteArray &description, const QByteArray &archive, const QByteArray &digestText)
{
    writeSite(QStringLiteral("2026/1/patch.txt"), description);
    writeSite(QStringLiteral("2026/1/patch.zip"), archive);
    if (digestText == "ok")
        writeSite(QStringLiteral("2026/1/patch.zip.sha256"),
                  QCryptographicHash::hash(archive, QCryptographicHash::Sha256).toHex() + "  patch.zip\n");
    else if (!digestText.isEmpty())
        writeSite(QStringLiteral("2026/1/patch.zip.sha256"), digestText);
}

// The requests served since the last call, as "path|Cache-Control|Pragma".
QStringList tst_UpdateCheck::requests()
{
    // Each wait also collects the process's pipes, and the loop ends after 100 ms without news.
    // That gives lines still on their way time to arrive, at the price of at least that delay per
    // call.
    while (m_server.waitForReadyRead(100))
        ;
    m_log += m_server.readAllStandardError();
    QStringList lines;
    // Only complete lines are handed out. With "a\nb" in m_log, end is 1, "a" is returned and "b"
    // stays for the next call; without any newline end is -1, left(0) is empty and mid(0) keeps
    // everything.
    const int end = m_log.lastIndexOf('\n');
    for (const QByteArray &line : m_log.left(end + 1).split('\n'))
        if (!line.isEmpty())
            lines.append(QString::fromUtf8(line));
    m_log = m_log.mid(end + 1);
    return lines;
}

// Rows fix which settings are accepted: https with a host, and plain http just for the loopback. A
// trailing slash is cut, and a refused value gives an empty site.
void tst_UpdateCheck::siteSetting_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("site");
    QTest::newRow("none") << "" << "";
    QTest::newRow("https") << "https://actualizaciones.example/descargas/" << "https://actualizaciones.example/descargas";
    QTest::newRow("http elsewhere") << "http://actualizaciones.example" << "";
    QTest::newRow("http loopback") << "http://127.0.0.1:8080" << "http://127.0.0.1:8080";
    QTest::newRow("http localhost") << "http://localhost" << "http://localhost";
    QTest::newRow("other scheme") << "ftp://actualizaciones.example" << "";
    QTest::newRow("no host") << "https://" << "";
}

void tst_UpdateCheck::siteSetting()
{
    QFETCH(QString, value);
    QFETCH(QString, site);
    const QByteArray saved = qgetenv("QUORVEL_UPDATE_SITE");
    qputenv("QUORVEL_UPDATE_SITE", value.toUtf8());
    const QString actual = TUpdateCheck::site();
    const Outcome outcome = TUpdateCheck(setup()).run();
    // Restored before the comparisons, because a failing QCOMPARE returns at once and would leave
    // the wrong site for the tests that follow.
    qputenv("QUORVEL_UPDATE_SITE", saved);
    QCOMPARE(actual, site);
    // The outcome is compared just for refused settings; the accepted ones name hosts that do not
    // belong to this test.
    if (site.isEmpty())
        QCOMPARE(outcome, Outcome::NoSite);
}

void tst_UpdateCheck::versionPath_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("path");
    QTest::newRow("year and number") << "2026.1" << "2026/1";
    QTest::newRow("first dot only") << "2026.1.3" << "2026/1.3";
    QTest::newRow("no dot") << "2026" << "2026";
}

void tst_UpdateCheck::versionPath()
{
    QFETCH(QString, version);
    QFETCH(QString, path);
    QCOMPARE(TUpdateCheck::versionPath(version), path);
}

// The program's version is 2026.1 in all rows. The first line of a notice is its version, the
// second the caption and the third the text; further lines are ignored, as "ignorada" shows. A
// cached copy two days old is used without a request, one four days old is fetched again.
void tst_UpdateCheck::versionNotice_data()
{
    QTest::addColumn<QByteArray>("local");     // the cached notice; empty: none
    QTest::addColumn<int>("ageDays");
    QTest::addColumn<QByteArray>("remote");
    QTest::addColumn<bool>("downloaded");
    QTest::addColumn<QStringList>("shown");    // caption and text; empty: nothing shown

    QTest::newRow("same version") << QByteArray() << 0 << QByteArray("2026.1\r\nQuorvel 2026.1\r\nYa la tiene\r\n")
                                  << true << QStringList();
    QTest::newRow("same version, byte-order mark")
        << QByteArray() << 0 << QByteArray("\xEF\xBB\xBF" "2026.1\r\nQuorvel 2026.1\r\nYa la tiene\r\n") << true
        << QStringList();
    QTest::newRow("newer version") << QByteArray() << 0
                                   << QByteArray("2026.2\nQuorvel 2026.2\nNueva versión disponible\nignorada\n")
                                   << true << QStringList{"Quorvel 2026.2", "Nueva versión disponible"};
    // The cached version 2026.2 is newer than the program, yet nothing is shown: a recent copy
    // means the notice was already handled.
    QTest::newRow("cached two days ago") << QByteArray("2026.2\nAntigua\nAviso\n") << 2
                                         << QByteArray("2026.3\nNueva\nOtra\n") << false << QStringList();
    QTest::newRow("cached four days ago") << QByteArray("2026.2\nAntigua\nAviso\n") << 4
                                          << QByteArray("2026.3\nNueva\nOtra\n") << true
                                          << QStringList{"Nueva", "Otra"};
    // An empty remote means the file is not published, so the request gets a 404. The old copy
    // then serves as the notice and is shown again.
    QTest::newRow("old copy, site down") << QByteArray("2026.2\nAntigua\nAviso\n") << 4 << QByteArray() << true
                                         << QStringList{"Antigua", "Aviso"};
}

void tst_UpdateCheck::versionNotice()
{
    QFETCH(QByteArray, local);
    QFETCH(int, ageDays);
    QFETCH(QByteArray, remote);
    QFETCH(bool, downloaded);
    QFETCH(QStringList, shown);
    const QString cache = m_program->filePath(QStringLiteral("quorvel.txt"));
    if (!local.isEmpty()) {
        QVERIFY(write(cache, local));
        QFile f(cache);
        // ReadWrite keeps the content just written, where WriteOnly alone would truncate it. The
        // extra 60 seconds put the age clearly past the whole number of days.
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.setFileTime(QDateTime::currentDateTime().addDays(-ageDays).addSecs(-60), QFileDevice::FileModificationTime));
    }
    if (!remote.isEmpty())
        writeSite(QStringLiteral("quorvel.txt"), remote);

    // No patch is published in this test, so the run ends here whatever the notice did.
    QCOMPARE(TUpdateCheck(setup()).run(), Outcome::PatchUnavailable);
    const QStringList asked = requests().filter(QStringLiteral("/quorvel/quorvel.txt?nc="));
    QCOMPARE(asked.size(), downloaded ? 1 : 0);
    if (downloaded)
        QVERIFY2(asked.first().endsWith(QStringLiteral("|no-cache|no-cache")), qPrintable(asked.first()));
    QStringList notice;
    for (const auto &n : m_notices)
        notice << n.first << n.second;
    QCOMPARE(notice, shown);
    // The cache holds the served bytes unchanged, byte-order mark and CRLF included.
    if (downloaded && !remote.isEmpty())
        QCOMPARE(read(cache), remote);
}

// Local patch.txt records the installed patch. When it equals the published description the check
// stops before any question, and neither archive nor digest is requested, since the filter matches
// both names.
void tst_UpdateCheck::equalPatchDescriptionsAskNothing()
{
    qv::test::ScriptedDialogs dialogs;
    publishPatch("Parche 1 de 2026.1\n", "zip", "ok");
    QVERIFY(write(m_program->filePath(QStringLiteral("patch.txt")), "Parche 1 de 2026.1\n"));
    QCOMPARE(TUpdateCheck(setup()).run(), Outcome::PatchInstalled);
    QCOMPARE(dialogs.asked(), QStringList());
    QVERIFY(requests().filter(QStringLiteral("patch.zip")).isEmpty());
}

// Declining leaves patch.txt at "Parche 1", so the second run finds the same difference and asks
// again. The fetched description is kept apart in remotepatch.txt and does not count as installed.
void tst_UpdateCheck::declinedIsAskedAgain()
{
    qv::test::ScriptedDialogs dialogs;
    dialogs.answerMessage(QMessageBox::No);
    dialogs.answerMessage(QMessageBox::No);
    publishPatch("Parche 2\n", "zip", "ok");
    QVERIFY(write(m_program->filePath(QStringLiteral("patch.txt")), "Parche 1\n"));
    QCOMPARE(TUpdateCheck(setup()).run(), Outcome::Declined);
    QCOMPARE(TUpdateCheck(setup()).run(), Outcome::Declined);
    const QString question = QStringLiteral("Quorvel Cloud: Hay una actualización pendiente. ¿Desea instalarla?");
    QCOMPARE(dialogs.asked(), QStringList({question, question}));
    QVERIFY(requests().filter(QStringLiteral("patch.zip")).isEmpty());
    QCOMPARE(read(m_program->filePath(QStringLiteral("patch.txt"))), QByteArray("Parche 1\n"));
    QCOMPARE(read(m_program->filePath(QStringLiteral("remotepatch.txt"))), QByteArray("Parche 2\n"));
    QVERIFY(m_started.isEmpty());
}

// A digest of other content, a missing digest file and text that is no digest must all end alike,
// as DigestMismatch.
void tst_UpdateCheck::badDigestDeletesArchive_data()
{
    QTest::addColumn<QByteArray>("digest");
    QTest::newRow("wrong digest") << QCryptographicHash::hash("otro", QCryptographicHash::Sha256).toHex() + "  patch.zip\n";
    QTest::newRow("no digest published") << QByteArray();
    QTest::newRow("not a digest") << QByteArray("<html>no encontrado</html>");
}

// There is no local patch.txt here, and that also leads to the question. The archive is fetched
// once and then removed together with its digest; no record is written, so the patch stays
// pending.
void tst_UpdateCheck::badDigestDeletesArchive()
{
    QFETCH(QByteArray, digest);
    qv::test::ScriptedDialogs dialogs;
    dialogs.answerMessage(QMessageBox::Yes);
    publishPatch("Parche 2\n", "PK contenido del parche", digest);
    QCOMPARE(TUpdateCheck(setup()).run(), Outcome::DigestMismatch);
    QVERIFY(requests().filter(QStringLiteral("/quorvel/2026/1/patch.zip?nc=")).size() == 1);
    QVERIFY(!QFileInfo::exists(m_program->filePath(QStringLiteral("patch.zip"))));
    QVERIFY(!QFileInfo::exists(m_program->filePath(QStringLiteral("patch.zip.sha256"))));
    QVERIFY(!QFileInfo::exists(m_program->filePath(QStringLiteral("patch.txt"))));
    QVERIFY(m_started.isEmpty());
    QCOMPARE(m_quits, 0);
}

// The good path: the verified archive and its digest stay in the program folder, the record moves
// to "Parche 2", and the updater gets the program file and the archive, in that order, before the
// one quit.
void tst_UpdateCheck::handsOverToTheUpdater()
{
    qv::test::ScriptedDialogs dialogs;
    dialogs.answerMessage(QMessageBox::Yes);
    const QByteArray archive = "PK contenido del parche";
    publishPatch("Parche 2\n", archive, "ok");
    QVERIFY(write(m_program->filePath(QStringLiteral("patch.txt")), "Parche 1\n"));
    QCOMPARE(TUpdateCheck(setup()).run(), Outcome::HandedOver);

    const QDir folder(m_program->path());
    QCOMPARE(m_started.size(), 1);
    QCOMPARE(m_started.at(0).program, folder.filePath(QStringLiteral("qUpdater")));
    QCOMPARE(m_started.at(0).arguments,
             QStringList({folder.filePath(QStringLiteral("Quorvel Cloud")), folder.filePath(QStringLiteral("patch.zip"))}));
    QCOMPARE(m_started.at(0).workingDir, m_program->path());
    QCOMPARE(m_quits, 1);
    QCOMPARE(read(folder.filePath(QStringLiteral("patch.zip"))), archive);
    QCOMPARE(read(folder.filePath(QStringLiteral("patch.zip.sha256"))),
             QCryptographicHash::hash(archive, QCryptographicHash::Sha256).toHex() + "  patch.zip\n");
    QCOMPARE(read(folder.filePath(QStringLiteral("patch.txt"))), QByteArray("Parche 2\n"));
    const QStringList served = requests();
    QCOMPARE(served.size(), 4);   // notice, description, archive, digest
    for (const QString &line : served)
        QVERIFY2(line.contains(QStringLiteral("?nc=")) && line.endsWith(QStringLiteral("|no-cache|no-cache")), qPrintable(line));
}

void tst_UpdateCheck::unwritableRecordStopsTheHandOver()
{
    qv::test::ScriptedDialogs dialogs;
    dialogs.answerMessage(QMessageBox::Yes);
    dialogs.answerMessage(QMessageBox::Ok);
    publishPatch("Parche 2\n", "PK", "ok");
    // A folder where the record goes cannot be replaced, whoever runs the test.
    QVERIFY(QDir(m_program->path()).mkpath(QStringLiteral("patch.txt/dentro")));
    // The first dialog is the question and the second the copy error. The updater must not have
    // been started, so the record comes before the start.
    QCOMPARE(TUpdateCheck(setup()).run(), Outcome::FileError);
    QCOMPARE(dialogs.asked().size(), 2);
    QVERIFY2(dialogs.asked().at(1).startsWith(QStringLiteral("Quorvel Cloud: No se pudo copiar")), qPrintable(dialogs.asked().at(1)));
    QVERIFY(m_started.isEmpty());
    QCOMPARE(m_quits, 0);
}

// Without a started updater the program must not quit, and no patch.txt may remain, or the next
// check would take the patch as installed.
void tst_UpdateCheck::updaterThatDoesNotStart()
{
    qv::test::ScriptedDialogs dialogs;
    dialogs.answerMessage(QMessageBox::Yes);
    dialogs.answerMessage(QMessageBox::Ok);
    publishPatch("Parche 2\n", "PK", "ok");
    TUpdateCheck::Setup s = setup();
    s.startDetached = {};   // the real start, of an updater that is not there
    QCOMPARE(TUpdateCheck(s).run(), Outcome::UpdaterNotStarted);
    // value(1) gives an empty string if the second dialog is absent, so the comparison fails
    // instead of reading past the list.
    QCOMPARE(dialogs.asked().value(1),
             QStringLiteral("Quorvel Cloud: No se pudo iniciar el actualizador ") + m_program->filePath(QStringLiteral("qUpdater")));
    QVERIFY(!QFileInfo::exists(m_program->filePath(QStringLiteral("patch.txt"))));
    QCOMPARE(m_quits, 0);
}

// Runs the built qUpdater on a shell script that stands for the program. Old and new script write
// different words to a marker beside themselves, so "new" proves that the file was replaced and
// then launched.
void tst_UpdateCheck::installsThroughTheRealUpdater()
{
    const QDir folder(m_program->path());
    QVERIFY(QFile::copy(QStringLiteral(PROGRAMDIR "/qUpdater"), folder.filePath(QStringLiteral("qUpdater"))));
    const QByteArray oldScript = "#!/bin/sh\nprintf old > \"$(dirname \"$0\")/marker\"\n";
    const QByteArray newScript = "#!/bin/sh\nprintf new > \"$(dirname \"$0\")/marker\"\n";
    QVERIFY(write(folder.filePath(QStringLiteral("Quorvel Cloud")), oldScript));
    QFile::setPermissions(folder.filePath(QStringLiteral("Quorvel Cloud")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    QTemporaryDir work;
    const QString zip = work.filePath(QStringLiteral("p.zip"));
    // The mode 0100755 marks a regular file with execute permission, which the unpacked script
    // needs in order to be launched.
    QVERIFY(qv::test::makeZip(zip, {{QStringLiteral("Quorvel Cloud"), newScript, 0100755}}));

    qv::test::ScriptedDialogs dialogs;
    dialogs.answerMessage(QMessageBox::Yes);
    publishPatch("Parche 2\n", read(zip), "ok");
    TUpdateCheck::Setup s = setup();
    s.startDetached = {};
    QCOMPARE(TUpdateCheck(s).run(), Outcome::HandedOver);
    QCOMPARE(m_quits, 1);
    const QDeadlineTimer deadline(15000);
    // The updater is a separate process, so its result is polled for up to 15 seconds. Testing for
    // content rather than existence skips the moment when the shell has created the marker but not
    // yet written to it.
    while (read(folder.filePath(QStringLiteral("marker"))).isEmpty() && !deadline.hasExpired())
        QTest::qWait(50);
    QCOMPARE(read(folder.filePath(QStringLiteral("marker"))), QByteArray("new"));
    QCOMPARE(read(folder.filePath(QStringLiteral("Quorvel Cloud"))), newScript);
    QCOMPARE(read(folder.filePath(QStringLiteral("Quorvel Cloud.bak"))), oldScript);
}

QTEST_MAIN(tst_UpdateCheck)
#include "tst_updatecheck.moc"
