/*
 * Looks up customers, suppliers or products by typed text. Both public functions trim, fold and
 * escape the text and hand a LIKE pattern to run(), which builds one query for the chosen table.
 * They differ in the pattern: typeAheadMatches puts wildcards around the text, while namedMatch
 * leaves them out and so asks for equality.
 */
#include "documents/documenttypeahead.h"

#include "platform/data/connection.h"
#include "platform/data/dialect.h"
#include "platform/data/query.h"

namespace qv::documents {

namespace {

struct SourceTable
{
    QString table;
    QString key;
    QStringList names;   // searched columns besides the key; the first is shown
};

SourceTable sourceTable(TypeAheadSource source)
{
    switch (source) {
    case TypeAheadSource::Customers:
        return {QStringLiteral("CLIENTES"), QStringLiteral("ID_CLIENTES"), {QStringLiteral("Nombre"), QStringLiteral("NombreComercial")}};
    case TypeAheadSource::Suppliers:
        return {QStringLiteral("PROVEEDORES"), QStringLiteral("ID_PROVEEDORES"), {QStringLiteral("Nombre"), QStringLiteral("NombreComercial")}};
    // Products leaves the switch for the return below it, which also gives the function a result
    // on every path.
    case TypeAheadSource::Products:
        break;
    }
    return {QStringLiteral("PRODUCTOS"), QStringLiteral("ID_PRODUCTOS"), {QStringLiteral("Nombre")}};
}

// LIKE treats "%" and "_" as wildcards; typed ones must match only themselves.
QString escapedLike(const QString &text)
{
    QString out = text;
    // The backslash goes first; replaced later, it would double the ones just put before "%" and
    // "_". A typed "50%" becomes "50\%".
    out.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    out.replace(QLatin1Char('%'), QStringLiteral("\\%"));
    out.replace(QLatin1Char('_'), QStringLiteral("\\_"));
    return out;
}

QList<TypeAheadMatch> run(qv::data::Connection &db, TypeAheadSource source, const QString &pattern, int limit)
{
    const SourceTable t = sourceTable(source);
    const qv::data::Dialect &d = db.dialect();
    QStringList conditions;
    // The column is folded like the typed text, otherwise accents or case would keep equal names
    // apart. All conditions share the one parameter.
    for (const QString &column : t.names)
        conditions << d.foldedText(column) + QStringLiteral(" LIKE :p ESCAPE '\\'");
    // The key is cast to text so that a code can be matched by LIKE as well.
    conditions << d.foldedText(d.castToText(t.key)) + QStringLiteral(" LIKE :p ESCAPE '\\'");
    qv::data::Query query(&db);
    // Only names from sourceTable are put into the SQL; the typed text stays in the parameter.
    query.setSQL(QStringLiteral("SELECT %1, %2 FROM %3 WHERE %4 ORDER BY %2")
                     .arg(t.key, t.names.first(), t.table, conditions.join(QStringLiteral(" OR ")))
                 + d.limitClause(limit));
    query.setParam(QStringLiteral("p"), pattern);
    query.open();
    QList<TypeAheadMatch> matches;
    for (query.first(); !query.eof(); query.next())
        matches.append({query.value(t.key), query.value(t.names.first()).toString()});
    return matches;
}

} // namespace

QList<TypeAheadMatch> typeAheadMatches(qv::data::Connection &db, TypeAheadSource source, const QString &typed, int limit)
{
    if (typed.trimmed().isEmpty())
        return {};
    const QString folded = escapedLike(qv::data::Dialect::foldText(typed.trimmed()));
    return run(db, source, QLatin1Char('%') + folded + QLatin1Char('%'), limit);
}

std::optional<TypeAheadMatch> namedMatch(qv::data::Connection &db, TypeAheadSource source, const QString &typed)
{
    if (typed.trimmed().isEmpty())
        return std::nullopt;
    const QString folded = qv::data::Dialect::foldText(typed.trimmed());
    // Two rows are enough to know that the text is ambiguous, so no more are fetched.
    const QList<TypeAheadMatch> found = run(db, source, escapedLike(folded), 2);
    std::optional<TypeAheadMatch> named;
    for (const TypeAheadMatch &m : found) {
        if (named)
            return std::nullopt;
        named = m;
    }
    return named;
}

} // namespace qv::documents
