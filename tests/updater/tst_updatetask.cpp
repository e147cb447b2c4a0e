/*
 * Runs the update logic in the test process, without a window. UpdateTask::locate picks the
 * program and archive from folder and arguments, and DoUpdate does the update, returning false
 * with an error text when it fails. UpdateHooks replace the renaming, waiting and starting of
 * programs or shorten a timeout, so failures can be forced and steps observed; a hook left unset
 * keeps the real behaviour. The tests of DoUpdate dereference the result of locate unchecked, so
 * the files must be in place, or two arguments given, before that call.
 */
#include "patchfixture.h"

#include "updater/patchextractor.h"
#include "updater/runningprogram.h"
#include "updater/updatetask.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace patchfixture;
using qupdater::UpdateFiles;
using qupdater::UpdateHooks;
using qupdater::UpdateTask;

class tst_UpdateTask : public QObject
{
    Q_OBJECT
private slots:
    void locate_data();
    void locate();
    void fiveFailedRenames();
    void failureForgetsInstalledPatch();
    void statusSteps();
    void programWithoutRunBitKeepsTheOldOne();
    void programFolderIsRefused();
    void failedSwapPutsOldFilesBack();
    void damagedEntryKeepsTheOldProgram();
    void waitsForRunningProgram();
    void programStillRunningIsAnError();
};

void tst_UpdateTask::locate_data()
{
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("appName");   // relative to the folder unless absolute
    QTest::addColumn<QString>("patch");

    const QStringList all{QStringLiteral("Torlane"), QStringLiteral("Quorvel"), QStringLiteral("Torlane Cloud"),
                          QStringLiteral("Quorvel Cloud"), QStringLiteral("patch.zip")};
    QTest::newRow("first of four") << all << QStringList() << true << "Quorvel Cloud" << "patch.zip";
    // Torlane is created first but Quorvel is chosen, so the order of preference belongs to the
    // task and not to the folder.
    QTest::newRow("order kept") << QStringList{"Torlane", "Quorvel", "patch.zip"} << QStringList() << true
                                << "Quorvel" << "patch.zip";
    QTest::newRow("one argument ignored") << QStringList{"Torlane Cloud", "patch.zip"} << QStringList{"otro"}
                                          << true << "Torlane Cloud" << "patch.zip";
    QTest::newRow("no archive") << QStringList{"Quorvel"} << QStringList() << false << "" << "";
    // Names are matched by exact case, which this row and the lower-case "quorvel" below can show
    // only on a case-sensitive file system.
    QTest::newRow("archive in other case") << QStringList{"Quorvel", "Patch.zip"} << QStringList() << false << ""
                                           << "";
    QTest::newRow("no program") << QStringList{"patch.zip", "quorvel"} << QStringList() << false << "" << "";
    // Nothing is created here: the pair is accepted without looking for the files, and a third
    // argument has no effect.
    QTest::newRow("two arguments, unchecked") << QStringList() << QStringList{"prog", "/tmp/x.zip", "más"} << true
                                              << "=prog" << "=/tmp/x.zip";
}

void tst_UpdateTask::locate()
{
    QFETCH(QStringList, present);
    QFETCH(QStringList, arguments);
    QFETCH(bool, found);
    QFETCH(QString, appName);
    QFETCH(QString, patch);
    QTemporaryDir dir;
    for (const QString &name : present)
        QVERIFY(writeFile(dir.filePath(name), "x"));
    const auto files = UpdateTask::locate(dir.path(), arguments);
    QCOMPARE(files.has_value(), found);
    if (!found)
        return;
    QCOMPARE(files->path, dir.path() + QLatin1Char('/'));
    // "=" marks a value taken as given.
    auto expected = [&](const QString &v) { return v.startsWith(QLatin1Char('=')) ? v.mid(1) : dir.filePath(v); };
    // For example "=prog" is compared as "prog", while "Quorvel" becomes the full path inside the
    // folder.
    QCOMPARE(files->appName, expected(appName));
    QCOMPARE(files->patch, expected(patch));
}

