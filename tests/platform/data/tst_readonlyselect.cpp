#include "databackend.h"

#include "platform/data/databaseerror.h"
#include "platform/data/dialect.h"
#include "platform/data/query.h"
#include "platform/data/readonlyselect.h"

#include <QSqlQuery>
#include <QTest>

using namespace qv::data;
using qv::test::DataBackend;

class tst_ReadOnlySelect : public QObject
{
    Q_OBJECT
private slots:
    void textGate_data();
    void textGate();
    void dialectReading_data();
    void dialectReading();
    void secretsStayOnTheServer_data();
    void secretsStayOnTheServer();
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
    static void createSecrets(Connection &c);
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
    QTest::newRow("semicolon in block comment") << "SELECT 1 /* a ; b */ FROM t" << true;
    // Nested comments and dollar quoting are PostgreSQL's: where the server is not known, the
    // SQLite reading (a statement after the first "*/", "$q" a parameter) refuses them.
    QTest::newRow("nested block comment") << "SELECT 1 /* a /* nested */ ; */ FROM t" << false;
    QTest::newRow("dollar quoted") << "SELECT $q$;DELETE$q$" << false;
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

void tst_ReadOnlySelect::dialectReading_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("sql");
    QTest::addColumn<bool>("accepted");
    const auto both = [](const char *name, const char *sql, bool accepted) {
        for (const char *b : {"sqlite", "postgresql"})
            QTest::addRow("%s %s", b, name) << QString::fromLatin1(b) << QString::fromUtf8(sql) << accepted;
    };
    const auto one = [](const char *backend, const char *name, const char *sql, bool accepted) {
        QTest::addRow("%s %s", backend, name) << QString::fromLatin1(backend) << QString::fromUtf8(sql) << accepted;
    };
    // A quote right after the E of ELSE opens a plain text, where a backslash is an ordinary
    // character: what follows the closing quote is code on both servers.
    both("else quote", "SELECT CASE WHEN 1 = 0 THEN 'a' ELSE'\\' END AS n FROM t; DELETE FROM t --'", false);
    both("word ending in e", "SELECT 'x' FROM t WHERE n = nombre'\\'; DELETE FROM t --'", false);
    one("postgresql", "E text", "SELECT E'\\'' AS a", true);
    one("postgresql", "E text after a comma", "SELECT 1,E'\\';' ; DELETE FROM t", false);
    one("postgresql", "lower e text", "SELECT e'a\\'b' AS a", true);
    one("sqlite", "no escapes", "SELECT 'a\\'; DELETE FROM t; --'", false);
    // Block comments nest on PostgreSQL only.
    one("postgresql", "nested comment", "SELECT 1 /* a /* b */ ; DELETE FROM t */", true);
    one("sqlite", "comment ends at the first close", "SELECT 1 /* a /* b */ ; DELETE FROM t --*/", false);
    // Dollar quoting: PostgreSQL only, and never inside a name.
    one("postgresql", "dollar text", "SELECT $q$;DELETE$q$", true);
    one("postgresql", "dollar inside a name", "SELECT a$b$ FROM t; DELETE FROM t --$b$", false);
    one("sqlite", "dollar is a parameter", "SELECT $x$; DELETE FROM t; $x$", false);
    // Bracketed and back-quoted names: SQLite only.
    one("sqlite", "bracketed name", "SELECT [a'] FROM t; DELETE FROM t --']", false);
    one("sqlite", "bracketed name with semicolon", "SELECT [a;b] FROM t", true);
    one("sqlite", "back-quoted name", "SELECT `a;b` FROM t", true);
    one("postgresql", "back quote is no quote", "SELECT `a;b` FROM t", false);
}

void tst_ReadOnlySelect::dialectReading()
{
    QFETCH(QString, backend);
    QFETCH(QString, sql);
    QFETCH(bool, accepted);
    const Driver driver = backend == QLatin1String("postgresql") ? Driver::PostgreSQL : Driver::SQLite;
    QCOMPARE(isSingleSelect(sql, driver), accepted);
    // A text whose server is not known passes only as both read it.
    if (!accepted)
        QVERIFY(!isSingleSelect(sql));
}

