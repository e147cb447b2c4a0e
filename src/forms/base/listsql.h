#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>

namespace qv::forms {

// A piece of a WHERE clause with the values of its ":parameters". Parameter names need only be
// unique inside one condition: ListSql keeps the parts apart.
struct SqlCondition
{
    QString text;
    QVariantMap values;
    bool isEmpty() const { return text.trimmed().isEmpty(); }
};

// The SELECT of a list window, built from parts so that no part is ever pasted twice and every
// value stays bound. The base may carry its own WHERE, GROUP BY, ORDER BY and LIMIT; the
// own-records clause and the search condition are joined to the base's WHERE with AND.
//
//   SELECT ... FROM T WHERE <own records> AND ((<base WHERE>) AND (<search>) OR <shown record>...)
//   [GROUP BY ... HAVING ...] ORDER BY <setOrder() or the base's> [LIMIT ...]
//
// The own-records clause is a right: records kept in view after a save never lift it.
class ListSql
{
public:
    // The list's SELECT and the values of its own parameters (names kept as they are).
    void setBase(const QString &sql, const QVariantMap &values = {});
    QString base() const { return m_base; }
    QVariantMap baseValues() const { return m_baseValues; }

    // The parts come back as they were given; sql() and values() rename their parameters.

    // The rows this user may see (empty: every row). Setting it again replaces it.
    void setOwnRecordsClause(const SqlCondition &condition);
    SqlCondition ownRecordsClause() const { return m_own; }

    // The search of the list (empty: none). Setting it clears the records kept in view.
    void setSearchCondition(const SqlCondition &condition);
    SqlCondition searchCondition() const { return m_search; }

    // A record kept in view after a save although the base's WHERE or the search would hide it,
    // until the next search or clearShownRecords().
    void addShownRecord(const SqlCondition &condition);
    void clearShownRecords() { m_shown.clear(); }

    // The ORDER BY terms ("Nombre DESC, ID"; a leading "ORDER BY" is accepted); empty restores
    // the base's own order.
    void setOrder(const QString &order);
    // The order sql() ends with, without the words "ORDER BY"; empty when there is none.
    QString order() const;

    QString sql() const;
    // sql() without its ORDER BY, for a grid model that orders rows itself.
    QString sqlWithoutOrder() const;
    QVariantMap values() const;

private:
    // The base cut at its top-level clauses.
    struct Pieces
    {
        QString head;   // SELECT ... FROM ...
        QString where;  // condition of the base's WHERE, without the word
        QString middle; // GROUP BY ... HAVING ...
        QString order;  // terms of the base's ORDER BY, without the words
        QString tail;   // LIMIT / OFFSET ...
    };
    static Pieces split(const QString &sql);
    QString whereClause() const;
    QList<SqlCondition> shownRecords() const;
    QString build(bool withOrder) const;

    QString m_base;
    QVariantMap m_baseValues;
    Pieces m_pieces;
    SqlCondition m_own;
    SqlCondition m_search;
    QList<SqlCondition> m_shown;
    QString m_order;
};

} // namespace qv::forms
