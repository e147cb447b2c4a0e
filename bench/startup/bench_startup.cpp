// Start to main window shown, on a new data folder and on an existing one, inside one process
// and in a process of its own (QApplication creation included). Run by hand:
//   QT_QPA_PLATFORM=offscreen build/bench/bench_startup [rounds]
#include "shell/startup.h"
#include "support/scripteddialogs.h"

#include "benchstats.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

// A new folder has no cfg.ini: the start tells the user once that the installation file is
// missing. The answer is given at once, so the run never waits on a dialog; any other dialog
// is an error of the run.
const QString MissingFileNotice = QStringLiteral("Quorvel Cloud: Error de instalación: No se encuentra fichero de inicio");

bool fresh(const QString &folder)
{
    return !QFileInfo::exists(QDir(folder).filePath(QStringLiteral("cfg.ini")));
}

qv::shell::Startup::Outcome startAnswered(const QString &folder)
{
    const bool isNew = fresh(folder);
    qv::test::ScriptedDialogs dialogs;
    if (isNew)
        dialogs.answerMessage(QMessageBox::Ok);
    qv::shell::Startup::Outcome outcome = qv::shell::Startup::start(folder);
    const QStringList expected = isNew ? QStringList{MissingFileNotice} : QStringList{};
    if (dialogs.asked() != expected) {
        std::fprintf(stderr, "unexpected dialogs: %s\n", qPrintable(dialogs.asked().join(QLatin1String(" | "))));
        std::exit(1);
    }
    return outcome;
}

double startOnce(const QString &folder)
{
    QElapsedTimer timer;
    timer.start();
    qv::shell::Startup::Outcome outcome = startAnswered(folder);
    const double ms = timer.nsecsElapsed() / 1e6;
    if (!outcome.formMain) {
        std::fprintf(stderr, "start failed: %s\n", qPrintable(outcome.error));
        std::exit(1);
    }
    return ms;
}

void report(const char *what, QList<double> times)
{
    std::sort(times.begin(), times.end());
    std::printf("%-22s min %8.1f ms   median %8.1f ms   max %8.1f ms   (%lld runs)\n", what, times.first(),
                times.at(times.size() / 2), times.last(), static_cast<long long>(times.size()));
}

} // namespace

// A process of its own: prints the milliseconds from before QApplication to the window shown.
int startInOwnProcess(int argc, char *argv[])
{
    QElapsedTimer timer;
    timer.start();
    QApplication app(argc, argv);
    qv::shell::Startup::Outcome outcome = startAnswered(QString::fromLocal8Bit(argv[2]));
    std::printf("%.1f\n", timer.nsecsElapsed() / 1e6);
    return outcome.formMain ? 0 : 1;
}

double ownProcess(const QString &folder)
{
    return qv::bench::timeInOwnProcess({QStringLiteral("--once"), folder});
}

int main(int argc, char *argv[])
{
    if (argc > 2 && qstrcmp(argv[1], "--once") == 0)
        return startInOwnProcess(argc, argv);
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 5;
    QList<double> fresh, existing, freshProcess, existingProcess;
    for (int i = 0; i < rounds; ++i) {
        QTemporaryDir dir;
        fresh << startOnce(dir.path());
        existing << startOnce(dir.path());
        QTemporaryDir other;
        freshProcess << ownProcess(other.path());
        existingProcess << ownProcess(other.path());
    }
    report("new data folder", fresh);
    report("existing data folder", existing);
    report("new, own process", freshProcess);
    report("existing, own process", existingProcess);
    return 0;
}
