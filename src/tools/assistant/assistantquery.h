#pragma once

#include "tools/assistant/assistantgate.h"

#include <QString>

#include <functional>

namespace qv::data {
class Connection;
class DataSet;
} // namespace qv::data

namespace qv::assistant {

// How the assistant's queries run: a row cap, a time limit and, on PostgreSQL, a login role
// without write rights or rights on the secret columns kept by the operator, with its password
// (deploy.ini, section "Asistente": "FilasMaximas", "TiempoMaximoMs", "RolLectura",
// "ClaveRolLectura"); without one, the connection's read role.
struct QueryLimits
{
    int rowCap = 5000;
    int timeoutMs = 15000;
    QString readRole;
    QString readPassword;

    static QueryLimits fromDeploySettings();
};

// The assistant's access to the account's database: the column list it is given and the
// queries it asks for, each read-only, gated and stripped of secret columns.
class AssistantQuery
{
public:
    AssistantQuery(qv::data::Connection &connection, QueryLimits limits);

    // TABLE_NAME, COLUMN_NAME, DATA_TYPE of every column of the account's tables but the
    // secret ones, as JSON dataset text.
    QString schemaJson() const;
    // The rows of `sql` as JSON dataset text. Throws qv::data::DatabaseError when the query is
    // refused or fails.
    QString SafeQuery(const QString &sql) const;

    const AccountSchema &account() const { return m_account; }

private:
    struct Column
    {
        QString table, column, type;
    };
    qv::data::Connection &m_connection;
    QueryLimits m_limits;
    AccountSchema m_account;
    QList<Column> m_columns;
};

// A dataset as JSON text: {"fields":[{"name":..,"type":..}],"rows":[[..],..]}; numbers stay
// numbers, exact decimals and dates are texts, binary data is Base64, NULL is null. Columns
// for which `withheld` answers true are left out.
QString dataSetJson(qv::data::DataSet &dataSet, const std::function<bool(const QString &)> &withheld = {});

// The text as a JavaScript string literal with every character below 32 or above 127 escaped,
// so the script that carries it is plain ASCII whatever the data holds.
QString asciiStringLiteral(const QString &text);

} // namespace qv::assistant
