/*
 * Runs the paged table model against real databases, most often over a table of 100000 rows built
 * on the server. Pages are read when a row is asked for, sorting, filtering and counting are left
 * to SQL, and long reads go to a second session that answers through the event loop. A test that
 * waits for such an answer must therefore let the loop run, with a QTRY_ macro or qWait(). In key
 * order, row n of the whole table holds ID n + 1, which is how most expected values are worked
 * out.
 */
#include "databackend.h"

#include "platform/data/databaseerror.h"
#include "platform/data/pagedtablemodel.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimer>

using namespace qv::data;
using qv::test::DataBackend;

namespace {

// Several expected numbers below, such as 50000 rows above ID 50000, are written out for this size
// and have to change with it.
constexpr int Rows = 100000;

// Row i gets the name 'Cliente Ñandú i' and the amount (i mod 1000) / 4, so amounts repeat every
// thousand rows: row 1 has 0.25, row 999 has 249.75 and row 1000 has 0. Alta stays null except in
// row 777.
void createMany(Connection &c)
{
    const Dialect &d = c.dialect();
    // PostgreSQL folds unquoted names to lower case. Giving the spellings here lets the tests
    // expect the same field names on either server.
    c.addCanonicalNames({"MUCHOS", "ID_MUCHOS", "Nombre", "Importe", "Alta"});
    c.execSQL(QStringLiteral("CREATE TABLE MUCHOS (ID_MUCHOS INTEGER NOT NULL PRIMARY KEY, Nombre %1, Importe %2, Alta %3)")
                  .arg(d.typeName(FieldType::String, 60), d.typeName(FieldType::Float), d.typeName(FieldType::Date)));
    // Both queries yield the numbers from 1 to Rows in a column i, so the INSERT that wraps them
    // is the same for each backend.
    const QString rows = c.driver() == Driver::PostgreSQL
                             ? QStringLiteral("SELECT i FROM generate_series(1, %1) AS g(i)").arg(Rows)
                             : QStringLiteral("WITH RECURSIVE g(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM g WHERE i < %1) SELECT i FROM g")
                                   .arg(Rows);
    // Dividing by 4.0 matters: with a whole 4 both servers would divide integers and row 1 would
    // get 0. Filling the table in one statement also avoids 100000 separate inserts.
    c.execSQL(QStringLiteral("INSERT INTO MUCHOS (ID_MUCHOS, Nombre, Importe) SELECT i, 'Cliente Ñandú ' || CAST(i AS VARCHAR(10)), "
                             "(i % 1000) / 4.0 FROM (%1) AS n")
                  .arg(rows));
    // One row with a percent sign in its name, for the search test, and with the only date in the
    // table.
    c.execSQL(QStringLiteral("UPDATE MUCHOS SET Nombre = 'Con 100% de descuento', Alta = :d WHERE ID_MUCHOS = 777"),
              {{"d", QDate(2025, 6, 1)}});
}

// A fresh database of one backend holding the table of many rows.
struct ManyRows
{
    explicit ManyRows(const QString &backend)
        : db(backend)
        , connection(db.connect())
    {
        createMany(*connection);
    }
    // Declared before the connection, and so built before it and destroyed after it, as the
    // connection is obtained from here.
    DataBackend db;
    std::unique_ptr<Connection> connection;
};

} // namespace

class tst_PagedTableModel : public QObject
{
    Q_OBJECT
private slots:
    // The other _data slots forward to this one, because QtTest looks for a data slot named after
    // each test.
    void backend_data();
    void pagesOnDemand_data() { backend_data(); }
    void pagesOnDemand();
    void sortingByTheServer_data() { backend_data(); }
    void sortingByTheServer();
    void filteringByTheServer_data() { backend_data(); }
    void filteringByTheServer();
    void rereadAfterSaveAndFocusByKey_data() { backend_data(); }
    void rereadAfterSaveAndFocusByKey();
    void badSqlRaises_data() { backend_data(); }
    void badSqlRaises();
    void columnsAddedMeanwhile_data() { backend_data(); }
    void columnsAddedMeanwhile();
    void headerSortNeverThrows_data() { backend_data(); }
    void headerSortNeverThrows();
    void numbersShownWithoutExponent_data() { backend_data(); }
    void numbersShownWithoutExponent();
    void boundedPagesWholeListCounted_data() { backend_data(); }
    void boundedPagesWholeListCounted();
    void readInTheBackground_data() { backend_data(); }
    void readInTheBackground();
    void backgroundReadStoppedOnTheServer_data() { backend_data(); }
    void backgroundReadStoppedOnTheServer();
    void secondSessionFollowsTheConnectionOpenedAgain();
    void countedWhileTheWindowAnswers_data() { backend_data(); }
    void countedWhileTheWindowAnswers();

private:
    std::unique_ptr<DataBackend> m_db;
};

