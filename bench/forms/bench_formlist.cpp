// A list window over 1,000,000 CLIENTES rows: opening it until its first page is on screen, and a
// type-ahead search, each against the bare query that fetches the same rows; and the resident
// memory after scrolling from the first to the last page. Prints the results per backend.
#include "benchbackend.h"

#include "core/datamodulemain.h"
#include "forms/base/tformgenericquery.h"
#include "forms/base/tqdbformlist.h"
#include "platform/data/pagedtablemodel.h"
#include "benchstats.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QScrollBar>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTableView>
#include <QTextStream>


using namespace qv::data;

using qv::bench::median;

namespace {

constexpr int Rows = 1000000;
int Rounds = 21;
const QString SearchText = QStringLiteral("cliente 0012");
const QString OneHitText = QStringLiteral("cliente 0123456");

class TListaClientes : public TQDBFormList
{
public:
    TListaClientes()
    {
        setObjectName(QStringLiteral("ListaClientes"));
        sTabla = QStringLiteral("CLIENTES");
        sClave = QStringLiteral("ID_CLIENTES");
        sFirstID = QStringLiteral("0000001");
        setRecordSql(QStringLiteral("SELECT * FROM CLIENTES"));
        resize(1000, 700);
    }
};

void fill(Connection &c)
{
    const bool pg = c.driver() == Driver::PostgreSQL;
    const QString numbers = pg ? QStringLiteral("SELECT i FROM generate_series(1, %1) AS g(i)").arg(Rows)
                               : QStringLiteral("WITH RECURSIVE g(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM g WHERE i < %1) "
                                                "SELECT i FROM g").arg(Rows);
    const QString key = pg ? QStringLiteral("lpad(CAST(i AS VARCHAR(10)), 7, '0')") : QStringLiteral("printf('%07d', i)");
    c.execSQL(QStringLiteral("INSERT INTO CLIENTES (ID_CLIENTES, Nombre, NIF, Ciudad, Pais, Email) SELECT %1, "
                             "'Cliente ' || %1, 'B' || %1, 'Madrid', 'España', 'c' || %1 || '@example.com' FROM (%2) n")
                  .arg(key, numbers));
    c.execSQL(pg ? QStringLiteral("ANALYZE CLIENTES") : QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
}

double readAll(QSqlQuery &q)
{
    double sink = 0;
    while (q.next())
        for (int col = 0; col < q.record().count(); ++col)
            sink += q.value(col).isNull() ? 0 : 1;
    return sink;
}

// The fastest fair way to the same rows: the statement run through the connection, which keeps it
// prepared between rounds, its rows read once.
void bare(Connection &c, const QString &sql, const QVariantMap &values = {})
{
    QSqlQuery &q = c.execute(sql, values);
    volatile double sink = readAll(q);
    Q_UNUSED(sink)
}

// The rows of the first page as the grid reads them, so both sides fetch the same values.
void showFirstPage(TQDBFormList &list)
{
    PagedTableModel *m = list.dxServerModeFireDACDataSource1;
    volatile double sink = 0;
    for (int r = 0; r < m->rowCount(); ++r)
        for (int col = 0; col < m->columnCount(); ++col)
            sink = sink + (m->data(m->index(r, col), Qt::DisplayRole).isNull() ? 0 : 1);
    list.cxGrid1ServerModeTableView1->viewport()->repaint();
}

// Per-round ratios of b to a, run in alternating order after one warm-up round.
std::pair<double, double> ratio(const std::function<void()> &a, const std::function<void()> &b)
{
    std::vector<double> ratios, times;
    for (int i = 0; i <= Rounds; ++i) {
        QElapsedTimer t;
        double ta = 0, tb = 0;
        for (int k = 0; k < 2; ++k) {
            const bool first = (i + k) % 2 == 0;
            t.start();
            first ? a() : b();
            (first ? ta : tb) = t.nsecsElapsed() / 1e6;
        }
        if (i > 0) {
            ratios.push_back(tb / ta);
            times.push_back(tb);
        }
    }
    return {median(ratios), median(times)};
}

qint64 residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    status.open(QIODevice::ReadOnly);
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    // The offscreen platform's notes on window hints are not results.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &text) {
        if (type != QtDebugMsg && type != QtWarningMsg)
            fprintf(stderr, "%s\n", qPrintable(text));
    });
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QUORVEL_DEPLOY_INI", "/nonexistent/deploy.ini");
    qputenv("QUORVEL_SECRETS_PROTECTKEY", QByteArray(64, 'a'));
    QApplication app(argc, argv);
    if (argc > 1)
        Rounds = std::max(1, atoi(argv[1]));
    QTextStream out(stdout);
    for (BenchBackend &b : benchBackends()) {
        QTemporaryDir folder;
        TDataModuleMain dm;
        dm.sPath = folder.path();
        QFile(folder.filePath(QStringLiteral("cfg.ini"))).open(QIODevice::WriteOnly);
        dm.Connection->open(b.params);
        dm.OpenConfiguration();
        Connection &c = *dm.Connection;
        fill(c);

        const QString firstPage = QStringLiteral("SELECT * FROM CLIENTES ORDER BY ID_CLIENTES") + c.dialect().limitClause(100);
        const auto [openRatio, openMs] = ratio([&] { bare(c, firstPage); }, [&] {
            TListaClientes list;
            list.show();
            showFirstPage(list);
        });

        TListaClientes list;
        list.show();
        TFormGenericQuery dialog;
        dialog.PrepareQuery(&list, QString(), list.searchFields(), QString(), QString());
        const qv::forms::SqlCondition condition = dialog.BuildCondition(c.dialect(), SearchText);
        const QString searched = QStringLiteral("SELECT * FROM CLIENTES WHERE ") + condition.text
                                 + QStringLiteral(" ORDER BY ID_CLIENTES") + c.dialect().limitClause(100);
        const auto [searchRatio, searchMs] = ratio([&] { bare(c, searched, condition.values); }, [&] {
            list.cxTextEditSearch->setText(SearchText);
            list.TimerDelayTimer();
            showFirstPage(list);
        });

        // A search with one hit against the same columns searched bare (no folding, plain LIKE);
        // then once the way it ran before the search copy (the copy's record removed).
        QStringList plain;
        for (const qv::forms::SearchField &f : list.searchFields())
            if (f.visible && (f.type == FieldType::String || f.type == FieldType::Memo))
                plain << f.name + QStringLiteral(" LIKE :p");
        const QString plainSearch = QStringLiteral("SELECT * FROM CLIENTES WHERE ") + plain.join(QStringLiteral(" OR "))
                                    + QStringLiteral(" ORDER BY ID_CLIENTES") + c.dialect().limitClause(100);
        const QVariantMap plainValues{{QStringLiteral("p"), QString(QLatin1Char('%') + OneHitText + QLatin1Char('%'))}};
        auto oneHit = [&] {
            list.cxTextEditSearch->setText(OneHitText);
            list.TimerDelayTimer();
            showFirstPage(list);
        };
        const auto [oneHitRatio, oneHitMs] = ratio([&] { bare(c, plainSearch, plainValues); }, oneHit);
        QElapsedTimer withoutCopy;
        c.execSQL(QStringLiteral("DELETE FROM QV_BUSQUEDA WHERE Tabla = 'CLIENTES'"));
        withoutCopy.start();
        oneHit();
        const double withoutCopyMs = withoutCopy.nsecsElapsed() / 1e6;
        out << b.name
            << QStringLiteral(": one-hit search %1 ms, ratio to the same columns searched bare %2 (target <= 1.5); "
                              "the same search folding every row %3 ms; hits %4\n")
                   .arg(oneHitMs, 0, 'f', 2)
                   .arg(oneHitRatio, 0, 'f', 2)
                   .arg(withoutCopyMs, 0, 'f', 2)
                   .arg(list.dxServerModeFireDACDataSource1->rowCount());
        out.flush();

        list.ActionRefrescar->trigger();
        showFirstPage(list);
        const qint64 before = residentKiB();
        QTableView *view = list.cxGrid1ServerModeTableView1;
        list.dxServerModeFireDACDataSource1->recordCount();
        for (int step = 0; step < 200; ++step) {
            view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum() * step / 199);
            QCoreApplication::processEvents();
        }
        view->scrollToBottom();
        QCoreApplication::processEvents();
        const qint64 after = residentKiB();

        out << b.name
            << QStringLiteral(": %1 rows; open to first page %2 ms, ratio to the bare query %3 (target <= 1.5); "
                              "type-ahead search %4 ms, ratio %5 (target <= 1.5); resident memory first page %6 MiB, "
                              "after scrolling to the last page %7 MiB, growth %8 MiB (target <= 64)\n")
                   .arg(Rows)
                   .arg(openMs, 0, 'f', 2)
                   .arg(openRatio, 0, 'f', 2)
                   .arg(searchMs, 0, 'f', 2)
                   .arg(searchRatio, 0, 'f', 2)
                   .arg(before / 1024.0, 0, 'f', 1)
                   .arg(after / 1024.0, 0, 'f', 1)
                   .arg((after - before) / 1024.0, 0, 'f', 1);
        out.flush();
        dm.Connection->close();
        dropBenchBackend(b);
    }
    return 0;
}
