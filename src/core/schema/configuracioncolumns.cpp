/*
 * Turns the catalogue's CONFIGURACION table into one shared list, built on first use, and finds
 * columns in it by name.
 */
#include "core/schema/configuracioncolumns.h"

#include "core/schema/schemacatalogue.h"

namespace qv::schema {

const QList<ConfigColumn> &configuracionColumns()
{
    static const QList<ConfigColumn> columns = [] {
        QList<ConfigColumn> result;
        // The table description must hold CONFIGURACION, as the result is used at once.
        const TableDef *table = SchemaCatalogue::instance().table(u"CONFIGURACION");
        for (const ColumnDef &c : table->columns)
            result << ConfigColumn{c.name, c.type, c.valueType(), c.defaultValue, c.since, c.isProtected, c.optional};
        return result;
    }();
    return columns;
}

const ConfigColumn *configuracionColumn(QStringView name)
{
    // The list never changes once built, so the returned pointer stays valid.
    for (const ConfigColumn &c : configuracionColumns()) {
        if (name.compare(c.name, Qt::CaseInsensitive) == 0)
            return &c;
    }
    return nullptr;
}

} // namespace qv::schema
