#include "core/startupfiles.h"

#include "platform/archive/zipreader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace qv::core {

namespace {

bool isStartIni(const QString &name)
{
    return QDir::cleanPath(name).compare(QLatin1String("cfg.ini"), Qt::CaseInsensitive) == 0;
}

bool extract(const qv::archive::ZipReader &zip, const QString &dataFolder, QString *error)
{
    return zip.extractAll(dataFolder, error, isStartIni);
}

} // namespace

bool StartupFiles::extractTemplateArchive(const QString &dataFolder, QString *error)
{
    const QString file = dataFolder + QStringLiteral("/INFORMES.zip");
    if (!QFileInfo::exists(file))
        return true;
    const auto zip = qv::archive::ZipReader::openFile(file, error);
    return zip && extract(*zip, dataFolder, error);
}

bool StartupFiles::extractFileArchive(const QByteArray &archive, const QString &dataFolder, QString *error)
{
    const auto zip = qv::archive::ZipReader::openData(archive, error);
    return zip && extract(*zip, dataFolder, error);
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
