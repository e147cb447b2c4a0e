/*
 * Finds the processes that run a program file through Linux's /proc folder, and polls that list
 * until it is empty or the time is up.
 */
#include "updater/runningprogram.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QThread>

namespace qupdater {

QList<qint64> RunningProgram::processes(const QString &programFile)
{
    QList<qint64> result;
    const QFileInfo program(programFile);
    // The exe links give resolved paths, so a program reached through a symbolic link has to be
    // resolved too. A file that does not exist has no canonical path.
    const QString wanted = program.exists() ? program.canonicalFilePath() : program.absoluteFilePath();
    const qint64 self = QCoreApplication::applicationPid();
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        if (!numeric || pid == self)
            continue;
        // Other users' processes cannot be read; they cannot hold this user's update back either.
        const QString exe = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid));
        if (!exe.isEmpty() && exe == wanted)
            result.append(pid);
    }
    return result;
}

bool RunningProgram::waitForEnd(const QString &programFile, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    // The list is read before the clock, so a timeout of 0 still makes one full check.
    while (!processes(programFile).isEmpty()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(100);
    }
    return true;
}

} // namespace qupdater
