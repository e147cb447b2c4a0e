/*
 * Turns a request for a user command into a window or a report. run() reads the command's row,
 * checks the two names that will become file or table names, and picks a path by the extension in
 * Script. A table command creates its table on first use and then opens a list on it; a report
 * command creates its report file from a blank one when it is missing, then asks for parameters or
 * previews it. Names that fail a check end in refuse(), before any file or table is touched with
 * them.
 */
#include "shell/usercommands.h"

#include "core/datamodulemain.h"
#include "core/mainwindowhost.h"
#include "core/reportcommands.h"
#include "forms/base/tqdbformlist.h"
#include "forms/campos/camposservice.h"
#include "platform/data/connection.h"
#include "platform/data/databaseerror.h"
#include "platform/data/dialect.h"
#include "platform/data/query.h"
#include "platform/data/transaction.h"
#include "platform/ui/dialogs.h"
#include "shell/plainname.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QSqlQuery>

namespace qv::shell {

// Only references are kept, so the data module and the host must outlive this object.
UserCommands::UserCommands(TDataModuleMain &dm, qv::core::MainWindowHost &host, QObject *parent)
    : QObject(parent)
    , m_dm(dm)
    , m_host(host)
{
    connect(&dm, &TDataModuleMain::userCommandRequested, this, &UserCommands::run);
}

void UserCommands::run(const QString &nombre, const QString &caption)
{
    Command command;
    try {
        QSqlQuery &row = m_dm.Connection->execute(
            QStringLiteral("SELECT ID_COMANDOS, Nombre, Etiqueta, Script, VistaPrevia FROM COMANDOS WHERE Nombre = :nombre"),
            {{QStringLiteral("nombre"), nombre}});
        if (!row.next())
            return;
        // The values are copied out here because the row cannot be read after finish().
        command = {row.value(0).toLongLong(), row.value(1).toString(), row.value(2).toString(), row.value(3).toString(),
                   row.value(4).toBool()};
        // One row read of a query not run to its end keeps SQLite's read open: this connection
        // would go on seeing the database as it was, and other statements would wait on it.
        row.finish();
    } catch (const qv::data::DatabaseError &e) {
        qv::ui::Dialogs::error(m_host.hostWidget(), m_dm.sSoftware, e.message());
        return;
    }
    // Both names reach file names, and the script's a table name too.
    if (!isComponentName(command.nombre) || !isPlainFileName(command.script)) {
        refuse(command);
        return;
    }
    // The extension is looked for anywhere in the name, case-sensitively and in this order; a
    // Script with none of the three does nothing.
    if (command.script.contains(QStringLiteral(".qdb")))
        openUserTable(command);
    else if (command.script.contains(QStringLiteral(".fr3")))
        runReport(command, caption);
    else if (command.script.contains(QStringLiteral(".tet")))
        m_dm.qTethering(m_dm.sPath + QLatin1Char('/') + command.script);
}

void UserCommands::refuse(const Command &command) const
{
    // The text is localized before the name goes in, so the lookup uses the same constant text for
    // every command.
    m_dm.qShowMessage(m_dm.qLocalize(QStringLiteral("El comando %1 no se puede ejecutar: el nombre o el script no son válidos."))
                          .arg(command.nombre));
}

void UserCommands::openUserTable(const Command &command)
{
    // "Clientes.qdb" gives the table Clientes with the key ID_Clientes.
    const QString table = QString(command.script).remove(QStringLiteral(".qdb"));
    const QString key = QStringLiteral("ID_") + table;
    // A plain file name may hold spaces, dots or dashes, and SQL cannot bind a table name as a
    // parameter, so both names must pass as identifiers before they are joined into statements.
    if (!qv::data::Dialect::isValidIdentifier(table) || !qv::data::Dialect::isValidIdentifier(key)) {
        refuse(command);
        return;
    }
    try {
        if (!tableExists(table))
            createUserTable(table, key);
    } catch (const qv::data::DatabaseError &e) {
        qv::ui::Dialogs::error(m_host.hostWidget(), m_dm.sSoftware, e.message());
        return;
    }
    // When the host answers true for this caption, no second list is built.
    if (m_host.ActivateWindowByCaption(command.etiqueta))
        return;

    auto *list = new TQDBFormList;
    list->setObjectName(QStringLiteral("QDBFormList") + table);
    list->setWindowTitle(command.etiqueta);
    const QString icon = m_dm.sPath + QLatin1Char('/') + command.nombre + QStringLiteral(".ico");
    if (QFileInfo::exists(icon))
        list->setWindowIcon(QIcon(icon));
    list->sTabla = table;
    list->sClave = key;
    list->sFirstID = QStringLiteral("000001");
    list->sActionNameCaller = command.nombre;
    // Each command has its own base report, numbered from its id: command 3 uses "2003.fr3".
    list->sInformeBase = QString::number(command.id + 2000) + QStringLiteral(".fr3");
    const bool hasReport = m_dm.Connection->selectValue(QStringLiteral("SELECT COUNT(*) FROM INFORMES WHERE Nombre = :n"),
                                                        {{QStringLiteral("n"), list->sInformeBase}})
                               .toLongLong()
        > 0;
    // Printing and sending are offered only when INFORMES has a row for that report.
    list->ActionImprimir->setVisible(hasReport);
    list->ActionEnviar->setVisible(hasReport);
    list->setRecordSql(QStringLiteral("SELECT * FROM ") + table);
    list->SetDataSources();
    list->setProperty("qvTabbedChild", true);
    m_host.ShowChildOrModal(list);
}

bool UserCommands::tableExists(const QString &table) const
{
    // The account's own tables, as its connection sees them.
    for (QString name : m_dm.Connection->dialect().tables(*m_dm.Connection)) {
        // Drops a schema prefix: "public.Clientes" becomes "Clientes". Without a dot indexOf()
        // gives -1, and mid(0) keeps the whole name.
        name = name.mid(name.indexOf(QLatin1Char('.')) + 1);
        if (name.compare(table, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

void UserCommands::createUserTable(const QString &table, const QString &key)
{
    qv::data::Connection &db = *m_dm.Connection;
    qv::data::Transaction transaction(db);
    db.execSQL(QStringLiteral("CREATE TABLE %1 (%2 VARCHAR(32) NOT NULL PRIMARY KEY)")
                   .arg(qv::data::Dialect::checkedIdentifier(table), qv::data::Dialect::checkedIdentifier(key)));
    db.addCanonicalNames({table, key});
    // The key column is also registered as a field of the table, with its type and label.
    qv::campos::CampoRow row;
    row.tabla = table;
    row.campo = key;
    row.tipo = QStringLiteral("Texto");
    row.etiqueta = QStringLiteral("Id.");
    qv::campos::CamposService(db).addField(row);
    // Reached only when both the table and its field row were made without an exception.
    transaction.commit();
}

void UserCommands::runReport(const Command &command, const QString &caption)
{
    const QDir folder(m_dm.sPath);
    QString reportFile = folder.filePath(QStringLiteral("INFORMES/") + command.script);
    if (!QFileInfo::exists(reportFile)) {
        const QString blank = folder.filePath(QStringLiteral("blank.fr3"));
        if (!QFileInfo::exists(blank)) {
            m_dm.qShowMessage(m_dm.qLocalize(QStringLiteral("No se encuentra la plantilla en blanco %1.")).arg(blank));
            return;
        }
        const QString idioma = m_dm.ConfigValue(QStringLiteral("Idioma")).toString();
        // The language becomes a folder name in the path below, so it must pass the same test as a
        // script; an empty setting is refused too.
        if (!isPlainFileName(idioma)) {
            refuse(command);
            return;
        }
        // Script "Ventas.fr3" of command Resumen with language "es" gives
        // INFORMES/Modelos/es/Ventas.Resumen.fr3.
        const QString model = folder.filePath(QStringLiteral("INFORMES/Modelos/%1/%2.%3.fr3")
                                                  .arg(idioma, QString(command.script).remove(QStringLiteral(".fr3")),
                                                       command.nombre));
        // QFile::copy() does not create folders, so the model's folder must exist first.
        QDir().mkpath(QFileInfo(model).absolutePath());
        // QFile::copy() never overwrites, so a model already there is kept. Once this copy exists,
        // later runs skip the whole branch and use the file in INFORMES; this run goes on with the
        // model.
        QFile::copy(blank, reportFile);
        QFile::copy(blank, model);
        reportFile = model;
    }
    const QString report = QString(command.script).remove(QStringLiteral(".fr3"));
    // A text file of the same name beside the report means it takes parameters: that window
    // replaces the direct preview, and it alone uses the caller's caption.
    if (QFileInfo::exists(folder.filePath(QStringLiteral("INFORMES/") + report + QStringLiteral(".txt")))) {
        ShowReportParameters(m_dm, report, caption, m_host.hostWidget(), folder.filePath(QStringLiteral("INFORMES")));
        return;
    }
    m_dm.qPreview(reportFile, false, QString(), QString(), command.vistaPrevia,
                  {m_dm.QueryConfiguracion});
}

} // namespace qv::shell
