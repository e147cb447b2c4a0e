/*
 * Derives names and types from an attachment's path by text alone, without touching the disk. The
 * blob name and the executable test share one extension rule, and both look only at the part after
 * the last separator.
 */
#include "forms/attachmentfiles.h"

#include <QRegularExpression>

namespace qv::forms {

QString attachmentFileName(const QString &path)
{
    // Both separators are searched, whatever the platform. With neither present cut is -1, and
    // mid(0) returns the whole name.
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(cut + 1);
}

namespace {

QString extensionOf(const QString &fileName)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9]+$"));
    const QString name = attachmentFileName(fileName);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return {};
    // Only the last suffix counts: "a.tar.gz" gives ".gz". A name ending in a point gives an empty
    // suffix, which fails the pattern and yields no extension.
    const QString suffix = name.mid(dot + 1);
    return plain.match(suffix).hasMatch() ? QStringLiteral(".") + suffix : QString();
}

} // namespace

QString attachmentBlobName(const QString &id, const QString &fileName)
{
    static const QRegularExpression plainId(QStringLiteral("^[A-Za-z0-9_-]+$"));
    if (!plainId.match(id).hasMatch())
        return {};
    return id + extensionOf(fileName);
}

bool isExecutableType(const QString &fileName)
{
    static const QStringList types{
        QStringLiteral(".exe"), QStringLiteral(".com"), QStringLiteral(".bat"), QStringLiteral(".cmd"),
        QStringLiteral(".msi"), QStringLiteral(".scr"), QStringLiteral(".pif"), QStringLiteral(".ps1"),
        QStringLiteral(".vbs"), QStringLiteral(".js"),  QStringLiteral(".jse"), QStringLiteral(".wsf"),
        QStringLiteral(".hta"), QStringLiteral(".jar"), QStringLiteral(".sh"),  QStringLiteral(".bash"),
        QStringLiteral(".run"), QStringLiteral(".bin"), QStringLiteral(".py"),  QStringLiteral(".pl"),
        QStringLiteral(".desktop"), QStringLiteral(".appimage"), QStringLiteral(".deb"), QStringLiteral(".lnk"),
        QStringLiteral(".reg"), QStringLiteral(".url")};
    // The case is ignored because extensionOf keeps it as written: "SETUP.EXE" yields ".EXE".
    return types.contains(extensionOf(fileName), Qt::CaseInsensitive);
}

} // namespace qv::forms
