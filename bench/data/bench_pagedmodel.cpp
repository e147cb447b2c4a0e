// The paged grid model's first page over a 1,000,000-row table against a bare
// "SELECT ... LIMIT 100". Prints the times and their ratio per backend.
#include "benchbackend.h"

#include "platform/data/pagedtablemodel.h"

#include <QCoreApplication>
#include <QSqlQuery>
#include <QTextStream>

using namespace qv::data;

namespace {

constexpr int Rows = 1000000;
constexpr int Runs = 301;

void createBig(Connection &c)
{
    const Dialect &d = c.dialect();
    c.execSQL(QStringLiteral("CREATE TABLE GRANDE (ID_GRANDE INTEGER NOT NULL PRIMARY KEY, Nombre %1, Importe %2, Alta %3)")
                  .arg(d.typeName(FieldType::String, 60), d.typeName(FieldType::Float), d.typeName(FieldType::Date)));
    const QString rows = c.driver() == Driver::PostgreSQL
                             ? QStringLiteral("SELECT i FROM generate_series(1, %1) AS g(i)").arg(Rows)
                             : QStringLiteral("WITH RECURSIVE g(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM g WHERE i < %1) SELECT i FROM g")
                                   .arg(Rows);
    c.execSQL(QStringLiteral("INSERT INTO GRANDE (ID_GRANDE, Nombre, Importe, Alta) SELECT i, 'Cliente ' || CAST(i AS VARCHAR(10)), "
                             "i / 4.0, '2025-01-01' FROM (%1) AS n").arg(rows));
    // A database at rest: statistics gathered, the write-ahead log folded into the file.
    if (c.driver() == Driver::PostgreSQL)
        c.execSQL(QStringLiteral("ANALYZE GRANDE"));
    else
        c.execSQL(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
}

// Each value is fetched and looked at, not formatted: what is timed is getting the rows.
double consume(const QVariant &v)
{
    return v.isNull() ? 0 : v.metaType().id();
}

double readAll(QSqlQuery &q)
{
    double sink = 0;
    while (q.next()) {
        for (int col = 0; col < 4; ++col)
            sink += consume(q.value(col));
    }
    return sink;
}

double readModel(Connection &c, int role)
{
    PagedTableModel model(&c);
    model.setSQL(QStringLiteral("SELECT * FROM GRANDE"));
    model.setKeyFields({QStringLiteral("ID_GRANDE")});
    model.open();
    double sink = 0;
    for (int r = 0; r < model.rowCount(); ++r) {
        for (int col = 0; col < model.columnCount(); ++col)
            sink += consume(model.data(model.index(r, col), role));
    }
    return sink;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    volatile double sink = 0;
    for (BenchBackend &b : benchBackends()) {
        Connection c;
        c.open(b.params);
        createBig(c);
        // The model orders by the key (pages must not overlap) and hands out typed values; the
        // display texts of the grid's cells are timed too, for information.
        const std::vector<Timing> t = timeInTurns(Runs, {
            [&] {
                QSqlQuery q(c.database());
                if (!q.exec(QStringLiteral("SELECT * FROM GRANDE LIMIT 100")))
                    qFatal("bare query failed");
                sink = sink + readAll(q);
            },
            [&] { sink = sink + readModel(c, Qt::EditRole); },
            [&] { sink = sink + readModel(c, Qt::DisplayRole); },
        });
        out << b.name
            << QStringLiteral(": %1 rows; median: bare SELECT ... LIMIT 100 %2 ms, model first page %3 ms, ratio %4 "
                              "(target <= 1.5), with display texts ratio %5; fastest runs: ratio %6, with display texts %7\n")
                   .arg(Rows)
                   .arg(t[0].median, 0, 'f', 3)
                   .arg(t[1].median, 0, 'f', 3)
                   .arg(t[1].median / t[0].median, 0, 'f', 2)
                   .arg(t[2].median / t[0].median, 0, 'f', 2)
                   .arg(t[1].fastest / t[0].fastest, 0, 'f', 2)
                   .arg(t[2].fastest / t[0].fastest, 0, 'f', 2);
        out.flush();
        c.close();
        dropBenchBackend(b);
    }
    return 0;
}
