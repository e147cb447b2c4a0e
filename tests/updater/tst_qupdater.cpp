/*
 * Treats the updater as a black box: a test fills a temporary folder with programs, an archive and
 * its digest, starts the copied executable as a child process and judges it by its exit code, its
 * standard error and the files found afterwards. A table of scenarios varies archive, arguments
 * and backup; two further tests cover repeated rename failures and a program that is still
 * running. Started programs are recognised by the marker they write, so a test that expects no
 * start can only wait briefly and see that none appears.
 */
#include "patchfixture.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace patchfixture;

// Runs the real qUpdater, copied into a temporary program folder, and looks at the folder after.
class tst_QUpdater : public QObject
{
    Q_OBJECT
private slots:
    void scenarios_data();
    void scenarios();
    void fiveFailedRenames();
    void waitsForTheProgramToEnd();

private:
    struct Run
    {
        // Stays -1 when the process did not start, was stopped after showing an error or ran out
        // of time; it holds a real code only if the updater ended by itself.
        int exitCode = -1;
        QString error;   // the error shown, as also written to standard error
    };
    // Starts the updater and waits for it to end; a shown error box is read off standard
    // error and the updater is then stopped, as nobody is there to close the box.
    static Run runUpdater(const QString &folder, const QStringList &arguments, int timeoutMs = 30000);
    static QString installUpdater(const QTemporaryDir &dir);
};

QString tst_QUpdater::installUpdater(const QTemporaryDir &dir)
{
    const QString target = dir.filePath(QStringLiteral("qUpdater"));
    return QFile::copy(QStringLiteral(PROGRAMDIR "/qUpdater"), target) ? target : QString();
}

// The error line among what Qt itself may write to standard error.
static QString shownError(const QByteArray &err)
{
    // Only whole lines: the last one may still be arriving.
    for (const QByteArray &line : err.left(err.lastIndexOf('\n') + 1).split('\n')) {
        const QString text = QString::fromLocal8Bit(line);
        if (text.startsWith(QStringLiteral("Error en updater: ")) || text == QStringLiteral("No se encuentra App o Patch.zip"))
            return text;
    }
    return {};
}

// Polls instead of just waiting for the end, because an updater with an open error box would not
// end by itself. The exit code counts only on the last way out.
tst_QUpdater::Run tst_QUpdater::runUpdater(const QString &folder, const QStringList &arguments, int timeoutMs)
{
    QProcess p;
    p.start(QDir(folder).filePath(QStringLiteral("qUpdater")), arguments);
    Run run;
    if (!p.waitForStarted())
        return run;
    QByteArray err;
    const QDeadlineTimer deadline(timeoutMs);
    while (p.state() != QProcess::NotRunning && !deadline.hasExpired()) {
        // With no event loop here, this call is also what lets QProcess take in output and notice
        // the end of the child; 50 ms keeps the deadline check frequent.
        p.waitForReadyRead(50);
        // Each read empties the buffer, so the pieces are collected and searched as a whole; a
        // message split over two reads is still found.
        err += p.readAllStandardError();
        run.error = shownError(err);
        if (!run.error.isEmpty()) {
            p.terminate();
            p.waitForFinished();
            return run;
        }
    }
    if (p.state() != QProcess::NotRunning) {
        p.kill();
        p.waitForFinished();
        // Matches neither an empty expectation nor the start of an expected message, so a hang
        // cannot pass for a result.
        run.error = QStringLiteral("(sin terminar)");
        return run;
    }
    run.exitCode = p.exitCode();
    run.error = shownError(err + p.readAllStandardError());
    return run;
}

