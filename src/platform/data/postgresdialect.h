#pragma once

#include "platform/data/dialect.h"

struct pg_conn;

namespace qv::data {

// PostgreSQL: one schema per account, set as the search path.
class PostgresDialect : public Dialect
{
public:
    Driver driver() const override { return Driver::PostgreSQL; }
    QString typeName(FieldType type, int size, int scale) const override;
    QString identityColumn() const override;
    QString likeOperator() const override;
    QString digitsOnly(const QString &expression) const override;
    QString foldedText(const QString &expression) const override;
    QStringList alterColumnType(const QString &table, const QString &column, const QString &type) const override;
    QStringList tables(Connection &connection) const override;
    QStringList views(Connection &connection) const override;
    QList<FieldDef> columns(Connection &connection, const QString &table) const override;
    QVariant toDatabase(const QVariant &value) const override;
    QList<FieldDef> describe(const QSqlQuery &query) const override;
    void prepareSession(Connection &connection, const ConnectionParams &params) const override;
    std::function<void()> interrupter(Connection &connection) const override;
    QDateTime serverInstant(Connection &connection) const override;
    void identityValueGiven(Connection &connection, const QString &table, const QString &column,
                            qlonglong value) const override;
    void holdUntilTransactionEnds(Connection &connection, const QString &name) const override;

    // The schema name quoted, so an account name with any character stays one identifier.
    static QString quotedIdentifier(const QString &name);
    // The program's type of a column of the server's type `oid`.
    static FieldType typeOfOid(int oid);
    // The connection's libpq session; null when it is not open.
    static pg_conn *handleOf(Connection &connection);
};

} // namespace qv::data
