#include "platform/data/searchindex.h"

#include "platform/data/connection.h"
#include "platform/data/databaseerror.h"
#include "platform/data/dialect.h"

#include <QSqlQuery>

namespace qv::data {

namespace {

// Shorter texts have no trigram to look up.
constexpr int ShortestNarrowing = 3;

QString quoted(QString text)
{
    return QLatin1Char('\'') + text.replace(QLatin1Char('\''), QLatin1String("''")) + QLatin1Char('\'');
}

QString copyName(const SearchIndexColumns &c)
{
    return QStringLiteral("QVB_") + Dialect::checkedIdentifier(c.table);
}

QString recordStatement(const SearchIndexColumns &c)
{
    return QStringLiteral("INSERT INTO QV_BUSQUEDA (Tabla, Clave, Textos, Numeros) VALUES (%1, %2, %3, %4);")
        .arg(quoted(c.table), quoted(c.key), quoted(c.texts.join(QLatin1Char(','))), quoted(c.numbers.join(QLatin1Char(','))));
}

QStringList names(const QVariant &value)
{
    QStringList list = value.toString().split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (QString &name : list)
        name = Dialect::checkedIdentifier(name.trimmed());
    return list;
}

} // namespace

QString SearchIndex::document(const Dialect &dialect, const SearchIndexColumns &c, const QString &prefix)
{
    QStringList parts;
    for (const QString &column : c.texts)
        parts << QStringLiteral("coalesce(%1, '')").arg(dialect.foldedText(prefix + Dialect::checkedIdentifier(column)));
    for (const QString &column : c.numbers)
        parts << QStringLiteral("coalesce(%1, '')").arg(dialect.castToText(prefix + Dialect::checkedIdentifier(column)));
    return parts.join(QLatin1String(" || ' ' || "));
}

QStringList SearchIndex::createStatements(const Dialect &dialect, const SearchIndexColumns &c)
{
    const QString table = Dialect::checkedIdentifier(c.table);
    const QString copy = copyName(c);
    Dialect::checkedIdentifier(c.key);
    if (dialect.driver() == Driver::PostgreSQL) {
        // The trigram extension is trusted (a database owner may create it). It goes to the public
        // schema, which every account reads, else to the account's own; where it cannot be
        // created or used, the table simply gets no copy and searches read it as before. Its
        // operator class is named with its schema, wherever it lives.
        const QString create = QStringLiteral("CREATE INDEX %1 ON %2 USING gin ((%3) ").arg(copy, table, document(dialect, c));
        const QString body =
            QStringLiteral("DECLARE s text; BEGIN "
                           "IF NOT EXISTS (SELECT 1 FROM pg_extension WHERE extname = 'pg_trgm') THEN "
                           "BEGIN CREATE EXTENSION pg_trgm SCHEMA public; EXCEPTION WHEN OTHERS THEN "
                           "BEGIN CREATE EXTENSION pg_trgm; EXCEPTION WHEN OTHERS THEN NULL; END; END; END IF; "
                           "SELECT n.nspname INTO s FROM pg_opclass o JOIN pg_namespace n ON n.oid = o.opcnamespace "
                           "JOIN pg_am a ON a.oid = o.opcmethod WHERE o.opcname = 'gin_trgm_ops' AND a.amname = 'gin' LIMIT 1; "
                           "IF s IS NOT NULL THEN BEGIN "
                           "EXECUTE %1 || quote_ident(s) || '.gin_trgm_ops)'; %2 "
                           "EXCEPTION WHEN OTHERS THEN NULL; END; END IF; END")
                .arg(quoted(create), recordStatement(c));
        return {QStringLiteral("DO ") + quoted(body) + QLatin1Char(';')};
    }
    // One line per statement: the upgrade list ends a statement at a line ending in ";".
    const QString insertNew = QStringLiteral("INSERT INTO %1 (rowid, Texto) VALUES (new.rowid, %2);").arg(copy, document(dialect, c, QStringLiteral("new.")));
    const QString deleteOld = QStringLiteral("DELETE FROM %1 WHERE rowid = old.rowid;").arg(copy);
    return {
        QStringLiteral("CREATE VIRTUAL TABLE %1 USING fts5(Texto, tokenize = 'trigram');").arg(copy),
        QStringLiteral("INSERT INTO %1 (rowid, Texto) SELECT rowid, %2 FROM %3;").arg(copy, document(dialect, c), table),
        QStringLiteral("CREATE TRIGGER %1_ALTA AFTER INSERT ON %2 BEGIN %3 END;").arg(copy, table, insertNew),
        QStringLiteral("CREATE TRIGGER %1_CAMBIO AFTER UPDATE ON %2 BEGIN %3 %4 END;").arg(copy, table, deleteOld, insertNew),
        QStringLiteral("CREATE TRIGGER %1_BAJA AFTER DELETE ON %2 BEGIN %3 END;").arg(copy, table, deleteOld),
        recordStatement(c),
    };
}

std::optional<SearchIndexColumns> SearchIndex::of(Connection &connection, const QString &table)
{
    // Asked of the catalogue first: a failed statement would spoil a PostgreSQL transaction.
    const bool pg = connection.driver() == Driver::PostgreSQL;
    const QString recorded = pg ? QStringLiteral("SELECT COUNT(*) FROM information_schema.tables WHERE table_schema = "
                                                 "current_schema() AND table_name = 'qv_busqueda'")
                                : QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = 'QV_BUSQUEDA'");
    try {
        if (connection.selectValue(recorded).toInt() == 0)
            return std::nullopt;
        QSqlQuery &q = connection.execute(
            QStringLiteral("SELECT Tabla, Clave, Textos, Numeros FROM QV_BUSQUEDA WHERE UPPER(Tabla) = UPPER(:t)"),
            {{QStringLiteral("t"), table}});
        std::optional<SearchIndexColumns> found;
        if (q.next())
            found = SearchIndexColumns{Dialect::checkedIdentifier(q.value(0).toString()),
                                       Dialect::checkedIdentifier(q.value(1).toString()), names(q.value(2)), names(q.value(3))};
        q.finish();
        return found;
    } catch (const DatabaseError &e) {
        qWarning("The search copy of %s could not be read: %s", qPrintable(table), qPrintable(e.message()));
        return std::nullopt;
    }
}

QString SearchIndex::containsPattern(const QString &text)
{
    QString escaped = text;
    escaped.replace(QLatin1Char('\\'), QLatin1String("\\\\"))
        .replace(QLatin1Char('%'), QLatin1String("\\%"))
        .replace(QLatin1Char('_'), QLatin1String("\\_"));
    return QLatin1Char('%') + escaped + QLatin1Char('%');
}

QString SearchIndex::narrowing(const Dialect &dialect, const SearchIndexColumns &c, const QStringList &texts,
                               QVariantMap &values)
{
    if (texts.isEmpty())
        return {};
    for (const QString &text : texts)
        if (text.toUcs4().size() < ShortestNarrowing)
            return {};
    const QString table = Dialect::checkedIdentifier(c.table);
    const QString key = Dialect::checkedIdentifier(c.key);
    QString match;
    if (dialect.driver() == Driver::PostgreSQL) {
        // The very expression the index was built on, so the server finds it.
        QStringList likes;
        for (const QString &text : texts) {
            const QString name = QStringLiteral("qvb%1").arg(values.size());
            values.insert(name, containsPattern(text));
            likes << QStringLiteral("(%1) ILIKE :%2").arg(document(dialect, c), name);
        }
        match = likes.join(QLatin1String(" OR "));
    } else {
        // Each text a phrase of the full-text query: whatever it holds is taken literally.
        QStringList phrases;
        for (QString text : texts)
            phrases << QLatin1Char('"') + text.replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"');
        const QString name = QStringLiteral("qvb%1").arg(values.size());
        values.insert(name, phrases.join(QLatin1String(" OR ")));
        match = QStringLiteral("rowid IN (SELECT rowid FROM %1 WHERE %1 MATCH :%2)").arg(copyName(c), name);
    }
    return QStringLiteral("%1 IN (SELECT %1 FROM %2 WHERE %3)").arg(key, table, match);
}

} // namespace qv::data
