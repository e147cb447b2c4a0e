/*
 * Replaces a program with the content of a patch archive and starts it again. locate() settles the
 * folder, the program and the archive; DoUpdate() then waits for the program to end, checks the
 * archive, renames the program to a .bak file, extracts and starts the result. The checks come
 * before the rename, so a refusal up to there leaves the program file in place; after it, a failed
 * extraction puts the backup back. Renaming, sleeping and starting go through UpdateHooks.
 */
#include "updater/updatetask.h"

#include "updater/patchextractor.h"
#include "updater/runningprogram.h"
#include "updater/updatefiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

namespace qupdater {

namespace {

// A caller may set just the hooks it needs. Calling an empty std::function throws, so each gap is
// filled with the real operation here.
UpdateHooks withDefaults(UpdateHooks hooks)
{
    if (!hooks.renameProgram)
        hooks.renameProgram = [](const QString &from, const QString &to) { return QFile::rename(from, to); };
    if (!hooks.sleep)
        hooks.sleep = [](int ms) { QThread::msleep(ulong(ms)); };
    if (!hooks.startProgram)
        hooks.startProgram = [](const QString &program) { return QProcess::startDetached(program, {}); };
    return hooks;
}

// An archive made where files have no run bit would leave a program that cannot be started.
void keepRunBit(const QString &backup, const QString &program)
{
    constexpr auto exe = QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;
    const QFile::Permissions before = QFile::permissions(backup) & exe;
    const QFile::Permissions now = QFile::permissions(program);
    // With a backup of mode 0755 and a new file of 0644, the three run bits are added and the file
    // becomes 0755. A new file that has one of these bits already is left as it is.
    if (before && !(now & exe))
        QFile::setPermissions(program, now | before);
}

} // namespace

QStringList UpdateTask::programNames()
{
    return {QStringLiteral("Quorvel Cloud"), QStringLiteral("Torlane Cloud"), QStringLiteral("Quorvel"),
            QStringLiteral("Torlane")};
}

std::optional<UpdateFiles> UpdateTask::locate(const QString &folder, const QStringList &arguments)
{
    UpdateFiles files;
    // fail() appends a file name directly to this path, so the slash at the end is required.
    files.path = QDir(folder).absolutePath() + QLatin1Char('/');
    // Two arguments are taken as given, without a look at the disk. A single one is ignored, and
    // both files are looked for in the folder.
    if (arguments.size() >= 2) {
        files.appName = arguments.at(0);
        files.patch = arguments.at(1);
        return files;
    }
    const QDir dir(files.path);
    if (QFileInfo::exists(dir.filePath(kPatchArchive)))
        files.patch = dir.filePath(kPatchArchive);
    // The first name found wins, so a folder with both "Quorvel Cloud" and "Quorvel" gives the
    // former.
    for (const QString &name : programNames()) {
        if (QFileInfo::exists(dir.filePath(name))) {
            files.appName = dir.filePath(name);
            break;
        }
    }
    if (files.patch.isEmpty() || files.appName.isEmpty())
        return std::nullopt;
    return files;
}

UpdateTask::UpdateTask(UpdateFiles files, Status status, UpdateHooks hooks)
    : m_files(std::move(files))
    , m_status(std::move(status))
    , m_hooks(withDefaults(std::move(hooks)))
{
}

bool UpdateTask::DoUpdate(QString *error)
{
    const QDir folder(m_files.path);
    // Relative names count from the updater's folder, not from the working directory; absolute
    // ones stay as they are.
    const QString program = QDir::cleanPath(folder.absoluteFilePath(m_files.appName));
    const QString archive = QDir::cleanPath(folder.absoluteFilePath(m_files.patch));
    const QString backup = program + QStringLiteral(".bak");

    m_status(QStringLiteral("Preparando..."), 10);
    // An empty name would resolve to the folder itself, and the rename would then move the whole
    // folder.
    if (m_files.appName.isEmpty() || QFileInfo(program).isDir())
        return fail(error, QStringLiteral("El programa indicado no es un archivo: %1").arg(program));
    if (!RunningProgram::waitForEnd(program, m_hooks.programExitTimeoutMs))
        return fail(error, QStringLiteral("La aplicación sigue en ejecución: %1").arg(program));
    // QFile::rename() does not overwrite, so a backup left by an earlier update would make each
    // attempt fail.
    if (QFileInfo::exists(backup)) {
        QFile old(backup);
        if (!old.remove())
            return fail(error, old.errorString());
    }
    // Everything about the archive is settled before the program file is touched.
    if (!QFileInfo::exists(archive))
        return fail(error, QStringLiteral("Parche no encontrado: ") + archive);
    QString why;
    if (!verifyArchive(archive, &why))
        return fail(error, why);
    if (!renameToBackup(program, backup))
        return fail(error, QStringLiteral("No se pudo renombrar %1 tras %2 intentos").arg(program).arg(m_hooks.renameTries));

    m_status(QStringLiteral("Extrayendo parche..."), 50);
    // restoreBackup() runs while this message is put together, and adds text only when the backup
    // could not be put back.
    if (!PatchExtractor::extract(archive, m_files.path, &why))
        return fail(error, QStringLiteral("Error al extraer ZIP: ") + why + restoreBackup(backup, program));
    // A patch need not contain the program. Then the old one gets its name back and is started
    // again.
    if (QFileInfo::exists(program)) {
        keepRunBit(backup, program);
    } else {
        if (!QFileInfo::exists(backup))
            return fail(error, QStringLiteral("No se encontró el ejecutable ni el backup."));
        const QString notRestored = restoreBackup(backup, program);
        if (!notRestored.isEmpty())
            return fail(error, notRestored.trimmed());
    }

    m_status(QStringLiteral("Finalizando..."), 80);
    m_status(QStringLiteral("Reiniciando aplicación..."), 100);
    // This does not go through fail(): the patch's files are in place by now, so its installed
    // record stays.
    if (!m_hooks.startProgram(program)) {
        *error = QStringLiteral("No se pudo iniciar %1").arg(program);
        return false;
    }
    return true;
}

// The main program records the patch as installed before it hands over; when the update does
// not happen, that record goes, so the main program offers the patch again at its next start.
bool UpdateTask::fail(QString *error, const QString &message)
{
    QFile::remove(m_files.path + kInstalledPatch);
    *error = message;
    return false;
}

bool UpdateTask::renameToBackup(const QString &program, const QString &backup)
{
    // With 5 tries and 500 ms, a file that stays locked costs 2.5 seconds, as a wait follows each
    // failed try.
    for (int attempt = 0; attempt < m_hooks.renameTries; ++attempt) {
        if (m_hooks.renameProgram(program, backup))
            return true;
        m_hooks.sleep(m_hooks.renameWaitMs);
    }
    return false;
}

// Puts the backup back under the program's name, never over a file already there. Returns a
// text to add to the error when that did not work, empty otherwise.
QString UpdateTask::restoreBackup(const QString &backup, const QString &program)
{
    if (QFile::rename(backup, program))
        return {};
    return QStringLiteral(" (no se pudo restaurar %1 como %2)").arg(backup, program);
}

bool UpdateTask::verifyArchive(const QString &archive, QString *why) const
{
    QFile digestFile(archive + kDigestSuffix);
    const auto expected = digestFile.open(QIODevice::ReadOnly) ? publishedDigest(digestFile.read(4096))
                                                               : std::nullopt;
    const auto actual = fileSha256(archive);
    // Both digests must have a value first, since two empty optionals compare equal.
    if (expected && actual && *expected == *actual)
        return true;
    *why = QStringLiteral("El parche %1 no ha superado la verificación de integridad").arg(archive);
    if (!expected)
        *why += QStringLiteral(": falta su resumen SHA-256 o no es válido");
    return false;
}

} // namespace qupdater