void tst_PagedTableModel::backend_data()
{
    qv::test::addBackendColumn();
    for (const QString &b : qv::test::backends())
        QTest::newRow(qPrintable(b)) << b;
}

void tst_PagedTableModel::pagesOnDemand()
{
    QFETCH(QString, backend);
    QV_REQUIRE_BACKEND(backend);
    ManyRows table(backend);
    auto &c = table.connection;
    PagedTableModel model(c.get());
    model.setSQL(QStringLiteral("SELECT * FROM MUCHOS"));
    model.setKeyFields({QStringLiteral("ID_MUCHOS")});
    model.open();
    QCOMPARE(model.fieldNames(), (QStringList{"ID_MUCHOS", "Nombre", "Importe", "Alta"}));
    // One page of the default size, 100 rows; the total is not known yet.
    QCOMPARE(model.rowCount(), 100);
    QVERIFY(model.canFetchMore({}));
    QCOMPARE(model.data(model.index(0, 1)).toString(), QString::fromUtf8("Cliente Ñandú 1"));
    QCOMPARE(model.data(model.index(0, 2)).toString(), QStringLiteral("0,25"));
    // The display role gives text with a comma, the edit role the number itself, as a double.
    QCOMPARE(model.data(model.index(0, 2), Qt::EditRole).toDouble(), 0.25);
    QCOMPARE(model.data(model.index(0, 2), Qt::EditRole).metaType().id(), QMetaType::Double);
    model.fetchMore({});
    QCOMPARE(model.rowCount(), 200);
    // Row 199 is the last of the second page. The field is named in lower case on purpose, since
    // case must not matter.
    QCOMPARE(model.value(199, QStringLiteral("id_muchos")).toInt(), 200);
    // The total makes every row reachable; far pages load when shown.
    QCOMPARE(model.recordCount(), Rows);
    QCOMPARE(model.rowCount(), Rows);
    // Once counted, rowCount() covers the whole list, so the view has nothing more to ask for.
    QVERIFY(!model.canFetchMore({}));
    // Jumps straight to the last page; the pages in between have not been shown.
    QCOMPARE(model.value(Rows - 1, QStringLiteral("ID_MUCHOS")).toInt(), Rows);
    QCOMPARE(model.value(776, QStringLiteral("Alta")).toDate(), QDate(2025, 6, 1));
    QCOMPARE(model.data(model.index(776, 3)).toString(), QStringLiteral("01/06/2025"));
    QCOMPARE(model.keyValues(54320), QVariantList{54321});
    model.setHeaderData(1, Qt::Horizontal, QStringLiteral("Nombre del cliente"));
    QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Nombre del cliente"));
    // A new heading changes only the label: the field name stays available under its own role.
    QCOMPARE(model.headerData(1, Qt::Horizontal, PagedTableModel::FieldNameRole).toString(), QStringLiteral("Nombre"));
}

void tst_PagedTableModel::sortingByTheServer()
{
    QFETCH(QString, backend);
    QV_REQUIRE_BACKEND(backend);
    ManyRows table(backend);
    auto &c = table.connection;
    PagedTableModel model(c.get());
    model.setSQL(QStringLiteral("SELECT * FROM MUCHOS"));
    model.setKeyFields({QStringLiteral("ID_MUCHOS")});
    model.open();
    model.sort(0, Qt::DescendingOrder);
    QCOMPARE(model.value(0, QStringLiteral("ID_MUCHOS")).toInt(), Rows);
    model.sort(2, Qt::DescendingOrder);
    // The highest remainder is 999, and 999 / 4 = 249.75.
    QCOMPARE(model.value(0, QStringLiteral("Importe")).toDouble(), 249.75);
    // Ties are broken by the key, so pages never overlap.
    QCOMPARE(model.value(0, QStringLiteral("ID_MUCHOS")).toInt(), 999);
    QCOMPARE(model.value(1, QStringLiteral("ID_MUCHOS")).toInt(), 1999);
    model.fetchMore({});
    // The amount 249.75 belongs to 999, 1999 and so on up to 99999: 100 rows, exactly the first
    // page. The second page must then begin with the lowest ID of remainder 998. The key runs
    // upwards here although the amount runs downwards.
    QCOMPARE(model.value(99, QStringLiteral("ID_MUCHOS")).toInt(), 99999);
    QCOMPARE(model.value(100, QStringLiteral("ID_MUCHOS")).toInt(), 998);
}

