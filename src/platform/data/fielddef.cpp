/*
 * Turns a declared SQL type into a field description: known word parts in the upper-cased text
 * choose the type, and the parentheses give size and scale. Unknown types, and character types
 * without a usable length, become Memo.
 */
#include "platform/data/fielddef.h"

#include <QRegularExpression>

namespace qv::data {

namespace {

// Expects upper case. The order of the tests matters: "BIGINT" also contains "INT", and "DATETIME"
// contains both "DATE" and "TIME".
FieldType typeOfDeclaration(const QString &t)
{
    auto has = [&t](const char *s) { return t.contains(QLatin1String(s)); };
    if (has("BIGINT") || has("INT8") || has("BIGSERIAL"))
        return FieldType::LargeInt;
    if (has("INT") || has("SERIAL"))
        return FieldType::Integer;
    if (has("BOOL") || t == QLatin1String("BIT"))
        return FieldType::Boolean;
    if (has("DECIMAL") || has("NUMERIC") || has("MONEY"))
        return FieldType::Decimal;
    if (has("REAL") || has("FLOA") || has("DOUB"))
        return FieldType::Float;
    if (has("DATETIME") || has("TIMESTAMP"))
        return FieldType::DateTime;
    if (has("DATE"))
        return FieldType::Date;
    if (has("TIME"))
        return FieldType::Time;
    if (has("BLOB") || has("BINARY") || has("BYTEA") || has("IMAGE"))
        return FieldType::Blob;
    if (has("CHAR"))
        return FieldType::String;
    return FieldType::Memo;
}

} // namespace

FieldDef fieldDefFromDeclaration(const QString &name, const QString &declaredType)
{
    FieldDef def;
    def.name = name;
    const QString t = declaredType.trimmed().toUpper();
    def.type = typeOfDeclaration(t);
    static const QRegularExpression sizes(QStringLiteral("\\(\\s*(\\d+)\\s*(?:,\\s*(\\d+)\\s*)?\\)"));
    const QRegularExpressionMatch m = sizes.match(t);
    // "DECIMAL(10,2)" gives size 10 and scale 2; in "VARCHAR(50)" the second capture is empty and
    // toInt() makes it 0.
    if (m.hasMatch()) {
        def.size = m.captured(1).toInt();
        def.scale = m.captured(2).toInt();
    }
    if (def.type == FieldType::String && (def.size <= 0 || t.contains(QLatin1String("MAX"))))
        def.type = FieldType::Memo;
    return def;
}

} // namespace qv::data
