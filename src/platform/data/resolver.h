#pragma once

#include "platform/data/dataset.h"
#include "platform/data/sqlstatement.h"

#include <QHash>
#include <QSet>

#include <vector>

class QSqlQuery;

namespace qv::data {

class Connection;

// Where the rows of a dataset (and of each of its nested details) are written.
struct UpdateTarget
{
    QString table;
    const DataSet *layout = nullptr;          // the fields: names, types, key and identity flags
    // Detail field index <- master field index: the link that nested rows take from their master.
    QList<QPair<int, int>> links;
    std::vector<UpdateTarget> details;        // one per nested field, in field order
};

// Writes the changes of rows as INSERT, UPDATE and DELETE statements: rows are found by their
// original key values (the fields marked inKey, else the table's primary key; a table without
// a key is a single row, updated where its changed columns hold their original values), identity values
// are read back, nested rows take their master's link values, deletes of a master go through
// its nested rows first. All of it happens in one transaction (a savepoint inside a running
// one): on failure nothing is written and the rows keep their values and change log.
class Resolver
{
public:
    explicit Resolver(Connection &connection);

    // Applies the whole change log of rows and merges it on success.
    void apply(const UpdateTarget &target, RowSet &rows);

    // One statement for a dataset that writes as it posts.
    void insertRow(const UpdateTarget &target, Row &row);
    void updateRow(const UpdateTarget &target, const QVariantList &original, Row &row);
    void deleteRow(const UpdateTarget &target, const QVariantList &original);

private:
    struct TableInfo
    {
        QSet<QString> columns;       // lower case
        QStringList keyColumns;      // lower case
        QSet<QString> identity;      // lower case
    };
    const TableInfo &info(const QString &table);
    bool isColumn(const TableInfo &t, const Field *f) const;
    bool isIdentity(const TableInfo &t, const Field *f) const;
    // The fields that find a row; none for a table without a key. Throws when the table has a
    // key the dataset does not carry.
    QList<const Field *> keyFields(const UpdateTarget &target, const TableInfo &t) const;
    QString condition(const QList<const Field *> &fields, const QVariantList &original, QVariantList &values) const;
    QSqlQuery &run(const QString &sql, const QVariantList &values);

    void applySet(const UpdateTarget &target, RowSet &rows);
    void deleteWithDetails(const UpdateTarget &target, Row &row);
    void propagateLinks(const UpdateTarget &detail, const Row &master, RowSet &rows);
    void touch(const std::shared_ptr<Row> &row);
    void setValue(const std::shared_ptr<Row> &row, int index, const QVariant &value);

    Connection &m_connection;
    QHash<QString, TableInfo> m_tables;
    QHash<QString, SqlStatement> m_statements;
    std::vector<std::pair<std::shared_ptr<Row>, Row>> m_journal;
    QSet<const Row *> m_touched;
};

// Clears the change log of a row set and all nested rows: the rows as they are now are the
// loaded state.
void mergeRows(RowSet &rows);

} // namespace qv::data