void tst_PagedTableModel::filteringByTheServer()
{
    QFETCH(QString, backend);
    QV_REQUIRE_BACKEND(backend);
    ManyRows table(backend);
    auto &c = table.connection;
    PagedTableModel model(c.get());
    model.setSQL(QStringLiteral("SELECT * FROM MUCHOS WHERE ID_MUCHOS > :desde"), {{"desde", 50000}});
    model.setKeyFields({QStringLiteral("ID_MUCHOS")});
    model.open();
    QCOMPARE(model.recordCount(), 50000);
    model.setFilter(QStringLiteral("Importe < :tope"), {{"tope", 1.0}});
    // Amounts below 1 have remainders 0 to 3, four in each thousand; 50 thousands lie above ID
    // 50000, which gives 200.
    QCOMPARE(model.recordCount(), 200);
    QCOMPARE(model.value(0, QStringLiteral("ID_MUCHOS")).toInt(), 50001);
    // The search takes the place of the amount filter: rows 64240 to 64249 have amounts from 60 to
    // 62.25, which the filter would have left out. The letters are typed in the opposite case,
    // accents included, whereas SQLite's own LIKE ignores case for ASCII letters only.
    model.setSearchText(QString::fromUtf8("ñANDÚ 6424"), {QStringLiteral("Nombre"), QStringLiteral("Importe")});
    QCOMPARE(model.recordCount(), 10);   // 64240 to 64249; 6424 itself is not above 50000
    model.setSearchText(QStringLiteral("100%"), {QStringLiteral("Nombre")});
    QCOMPARE(model.recordCount(), 0);    // row 777 is not above 50000
    // The search for '100%' stays in force when the statement changes, so row 777 turns up once
    // the limit on the ID is gone.
    model.setSQL(QStringLiteral("SELECT * FROM MUCHOS"));
    model.refresh();
    QCOMPARE(model.recordCount(), 1);    // the percent sign is searched for, not a wildcard
    model.setSearchText(QString(), {});
    QCOMPARE(model.recordCount(), Rows);
    // A value never becomes SQL.
    model.setSearchText(QStringLiteral("'; DROP TABLE MUCHOS; --"), {QStringLiteral("Nombre")});
    QCOMPARE(model.recordCount(), 0);
    // A field name cannot be bound as a parameter the way a value can, so text that is no plain
    // name has to raise an error.
    QVERIFY_THROWS_EXCEPTION(DatabaseError, model.setSearchText(QStringLiteral("x"), {QStringLiteral("Nombre) OR (1=1")}));
}

void tst_PagedTableModel::rereadAfterSaveAndFocusByKey()
{
    QFETCH(QString, backend);
    QV_REQUIRE_BACKEND(backend);
    ManyRows table(backend);
    auto &c = table.connection;
    PagedTableModel model(c.get());
    model.setSQL(QStringLiteral("SELECT * FROM MUCHOS"));
    model.setKeyFields({QStringLiteral("ID_MUCHOS")});
    model.open();
    // The answer is a row number counted from 0, hence one less than the ID. The row lies far
    // beyond the first page, and after locating it the model must know its full length.
    QCOMPARE(model.locateKey({54321}), 54320);
    QCOMPARE(model.rowCount(), Rows);
    QCOMPARE(model.locateKey({Rows + 5}), -1);
    // ID 0 sorts before the others and pushes each of them down by one, so key 54321 is found at
    // row 54321 after the refresh.
    c->execSQL(QStringLiteral("INSERT INTO MUCHOS (ID_MUCHOS, Nombre) VALUES (0, 'Primero')"));
    // Created after the insert and just before the refresh, so the spies count only what the
    // refresh sends.
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    model.refresh();
    // A long list is read again in place: the view hears of it once, its rows kept until counted.
    QCOMPARE(reset.count() + changed.count(), 1);
    QCOMPARE(model.value(0, QStringLiteral("Nombre")).toString(), QStringLiteral("Primero"));
    QCOMPARE(model.locateKey({54321}), 54321);
    model.sort(1, Qt::AscendingOrder);
    // Where 'Primero' falls among the names depends on the server's collation, so the test checks
    // only that the row found is the right one.
    const int row = model.locateKey({0});
    QVERIFY(row >= 0);
    QCOMPARE(model.value(row, QStringLiteral("Nombre")).toString(), QStringLiteral("Primero"));
    model.setFilter(QStringLiteral("ID_MUCHOS > 10"));
    // Key 5 exists in the table but not in the filtered list, so it must not be found.
    QCOMPARE(model.locateKey({5}), -1);
}

