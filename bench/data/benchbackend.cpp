/*
 * Supplies the databases a benchmark runs on and times two pieces of work against each other. A
 * caller takes each entry of benchBackends(), connects with its params, runs compareInRounds() and
 * closes the connection before calling dropBenchBackend(). The SQLite file goes with its entry's
 * temporary folder, while a PostgreSQL database stays on the server until dropped.
 */
#include "benchbackend.h"

#include "support/pgserver.h"
#include "benchstats.h"

std::vector<BenchBackend> benchBackends()
{
    std::vector<BenchBackend> all;
    BenchBackend sqlite;
    sqlite.name = QStringLiteral("SQLite");
    sqlite.dir = std::make_unique<QTemporaryDir>();
    sqlite.params.driver = qv::data::Driver::SQLite;
    sqlite.params.databaseFile = sqlite.dir->filePath(QStringLiteral("bench.db"));
    all.push_back(std::move(sqlite));
    if (qv::test::PgServer::available()) {
        BenchBackend pg;
        pg.name = QStringLiteral("PostgreSQL");
        pg.pgDatabase = qv::test::PgServer::createDatabase(QStringLiteral("qvbench"));
        pg.params.driver = qv::data::Driver::PostgreSQL;
        pg.params.host = qv::test::PgServer::host();
        pg.params.port = qv::test::PgServer::port();
        pg.params.database = pg.pgDatabase;
        pg.params.user = qv::test::PgServer::user();
        pg.params.password = qv::test::PgServer::password();
        pg.params.caFile = qv::test::PgServer::sslRootCert();
        // Encryption is asked for only when a root certificate is configured.
        pg.params.encrypt = !pg.params.caFile.isEmpty();
        pg.params.schema = QStringLiteral("Quorvel_bench");
        all.push_back(std::move(pg));
    }
    return all;
}

void dropBenchBackend(BenchBackend &backend)
{
    // The name is empty for SQLite, which leaves nothing to drop.
    if (!backend.pgDatabase.isEmpty())
        qv::test::PgServer::dropDatabase(backend.pgDatabase);
}

using qv::bench::median;

namespace {

double timedMs(const BenchSide &side)
{
    // Setup is optional, and calling an empty std::function would throw.
    if (side.setup)
        side.setup();
    QElapsedTimer t;
    t.start();
    side.work();
    return t.nsecsElapsed() / 1e6;
}

} // namespace

Comparison compareInRounds(int rounds, const BenchSide &baseline, const BenchSide &candidate)
{
    std::vector<double> base, cand, ratios;
    // Runs rounds + 1 passes: with rounds = 2, pass 0 warms up and passes 1 and 2 count.
    for (int i = 0; i <= rounds; ++i) {
        double b = 0, c = 0;
        if (i % 2 == 0) {
            b = timedMs(baseline);
            c = timedMs(candidate);
        } else {
            c = timedMs(candidate);
            b = timedMs(baseline);
        }
        if (i == 0)
            continue;
        base.push_back(b);
        cand.push_back(c);
        // Above 1 the candidate is slower: 150 ms against 100 ms gives 1.5.
        ratios.push_back(c / b);
    }
    return {median(base), median(cand), median(ratios)};
}
