#pragma once

#include "platform/data/connection.h"
#include "platform/data/dataset.h"
#include "platform/data/resolver.h"
#include "platform/data/sqlstatement.h"

#include "platform/data/datasource.h"

#include <QPointer>

#include <functional>
#include <memory>

namespace qv::data {

// The rows a read gave: its fields and each row's values, in the program's types.
struct ReadRows
{
    QList<FieldDef> fields;
    std::shared_ptr<RowSet> rows = std::make_shared<RowSet>();
};

// Every row of an executed statement of the connection, which is finished afterwards. A step that
// fails or is interrupted midway raises DatabaseError: a short result never passes as the whole.
ReadRows readRows(Connection &connection, QSqlQuery &query);

// An SQL statement on a connection. Values reach the SQL only as bound ":parameters". open()
// fetches every row of a SELECT; execSQL() runs any other statement. With a master source the
// parameters named like the master's fields take the master record's values, and the query
// reads its rows again whenever the master moves to another record.
class Query : public DataSet
{
    Q_OBJECT
public:
    explicit Query(QObject *parent = nullptr);
    explicit Query(Connection *connection, QObject *parent = nullptr);
    ~Query() override;

    Connection *connection() const { return m_connection; }
    void setConnection(Connection *connection);

    QString sql() const { return m_statement.sql(); }
    // Closes the query first; parameter values of names that remain are kept.
    void setSQL(const QString &sql);

    QStringList paramNames() const;
    void setParam(const QString &name, const QVariant &value);
    QVariant param(const QString &name) const;
    void clearParams();

    DataSource *masterSource() const { return m_masterSource; }
    void setMasterSource(DataSource *source);
    // The detail queries whose master source shows this query.
    QList<Query *> detailQueries() const;

    void execSQL();
    qint64 rowsAffected() const { return m_rowsAffected; }

    // How open() and refresh() read the rows from then on, instead of a statement of the
    // connection: a read-only read sets its own (openReadOnly), kept for the query's later SQL.
    using Reader = std::function<ReadRows(Connection &connection, const SqlStatement &statement, const QVariantMap &values)>;
    void setReader(Reader reader) { m_reader = std::move(reader); }

    // Posting and deleting write to the table at once, unless updates are cached: then they
    // stay in the change log until applyUpdates() writes them all in one transaction.
    bool cachedUpdates() const { return m_cachedUpdates; }
    void setCachedUpdates(bool cached) { m_cachedUpdates = cached; }
    void applyUpdates();

    // The table that rows of this query come from: the first table after FROM, unless set.
    QString updateTableName() const;
    void setUpdateTableName(const QString &table) { m_updateTable = table; }

protected:
    void doOpen() override;
    void doClose() override;
    void doPost(Row &row, bool inserted) override;
    void doDelete(Row &row) override;
    bool logsChanges() const override { return m_cachedUpdates; }

private:
    QVariantMap boundValues() const;
    void masterChanged(Field *field);
    UpdateTarget target() const;

    QPointer<Connection> m_connection;
    SqlStatement m_statement;
    QList<QPair<QString, QVariant>> m_params;
    QPointer<DataSource> m_masterSource;
    QMetaObject::Connection m_masterLink;
    qint64 m_rowsAffected = -1;
    QString m_updateTable;
    bool m_cachedUpdates = false;
    Reader m_reader;
};

} // namespace qv::data