// An explicit open() reports a bad statement by throwing, and the model must be left closed and
// empty, not half open.
void tst_PagedTableModel::badSqlRaises()
{
    QFETCH(QString, backend);
    QV_REQUIRE_BACKEND(backend);
    DataBackend db(backend);
    auto c = db.connect();
    PagedTableModel model(c.get());
    model.setSQL(QStringLiteral("SELECT * FROM NO_EXISTE"));
    QVERIFY_THROWS_EXCEPTION(DatabaseError, model.open());
    QVERIFY(!model.isOpen());
    QCOMPARE(model.rowCount(), 0);
}

void tst_PagedTableModel::headerSortNeverThrows()
{
    QFETCH(QString, backend);
    QV_REQUIRE_BACKEND(backend);
    DataBackend db(backend);
    auto c = db.connect();
    c->execSQL(QStringLiteral("CREATE TABLE POCOS (ID_POCOS INTEGER NOT NULL PRIMARY KEY, Nombre VARCHAR(20))"));
    c->execSQL(QStringLiteral("INSERT INTO POCOS (ID_POCOS, Nombre) VALUES (1, 'b'), (2, 'c'), (3, 'a')"));
    PagedTableModel model(c.get());
    // An expression without alias: its column name is no plain identifier on either server.
    model.setSQL(QStringLiteral("SELECT ID_POCOS, Nombre || '!' FROM POCOS"));
    model.setKeyFields({QStringLiteral("ID_POCOS")});
    model.open();
    QSignalSpy failed(&model, &PagedTableModel::fetchFailed);
    // The header of a view calls sort() from the event loop: it must not throw.
    model.sort(1, Qt::DescendingOrder);
    QCOMPARE(failed.count(), 0);
    QCOMPARE(model.data(model.index(0, 1)).toString(), QStringLiteral("c!"));
    // Sorted downwards the names run c!, b!, a!, so key 3, which belongs to 'a', is in the last
    // row. Locating works under an order by the unnamed column too.
    QCOMPARE(model.locateKey({3}), 2);
    // Without its table the next read is bound to fail; the failure has to arrive as one
    // fetchFailed signal and not as an exception.
    c->execSQL(QStringLiteral("DROP TABLE POCOS"));
    model.sort(1, Qt::AscendingOrder);
    QCOMPARE(failed.count(), 1);
}

void tst_PagedTableModel::numbersShownWithoutExponent()
{
    QFETCH(QString, backend);
    QV_REQUIRE_BACKEND(backend);
    DataBackend db(backend);
    auto c = db.connect();
    const Dialect &d = c->dialect();
    c->addCanonicalNames({"CIFRAS", "ID", "Real", "Importe"});
    // Real has no scale, whereas Importe is declared with 15 digits and 2 decimals. The second one
    // must show as many decimals as declared: 1000000,00 and 0,50.
    c->execSQL(QStringLiteral("CREATE TABLE CIFRAS (ID INTEGER NOT NULL PRIMARY KEY, Real %1, Importe %2)")
                   .arg(d.typeName(FieldType::Float), d.typeName(FieldType::Decimal, 15, 2)));
    c->execSQL(QStringLiteral("INSERT INTO CIFRAS (ID, Real, Importe) VALUES (1, 1000000, 1000000), (2, 0.00001, 0.5)"));
    PagedTableModel model(c.get());
    model.setSQL(QStringLiteral("SELECT * FROM CIFRAS ORDER BY ID"));
    model.setKeyFields({QStringLiteral("ID")});
    model.open();
    QCOMPARE(model.data(model.index(0, 1)).toString(), QStringLiteral("1000000"));
    QCOMPARE(model.data(model.index(1, 1)).toString(), QStringLiteral("0,00001"));
    QCOMPARE(model.data(model.index(0, 2)).toString(), QStringLiteral("1000000,00"));
    QCOMPARE(model.data(model.index(1, 2)).toString(), QStringLiteral("0,50"));
}