void tst_QUpdater::scenarios_data()
{
    // Each row must give its values in the order of these columns and with their exact types; a
    // plain string literal becomes a QString, which is why the marker columns need an explicit
    // QByteArray.
    QTest::addColumn<QList<Entry>>("entries");
    QTest::addColumn<QString>("archive");      // "zip", "missing", "corrupt", "wrong digest", "no digest"
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("oldBackup");
    QTest::addColumn<QString>("error");        // expected start of the error shown; empty: none
    QTest::addColumn<QByteArray>("program");   // the program's marker text afterwards
    QTest::addColumn<QByteArray>("started");   // the marker written by the restarted program; empty: not started
    QTest::addColumn<bool>("backup");          // a backup of the old program remains
    QTest::addColumn<bool>("dataExtracted");

    const Entry program = programEntry(QStringLiteral("Quorvel Cloud"), "new");
    const Entry data{QStringLiteral("lib/data.txt"), "datos"};
    const QList<Entry> patch{program, data};
    QTest::newRow("happy path") << patch << "zip" << QStringList() << false << "" << QByteArray("new") << QByteArray("new") << true << true;
    QTest::newRow("old backup removed first") << patch << "zip" << QStringList() << true << "" << QByteArray("new") << QByteArray("new")
                                              << true << true;
    QTest::newRow("missing archive") << patch << "missing" << QStringList() << false << "No se encuentra App o Patch.zip"
                                     << QByteArray("old") << QByteArray() << false << false;
    // With both names given, the missing file is reported by the update itself, with the prefix,
    // and not by the search that the row above runs into.
    QTest::newRow("missing named archive") << patch << "missing" << QStringList{"Quorvel Cloud", "patch.zip"} << false
                                           << "Error en updater: Parche no encontrado: " << QByteArray("old")
                                           << QByteArray() << false << false;
    QTest::newRow("wrong digest") << patch << "wrong digest" << QStringList() << false << "Error en updater: El parche "
                                  << QByteArray("old") << QByteArray() << false << false;
    QTest::newRow("no digest") << patch << "no digest" << QStringList() << false << "Error en updater: El parche " << QByteArray("old")
                               << QByteArray() << false << false;
    // Its digest is computed from the corrupt bytes and therefore matches, so the failure comes
    // from reading the ZIP.
    QTest::newRow("corrupt zip") << patch << "corrupt" << QStringList() << false << "Error en updater: Error al extraer ZIP: "
                                 << QByteArray("old") << QByteArray() << false << false;
    // Valid entries come first, yet neither may be installed: one bad name must refuse the whole
    // archive. "../fuera.txt" would land in the parent of the program folder.
    QTest::newRow("zip slip") << QList<Entry>{program, data, {QStringLiteral("../fuera.txt"), "fuera"}} << "zip" << QStringList()
                              << false << "Error en updater: Error al extraer ZIP: " << QByteArray("old")
                              << QByteArray() << false << false;
    QTest::newRow("absolute name") << QList<Entry>{program, {QStringLiteral("/tmp/qupdater-fuera.txt"), "fuera"}}
                                   << "zip" << QStringList() << false << "Error en updater: Error al extraer ZIP: " << QByteArray("old")
                                   << QByteArray() << false << false;
    QTest::newRow("link") << QList<Entry>{program, {QStringLiteral("enlace"), "/etc/passwd", 0120777}} << "zip" << QStringList() << false
                          << "Error en updater: Error al extraer ZIP: " << QByteArray("old") << QByteArray() << false
                          << false;
    // The archive can be read but brings no program: its data stays, the old program is back under
    // its own name, without a backup, and is started again.
    QTest::newRow("no program file after extraction") << QList<Entry>{data} << "zip" << QStringList() << false << ""
                                                      << QByteArray("old") << QByteArray("old") << false << true;
}

void tst_QUpdater::scenarios()
{
    QFETCH(QList<Entry>, entries);
    QFETCH(QString, archive);
    QFETCH(QStringList, arguments);
    QFETCH(bool, oldBackup);
    QFETCH(QString, error);
    QFETCH(QByteArray, program);
    QFETCH(QByteArray, started);
    QFETCH(bool, backup);
    QFETCH(bool, dataExtracted);

    // The program folder lies one level down, so that a file escaping through ".." lands in a
    // folder that belongs to this test and can be checked.
    QTemporaryDir outer;
    QVERIFY(QDir(outer.path()).mkdir(QStringLiteral("app")));
    const QString folder = outer.filePath(QStringLiteral("app"));
    const QDir app(folder);
    QVERIFY(QFile::copy(QStringLiteral(PROGRAMDIR "/qUpdater"), app.filePath(QStringLiteral("qUpdater"))));
    const QString programFile = app.filePath(QStringLiteral("Quorvel Cloud"));
    QVERIFY(writeFile(programFile, programScript("old"), true));
    // A second program that could also be updated: it must keep its content, and its marker would
    // give away that the wrong one was started.
    QVERIFY(writeFile(app.filePath(QStringLiteral("Quorvel")), programScript("second"), true));
    if (oldBackup)
        QVERIFY(writeFile(programFile + QStringLiteral(".bak"), "ancient"));
    const QString zip = app.filePath(QStringLiteral("patch.zip"));
    if (archive != QLatin1String("missing")) {
        if (archive == QLatin1String("corrupt"))
            QVERIFY(writeFile(zip, "PK\x03\x04 esto no es un zip"));
        else
            QVERIFY(makeZip(zip, entries));
        if (archive != QLatin1String("no digest"))
            QVERIFY(writeDigest(zip, archive != QLatin1String("wrong digest")));
    }

    const Run run = runUpdater(folder, arguments);
    if (error.isEmpty()) {
        QCOMPARE(run.error, QString());
        QCOMPARE(run.exitCode, 0);
    } else {
        QVERIFY2(run.error.startsWith(error), qPrintable(run.error));
    }
    QCOMPARE(readFile(programFile), programScript(program));
    QVERIFY(QFileInfo(programFile).isExecutable());
    // A wanted marker is returned as soon as it appears, so the 10 s are only an upper bound; when
    // none is wanted the full 300 ms pass.
    QCOMPARE(waitForMarker(folder, started.isEmpty() ? 300 : 10000), started);
    QCOMPARE(QFileInfo::exists(programFile + QStringLiteral(".bak")), backup);
    if (backup)
        QCOMPARE(readFile(programFile + QStringLiteral(".bak")), programScript("old"));
    QCOMPARE(QFileInfo::exists(app.filePath(QStringLiteral("lib/data.txt"))), dataExtracted);
    QCOMPARE(readFile(app.filePath(QStringLiteral("Quorvel"))), programScript("second"));
    QVERIFY(!QFileInfo::exists(outer.filePath(QStringLiteral("fuera.txt"))));
    QVERIFY(!QFileInfo::exists(QStringLiteral("/tmp/qupdater-fuera.txt")));
    QVERIFY(!QFileInfo::exists(app.filePath(QStringLiteral("enlace"))));
    QCOMPARE(leftovers(folder), QStringList());
}

