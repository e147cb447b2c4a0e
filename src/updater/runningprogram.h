#pragma once

#include <QList>
#include <QString>

namespace qupdater {

// The processes of this user that run a given program file. The main program hands over to the
// updater and then ends; its file is replaced only once no process runs it any more.
class RunningProgram
{
public:
    // Process ids whose executable is the file (this process left out).
    static QList<qint64> processes(const QString &programFile);
    // Waits until no process runs the file; false when one still does after timeoutMs.
    static bool waitForEnd(const QString &programFile, int timeoutMs);
};

} // namespace qupdater