void tst_PagedTableModel::boundedPagesWholeListCounted()
{
    QFETCH(QString, backend);
    QV_REQUIRE_BACKEND(backend);
    ManyRows table(backend);
    auto &c = table.connection;
    PagedTableModel model(c.get());
    model.setSQL(QStringLiteral("SELECT * FROM MUCHOS"));
    model.setKeyFields({QStringLiteral("ID_MUCHOS")});
    model.setPageSize(50);
    model.open();
    QCOMPARE(model.rowCount(), 50);
    // Before the count the model grows page by page, still keeping only the last pages read.
    for (int i = 0; i < PagedTableModel::CachedPages + 36; ++i)
        model.fetchMore({});
    // The page read by open() plus CachedPages + 36 more.
    QCOMPARE(model.rowCount(), 50 * (PagedTableModel::CachedPages + 37));
    QVERIFY(model.cachedPageCount() <= PagedTableModel::CachedPages);
    // More pages have been read than are kept, and the first is the oldest: asking for row 0 has
    // to read it again.
    QCOMPARE(model.value(0, QStringLiteral("ID_MUCHOS")).toInt(), 1);
    QCOMPARE(model.value(model.rowCount() - 1, QStringLiteral("ID_MUCHOS")).toInt(), model.rowCount());

    // The rows are counted once control is back in the event loop: every row is reachable.
    QTRY_COMPARE(model.rowCount(), Rows);
    QVERIFY(model.isCounted());
    for (int page = 0; page < Rows / 50; page += 7) {
        // Takes the last row of every seventh page: page 7 gives row 399, which must hold ID 400.
        // A page read at a wrong offset would show at once.
        QCOMPARE(model.data(model.index(page * 50 + 49, 0), Qt::EditRole).toInt(), page * 50 + 50);
        QVERIFY(model.cachedPageCount() <= PagedTableModel::CachedPages);
    }
    QCOMPARE(model.data(model.index(Rows - 1, 0), Qt::EditRole).toInt(), Rows);
    // Goes back near the start after the last row, to a page that has to be right whether it was
    // kept or is read again.
    QCOMPARE(model.data(model.index(120, 0), Qt::EditRole).toInt(), 121);

    // Rows deleted elsewhere: a refresh shows the new first page at once and the new count next.
    c->execSQL(QStringLiteral("DELETE FROM MUCHOS WHERE ID_MUCHOS <= 10"));
    model.refresh();
    // Checked without waiting: the first page must be new as soon as refresh() returns, while the
    // row total may follow later.
    QCOMPARE(model.data(model.index(0, 0), Qt::EditRole).toInt(), 11);
    QTRY_COMPARE(model.rowCount(), Rows - 10);
    QCOMPARE(model.recordCount(), Rows - 10);
    QCOMPARE(model.data(model.index(Rows - 11, 0), Qt::EditRole).toInt(), Rows);
}

