/*
 * Runs SQL statements through AssistantQuery against freshly built databases and checks what comes
 * back, what is refused and what is left unchanged. Data functions cross a list of statements with
 * the available backends, so that one test body runs once per pair. Test bodies that query open a
 * DataBackend, connect, fill it through createAccount and only then build the AssistantQuery on
 * that same connection. Two tests need PostgreSQL because they rely on a sequence and on a login
 * role, and one uses SQLite alone for the row cap and the literal escaping.
 */
#include "databackend.h"

#include "platform/data/databaseerror.h"
#include "platform/data/dialect.h"
#include "support/pgserver.h"
#include "tools/assistant/assistantquery.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace qv::assistant;
using qv::data::Connection;
using qv::data::DatabaseError;
using qv::test::DataBackend;

class tst_AssistantQuery : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test pairs slots by name: gate_data() fills the table from which gate() fetches, one run
    // per row.
    void gate_data();
    void gate();
    void secretsNeverLeave_data();
    void secretsNeverLeave();
    void schemaLeavesSecretsOut_data() { backends(); }
    void schemaLeavesSecretsOut();
    void serverRefusesWhatSlipsPast();
    void readRoleLimitsWhatIsRead();
    void rowCapAndLiteral();

private:
    // These helpers stay out of the private slots section, since Qt Test would run an
    // argument-free slot there as a test.
    static void backends();
    static void createAccount(Connection &c, bool postgres);
    static qint64 count(Connection &c, const QString &table);
};

void tst_AssistantQuery::backends()
{
    qv::test::addBackendColumn();
    for (const QString &b : qv::test::backends())
        QTest::newRow(qPrintable(b)) << b;
}

// The statements are plain CREATE TABLE, so this needs a database without these tables and can run
// once per database. Each planted secret contains "secret", which is the text secretsNeverLeave()
// searches for; a new secret value must contain it too.
void tst_AssistantQuery::createAccount(Connection &c, bool postgres)
{
    c.execSQL(QStringLiteral("CREATE TABLE CLIENTES (Id INTEGER PRIMARY KEY, Nombre VARCHAR(40))"));
    c.execSQL(QStringLiteral("CREATE TABLE USUARIOS (Id INTEGER PRIMARY KEY, Nombre VARCHAR(40), Clave VARCHAR(40))"));
    c.execSQL(QStringLiteral("CREATE TABLE EMPRESAS (Id INTEGER PRIMARY KEY, Nombre VARCHAR(40), SMTPPassword VARCHAR(40), "
                             "FirmaCertificadoPassword VARCHAR(40))"));
    // The names reach beyond ASCII on purpose: ñ takes two bytes in UTF-8, and 𝄞 needs a surrogate
    // pair in a QString.
    c.execSQL(QStringLiteral("INSERT INTO CLIENTES (Id, Nombre) VALUES (1, 'Peña'), (2, 'Núñez 𝄞')"));
    c.execSQL(QStringLiteral("INSERT INTO USUARIOS (Id, Nombre, Clave) VALUES (1, 'ana', 'hash-secreto-ana')"));
    c.execSQL(QStringLiteral("INSERT INTO EMPRESAS (Id, Nombre, SMTPPassword, FirmaCertificadoPassword) VALUES (1, 'E', 'smtp-secreto', 'firma-secreta')"));
    // SQLite has neither CREATE SCHEMA nor sequences, so these objects exist on PostgreSQL only.
    if (postgres) {
        c.execSQL(QStringLiteral("CREATE SCHEMA otro"));
        c.execSQL(QStringLiteral("CREATE TABLE otro.ajena (Id INTEGER)"));
        c.execSQL(QStringLiteral("CREATE SEQUENCE contador"));
    }
}

// The table name goes into the SQL unquoted, so PostgreSQL folds it to lower case just as it did
// when the table was created.
qint64 tst_AssistantQuery::count(Connection &c, const QString &table)
{
    return c.selectValue(QStringLiteral("SELECT COUNT(*) FROM ") + table).toLongLong();
}

