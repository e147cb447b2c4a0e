/*
 * Reads the embedded table description into tables and columns, and answers questions about names,
 * types and creation SQL from it. instance() parses the text once and keeps it for the life of the
 * program; parse() goes line by line, handing table lines to parseTable and column lines to
 * parseColumn. Lookups ignore case and return the spelling of the description. createStatement
 * rebuilds a table as it was when created, leaving later columns to the upgrades.
 */
#include "core/schema/schemacatalogue.h"

#include <QFile>
#include <QRegularExpression>

namespace qv::schema {

namespace {

bool isKnownType(const QString &type)
{
    // A type counts as known when sqlType has a PostgreSQL form for it.
    return !sqlType(type, Backend::PostgreSQL).isEmpty();
}

QVariant parseDefault(const QString &text, const QString &type, bool *ok)
{
    *ok = true;
    // Quotes are tested before the type, so '5' stays text even on an int column. A backslash
    // followed by n becomes a line break, since a description line cannot hold one.
    if (text.startsWith(QLatin1Char('\'')) && text.endsWith(QLatin1Char('\'')) && text.size() >= 2) {
        QString value = text.mid(1, text.size() - 2);
        value.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
        return value;
    }
    if (text == u"true" || text == u"false")
        return text == u"true";
    // An unquoted default must be a number that fits the column's type; on other types it is an
    // error.
    if (type == u"int")
        return text.toInt(ok);
    if (type == u"float")
        return text.toDouble(ok);
    *ok = false;
    return {};
}

// "Column type [was:type] [@version] [key] [notnull] [protected] [optional] [= default]"
bool parseColumn(const QString &line, ColumnDef *column, QString *error)
{
    QString head = line;
    QString defaultText;
    // The default is cut off before the words are split, so it may hold spaces: "Nombre text(40)
    // @18 = 'a b'" gives the head "Nombre text(40) @18" and the default 'a b'. The equals sign
    // needs a space on each side.
    if (const qsizetype eq = line.indexOf(QStringLiteral(" = ")); eq >= 0) {
        head = line.left(eq);
        defaultText = line.mid(eq + 3).trimmed();
    }
    const QStringList words = head.simplified().split(QLatin1Char(' '));
    if (words.size() < 2 || !isKnownType(words.at(1))) {
        *error = QStringLiteral("column without a known type");
        return false;
    }
    column->name = words.at(0);
    column->type = words.at(1);
    // The words may come in any order. A was: with an unknown type matches no branch and ends as
    // an unknown word.
    for (const QString &word : words.mid(2)) {
        if (word.startsWith(u"was:") && isKnownType(word.mid(4)))
            column->baselineType = word.mid(4);
        else if (word.startsWith(QLatin1Char('@')))
            column->since = word.mid(1).toInt();
        else if (word == u"key")
            column->key = true;
        else if (word == u"notnull")
            column->notNull = true;
        else if (word == u"protected")
            column->isProtected = true;
        else if (word == u"optional")
            column->optional = true;
        else {
            *error = QStringLiteral("unknown word \"%1\"").arg(word);
            return false;
        }
    }
    if (!defaultText.isEmpty()) {
        bool ok = false;
        column->defaultValue = parseDefault(defaultText, column->type, &ok);
        if (!ok) {
            *error = QStringLiteral("bad default \"%1\"").arg(defaultText);
            return false;
        }
    }
    return true;
}

// "table NAME [@version] [key(A,B)]"
bool parseTable(const QString &line, TableDef *table, QString *error)
{
    // "table X @18 key(A,B)" gives since 18 and the key columns A and B. Without a version the
    // capture is empty and toInt() gives 0, the baseline. The key list allows no spaces.
    static const QRegularExpression re(QStringLiteral("^table\\s+(\\w+)(?:\\s+@(\\d+))?(?:\\s+key\\(([\\w,]+)\\))?\\s*$"));
    const auto m = re.match(line);
    if (!m.hasMatch()) {
        *error = QStringLiteral("malformed table line");
        return false;
    }
    table->name = m.captured(1);
    table->since = m.captured(2).toInt();
    if (m.hasCaptured(3))
        table->keyColumns = m.captured(3).split(QLatin1Char(','));
    return true;
}

QString columnClause(const ColumnDef &column, const QString &type, Backend backend, bool inlineKey)
{
    QString clause = column.name + QLatin1Char(' ') + sqlType(type, backend);
    // An identity column takes its whole definition from sqlType, so nothing is added for key or
    // notnull.
    if (type == u"identity")
        return clause;
    // A table takes only one PRIMARY KEY, so with a composite key the clause is left to the end of
    // the statement. NOT NULL is still written out, because SQLite lets most primary key columns
    // hold NULL.
    if (column.key && inlineKey)
        clause += QStringLiteral(" PRIMARY KEY");
    if (column.key || column.notNull)
        clause += QStringLiteral(" NOT NULL");
    return clause;
}

} // namespace

QMetaType::Type ColumnDef::valueType() const
{
    if (type == u"int" || type == u"identity")
        return QMetaType::Int;
    if (type == u"float")
        return QMetaType::Double;
    if (type == u"bool")
        return QMetaType::Bool;
    if (type == u"datetime")
        return QMetaType::QDateTime;
    if (type == u"blob")
        return QMetaType::QByteArray;
    // Both text and text(n) end here.
    return QMetaType::QString;
}

const ColumnDef *TableDef::column(QStringView name) const
{
    for (const ColumnDef &c : columns) {
        if (name.compare(c.name, Qt::CaseInsensitive) == 0)
            return &c;
    }
    return nullptr;
}

const SchemaCatalogue &SchemaCatalogue::instance()
{
    // A missing or malformed description stops the program, so callers never get a catalogue
    // emptied by an error.
    static const SchemaCatalogue catalogue = [] {
        initSchemaResources();
        QFile file(QStringLiteral(":/schema/tables.txt"));
        if (!file.open(QIODevice::ReadOnly))
            qFatal("the embedded table description is missing");
        QString error;
        SchemaCatalogue parsed = parse(QString::fromUtf8(file.readAll()), &error);
        if (!error.isEmpty())
            qFatal("the embedded table description is malformed: %s", qPrintable(error));
        return parsed;
    }();
    return catalogue;
}

SchemaCatalogue SchemaCatalogue::parse(const QString &text, QString *error)
{
    SchemaCatalogue catalogue;
    const QStringList lines = text.split(QLatin1Char('\n'));
    QString lineError;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString &raw = lines.at(i);
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        bool ok = false;
        // Indentation decides the kind of line: text at the very start is a table, indented text a
        // column of the last table read. The raw line is tested because trimming removes the
        // indent, and it cannot be empty here.
        if (!raw.at(0).isSpace()) {
            TableDef table;
            ok = parseTable(line, &table, &lineError);
            if (ok)
                catalogue.m_tables << table;
        } else if (!catalogue.m_tables.isEmpty()) {
            ColumnDef column;
            ok = parseColumn(line, &column, &lineError);
            // A column without a version takes its table's. In a table @18, a plain column gets 18
            // and is created with it, while one marked @42 waits for that upgrade.
            if (ok && column.since == 0)
                column.since = catalogue.m_tables.last().since;
            // The lookup ignores case, so Nombre and NOMBRE count as the same column.
            if (ok && catalogue.m_tables.last().column(column.name)) {
                lineError = QStringLiteral("column listed twice");
                ok = false;
            }
            if (ok)
                catalogue.m_tables.last().columns << column;
        } else {
            lineError = QStringLiteral("column outside a table");
        }
        if (!ok) {
            // Lines are counted from 1 in the message. The error pointer may be null, and the
            // tables read so far are dropped.
            if (error)
                *error = QStringLiteral("line %1: %2").arg(i + 1).arg(lineError);
            return {};
        }
    }
    if (error)
        error->clear();
    return catalogue;
}