void tst_UpdateTask::fiveFailedRenames()
{
    QTemporaryDir dir;
    QVERIFY(writeFile(dir.filePath(QStringLiteral("Quorvel")), programScript("old"), true));
    const QString zip = dir.filePath(QStringLiteral("patch.zip"));
    QVERIFY(makeZip(zip, {programEntry(QStringLiteral("Quorvel"), "new")}));
    QVERIFY(writeDigest(zip));

    int renames = 0;
    QList<int> waits;
    UpdateHooks hooks;
    // Fails without touching the file, and the sleep hook notes its time instead of waiting, so
    // the 5 x 500 ms of retries cost the test nothing.
    hooks.renameProgram = [&](const QString &, const QString &) { ++renames; return false; };
    hooks.sleep = [&](int ms) { waits.append(ms); };
    hooks.startProgram = [](const QString &) { return true; };
    UpdateTask task(*UpdateTask::locate(dir.path(), {}), [](const QString &, int) {}, hooks);
    QString error;
    QVERIFY(!task.DoUpdate(&error));
    // Without the "Error en updater: " prefix seen in the window and on standard error; the task
    // returns the bare text.
    QCOMPARE(error, QStringLiteral("No se pudo renombrar %1 tras 5 intentos").arg(dir.filePath(QStringLiteral("Quorvel"))));
    QCOMPARE(renames, 5);
    // Five entries, not four: a wait follows the last failure too.
    QCOMPARE(waits, QList<int>({500, 500, 500, 500, 500}));
    QCOMPARE(readFile(dir.filePath(QStringLiteral("Quorvel"))), programScript("old"));
}

void tst_UpdateTask::failureForgetsInstalledPatch()
{
    QTemporaryDir dir;
    QVERIFY(writeFile(dir.filePath(QStringLiteral("Quorvel")), programScript("old"), true));
    QVERIFY(writeFile(dir.filePath(QStringLiteral("patch.txt")), "parche 7"));
    const QString zip = dir.filePath(QStringLiteral("patch.zip"));
    QVERIFY(makeZip(zip, {programEntry(QStringLiteral("Quorvel"), "new")}));
    QVERIFY(writeDigest(zip, false));
    int renames = 0;
    UpdateHooks hooks;
    // Counts but also renames for real, so a call made too early would show in the file as well.
    hooks.renameProgram = [&](const QString &from, const QString &to) { ++renames; return QFile::rename(from, to); };
    UpdateTask task(*UpdateTask::locate(dir.path(), {}), [](const QString &, int) {}, hooks);
    QString error;
    QVERIFY(!task.DoUpdate(&error));
    QVERIFY2(error.contains(QStringLiteral("verificación de integridad")), qPrintable(error));
    QCOMPARE(renames, 0);   // checked before the program file is touched
    // The failed update removes patch.txt, even though the old program stays as it was.
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("patch.txt"))));
    QCOMPARE(readFile(dir.filePath(QStringLiteral("Quorvel"))), programScript("old"));
}

void tst_UpdateTask::statusSteps()
{
    QTemporaryDir dir;
    QVERIFY(writeFile(dir.filePath(QStringLiteral("Quorvel")), programScript("old"), true));
    const QString zip = dir.filePath(QStringLiteral("patch.zip"));
    QVERIFY(makeZip(zip, {programEntry(QStringLiteral("Quorvel"), "new")}));
    QVERIFY(writeDigest(zip));
    QStringList steps;
    QString started;
    UpdateHooks hooks;
    // Notes the path instead of starting the program; renaming is left to the default, so the
    // files are really swapped.
    hooks.startProgram = [&](const QString &program) { started = program; return true; };
    UpdateTask task(*UpdateTask::locate(dir.path(), {}),
                    [&](const QString &text, int progress) { steps.append(text + QLatin1Char(' ') + QString::number(progress)); },
                    hooks);
    QString error;
    QVERIFY2(task.DoUpdate(&error), qPrintable(error));
    QCOMPARE(steps, QStringList({"Preparando... 10", "Extrayendo parche... 50", "Finalizando... 80",
                                 "Reiniciando aplicación... 100"}));
    QCOMPARE(started, dir.filePath(QStringLiteral("Quorvel")));
    QCOMPARE(readFile(dir.filePath(QStringLiteral("Quorvel"))), programScript("new"));
    QVERIFY(QFileInfo(dir.filePath(QStringLiteral("Quorvel"))).isExecutable());
}