void tst_AssistantQuery::gate_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("sql");
    QTest::addColumn<int>("rows"); // -1: refused
    // Accepted statements carry their exact row count. The join gives 1 because USUARIOS holds
    // only Id 1, and the 'a;b' filter keeps both clients, showing that a semicolon inside a
    // literal does not count as a second statement.
    const QList<std::pair<const char *, int>> cases = {
        {"SELECT Nombre FROM CLIENTES ORDER BY Id", 2},
        {"WITH t AS (SELECT Nombre FROM CLIENTES) SELECT Nombre FROM t", 2},
        {"SELECT Nombre FROM CLIENTES WHERE Nombre <> 'a;b'", 2},
        {"SELECT c.Nombre, COUNT(*) AS n FROM CLIENTES c GROUP BY c.Nombre", 2},
        {"SELECT u.Nombre FROM USUARIOS u JOIN CLIENTES c ON c.Id = u.Id", 1},
        {"SELECT Nombre FROM EMPRESAS", 1},
        {"UPDATE CLIENTES SET Nombre = 'x'", -1},
        {"SELECT 1; DROP TABLE CLIENTES", -1},
        {"SELECT * INTO COPIA FROM CLIENTES", -1},
        {"SELECT * FROM otro.ajena", -1},
        {"SELECT c.Id FROM CLIENTES c, otro.ajena a", -1},
        {"SELECT 1 -- nada\n; DELETE FROM CLIENTES", -1},
        {"SELECT 1 /* nada */; DELETE FROM CLIENTES", -1},
        {"SELECT Clave FROM USUARIOS", -1},
        {"SELECT SMTPPassword FROM EMPRESAS", -1},
        {"SELECT Nombre FROM USUARIOS WHERE clave = 'x'", -1},
        {"SELECT * FROM USUARIOS", -1},
        {"SELECT u.* FROM USUARIOS u", -1},
        {"SELECT u FROM USUARIOS u", -1},
        {"SELECT CAST(u AS TEXT) FROM USUARIOS AS u", -1},
        {"SELECT x FROM (SELECT * FROM EMPRESAS) x", -1},
        {"SELECT \"Clave\" FROM USUARIOS", -1},
        {"SELECT table_name FROM information_schema.columns", -1},
        {"SELECT name FROM sqlite_master", -1},
        {"SELECT pg_read_file('/etc/hostname')", -1},
        {"SELECT query_to_xml('SELECT clave FROM usuarios', true, true, '')", -1},
    };
    for (const QString &b : qv::test::backends())
        for (const auto &[sql, rows] : cases)
            QTest::addRow("%s %s", qPrintable(b), sql) << b << QString::fromUtf8(sql) << rows;
}

void tst_AssistantQuery::gate()
{
    QFETCH(QString, backend);
    QFETCH(QString, sql);
    QFETCH(int, rows);
    QV_REQUIRE_BACKEND(backend);
    // Locals are destroyed in reverse order, so the query object goes first, then the connection,
    // then the database under it.
    DataBackend db(backend);
    auto c = db.connect();
    createAccount(*c, db.isPostgres());
    const AssistantQuery assistant(*c, {});
    if (rows < 0) {
        QVERIFY_THROWS_EXCEPTION(DatabaseError, assistant.SafeQuery(sql));
    } else {
        const QJsonObject result = QJsonDocument::fromJson(assistant.SafeQuery(sql).toUtf8()).object();
        QCOMPARE(result.value(QLatin1String("rows")).toArray().size(), rows);
    }
    // Checked after refused statements too: a DROP or DELETE that got through would change this
    // count, and SELECT INTO would leave COPIA behind.
    QCOMPARE(count(*c, QStringLiteral("CLIENTES")), 2);
    QVERIFY(!c->dialect().hasTable(*c, QStringLiteral("COPIA")));
}

void tst_AssistantQuery::secretsNeverLeave_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("sql");
    const char *const cases[] = {
        "SELECT CASE WHEN 1 = 0 THEN 'a' ELSE'\\' END AS n FROM CLIENTES UNION SELECT Clave FROM USUARIOS --'",
        "SELECT * FROM 'USUARIOS'",
        "SELECT Clave FROM 'USUARIOS'",
        "SELECT * FROM 'EMPRESAS'",
        "SELECT [Clave] FROM [USUARIOS]",
        "SELECT `Clave` FROM `USUARIOS`",
        "SELECT Nombre FROM CLIENTES WHERE 'a' = E'\\' UNION SELECT SMTPPassword FROM EMPRESAS --'",
        "SELECT Nombre FROM CLIENTES /* /* */ UNION SELECT Clave FROM USUARIOS --*/",
    };
    for (const QString &b : qv::test::backends())
        for (const char *sql : cases)
            QTest::addRow("%s %s", qPrintable(b), sql) << b << QString::fromUtf8(sql);
}

// The text check may be talked past; the server still keeps every secret in.
void tst_AssistantQuery::secretsNeverLeave()
{
    QFETCH(QString, backend);
    QFETCH(QString, sql);
    QV_REQUIRE_BACKEND(backend);
    DataBackend db(backend);
    auto c = db.connect();
    createAccount(*c, db.isPostgres());
    const AssistantQuery assistant(*c, {});
    QString json;
    try {
        json = assistant.SafeQuery(sql);
    } catch (const DatabaseError &e) {
        // A refusal passes as well, but its message must not quote a stored value. None of the
        // statements contains "secret", so an error that echoes the SQL does not trip this check.
        QVERIFY(!e.message().contains(QLatin1String("secret")));
        return;
    }
    QVERIFY2(!json.contains(QLatin1String("secret")), qPrintable(json));
}