const TableDef *SchemaCatalogue::table(QStringView name) const
{
    for (const TableDef &t : m_tables) {
        if (name.compare(t.name, Qt::CaseInsensitive) == 0)
            return &t;
    }
    return nullptr;
}

QString SchemaCatalogue::canonicalTableName(QStringView name) const
{
    const TableDef *t = table(name);
    return t ? t->name : QString();
}

QString SchemaCatalogue::canonicalColumnName(QStringView tableName, QStringView columnName) const
{
    const TableDef *t = table(tableName);
    // An unknown table and an unknown column both give an empty string.
    const ColumnDef *c = t ? t->column(columnName) : nullptr;
    return c ? c->name : QString();
}

QMap<QString, QStringList> SchemaCatalogue::tableColumns() const
{
    QMap<QString, QStringList> result;
    for (const TableDef &t : m_tables) {
        // Taking the reference creates the entry, so a table with only optional columns still
        // appears, with an empty list.
        QStringList &names = result[t.name];
        for (const ColumnDef &c : t.columns) {
            if (!c.optional)
                names << c.name;
        }
    }
    return result;
}

QString SchemaCatalogue::createStatement(const TableDef &table, Backend backend) const
{
    QStringList clauses;
    for (const ColumnDef &c : table.columns) {
        // Equal versions mean the column was born with the table; any other is added by its own
        // upgrade.
        if (c.optional || c.since != table.since)
            continue;
        // For "text(60) was:text(40)" PostgreSQL creates 40 and SQLite 60.
        const QString type = backend == Backend::PostgreSQL && !c.baselineType.isEmpty() ? c.baselineType : c.type;
        clauses << columnClause(c, type, backend, table.keyColumns.isEmpty());
    }
    if (!table.keyColumns.isEmpty())
        clauses << QStringLiteral("PRIMARY KEY (%1)").arg(table.keyColumns.join(QStringLiteral(", ")));
    return QStringLiteral("CREATE TABLE %1 (\n  %2\n);").arg(table.name, clauses.join(QStringLiteral(",\n  ")));
}

QMap<QString, QStringList> schemaTables()
{
    return SchemaCatalogue::instance().tableColumns();
}

} // namespace qv::schema
