#include "databackend.h"

#include "platform/data/databaseerror.h"
#include "platform/data/pagedtablemodel.h"

#include <QSignalSpy>
#include <QTest>

using namespace qv::data;
using qv::test::DataBackend;

namespace {

constexpr int Rows = 100000;

void createMany(Connection &c)
{
    const Dialect &d = c.dialect();
    c.addCanonicalNames({"MUCHOS", "ID_MUCHOS", "Nombre", "Importe", "Alta"});
    c.execSQL(QStringLiteral("CREATE TABLE MUCHOS (ID_MUCHOS INTEGER NOT NULL PRIMARY KEY, Nombre %1, Importe %2, Alta %3)")
                  .arg(d.typeName(FieldType::String, 60), d.typeName(FieldType::Float), d.typeName(FieldType::Date)));
    const QString rows = c.driver() == Driver::PostgreSQL
                             ? QStringLiteral("SELECT i FROM generate_series(1, %1) AS g(i)").arg(Rows)
                             : QStringLiteral("WITH RECURSIVE g(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM g WHERE i < %1) SELECT i FROM g")
                                   .arg(Rows);
    c.execSQL(QStringLiteral("INSERT INTO MUCHOS (ID_MUCHOS, Nombre, Importe) SELECT i, 'Cliente Ñandú ' || CAST(i AS VARCHAR(10)), "
                             "(i % 1000) / 4.0 FROM (%1) AS n")
                  .arg(rows));
    c.execSQL(QStringLiteral("UPDATE MUCHOS SET Nombre = 'Con 100% de descuento', Alta = :d WHERE ID_MUCHOS = 777"),
              {{"d", QDate(2025, 6, 1)}});
}

} // namespace

class tst_PagedTableModel : public QObject
{
    Q_OBJECT
private slots:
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
    DataBackend db(backend);
    auto c = db.connect();
    createMany(*c);
    PagedTableModel model(c.get());
    model.setSQL(QStringLiteral("SELECT * FROM MUCHOS"));
    model.setKeyFields({QStringLiteral("ID_MUCHOS")});
    model.open();
    QCOMPARE(model.fieldNames(), (QStringList{"ID_MUCHOS", "Nombre", "Importe", "Alta"}));
    QCOMPARE(model.rowCount(), 100);
    QVERIFY(model.canFetchMore({}));
    QCOMPARE(model.data(model.index(0, 1)).toString(), QString::fromUtf8("Cliente Ñandú 1"));
    QCOMPARE(model.data(model.index(0, 2)).toString(), QStringLiteral("0,25"));
    QCOMPARE(model.data(model.index(0, 2), Qt::EditRole).toDouble(), 0.25);
    QCOMPARE(model.data(model.index(0, 2), Qt::EditRole).metaType().id(), QMetaType::Double);
    model.fetchMore({});
    QCOMPARE(model.rowCount(), 200);
    QCOMPARE(model.value(199, QStringLiteral("id_muchos")).toInt(), 200);
    // The total makes every row reachable; far pages load when shown.
    QCOMPARE(model.recordCount(), Rows);
    QCOMPARE(model.rowCount(), Rows);
    QVERIFY(!model.canFetchMore({}));
    QCOMPARE(model.value(Rows - 1, QStringLiteral("ID_MUCHOS")).toInt(), Rows);
    QCOMPARE(model.value(776, QStringLiteral("Alta")).toDate(), QDate(2025, 6, 1));
    QCOMPARE(model.data(model.index(776, 3)).toString(), QStringLiteral("01/06/2025"));
    QCOMPARE(model.keyValues(54320), QVariantList{54321});
    model.setHeaderData(1, Qt::Horizontal, QStringLiteral("Nombre del cliente"));
    QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Nombre del cliente"));
    QCOMPARE(model.headerData(1, Qt::Horizontal, PagedTableModel::FieldNameRole).toString(), QStringLiteral("Nombre"));
}

void tst_PagedTableModel::sortingByTheServer()
{
    QFETCH(QString, backend);
    QV_REQUIRE_BACKEND(backend);
    DataBackend db(backend);
    auto c = db.connect();
    createMany(*c);
    PagedTableModel model(c.get());
    model.setSQL(QStringLiteral("SELECT * FROM MUCHOS"));
    model.setKeyFields({QStringLiteral("ID_MUCHOS")});
    model.open();
    model.sort(0, Qt::DescendingOrder);
    QCOMPARE(model.value(0, QStringLiteral("ID_MUCHOS")).toInt(), Rows);
    model.sort(2, Qt::DescendingOrder);
    QCOMPARE(model.value(0, QStringLiteral("Importe")).toDouble(), 249.75);
    // Ties are broken by the key, so pages never overlap.
    QCOMPARE(model.value(0, QStringLiteral("ID_MUCHOS")).toInt(), 999);
    QCOMPARE(model.value(1, QStringLiteral("ID_MUCHOS")).toInt(), 1999);
    model.fetchMore({});
    QCOMPARE(model.value(99, QStringLiteral("ID_MUCHOS")).toInt(), 99999);
    QCOMPARE(model.value(100, QStringLiteral("ID_MUCHOS")).toInt(), 998);
}

