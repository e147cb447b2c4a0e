#pragma once

#include "support/services.h"

#include <QString>

namespace qv::test {

// The throwaway PostgreSQL cluster that scripts/pg-test-cluster starts for a test run; its
// address and superuser come in QV_TEST_PG_HOST, _PORT, _USER, _PASSWORD, _SSLROOTCERT.
class PgServer
{
public:
    static bool available();
    static QString host();
    static int port();
    static QString user();
    static QString password();
    // The CA file that signed the server's TLS certificate.
    static QString sslRootCert();

    // Creates a new, empty database for one test and returns its name. Tests running in
    // parallel never share a database.
    static QString createDatabase(const QString &prefix);
    static void dropDatabase(const QString &name);
};

} // namespace qv::test

#define QV_REQUIRE_PG() QV_REQUIRE_SERVICE(qv::test::PgServer::available(), "PostgreSQL test cluster")
