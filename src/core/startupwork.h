#pragma once

#include <QString>
#include <QStringList>

class TDataModuleMain;

namespace qv::core {

class MainWindowHost;
class StartupConfig;

// What the main window's creation does once the connection is open: template import when the
// configuration asks for it, the configuration row's file archive, lookup queries, translation
// table, look, first-run language and look, spelling dictionaries. Throws DatabaseError when
// the database refuses a step; the start then ends with its text.
class StartupWork
{
public:
    StartupWork(TDataModuleMain &dm, MainWindowHost &main, const StartupConfig &config);

    void run();

    // Imports data folder + "/INFORMES.zip" and the files of data folder + "/INFORMES" into
    // table INFORMES and clears UpdateBlobs, in one transaction. Returns a warning for an
    // archive that could not be unpacked (the folder is still imported).
    QString ImportTemplates();
    // Unpacks the configuration row's ArchivosZip into the data folder; an error is ignored.
    void ExtractFileArchive();

private:
    void applyLanguageAndLook();
    // The open SQLite database and its companion files, relative to the data folder.
    QStringList databaseFiles() const;

    TDataModuleMain &m_dm;
    MainWindowHost &m_main;
    const StartupConfig &m_config;
};

} // namespace qv::core
