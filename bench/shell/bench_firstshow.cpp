// Start to main window shown with the ribbon and 20 user-command buttons (SVG pictures) on an
// existing data folder, each start in a process of its own (QApplication creation included),
// against the same start on the same folder without user commands. Run by hand:
//   QT_QPA_PLATFORM=offscreen build/bench/bench_firstshow [rounds]
#include "platform/data/connection.h"
#include "shell/startup.h"
#include "support/scripteddialogs.h"

#include "benchstats.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

using qv::bench::median;

namespace {

constexpr int kCommands = 20;

QByteArray icon(int i)
{
    return QStringLiteral("<svg xmlns='http://www.w3.org/2000/svg' width='32' height='32'>"
                          "<circle cx='16' cy='16' r='%1' fill='#%2'/></svg>")
        .arg(4 + i % 12)
        .arg(0x102030 * (i + 1) % 0xffffff, 6, 16, QLatin1Char('0'))
        .toUtf8();
}

// The first start of a folder writes cfg.ini and the database; then the commands go in.
void prepare(const QString &folder, int commands)
{
    qv::test::ScriptedDialogs dialogs;
    dialogs.answerMessage(QMessageBox::Ok);
    qv::shell::Startup::Outcome first = qv::shell::Startup::start(folder);
    if (!first.formMain) {
        std::fprintf(stderr, "start failed: %s\n", qPrintable(first.error));
        std::exit(1);
    }
    for (int i = 0; i < commands; ++i)
        first.dataModule->Connection->execSQL(
            QStringLiteral("INSERT INTO COMANDOS (Nombre, Etiqueta, Script, Icono) VALUES (:n, :e, :s, :i)"),
            {{QStringLiteral("n"), QStringLiteral("Comando%1").arg(i)},
             {QStringLiteral("e"), QStringLiteral("Comando %1").arg(i)},
             {QStringLiteral("s"), QStringLiteral("TABLA%1.qdb").arg(i)},
             {QStringLiteral("i"), qEnvironmentVariableIsSet("NOICON") ? QVariant(QMetaType(QMetaType::QByteArray)) : QVariant(icon(i))}});
}

// In the child: milliseconds from before QApplication to the main window shown.
int startOnce(int argc, char *argv[])
{
    QElapsedTimer timer;
    timer.start();
    QApplication app(argc, argv);
    qv::test::ScriptedDialogs dialogs;
    qv::shell::Startup::Outcome outcome = qv::shell::Startup::start(QString::fromLocal8Bit(argv[2]));
    std::printf("%.1f\n", timer.nsecsElapsed() / 1e6);
    return outcome.formMain && dialogs.asked().isEmpty() ? 0 : 1;
}

double ownProcess(const QString &folder)
{
    return qv::bench::timeInOwnProcess({QStringLiteral("--once"), folder});
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc > 2 && qstrcmp(argv[1], "--once") == 0)
        return startOnce(argc, argv);
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 11;
    QTemporaryDir withCommands, without;
    prepare(withCommands.path(), kCommands);
    prepare(without.path(), 0);
    ownProcess(withCommands.path()); // warm-up: the files in the page cache
    ownProcess(without.path());
    std::vector<double> times, baseline, ratios;
    for (int i = 0; i < rounds; ++i) {
        double a, b;
        if (i % 2) {
            a = ownProcess(withCommands.path());
            b = ownProcess(without.path());
        } else {
            b = ownProcess(without.path());
            a = ownProcess(withCommands.path());
        }
        times.push_back(a);
        baseline.push_back(b);
        ratios.push_back(a / b);
    }
    std::printf("%d commands, own process: median %.1f ms (target < 300 ms)\n", kCommands, median(times));
    std::printf("no commands, own process: median %.1f ms\n", median(baseline));
    std::printf("median of per-round ratios: %.2f\n", median(ratios));
    return 0;
}
