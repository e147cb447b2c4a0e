/*
 * Checks, words, stores and turns into SQL the conditions a user sets on a list's columns.
 * Conditions enter through add, directly or from restore, and it keeps only those whose column,
 * operator and values fit together; the other methods build on that. condition joins the pieces
 * made by conditionSql into one text and gathers their bound values in one map. setColumns must
 * come before add or restore, because both look columns up in m_columns. Most choices depend on
 * the Kind that kindOf gives a field type, not on the type itself.
 */
#include "forms/base/listfilter.h"

#include "forms/base/formhelpers.h"
#include "platform/data/dialect.h"
#include "platform/i18n/translate.h"

#include <QLocale>
#include <QUrl>

#include <array>

using qv::data::Dialect;
using qv::data::FieldType;

namespace qv::forms {

namespace {

// Field types grouped by how they are compared. None marks types without operators, so add refuses
// any condition on them.
enum class Kind { Text, Number, Date, Boolean, None };

Kind kindOf(FieldType type)
{
    switch (type) {
    case FieldType::String:
    case FieldType::Memo:
        return Kind::Text;
    case FieldType::Integer:
    case FieldType::LargeInt:
    case FieldType::Float:
    case FieldType::Decimal:
        return Kind::Number;
    case FieldType::Date:
    case FieldType::DateTime:
        return Kind::Date;
    case FieldType::Boolean:
        return Kind::Boolean;
    default:
        return Kind::None;
    }
}

// Whole numbers go through qlonglong, since a double cannot hold every 64-bit value exactly.
bool isWhole(FieldType type)
{
    return type == FieldType::Integer || type == FieldType::LargeInt;
}

// The names operators are kept under in a file: never translated.
constexpr std::array<std::pair<FilterOperator, const char *>, 11> StoredNames{{
    {FilterOperator::Contains, "contains"},
    {FilterOperator::StartsWith, "startsWith"},
    {FilterOperator::Equals, "equals"},
    {FilterOperator::NotContains, "notContains"},
    {FilterOperator::Greater, "greater"},
    {FilterOperator::Less, "less"},
    {FilterOperator::Between, "between"},
    {FilterOperator::Yes, "yes"},
    {FilterOperator::No, "no"},
    {FilterOperator::Empty, "empty"},
    {FilterOperator::NotEmpty, "notEmpty"},
}};

// Both this and operatorNamed search StoredNames, so a new FilterOperator needs an entry there:
// without one it is stored under an empty name and restore drops the condition.
QString storedName(FilterOperator op)
{
    for (const auto &[known, name] : StoredNames)
        if (known == op)
            return QString::fromLatin1(name);
    return {};
}

// Compared exactly, case included, unlike column names.
std::optional<FilterOperator> operatorNamed(const QString &name)
{
    for (const auto &[op, known] : StoredNames)
        if (name == QLatin1String(known))
            return op;
    return std::nullopt;
}

// A value in machine notation, as a file keeps it.
QString machineText(const QVariant &value, FieldType type)
{
    switch (kindOf(type)) {
    case Kind::Number:
        // QString::number ignores the locale, and the shortest form still reads back as the same
        // double, so 1500.4 is kept as "1500.4".
        return isWhole(type) ? QString::number(value.toLongLong())
                             : QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    case Kind::Date:
        return value.toDate().toString(Qt::ISODate);
    default:
        return value.toString();
    }
}

// Reverses machineText and also serves typedValue as a second reading. An invalid QVariant means
// unreadable, which add then treats as a missing value.
QVariant machineValue(const QString &text, FieldType type)
{
    bool ok = false;
    switch (kindOf(type)) {
    case Kind::Number: {
        const QVariant number = isWhole(type) ? QVariant(text.toLongLong(&ok)) : QVariant(text.toDouble(&ok));
        return ok ? number : QVariant();
    }
    case Kind::Date: {
        const QDate day = QDate::fromString(text, Qt::ISODate);
        return day.isValid() ? QVariant(day) : QVariant();
    }
    case Kind::Text:
        // An empty text is no value to compare with; the Empty operator serves that search.
        return text.isEmpty() ? QVariant() : QVariant(text);
    default:
        return {};
    }
}

QString valueWords(const QVariant &value, FieldType type)
{
    const QLocale locale;
    switch (kindOf(type)) {
    case Kind::Number:
        // Format 'f' keeps large numbers out of exponent notation in the words shown to the user.
        return isWhole(type) ? locale.toString(value.toLongLong())
                             : locale.toString(value.toDouble(), 'f', QLocale::FloatingPointShortest);
    case Kind::Date:
        return value.toDate().toString(QStringLiteral("dd/MM/yyyy"));
    default:
        return QStringLiteral("«") + value.toString() + QStringLiteral("»");
    }
}

// Only used for the two ends of Between, which operatorsFor offers for numbers and dates alone.
// Equal ends count as in order.
bool comesFirst(const QVariant &a, const QVariant &b, FieldType type)
{
    return kindOf(type) == Kind::Date ? a.toDate() <= b.toDate() : a.toDouble() <= b.toDouble();
}

// Makes the backslash the escape character of the LIKE tests below, so that a % or _ written after
// one in a pattern stands for itself.
const QLatin1String LikeEscape(" ESCAPE '\\'");

} // namespace

QList<FilterOperator> ListFilter::operatorsFor(FieldType type)
{
    using Op = FilterOperator;
    switch (kindOf(type)) {
    case Kind::Text:
        return {Op::Contains, Op::StartsWith, Op::Equals, Op::NotContains, Op::Empty, Op::NotEmpty};
    case Kind::Number:
    case Kind::Date:
        return {Op::Equals, Op::Greater, Op::Less, Op::Between, Op::Empty, Op::NotEmpty};
    case Kind::Boolean:
        return {Op::Yes, Op::No};
    case Kind::None:
        break;
    }
    return {};
}

QString ListFilter::operatorText(FilterOperator op, FieldType type)
{
    // Only Greater and Less read differently for dates ("es posterior a" instead of "es mayor
    // que").
    const bool date = kindOf(type) == Kind::Date;
    switch (op) {
    case FilterOperator::Contains:
        return qv::i18n::tr("contiene");
    case FilterOperator::StartsWith:
        return qv::i18n::tr("empieza por");
    case FilterOperator::Equals:
        return qv::i18n::tr("es igual a");
    case FilterOperator::NotContains:
        return qv::i18n::tr("no contiene");
    case FilterOperator::Greater:
        return date ? qv::i18n::tr("es posterior a") : qv::i18n::tr("es mayor que");
    case FilterOperator::Less:
        return date ? qv::i18n::tr("es anterior a") : qv::i18n::tr("es menor que");
    case FilterOperator::Between:
        return qv::i18n::tr("está entre");
    case FilterOperator::Yes:
        return qv::i18n::tr("es sí");
    case FilterOperator::No:
        return qv::i18n::tr("es no");
    case FilterOperator::Empty:
        return qv::i18n::tr("está vacío");
    case FilterOperator::NotEmpty:
        return qv::i18n::tr("no está vacío");
    }
    return {};
}

int ListFilter::valueCount(FilterOperator op)
{
    switch (op) {
    case FilterOperator::Between:
        return 2;
    case FilterOperator::Yes:
    case FilterOperator::No:
    case FilterOperator::Empty:
    case FilterOperator::NotEmpty:
        return 0;
    default:
        return 1;
    }
}

QVariant ListFilter::typedValue(const QString &typed, FieldType type)
{
    const QString text = typed.trimmed();
    const QLocale locale;
    bool ok = false;
    switch (kindOf(type)) {
    case Kind::Text:
        return text.isEmpty() ? QVariant() : QVariant(text);
    case Kind::Number:
        if (isWhole(type)) {
            const qlonglong whole = locale.toLongLong(text, &ok);
            // The locale's reading comes first and machine notation is tried only when it fails,
            // so a text both could read, such as one with a single point, means what the locale
            // says.
            return ok ? QVariant(whole) : machineValue(text, type);
        } else {
            const double number = locale.toDouble(text, &ok);
            return ok ? QVariant(number) : machineValue(text, type);
        }
    case Kind::Date: {
        const QDate day = typedDate(text);
        // typedDate takes the day-first forms; an ISO date like 2024-01-31 fails there and is read
        // by machineValue.
        return day.isValid() ? QVariant(day) : machineValue(text, type);
    }
    default:
        return {};
    }
}

std::optional<FilterColumn> ListFilter::column(const QString &field) const
{
    for (const FilterColumn &c : m_columns)
        if (c.field.compare(field, Qt::CaseInsensitive) == 0)
            return c;
    return std::nullopt;
}

bool ListFilter::add(const FilterCondition &condition)
{
    const std::optional<FilterColumn> c = column(condition.field);
    // The identifier check matters because the column name is written into the SQL text itself,
    // where it cannot be bound as a parameter.
    if (!c || !Dialect::isValidIdentifier(c->field) || !operatorsFor(c->type).contains(condition.op))
        return false;
    const int values = valueCount(condition.op);
    if ((values >= 1 && !condition.value.isValid()) || (values == 2 && !condition.value2.isValid()))
        return false;
    FilterCondition kept = condition;
    // Takes the column's own spelling, so "nombre" is kept as "NOMBRE" if the column is so named.
    kept.field = c->field;
    // Values the operator does not take are dropped, so a leftover from another operator never
    // stays in the condition.
    if (values < 2)
        kept.value2 = QVariant();
    if (values < 1)
        kept.value = QVariant();
    // BETWEEN matches nothing when its ends are reversed, so "between 20 and 5" is kept as 5 and
    // 20.
    if (values == 2 && !comesFirst(kept.value, kept.value2, c->type))
        std::swap(kept.value, kept.value2);
    // Appended without looking for an equal condition: adding the same one twice keeps both.
    m_conditions << kept;
    return true;
}

QString ListFilter::words(const FilterCondition &condition) const
{
    // setColumns leaves the conditions alone, so a column may no longer be offered; its field name
    // then serves as caption and its values read as text.
    const FilterColumn c = column(condition.field).value_or(FilterColumn{condition.field, condition.field});
    QString text = c.caption + QLatin1Char(' ') + operatorText(condition.op, c.type);
    const int values = valueCount(condition.op);
    if (values >= 1)
        text += QLatin1Char(' ') + valueWords(condition.value, c.type);
    if (values == 2)
        text += QLatin1Char(' ') + qv::i18n::tr("y") + QLatin1Char(' ') + valueWords(condition.value2, c.type);
    return text;
}

QString ListFilter::description() const
{
    QStringList parts;
    for (const FilterCondition &condition : m_conditions)
        parts << words(condition);
    return parts.join(QLatin1Char(' ') + qv::i18n::tr("y") + QLatin1Char(' '));
}

// With no conditions the text is empty. The position n gives each condition its own parameter
// names in the shared map.
SqlCondition ListFilter::condition(const Dialect &dialect, const std::optional<qv::data::SearchIndexColumns> &copy) const
{
    SqlCondition out;
    QStringList parts;
    // The parentheses are needed because some conditions contain OR: "A IS NULL OR A = ''" joined
    // bare with AND would bind the wrong way.
    for (int n = 0; n < m_conditions.size(); ++n)
        parts << QLatin1Char('(') + conditionSql(m_conditions.at(n), dialect, copy, n, out.values) + QLatin1Char(')');
    out.text = parts.join(QStringLiteral(" AND "));
    return out;
}

QString ListFilter::conditionSql(const FilterCondition &condition, const Dialect &dialect,
                                 const std::optional<qv::data::SearchIndexColumns> &copy, int n, QVariantMap &values) const
{
    // Relies on the column being in m_columns, as add checked when it took the condition.
    const FilterColumn c = *column(condition.field);
    const QString name = Dialect::checkedIdentifier(c.field);
    // Condition 0 binds qvf0, and qvf0b when it needs a second value; condition 1 uses qvf1 and
    // qvf1b. Names never clash between conditions.
    const QString first = QStringLiteral("qvf%1").arg(n);
    const QString second = first + QLatin1Char('b');
    // Records the value and returns its placeholder in one step, so a parameter cannot appear in
    // the SQL without its value.
    const auto bind = [&](const QString &parameter, const QVariant &value) -> QString {
        values.insert(parameter, value);
        return QLatin1Char(':') + parameter;
    };
    const Kind kind = kindOf(c.type);

    switch (condition.op) {
    case FilterOperator::Empty:
        // For text, NULL and the empty string both count as empty; other types only have NULL.
        return kind == Kind::Text ? QStringLiteral("%1 IS NULL OR %1 = ''").arg(name) : name + QStringLiteral(" IS NULL");
    case FilterOperator::NotEmpty:
        return kind == Kind::Text ? QStringLiteral("%1 IS NOT NULL AND %1 <> ''").arg(name) : name + QStringLiteral(" IS NOT NULL");
    case FilterOperator::Yes:
        return name + QStringLiteral(" = ") + bind(first, true);
    case FilterOperator::No:
        // A column never filled in counts as "no", so Yes and No together cover every row.
        return QStringLiteral("%1 IS NULL OR %1 = %2").arg(name, bind(first, false));
    default:
        break;
    }

    if (kind == Kind::Text) {
        // The value and the column are both folded, since folding only one side would make
        // accented or capital letters miss.
        const QString folded = Dialect::foldText(condition.value.toString());
        const QString pattern = qv::data::SearchIndex::containsPattern(folded);
        const QString foldedColumn = dialect.foldedText(name);
        QString test;
        switch (condition.op) {
        case FilterOperator::Contains:
            test = foldedColumn + QStringLiteral(" LIKE ") + bind(first, pattern) + LikeEscape;
            break;
        case FilterOperator::StartsWith:
            // Relies on the pattern opening with its wildcard: dropping that character ties the
            // match to the start, so "%ana%" becomes "ana%".
            test = foldedColumn + QStringLiteral(" LIKE ") + bind(first, pattern.mid(1)) + LikeEscape;
            break;
        case FilterOperator::Equals:
            test = foldedColumn + QStringLiteral(" = ") + bind(first, folded);
            break;
        default: // NotContains: a row without the text has none of it
            // NOT LIKE on NULL is neither true nor false and would lose the row, hence the IS NULL
            // part. It returns before the narrowing, which looks for rows that do hold the text.
            return QStringLiteral("%1 IS NULL OR %2 NOT LIKE %3%4").arg(name, foldedColumn, bind(first, pattern), LikeEscape);
        }
        // A text the search copy holds is looked for only among the rows the copy keeps.
        const bool copied = copy && copy->texts.contains(c.field, Qt::CaseInsensitive) && column(copy->key).has_value();
        // The narrowing may add its own parameters to values. It only reduces the rows looked at:
        // the test is still applied after it, and runs alone when the narrowing is empty.
        const QString narrowing = copied ? qv::data::SearchIndex::narrowing(dialect, *copy, {folded}, values) : QString();
        return narrowing.isEmpty() ? test : narrowing + QStringLiteral(" AND ") + test;
    }

    // Numbers compare as they are; days cover every time of the day.
    if (kind == Kind::Date) {
        const QDate day = condition.value.toDate();
        switch (condition.op) {
        case FilterOperator::Greater:
            // "After 31/01/2024" becomes >= 01/02/2024, so a row of 31/01 at 15:30 is left out.
            return name + QStringLiteral(" >= ") + bind(first, day.addDays(1));
        case FilterOperator::Less:
            return name + QStringLiteral(" < ") + bind(first, day);
        default: {
            const QDate last = condition.op == FilterOperator::Between ? condition.value2.toDate() : day;
            // The upper bound is the start of the next day: "equals 31/01/2024" covers >= 31/01
            // and < 01/02, and Between includes the whole of its last day.
            return QStringLiteral("%1 >= %2 AND %1 < %3").arg(name, bind(first, day), bind(second, last.addDays(1)));
        }
        }
    }
    // Only numbers get this far: texts and dates have returned above, and yes/no columns were
    // answered in the first switch.
    switch (condition.op) {
    case FilterOperator::Greater:
        return name + QStringLiteral(" > ") + bind(first, condition.value);
    case FilterOperator::Less:
        return name + QStringLiteral(" < ") + bind(first, condition.value);
    case FilterOperator::Between:
        return QStringLiteral("%1 BETWEEN %2 AND %3").arg(name, bind(first, condition.value), bind(second, condition.value2));
    default:
        return name + QStringLiteral(" = ") + bind(first, condition.value);
    }
}

// A date range is written like "ALTA,between,2024-01-01,2024-01-31". Percent-encoding turns commas
// and semicolons inside a value into %2C and %3B, so restore can split on both without harm, and
// leaves plain ASCII.
QString ListFilter::stored() const
{
    QStringList parts;
    for (const FilterCondition &condition : m_conditions) {
        const FieldType type = column(condition.field).value_or(FilterColumn{}).type;
        QStringList items{condition.field, storedName(condition.op)};
        const int values = valueCount(condition.op);
        for (const QVariant &value : QVariantList{condition.value, condition.value2}.mid(0, values))
            items << QString::fromLatin1(QUrl::toPercentEncoding(machineText(value, type)));
        parts << items.join(QLatin1Char(','));
    }
    return parts.join(QLatin1Char(';'));
}

void ListFilter::restore(const QString &stored)
{
    // Cleared first, so an empty stored text leaves no filter at all.
    m_conditions.clear();
    for (const QString &part : stored.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QStringList items = part.split(QLatin1Char(','));
        const std::optional<FilterColumn> c = column(items.value(0).trimmed());
        const std::optional<FilterOperator> op = operatorNamed(items.value(1).trimmed());
        // The exact item count is checked before items 2 and 3 are read: "between" needs four
        // items, "empty" just two.
        if (!c || !op || items.size() != 2 + valueCount(*op))
            continue;
        FilterCondition condition{c->field, *op, {}, {}};
        if (items.size() > 2)
            condition.value = machineValue(QUrl::fromPercentEncoding(items.at(2).toLatin1()), c->type);
        if (items.size() > 3)
            condition.value2 = machineValue(QUrl::fromPercentEncoding(items.at(3).toLatin1()), c->type);
        // Goes through add so a stored condition meets the same checks as a typed one; a refusal
        // simply leaves it out.
        add(condition);
    }
}

} // namespace qv::forms
