/*
 * Installs an archive into a folder in two stages, so that a failure can be undone. Everything is
 * first unpacked into a temporary folder inside the target, then moved into place entry by entry,
 * with the files being replaced moved to a second temporary folder. A journal records each
 * completed change and plays them backwards if a later one fails. Both temporary folders are
 * deleted when their objects go out of scope, and the replaced files go with them after a success.
 */
#include "updater/patchextractor.h"

#include "platform/archive/zipreader.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>

namespace qupdater {

namespace {

// Undoes a partly done swap, newest change first.
class SwapJournal
{
public:
    explicit SwapJournal(QString rollbackDir) : m_rollbackDir(std::move(rollbackDir)) {}

    void createdDir(const QString &path) { m_steps.append({Step::CreatedDir, path, {}}); }
    void placed(const QString &path) { m_steps.append({Step::Placed, path, {}}); }
    void setAside(const QString &path, const QString &kept) { m_steps.append({Step::SetAside, path, kept}); }

    void rollBack()
    {
        // The order matters: a replaced file was logged as SetAside, then Placed. Backwards, the
        // new file is removed first, which frees the name, since QFile::rename does not overwrite.
        // Likewise rmdir needs an empty folder, so its contents go before it.
        for (auto it = m_steps.crbegin(); it != m_steps.crend(); ++it) {
            switch (it->kind) {
            case Step::Placed: QFile::remove(it->path); break;
            case Step::SetAside: QFile::rename(it->kept, it->path); break;
            case Step::CreatedDir: QDir().rmdir(it->path); break;
            }
        }
        m_steps.clear();
    }

    QString rollbackDir() const { return m_rollbackDir; }

private:
    struct Step {
        enum Kind { CreatedDir, Placed, SetAside } kind;
        QString path;
        QString kept;
    };
    QString m_rollbackDir;
    QList<Step> m_steps;
};

// exists() follows links and is false for a broken one, which still occupies the name.
bool existsOrIsLink(const QFileInfo &info)
{
    return info.exists() || info.isSymLink();
}

// Every entry below the staging folder, relative to it, parents before their children.
QStringList stagedEntries(const QString &staging)
{
    QStringList entries;
    const QDir root(staging);
    QDirIterator it(staging, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        entries.append(root.relativeFilePath(it.next()));
    // A parent's path is a prefix of its children's, so "bin" sorts before "bin/a.dll"; placeDir
    // relies on this because mkdir creates a single level.
    std::sort(entries.begin(), entries.end());
    return entries;
}

bool placeDir(const QString &target, SwapJournal &journal, QString *error)
{
    const QFileInfo info(target);
    // A folder already there is reused without a journal entry, so a rollback leaves it alone.
    if (info.isDir() && !info.isSymLink())
        return true;
    if (existsOrIsLink(info) || !QDir().mkdir(target)) {
        *error = QStringLiteral("No se pudo crear la carpeta %1").arg(target);
        return false;
    }
    journal.createdDir(target);
    return true;
}

bool placeFile(const QString &staged, const QString &target, const QString &relative, SwapJournal &journal,
               QString *error)
{
    const QFileInfo info(target);
    if (info.isDir() && !info.isSymLink()) {
        *error = QStringLiteral("%1 es una carpeta").arg(target);
        return false;
    }
    if (existsOrIsLink(info)) {
        // Keeping the relative path stops "bin/a.dll" and "lib/a.dll" from colliding in the
        // rollback folder.
        const QString kept = journal.rollbackDir() + QLatin1Char('/') + relative;
        QDir().mkpath(QFileInfo(kept).absolutePath());
        if (!QFile::rename(target, kept)) {
            *error = QStringLiteral("No se pudo reemplazar %1").arg(target);
            return false;
        }
        // Logged before the new file is moved in, so if that move fails the old one can still be
        // put back.
        journal.setAside(target, kept);
    }
    if (!QFile::rename(staged, target)) {
        *error = QStringLiteral("No se pudo escribir %1").arg(target);
        return false;
    }
    journal.placed(target);
    return true;
}

bool swapIn(const QString &staging, const QString &folder, QString *error)
{
    QTemporaryDir rollback(folder + QStringLiteral("/.qUpdater-previo-XXXXXX"));
    if (!rollback.isValid()) {
        *error = rollback.errorString();
        return false;
    }
    SwapJournal journal(rollback.path());
    const QDir target(folder);
    for (const QString &relative : stagedEntries(staging)) {
        const QString staged = staging + QLatin1Char('/') + relative;
        const QFileInfo info(staged);
        const bool ok = info.isDir() ? placeDir(target.filePath(relative), journal, error)
                                     : placeFile(staged, target.filePath(relative), relative, journal, error);
        if (!ok) {
            journal.rollBack();
            return false;
        }
    }
    return true;
}

} // namespace

bool PatchExtractor::extract(const QString &archive, const QString &folder, QString *error)
{
    auto reader = qv::archive::ZipReader::openFile(archive, error);
    if (!reader)
        return false;
    // Beside the target, so every move into place is a rename on one file system.
    QTemporaryDir staging(folder + QStringLiteral("/.qUpdater-nuevo-XXXXXX"));
    if (!staging.isValid()) {
        *error = staging.errorString();
        return false;
    }
    // The swap starts only once the whole archive has been unpacked; a failed extraction replaces
    // none of the folder's files.
    return reader->extractAll(staging.path(), error) && swapIn(staging.path(), folder, error);
}

} // namespace qupdater
