#pragma once

#include "platform/data/dialect.h"

namespace qv::data {

// SQLite: the embedded default. Dates and date-times are stored as ISO text, which sorts and
// compares correctly; booleans as 0 and 1; decimals as their exact text.
class SqliteDialect : public Dialect
{
public:
    Driver driver() const override { return Driver::SQLite; }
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
    // Runs `work` (statements of this connection) with the session refusing every write and
    // reading every secret column (isSecretColumn) as NULL, interrupting a statement after
    // timeoutMs when that is above 0. Afterwards the session writes again, also when `work` threw.
    void runReadOnly(Connection &connection, int timeoutMs, const std::function<void()> &work) const;
    QDateTime serverInstant(Connection &connection) const override;
    bool identityIsRowId(Connection &connection, const QString &table, const QString &column) const override;
};

} // namespace qv::data
