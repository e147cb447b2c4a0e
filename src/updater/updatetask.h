#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace qupdater {

// What the updater works on, settled before the task starts and only read afterwards.
struct UpdateFiles
{
    QString path;     // the updater's own folder, ending with "/"
    QString appName;  // the program file to replace and restart
    QString patch;    // the patch archive
};

// The operations a test replaces to provoke what it cannot otherwise (a locked file).
struct UpdateHooks
{
    std::function<bool(const QString &from, const QString &to)> renameProgram;
    std::function<void(int ms)> sleep;
    std::function<bool(const QString &program)> startProgram;
    int programExitTimeoutMs = 30000;
    int renameTries = 5;
    int renameWaitMs = 500;
};

// The update proper: puts the patch archive's files in the updater's folder, keeping the old
// program file as a backup, and starts the program again. Runs on a worker thread; reports its
// steps through the status callback, which must not block.
class UpdateTask
{
public:
    using Status = std::function<void(const QString &text, int progress)>;

    // Finds the program file and the archive from the updater's folder and its arguments (the
    // program's own name left out). No value when they are not given and not found there.
    static std::optional<UpdateFiles> locate(const QString &folder, const QStringList &arguments);
    // The program names looked for, in order, when none is given.
    static QStringList programNames();

    UpdateTask(UpdateFiles files, Status status, UpdateHooks hooks = {});

    // False, with the reason in error, when the update did not complete.
    bool DoUpdate(QString *error);

private:
    bool fail(QString *error, const QString &message);
    bool renameToBackup(const QString &program, const QString &backup);
    QString restoreBackup(const QString &backup, const QString &program);
    bool verifyArchive(const QString &archive, QString *why) const;

    UpdateFiles m_files;
    Status m_status;
    UpdateHooks m_hooks;
};

} // namespace qupdater
