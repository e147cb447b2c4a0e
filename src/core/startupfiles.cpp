#include "core/startupfiles.h"

#include "platform/archive/zipreader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace qv::core {

namespace {

bool extract(const qv::archive::ZipReader &zip, const QString &dataFolder, QString *error, QStringList keep)
{
    keep << QStringLiteral("cfg.ini");
    return zip.extractAll(dataFolder, error, [&keep](const QString &name) {
        return keep.contains(QDir::cleanPath(name), Qt::CaseInsensitive);
    });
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
