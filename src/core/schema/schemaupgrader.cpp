/*
 * Creates the baseline in a database without a schema and runs the pending upgrade versions, one
 * transaction each. prepareDatabase ties the steps together: baseline if needed, upgrade, then the
 * work that builds on the upgraded tables. Progress lives in CONFIGURACION.DBVersion, which
 * storedVersion reads and runVersion writes, so the next step is decided from the database and not
 * from a member.
 */
#include "core/schema/schemaupgrader.h"

#include "core/schema/documentdeletionrule.h"
#include "core/schema/schemabaseline.h"
#include "core/schema/schemacatalogue.h"
#include "platform/data/connection.h"
#include "platform/data/databaseerror.h"
#include "platform/data/searchcopybuilder.h"
#include "platform/data/transaction.h"
#include "platform/i18n/translate.h"

namespace qv::schema {

namespace {

const QString kConfiguracion = QStringLiteral("CONFIGURACION");

} // namespace

SchemaUpgrader::SchemaUpgrader(qv::data::Connection &connection)
    : SchemaUpgrader(connection, UpgradeTable::forBackend(connection.driver()))
{
}

SchemaUpgrader::SchemaUpgrader(qv::data::Connection &connection, UpgradeTable table)
    : m_connection(connection)
    , m_table(std::move(table))
{
    addCanonicalNames(connection);
}

bool SchemaUpgrader::hasSchema()
{
    return m_connection.dialect().hasTable(m_connection, kConfiguracion);
}

void SchemaUpgrader::createBaseline()
{
    qv::data::Transaction transaction(m_connection);
    lockAgainstOtherInstallations();
    // Checked under the lock even if the caller has just checked: another installation may have
    // created the schema while this one waited.
    if (hasSchema()) {
        transaction.commit();
        return;
    }
    try {
        for (const QString &statement : baselineStatements(m_connection.driver()))
            m_connection.execSQL(statement);
    } catch (const qv::data::DatabaseError &e) {
        throw qv::data::DatabaseError(qv::i18n::tr("No se ha podido crear la base de datos: %1").arg(e.message()), e.nativeCode());
    }
    transaction.commit();
}

int SchemaUpgrader::storedVersion()
{
    // Table and column are looked up first because selecting from a missing one raises an error. A
    // result of 0 has no row in the upgrade table, so upgrade() then runs nothing.
    if (!hasSchema())
        return 0;
    bool hasColumn = false;
    for (const auto &column : m_connection.dialect().columns(m_connection, kConfiguracion))
        hasColumn = hasColumn || column.name.compare(u"DBVersion", Qt::CaseInsensitive) == 0;
    if (!hasColumn)
        return 0;
    return m_connection.selectValue(QStringLiteral("SELECT DBVersion FROM CONFIGURACION")).toInt();
}

QList<int> SchemaUpgrader::upgrade()
{
    QList<int> ran;
    // The version is read again under the lock before each step: another installation may
    // have run some versions meanwhile.
    for (;;) {
        qv::data::Transaction transaction(m_connection);
        lockAgainstOtherInstallations();
        // With 71 stored and rows 72 and 73 following, two passes run them and a third finds
        // nothing and returns {72, 73}.
        const std::optional<UpgradeRow> next = m_table.nextRow(storedVersion());
        if (!next) {
            transaction.commit();
            return ran;
        }
        runVersion(*next);
        transaction.commit();
        // Added only after the commit, so the list holds no version that was rolled back.
        ran << next->version;
    }
}

QList<int> SchemaUpgrader::prepareDatabase()
{
    if (!hasSchema())
        createBaseline();
    const QList<int> ran = upgrade();
    // Has to follow the upgrade, whose statements may have just created the search copies empty.
    qv::data::SearchCopyBuilder(m_connection).run();
    DocumentDeletionRule::nameDocumentsInRefusals(m_connection);
    return ran;
}

void SchemaUpgrader::lockAgainstOtherInstallations()
{
    if (m_connection.driver() != qv::data::Driver::PostgreSQL)
        return;
    // PostgreSQL holds this lock until the transaction ends and offers no earlier unlock, so
    // callers open their transaction first and keep it short of other work.
    m_connection.selectValue(QStringLiteral("SELECT pg_advisory_xact_lock(:key, hashtext(current_schema()))"),
                             {{QStringLiteral("key"), kAdvisoryLockKey}});
}

void SchemaUpgrader::runVersion(const UpgradeRow &row)
{
    try {
        for (const QString &statement : row.statements())
            m_connection.execSQL(statement);
        // Shares the transaction with the statements above, so the stored number cannot advance
        // without them.
        m_connection.execSQL(QStringLiteral("UPDATE CONFIGURACION SET DBVersion = :version"),
                             {{QStringLiteral("version"), row.version}});
    } catch (const qv::data::DatabaseError &e) {
        throw qv::data::DatabaseError(
            qv::i18n::tr("No se ha podido actualizar la base de datos a la versión %1: %2").arg(row.version).arg(e.message()),
            e.nativeCode());
    }
}

void addCanonicalNames(qv::data::Connection &connection)
{
    QStringList names;
    for (const TableDef &table : SchemaCatalogue::instance().tables()) {
        names << table.name;
        for (const ColumnDef &column : table.columns)
            names << column.name;
    }
    names.removeDuplicates();
    connection.addCanonicalNames(names);
}

} // namespace qv::schema
