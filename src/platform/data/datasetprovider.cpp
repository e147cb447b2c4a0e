/*
 * Turns a query and its detail queries into a layout plus a tree of rows in memory, and hands
 * changed rows to a Resolver. A fetch reopens the query, builds the layout and then captures the
 * records, both by recursion into the details. The two walks must take the details in the same
 * order, because a nested field, its placeholder value and its row set correspond by position.
 * They work on the queries themselves, moving cursors and reopening details.
 */
#include "platform/data/datasetprovider.h"

#include "platform/data/connection.h"
#include "platform/data/databaseerror.h"
#include "platform/data/query.h"
#include "platform/data/resolver.h"
#include "platform/i18n/translate.h"

namespace qv::data {

namespace {

QString nestedName(const Query &detail, int n)
{
    // The number counts named details too: an unnamed one that follows a named one becomes
    // "Detalle2".
    return detail.objectName().isEmpty() ? QStringLiteral("Detalle%1").arg(n) : detail.objectName();
}

// Key and identity flags of the columns of the query's table, from the catalogue.
void markFromCatalogue(Connection &connection, const QString &table, DataSetLayout &layout)
{
    if (table.isEmpty() || !Dialect::isValidIdentifier(table))
        return;
    const QList<FieldDef> columns = connection.dialect().columns(connection, table);
    for (auto &fl : layout.fields) {
        for (const FieldDef &col : columns) {
            if (col.name.compare(fl.def.name, Qt::CaseInsensitive) != 0)
                continue;
            // Flags are only added, so one already set survives when the catalogue does not report
            // it.
            fl.def.autoIncrement = fl.def.autoIncrement || col.autoIncrement;
            fl.inKey = fl.inKey || col.primaryKey;
        }
    }
}

DataSetLayout layoutOf(Query &query)
{
    DataSetLayout layout = qv::data::layoutOf(static_cast<const DataSet &>(query));
    layout.table = query.updateTableName();
    markFromCatalogue(*query.connection(), layout.table, layout);
    int n = 0;
    for (Query *detail : query.detailQueries()) {
        detail->close();
        detail->open();
        DataSetLayout::FieldLayout fl;
        fl.def.name = nestedName(*detail, ++n);
        fl.def.type = FieldType::DataSet;
        fl.nested = std::make_shared<DataSetLayout>(layoutOf(*detail));
        for (const QString &param : detail->paramNames()) {
            // A parameter links the two when master and detail both have a field of that name; the
            // detail's spelling is stored.
            if (query.findField(param) && detail->findField(param))
                fl.nested->linkFields << detail->findField(param)->fieldName();
        }
        layout.fields << fl;
    }
    return layout;
}

std::shared_ptr<RowSet> capture(Query &query)
{
    const QList<Query *> details = query.detailQueries();
    for (Query *d : details)
        d->close();
    auto rows = std::make_shared<RowSet>();
    rows->rows.reserve(size_t(query.recordCount()));
    for (int i = 1; i <= query.recordCount(); ++i) {
        // The cursor must stand on the row before its details open, since they are read for the
        // master's current record.
        query.setRecNo(i);
        auto row = std::make_shared<Row>();
        row->values = query.currentRow()->values;
        for (Query *d : details) {
            // Fills the nested field's position in values; the rows themselves go into details.
            row->values << QVariant();
            d->open();
            row->details.push_back(capture(*d));
            d->close();
        }
        rows->rows.push_back(std::move(row));
    }
    query.first();
    for (Query *d : details)
        d->open();
    return rows;
}

} // namespace

DataSetProvider::DataSetProvider(QObject *parent)
    : QObject(parent)
{
}

std::pair<DataSetLayout, std::shared_ptr<RowSet>> DataSetProvider::fetch()
{
    if (!m_query)
        throw DatabaseError(qv::i18n::tr("%1: el proveedor no tiene consulta.").arg(objectName()));
    m_query->close();
    m_query->open();
    DataSetLayout layout = layoutOf(*m_query);
    return {layout, capture(*m_query)};
}

void DataSetProvider::applyUpdates(const UpdateTarget &target, RowSet &rows)
{
    if (!m_query || !m_query->connection())
        throw DatabaseError(qv::i18n::tr("%1: el proveedor no tiene consulta.").arg(objectName()));
    if (target.table.isEmpty())
        throw DatabaseError(qv::i18n::tr("%1: no se sabe en qué tabla guardar los cambios.").arg(objectName()));
    Resolver(*m_query->connection()).apply(target, rows);
}

} // namespace qv::data