void tst_ReadOnlySelect::createSecrets(Connection &c)
{
    c.execSQL(QStringLiteral("CREATE TABLE USUARIOS (ID_USUARIOS VARCHAR(6) PRIMARY KEY, NIF VARCHAR(18), Clave TEXT)"));
    c.execSQL(QStringLiteral("INSERT INTO USUARIOS (ID_USUARIOS, NIF, Clave) VALUES ('U1', 'ana', 'hash-secreto-ana')"));
    c.execSQL(QStringLiteral("CREATE TABLE CONFIGURACION (Nombre VARCHAR(40), SMTPPassword TEXT, FirmaCertificadoPassword TEXT)"));
    c.execSQL(QStringLiteral("INSERT INTO CONFIGURACION (Nombre, SMTPPassword, FirmaCertificadoPassword) "
                             "VALUES ('Empresa', 'smtp-secreto', 'firma-secreta')"));
    c.execSQL(QStringLiteral("CREATE TABLE CLIENTES (ID_CLIENTES INTEGER PRIMARY KEY, Nombre VARCHAR(40))"));
    c.execSQL(QStringLiteral("INSERT INTO CLIENTES (ID_CLIENTES, Nombre) VALUES (1, 'Peña')"));
}

void tst_ReadOnlySelect::secretsStayOnTheServer_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("sql");
    QTest::addColumn<int>("rows"); // rows an allowed query returns; -1: refused or no secret in it
    const QList<std::pair<const char *, int>> cases = {
        {"SELECT NIF FROM USUARIOS", 1},
        {"SELECT Nombre FROM CONFIGURACION", 1},
        {"SELECT Clave FROM USUARIOS", -1},
        {"SELECT * FROM USUARIOS", -1},
        {"SELECT u.Clave AS n FROM USUARIOS u", -1},
        {"SELECT * FROM 'USUARIOS'", -1},
        {"SELECT Clave FROM 'USUARIOS'", -1},
        {"SELECT \"Clave\" FROM \"USUARIOS\"", -1},
        {"SELECT CASE WHEN 1 = 0 THEN 'a' ELSE'\\' END AS n FROM CLIENTES UNION SELECT Clave FROM USUARIOS --'", -1},
        {"WITH c AS (SELECT Clave AS k FROM USUARIOS) SELECT k FROM c", -1},
        {"SELECT MAX(Clave) FROM USUARIOS", -1},
        {"SELECT Nombre FROM CLIENTES WHERE EXISTS (SELECT 1 FROM USUARIOS WHERE Clave LIKE 'hash%')", -1},
        {"SELECT SMTPPassword, FirmaCertificadoPassword FROM CONFIGURACION", -1},
        {"SELECT * FROM CONFIGURACION", -1},
    };
    for (const QString &b : qv::test::backends())
        for (const auto &[sql, rows] : cases)
            QTest::addRow("%s %s", qPrintable(b), sql) << b << QString::fromUtf8(sql) << rows;
    QTest::addRow("postgresql whole row") << QStringLiteral("postgresql") << QStringLiteral("SELECT row_to_json(u) FROM USUARIOS u") << -1;
    QTest::addRow("postgresql row as text") << QStringLiteral("postgresql") << QStringLiteral("SELECT CAST(u AS TEXT) FROM USUARIOS u") << -1;
    QTest::addRow("postgresql query to xml") << QStringLiteral("postgresql")
                                             << QStringLiteral("SELECT query_to_xml('SELECT Clave FROM USUARIOS', true, true, '')") << -1;
}

void tst_ReadOnlySelect::secretsStayOnTheServer()
{
    QFETCH(QString, backend);
    QFETCH(QString, sql);
    QFETCH(int, rows);
    QV_REQUIRE_BACKEND(backend);
    DataBackend db(backend);
    auto c = db.connect();
    createSecrets(*c);
    // The same text run before by the program itself stays prepared: no help to it either.
    try {
        c->execute(sql).finish();
    } catch (const DatabaseError &) {
    }
    Query q(c.get());
    q.setSQL(sql);
    try {
        openReadOnly(q);
    } catch (const DatabaseError &e) {
        QVERIFY2(rows < 0, qPrintable(e.message()));
        QVERIFY(!e.message().contains(QLatin1String("secret")));
        return;
    }
    if (rows >= 0) {
        QCOMPARE(q.recordCount(), rows);
        return;
    }
    // Allowed to run, it reads the secret columns as nothing.
    for (q.first(); !q.eof(); q.next())
        for (int i = 0; i < q.fieldCount(); ++i) {
            const QString value = q.field(i)->asString();
            QVERIFY2(!value.contains(QLatin1String("secret")), qPrintable(value));
        }
    // And a comparison with one finds nothing.
    if (sql.contains(QLatin1String("EXISTS")))
        QCOMPARE(q.recordCount(), 0);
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
