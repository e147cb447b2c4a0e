/*
 * Runs several copies of the test program side by side and collects what they print. The parent
 * calls add for each worker, then run, then lines or output; a worker calls workerReady first and
 * workerSays afterwards. The two sides meet over pipes: the worker prints the ready line and
 * blocks on stdin until run has seen that line from all workers and writes to each.
 */
#include "support/workerprocesses.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <cstdio>

namespace qv::test {

namespace {

// Has to be the first thing a worker prints: run compares the start of the output, so earlier text
// would keep it waiting until the deadline.
const QByteArray kReady = "listo\n";

} // namespace

void WorkerProcesses::add(const QStringList &arguments)
{
    auto process = std::make_unique<QProcess>();
    process->setProgram(QCoreApplication::applicationFilePath());
    process->setArguments(QStringList{QString::fromLatin1(kWorkerArgument)} + arguments);
    // Keeps error messages out of the captured output, where they could come before the ready
    // line.
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_processes.push_back(std::move(process));
}

bool WorkerProcesses::run(int timeoutMs, QString *failure)
{
    // One deadline is shared by the wait for readiness and the wait for the end, not renewed for
    // each worker.
    const QDeadlineTimer deadline(timeoutMs);
    m_outputs.assign(m_processes.size(), QString());
    std::vector<QByteArray> read(m_processes.size());
    for (auto &process : m_processes)
        process->start();
    const auto stopAll = [this] {
        for (auto &process : m_processes) {
            process->kill();
            process->waitForFinished(5000);
        }
    };
    for (std::size_t i = 0; i < m_processes.size(); ++i) {
        QProcess &process = *m_processes[i];
        // The ready line may arrive in pieces, so the output is gathered until it is whole.
        while (!read[i].startsWith(kReady)) {
            if (deadline.hasExpired() || !process.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())))) {
                *failure = QStringLiteral("worker %1 did not get ready: %2").arg(i).arg(QString::fromUtf8(read[i]));
                stopAll();
                return false;
            }
            read[i] += process.readAllStandardOutput();
        }
        // Output that came in the same read as the ready line is kept.
        read[i].remove(0, kReady.size());
    }
    // Written through at once: QProcess writes a buffered line only while it is waited on.
    for (auto &process : m_processes) {
        process->write("go\n");
        process->waitForBytesWritten(5000);
    }
    for (std::size_t i = 0; i < m_processes.size(); ++i) {
        QProcess &process = *m_processes[i];
        if (!process.waitForFinished(int(qMax<qint64>(1, deadline.remainingTime())))) {
            *failure = QStringLiteral("worker %1 did not end in time").arg(i);
            stopAll();
            return false;
        }
        read[i] += process.readAllStandardOutput();
        m_outputs[i] = QString::fromUtf8(read[i]);
        if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
            *failure = QStringLiteral("worker %1 ended with %2: %3").arg(i).arg(process.exitCode()).arg(m_outputs[i]);
            stopAll();
            return false;
        }
    }
    return true;
}

QStringList WorkerProcesses::lines(int i, const QString &tag) const
{
    QStringList found;
    // The blank belongs to the match: tag "id" takes "7" from "id 7" but passes over "ids 8".
    const QString start = tag + QLatin1Char(' ');
    for (const QString &line : m_outputs.at(std::size_t(i)).split(QLatin1Char('\n')))
        if (line.startsWith(start))
            found << line.mid(start.size());
    return found;
}

void workerReady()
{
    std::fputs(kReady.constData(), stdout);
    // Stdout is buffered when it is a pipe; without the flush the parent would not see the line
    // while the worker blocks below.
    std::fflush(stdout);
    // The test lets go with a line, or by closing the channel.
    char go[16];
    (void)std::fgets(go, sizeof go, stdin);
}

void workerSays(const QString &tag, const QString &text)
{
    // Newlines in the text become blanks, so that lines() gets it back whole as one line.
    const QByteArray line = (tag + QLatin1Char(' ') + QString(text).replace(QLatin1Char('\n'), QLatin1Char(' ')) + QLatin1Char('\n')).toUtf8();
    std::fputs(line.constData(), stdout);
    std::fflush(stdout);
}

} // namespace qv::test
