#include "platform/data/metadatacache.h"

#include "platform/data/connection.h"

namespace qv::data {

MetadataCache &MetadataCache::of(Connection &connection)
{
    auto *cache = connection.findChild<MetadataCache *>(QString(), Qt::FindDirectChildrenOnly);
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
