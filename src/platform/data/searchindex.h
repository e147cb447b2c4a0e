#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

namespace qv::data {

class Connection;
class Dialect;

// A folded copy of the searchable columns of a big table that a search finds rows by without
// folding every row of the table: on SQLite a trigram full-text table fed from the keys its
// triggers note, on PostgreSQL a trigram index over the folded text (when the server has the
// trigram extension).
// QV_BUSQUEDA records, per table, which columns the copy holds, so a search over other columns
// (user-defined ones, names looked up in other tables) still reads them the slow way.
//
// The copy only narrows: a row it keeps may still not match, and the search's own condition
// decides. A row whose columns match is always kept.
struct SearchIndexColumns
{
    QString table;
    QString key;          // the table's single key column
    QStringList texts;    // folded in the copy
    QStringList numbers;  // in the copy as their text
};

class SearchIndex
{
public:
    // The statements that make the copy of one table, keep it up to date and record it in
    // QV_BUSQUEDA. PostgreSQL builds its index from the rows the table has at once; on SQLite the
    // copy is recorded as pending, and SearchCopyBuilder fills it in short steps.
    static QStringList createStatements(const Dialect &dialect, const SearchIndexColumns &columns);

    // SQLite: the statements that make the copy's triggers note the keys of the rows written in
    // the table of changes (changesName) instead of folding them, so any SQLite tool may write
    // the table; SearchCopyBuilder folds what is noted, and a connection that called
    // foldOwnWrites folds its own writes at once. Replace the triggers of an earlier form.
    static QStringList noteChangesStatements(const SearchIndexColumns &columns);

    // SQLite: the statements that fold the rows whose key satisfies `keys` ("= new.Clave",
    // "IN (SELECT ...)") into the copy anew, dropping the copied rows of keys the table no longer
    // has, and forget those keys in the table of changes.
    static QStringList foldStatements(const Dialect &dialect, const SearchIndexColumns &columns, const QString &keys);

    // SQLite: from now on, the keys this connection notes are folded as they are noted (a
    // temporary trigger of the connection's own; it ends with the connection).
    static void foldOwnWrites(Connection &connection, const SearchIndexColumns &columns);

    // SQLite: the statements that remove a table's copy, whatever form it has, and its record.
    static QStringList dropStatements(const SearchIndexColumns &columns);

    // SQLite: copies the rows of `columns.table` whose key is after :desde (unless `fromStart`)
    // and up to :hasta, leaving out those the copy already has.
    static QString copyRowsStatement(const Dialect &dialect, const SearchIndexColumns &columns, bool fromStart);

    // SQLite: the full-text table, and the table of the copied rows it numbers by "Fila".
    static QString copyName(const SearchIndexColumns &columns);
    static QString rowsName(const SearchIndexColumns &columns);
    // SQLite: the keys written since they were last folded ("Clave", the table's key).
    static QString changesName(const SearchIndexColumns &columns);

    // A copy as QV_BUSQUEDA records it (Tabla, Clave, Textos, Numeros); names checked.
    static SearchIndexColumns fromRecord(const QVariant &table, const QVariant &key, const QVariant &texts,
                                         const QVariant &numbers);

    // The copy of a table, none when the database has none (or no QV_BUSQUEDA at all), or while
    // it is still being filled.
    static std::optional<SearchIndexColumns> of(Connection &connection, const QString &table);

    // The text as a LIKE pattern that finds it anywhere (escape character "\"): its own "%", "_"
    // and "\" match themselves.
    static QString containsPattern(const QString &text);

    // A condition on the list's key that keeps the rows of `columns.table` whose copy holds one
    // of the texts (already folded as the columns are), its values added to `values`. Empty when
    // the copy cannot narrow: a text shorter than three letters.
    static QString narrowing(const Dialect &dialect, const SearchIndexColumns &columns, const QStringList &texts,
                             QVariantMap &values);

private:
    // The copied text of a row: the columns one after another.
    static QString document(const Dialect &dialect, const SearchIndexColumns &columns);
};

} // namespace qv::data
