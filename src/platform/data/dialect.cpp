/*
 * Holds the SQL building, text folding, value conversion and name checks that the PostgreSQL and
 * SQLite dialects share. The backend classes supply type names and catalogue lists, which the
 * shared methods call through virtual functions. Names are checked and literals quoted here
 * because neither can be passed as a bound value.
 */
#include "platform/data/dialect.h"

#include "platform/data/databaseerror.h"
#include "platform/data/postgresdialect.h"
#include "platform/data/sqlitedialect.h"
#include "platform/i18n/translate.h"

#include <limits>

namespace qv::data {

std::unique_ptr<Dialect> Dialect::create(Driver driver)
{
    if (driver == Driver::PostgreSQL)
        return std::make_unique<PostgresDialect>();
    return std::make_unique<SqliteDialect>();
}

const QString &Dialect::accentedLetters()
{
    // Position matters: each letter's replacement stands at the same index in plainLetters(), so a
    // change to one string needs the same change in the other.
    static const QString letters = QStringLiteral("áàâäéèêëíìîïóòôöúùûüç");
    return letters;
}

const QString &Dialect::plainLetters()
{
    static const QString letters = QStringLiteral("aaaaeeeeiiiioooouuuuc");
    return letters;
}

QString Dialect::limitClause(qint64 rows, qint64 offset) const
{
    QString s = QStringLiteral(" LIMIT ") + QString::number(rows);
    // The offset is left out when it is zero or negative: (50, 100) gives " LIMIT 50 OFFSET 100",
    // (50, 0) just " LIMIT 50".
    if (offset > 0)
        s += QStringLiteral(" OFFSET ") + QString::number(offset);
    return s;
}

QString Dialect::concat(const QStringList &expressions) const
{
    return QLatin1Char('(') + expressions.join(QLatin1String(" || ")) + QLatin1Char(')');
}

QString Dialect::castToText(const QString &expression) const
{
    return QStringLiteral("CAST(") + expression + QStringLiteral(" AS ") + typeName(FieldType::Memo) + QLatin1Char(')');
}

QString Dialect::foldText(const QString &text)
{
    // Lower case comes first because the table holds no capitals: "PEÑÓN" becomes "peñón", then
    // "peñon", as ñ is not in the table.
    const QString lower = text.toLower();
    QString out;
    out.reserve(lower.size());
    for (const QChar c : lower) {
        const qsizetype i = accentedLetters().indexOf(c);
        out += i < 0 ? c : plainLetters().at(i);
    }
    return out;
}

bool Dialect::hasTable(Connection &connection, const QString &table) const
{
    const QStringList all = tables(connection);
    return std::any_of(all.begin(), all.end(),
                       [&](const QString &t) { return t.compare(table, Qt::CaseInsensitive) == 0; });
}

QVariant Dialect::converted(QVariant value, FieldType type) const
{
    const int id = value.metaType().id();
    // SQLite gives dates as their text.
    if (id == QMetaType::QString && type == FieldType::Date) {
        // Text that is no valid date falls through to normalizedValue().
        const QDate d = dateFromText(*static_cast<const QString *>(value.constData()));
        if (d.isValid())
            return d;
    }
    if (type == FieldType::DateTime && value.metaType().id() == QMetaType::QDateTime) {
        const QDateTime dt = value.toDateTime();
        // A UTC value of 10:00 comes back as 12:00 where local time is two hours ahead.
        if (dt.isValid() && dt.timeSpec() != Qt::LocalTime)
            return dt.toLocalTime();
    }
    return normalizedValue(type, value);
}

bool Dialect::isValidIdentifier(const QString &name)
{
    // Letters of any alphabet ("Año"), digits and underscores: what both servers take unquoted.
    // Checked by hand, not by a pattern: every name a dataset writes passes here.
    int count = 0;
    for (qsizetype i = 0; i < name.size(); ++i) {
        char32_t c = name.at(i).unicode();
        // A surrogate pair is read as one character and counts once towards the 63; a lone
        // surrogate is refused.
        if (QChar::isHighSurrogate(c) && i + 1 < name.size() && name.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(name.at(i), name.at(i + 1));
            ++i;
        } else if (QChar::isSurrogate(c))
            return false;
        // A number needs a character before it: "A1" passes, "1A" does not.
        const bool fits = c == U'_' || QChar::isLetter(c) || (count > 0 && QChar::isNumber(c));
        if (!fits || ++count > 63)
            return false;
    }
    return count > 0;
}

QString Dialect::checkedIdentifier(const QString &name)
{
    if (!isValidIdentifier(name))
        throw DatabaseError(qv::i18n::tr("El nombre \"%1\" no es un nombre válido de tabla o campo.").arg(name));
    return name;
}

QString Dialect::quotedLiteral(QString text)
{
    // Doubling keeps a quote inside the literal: it's becomes 'it''s'.
    return QLatin1Char('\'') + text.replace(QLatin1Char('\''), QLatin1String("''")) + QLatin1Char('\'');
}

} // namespace qv::data
