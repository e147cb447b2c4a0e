#pragma once

#include "forms/base/listsql.h"
#include "platform/data/fieldtype.h"
#include "platform/data/searchindex.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <optional>

namespace qv::data {
class Dialect;
}

namespace qv::forms {

// A column of a list that its filter may look at.
struct FilterColumn
{
    QString field;   // the column's name in the list's rows
    QString caption;
    qv::data::FieldType type = qv::data::FieldType::String;
};

enum class FilterOperator { Contains, StartsWith, Equals, NotContains, Greater, Less, Between, Yes, No, Empty, NotEmpty };

// One condition: a column, what it is compared by, and the values (typed as the column's
// values are read: text, a number, a date); `value2` is the upper end of Between.
struct FilterCondition
{
    QString field;
    FilterOperator op = FilterOperator::Contains;
    QVariant value;
    QVariant value2;
};

// The filter of a list's grid: conditions on its columns that all must hold, read as words
// ("Nombre contiene «ana» y Alta es posterior a 31/01/2024") and run on the server as a
// condition over the list's rows with every value bound. Texts are compared without regard to
// case or accents. Kept with the grid's layout as a text that reads the same under any locale.
class ListFilter
{
public:
    // The operators offered for a column of that type, in the order offered; none for values
    // no filter compares (pictures, times).
    static QList<FilterOperator> operatorsFor(qv::data::FieldType type);
    // The operator in words for a column of that type ("contiene", "es posterior a").
    static QString operatorText(FilterOperator op, qv::data::FieldType type);
    // The values the operator takes: none, one, or two (Between).
    static int valueCount(FilterOperator op);
    // A value typed for a column of that type (numbers and dates in the interface language's
    // notation, a date also as 31-12-2024); an invalid QVariant when it cannot be read.
    static QVariant typedValue(const QString &typed, qv::data::FieldType type);

    // The columns the filter may look at (the list's columns but those the user may not see).
    void setColumns(const QList<FilterColumn> &columns) { m_columns = columns; }
    QList<FilterColumn> columns() const { return m_columns; }
    std::optional<FilterColumn> column(const QString &field) const;

    // Adds a condition; false, with nothing added, when its column is not offered, the operator
    // does not fit the column or a value is missing.
    bool add(const FilterCondition &condition);
    void clear() { m_conditions.clear(); }
    bool isEmpty() const { return m_conditions.isEmpty(); }
    QList<FilterCondition> conditions() const { return m_conditions; }

    // The conditions in words, joined by "y"; empty without any.
    QString description() const;
    // The condition over the list's rows; `copy`, when the rows are those of a table with a
    // search copy (under the table's own column names), narrows text searches through it.
    SqlCondition condition(const qv::data::Dialect &dialect, const std::optional<qv::data::SearchIndexColumns> &copy) const;

    // The conditions as kept in a file: "field,operator,value[,value2]" separated by ";",
    // values percent-encoded in machine notation (2024-01-31, 1500.4).
    QString stored() const;
    // Replaces the conditions by those of a stored text; conditions on columns not offered now,
    // or that cannot be read, are passed over.
    void restore(const QString &stored);

private:
    QString words(const FilterCondition &condition) const;
    QString conditionSql(const FilterCondition &condition, const qv::data::Dialect &dialect,
                         const std::optional<qv::data::SearchIndexColumns> &copy, int n, QVariantMap &values) const;

    QList<FilterColumn> m_columns;
    QList<FilterCondition> m_conditions;
};

} // namespace qv::forms
