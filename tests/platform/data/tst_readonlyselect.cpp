#include "databackend.h"

#include "platform/data/databaseerror.h"
#include "platform/data/dialect.h"
#include "platform/data/query.h"
#include "platform/data/readonlyselect.h"

#include <QTest>

using namespace qv::data;
using qv::test::DataBackend;

class tst_ReadOnlySelect : public QObject
{
    Q_OBJECT
private slots:
    void textGate_data();
    void textGate();
    void backend_data();
    void selectsWithValuesAndCap_data() { backend_data(); }
    void selectsWithValuesAndCap();
    void refusedStatementChangesNothing_data();
    void refusedStatementChangesNothing();
    void serverRefusesWhatSlipsPast_data() { backend_data(); }
    void serverRefusesWhatSlipsPast();
    void callersTransactionKeepsWriting_data() { backend_data(); }
    void callersTransactionKeepsWriting();
    void runawayQueryIsCancelled_data() { backend_data(); }
    void runawayQueryIsCancelled();

private:
    static void createPeople(Connection &c);
    static qint64 count(Connection &c);
};

void tst_ReadOnlySelect::createPeople(Connection &c)
{
    c.execSQL(QStringLiteral("CREATE TABLE GENTE (Id INTEGER PRIMARY KEY, Nombre VARCHAR(40))"));
    for (int i = 1; i <= 5; ++i)
        c.execSQL(QStringLiteral("INSERT INTO GENTE (Id, Nombre) VALUES (:id, :n)"),
                  {{QStringLiteral("id"), i}, {QStringLiteral("n"), QStringLiteral("P%1").arg(i)}});
}

qint64 tst_ReadOnlySelect::count(Connection &c)
{
    return c.selectValue(QStringLiteral("SELECT COUNT(*) FROM GENTE")).toLongLong();
}

void tst_ReadOnlySelect::textGate_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("select") << "SELECT * FROM CLIENTES" << true;
    QTest::newRow("final semicolon") << "select 1;  " << true;
    QTest::newRow("with select") << "  WITH t AS (SELECT 1 AS a) SELECT a FROM t" << true;
    QTest::newRow("parenthesised") << "(SELECT 1)" << true;
    QTest::newRow("semicolon in literal") << "SELECT 'a;b', 'it''s; ok' AS x" << true;
    QTest::newRow("semicolon in quoted name") << "SELECT \"a;b\" FROM t" << true;
    QTest::newRow("semicolon in line comment") << "SELECT 1 -- ; DROP TABLE x" << true;
    QTest::newRow("semicolon in block comment") << "SELECT 1 /* a /* nested */ ; */ FROM t" << true;
    QTest::newRow("dollar quoted") << "SELECT $q$;DELETE$q$" << true;
    QTest::newRow("words inside literals") << "SELECT * FROM t WHERE n = 'UPDATE INTO'" << true;
    QTest::newRow("update") << "UPDATE CLIENTES SET Nombre = 'x'" << false;
    QTest::newRow("second statement") << "SELECT 1; DROP TABLE CLIENTES" << false;
    QTest::newRow("table then delete") << "CLIENTES; DELETE FROM CLIENTES" << false;
    QTest::newRow("semicolon hidden by comment end") << "SELECT 1 /* x */; DELETE FROM t" << false;
    QTest::newRow("escaped quote in E text") << "SELECT E'\\';' ; DELETE FROM t" << false;
    QTest::newRow("select into") << "SELECT * INTO copia FROM CLIENTES" << false;
    QTest::newRow("writing with") << "WITH d AS (DELETE FROM t RETURNING *) SELECT * FROM d" << false;
    QTest::newRow("pragma") << "PRAGMA writable_schema = 1" << false;
    QTest::newRow("empty") << "  ;" << false;
}

void tst_ReadOnlySelect::textGate()
{
    QFETCH(QString, sql);
    QFETCH(bool, accepted);
    QCOMPARE(isSingleSelect(sql), accepted);
}

void tst_ReadOnlySelect::backend_data()
{
    qv::test::addBackendColumn();
    for (const QString &b : qv::test::backends())
        QTest::newRow(qPrintable(b)) << b;
}

