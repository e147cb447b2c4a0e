#include "core/startupfiles.h"

#include "platform/archive/zipreader.h"
#include "platform/i18n/translate.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace qv::core {

namespace {

// The kinds of file the program itself reads from its data folder: tethering window scripts,
// report templates and their parameter texts, command icons and images, the help and other
// documents, mail and notepad texts, styles, spelling dictionaries, layouts and databases. An
// archive brings nothing else: no program, library, shell or document script, no hidden file.
bool isProgramFile(const QString &name)
{
    static const QStringList extensions = {
        QStringLiteral("tet"), QStringLiteral("fr3"), QStringLiteral("txt"), QStringLiteral("ico"), QStringLiteral("png"),
        QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("bmp"), QStringLiteral("gif"), QStringLiteral("pdf"),
        QStringLiteral("rtf"), QStringLiteral("htm"), QStringLiteral("html"), QStringLiteral("qss"), QStringLiteral("dic"),
        QStringLiteral("aff"), QStringLiteral("ini"), QStringLiteral("db")};
    const QStringList parts = QDir::cleanPath(name).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.isEmpty() || std::any_of(parts.cbegin(), parts.cend(), [](const QString &p) { return p.startsWith(QLatin1Char('.')); }))
        return false;
    return extensions.contains(QFileInfo(parts.last()).suffix(), Qt::CaseInsensitive);
}

// The largest of the program's files (a database, a manual) stays well below these, and none
// packs a hundred times smaller: an archive beyond them is a bomb that would fill the disk at
// every start.
constexpr qv::archive::ExpansionLimits programFiles{256 * 1024 * 1024, 100, qint64(1024) * 1024 * 1024};

bool extract(qv::archive::ZipReader &zip, const QString &dataFolder, QString *error, QStringList keep)
{
    zip.setExpansionLimits(programFiles);
    keep << QStringLiteral("cfg.ini");
    QStringList refused;
    const bool extracted = zip.extractAll(dataFolder, error, [&keep, &refused](const QString &name) {
        // A folder is made for the files it holds.
        if (name.endsWith(QLatin1Char('/')))
            return true;
        if (keep.contains(QDir::cleanPath(name), Qt::CaseInsensitive))
            return true;
        if (!isProgramFile(name)) {
            refused << name;
            return true;
        }
        return false;
    });
    if (!extracted || refused.isEmpty())
        return extracted;
    if (error)
        *error = qv::i18n::tr("No se han extraído los ficheros que el programa no usa: %1").arg(refused.join(QStringLiteral(", ")));
    return false;
}

} // namespace

bool StartupFiles::extractTemplateArchive(const QString &dataFolder, QString *error, const QStringList &keep)
{
    const QString file = dataFolder + QStringLiteral("/INFORMES.zip");
    if (!QFileInfo::exists(file))
        return true;
    const auto zip = qv::archive::ZipReader::openFile(file, error);
    return zip && extract(*zip, dataFolder, error, keep);
}

bool StartupFiles::extractFileArchive(const QByteArray &archive, const QString &dataFolder, QString *error,
                                      const QStringList &keep)
{
    const auto zip = qv::archive::ZipReader::openData(archive, error);
    return zip && extract(*zip, dataFolder, error, keep);
}

QString StartupFiles::templateLanguage(const QString &fileName)
{
    const QString extension = QFileInfo(fileName).suffix();
    QString base = fileName;
    if (!extension.isEmpty())
        base.remove(base.indexOf(QLatin1Char('.') + extension), extension.size() + 1);
    bool isNumber = false;
    base.toInt(&isNumber);
    return isNumber ? QString() : QStringLiteral("Español");
}

QList<TemplateFile> StartupFiles::templateFiles(const QString &dataFolder)
{
    QList<TemplateFile> files;
    const QDir dir(dataFolder + QStringLiteral("/INFORMES"));
    // Links are left out: a template is a file of the folder, not whatever a link reaches.
    const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::NoSymLinks | QDir::Hidden, QDir::Name);
    for (const QFileInfo &info : entries) {
        QFile file(info.absoluteFilePath());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        files.append({info.fileName(), file.readAll(), templateLanguage(info.fileName())});
    }
    return files;
}

} // namespace qv::core