void tst_UpdateTask::programWithoutRunBitKeepsTheOldOne()
{
    QTemporaryDir dir;
    QVERIFY(writeFile(dir.filePath(QStringLiteral("Quorvel")), programScript("old"), true));
    const QString zip = dir.filePath(QStringLiteral("patch.zip"));
    // 0100644 is a regular file without run permission. The new content must still be installed
    // and be executable, so it is the run permission that has to survive, not the old program.
    QVERIFY(makeZip(zip, {{QStringLiteral("Quorvel"), programScript("new"), 0100644}}));
    QVERIFY(writeDigest(zip));
    // No hooks here: the new script is really started, and its marker proves that it can run.
    UpdateTask task(*UpdateTask::locate(dir.path(), {}), [](const QString &, int) {});
    QString error;
    QVERIFY2(task.DoUpdate(&error), qPrintable(error));
    QVERIFY(QFileInfo(dir.filePath(QStringLiteral("Quorvel"))).isExecutable());
    QCOMPARE(waitForMarker(dir.path()), QByteArray("new"));
}

void tst_UpdateTask::programFolderIsRefused()
{
    QTemporaryDir dir;
    const QString zip = dir.filePath(QStringLiteral("patch.zip"));
    QVERIFY(makeZip(zip, {programEntry(QStringLiteral("Quorvel"), "new")}));
    QVERIFY(writeDigest(zip));
    // Three ways to name the folder itself. Given as one of two arguments they pass locate
    // unchecked, so DoUpdate has to refuse them; otherwise the rename could move the whole folder
    // to a ".bak" beside it.
    for (const QString &program : {QString(), QStringLiteral("."), dir.path()}) {
        UpdateTask task(*UpdateTask::locate(dir.path(), {program, zip}), [](const QString &, int) {});
        QString error;
        QVERIFY(!task.DoUpdate(&error));
        QVERIFY2(error.startsWith(QStringLiteral("El programa indicado no es un archivo")), qPrintable(error));
        QVERIFY(QFileInfo(dir.path()).isDir());
        QVERIFY(!QFileInfo::exists(dir.path() + QStringLiteral(".bak")));
    }
}

void tst_UpdateTask::failedSwapPutsOldFilesBack()
{
    QTemporaryDir dir;
    QVERIFY(writeFile(dir.filePath(QStringLiteral("a.txt")), "viejo a"));
    QVERIFY(writeFile(dir.filePath(QStringLiteral("m/dentro.txt")), "carpeta"));
    // The archive lies in a folder of its own, so the target holds only what the test put there
    // and what the extraction leaves.
    QTemporaryDir work;
    const QString zip = work.filePath(QStringLiteral("p.zip"));
    // Sorted, "a.txt" is placed before "m" turns out to clash with the folder of that name.
    QVERIFY(makeZip(zip, {{QStringLiteral("a.txt"), "nuevo a"},
                          {QStringLiteral("b/nuevo.txt"), "b"},
                          {QStringLiteral("m"), "archivo"},
                          {QStringLiteral("z.txt"), "z"}}));
    QString error;
    QVERIFY(!qupdater::PatchExtractor::extract(zip, dir.path(), &error));
    QVERIFY2(error.contains(QStringLiteral("es una carpeta")), qPrintable(error));
    QCOMPARE(readFile(dir.filePath(QStringLiteral("a.txt"))), QByteArray("viejo a"));
    QCOMPARE(readFile(dir.filePath(QStringLiteral("m/dentro.txt"))), QByteArray("carpeta"));
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("b"))));
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("z.txt"))));
    QCOMPARE(leftovers(dir.path()), QStringList());
}

// An archive whose published digest matches but one entry's bytes do not match its CRC: the
// damaged program is never installed and nothing of the archive lands beside the old one.
void tst_UpdateTask::damagedEntryKeepsTheOldProgram()
{
    QTemporaryDir dir;
    QVERIFY(writeFile(dir.filePath(QStringLiteral("Quorvel")), programScript("old"), true));
    const QByteArray newProgram = programScript("new");
    // Stored entries are not compressed, so the program's text stands in the archive as it is and
    // can be found there to be damaged.
    const QByteArray zipData = qv::test::damageStoredEntry(
        qv::test::makeZipData({{QStringLiteral("leeme.txt"), "notas de la versión"}, programEntry(QStringLiteral("Quorvel"), "new")},
                              qv::test::ZipMethod::Stored),
        newProgram);
    QVERIFY(!zipData.isEmpty());
    const QString zip = dir.filePath(QStringLiteral("patch.zip"));
    QVERIFY(writeFile(zip, zipData));
    // Taken after the damage, so the digest matches and the update gets as far as the CRC check.
    QVERIFY(writeDigest(zip));
    QStringList started;
    UpdateHooks hooks;
    // Records the content and not the path, as old and new program share one path; restarting the
    // old one is allowed, starting the new one is not.
    hooks.startProgram = [&](const QString &program) { started << readFile(program); return true; };
    UpdateTask task(*UpdateTask::locate(dir.path(), {}), [](const QString &, int) {}, hooks);
    QString error;
    QVERIFY(!task.DoUpdate(&error));
    QVERIFY2(error.contains(QStringLiteral("CRC")), qPrintable(error));
    QCOMPARE(readFile(dir.filePath(QStringLiteral("Quorvel"))), programScript("old"));
    QVERIFY(QFileInfo(dir.filePath(QStringLiteral("Quorvel"))).isExecutable());
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("leeme.txt"))));
    QVERIFY(!started.contains(newProgram));
    QCOMPARE(leftovers(dir.path()), QStringList());
}

