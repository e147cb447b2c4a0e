#include "core/schema/upgradetable.h"

#include "core/schema/documentdeletionrule.h"
#include "core/schema/schemacatalogue.h"
#include "core/schema/schemaseeds.h"
#include "core/schema/schematypes.h"
#include "platform/data/searchindex.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>

namespace qv::schema {

namespace {

QString readResource(const QString &path)
{
    initSchemaResources();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("embedded schema text %s is missing", qPrintable(path));
    return QString::fromUtf8(file.readAll());
}

// One insert per shipped (name, content) row whose name the table does not hold yet, so a
// database's own templates and scripts are never replaced. `head` is the insert up to its
// SELECT, which lists any fixed values before the name and the content.
QString seedsWhereMissing(const QString &table, const QString &head, const QList<QVariantList> &rows, Backend backend)
{
    QStringList statements;
    for (const QVariantList &row : rows) {
        const QString name = sqlLiteral(row.at(0), backend);
        statements << head + QStringLiteral("%1, %2 WHERE NOT EXISTS (SELECT 1 FROM %3 WHERE Nombre = %1);")
                                 .arg(name, sqlLiteral(row.at(1), backend), table);
    }
    return statements.join(QLatin1Char('\n'));
}

QString reportSeeds(Backend backend)
{
    return seedsWhereMissing(QStringLiteral("INFORMES"), QStringLiteral("INSERT INTO INFORMES (Idioma, Nombre, Informe) SELECT '', "),
                             shippedReports(), backend);
}

// Today's shipped content in place of an earlier shipped one, only in rows that still hold the
// earlier content exactly: a template or script the users changed (or one of their own) is never
// replaced.
QString updatesWhereUnchanged(const QString &table, const QString &column, const QList<QVariantList> &today,
                              const QList<QVariantList> &earlier, Backend backend)
{
    QHash<QString, QVariant> current;
    for (const QVariantList &row : today)
        current.insert(row.at(0).toString(), row.at(1));
    QStringList statements;
    for (const QVariantList &row : earlier) {
        const QString name = row.at(0).toString();
        if (!current.contains(name) || current.value(name) == row.at(1))
            continue;
        statements << QStringLiteral("UPDATE %1 SET %2 = %3 WHERE Nombre = %4 AND %2 = %5;")
                          .arg(table, column, sqlLiteral(current.value(name), backend), sqlLiteral(name, backend),
                               sqlLiteral(row.at(1), backend));
    }
    return statements.join(QLatin1Char('\n'));
}

QString reportUpdates(Backend backend)
{
    return updatesWhereUnchanged(QStringLiteral("INFORMES"), QStringLiteral("Informe"), shippedReports(),
                                 earlierShippedReports(), backend);
}

QList<QVariantList> scriptRows(const QList<QStringList> &scripts)
{
    QList<QVariantList> rows;
    for (const QStringList &row : scripts)
        rows << QVariantList{row.at(0), row.at(1)};
    return rows;
}

// Script texts never hold "$": the type tokens expanded afterwards would change them.
QString scriptUpdates(Backend backend)
{
    return updatesWhereUnchanged(QStringLiteral("SCRIPTS"), QStringLiteral("Script"), scriptRows(shippedScripts()),
                                 scriptRows(earlierShippedScripts()), backend);
}

// Script texts never hold "$": the type tokens expanded afterwards would change them.
QString scriptSeeds(Backend backend)
{
    return seedsWhereMissing(QStringLiteral("SCRIPTS"), QStringLiteral("INSERT INTO SCRIPTS (Nombre, Script) SELECT "),
                             scriptRows(shippedScripts()), backend);
}

// The searchable columns of the tables whose lists grow big, as they stood at the version that
// brought the search copies: later columns are searched the slow way until a version builds the
// copies again.
QList<qv::data::SearchIndexColumns> searchCopyColumns()
{
    constexpr int CopiedUpTo = 72;
    QList<qv::data::SearchIndexColumns> copies;
    for (const char *name : {"CLIENTES", "PROVEEDORES", "PRODUCTOS", "PRESUPUESTOS", "INGRESOS", "GASTOS", "INGRESOS_PROGRAMADOS"}) {
        const TableDef *table = SchemaCatalogue::instance().table(QString::fromLatin1(name));
        if (!table)
            qFatal("the search copy names unknown table %s", name);
        qv::data::SearchIndexColumns columns{table->name, {}, {}, {}};
        for (const ColumnDef &c : table->columns) {
            if (c.since > CopiedUpTo || c.optional || c.isProtected)
                continue;
            if (c.key)
                columns.key = c.name;
            if (c.type.startsWith(u"text"))
                columns.texts << c.name;
            else if (c.type == u"int" || c.type == u"float")
                columns.numbers << c.name;
        }
        copies << columns;
    }
    return copies;
}

// PostgreSQL's trigram indexes. SQLite's copies come with the version that keys them by the
// table's own key (below).
QString searchIndexes(Backend backend)
{
    if (backend != Backend::PostgreSQL)
        return {};
    QStringList statements;
    for (const qv::data::SearchIndexColumns &columns : searchCopyColumns())
        statements << qv::data::SearchIndex::createStatements(dialectFor(backend), columns);
    return statements.join(QLatin1Char('\n'));
}

// SQLite's copies, made anew whatever form an earlier version gave them, empty: SearchCopyBuilder
// fills them after the upgrade.
QString searchCopies(Backend backend)
{
    if (backend != Backend::SQLite)
        return {};
    QStringList statements;
    for (const qv::data::SearchIndexColumns &columns : searchCopyColumns())
        statements << qv::data::SearchIndex::dropStatements(columns) << qv::data::SearchIndex::createStatements(dialectFor(backend), columns);
    return statements.join(QLatin1Char('\n'));
}

// SQLite's copies made by an earlier form, whose triggers folded the text themselves: from now on
// they note the keys written instead, so other SQLite tools may write the tables.
QString searchCopyTriggers(Backend backend)
{
    if (backend != Backend::SQLite)
        return {};
    QStringList statements;
    for (const qv::data::SearchIndexColumns &columns : searchCopyColumns())
        statements << qv::data::SearchIndex::noteChangesStatements(columns);
    return statements.join(QLatin1Char('\n'));
}

// Replaces the macros that stand for whole statements: $create(TABLE), $banks, $scripts, $reports,
// $reportUpdates, $scriptUpdates, $searchIndexes, $searchCopies, $searchCopyTriggers and
// $documentDeletionRule.
QString expandMacros(const QString &text, Backend backend)
{
    static const QRegularExpression create(QStringLiteral("^\\$create\\((\\w+)\\);$"));
    QStringList out;
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        if (const auto m = create.match(line); m.hasMatch()) {
            const TableDef *table = SchemaCatalogue::instance().table(m.captured(1));
            if (!table)
                qFatal("the upgrade table creates unknown table %s", qPrintable(m.captured(1)));
            out << SchemaCatalogue::instance().createStatement(*table, backend);
        } else if (line == u"$banks") {
            out << insertStatements(QStringLiteral("BANCOS"), {QStringLiteral("ID_BANCOS"), QStringLiteral("Nombre"), QStringLiteral("BIC")},
                                    seedRows(SeedList::Bancos), backend);
        } else if (line == u"$scripts") {
            out << scriptSeeds(backend);
        } else if (line == u"$reports") {
            out << reportSeeds(backend);
        } else if (line == u"$reportUpdates") {
            out << reportUpdates(backend);
        } else if (line == u"$scriptUpdates") {
            out << scriptUpdates(backend);
        } else if (line == u"$searchIndexes") {
            out << searchIndexes(backend);
        } else if (line == u"$searchCopies") {
            out << searchCopies(backend);
        } else if (line == u"$searchCopyTriggers") {
            out << searchCopyTriggers(backend);
        } else if (line == u"$documentDeletionRule") {
            out << DocumentDeletionRule::createStatements(backend).join(QLatin1Char('\n'));
        } else {
            out << line;
        }
    }
    return out.join(QLatin1Char('\n'));
}

} // namespace

