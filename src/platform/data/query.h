#pragma once

#include "platform/data/dataset.h"
#include "platform/data/sqlstatement.h"

#include "platform/data/datasource.h"

#include <QPointer>

namespace qv::data {

class Connection;
class DataSource;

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

    // The table that rows of this query come from: the first table after FROM, unless set.
    QString updateTableName() const;
    void setUpdateTableName(const QString &table) { m_updateTable = table; }

protected:
    void doOpen() override;
    void doClose() override;

private:
    QVariantMap boundValues() const;
    void masterChanged(Field *field);

    QPointer<Connection> m_connection;
    SqlStatement m_statement;
    QList<QPair<QString, QVariant>> m_params;
    QPointer<DataSource> m_masterSource;
    QMetaObject::Connection m_masterLink;
    qint64 m_rowsAffected = -1;
    QString m_updateTable;
};

} // namespace qv::data
