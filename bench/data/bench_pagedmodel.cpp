// The paged grid model's first page over a 1,000,000-row table against the model's own
// statement (its selectAllSql() with the first page's LIMIT), prepared once on the same
// connection, its values converted as the model keeps them. Each round opens a new model;
// alternating rounds, the median of the per-round ratios is printed per backend. Run by hand:
//   build/bench/bench_pagedmodel [rounds]   (PostgreSQL too when QV_TEST_PG_* are set)
#include "benchbackend.h"

#include "platform/data/pagedtablemodel.h"

#include <QCoreApplication>
#include <QSqlQuery>
#include <QTextStream>

#include <memory>

using namespace qv::data;

namespace {

constexpr int Rows = 1000000;
// Opens per timed piece of work: one first page is a fraction of a millisecond.
constexpr int OpensPerRound = 10;
const QString ListSql = QStringLiteral("SELECT * FROM GRANDE");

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

// The model's first-page statement, prepared once; each run reads its rows into the values the
// model keeps.
class OwnStatement
{
public:
    OwnStatement(Connection &c, const QString &sql)
        : m_dialect(c.dialect())
        , m_query(c.database())
    {
        m_query.setForwardOnly(true);
        m_query.setNumericalPrecisionPolicy(QSql::HighPrecision);
        if (!m_query.prepare(sql) || !m_query.exec())
            qFatal("baseline prepare failed");
        m_fields = m_dialect.describe(m_query);
        m_query.finish();
    }
    double run()
    {
        if (!m_query.exec())
            qFatal("baseline query failed");
        double sink = 0;
        const int columns = int(m_fields.size());
        while (m_query.next()) {
            for (int col = 0; col < columns; ++col)
                sink += consume(m_dialect.fromDatabase(m_query.value(col), m_fields[col].type));
        }
        m_query.finish();
        return sink;
    }

private:
    const Dialect &m_dialect;
    QSqlQuery m_query;
    QList<FieldDef> m_fields;
};

void setUp(PagedTableModel &model)
{
    model.setSQL(ListSql);
    model.setKeyFields({QStringLiteral("ID_GRANDE")});
}

double readModel(Connection &c, int role)
{
    PagedTableModel model(&c);
    setUp(model);
    model.open();
    double sink = 0;
    for (int r = 0; r < model.rowCount(); ++r) {
        for (int col = 0; col < model.columnCount(); ++col)
            sink += consume(model.data(model.index(r, col), role));
    }
    return sink;
}

QString formatted(const Comparison &r)
{
    return QStringLiteral("statement prepared once %1 ms, model %2 ms, median of per-round ratios %3")
        .arg(r.baselineMs / OpensPerRound, 0, 'f', 3)
        .arg(r.candidateMs / OpensPerRound, 0, 'f', 3)
        .arg(r.ratio, 0, 'f', 2);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? qMax(1, QString::fromLocal8Bit(argv[1]).toInt()) : 101;
    QTextStream out(stdout);
    volatile double sink = 0;
    for (BenchBackend &b : benchBackends()) {
        Connection c;
        c.open(b.params);
        createBig(c);
        // The model's first page: ordered by the key, so pages never overlap, and one row more
        // than a page, to know whether more follow.
        PagedTableModel probe(&c);
        setUp(probe);
        auto statement = std::make_unique<OwnStatement>(c, probe.selectAllSql() + c.dialect().limitClause(101));
        auto times = [](const std::function<void()> &once) {
            return [once] {
                for (int i = 0; i < OpensPerRound; ++i)
                    once();
            };
        };
        const BenchSide baseline{{}, times([&] { sink = sink + statement->run(); })};
        const Comparison typed = compareInRounds(rounds, baseline, {{}, times([&] { sink = sink + readModel(c, Qt::EditRole); })});
        // The display texts of the grid's cells, for information.
        const Comparison texts = compareInRounds(rounds, baseline, {{}, times([&] { sink = sink + readModel(c, Qt::DisplayRole); })});
        out << b.name << QStringLiteral(": %1 rows, %2 rounds; first page with typed values: %3 (target <= 1.5); with display texts: %4\n")
                             .arg(Rows)
                             .arg(rounds)
                             .arg(formatted(typed), formatted(texts));
        out.flush();
        statement.reset();
        c.close();
        dropBenchBackend(b);
    }
    return 0;
}
