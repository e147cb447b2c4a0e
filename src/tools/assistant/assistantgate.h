#pragma once

#include "platform/data/connectionparams.h"

#include <QSet>
#include <QString>

namespace qv::assistant {

// What the gate knows of the account's database: its tables and which of them hold a secret
// column, all in capitals; `schema` is the account's schema name (empty on SQLite).
struct AccountSchema
{
    qv::data::Driver driver = qv::data::Driver::SQLite; // how the server reads the text
    QString schema;
    QSet<QString> tables;
    QSet<QString> secretTables;
};

// A column the assistant never sees nor reads: certificate and mail passwords, the users' keys.
bool isSecretColumn(const QString &table, const QString &column);
// The columns of a result to withhold, whatever table they came from: `namesUsers` when the
// query mentions USUARIOS (its key is then withheld too).
bool isWithheldResultColumn(const QString &column, bool namesUsers);

// Why the assistant may not run `sql` (empty when it may): one SELECT over the account's own
// tables that names no secret column and cannot reach one through a whole row or a "*".
QString refusalReason(const QString &sql, const AccountSchema &account);

} // namespace qv::assistant