void tst_PagedTableModel::filteringByTheServer()
{
    QFETCH(QString, backend);
    QV_REQUIRE_BACKEND(backend);
    DataBackend db(backend);
    auto c = db.connect();
    createMany(*c);
    PagedTableModel model(c.get());
    model.setSQL(QStringLiteral("SELECT * FROM MUCHOS WHERE ID_MUCHOS > :desde"), {{"desde", 50000}});
    model.setKeyFields({QStringLiteral("ID_MUCHOS")});
    model.open();
    QCOMPARE(model.recordCount(), 50000);
    model.setFilter(QStringLiteral("Importe < :tope"), {{"tope", 1.0}});
    QCOMPARE(model.recordCount(), 200);
    QCOMPARE(model.value(0, QStringLiteral("ID_MUCHOS")).toInt(), 50001);
    model.setSearchText(QString::fromUtf8("ñANDÚ 6424"), {QStringLiteral("Nombre"), QStringLiteral("Importe")});
    QCOMPARE(model.recordCount(), 10);   // 64240 to 64249; 6424 itself is not above 50000
    model.setSearchText(QStringLiteral("100%"), {QStringLiteral("Nombre")});
    QCOMPARE(model.recordCount(), 0);    // row 777 is not above 50000
    model.setSQL(QStringLiteral("SELECT * FROM MUCHOS"));
    model.refresh();
    QCOMPARE(model.recordCount(), 1);    // the percent sign is searched for, not a wildcard
    model.setSearchText(QString(), {});
    QCOMPARE(model.recordCount(), Rows);
    // A value never becomes SQL.
    model.setSearchText(QStringLiteral("'; DROP TABLE MUCHOS; --"), {QStringLiteral("Nombre")});
    QCOMPARE(model.recordCount(), 0);
    QVERIFY_THROWS_EXCEPTION(DatabaseError, model.setSearchText(QStringLiteral("x"), {QStringLiteral("Nombre) OR (1=1")}));
}

void tst_PagedTableModel::rereadAfterSaveAndFocusByKey()
{
    QFETCH(QString, backend);
    QV_REQUIRE_BACKEND(backend);
    DataBackend db(backend);
    auto c = db.connect();
    createMany(*c);
    PagedTableModel model(c.get());
    model.setSQL(QStringLiteral("SELECT * FROM MUCHOS"));
    model.setKeyFields({QStringLiteral("ID_MUCHOS")});
    model.open();
    QCOMPARE(model.locateKey({54321}), 54320);
    QCOMPARE(model.rowCount(), Rows);
    QCOMPARE(model.locateKey({Rows + 5}), -1);
    c->execSQL(QStringLiteral("INSERT INTO MUCHOS (ID_MUCHOS, Nombre) VALUES (0, 'Primero')"));
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    model.refresh();
    // A long list is read again in place: the view hears of it once, its rows kept until counted.
    QCOMPARE(reset.count() + changed.count(), 1);
    QCOMPARE(model.value(0, QStringLiteral("Nombre")).toString(), QStringLiteral("Primero"));
    QCOMPARE(model.locateKey({54321}), 54321);
    model.sort(1, Qt::AscendingOrder);
    const int row = model.locateKey({0});
    QVERIFY(row >= 0);
    QCOMPARE(model.value(row, QStringLiteral("Nombre")).toString(), QStringLiteral("Primero"));
    model.setFilter(QStringLiteral("ID_MUCHOS > 10"));
    QCOMPARE(model.locateKey({5}), -1);
}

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
    QCOMPARE(model.locateKey({3}), 2);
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
    DataBackend db(backend);
    auto c = db.connect();
    createMany(*c);
    PagedTableModel model(c.get());
    model.setSQL(QStringLiteral("SELECT * FROM MUCHOS"));
    model.setKeyFields({QStringLiteral("ID_MUCHOS")});
    model.setPageSize(50);
    model.open();
    QCOMPARE(model.rowCount(), 50);
    // Before the count the model grows page by page, still keeping only the last pages read.
    for (int i = 0; i < PagedTableModel::CachedPages + 36; ++i)
        model.fetchMore({});
    QCOMPARE(model.rowCount(), 50 * (PagedTableModel::CachedPages + 37));
    QVERIFY(model.cachedPageCount() <= PagedTableModel::CachedPages);
    QCOMPARE(model.value(0, QStringLiteral("ID_MUCHOS")).toInt(), 1);
    QCOMPARE(model.value(model.rowCount() - 1, QStringLiteral("ID_MUCHOS")).toInt(), model.rowCount());

    // The rows are counted once control is back in the event loop: every row is reachable.
    QTRY_COMPARE(model.rowCount(), Rows);
    QVERIFY(model.isCounted());
    for (int page = 0; page < Rows / 50; page += 7) {
        QCOMPARE(model.data(model.index(page * 50 + 49, 0), Qt::EditRole).toInt(), page * 50 + 50);
        QVERIFY(model.cachedPageCount() <= PagedTableModel::CachedPages);
    }
    QCOMPARE(model.data(model.index(Rows - 1, 0), Qt::EditRole).toInt(), Rows);
    QCOMPARE(model.data(model.index(120, 0), Qt::EditRole).toInt(), 121);

    // Rows deleted elsewhere: a refresh shows the new first page at once and the new count next.
    c->execSQL(QStringLiteral("DELETE FROM MUCHOS WHERE ID_MUCHOS <= 10"));
    model.refresh();
    QCOMPARE(model.data(model.index(0, 0), Qt::EditRole).toInt(), 11);
    QTRY_COMPARE(model.rowCount(), Rows - 10);
    QCOMPARE(model.recordCount(), Rows - 10);
    QCOMPARE(model.data(model.index(Rows - 11, 0), Qt::EditRole).toInt(), Rows);
}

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
    QVERIFY(!model->index(0, 0, model->index(0, 0)).isValid());
}

#include "tst_pagedtablemodel.moc"