// The "program" is a copy of sleep, so the process's executable is the program file itself.
static QString startSleepingProgram(const QString &path, QProcess &process, const QString &seconds)
{
    // In a fresh folder a failed copy leaves nothing to start, so the check of the start covers
    // the copy as well.
    QFile::copy(QStringLiteral("/bin/sleep"), path);
    process.start(path, {seconds});
    return process.waitForStarted() ? path : QString();
}

void tst_UpdateTask::waitsForRunningProgram()
{
    QTemporaryDir dir;
    const QString program = dir.filePath(QStringLiteral("Quorvel"));
    QProcess running;
    QVERIFY(!startSleepingProgram(program, running, QStringLiteral("1.5")).isEmpty());
    // The process is found by the path of its executable file, so just this one is listed; another
    // path gives an empty list.
    QCOMPARE(qupdater::RunningProgram::processes(program), QList<qint64>{running.processId()});
    QVERIFY(qupdater::RunningProgram::processes(dir.filePath(QStringLiteral("otro"))).isEmpty());

    const QString zip = dir.filePath(QStringLiteral("patch.zip"));
    QVERIFY(makeZip(zip, {programEntry(QStringLiteral("Quorvel"), "new")}));
    QVERIFY(writeDigest(zip));
    // Starts as true, so the test also fails if the rename hook is not called at all.
    bool stillRunningAtRename = true;
    UpdateHooks hooks;
    hooks.renameProgram = [&](const QString &from, const QString &to) {
        // Asked just before the rename, since a check after DoUpdate could not tell whether the
        // program had ended in time.
        stillRunningAtRename = !qupdater::RunningProgram::processes(from).isEmpty();
        return QFile::rename(from, to);
    };
    hooks.startProgram = [](const QString &) { return true; };
    UpdateTask task(*UpdateTask::locate(dir.path(), {}), [](const QString &, int) {}, hooks);
    QString error;
    // The child is reaped by QProcess only when it ends; until then it is a zombie without exe.
    QVERIFY2(task.DoUpdate(&error), qPrintable(error));
    QVERIFY(!stillRunningAtRename);
    QCOMPARE(readFile(program), programScript("new"));
    running.waitForFinished();
}

void tst_UpdateTask::programStillRunningIsAnError()
{
    QTemporaryDir dir;
    const QString program = dir.filePath(QStringLiteral("Quorvel"));
    QProcess running;
    QVERIFY(!startSleepingProgram(program, running, QStringLiteral("30")).isEmpty());
    const QString zip = dir.filePath(QStringLiteral("patch.zip"));
    QVERIFY(makeZip(zip, {programEntry(QStringLiteral("Quorvel"), "new")}));
    QVERIFY(writeDigest(zip));
    UpdateHooks hooks;
    // The program sleeps for 30 s, far beyond these 300 ms, so the wait must run out.
    hooks.programExitTimeoutMs = 300;
    UpdateTask task(*UpdateTask::locate(dir.path(), {}), [](const QString &, int) {}, hooks);
    QString error;
    QVERIFY(!task.DoUpdate(&error));
    QCOMPARE(error, QStringLiteral("La aplicación sigue en ejecución: ") + program);
    // No backup means that the task gave up before renaming the program.
    QVERIFY(!QFileInfo::exists(program + QStringLiteral(".bak")));
    running.kill();
    running.waitForFinished();
}

// The update logic needs no widgets, so an application without a GUI is enough.
QTEST_GUILESS_MAIN(tst_UpdateTask)
#include "tst_updatetask.moc"
