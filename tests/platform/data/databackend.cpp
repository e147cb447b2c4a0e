/*
 * Gives a test its own empty database on either backend: a new PostgreSQL database, or a file in a
 * temporary directory. location() and paramsOf() split the parameters in two, so a backend name
 * and a location are enough to open the same database again.
 */
#include "databackend.h"

#include <QTest>

namespace qv::test {

DataBackend::DataBackend(const QString &backend)
    : m_postgres(backend == QLatin1String("postgresql"))
{
    if (m_postgres)
        m_database = PgServer::createDatabase(QStringLiteral("qvdata"));
}

DataBackend::~DataBackend()
{
    if (m_postgres)
        PgServer::dropDatabase(m_database);
}

qv::data::ConnectionParams DataBackend::params() const
{
    return paramsOf(m_postgres ? QStringLiteral("postgresql") : QStringLiteral("sqlite"), location());
}

QString DataBackend::location() const
{
    return m_postgres ? m_database : m_dir.filePath(QStringLiteral("quorvel.db"));
}

qv::data::ConnectionParams DataBackend::paramsOf(const QString &backend, const QString &location)
{
    qv::data::ConnectionParams p;
    if (backend == QLatin1String("postgresql")) {
        p.driver = qv::data::Driver::PostgreSQL;
        p.host = PgServer::host();
        p.port = PgServer::port();
        p.database = location;
        p.user = PgServer::user();
        p.password = PgServer::password();
        p.caFile = PgServer::sslRootCert();
        // Encryption follows the certificate: without a root certificate path it is not asked for.
        p.encrypt = !p.caFile.isEmpty();
        // PostgreSQL folds unquoted names to lower case, so the capital letter survives only where
        // the name is quoted.
        p.schema = QStringLiteral("Quorvel_prueba");
    } else {
        p.driver = qv::data::Driver::SQLite;
        p.databaseFile = location;
    }
    return p;
}

std::unique_ptr<qv::data::Connection> DataBackend::connect() const
{
    auto c = std::make_unique<qv::data::Connection>();
    c->open(params());
    return c;
}

void addBackendColumn()
{
    QTest::addColumn<QString>("backend");
}

QStringList backends()
{
    return {QStringLiteral("sqlite"), QStringLiteral("postgresql")};
}

} // namespace qv::test
