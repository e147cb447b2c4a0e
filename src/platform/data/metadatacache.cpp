/*
 * Keeps what was read of a database's make-up as a child object of its connection, and decides
 * when that has gone stale. Openings and schema stamp guard the whole cache, a counter per table
 * guards single entries.
 */
#include "platform/data/metadatacache.h"

#include "platform/data/connection.h"
#include "platform/data/databaseerror.h"
#include "platform/data/transaction.h"

#include <optional>

namespace qv::data {

MetadataCache &MetadataCache::of(Connection &connection)
{
    auto *cache = connection.findChild<MetadataCache *>(QString(), Qt::FindDirectChildrenOnly);
    // Not a leak: the constructor makes the connection its parent, which deletes it.
    return cache ? *cache : *new MetadataCache(connection);
}

MetadataCache::MetadataCache(Connection &connection)
    : QObject(&connection)
    , m_connection(connection)
{
}

void MetadataCache::forget()
{
    m_values.clear();
}

QVariant MetadataCache::changeCounter(const QString &table) const
{
    try {
        // A savepoint inside a transaction: on PostgreSQL a failed read would end the whole of it.
        std::optional<Transaction> savepoint;
        if (m_connection.inTransaction())
            savepoint.emplace(m_connection);
        const QVariant counter = m_connection.selectValue(QStringLiteral("SELECT Cambio FROM QV_CAMBIOS WHERE Tabla = :tabla"),
                                                          {{QStringLiteral("tabla"), table}});
        if (savepoint)
            savepoint->commit();
        return counter;
    } catch (const DatabaseError &) {
        // The invalid value makes valueWhileUnchanged() drop the kept entry.
        return {}; // no counter to go by: read the table itself
    }
}

// Runs before each lookup in value(), so a value kept from before a reopening or a schema change
// is not handed out.
void MetadataCache::dropWhenStale()
{
    const quint64 openings = m_connection.openings();
    const qint64 schema = m_connection.schemaStamp();
    if (openings == m_openings && schema == m_schema)
        return;
    m_values.clear();
    m_openings = openings;
    m_schema = schema;
}

} // namespace qv::data
