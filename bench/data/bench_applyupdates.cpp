// ApplyUpdates of 10,000 inserted rows against the same rows inserted by one QSqlQuery prepared
// once, in one transaction, its values built beforehand and bound as ApplyUpdates binds them.
// Alternating rounds; prints the median of the per-round ratios per backend. Run by hand:
//   build/bench/bench_applyupdates [rounds]   (PostgreSQL too when QV_TEST_PG_* are set)
#include "benchbackend.h"

#include "platform/data/clientdataset.h"
#include "platform/data/datasetprovider.h"
#include "platform/data/query.h"
#include "platform/data/transaction.h"

#include <QCoreApplication>
#include <QSqlQuery>
#include <QTextStream>

#include <memory>

using namespace qv::data;

namespace {

constexpr int Rows = 10000;

QVariantList rowValues(int i)
{
    return {QStringLiteral("Cliente Ñandú %1").arg(i), i * 0.25, QDateTime(QDate(2025, 1, 1), QTime(10, 0)).addSecs(i), i % 2 == 0};
}

// What ApplyUpdates hands the driver: the dataset's values in the database's form.
std::vector<QVariantList> boundRows(const Dialect &d)
{
    std::vector<QVariantList> rows;
    rows.reserve(Rows);
    for (int i = 1; i <= Rows; ++i) {
        QVariantList bound;
        for (const QVariant &v : rowValues(i))
            bound << d.toDatabase(v);
        rows.push_back(bound);
    }
    return rows;
}

void rawInsert(Connection &c, QSqlQuery &q, const std::vector<QVariantList> &rows)
{
    Transaction t(c);
    for (const QVariantList &v : rows) {
        for (int k = 0; k < v.size(); ++k)
            q.bindValue(k, v[k]);
        if (!q.exec())
            qFatal("raw insert failed");
    }
    t.commit();
}

void fill(ClientDataSet &cds)
{
    cds.close();
    cds.open();
    int provisional = 0;
    cds.onNewRecord = [&provisional](DataSet &ds) { ds.fieldByName(QStringLiteral("ID_BENCH")).setValue(--provisional); };
    for (int i = 1; i <= Rows; ++i) {
        const QVariantList v = rowValues(i);
        cds.append();
        for (int k = 0; k < v.size(); ++k)
            cds.field(k + 1)->setValue(v[k]);
        cds.post();
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? qMax(1, QString::fromLocal8Bit(argv[1]).toInt()) : 9;
    QTextStream out(stdout);
    for (BenchBackend &b : benchBackends()) {
        Connection c;
        c.open(b.params);
        const Dialect &d = c.dialect();
        c.execSQL(QStringLiteral("CREATE TABLE BENCH (ID_BENCH %1, Nombre %2, Importe %3, Fecha %4, Activo %5)")
                      .arg(d.identityColumn(), d.typeName(FieldType::String, 60), d.typeName(FieldType::Float),
                           d.typeName(FieldType::DateTime), d.typeName(FieldType::Boolean)));
        // Each side starts on an empty table and, on SQLite, an empty write-ahead log, so a
        // checkpoint never falls into one side's clock more than the other's.
        auto clear = [&c] {
            c.execSQL(QStringLiteral("DELETE FROM BENCH"));
            if (c.driver() == Driver::SQLite)
                c.execSQL(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        };

        const std::vector<QVariantList> bound = boundRows(d);
        auto raw = std::make_unique<QSqlQuery>(c.database());
        raw->setForwardOnly(true);
        if (!raw->prepare(QStringLiteral("INSERT INTO BENCH (Nombre, Importe, Fecha, Activo) VALUES (?, ?, ?, ?)")))
            qFatal("raw prepare failed");

        Query query(&c);
        query.setSQL(QStringLiteral("SELECT * FROM BENCH WHERE ID_BENCH = :ID_BENCH"));
        DataSetProvider provider;
        provider.setDataSet(&query);
        ClientDataSet cds;
        cds.setProvider(&provider);

        const Comparison r = compareInRounds(rounds, {clear, [&] { rawInsert(c, *raw, bound); }},
                                             {[&] { clear(); fill(cds); }, [&cds] { cds.applyUpdates(); }});
        if (c.selectValue(QStringLiteral("SELECT COUNT(*) FROM BENCH")).toInt() != Rows)
            qFatal("ApplyUpdates wrote the wrong number of rows");

        out << b.name
            << QStringLiteral(": %1 inserted rows, %2 rounds; median: prepared raw insert %3 ms, ApplyUpdates %4 ms; "
                              "median of per-round ratios %5 (target <= 1.5)\n")
                   .arg(Rows)
                   .arg(rounds)
                   .arg(r.baselineMs, 0, 'f', 1)
                   .arg(r.candidateMs, 0, 'f', 1)
                   .arg(r.ratio, 0, 'f', 2);
        out.flush();
        raw.reset();
        c.close();
        dropBenchBackend(b);
    }
    return 0;
}
