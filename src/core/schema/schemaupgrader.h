#pragma once

#include "core/schema/upgradetable.h"

#include <QList>

namespace qv::data {
class Connection;
}

namespace qv::schema {

// Creates a new database at the baseline and brings any database to the last schema version
// through the upgrade table (the data module's qUpdateDatabase).
//
// Each version runs in one transaction that also writes CONFIGURACION.DBVersion, so a version
// is applied whole or not at all; on PostgreSQL the transaction first takes an advisory lock of
// the account's schema, so installations sharing the database upgrade one after the other.
// Failures raise qv::data::DatabaseError; the versions committed before stay. Call it outside
// any transaction of the caller's.
class SchemaUpgrader
{
public:
    // PostgreSQL: first key of the transaction-level advisory lock that serialises schema work;
    // the second key is hashtext(current_schema()), so each account's schema has its own lock.
    static constexpr int kAdvisoryLockKey = 0x51560001;

    explicit SchemaUpgrader(qv::data::Connection &connection);
    // With an upgrade table of one's own (tests).
    SchemaUpgrader(qv::data::Connection &connection, UpgradeTable table);

    // The database already holds the configuration table.
    bool hasSchema();
    // Creates every baseline table with the seed data, at version 13, in one transaction. Does
    // nothing when another installation created the schema in the meantime.
    void createBaseline();

    // CONFIGURACION.DBVersion as an integer; 0 when the column, the row or the value is missing.
    int storedVersion();

    // Runs every pending version in order and returns the versions it ran. Nothing runs when
    // the stored version has no row in the table or is the last one.
    QList<int> upgrade();

    // A new database gets the baseline, then any database is upgraded; search copies an upgrade
    // left pending are filled in short steps other installations write between.
    QList<int> prepareDatabase();

private:
    void lockAgainstOtherInstallations();
    void runVersion(const UpgradeRow &row);

    qv::data::Connection &m_connection;
    UpgradeTable m_table;
};

// Registers the canonical spelling of every table and column of the schema with the connection,
// so that PostgreSQL's lower-case names come back as the program writes them.
void addCanonicalNames(qv::data::Connection &connection);

} // namespace qv::schema
