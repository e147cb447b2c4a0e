/*
 * Turns backend-neutral schema texts and values into SQL for SQLite or PostgreSQL. A text passes
 * line by line through expandTokens, which takes type spellings from sqlType, which in turn asks
 * the dialect held by dialectFor; sqlLiteral writes single values on its own. The output is
 * organised in lines because UpgradeTable::splitStatements later ends a statement at a line whose
 * last character is a semicolon.
 */
#include "core/schema/schematypes.h"

#include "platform/data/dialect.h"

#include <QLocale>
#include <QRegularExpression>
#include <QStringList>

#include <memory>

// Q_INIT_RESOURCE cannot be used inside a namespace, so this wrapper has to stay at global scope.
static void initSchemaQrc()
{
    Q_INIT_RESOURCE(schema);
}

namespace qv::schema {

void initSchemaResources()
{
    static const bool done = (initSchemaQrc(), true);
    Q_UNUSED(done);
}

const qv::data::Dialect &dialectFor(Backend backend)
{
    // Both dialects are built on the first call and live until the program ends, so the returned
    // reference stays valid.
    static const std::unique_ptr<qv::data::Dialect> sqlite = qv::data::Dialect::create(Backend::SQLite);
    static const std::unique_ptr<qv::data::Dialect> postgres = qv::data::Dialect::create(Backend::PostgreSQL);
    return backend == Backend::PostgreSQL ? *postgres : *sqlite;
}

QString sqlType(QStringView neutralType, Backend backend)
{
    using qv::data::FieldType;
    const qv::data::Dialect &dialect = dialectFor(backend);
    const QString type = neutralType.trimmed().toString().toLower();
    static const QRegularExpression sized(QStringLiteral("^text\\((\\d+)\\)$"));
    if (const auto m = sized.match(type); m.hasMatch())
        return dialect.typeName(FieldType::String, m.captured(1).toInt());
    if (type == u"text")
        return dialect.typeName(FieldType::Memo);
    if (type == u"int")
        return dialect.typeName(FieldType::Integer);
    if (type == u"float")
        return dialect.typeName(FieldType::Float);
    if (type == u"bool")
        return dialect.typeName(FieldType::Boolean);
    if (type == u"datetime")
        return dialect.typeName(FieldType::DateTime);
    if (type == u"blob")
        return dialect.typeName(FieldType::Blob);
    if (type == u"identity")
        return dialect.identityColumn();
    return {};
}

QString sqlLiteral(const QVariant &value, Backend backend)
{
    // In Qt 6 a variant holding a null QString is not itself null, so such a text becomes '' and
    // not NULL.
    if (value.isNull())
        return QStringLiteral("NULL");
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    case QMetaType::Int:
    case QMetaType::LongLong:
        return QString::number(value.toLongLong());
    case QMetaType::Double:
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    case QMetaType::QByteArray: {
        const QString hex = QString::fromLatin1(value.toByteArray().toHex());
        return backend == Backend::PostgreSQL ? QStringLiteral("decode('%1', 'hex')").arg(hex)
                                              : QStringLiteral("X'%1'").arg(hex);
    }
    default:
        break;
    }
    QString text = value.toString();
    // Quotes are doubled before line breaks are replaced, since the replacement brings quotes of
    // its own that must stay single: a'b, a line feed and c become 'a''b' || char(10) || 'c' on
    // SQLite.
    text.replace(QLatin1Char('\''), QStringLiteral("''"));
    // A line break would end a line of the statement text; it travels as a character code instead.
    const QString nl = backend == Backend::PostgreSQL ? QStringLiteral("' || chr(10) || '")
                                                       : QStringLiteral("' || char(10) || '");
    text.replace(QLatin1Char('\n'), nl);
    return QLatin1Char('\'') + text + QLatin1Char('\'');
}

QString expandTokens(const QString &neutralSql, Backend backend)
{
    const bool pg = backend == Backend::PostgreSQL;
    // The sized form stands before plain text, or $text(40) would match as $text and leave (40)
    // behind. The lookahead keeps $int from matching the start of a longer word such as $integer.
    static const QRegularExpression token(QStringLiteral("\\$(text\\(\\d+\\)|text|int|float|bool|datetime|blob|identity|true|false|nl)(?![A-Za-z0-9_])"));
    static const QRegularExpression alter(QStringLiteral("^\\$alter\\((\\w+),\\s*(\\w+),\\s*([\\w()]+)\\);$"));
    QStringList lines;
    for (QString line : neutralSql.split(QLatin1Char('\n'))) {
        // An $alter must fill its line without a database prefix, because this test runs before
        // prefixes are removed. Each statement the dialect returns gets its semicolon here; an
        // empty list drops the line.
        if (const auto m = alter.match(line); m.hasMatch()) {
            for (const QString &statement : dialectFor(backend).alterColumnType(m.captured(1), m.captured(2), sqlType(m.captured(3), backend)))
                lines << statement + QLatin1Char(';');
            continue;
        }
        if (line.startsWith(u"@pg ")) {
            if (!pg)
                continue;
            line.remove(0, 4);
        } else if (line.startsWith(u"@sqlite ")) {
            if (pg)
                continue;
            line.remove(0, 8);
        }
        // The gaps between tokens and their replacements are copied into a new string, so inserted
        // text is not scanned for tokens again.
        QString out;
        qsizetype from = 0;
        for (auto it = token.globalMatch(line); it.hasNext();) {
            const auto m = it.next();
            out += QStringView(line).mid(from, m.capturedStart() - from);
            const QString word = m.captured(1);
            if (word == u"true")
                out += QStringLiteral("TRUE");
            else if (word == u"false")
                out += QStringLiteral("FALSE");
            else if (word == u"nl")
                out += pg ? QStringLiteral("chr(10)") : QStringLiteral("char(10)");
            else
                out += sqlType(word, backend);
            from = m.capturedEnd();
        }
        out += QStringView(line).mid(from);
        lines << out;
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace qv::schema
