/*
 * Carries out the work that follows a successful connection: unpacking archives into the data
 * folder, storing report templates in the database, then opening lookups and settling
 * translations, look and spelling. run() drives the sequence, and both archive steps pass
 * databaseFiles() to the extractor as names it must skip. The data module is shared by the steps,
 * and its configuration row decides whether templates are imported and dictionaries loaded. The
 * constructor's arguments are held by reference and must outlive this object.
 */
#include "core/startupwork.h"

#include "core/datamodulemain.h"
#include "core/mainwindowhost.h"
#include "core/spelldictionaries.h"
#include "core/startupconfig.h"
#include "core/startupfiles.h"
#include "platform/data/connection.h"
#include "platform/data/query.h"
#include "platform/data/transaction.h"

#include <QDir>
#include <QWidget>
#include <QFile>

namespace qv::core {

StartupWork::StartupWork(TDataModuleMain &dm, MainWindowHost &main, const StartupConfig &config)
    : m_dm(dm)
    , m_main(main)
    , m_config(config)
{
}

void StartupWork::run()
{
    if (m_dm.ConfigValue(QStringLiteral("UpdateBlobs")).toBool()) {
        const QString warning = ImportTemplates();
        if (!warning.isEmpty())
            m_dm.qShowMessage(warning);
    }
    // Runs after the template import, so templates this archive brings are not imported in the
    // same run.
    ExtractFileArchive();
    for (qv::data::Query *lookup : {m_dm.QueryFormasPago, m_dm.QueryPaises, m_dm.QueryProvincias, m_dm.QueryBancos})
        lookup->open();
    QString error;
    if (!m_dm.OpenTranslations(&error))
        m_dm.qShowMessage(error);
    m_main.ChangeStyle(QString());
    m_dm.SetMainConfig(m_main.hostWidget(), true);
    applyLanguageAndLook();
    m_dm.dxSpellChecker1->configure(m_dm.sPath);
    if (m_dm.ConfigValue(QStringLiteral("DesactivarDics")).toBool())
        m_dm.dxSpellChecker1->unload();
    else
        m_dm.dxSpellChecker1->load();
    m_dm.SetMainConfig(m_main.hostWidget(), true);
}

QStringList StartupWork::databaseFiles() const
{
    const QString file = m_config.databaseFile();
    if (file.isEmpty())
        return {};
    // The extractor compares these names with cleaned entry names, so they must be relative to the
    // data folder. With folder /data and file /data/main.db the list is main.db, main.db-wal,
    // main.db-shm and main.db-journal.
    const QString name = QDir(m_dm.sPath).relativeFilePath(file);
    return {name, name + QStringLiteral("-wal"), name + QStringLiteral("-shm"), name + QStringLiteral("-journal")};
}

QString StartupWork::ImportTemplates()
{
    QString warning;
    // False also covers an archive that was unpacked except for refused entries, so the import
    // goes on with whatever the folder holds.
    if (!StartupFiles::extractTemplateArchive(m_dm.sPath, &warning, databaseFiles()))
        warning = QStringLiteral("INFORMES.zip: ") + warning;
    qv::data::Connection &db = *m_dm.Connection;
    qv::data::Transaction transaction(db);
    for (const TemplateFile &file : StartupFiles::templateFiles(m_dm.sPath)) {
        const QVariantMap values{{QStringLiteral("Nombre"), file.nombre},
                                 {QStringLiteral("Informe"), file.informe},
                                 {QStringLiteral("Idioma"), file.idioma}};
        // MIN yields one null value when no row has the name, which selects the INSERT. With
        // duplicates, the row with the lowest ID is updated and the others stay as they are.
        const QVariant id = db.selectValue(
            QStringLiteral("SELECT MIN(ID_INFORMES) FROM INFORMES WHERE Nombre = :Nombre"), values);
        if (id.isNull()) {
            db.execSQL(QStringLiteral("INSERT INTO INFORMES (Nombre, Informe, Idioma) VALUES (:Nombre, :Informe, :Idioma)"),
                       values);
        } else {
            QVariantMap withId = values;
            withId.insert(QStringLiteral("ID_INFORMES"), id);
            db.execSQL(QStringLiteral("UPDATE INFORMES SET Nombre = :Nombre, Informe = :Informe, Idioma = :Idioma "
                                      "WHERE ID_INFORMES = :ID_INFORMES"),
                       withId);
        }
    }
    // Cleared in the same transaction as the rows, so the request to import is not lost if storing
    // a template fails.
    db.execSQL(QStringLiteral("UPDATE CONFIGURACION SET UpdateBlobs = :off"), {{QStringLiteral("off"), false}});
    transaction.commit();
    m_dm.QueryConfiguracion->refresh();
    return warning;
}

void StartupWork::ExtractFileArchive()
{
    const QByteArray archive = m_dm.ConfigValue(QStringLiteral("ArchivosZip")).toByteArray();
    if (archive.isEmpty())
        return;
    QString error;
    if (!StartupFiles::extractFileArchive(archive, m_dm.sPath, &error, databaseFiles()))
        qWarning("ArchivosZip: %s", qPrintable(error));
}

void StartupWork::applyLanguageAndLook()
{
    if (!m_config.firstTime()) {
        m_dm.SetLocalize(m_dm.ConfigValue(QStringLiteral("Idioma")).toString());
        return;
    }
    QVariantMap values{{QStringLiteral("Idioma"), m_config.server().idiom}};
    // An empty look is left out of the map, so the stored Apariencia is not overwritten with
    // nothing.
    if (!m_config.server().look.isEmpty())
        values.insert(QStringLiteral("Apariencia"), m_config.server().look);
    m_dm.SetConfigValues(values);
    if (!m_config.server().look.isEmpty())
        m_main.ChangeStyle(QString());
    m_dm.SetLocalize(m_config.server().idiom);
    QFile::remove(m_dm.sPath + QStringLiteral("/ribbon.ini"));
}

} // namespace qv::core
