#include "platform/data/dialect.h"

#include "platform/data/databaseerror.h"
#include "platform/data/postgresdialect.h"
#include "platform/data/sqlitedialect.h"
#include "platform/i18n/translate.h"

#include <QRegularExpression>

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

QVariant Dialect::fromDatabase(const QVariant &value, FieldType type) const
{
    // The common cases arrive in the right form already.
    const int id = value.metaType().id();
    if ((id == QMetaType::QString && (type == FieldType::String || type == FieldType::Memo))
        || (id == QMetaType::Double && type == FieldType::Float)
        || (id == QMetaType::LongLong && type == FieldType::LargeInt)
        || (id == QMetaType::Int && type == FieldType::Integer))
        return value.isNull() ? QVariant() : value;
    if (id == QMetaType::LongLong && type == FieldType::Integer && !value.isNull()) {
        const qlonglong n = value.toLongLong();
        if (n >= std::numeric_limits<int>::min() && n <= std::numeric_limits<int>::max())
            return int(n);
    }
    if (type == FieldType::DateTime && value.metaType().id() == QMetaType::QDateTime) {
        const QDateTime dt = value.toDateTime();
        if (dt.isValid() && dt.timeSpec() != Qt::LocalTime)
            return dt.toLocalTime();
    }
    return normalizedValue(type, value);
}

bool Dialect::isValidIdentifier(const QString &name)
{
    // Letters of any alphabet ("Año"), digits and underscores: what both servers take unquoted.
    static const QRegularExpression pattern(QStringLiteral("^[\\p{L}_][\\p{L}\\p{N}_]{0,62}$"));
    return pattern.match(name).hasMatch();
}

QString Dialect::checkedIdentifier(const QString &name)
{
    if (!isValidIdentifier(name))
        throw DatabaseError(qv::i18n::tr("El nombre \"%1\" no es un nombre válido de tabla o campo.").arg(name));
    return name;
}

} // namespace qv::data