void tst_QUpdater::fiveFailedRenames()
{
    QTemporaryDir dir;
    QVERIFY(!installUpdater(dir).isEmpty());
    // A name one character short of the limit: adding ".bak" makes the rename fail for any
    // user, root included.
    const QString name = QString(252, QLatin1Char('q'));
    // 252 characters fit in a name on the usual Linux file systems, but the 4 of ".bak" make 256,
    // over their limit of 255 bytes.
    const QString programFile = dir.filePath(name);
    QVERIFY(writeFile(programFile, programScript("old"), true));
    const QString zip = dir.filePath(QStringLiteral("patch.zip"));
    QVERIFY(makeZip(zip, {programEntry(name, "new")}));
    QVERIFY(writeDigest(zip));

    QElapsedTimer clock;
    clock.start();
    const Run run = runUpdater(dir.path(), {name, QStringLiteral("patch.zip")});
    QCOMPARE(run.error, QStringLiteral("Error en updater: No se pudo renombrar %1 tras 5 intentos").arg(programFile));
    // A wait follows each failed try, the fifth included: 5 x 500 = 2500 ms, where waits only
    // between tries would give 2000. Starting the process only adds to this.
    QVERIFY2(clock.elapsed() >= 2500, "five tries, 500 ms apart");
    QCOMPARE(readFile(programFile), programScript("old"));
    QCOMPARE(waitForMarker(dir.path(), 300), QByteArray());
}

void tst_QUpdater::waitsForTheProgramToEnd()
{
    QTemporaryDir dir;
    QVERIFY(!installUpdater(dir).isEmpty());
    // The running "program" is a copy of sleep, so its process runs the program file itself.
    const QString programFile = dir.filePath(QStringLiteral("Quorvel"));
    QVERIFY(QFile::copy(QStringLiteral("/bin/sleep"), programFile));
    QProcess running;
    running.start(programFile, {QStringLiteral("1.5")});
    QVERIFY(running.waitForStarted());
    const QString zip = dir.filePath(QStringLiteral("patch.zip"));
    QVERIFY(makeZip(zip, {programEntry(QStringLiteral("Quorvel"), "new")}));
    QVERIFY(writeDigest(zip));

    QProcess updater;
    updater.start(dir.filePath(QStringLiteral("qUpdater")), {});
    QVERIFY(updater.waitForStarted());
    // The marker can only come from the new script, so finding one in this loop means that the
    // swap did not wait. waitForFinished also lets QProcess notice the end; without it the state
    // would not change.
    while (running.state() != QProcess::NotRunning) {
        QVERIFY2(readFile(dir.filePath(QStringLiteral("marker"))).isEmpty(), "replaced while the program ran");
        running.waitForFinished(50);
    }
    QVERIFY(updater.waitForFinished(15000));
    QCOMPARE(updater.exitCode(), 0);
    // The updater may end before the program it started has written its marker, hence the wait.
    QCOMPARE(waitForMarker(dir.path()), QByteArray("new"));
}

QTEST_GUILESS_MAIN(tst_QUpdater)
#include "tst_qupdater.moc"
