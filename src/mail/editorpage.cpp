/*
 * Chooses the address from which the HTML editor page is loaded, preferring a copy in the user's
 * data folder that is kept equal to the built-in resource.
 */
#include "mail/editorpage.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>

namespace qv::mail {

namespace {
const QString kResource = QStringLiteral(":/quorvel/html/qHTML.html");

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
} // namespace

QUrl editorPageResource()
{
    return QUrl(QStringLiteral("qrc") + kResource);
}

QUrl editorPageUrl()
{
    const QByteArray page = readAll(kResource);
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    if (folder.isEmpty() || !QDir().mkpath(folder))
        return editorPageResource();
    const QString path = QDir(folder).filePath(QStringLiteral("qHTML.html"));
    // Comparing contents refreshes a copy left by another build and avoids needless writes.
    if (readAll(path) != page) {
        // QSaveFile replaces the target only on commit, so a failed write leaves the earlier copy
        // whole.
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(page) != page.size() || !file.commit())
            return editorPageResource();
    }
    return QUrl::fromLocalFile(path);
}

} // namespace qv::mail
