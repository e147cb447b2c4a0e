#pragma once

#include "platform/data/connection.h"
#include "support/pgserver.h"

#include <QTemporaryDir>

#include <memory>

namespace qv::test {

// A fresh, empty database of one backend ("sqlite" or "postgresql") for one test; the
// PostgreSQL database is dropped again when the backend goes.
class DataBackend
{
public:
    explicit DataBackend(const QString &backend);
    ~DataBackend();

    bool isPostgres() const { return m_postgres; }
    qv::data::ConnectionParams params() const;
    // The database's name (PostgreSQL) or file (SQLite), and the parameters that open it again
    // from them, in another process too.
    QString location() const;
    static qv::data::ConnectionParams paramsOf(const QString &backend, const QString &location);
    std::unique_ptr<qv::data::Connection> connect() const;
    QString databaseName() const { return m_database; }

private:
    bool m_postgres;
    QTemporaryDir m_dir;
    QString m_database;
};

// The two backends as rows of a data table, with the row name's prefix.
void addBackendColumn();
QStringList backends();

} // namespace qv::test

// Skips (or fails, under scripts/test) a PostgreSQL row when the test cluster is not running.
#define QV_REQUIRE_BACKEND(backend)                                                  \
    do {                                                                             \
        if ((backend) == QLatin1String("postgresql"))                                \
            QV_REQUIRE_PG();                                                         \
    } while (false)
