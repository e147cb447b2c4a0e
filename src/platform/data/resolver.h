#pragma once

#include "platform/data/dataset.h"
#include "platform/data/sqlstatement.h"

#include <QHash>
#include <QSet>

#include <deque>
#include <map>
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
        QString rowIdColumn;         // lower case: the identity read back as the last row id
    };
    // One statement text for every row of the same shape (the columns written, the key values
    // that are NULL), parsed and prepared once.
    struct Statement
    {
        SqlStatement sql;
        QList<int> bound;            // the fields whose values are bound, in marker order
        QList<int> identity;         // INSERT: the fields read back
        QList<int> givenIdentity;    // INSERT: identity fields given a value on purpose
        bool lastRowId = false;      // INSERT: the one identity value is the last row id
    };
    // How the fields of one dataset map onto its table, worked out (names checked) once.
    struct Plan
    {
        const DataSet *layout = nullptr;
        QString tableName;           // as the target gives it
        QString table;               // checked
        const TableInfo *info = nullptr;
        QStringList columns;         // per field: its checked name, empty when it is no column
        QList<bool> identity;        // per field: the database gives its value
        QList<const Field *> keys;   // empty until a row must be found
        QHash<QByteArray, Statement> statements;
    };
    const TableInfo &info(const QString &table);
    Plan &plan(const UpdateTarget &target);
    Plan newPlan(const UpdateTarget &target);
    bool isColumn(const TableInfo &t, const Field *f) const;
    bool isIdentity(const TableInfo &t, const Field *f) const;
    // The fields that find a row; none for a table without a key. Throws when the table has a
    // key the dataset does not carry.
    QList<const Field *> keyFields(const UpdateTarget &target, const TableInfo &t) const;
    const QList<const Field *> &keys(const UpdateTarget &target, Plan &p) const;
    void addKeyShape(const QList<const Field *> &keys, const QVariantList &original, QByteArray &shape) const;
    QString keyCondition(const QList<const Field *> &keys, const QVariantList &original, QList<int> &bound) const;
    Statement insertStatement(const Plan &p, const QByteArray &shape);
    QSqlQuery &run(const Statement &statement, const QVariantList &rowValues, const QVariantList &original = {});

    void applySet(const UpdateTarget &target, RowSet &rows);
    void deleteWithDetails(const UpdateTarget &target, Row &row);
    void propagateLinks(const UpdateTarget &detail, const Row &master, RowSet &rows);
    void touch(const std::shared_ptr<Row> &row);
    void setValue(const std::shared_ptr<Row> &row, int index, const QVariant &value);

    Connection &m_connection;
    std::map<QString, TableInfo> m_tables;
    std::map<std::pair<const DataSet *, QString>, Plan> m_plans;
    Plan *m_lastPlan = nullptr;
    QByteArray m_shape;
    std::deque<std::pair<std::shared_ptr<Row>, Row>> m_journal;
    QSet<const Row *> m_touched;
};

// Clears the change log of a row set and all nested rows: the rows as they are now are the
// loaded state.
void mergeRows(RowSet &rows);

} // namespace qv::data