void tst_PagedTableModel::readInTheBackground()
{
    QFETCH(QString, backend);
    QV_REQUIRE_BACKEND(backend);
    ManyRows table(backend);
    auto &c = table.connection;
    PagedTableModel model(c.get());
    model.setKeyFields({QStringLiteral("ID_MUCHOS")});
    // Empty until the callback has run; waiting for a background read means waiting for this to be
    // filled.
    std::optional<BackgroundReader::Outcome> outcome;
    // Starts a read and waits for its outcome. A check that fails in here returns from the lambda
    // only, so the test goes on after it is recorded.
    const auto read = [&](const QString &sql) {
        outcome.reset();
        QVERIFY(model.reopenInBackground(sql, {}, [&](const BackgroundReader::Outcome &o) { outcome = o; }) != 0);
        QVERIFY(!model.isOpen() || model.sql() != sql); // nothing changes before the rows have come
        QTRY_VERIFY(outcome.has_value());
        QVERIFY2(outcome->succeeded(), qPrintable(outcome->error));
    };

    // Many hits: the first pages and the count come together.
    read(QStringLiteral("SELECT * FROM MUCHOS WHERE Nombre LIKE '%5%'"));
    // Counted independently through the main connection, to compare with what the second session
    // brought.
    const int many = c->selectValue(QStringLiteral("SELECT COUNT(*) FROM MUCHOS WHERE Nombre LIKE '%5%'")).toInt();
    QVERIFY(model.isCounted());
    QCOMPARE(model.rowCount(), many);
    QCOMPARE(model.cachedPageCount(), PagedTableModel::BackgroundPages);
    QCOMPARE(model.fieldNames(), (QStringList{"ID_MUCHOS", "Nombre", "Importe", "Alta"}));
    QCOMPARE(model.fieldType(2), FieldType::Float);
    // ID 5 is the first number containing a 5, and 99995 below is the last one up to 100000.
    QCOMPARE(model.value(0, QStringLiteral("ID_MUCHOS")).toInt(), 5);
    QCOMPARE(model.value(999, QStringLiteral("ID_MUCHOS")).toInt(),
             c->selectValue(QStringLiteral("SELECT ID_MUCHOS FROM MUCHOS WHERE Nombre LIKE '%5%' ORDER BY ID_MUCHOS LIMIT 1 OFFSET 999")).toInt());
    QCOMPARE(model.value(many - 1, QStringLiteral("ID_MUCHOS")).toInt(), 99995);

    // Few hits: the list is whole, in memory, sorted as the user left it.
    model.sort(0, Qt::DescendingOrder);
    read(QStringLiteral("SELECT * FROM MUCHOS WHERE ID_MUCHOS IN (7, 777)"));
    QCOMPARE(model.rowCount(), 2);
    QVERIFY(model.isCounted());
    // The descending order chosen before the read still applies, so 777 comes ahead of 7.
    QCOMPARE(model.value(0, QStringLiteral("Nombre")).toString(), QStringLiteral("Con 100% de descuento"));
    QCOMPARE(model.value(0, QStringLiteral("Alta")).toDate(), QDate(2025, 6, 1));
    QCOMPARE(model.value(1, QStringLiteral("ID_MUCHOS")).toInt(), 7);

    // A refused read leaves the rows as they were.
    outcome.reset();
    model.reopenInBackground(QStringLiteral("SELECT NoExiste FROM MUCHOS"), {}, [&](const BackgroundReader::Outcome &o) { outcome = o; });
    QTRY_VERIFY(outcome.has_value());
    QVERIFY(!outcome->error.isEmpty());
    QVERIFY(!outcome->cancelled);
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.sql(), QStringLiteral("SELECT * FROM MUCHOS WHERE ID_MUCHOS IN (7, 777)"));

    // Inside a transaction only the connection sees its own work: nothing is read elsewhere.
    c->startTransaction();
    // A result of 0 means that no read was started; the successful reads above had to return
    // something else.
    QCOMPARE(model.reopenInBackground(QStringLiteral("SELECT * FROM MUCHOS"), {}, [](const BackgroundReader::Outcome &) {}), 0u);
    c->rollback();
}

// A never-ending statement: only stopping it on the server frees the second session for the next.
void tst_PagedTableModel::backgroundReadStoppedOnTheServer()
{
    QFETCH(QString, backend);
    QV_REQUIRE_BACKEND(backend);
    ManyRows table(backend);
    auto &c = table.connection;
    const QString first = QStringLiteral("SELECT * FROM MUCHOS WHERE ID_MUCHOS <= 5");
    // The recursion counts up from 1 without an end condition, so no row meets i < 0 and EXISTS
    // goes on looking. The statement would not finish by itself in the time the test allows.
    const QString endless = QStringLiteral("SELECT * FROM MUCHOS WHERE EXISTS (WITH RECURSIVE n(i) AS "
                                           "(SELECT 1 UNION ALL SELECT i + 1 FROM n) SELECT 1 FROM n WHERE i < 0)");
    PagedTableModel model(c.get());
    model.setSQL(first);
    model.open();
    BackgroundReader &reader = BackgroundReader::of(*c);
    std::optional<BackgroundReader::Outcome> outcome;
    const auto keep = [&](const BackgroundReader::Outcome &o) { outcome = o; };

    const quint64 running = model.reopenInBackground(endless, {}, keep);
    // Time for the statement to start on the server, so that cancelling meets a running statement
    // and not one still waiting.
    QTest::qWait(300);
    QVERIFY(!outcome.has_value());
    // A read queued behind it is cancelled before it starts; one whose model is gone never answers.
    bool queuedAnswered = false;
    const quint64 queued = model.reopenInBackground(first, {}, [&](const BackgroundReader::Outcome &o) {
        // Stores the flag itself: the check at the end passes only if the callback ran and
        // reported a cancelled read.
        queuedAnswered = o.cancelled;
    });
    reader.cancel(queued);
    bool orphanAnswered = false;
    {
        // The model is destroyed at the end of this block with its read still waiting, and its
        // callback must then not be called.
        PagedTableModel orphan(c.get());
        orphan.reopenInBackground(first, {}, [&](const BackgroundReader::Outcome &) { orphanAnswered = true; });
    }
    reader.cancel(running);
    QTRY_VERIFY_WITH_TIMEOUT(outcome.has_value(), 20000);
    QVERIFY(outcome->cancelled);
    QVERIFY(outcome->error.isEmpty());
    // Cancelling leaves the model as it was, with the five rows and the statement it had before.
    QCOMPARE(model.rowCount(), 5);
    QCOMPARE(model.sql(), first);

    outcome.reset();
    // Completes only if the endless statement has really stopped, as both use the one second
    // session.
    model.reopenInBackground(QStringLiteral("SELECT * FROM MUCHOS WHERE ID_MUCHOS > 99990"), {}, keep);
    QTRY_VERIFY_WITH_TIMEOUT(outcome.has_value(), 20000);
    QVERIFY2(outcome->succeeded(), qPrintable(outcome->error));
    QCOMPARE(model.rowCount(), 10);
    // Checked last, when the reader has got past the reads that were waiting before this one.
    QVERIFY(queuedAnswered);
    QVERIFY(!orphanAnswered);
}

