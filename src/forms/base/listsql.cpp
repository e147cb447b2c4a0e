/*
 * Takes a SELECT apart at its own top-level clauses and puts it together again with further
 * conditions and another order whenever it is asked for. setBase() does the cutting through
 * split(), which relies on a scanner that passes over brackets, quotes and comments; the other
 * setters only store their part. sql() and values() read the same stored parts and rename
 * parameters by the same rule, so they belong together: a setter called between them can leave
 * text and values out of step.
 */
#include "forms/base/listsql.h"

#include "platform/data/sqlstatement.h"

#include <QRegularExpression>

namespace qv::forms {

namespace {

using qv::data::isSqlNameChar;
using qv::data::isSqlNameStart;
using qv::data::skipSqlQuotedOrComment;

// A word outside this list, such as FROM or JOIN, starts no clause and stays in the piece before
// it.
enum class Clause { Where, GroupBy, Having, Window, OrderBy, Limit, Offset, Fetch, For, SetOperator };

// Offsets into the scanned text, end exclusive: an "ORDER BY" found at 20 has begin 20 and end 28,
// so the clause's body starts at 28.
struct ClauseAt
{
    Clause clause;
    qsizetype begin; // first letter of the keyword
    qsizetype end;   // just past the keyword (and its BY)
};

qsizetype skipBlanks(const QString &s, qsizetype i)
{
    while (i < s.size() && s.at(i).isSpace())
        ++i;
    return i;
}

qsizetype wordEnd(const QString &s, qsizetype i)
{
    while (i < s.size() && isSqlNameChar(s.at(i)))
        ++i;
    return i;
}

// The keyword starting a clause of the statement itself (not of a subquery), if word is one.
std::optional<ClauseAt> clauseAt(const QString &s, qsizetype begin, qsizetype end)
{
    const QString word = s.mid(begin, end - begin).toUpper();
    // GROUP and ORDER count only with BY after them, whatever blanks lie between; without it the
    // word is left as an ordinary name.
    auto withBy = [&](Clause c) -> std::optional<ClauseAt> {
        const qsizetype by = skipBlanks(s, end);
        const qsizetype byEnd = wordEnd(s, by);
        if (s.mid(by, byEnd - by).compare(QLatin1String("BY"), Qt::CaseInsensitive) != 0)
            return std::nullopt;
        return ClauseAt{c, begin, byEnd};
    };
    if (word == QLatin1String("WHERE"))
        return ClauseAt{Clause::Where, begin, end};
    if (word == QLatin1String("GROUP"))
        return withBy(Clause::GroupBy);
    if (word == QLatin1String("ORDER"))
        return withBy(Clause::OrderBy);
    if (word == QLatin1String("HAVING"))
        return ClauseAt{Clause::Having, begin, end};
    if (word == QLatin1String("WINDOW"))
        return ClauseAt{Clause::Window, begin, end};
    if (word == QLatin1String("LIMIT"))
        return ClauseAt{Clause::Limit, begin, end};
    if (word == QLatin1String("OFFSET"))
        return ClauseAt{Clause::Offset, begin, end};
    if (word == QLatin1String("FETCH"))
        return ClauseAt{Clause::Fetch, begin, end};
    if (word == QLatin1String("FOR"))
        return ClauseAt{Clause::For, begin, end};
    if (word == QLatin1String("UNION") || word == QLatin1String("INTERSECT") || word == QLatin1String("EXCEPT"))
        return ClauseAt{Clause::SetOperator, begin, end};
    return std::nullopt;
}

// The clauses of the statement's own level, in order; words inside brackets, quotes and
// comments belong to subqueries or values and are passed over.
QList<ClauseAt> topLevelClauses(const QString &s)
{
    QList<ClauseAt> clauses;
    int depth = 0;
    qsizetype i = 0;
    while (i < s.size()) {
        // Quoted text and comments go first, so a bracket or keyword inside them changes neither
        // the depth nor the list.
        const qsizetype skipped = skipSqlQuotedOrComment(s, i);
        if (skipped != i) {
            i = skipped;
            continue;
        }
        const QChar c = s.at(i);
        if (c == QLatin1Char('('))
            ++depth;
        else if (c == QLatin1Char(')'))
            --depth;
        if (isSqlNameStart(c) && (i == 0 || !isSqlNameChar(s.at(i - 1)))) {
            const qsizetype end = wordEnd(s, i);
            // A ":name" parameter is a value, never a keyword.
            const bool parameter = i > 0 && s.at(i - 1) == QLatin1Char(':');
            if (depth == 0 && !parameter) {
                if (const auto clause = clauseAt(s, i, end)) {
                    clauses << *clause;
                    // Going on after the whole keyword keeps the BY of ORDER BY from being scanned
                    // as a word of its own.
                    i = clause->end;
                    continue;
                }
            }
            i = end;
            continue;
        }
        ++i;
    }
    return clauses;
}

// Every ":name" of sql becomes ":" + prefix + name, so that parts written apart never share
// a parameter.
QString prefixedParameters(const QString &sql, const QString &prefix)
{
    QString out;
    out.reserve(sql.size() + 16);
    qsizetype i = 0;
    while (i < sql.size()) {
        const qsizetype skipped = skipSqlQuotedOrComment(sql, i);
        if (skipped != i) {
            out += QStringView(sql).mid(i, skipped - i);
            i = skipped;
            continue;
        }
        const QChar c = sql.at(i);
        const QChar next = i + 1 < sql.size() ? sql.at(i + 1) : QChar();
        // A "::" cast is copied in one go; taken colon by colon, the second one would turn x::text
        // into x::own_text.
        if (c == QLatin1Char(':') && next == QLatin1Char(':')) {
            out += QLatin1String("::");
            i += 2;
            continue;
        }
        // With the prefix own_, "ID = :id" comes out as "ID = :own_id"; a colon before anything
        // but the start of a name stays as it is.
        out += c;
        if (c == QLatin1Char(':') && isSqlNameStart(next))
            out += prefix;
        ++i;
    }
    return out;
}

// Renames text and values together. The map's keys carry no colon: "id" becomes "own_id", to match
// ":own_id" in the text.
SqlCondition prefixed(const SqlCondition &condition, const QString &prefix)
{
    SqlCondition out{prefixedParameters(condition.text.trimmed(), prefix), {}};
    for (auto it = condition.values.cbegin(); it != condition.values.cend(); ++it)
        out.values.insert(prefix + it.key(), it.value());
    return out;
}

QString bracketed(const QString &condition)
{
    return QLatin1Char('(') + condition + QLatin1Char(')');
}

// "order by Nombre DESC" gives "Nombre DESC"; terms given without the words are only trimmed.
QString withoutOrderBy(const QString &order)
{
    static const QRegularExpression orderBy(QStringLiteral("^\\s*ORDER\\s+BY\\s+"),
                                            QRegularExpression::CaseInsensitiveOption);
    return QString(order).remove(orderBy).trimmed();
}

} // namespace

// "SELECT * FROM T WHERE A = 1 ORDER BY B LIMIT 5" gives head "SELECT * FROM T", where "A = 1",
// order "B" and tail " LIMIT 5". Each clause runs to the start of the next one, or to the end of
// the text.
ListSql::Pieces ListSql::split(const QString &sql)
{
    QString text = sql.trimmed();
    // A closing semicolon would end the statement before the clauses build() adds, or inside the
    // brackets put round a UNION.
    while (text.endsWith(QLatin1Char(';')))
        text = text.chopped(1).trimmed();

    const QList<ClauseAt> clauses = topLevelClauses(text);
    const bool compound = std::any_of(clauses.cbegin(), clauses.cend(),
                                      [](const ClauseAt &c) { return c.clause == Clause::SetOperator; });
    // An ORDER BY or LIMIT of the compound stays inside the brackets, so order() is empty until
    // setOrder() gives one.
    if (compound) // a UNION takes its WHERE per branch: filter the whole result instead
        return Pieces{QStringLiteral("SELECT * FROM (") + text + QStringLiteral(") qv_list"), {}, {}, {}, {}};

    Pieces p;
    auto textUpTo = [&](int index) { return index + 1 < clauses.size() ? clauses.at(index + 1).begin : text.size(); };
    p.head = clauses.isEmpty() ? text : text.left(clauses.first().begin).trimmed();
    for (int n = 0; n < clauses.size(); ++n) {
        const ClauseAt &c = clauses.at(n);
        const QString body = text.mid(c.end, textUpTo(n) - c.end).trimmed();
        const QString whole = text.mid(c.begin, textUpTo(n) - c.begin).trimmed();
        switch (c.clause) {
        case Clause::Where:
            p.where = body;
            break;
        case Clause::OrderBy:
            p.order = body;
            break;
        case Clause::GroupBy:
        case Clause::Having:
        case Clause::Window:
            // The leading blank lets build() append middle and tail without a separator.
            p.middle += QLatin1Char(' ') + whole;
            break;
        default:
            p.tail += QLatin1Char(' ') + whole;
            break;
        }
    }
    return p;
}

// The own-records clause, search, shown records and order set earlier stay in force over the new
// base.
void ListSql::setBase(const QString &sql, const QVariantMap &values)
{
    m_base = sql;
    m_baseValues = values;
    m_pieces = split(sql);
}

void ListSql::setOwnRecordsClause(const SqlCondition &condition)
{
    m_own = condition;
}

void ListSql::setSearchCondition(const SqlCondition &condition)
{
    m_search = condition;
    m_shown.clear();
}

void ListSql::addShownRecord(const SqlCondition &condition)
{
    // An empty condition would put "()" among the OR alternatives, which is not valid SQL.
    if (!condition.isEmpty())
        m_shown << condition;
}

// Numbers the prefixes by position: two records that both use :id get :shown1_id and :shown2_id.
// whereClause() and values() both come here, which keeps names and values matched.
QList<SqlCondition> ListSql::shownRecords() const
{
    QList<SqlCondition> shown;
    for (const SqlCondition &record : m_shown)
        shown << prefixed(record, QStringLiteral("shown%1_").arg(shown.size() + 1));
    return shown;
}

void ListSql::setOrder(const QString &order)
{
    m_order = withoutOrderBy(order);
}

QString ListSql::order() const
{
    return m_order.isEmpty() ? m_pieces.order : m_order;
}

// With own "U = :u", base "A = 1", search "B = :b" and one shown "ID = :id" the result is "(U =
// :own_u) AND (((A = 1) AND (B = :search_b)) OR (ID = :shown1_id))".
QString ListSql::whereClause() const
{
    const SqlCondition own = prefixed(m_own, QStringLiteral("own_"));
    const SqlCondition search = prefixed(m_search, QStringLiteral("search_"));
    QStringList filters;
    if (!m_pieces.where.isEmpty())
        filters << m_pieces.where;
    if (!search.isEmpty())
        filters << search.text;
    QString visible;
    // AND binds tighter than OR, so two filters are bracketed before they are joined: a base WHERE
    // of "A = 1 OR B = 2" would otherwise let rows with A = 1 past the search.
    if (filters.size() == 1)
        visible = filters.first();
    else if (filters.size() > 1)
        visible = bracketed(filters.at(0)) + QStringLiteral(" AND ") + bracketed(filters.at(1));

    // A record shown after a save matters only while something hides rows.
    if (!visible.isEmpty() && !m_shown.isEmpty()) {
        QStringList alternatives{bracketed(visible)};
        for (const SqlCondition &shown : shownRecords())
            alternatives << bracketed(shown.text);
        visible = alternatives.join(QStringLiteral(" OR "));
    }

    // The own-records clause is joined last, outside the OR, so no shown record can widen it.
    if (own.isEmpty())
        return visible;
    if (visible.isEmpty())
        return own.text;
    return bracketed(own.text) + QStringLiteral(" AND ") + bracketed(visible);
}

// SQL fixes this order: WHERE, grouping, ORDER BY, then LIMIT and its like.
QString ListSql::build(bool withOrder) const
{
    QString sql = m_pieces.head;
    const QString where = whereClause();
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where;
    sql += m_pieces.middle;
    const QString terms = order();
    if (withOrder && !terms.isEmpty())
        sql += QStringLiteral(" ORDER BY ") + terms;
    return sql + m_pieces.tail;
}

QString ListSql::sql() const
{
    return build(true);
}

QString ListSql::sqlWithoutOrder() const
{
    return build(false);
}

// The base's names stay unprefixed, and insert() replaces an equal key, so a base parameter must
// not be named like a prefixed one, such as own_id.
QVariantMap ListSql::values() const
{
    QVariantMap values = m_baseValues;
    values.insert(prefixed(m_own, QStringLiteral("own_")).values);
    values.insert(prefixed(m_search, QStringLiteral("search_")).values);
    for (const SqlCondition &shown : shownRecords())
        values.insert(shown.values);
    return values;
}

} // namespace qv::forms
