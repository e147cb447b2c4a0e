/*
 * Runs the updater's window inside the test process. To follow an update, a test builds a
 * TFormMain over a temporary folder, attaches its spies and only then shows the form, so that no
 * step is missed; it then waits for the finished signal, whose argument is the exit code. Scripted
 * dialogs stand in for the user and record what was asked, so their answers must be set up before
 * the form is shown.
 */
#include "patchfixture.h"
#include "support/scripteddialogs.h"

#include "updater/formmain.h"

#include <QLabel>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace patchfixture;
using qupdater::TFormMain;

class tst_UpdaterWindow : public QObject
{
    Q_OBJECT
private slots:
    void window();
    void statusStepsInOrder();
    void errorIsShownThenEnds();
    void nothingToInstall();
};

void tst_UpdaterWindow::window()
{
    QTemporaryDir dir;
    // Built but not shown, so these are the values before any step; the label still has its
    // initial text.
    TFormMain form(dir.path(), {});
    QCOMPARE(form.windowTitle(), QStringLiteral("Actualizar software"));
    QCOMPARE(form.size(), QSize(384, 87));
    QVERIFY(form.windowFlags() & Qt::WindowStaysOnTopHint);
    QCOMPARE(form.statusLabel()->text(), QStringLiteral("lblStatus"));
    QCOMPARE(form.progressBar()->geometry(), QRect(16, 37, 351, 17));
    QCOMPARE(form.progressBar()->maximum(), 100);
}

void tst_UpdaterWindow::statusStepsInOrder()
{
    QTemporaryDir dir;
    QVERIFY(writeFile(dir.filePath(QStringLiteral("Quorvel")), programScript("old"), true));
    const QString zip = dir.filePath(QStringLiteral("patch.zip"));
    QVERIFY(makeZip(zip, {programEntry(QStringLiteral("Quorvel"), "new")}));
    QVERIFY(writeDigest(zip));
    qv::test::ScriptedDialogs dialogs;
    TFormMain form(dir.path(), {});
    QSignalSpy steps(&form, &TFormMain::statusShown);
    QSignalSpy finished(&form, &TFormMain::finished);
    form.show();
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 10000);
    QCOMPARE(finished.at(0).at(0).toInt(), 0);
    QStringList shown;
    // Each signal carries text and progress; joined, they read like "Preparando... 10", so order,
    // wording and numbers are compared at once.
    for (const auto &step : steps)
        shown.append(step.at(0).toString() + QLatin1Char(' ') + step.at(1).toString());
    // The step at 0 comes from the window; the other four are those that the task reports.
    QCOMPARE(shown, QStringList({"Iniciando actualización... 0", "Preparando... 10", "Extrayendo parche... 50",
                                 "Finalizando... 80", "Reiniciando aplicación... 100"}));
    QCOMPARE(form.statusLabel()->text(), QStringLiteral("Reiniciando aplicación..."));
    QCOMPARE(form.progressBar()->value(), 100);
    QCOMPARE(waitForMarker(dir.path()), QByteArray("new"));
    QVERIFY(dialogs.asked().isEmpty());
}

void tst_UpdaterWindow::errorIsShownThenEnds()
{
    QTemporaryDir dir;
    QVERIFY(writeFile(dir.filePath(QStringLiteral("Quorvel")), programScript("old"), true));
    qv::test::ScriptedDialogs dialogs;
    dialogs.answerMessage(QMessageBox::Ok);
    // Two arguments are taken as given, so the missing archive is noticed during the update and
    // not by the search.
    TFormMain form(dir.path(), {QStringLiteral("Quorvel"), QStringLiteral("falta.zip")});
    QSignalSpy finished(&form, &TFormMain::finished);
    form.show();
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 10000);
    QCOMPARE(finished.at(0).at(0).toInt(), 1);
    QCOMPARE(dialogs.asked(), QStringList(QStringLiteral("Actualizar software: Error en updater: Parche no encontrado: ")
                                          + dir.filePath(QStringLiteral("falta.zip"))));
    QCOMPARE(readFile(dir.filePath(QStringLiteral("Quorvel"))), programScript("old"));
}

void tst_UpdaterWindow::nothingToInstall()
{
    QTemporaryDir dir;
    qv::test::ScriptedDialogs dialogs;
    dialogs.answerMessage(QMessageBox::Ok);
    // A single argument does not name a program and an archive, so the empty folder is searched
    // instead and nothing is found.
    TFormMain form(dir.path(), {QStringLiteral("solo uno")});
    QSignalSpy steps(&form, &TFormMain::statusShown);
    QSignalSpy finished(&form, &TFormMain::finished);
    form.show();
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 5000);
    QCOMPARE(finished.at(0).at(0).toInt(), 1);
    QCOMPARE(dialogs.asked(), QStringList(QStringLiteral("Actualizar software: No se encuentra App o Patch.zip")));
    QCOMPARE(steps.size(), 0);
}

// Widgets need a full application object, which the guiless variant would not create.
QTEST_MAIN(tst_UpdaterWindow)
#include "tst_updaterwindow.moc"