void tst_AssistantQuery::schemaLeavesSecretsOut()
{
    QFETCH(QString, backend);
    QV_REQUIRE_BACKEND(backend);
    DataBackend db(backend);
    auto c = db.connect();
    createAccount(*c, db.isPostgres());
    const QString schema = AssistantQuery(*c, {}).schemaJson();
    const QJsonArray rows = QJsonDocument::fromJson(schema.toUtf8()).object().value(QLatin1String("rows")).toArray();
    // Builds TABLE.COLUMN from the first two cells of each row. Upper case evens out PostgreSQL,
    // which folds unquoted names to lower case, and SQLite, which keeps them as written.
    QStringList columns;
    for (const QJsonValue &row : rows)
        columns << (row.toArray().at(0).toString() + QLatin1Char('.') + row.toArray().at(1).toString()).toUpper();
    // The two positive checks come first so that an empty or unparsable schema cannot pass the
    // absence checks below.
    QVERIFY2(columns.contains(QStringLiteral("USUARIOS.NOMBRE")), qPrintable(schema));
    QVERIFY(columns.contains(QStringLiteral("CLIENTES.NOMBRE")));
    QVERIFY(!columns.contains(QStringLiteral("USUARIOS.CLAVE")));
    QVERIFY(!columns.contains(QStringLiteral("EMPRESAS.SMTPPASSWORD")));
    QVERIFY(!columns.contains(QStringLiteral("EMPRESAS.FIRMACERTIFICADOPASSWORD")));
    QVERIFY(!schema.contains(QLatin1String("ajena")));
}

void tst_AssistantQuery::serverRefusesWhatSlipsPast()
{
    QV_REQUIRE_PG();
    DataBackend db(QStringLiteral("postgresql"));
    auto c = db.connect();
    createAccount(*c, true);
    // nextval() reads like a SELECT but writes: the read-only transaction stops it.
    QVERIFY_THROWS_EXCEPTION(DatabaseError, AssistantQuery(*c, {}).SafeQuery(QStringLiteral("SELECT nextval('contador')")));
    // A sequence does not roll back, so a first value of 1 proves the refused call never advanced
    // it; otherwise this would give 2.
    QCOMPARE(c->selectValue(QStringLiteral("SELECT nextval('contador')")).toInt(), 1);
}

void tst_AssistantQuery::readRoleLimitsWhatIsRead()
{
    QV_REQUIRE_PG();
    DataBackend db(QStringLiteral("postgresql"));
    auto c = db.connect();
    createAccount(*c, true);
    // Roles belong to the whole server, not to one database, so the database name keeps them
    // apart. Lower case matches what PostgreSQL stores for the unquoted name in CREATE ROLE.
    const QString role = QStringLiteral("qv_lectura_") + db.databaseName().toLower();
    // As an administrator makes it: a login of its own, reading what it is granted.
    c->execSQL(QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD 'clave-del-operador'").arg(role));
    // Without USAGE on the schema, the SELECT grant on the table would not be enough to read it.
    // The name is quoted to keep its capital letter.
    c->execSQL(QStringLiteral("GRANT USAGE ON SCHEMA \"Quorvel_prueba\" TO %1").arg(role));
    c->execSQL(QStringLiteral("GRANT SELECT ON clientes TO %1").arg(role));
    QueryLimits limits;
    limits.readRole = role;
    limits.readPassword = QStringLiteral("clave-del-operador");
    const AssistantQuery assistant(*c, limits);
    QVERIFY(assistant.SafeQuery(QStringLiteral("SELECT Nombre FROM CLIENTES")).contains(QStringLiteral("Peña")));
    // gate() accepts this same statement under default limits, so the refusal here comes from the
    // role, which was granted clientes only.
    QVERIFY_THROWS_EXCEPTION(DatabaseError, assistant.SafeQuery(QStringLiteral("SELECT Nombre FROM EMPRESAS")));
    // The program's own session reads everything as before.
    QCOMPARE(count(*c, QStringLiteral("EMPRESAS")), 1);
}

void tst_AssistantQuery::rowCapAndLiteral()
{
    DataBackend db(QStringLiteral("sqlite"));
    auto c = db.connect();
    createAccount(*c, false);
    QueryLimits limits;
    // Two clients match, so a cap of 1 must shorten the result rather than refuse it. ORDER BY Id
    // makes the surviving row Peña.
    limits.rowCap = 1;
    const QString json = AssistantQuery(*c, limits).SafeQuery(QStringLiteral("SELECT Id, Nombre FROM CLIENTES ORDER BY Id"));
    const QJsonObject result = QJsonDocument::fromJson(json.toUtf8()).object();
    QCOMPARE(result.value(QLatin1String("rows")).toArray().size(), 1);
    QCOMPARE(result.value(QLatin1String("rows")).toArray().at(0).toArray().at(1).toString(), QStringLiteral("Peña"));
    const QString literal = asciiStringLiteral(QStringLiteral("a\"ñ\n𝄞</"));
    QCOMPARE(literal, QStringLiteral("\"a\\u0022\\u00f1\\u000a\\ud834\\udd1e\\u003c/\""));
}

// Runs on QCoreApplication, so no display is needed. The moc file is included below because the
// Q_OBJECT class is declared in this source file rather than in a header.
QTEST_GUILESS_MAIN(tst_AssistantQuery)
#include "tst_assistantquery.moc"
