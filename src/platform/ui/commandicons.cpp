/*
 * Finds command icons by name in an icon folder on disk and keeps the built icons in a cache for
 * later requests.
 */
#include "platform/ui/commandicons.h"

#include <QAbstractButton>
#include <QDir>
#include <QFileInfo>
#include <QHash>

namespace qv::ui {

namespace {

QString &folder()
{
    static QString path = QStringLiteral("/usr/share/icons/Adwaita");
    return path;
}

} // namespace

QString commandIconFolder()
{
    return folder();
}

void setCommandIconFolder(const QString &path)
{
    folder() = path;
}

QIcon commandIcon(const QString &name)
{
    static QHash<QString, QIcon> cache;
    // The folder is part of the key, so changing it does not bring back icons from the old one.
    // Names not found are cached too, as null icons.
    const QString key = folder() + QLatin1Char('|') + name;
    if (const auto it = cache.constFind(key); it != cache.constEnd())
        return *it;
    QIcon icon;
    // Each size keeps its pictures under a context folder ("apps", "devices", "legacy", ...);
    // the coloured ones are plain PNGs, the "-symbolic" line drawings are left aside.
    const QDir root(folder());
    for (const QString &size : root.entryList({QStringLiteral("*x*")}, QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QDir sized(root.filePath(size));
        for (const QString &context : sized.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            const QString file = sized.filePath(context + QLatin1Char('/') + name + QStringLiteral(".png"));
            if (QFileInfo::exists(file)) {
                icon.addFile(file);
                // Ends only the context loop: each size gives at most one file, and the remaining
                // sizes still add theirs.
                break;
            }
        }
    }
    cache.insert(key, icon);
    return icon;
}

void setButtonPicture(QAbstractButton *button, ButtonPicture picture)
{
    // The order must follow ButtonPicture, whose value is the index: Expedir is 4 and takes
    // "document-send".
    static const char *const pictures[] = {"emblem-default", "window-close", "preferences-other", "security-high",
                                           "document-send",  "document-print", "view-refresh"};
    button->setIcon(commandIcon(QString::fromLatin1(pictures[int(picture)])));
}

} // namespace qv::ui
