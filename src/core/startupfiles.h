#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace qv::core {

// A report template or parameter file of the data folder's INFORMES folder, as it is stored
// in table INFORMES.
struct TemplateFile
{
    QString nombre;     // file name with extension
    QByteArray informe; // the file's bytes
    QString idioma;     // empty for numbered reports ("12.fr3"), "Español" for named ones
};

// The files the start unpacks into the data folder and the templates it imports. Archives
// never write outside the data folder (nor through a link in it: the entry is refused by name),
// bring no entry beyond the size or packing ratio of the program's own files, and never replace
// the start's cfg.ini, nor the files named in keep (the open database's files: an archive
// holding a copy of the data folder must not put an old database in place of the live one).
class StartupFiles
{
public:
    // Extracts data folder + "/INFORMES.zip"; a missing archive is no error.
    static bool extractTemplateArchive(const QString &dataFolder, QString *error, const QStringList &keep = {});
    // Extracts the configuration row's file archive, overwriting files.
    static bool extractFileArchive(const QByteArray &archive, const QString &dataFolder, QString *error,
                                   const QStringList &keep = {});
    // The regular files directly in data folder + "/INFORMES", in name order.
    static QList<TemplateFile> templateFiles(const QString &dataFolder);
    // The Idioma of a template row for its file name.
    static QString templateLanguage(const QString &fileName);
};

} // namespace qv::core