// A database file restored while the program had it closed: the second session must not go on
// reading the file it had open.
void tst_PagedTableModel::secondSessionFollowsTheConnectionOpenedAgain()
{
    // SQLite only, because the case is about a database file being replaced.
    DataBackend db(QStringLiteral("sqlite"));
    auto c = db.connect();
    const auto fill = [](Connection &connection, const QString &name) {
        connection.execSQL(QStringLiteral("CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, Nombre VARCHAR(20))"));
        connection.execSQL(QStringLiteral("INSERT INTO T VALUES (1, :n)"), {{"n", name}});
    };
    fill(*c, QStringLiteral("antes"));
    PagedTableModel model(c.get());
    const auto readName = [&] {
        std::optional<BackgroundReader::Outcome> outcome;
        model.reopenInBackground(QStringLiteral("SELECT * FROM T"), {}, [&](const BackgroundReader::Outcome &o) { outcome = o; });
        // Failure comes back as a text of its own, so the comparison fails with a readable message
        // instead of stopping inside the lambda.
        if (!QTest::qWaitFor([&] { return outcome.has_value(); }) || !outcome->succeeded())
            return QStringLiteral("not read");
        return model.value(0, QStringLiteral("Nombre")).toString();
    };
    // This first read makes the second session open the file, which is what sets up the case.
    QCOMPARE(readName(), QStringLiteral("antes"));

    const ConnectionParams params = c->params();
    c->close();
    // SQLite keeps its write-ahead log and shared index in files beside the database; left behind,
    // they would belong to a file that no longer exists.
    for (const char *suffix : {"", "-wal", "-shm"})
        QFile::remove(params.databaseFile + QLatin1String(suffix));
    {
        // Lives only in this block, so it is gone before the program's own connection opens the
        // new file.
        Connection restored;
        restored.open(params);
        fill(restored, QStringLiteral("después"));
    }
    c->open(params);
    // Same model and same connection object. A session still holding the deleted file could go on
    // reading it and answer 'antes'.
    QCOMPARE(readName(), QStringLiteral("después"));
}

