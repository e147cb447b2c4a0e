#include "platform/data/searchindex.h"

#include "platform/data/connection.h"
#include "platform/data/databaseerror.h"
#include "platform/data/dialect.h"

#include <QSqlQuery>

namespace qv::data {

namespace {

// Shorter texts have no trigram to look up.
constexpr int ShortestNarrowing = 3;

// Recorded as built at once (the server builds its index in the statement), or, with
// `pending`, as still to be filled by SearchCopyBuilder.
QString recordStatement(const SearchIndexColumns &c, bool pending)
{
    const QString texts = Dialect::quotedLiteral(c.texts.join(QLatin1Char(',')));
    const QString numbers = Dialect::quotedLiteral(c.numbers.join(QLatin1Char(',')));
    if (!pending)
        return QStringLiteral("INSERT INTO QV_BUSQUEDA (Tabla, Clave, Textos, Numeros) VALUES (%1, %2, %3, %4);")
            .arg(Dialect::quotedLiteral(c.table), Dialect::quotedLiteral(c.key), texts, numbers);
    return QStringLiteral("INSERT INTO QV_BUSQUEDA (Tabla, Clave, Textos, Numeros, Pendiente) VALUES (%1, %2, %3, %4, 1);")
        .arg(Dialect::quotedLiteral(c.table), Dialect::quotedLiteral(c.key), texts, numbers);
}

QStringList names(const QVariant &value)
{
    QStringList list = value.toString().split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (QString &name : list)
        name = Dialect::checkedIdentifier(name.trimmed());
    return list;
}

} // namespace

QString SearchIndex::copyName(const SearchIndexColumns &c)
{
    return QStringLiteral("QVB_") + Dialect::checkedIdentifier(c.table);
}

QString SearchIndex::rowsName(const SearchIndexColumns &c)
{
    return copyName(c) + QStringLiteral("_FILAS");
}

QString SearchIndex::document(const Dialect &dialect, const SearchIndexColumns &c)
{
    QStringList parts;
    for (const QString &column : c.texts)
        parts << QStringLiteral("coalesce(%1, '')").arg(dialect.foldedText(Dialect::checkedIdentifier(column)));
    for (const QString &column : c.numbers)
        parts << QStringLiteral("coalesce(%1, '')").arg(dialect.castToText(Dialect::checkedIdentifier(column)));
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
                .arg(Dialect::quotedLiteral(create), recordStatement(c, false));
        return {QStringLiteral("DO ") + Dialect::quotedLiteral(body) + QLatin1Char(';')};
    }
    // One line per statement: the upgrade list ends a statement at a line ending in ";".
    // The full-text table's row numbers are those of a table of its own whose integer key a dump
    // and reload (or VACUUM) keeps, beside the searched table's own key: the searched tables have
    // text keys, and their hidden row numbers may be renumbered.
    const QString rows = rowsName(c);
    QStringList statements{
        QStringLiteral("CREATE TABLE %1 (Fila INTEGER PRIMARY KEY, Clave UNIQUE, Texto TEXT);").arg(rows),
        QStringLiteral("CREATE VIRTUAL TABLE %1 USING fts5(Texto, content = '%2', content_rowid = 'Fila', tokenize = 'trigram');")
            .arg(copy, rows),
    };
    statements << noteChangesStatements(c) << recordStatement(c, true);
    return statements;
}

QString SearchIndex::changesName(const SearchIndexColumns &c)
{
    return copyName(c) + QStringLiteral("_CAMBIOS");
}

QStringList SearchIndex::noteChangesStatements(const SearchIndexColumns &c)
{
    // The triggers only note which keys were written: folding needs the program's own function,
    // which another SQLite tool does not have, and a trigger that calls it would stop that tool
    // from writing the table at all. A key is noted once, with no conflict that an outer
    // statement's own conflict clause (OR ABORT, OR FAIL) could turn into a failure.
    const QString table = Dialect::checkedIdentifier(c.table);
    const QString copy = copyName(c);
    const QString changes = changesName(c);
    const QString key = Dialect::checkedIdentifier(c.key);
    const auto note = [&](const QString &row, const QString &extra = {}) {
        return QStringLiteral("INSERT INTO %1 (Clave) SELECT %2.%3 WHERE %2.%3 IS NOT NULL%4 "
                              "AND NOT EXISTS (SELECT 1 FROM %1 WHERE Clave = %2.%3);")
            .arg(changes, row, key, extra);
    };
    QStringList watched{key};
    for (const QString &column : c.texts + c.numbers)
        watched << Dialect::checkedIdentifier(column);
    watched.removeDuplicates();
    return {
        QStringLiteral("DROP TRIGGER IF EXISTS %1_ALTA;").arg(copy),
        QStringLiteral("DROP TRIGGER IF EXISTS %1_CAMBIO;").arg(copy),
        QStringLiteral("DROP TRIGGER IF EXISTS %1_BAJA;").arg(copy),
        QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (Clave PRIMARY KEY) WITHOUT ROWID;").arg(changes),
        QStringLiteral("CREATE TRIGGER %1_ALTA AFTER INSERT ON %2 BEGIN %3 END;").arg(copy, table, note(QStringLiteral("new"))),
        QStringLiteral("CREATE TRIGGER %1_CAMBIO AFTER UPDATE OF %2 ON %3 BEGIN %4 %5 END;")
            .arg(copy, watched.join(QLatin1String(", ")), table, note(QStringLiteral("old")),
                 note(QStringLiteral("new"), QStringLiteral(" AND new.%1 IS NOT old.%1").arg(key))),
        QStringLiteral("CREATE TRIGGER %1_BAJA AFTER DELETE ON %2 BEGIN %3 END;").arg(copy, table, note(QStringLiteral("old"))),
    };
}

