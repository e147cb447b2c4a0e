#pragma once

#include <QProcess>
#include <QStringList>

#include <memory>
#include <vector>

namespace qv::test {

// Other processes of this very test program, for what two installations do at once: each runs
// one worker (its arguments begin with kWorkerArgument; the test's main hands them to it). They
// start together, each says when it is ready, and all are let go at the same moment.
class WorkerProcesses
{
public:
    static constexpr const char *kWorkerArgument = "--worker";

    void add(const QStringList &arguments);
    // Starts them all, lets them go once every one is ready and waits until they end. False, with
    // `failure` saying which and why, when one does not get ready or end well within `timeoutMs`.
    bool run(int timeoutMs, QString *failure);
    // The output lines of worker `i` that begin with `tag` and a blank, without them.
    QStringList lines(int i, const QString &tag) const;
    QString output(int i) const { return m_outputs.at(std::size_t(i)); }

private:
    std::vector<std::unique_ptr<QProcess>> m_processes;
    std::vector<QString> m_outputs;
};

// In a worker: tells the test it is ready and waits to be let go.
void workerReady();
// In a worker: one line of its output (a tag, a blank and the text), written at once.
void workerSays(const QString &tag, const QString &text);

} // namespace qv::test