// The count of a long list runs on the second session: while it waits there, the window's events
// are handled and the list shows its first pages; the count then arrives, right.
void tst_PagedTableModel::countedWhileTheWindowAnswers()
{
    QFETCH(QString, backend);
    QV_REQUIRE_BACKEND(backend);
    ManyRows table(backend);
    auto &c = table.connection;
    PagedTableModel model(c.get());
    model.setSQL(QStringLiteral("SELECT * FROM MUCHOS WHERE ID_MUCHOS > 10"));
    model.setKeyFields({QStringLiteral("ID_MUCHOS")});
    model.setPageSize(50);

    // The second session busy until let go.
    std::atomic_bool letGo = false;
    std::optional<BackgroundReader::Outcome> busy;
    BackgroundReader::of(*c).read(
        [&letGo](Connection &, const std::atomic_bool &stop) {
            // Watching stop as well lets the task end when the reader is told to stop, even if
            // letGo is not set.
            while (!letGo && !stop)
                QThread::msleep(5);
        },
        &model, [&busy](const BackgroundReader::Outcome &o) { busy = o; });

    // The first page comes through the connection itself, so open() can return while the count has
    // to wait behind the busy task.
    model.open();
    QCOMPARE(model.rowCount(), 50);
    bool answered = false;
    // Runs only when the event loop handles timers, so its answer proves that the pending count
    // does not block the loop.
    QTimer::singleShot(0, &model, [&answered] { answered = true; });
    QTRY_VERIFY(answered);
    QTest::qWait(50);
    QVERIFY(!model.isCounted());
    // The list begins at ID 11, so row 49 holds ID 60.
    QCOMPARE(model.value(49, QStringLiteral("ID_MUCHOS")).toInt(), 60);

    letGo = true;
    QTRY_VERIFY(model.isCounted());
    QVERIFY(busy && busy->succeeded());
    QCOMPARE(model.rowCount(), Rows - 10);
    QCOMPARE(model.recordCount(), Rows - 10);

    // A refresh counts again; a count asked for meanwhile is answered at once and stays.
    c->execSQL(QStringLiteral("DELETE FROM MUCHOS WHERE ID_MUCHOS > 99000"));
    model.refresh();
    // Besides the 10 rows left out by the statement, the 1000 above 99000 are gone: 100000 - 1010
    // = 98990.
    QCOMPARE(model.recordCount(), Rows - 1010);
    // Leaves time for the background count of the refresh to arrive, if it is still on its way; it
    // must not alter the total already given.
    QTest::qWait(50);
    QCOMPARE(model.rowCount(), Rows - 1010);

    // Inside a transaction the second session cannot see the connection's rows: counted here.
    c->startTransaction();
    c->execSQL(QStringLiteral("DELETE FROM MUCHOS WHERE ID_MUCHOS > 98000"));
    model.refresh();
    // Another 1000 rows are deleted but not committed. Only a count made on this connection can
    // give 97990; the second session would still see them.
    QTRY_COMPARE(model.rowCount(), Rows - 2010);
    c->rollback();
}

// The last slot may follow this line, since main() needs only the class declaration.
QTEST_GUILESS_MAIN(tst_PagedTableModel)
void tst_PagedTableModel::columnsAddedMeanwhile()
{
    QFETCH(QString, backend);
    QV_REQUIRE_BACKEND(backend);
    DataBackend db(backend);
    auto c = db.connect();
    c->execSQL(QStringLiteral("CREATE TABLE POCOS (ID_POCOS INTEGER NOT NULL PRIMARY KEY, Nombre %1)")
                   .arg(c->dialect().typeName(FieldType::String, 20)));
    c->execSQL(QStringLiteral("INSERT INTO POCOS (ID_POCOS, Nombre) VALUES (1, 'Ana')"));
    // Builds a new model on the same connection each time, as a program does when a list is opened
    // again; what the connection remembers about the table is carried over from one to the next.
    auto open = [&c] {
        auto model = std::make_unique<PagedTableModel>(c.get());
        model->setSQL(QStringLiteral("SELECT * FROM POCOS"));
        model->setKeyFields({QStringLiteral("ID_POCOS")});
        model->open();
        return model;
    };
    QCOMPARE(open()->columnCount(), 2);
    // Another installation adds a column: a list opened afterwards shows it.
    {
        // The second connection is closed with this block, so the new column is already in the
        // database when the next list is opened.
        auto other = db.connect();
        other->execSQL(QStringLiteral("ALTER TABLE POCOS ADD Movil %1").arg(other->dialect().typeName(FieldType::String, 20)));
        other->execSQL(QStringLiteral("UPDATE POCOS SET Movil = '600'"));
    }
    auto model = open();
    QCOMPARE(model->columnCount(), 3);
    QCOMPARE(model->data(model->index(0, 2)).toString(), QStringLiteral("600"));
    // Cells outside the rows and columns have no index.
    QVERIFY(!model->index(1, 0).isValid());
    QVERIFY(!model->index(0, 3).isValid());
    QVERIFY(!model->index(-1, 0).isValid());
    // The table is flat: a cell has no children, so an index asked for under a valid parent must
    // be invalid even for row 0 and column 0.
    QVERIFY(!model->index(0, 0, model->index(0, 0)).isValid());
}

#include "tst_pagedtablemodel.moc"
