#pragma once

#include "platform/data/backgroundreader.h"
#include "platform/data/fieldtype.h"

#include <QList>
#include <QString>

#include <optional>

namespace qv::data {
class Connection;
}

namespace qv::forms {

class ListSql;

// A column of a list that a search may look at.
struct SearchField
{
    QString name;         // the field name of the list's SQL
    QString displayLabel; // the column's caption
    bool visible = true;
    // The grid model's fieldType(); none: the search reads it from the list's SQL (one more
    // statement on the server).
    std::optional<qv::data::FieldType> type;
};

// A column of a list that shows the name a key column of the row points to in another table
// (joined in by the list's SQL).
struct LookedUpName
{
    QString column;    // the list's column with the name
    QString keyField;  // the row's key column, also the key of `table`
    QString table;
    QString nameField; // the name's column in `table`
};

// What the search dialog needs of a list window: its SQL parts, its columns and a way to show
// the rows again. TQDBFormList implements it over its grid model.
class ListSource
{
public:
    virtual ~ListSource() = default;
    virtual ListSql &listSql() = 0;
    virtual QList<SearchField> searchFields() const = 0;
    // Runs listSql().sql() with listSql().values() again on the grid (a grid model that is
    // already open is closed first, so the new SQL is read); throws
    // qv::data::DatabaseError when the server refuses it.
    virtual void reopen() = 0;
    // As reopen(), the rows read on the connection's background session, so the window goes on
    // answering: returns the read's number (for qv::data::BackgroundReader::cancel()) and `done`
    // follows once the list shows the rows or has stayed as it was; 0, with nothing started,
    // when the list cannot be read that way now.
    virtual quint64 reopenInBackground(qv::data::BackgroundReader::Done done) = 0;
    virtual qv::data::Connection &connection() = 0;
    // The table whose rows the list shows, one per row, under the table's own column names;
    // empty when the list shows something else. A search may then find rows through the
    // table's search copy.
    virtual QString searchTable() const { return {}; }
    // The list's columns of looked-up names.
    virtual QList<LookedUpName> lookedUpNames() const { return {}; }
};

} // namespace qv::forms