QStringList UpgradeRow::statements() const
{
    return UpgradeTable::splitStatements(sql);
}

UpgradeTable UpgradeTable::forBackend(Backend backend)
{
    static const QRegularExpression header(QStringLiteral("^-- version (\\d+) (\\d{4}-\\d{2}-\\d{2})$"));
    UpgradeTable table;
    QStringList body;
    auto finish = [&] {
        if (!table.m_rows.isEmpty())
            table.m_rows.last().sql = expandTokens(expandMacros(body.join(QLatin1Char('\n')), backend), backend);
        body.clear();
    };
    for (const QString &line : readResource(QStringLiteral(":/schema/upgrades.sql")).split(QLatin1Char('\n'))) {
        if (const auto m = header.match(line); m.hasMatch()) {
            finish();
            table.m_rows << UpgradeRow{m.captured(1).toInt(), QDate::fromString(m.captured(2), Qt::ISODate), {}};
        } else if (!line.startsWith(u"--") && !line.startsWith(QLatin1Char('#')) && !table.m_rows.isEmpty()) {
            body << line;
        }
    }
    finish();
    return table;
}

UpgradeTable UpgradeTable::upTo(int version) const
{
    QList<UpgradeRow> rows;
    for (const UpgradeRow &row : m_rows) {
        if (row.version <= version)
            rows << row;
    }
    return UpgradeTable(rows);
}

int UpgradeTable::lastVersion() const
{
    return m_rows.isEmpty() ? 0 : m_rows.last().version;
}

QList<UpgradeRow> UpgradeTable::pendingRows(int currentVersion) const
{
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        if (m_rows.at(i).version == currentVersion)
            return m_rows.mid(i + 1);
    }
    return {};
}

std::optional<UpgradeRow> UpgradeTable::nextRow(int currentVersion) const
{
    const QList<UpgradeRow> pending = pendingRows(currentVersion);
    if (pending.isEmpty())
        return std::nullopt;
    return pending.first();
}

QStringList UpgradeTable::splitStatements(const QString &sql)
{
    static const QRegularExpression lineBreak(QStringLiteral("\\r\\n|\\n|\\r"));
    QStringList statements;
    QString statement;
    for (const QString &line : sql.split(lineBreak)) {
        statement += line;
        if (statement.endsWith(QLatin1Char(';'))) {
            statements << statement;
            statement = QStringLiteral("\n\n");
        } else {
            statement += QLatin1Char('\n');
        }
    }
    return statements;
}

} // namespace qv::schema
