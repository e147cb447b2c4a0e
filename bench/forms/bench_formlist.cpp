// A list window over 1,000,000 CLIENTES rows, each action against the grid model's own statements
// (selectAllSql() with the LIMIT of what the action reads, and countSql()) prepared once on the
// same connection: "Refrescar" until its first page is in the grid, and a one-hit type-ahead
// search until its row is in the grid; then the resident memory while scrolling from the first row
// to the last. Prints the results per backend.
#include "benchbackend.h"

#include "core/datamodulemain.h"
#include "forms/base/tqdbformlist.h"
#include "platform/data/pagedtablemodel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QScrollBar>
#include <QSqlQuery>
#include <QTableView>
#include <QTextStream>

using namespace qv::data;

namespace {

constexpr int Rows = 1000000;
constexpr int Rounds = 21;
constexpr int SearchRounds = 5;
// The list's page, as the grid model reads it.
constexpr int PageSize = 100;
// Matches the name of one customer only ("Cliente 0123456").
const QString SearchText = QStringLiteral("cliente 0123456");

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

// The bare side: one of the grid model's own statements, prepared once by the connection, its
// columns described once before the clock starts, each value converted into the form the model
// keeps.
class BareStatement
{
public:
    BareStatement(Connection &c, const QString &sql, const QVariantMap &values)
        : m_connection(c)
        , m_sql(sql)
        , m_values(values)
    {
        QSqlQuery &q = c.execute(m_sql, m_values);
        m_fields = c.fields(q);
        q.finish();
    }
    void run()
    {
        const Dialect &dialect = m_connection.dialect();
        QSqlQuery &q = m_connection.execute(m_sql, m_values);
        const int columns = int(m_fields.size());
        std::vector<QVariant> page;
        page.reserve(size_t(101) * columns);
        while (q.next())
            for (int i = 0; i < columns; ++i)
                page.push_back(dialect.fromDatabase(q.value(i), m_fields[i].type));
        q.finish();
        m_rows = page.size() / qMax(1, columns);
    }
    size_t rows() const { return m_rows; }

private:
    Connection &m_connection;
    QString m_sql;
    QVariantMap m_values;
    QList<FieldDef> m_fields;
    size_t m_rows = 0;
};

// The statement the model runs for its first `pages` pages: its rows in its order, one row more
// to tell whether more follow.
BareStatement modelPages(Connection &c, const PagedTableModel &model, int pages)
{
    return BareStatement(c, model.selectAllSql() + c.dialect().limitClause(qint64(pages) * PageSize + 1), model.selectValues());
}

// The values of the cells on screen, as the view reads them to paint them.
void readShownCells(const TQDBFormList &list)
{
    const PagedTableModel *m = list.dxServerModeFireDACDataSource1;
    const QTableView *view = list.cxGrid1ServerModeTableView1;
    const QWidget *viewport = view->viewport();
    const int lastRow = view->rowAt(viewport->height() - 1);
    const int lastColumn = view->columnAt(viewport->width() - 1);
    const int rows = lastRow < 0 ? m->rowCount() : lastRow + 1;
    const int columns = lastColumn < 0 ? m->columnCount() : lastColumn + 1;
    volatile int sink = 0;
    for (int r = view->rowAt(0); r >= 0 && r < rows; ++r)
        for (int col = 0; col < columns; ++col)
            sink = sink + (m->data(m->index(r, col), Qt::EditRole).isNull() ? 0 : 1);
}

// Until the grid shows the rows of `sql` (a search may finish after its call returns).
void waitForRows(const TQDBFormList &list, int rows)
{
    const PagedTableModel *m = list.dxServerModeFireDACDataSource1;
    QElapsedTimer limit;
    limit.start();
    while (!(m->isOpen() && m->rowCount() == rows) && limit.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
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

void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// Until the rows of the list are counted (the count comes from the second session).
void waitForCount(const TQDBFormList &list)
{
    const PagedTableModel *m = list.dxServerModeFireDACDataSource1;
    QElapsedTimer limit;
    limit.start();
    while (!m->isCounted() && limit.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    settle();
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
    const int rounds = argc > 1 ? qMax(1, QByteArray(argv[1]).toInt()) : Rounds;
    // A search reads every row of the table: fewer rounds by default, none on request.
    const int searchRounds = argc > 2 ? qMax(0, QByteArray(argv[2]).toInt()) : SearchRounds;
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

        auto list = std::make_unique<TListaClientes>();
        list->show();
        settle();
        PagedTableModel *model = list->dxServerModeFireDACDataSource1;
        QTableView *view = list->cxGrid1ServerModeTableView1;

        // "Refrescar" as the user triggers it, until the first page is in the grid.
        BareStatement bareList = modelPages(c, *model, 1);
        // Both sides start from the same state: the events the last refresh left processed (its
        // count of the rows among them), then the rows counted once more, so the database's page
        // cache holds the same pages for each.
        const auto sameStart = [&] {
            waitForCount(*list);
            c.selectValue(QStringLiteral("SELECT COUNT(*) FROM CLIENTES"));
        };
        const Comparison refresh = compareInRounds(rounds, {sameStart, [&] { bareList.run(); }}, {sameStart, [&] {
                                                       list->ActionRefrescar->trigger();
                                                       readShownCells(*list);
                                                   }});
        // For information: the same, the first page painted as well.
        const Comparison painted = compareInRounds(rounds, {sameStart, [&] { bareList.run(); }}, {sameStart, [&] {
                                                       list->ActionRefrescar->trigger();
                                                       readShownCells(*list);
                                                       view->viewport()->repaint();
                                                   }});

        // The same until the scroll bar covers the whole list, against the first page and the count.
        BareStatement bareCount(c, model->countSql(), model->selectValues());
        const Comparison whole = compareInRounds(rounds, {sameStart, [&] {
                                                     bareList.run();
                                                     bareCount.run();
                                                 }}, {sameStart, [&] {
                                                     list->ActionRefrescar->trigger();
                                                     readShownCells(*list);
                                                     waitForCount(*list);
                                                 }});
        const int counted = model->rowCount();

        // The type-ahead search of one customer, until its row is in the grid; the bare side runs
        // the statement the grid runs for it.
        Comparison search;
        size_t searchHits = 0;
        if (searchRounds > 0) {
            list->cxTextEditSearch->setText(SearchText);
            list->TimerDelayTimer();
            waitForRows(*list, 1);
            // A search reads its first pages at once on the second session.
            BareStatement bareSearch = modelPages(c, *model, PagedTableModel::BackgroundPages);
            bareSearch.run();
            searchHits = bareSearch.rows();
            search = compareInRounds(searchRounds, {{}, [&] { bareSearch.run(); }},
                                     {[&] {
                                          list->ActionRefrescar->trigger();
                                          waitForCount(*list);
                                      },
                                      [&] {
                                          list->TimerDelayTimer();
                                          waitForRows(*list, 1);
                                          readShownCells(*list);
                                      }});
        }

        // Scrolling: a fresh window, the scroll bar dragged from the first row to the last.
        list.reset();
        list = std::make_unique<TListaClientes>();
        list->show();
        waitForCount(*list);
        model = list->dxServerModeFireDACDataSource1;
        view = list->cxGrid1ServerModeTableView1;
        const int reachable = model->rowCount();
        const qint64 before = residentKiB();
        QScrollBar *bar = view->verticalScrollBar();
        for (int step = 0; step < 200; ++step) {
            bar->setValue(bar->maximum() * step / 199);
            settle();
        }
        view->scrollToBottom();
        settle();
        const qint64 after = residentKiB();
        const QModelIndex last = view->indexAt(QPoint(1, view->viewport()->height() - 2));
        const int lastShown = last.isValid() ? last.row() + 1 : view->rowAt(view->viewport()->height() - 2) + 1;

        out << b.name
            << QStringLiteral(": %1 rows\n"
                              "  Refrescar to the first page: %2 ms against the bare statement %3 ms, ratio %4 (target <= 1.5)\n"
                              "  the same with the page painted (for information): %5 ms, ratio %6\n"
                              "  until the scroll bar covers all %16 rows: %17 ms against the first page and the count %18 ms, ratio %19 (target <= 1.5)\n"
                              "  one-hit search (%7 row): %8 ms against the bare statement %9 ms, ratio %10 (target <= 1.5)\n"
                              "  scroll bar after opening covers %11 rows; scrolled to row %12; resident memory %13 MiB, "
                              "after scrolling to the last row %14 MiB, growth %15 MiB\n")
                   .arg(Rows)
                   .arg(refresh.candidateMs, 0, 'f', 2)
                   .arg(refresh.baselineMs, 0, 'f', 2)
                   .arg(refresh.ratio, 0, 'f', 2)
                   .arg(painted.candidateMs, 0, 'f', 2)
                   .arg(painted.ratio, 0, 'f', 2)
                   .arg(searchHits)
                   .arg(search.candidateMs, 0, 'f', 2)
                   .arg(search.baselineMs, 0, 'f', 2)
                   .arg(search.ratio, 0, 'f', 2)
                   .arg(reachable)
                   .arg(lastShown)
                   .arg(before / 1024.0, 0, 'f', 1)
                   .arg(after / 1024.0, 0, 'f', 1)
                   .arg((after - before) / 1024.0, 0, 'f', 1)
                   .arg(counted)
                   .arg(whole.candidateMs, 0, 'f', 2)
                   .arg(whole.baselineMs, 0, 'f', 2)
                   .arg(whole.ratio, 0, 'f', 2);
        out.flush();
        list.reset();
        dm.Connection->close();
        dropBenchBackend(b);
    }
    return 0;
}