void tst_ReadOnlySelect::selectsWithValuesAndCap()
{
    QFETCH(QString, backend);
    QV_REQUIRE_BACKEND(backend);
    DataBackend db(backend);
    auto c = db.connect();
    createPeople(*c);
    Query q(c.get());
    q.setSQL(QStringLiteral("SELECT Nombre FROM GENTE WHERE Id >= :desde ORDER BY Id;"));
    q.setParam(QStringLiteral("desde"), 2);
    openReadOnly(q);
    QCOMPARE(q.recordCount(), 4);
    QCOMPARE(q.fieldByName(QStringLiteral("Nombre")).asString(), QStringLiteral("P2"));
    openReadOnly(q, {.rowCap = 2});
    QCOMPARE(q.recordCount(), 2);
    // The session writes again afterwards.
    c->execSQL(QStringLiteral("DELETE FROM GENTE WHERE Id = 5"));
    QCOMPARE(count(*c), 4);
}

void tst_ReadOnlySelect::refusedStatementChangesNothing_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("sql");
    for (const QString &b : qv::test::backends()) {
        for (const char *sql : {"DELETE FROM GENTE", "GENTE; DELETE FROM GENTE", "SELECT 1; DELETE FROM GENTE",
                                "SELECT * INTO OTRA FROM GENTE"})
            QTest::addRow("%s %s", qPrintable(b), sql) << b << QString::fromLatin1(sql);
    }
}

void tst_ReadOnlySelect::refusedStatementChangesNothing()
{
    QFETCH(QString, backend);
    QFETCH(QString, sql);
    QV_REQUIRE_BACKEND(backend);
    DataBackend db(backend);
    auto c = db.connect();
    createPeople(*c);
    Query q(c.get());
    q.setSQL(sql);
    QVERIFY_THROWS_EXCEPTION(DatabaseError, openReadOnly(q));
    QCOMPARE(count(*c), 5);
    QVERIFY(!c->dialect().hasTable(*c, QStringLiteral("OTRA")));
}

void tst_ReadOnlySelect::serverRefusesWhatSlipsPast()
{
    QFETCH(QString, backend);
    QV_REQUIRE_BACKEND(backend);
    DataBackend db(backend);
    auto c = db.connect();
    createPeople(*c);
    const auto write = [&c] { c->execSQL(QStringLiteral("DELETE FROM GENTE")); };
    QVERIFY_THROWS_EXCEPTION(DatabaseError, c->dialect().runReadOnly(*c, 0, write));
    // A statement prepared before the read-only run is stopped as well.
    QVERIFY_THROWS_EXCEPTION(DatabaseError, c->dialect().runReadOnly(*c, 0, write));
    QCOMPARE(count(*c), 5);
    write();
    QCOMPARE(count(*c), 0);
}

void tst_ReadOnlySelect::callersTransactionKeepsWriting()
{
    QFETCH(QString, backend);
    QV_REQUIRE_BACKEND(backend);
    DataBackend db(backend);
    auto c = db.connect();
    createPeople(*c);
    c->startTransaction();
    c->execSQL(QStringLiteral("INSERT INTO GENTE (Id, Nombre) VALUES (6, 'P6')"));
    Query q(c.get());
    q.setSQL(QStringLiteral("SELECT * FROM GENTE"));
    openReadOnly(q, {.timeoutMs = 60000});
    QCOMPARE(q.recordCount(), 6);
    c->execSQL(QStringLiteral("INSERT INTO GENTE (Id, Nombre) VALUES (7, 'P7')"));
    c->commit();
    QCOMPARE(count(*c), 7);
}

void tst_ReadOnlySelect::runawayQueryIsCancelled()
{
    QFETCH(QString, backend);
    QV_REQUIRE_BACKEND(backend);
    DataBackend db(backend);
    auto c = db.connect();
    createPeople(*c);
    Query q(c.get());
    q.setSQL(QStringLiteral("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n) SELECT COUNT(*) FROM n"));
    try {
        openReadOnly(q, {.timeoutMs = 200});
        QFAIL("an endless query returned");
    } catch (const DatabaseError &e) {
        QVERIFY2(e.message().contains(QLatin1String("200 ms")), qPrintable(e.message()));
    }
    QCOMPARE(count(*c), 5);
}

QTEST_GUILESS_MAIN(tst_ReadOnlySelect)
#include "tst_readonlyselect.moc"