QStringList SearchIndex::foldStatements(const Dialect &dialect, const SearchIndexColumns &c, const QString &keys)
{
    const QString copy = copyName(c);
    const QString rows = rowsName(c);
    const QString key = Dialect::checkedIdentifier(c.key);
    return {
        QStringLiteral("INSERT INTO %1 (%1, rowid, Texto) SELECT 'delete', Fila, Texto FROM %2 WHERE Clave %3;").arg(copy, rows, keys),
        QStringLiteral("DELETE FROM %1 WHERE Clave %2;").arg(rows, keys),
        QStringLiteral("INSERT INTO %1 (Clave, Texto) SELECT %2, %3 FROM %4 WHERE %2 %5;")
            .arg(rows, key, document(dialect, c), Dialect::checkedIdentifier(c.table), keys),
        QStringLiteral("INSERT INTO %1 (rowid, Texto) SELECT Fila, Texto FROM %2 WHERE Clave %3;").arg(copy, rows, keys),
        QStringLiteral("DELETE FROM %1 WHERE Clave %2;").arg(changesName(c), keys),
    };
}

void SearchIndex::foldOwnWrites(Connection &connection, const SearchIndexColumns &c)
{
    // A temporary trigger is the connection's own: it may call the folding function, and the
    // keys this connection notes are folded (and forgotten) as they are noted.
    const QString trigger = copyName(c) + QStringLiteral("_PLEGAR");
    connection.execSQL(QStringLiteral("DROP TRIGGER IF EXISTS temp.%1").arg(trigger));
    const QStringList body = foldStatements(connection.dialect(), c, QStringLiteral("= new.Clave"));
    connection.execSQL(QStringLiteral("CREATE TEMP TRIGGER %1 AFTER INSERT ON main.%2 BEGIN %3 END")
                           .arg(trigger, changesName(c), body.join(QLatin1Char(' '))));
}

QStringList SearchIndex::dropStatements(const SearchIndexColumns &c)
{
    const QString copy = copyName(c);
    return {
        QStringLiteral("DROP TRIGGER IF EXISTS %1_ALTA;").arg(copy),
        QStringLiteral("DROP TRIGGER IF EXISTS %1_CAMBIO;").arg(copy),
        QStringLiteral("DROP TRIGGER IF EXISTS %1_BAJA;").arg(copy),
        QStringLiteral("DROP TABLE IF EXISTS %1;").arg(copy),
        QStringLiteral("DROP TABLE IF EXISTS %1;").arg(rowsName(c)),
        QStringLiteral("DROP TABLE IF EXISTS %1;").arg(changesName(c)),
        QStringLiteral("DELETE FROM QV_BUSQUEDA WHERE Tabla = %1;").arg(Dialect::quotedLiteral(Dialect::checkedIdentifier(c.table))),
    };
}

QString SearchIndex::copyRowsStatement(const Dialect &dialect, const SearchIndexColumns &c, bool fromStart)
{
    const QString key = Dialect::checkedIdentifier(c.key);
    return QStringLiteral("INSERT INTO %1 (Clave, Texto) SELECT %2, %3 FROM %4 WHERE %5%2 <= :hasta "
                          "AND NOT EXISTS (SELECT 1 FROM %1 WHERE Clave = %4.%2)")
        .arg(rowsName(c), key, document(dialect, c), Dialect::checkedIdentifier(c.table),
             fromStart ? QString() : key + QStringLiteral(" > :desde AND "));
}

SearchIndexColumns SearchIndex::fromRecord(const QVariant &table, const QVariant &key, const QVariant &texts,
                                         const QVariant &numbers)
{
    return {Dialect::checkedIdentifier(table.toString()), Dialect::checkedIdentifier(key.toString()), names(texts), names(numbers)};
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
            QStringLiteral("SELECT Tabla, Clave, Textos, Numeros FROM QV_BUSQUEDA WHERE UPPER(Tabla) = UPPER(:t) "
                           "AND COALESCE(Pendiente, :no) = :no"),
            {{QStringLiteral("t"), table}, {QStringLiteral("no"), false}});
        std::optional<SearchIndexColumns> found;
        if (q.next())
            found = fromRecord(q.value(0), q.value(1), q.value(2), q.value(3));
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
        // Rows written by another SQLite tool and not yet folded are kept too: the search's own
        // condition reads them.
        return QStringLiteral("%1 IN (SELECT Clave FROM %2 WHERE Fila IN (SELECT rowid FROM %3 WHERE %3 MATCH :%4) "
                              "UNION ALL SELECT Clave FROM %5)")
            .arg(key, rowsName(c), copyName(c), name, changesName(c));
    }
    return QStringLiteral("%1 IN (SELECT %1 FROM %2 WHERE %3)").arg(key, table, match);
}

} // namespace qv::data
