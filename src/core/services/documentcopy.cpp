/*
 * Copies documents with INSERT ... SELECT statements, so the rows stay inside the database. The
 * constructor compares the columns of both tables and prepares the statement for lines; the one
 * for headers depends on which columns get their own values, so it is built on first use and
 * cached. Keys and values travel as parameters, while table and column names are checked and
 * written into the text. copyHeader and copyLines are separate steps, and a caller that wants both
 * or neither needs a transaction around them.
 */
#include "core/services/documentcopy.h"

#include "platform/data/connection.h"
#include "platform/data/dialect.h"

#include <QSet>

#include <algorithm>

namespace qv::documents {

namespace {

// Columns present in both tables, matched without regard to case and spelled as the target has
// them. Identity columns of the target are left for the database to fill.
QStringList sharedColumns(qv::data::Connection &db, const QString &from, const QString &to, const QStringList &excluded)
{
    QSet<QString> source;
    for (const qv::data::FieldDef &def : db.dialect().columns(db, from))
        source.insert(def.name.toLower());
    QStringList shared;
    for (const qv::data::FieldDef &def : db.dialect().columns(db, to))
        if (!def.autoIncrement && source.contains(def.name.toLower()) && !excluded.contains(def.name, Qt::CaseInsensitive))
            shared << qv::data::Dialect::checkedIdentifier(def.name);
    return shared;
}

} // namespace

DocumentCopier::DocumentCopier(qv::data::Connection &db, const QString &fromTable, const QString &toTable)
    : m_db(db)
    , m_from(qv::data::Dialect::checkedIdentifier(fromTable))
    , m_to(qv::data::Dialect::checkedIdentifier(toTable))
{
    const QString toKey = QStringLiteral("ID_") + m_to;
    const QString fromKey = QStringLiteral("ID_") + m_from;
    // The target's key is left out because the statement adds it itself, and a column may be named
    // only once in an INSERT. A target column named like the source's key is still filled, so it
    // keeps the source document's key.
    m_headerColumns = sharedColumns(db, m_from, m_to, {toKey});
    // Types are kept for every target column, not just the shared ones, as a caller may set a
    // column the source lacks.
    for (const qv::data::FieldDef &def : db.dialect().columns(db, m_to))
        m_toTypes.insert(def.name.toLower(), db.dialect().typeName(def.type, def.size));
    // Lines leave out both keys: the target's is supplied as :n, and the source's serves only to
    // select the rows.
    m_lineColumns = sharedColumns(db, m_from + QStringLiteral("_DATOS"), m_to + QStringLiteral("_DATOS"), {toKey, fromKey});
    const QString lines = m_lineColumns.join(QStringLiteral(", "));
    // In Posicion order, so the new lines' identities follow the source's order.
    m_linesSql = QStringLiteral("INSERT INTO %1_DATOS (%2, %3) SELECT CAST(:n AS VARCHAR(50)), %3 FROM %4_DATOS WHERE %5 = :k "
                                "ORDER BY Posicion")
                     .arg(m_to, toKey, lines, m_from, fromKey);
}

QString DocumentCopier::headerSql(const QStringList &setColumns)
{
    // The names come from a QVariantMap and so arrive sorted: setting Fecha and Estado gives
    // "Estado,Fecha" in whatever order they were added, and one cached statement serves both.
    const QString names = setColumns.join(QLatin1Char(','));
    if (const auto found = m_headerSqls.constFind(names); found != m_headerSqls.cend())
        return *found;
    QStringList columns = m_headerColumns, values = m_headerColumns;
    for (int i = 0; i < setColumns.size(); ++i) {
        const QString column = qv::data::Dialect::checkedIdentifier(setColumns.at(i));
        // PostgreSQL cannot tell a selected parameter's type from the column it goes to.
        QString value = QStringLiteral(":s%1").arg(i);
        if (m_db.driver() == qv::data::Driver::PostgreSQL)
            value = QStringLiteral("CAST(%1 AS %2)").arg(value, m_toTypes.value(column.toLower()));
        const auto same = [&column](const QString &c) { return c.compare(column, Qt::CaseInsensitive) == 0; };
        // The two lists must stay aligned by position. With shared columns Fecha and Total,
        // setting Total keeps the names and turns the values into Fecha and :s0; a column not
        // shared is appended to both.
        const qsizetype at = std::find_if(columns.cbegin(), columns.cend(), same) - columns.cbegin();
        if (at == columns.size()) {
            columns << column;
            values << value;
        } else {
            values[at] = value;
        }
    }
    const QString sql = QStringLiteral("INSERT INTO %1 (ID_%1, %2) SELECT CAST(:n AS VARCHAR(50)), %3 FROM %4 WHERE ID_%4 = :k")
                            .arg(m_to, columns.join(QStringLiteral(", ")), values.join(QStringLiteral(", ")), m_from);
    m_headerSqls.insert(names, sql);
    return sql;
}

void DocumentCopier::copyHeader(const QString &fromKey, const QString &toKey, const QVariantMap &set)
{
    QVariantMap values{{QStringLiteral("n"), toKey}, {QStringLiteral("k"), fromKey}};
    int i = 0;
    // Parameters are numbered in map order, the same order keys() gives headerSql, so :s0 belongs
    // to the first name in both places.
    for (auto it = set.cbegin(); it != set.cend(); ++it)
        values.insert(QStringLiteral("s%1").arg(i++), it.value());
    m_db.execSQL(headerSql(set.keys()), values);
}

int DocumentCopier::copyLines(const QString &fromKey, const QString &toKey)
{
    // A source without lines copies nothing and gives 0.
    return m_db.execSQL(m_linesSql, {{QStringLiteral("n"), toKey}, {QStringLiteral("k"), fromKey}});
}

} // namespace qv::documents
