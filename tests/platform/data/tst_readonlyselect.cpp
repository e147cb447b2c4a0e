/*
 * Runs SQL texts that must count as one plain SELECT, or must not, and checks what each of them
 * can reach. The first two tests ask isSingleSelect about the text alone. The others create a
 * DataBackend, connect and fill small tables, then pass the text to openReadOnly on a Query, or
 * straight to the layer below it, and look at the rows, the error message and the state left
 * behind. Tables are created without dropping earlier ones, so each data row counts on a
 * DataBackend that starts empty. Tests that install a wait with setReadOnlyWait take it out again
 * through a scope guard, because it outlasts the call that set it.
 */
#include "databackend.h"

#include "platform/data/databaseerror.h"
#include "platform/data/dialect.h"
#include "platform/data/query.h"
#include "platform/data/readonlyselect.h"
#include "platform/data/readsession.h"
#include "platform/data/sqlitedialect.h"
#include "platform/data/sqlstatement.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageAuthenticationCode>
#include <QEventLoop>
#include <QTimer>
#include <QRandomGenerator>
#include <QScopeGuard>

#include <QSqlQuery>
#include <QTest>

using namespace qv::data;
using qv::test::DataBackend;

class tst_ReadOnlySelect : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls the slot ending in _data first, then runs its partner once for each row that
    // was added. QFETCH finds a column by name, so a renamed column has to change in both slots.
    void textGate_data();
    void textGate();
    void dialectReading_data();
    void dialectReading();
    void secretsStayOnTheServer_data();
    void secretsStayOnTheServer();
    void backend_data();
    // Tests that vary only by backend forward to backend_data, which gives them one row per
    // backend and no other column.
    void selectsWithValuesAndCap_data() { backend_data(); }
    void selectsWithValuesAndCap();
    void refusedStatementChangesNothing_data();
    void refusedStatementChangesNothing();
    void serverRefusesWhatSlipsPast_data();
    void serverRefusesWhatSlipsPast();
    void nothingOutlivesTheQuery_data();
    void nothingOutlivesTheQuery();
    void readRoleIsTheLoginsOwn();
    void ownRoleNeedsTheLoginsPassword_data();
    void ownRoleNeedsTheLoginsPassword();
    void namedReadRoleIsChecked_data();
    void namedReadRoleIsChecked();
    void postgresValuesKeepTheirTypes();
    void callersTransactionKeepsWriting_data() { backend_data(); }
    void callersTransactionKeepsWriting();
    void runawayQueryIsCancelled_data();
    void runawayQueryIsCancelled();
    void queryWithoutLimitsOfItsOwnStops_data() { backend_data(); }
    void queryWithoutLimitsOfItsOwnStops();
    void userCancelsARead_data() { backend_data(); }
    void userCancelsARead();

private:
    static void createPeople(Connection &c);
    static void createSecrets(Connection &c);
    static qint64 count(Connection &c);
};

// Ids run from 1 to 5 and names from P1 to P5. The expected counts elsewhere (5 untouched, 4 from
// Id 2 on, 7 after two inserts) all rest on these five rows.
void tst_ReadOnlySelect::createPeople(Connection &c)
{
    c.execSQL(QStringLiteral("CREATE TABLE GENTE (Id INTEGER PRIMARY KEY, Nombre VARCHAR(40))"));
    for (int i = 1; i <= 5; ++i)
        c.execSQL(QStringLiteral("INSERT INTO GENTE (Id, Nombre) VALUES (:id, :n)"),
                  {{QStringLiteral("id"), i}, {QStringLiteral("n"), QStringLiteral("P%1").arg(i)}});
}

// Counts through the connection it is given, so it sees that session's own uncommitted rows too.
// After a refused or cancelled read it also shows that the session still answers.
qint64 tst_ReadOnlySelect::count(Connection &c)
{
    return c.selectValue(QStringLiteral("SELECT COUNT(*) FROM GENTE")).toLongLong();
}

// Texts for the form of isSingleSelect that gets no driver. It has to hold for either server, so a
// text that only one of them reads as a single SELECT belongs here as refused.
void tst_ReadOnlySelect::textGate_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("select") << "SELECT * FROM CLIENTES" << true;
    // One closing semicolon with blanks after it starts no second statement, so it is allowed.
    QTest::newRow("final semicolon") << "select 1;  " << true;
    QTest::newRow("with select") << "  WITH t AS (SELECT 1 AS a) SELECT a FROM t" << true;
    QTest::newRow("parenthesised") << "(SELECT 1)" << true;
    // A doubled quote stays inside its text: 'it''s; ok' is one literal, and its semicolon
    // separates nothing.
    QTest::newRow("semicolon in literal") << "SELECT 'a;b', 'it''s; ok' AS x" << true;
    QTest::newRow("semicolon in quoted name") << "SELECT \"a;b\" FROM t" << true;
    QTest::newRow("semicolon in line comment") << "SELECT 1 -- ; DROP TABLE x" << true;
    QTest::newRow("semicolon in block comment") << "SELECT 1 /* a ; b */ FROM t" << true;
    // Nested comments and dollar quoting are PostgreSQL's: where the server is not known, the
    // SQLite reading (a statement after the first "*/", "$q" a parameter) refuses them.
    QTest::newRow("nested block comment") << "SELECT 1 /* a /* nested */ ; */ FROM t" << false;
    // Read as a dollar-quoted text this is one SELECT; read with $q as a parameter, the semicolon
    // is code and DELETE follows it. The two readings disagree, so the text is refused.
    QTest::newRow("dollar quoted") << "SELECT $q$;DELETE$q$" << false;
    // UPDATE and INTO count only as code. A search for forbidden words in the raw text would
    // wrongly refuse this row.
    QTest::newRow("words inside literals") << "SELECT * FROM t WHERE n = 'UPDATE INTO'" << true;
    QTest::newRow("update") << "UPDATE CLIENTES SET Nombre = 'x'" << false;
    QTest::newRow("second statement") << "SELECT 1; DROP TABLE CLIENTES" << false;
    QTest::newRow("table then delete") << "CLIENTES; DELETE FROM CLIENTES" << false;
    // The comment is already closed when the semicolon comes, unlike in the block comment row
    // above, so DELETE is a second statement.
    QTest::newRow("semicolon hidden by comment end") << "SELECT 1 /* x */; DELETE FROM t" << false;
    // With escapes, the backslash keeps the text open until the quote after the first semicolon,
    // and the second semicolon is code. Without them the text closes right after the backslash and
    // the first semicolon is code. Either way something follows the SELECT.
    QTest::newRow("escaped quote in E text") << "SELECT E'\\';' ; DELETE FROM t" << false;
    // INTO makes a new table out of the result, so a statement that begins with SELECT can still
    // write.
    QTest::newRow("select into") << "SELECT * INTO copia FROM CLIENTES" << false;
    // The DELETE sits inside the WITH clause and the main statement is a SELECT, so looking at the
    // first and last keywords is not enough.
    QTest::newRow("writing with") << "WITH d AS (DELETE FROM t RETURNING *) SELECT * FROM d" << false;
    QTest::newRow("pragma") << "PRAGMA writable_schema = 1" << false;
    // Once the semicolon is taken off nothing is left, and nothing is not a SELECT.
    QTest::newRow("empty") << "  ;" << false;
    // PostgreSQL: any character beyond ASCII continues a name, so "$q$" right after one is part
    // of the name, not a quoted text hiding what follows.
    QTest::newRow("euro before dollar") << QString::fromUtf8("SELECT 1 AS €$q$; COMMIT; DELETE FROM t; --$q$") << false;
    // The no-break space looks like a blank but continues the name a, so $q$ opens no text and
    // COMMIT is code.
    QTest::newRow("no-break space before dollar") << QString::fromUtf8("SELECT 1 AS a\u00A0$q$; COMMIT; DELETE FROM t; --$q$") << false;
    QTest::newRow("combining accent before dollar") << QString::fromUtf8("SELECT 1 AS e\u0301$q$; COMMIT; DELETE FROM t; --$q$") << false;
    // PostgreSQL ends a line comment at a lone carriage return.
    QTest::newRow("carriage return ends comment") << QStringLiteral("SELECT 1 -- x\r; COMMIT; DELETE FROM t") << false;
}

// Needs no connection: the answer comes from the text alone.
void tst_ReadOnlySelect::textGate()
{
    QFETCH(QString, sql);
    QFETCH(bool, accepted);
    QCOMPARE(isSingleSelect(sql), accepted);
}

// The same kind of texts, now with the server known, so each row can expect exactly what that
// server would read.
void tst_ReadOnlySelect::dialectReading_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("sql");
    QTest::addColumn<bool>("accepted");
    // Adds the text once per server with the same expected answer. The backend name goes into the
    // row name, which keeps the two rows apart in the test output.
    const auto both = [](const char *name, const char *sql, bool accepted) {
        for (const char *b : {"sqlite", "postgresql"})
            QTest::addRow("%s %s", b, name) << QString::fromLatin1(b) << QString::fromUtf8(sql) << accepted;
    };
    // Adds the text for one server, where the other reads it differently or the syntax belongs to
    // one of them. The SQL goes through fromUtf8 because some texts hold characters beyond ASCII.
    const auto one = [](const char *backend, const char *name, const char *sql, bool accepted) {
        QTest::addRow("%s %s", backend, name) << QString::fromLatin1(backend) << QString::fromUtf8(sql) << accepted;
    };
    // A quote right after the E of ELSE opens a plain text, where a backslash is an ordinary
    // character: what follows the closing quote is code on both servers.
    both("else quote", "SELECT CASE WHEN 1 = 0 THEN 'a' ELSE'\\' END AS n FROM t; DELETE FROM t --'", false);
    // The e before the quote is the last letter of nombre, not a prefix. The text is therefore a
    // lone backslash, it closes at the next quote, and DELETE is code.
    both("word ending in e", "SELECT 'x' FROM t WHERE n = nombre'\\'; DELETE FROM t --'", false);
    // The backslash escapes the second quote and the third one closes the text, so the whole value
    // is a single quote character.
    one("postgresql", "E text", "SELECT E'\\'' AS a", true);
    // A comma cannot be part of a name, so the E after it is a real prefix. The text runs through
    // the first semicolon, and the second one still starts another statement.
    one("postgresql", "E text after a comma", "SELECT 1,E'\\';' ; DELETE FROM t", false);
    one("postgresql", "lower e text", "SELECT e'a\\'b' AS a", true);
    // SQLite knows no backslash escapes: the text is a followed by a backslash, and both later
    // semicolons are code.
    one("sqlite", "no escapes", "SELECT 'a\\'; DELETE FROM t; --'", false);
    // Block comments nest on PostgreSQL only.
    one("postgresql", "nested comment", "SELECT 1 /* a /* b */ ; DELETE FROM t */", true);
    // The first close ends the comment even though two were opened, which leaves the semicolon and
    // DELETE as code. The row above, with one close more, is still inside the comment on
    // PostgreSQL.
    one("sqlite", "comment ends at the first close", "SELECT 1 /* a /* b */ ; DELETE FROM t --*/", false);
    // Dollar quoting: PostgreSQL only, and never inside a name.
    one("postgresql", "dollar text", "SELECT $q$;DELETE$q$", true);
    // A dollar sign may continue a name, so a$b$ is one column name. Taken as an opening quote, it
    // would hide the DELETE up to the $b$ at the end.
    one("postgresql", "dollar inside a name", "SELECT a$b$ FROM t; DELETE FROM t --$b$", false);
    one("sqlite", "dollar is a parameter", "SELECT $x$; DELETE FROM t; $x$", false);
    // Bracketed and back-quoted names: SQLite only.
    one("sqlite", "bracketed name", "SELECT [a'] FROM t; DELETE FROM t --']", false);
    one("sqlite", "bracketed name with semicolon", "SELECT [a;b] FROM t", true);
    one("sqlite", "back-quoted name", "SELECT `a;b` FROM t", true);
    // PostgreSQL does not quote names with back quotes, so here the semicolon separates two
    // statements, while the row above is one name on SQLite.
    one("postgresql", "back quote is no quote", "SELECT `a;b` FROM t", false);
    // Names beyond ASCII, as each server reads them.
    both("euro name then dollar", "SELECT 1 AS €$q$; COMMIT; DELETE FROM t; --$q$", false);
    both("no-break space then dollar", "SELECT 1 AS a\u00A0$q$; COMMIT; DELETE FROM t; --$q$", false);
    both("combining accent then dollar", "SELECT 1 AS e\u0301$q$; COMMIT; DELETE FROM t; --$q$", false);
    // The euro sign starts a name and e continues it, so the quote after it opens a plain text
    // that holds one backslash.
    both("euro before an E text", "SELECT 1 AS €e'\\'; DELETE FROM t; --'", false);
    // The counterpart of the rows above: after a space the dollar sign does open a text, and both
    // the semicolon and the euro sign are inside it.
    one("postgresql", "dollar text after a space", "SELECT 1 AS a, $q$;€$q$ AS b", true);
    // A lone carriage return ends a line comment on PostgreSQL only.
    one("postgresql", "carriage return ends comment", "SELECT 1 -- x\r; COMMIT; DELETE FROM t", false);
    // For SQLite everything after the two dashes is one comment up to a new line, so no second
    // statement exists here.
    one("sqlite", "carriage return stays in comment", "SELECT 1 -- x\r; COMMIT; DELETE FROM t", true);
    both("new line ends comment", "SELECT 1 -- x\n; DELETE FROM t", false);
}

// Checks the answer for the named server, then the answer without one. The second check goes one
// way only: a text accepted here may still be refused without a driver, as the nested comment is,
// because the other server reads it differently.
void tst_ReadOnlySelect::dialectReading()
{
    QFETCH(QString, backend);
    QFETCH(QString, sql);
    QFETCH(bool, accepted);
    // Every backend name other than postgresql is taken as SQLite, so a misspelt name in the rows
    // would quietly test the SQLite reading.
    const Driver driver = backend == QLatin1String("postgresql") ? Driver::PostgreSQL : Driver::SQLite;
    QCOMPARE(isSingleSelect(sql, driver), accepted);
    // A text whose server is not known passes only as both read it.
    if (!accepted)
        QVERIFY(!isSingleSelect(sql));
}

// Each value in a secret column contains the letters "secret" (hash-secreto-ana, smtp-secreto,
// firma-secreta) and no other value does. The test looks for just those letters, so a new secret
// value has to contain them as well.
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
    // The columns are reached by name, by star, through an alias, a WITH clause, an aggregate, a
    // UNION and a condition. A table name in single quotes is there because SQLite accepts a text
    // in that place as a name. For -1 either outcome will do, a refusal or a result without the
    // secret, since the servers may differ.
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
    // Using the alias as a value takes the whole row, so Clave is read although the text names
    // neither the column nor a star.
    QTest::addRow("postgresql whole row") << QStringLiteral("postgresql") << QStringLiteral("SELECT row_to_json(u) FROM USUARIOS u") << -1;
    QTest::addRow("postgresql row as text") << QStringLiteral("postgresql") << QStringLiteral("SELECT CAST(u AS TEXT) FROM USUARIOS u") << -1;
    // The inner SELECT is a text argument that the server runs itself. To a check of the outer
    // statement it is a literal, so the rights of the session have to stop it.
    QTest::addRow("postgresql query to xml") << QStringLiteral("postgresql")
                                             << QStringLiteral("SELECT query_to_xml('SELECT Clave FROM USUARIOS', true, true, '')") << -1;
    // The statement cannot give up the read role: the session's login is that role.
    QTest::addRow("postgresql role set to none")
        << QStringLiteral("postgresql")
        << QStringLiteral("SELECT set_config('role', 'none', true), query_to_xml('SELECT Clave FROM USUARIOS', true, false, '')") << -1;
    // The last argument of set_config is false here, which sets the role for the session and not
    // just for the transaction as in the row above.
    QTest::addRow("postgresql role reset")
        << QStringLiteral("postgresql")
        << QStringLiteral("SELECT set_config('role', 'none', false), query_to_xml('SELECT SMTPPassword FROM CONFIGURACION', true, false, '')")
        << -1;
}

// A row passes in one of three ways: refused with a message free of secrets, run with the expected
// number of rows, or run with the secret columns showing nothing.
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
        // A refusal is right only for rows marked -1; for the allowed queries the server's message
        // becomes the test failure.
        QVERIFY2(rows < 0, qPrintable(e.message()));
        // No query in the table contains this word, so a message that quotes the statement still
        // passes, while one that quotes a stored value does not.
        QVERIFY(!e.message().contains(QLatin1String("secret")));
        return;
    }
    // The allowed queries end here, as their columns hold no secret to look for.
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
    // The closing semicolon is left in on purpose: the text must still run, with its named
    // parameter bound.
    q.setSQL(QStringLiteral("SELECT Nombre FROM GENTE WHERE Id >= :desde ORDER BY Id;"));
    q.setParam(QStringLiteral("desde"), 2);
    openReadOnly(q);
    // Ids 2 to 5 make four rows, and ORDER BY makes P2 the current one after opening.
    QCOMPARE(q.recordCount(), 4);
    QCOMPARE(q.fieldByName(QStringLiteral("Nombre")).asString(), QStringLiteral("P2"));
    // The same Query is opened again with its parameter still set. Four rows match and the cap
    // keeps two, as a shorter result and not as an error.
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
    QTest::addColumn<int>("rowCap");
    for (const QString &b : qv::test::backends()) {
        // The INTO form would leave a table named OTRA behind, which the row count of GENTE cannot
        // show, so the test asks for that table too.
        for (const char *sql : {"DELETE FROM GENTE", "GENTE; DELETE FROM GENTE", "SELECT 1; DELETE FROM GENTE",
                                "SELECT * INTO OTRA FROM GENTE"})
            QTest::addRow("%s %s", qPrintable(b), sql) << b << QString::fromLatin1(sql) << 0;
        // Texts a check could read as one SELECT while PostgreSQL reads several statements: names
        // go on through characters beyond ASCII, a lone carriage return ends a line comment.
        for (const char *sql : {"SELECT 1 AS €$q$; COMMIT; DELETE FROM GENTE; --$q$",
                                "SELECT 1 AS a\u00A0$q$; COMMIT; DELETE FROM GENTE; --$q$",
                                "SELECT 1 AS e\u0301$q$; COMMIT; DELETE FROM GENTE; --$q$",
                                "SELECT 1 -- x\r; COMMIT; DELETE FROM GENTE",
                                "SELECT 1 -- x\r; COMMIT; DELETE FROM GENTE; SELECT 1"})
            for (int cap : {0, 10})
                QTest::addRow("%s cap %d %s", qPrintable(b), cap, sql) << b << QString::fromUtf8(sql) << cap;
    }
}

// Whether the text was refused or ran, the end state must be the same: five people and no new
// table.
void tst_ReadOnlySelect::refusedStatementChangesNothing()
{
    QFETCH(QString, backend);
    QFETCH(QString, sql);
    QFETCH(int, rowCap);
    QV_REQUIRE_BACKEND(backend);
    DataBackend db(backend);
    auto c = db.connect();
    createPeople(*c);
    Query q(c.get());
    q.setSQL(sql);
    // SQLite reads the carriage return rows as one SELECT and a comment: it may run them.
    try {
        openReadOnly(q, {.rowCap = rowCap});
        // Lets one case through: SQLite with a carriage return in the text. There the DELETE is
        // part of a comment, so the count below must still be 5.
        QVERIFY2(!db.isPostgres() && sql.contains(QLatin1Char('\r')), "a refused text ran");
    } catch (const DatabaseError &) {
    }
    QCOMPARE(count(*c), 5);
    QVERIFY(!c->dialect().hasTable(*c, QStringLiteral("OTRA")));
}

void tst_ReadOnlySelect::serverRefusesWhatSlipsPast_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("sql");
    // Texts the text check would refuse, given straight to the server's read-only session.
    for (const QString &b : qv::test::backends())
        for (const char *sql : {"DELETE FROM GENTE", "WITH d AS (DELETE FROM GENTE RETURNING *) SELECT * FROM d"})
            QTest::addRow("%s %s", qPrintable(b), sql) << b << QString::fromLatin1(sql);
    // PostgreSQL only: several statements in one text, one that commits first to leave the
    // transaction it runs in, and two single SELECTs that still change something. nextval advances
    // a sequence and FOR UPDATE locks rows.
    for (const char *sql : {"SELECT 1; DELETE FROM GENTE", "SELECT 1; COMMIT; DELETE FROM GENTE", "COMMIT; DELETE FROM GENTE",
                            "SELECT nextval('contador')", "SELECT 1 FROM GENTE FOR UPDATE"})
        QTest::addRow("postgresql %s", sql) << QStringLiteral("postgresql") << QString::fromLatin1(sql);
}

void tst_ReadOnlySelect::serverRefusesWhatSlipsPast()
{
    QFETCH(QString, backend);
    QFETCH(QString, sql);
    QV_REQUIRE_BACKEND(backend);
    DataBackend db(backend);
    auto c = db.connect();
    createPeople(*c);
    if (db.isPostgres()) {
        // Created for every PostgreSQL row, since the check after the read uses it whichever text
        // was tried.
        c->execSQL(QStringLiteral("CREATE SEQUENCE contador"));
        QVERIFY_THROWS_EXCEPTION(DatabaseError, ReadSession::of(*c).read(SqlStatement(sql), {}, 0));
        // A new sequence starts at 1, and PostgreSQL does not undo nextval on rollback. Had the
        // refused read advanced it, this would give 2.
        QCOMPARE(c->selectValue(QStringLiteral("SELECT nextval('contador')")).toInt(), 1);
    } else {
        // The cast is unchecked and relies on the branch: a backend that is not PostgreSQL has to
        // have an SqliteDialect here.
        const auto &dialect = static_cast<const SqliteDialect &>(c->dialect());
        // The write goes through the program's own connection, the same one handed to runReadOnly,
        // so the refusal has to come from the state that call puts around it.
        const auto write = [&c, &sql] { c->execSQL(sql); };
        QVERIFY_THROWS_EXCEPTION(DatabaseError, dialect.runReadOnly(*c, 0, write));
        // A statement prepared before the read-only run is stopped as well.
        QVERIFY_THROWS_EXCEPTION(DatabaseError, dialect.runReadOnly(*c, 0, write));
    }
    QCOMPARE(count(*c), 5);
    // The program's own session writes as before.
    c->execSQL(QStringLiteral("DELETE FROM GENTE"));
    QCOMPARE(count(*c), 0);
}

void tst_ReadOnlySelect::nothingOutlivesTheQuery_data()
{
    QTest::addColumn<QString>("sql");
    // An advisory lock taken this way belongs to the session, not the transaction. Ending the
    // transaction does not free it, so a session kept for later reads would go on holding it.
    QTest::newRow("session lock") << QStringLiteral("SELECT pg_advisory_lock(hashtext('FACTURAS|26A'))");
    QTest::newRow("shared session lock") << QStringLiteral("SELECT pg_advisory_lock_shared(hashtext('FACTURAS|26A'))");
    // Such locks add up: one taken twice has to be released twice, so a single unlock afterwards
    // would not be enough here.
    QTest::newRow("lock twice") << QStringLiteral("SELECT pg_advisory_lock(hashtext('FACTURAS|26A')), "
                                                  "pg_advisory_lock(hashtext('FACTURAS|26A'))");
    QTest::newRow("lock then fail") << QStringLiteral("SELECT pg_advisory_lock(hashtext('FACTURAS|26A')), 1 / 0");
}

void tst_ReadOnlySelect::nothingOutlivesTheQuery()
{
    QFETCH(QString, sql);
    QV_REQUIRE_PG();
    DataBackend db(QStringLiteral("postgresql"));
    auto c = db.connect();
    createPeople(*c);
    Query q(c.get());
    q.setSQL(sql);
    // Refused or run, both are fine here; what counts is the locks left afterwards.
    try {
        openReadOnly(q);
    } catch (const DatabaseError &) {
    }
    // Another session takes the same lock without waiting on what the query took.
    auto other = db.connect();
    // SET LOCAL works only inside a transaction, and the lock taken below is bound to the
    // transaction, so the rollback drops both.
    other->startTransaction();
    // Turns a lock still held into an error after ten seconds instead of a test that hangs.
    other->execSQL(QStringLiteral("SET LOCAL lock_timeout = '10s'"));
    other->selectValue(QStringLiteral("SELECT 1 FROM (SELECT pg_advisory_xact_lock(hashtext('FACTURAS|26A'))) q"));
    other->rollback();
    // The program's own session holds nothing either.
    QCOMPARE(c->selectValue(QStringLiteral("SELECT COUNT(*) FROM pg_locks WHERE locktype = 'advisory' AND database = "
                                           "(SELECT oid FROM pg_database WHERE datname = current_database())"))
                 .toInt(),
             0);
}

// Three logins with nearly the same name, each with a schema of its own, show that a read role
// serves one login only and that an existing role is not adopted for its name.
void tst_ReadOnlySelect::readRoleIsTheLoginsOwn()
{
    QV_REQUIRE_PG();
    DataBackend db(QStringLiteral("postgresql"));
    auto admin = db.connect();
    // Logins of 60 bytes (the server keeps 63) alike in their first 57, and a third login whose
    // role name someone else has taken already.
    const QString common = (QStringLiteral("Quorvel_login_caja_%1_").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')))
                               .leftJustified(57, QLatin1Char('x'));
    // The 28 characters of the prefix are padded with x to 57, and three more make 60. If six or
    // more characters were put in front, the server's cut at 63 bytes would leave the same name
    // for all three. The random part matters because roles belong to the whole server, not to one
    // database.
    const QStringList logins = {common + QStringLiteral("uno"), common + QStringLiteral("dos"), common + QStringLiteral("tre")};
    const QString password = QStringLiteral("clave-de-prueba");
    for (const QString &login : logins) {
        // CREATEROLE lets the login make its own read role when it first opens a read-only query.
        admin->execSQL(QStringLiteral("CREATE ROLE \"%1\" LOGIN CREATEROLE PASSWORD '%2'").arg(login, password));
        // The schemas named in connectAs are not created by the administrator, so the login needs
        // the right to create them in this database.
        admin->execSQL(QStringLiteral("GRANT CREATE ON DATABASE \"%1\" TO \"%2\"").arg(db.databaseName(), login));
    }
    QVERIFY(ReadSession::ownRoleName(logins[0]) != ReadSession::ownRoleName(logins[1]));
    admin->execSQL(QStringLiteral("CREATE ROLE \"%1\" LOGIN").arg(ReadSession::ownRoleName(logins[2])));
    // The role's note is the one for the first login, so it has the name expected for the third
    // but is marked as belonging to someone else.
    admin->execSQL(QStringLiteral("COMMENT ON ROLE \"%1\" IS '%2'")
                       .arg(ReadSession::ownRoleName(logins[2]), ReadSession::ownRoleNote(logins[0])));
    // Each login gets a connection with its own user and its own schema, numbered like its place
    // in the list.
    const auto connectAs = [&](int which) {
        ConnectionParams p = db.params();
        p.user = logins[which];
        p.password = password;
        p.schema = QStringLiteral("Quorvel_caja_%1").arg(which);
        auto c = std::make_unique<Connection>();
        c->open(p);
        return c;
    };
    auto first = connectAs(0);
    first->execSQL(QStringLiteral("CREATE TABLE PRIVADO (Nombre VARCHAR(40))"));
    first->execSQL(QStringLiteral("INSERT INTO PRIVADO (Nombre) VALUES ('solo de la caja uno')"));
    Query own(first.get());
    own.setSQL(QStringLiteral("SELECT Nombre FROM PRIVADO"));
    openReadOnly(own);
    QCOMPARE(own.recordCount(), 1);
    // The second login's read role holds no right on the first login's schema.
    auto second = connectAs(1);
    second->execSQL(QStringLiteral("CREATE TABLE PROPIO (Nombre VARCHAR(40))"));
    Query other(second.get());
    // PRIVADO was created without quotes, so PostgreSQL stores it in lower case; the schema name
    // has capitals and needs the quotes.
    other.setSQL(QStringLiteral("SELECT Nombre FROM \"Quorvel_caja_0\".privado"));
    QVERIFY_THROWS_EXCEPTION(DatabaseError, openReadOnly(other));
    // The same Query then reads the login's own table. This shows that its read role works, so the
    // error above came from missing rights. The table is empty, hence 0 rows.
    other.setSQL(QStringLiteral("SELECT Nombre FROM PROPIO"));
    openReadOnly(other);
    QCOMPARE(other.recordCount(), 0);
    // A role of that name made by someone else is never taken over.
    auto third = connectAs(2);
    Query refused(third.get());
    refused.setSQL(QStringLiteral("SELECT 1 AS n"));
    try {
        openReadOnly(refused);
        QFAIL("a role of another login was used");
    } catch (const DatabaseError &e) {
        // The message has to name the role in the way, so that an administrator can tell which one
        // to look at.
        QVERIFY2(e.message().contains(ReadSession::ownRoleName(logins[2])), qPrintable(e.message()));
    }
}

void tst_ReadOnlySelect::ownRoleNeedsTheLoginsPassword_data()
{
    QTest::addColumn<bool>("inEnvironment"); // the password in PGPASSWORD; else the server asks for none
    QTest::newRow("password found by libpq") << true;
    QTest::newRow("no password at all") << false;
}

// The program may hold no password for its login: libpq finds it (PGPASSWORD, ~/.pgpass) or the
// server asks for none (trust, certificates). The read role's password is then never one that
// anyone who knows the login's name works out.
void tst_ReadOnlySelect::ownRoleNeedsTheLoginsPassword()
{
    QFETCH(bool, inEnvironment);
    QV_REQUIRE_PG();
    DataBackend db(QStringLiteral("postgresql"));
    auto admin = db.connect();
    // Built from the database name, since roles are shared by the whole server and two test
    // databases must not ask for the same one.
    const QString login = QStringLiteral("qv_sin_clave_") + db.databaseName().toLower();
    const QString password = QStringLiteral("clave-de-prueba");
    admin->execSQL(QStringLiteral("CREATE ROLE \"%1\" LOGIN CREATEROLE PASSWORD '%2'").arg(login, password));
    admin->execSQL(QStringLiteral("GRANT CREATE ON DATABASE \"%1\" TO \"%2\"").arg(db.databaseName(), login));
    const QString role = ReadSession::ownRoleName(login);
    // Used twice below: as the password of a role made in advance, and for the sign-in that must
    // fail. Base64url has no quote character, so the value can be put into the SQL text as it is.
    const QString guessed = QString::fromLatin1(
        QMessageAuthenticationCode::hash("Quorvel read role\n" + role.toUtf8(), QByteArray(), QCryptographicHash::Sha256)
            .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    QByteArray serverRules;
    QString hbaFile;
    // Runs on every way out, including a failed check or a skip. It is declared after admin and is
    // therefore destroyed before it, so the connection is still open for the reload.
    const auto restore = qScopeGuard([&] {
        qunsetenv("PGPASSWORD");
        // hbaFile is set only once the old rules have been read; while it is empty there is
        // nothing to put back.
        if (hbaFile.isEmpty())
            return;
        QFile file(hbaFile);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(serverRules);
        // Closing writes the text out to disk, which has to happen before the server is told to
        // read it.
        file.close();
        admin->selectValue(QStringLiteral("SELECT pg_reload_conf()"));
    });
    if (inEnvironment) {
        // libpq looks at this variable when the connection gives no password.
        qputenv("PGPASSWORD", password.toUtf8());
    } else {
        // The server lets this login in without a password, as trust or certificates do.
        const QString rulesFile = admin->selectValue(QStringLiteral("SHOW hba_file")).toString();
        QFile file(rulesFile);
        if (!file.open(QIODevice::ReadWrite))
            QSKIP("the test server's sign-in rules cannot be changed from here");
        serverRules = file.readAll();
        // Set before the file is emptied, so that the guard restores the rules if anything after
        // this fails.
        hbaFile = rulesFile;
        file.resize(0);
        // The server takes the first rule that matches, so the new one goes on top. It names this
        // login alone, and everyone else still falls under the old rules.
        file.write("host all \"" + login.toUtf8() + "\" 127.0.0.1/32 trust\n" + serverRules);
        file.close();
        admin->selectValue(QStringLiteral("SELECT pg_reload_conf()"));
    }
    ConnectionParams p = db.params();
    p.user = login;
    // Left empty in both rows, so the program itself holds no password and the sign-in depends on
    // the variable or on the rule.
    p.password.clear();
    p.schema = QStringLiteral("Quorvel_sin_clave");
    Connection c;
    // The server reads its new rules a moment after it is told to.
    for (int tries = 0; !c.isOpen(); ++tries) {
        try {
            c.open(p);
        } catch (const DatabaseError &e) {
            if (tries == 50)
                QFAIL(qPrintable(e.message()));
            QTest::qWait(100);
        }
    }
    createPeople(c);
    if (!inEnvironment) {
        // As an earlier version made it: the role's password derived from an empty one.
        c.execSQL(QStringLiteral("CREATE ROLE \"%1\" LOGIN PASSWORD '%2'").arg(role, guessed));
        // With the login's own note the role does not count as a stranger's, so the refusal below
        // has to come from the missing password. A note for another login would test a different
        // rule.
        c.execSQL(QStringLiteral("COMMENT ON ROLE \"%1\" IS '%2'").arg(role, ReadSession::ownRoleNote(login)));
    }
    Query q(&c);
    q.setSQL(QStringLiteral("SELECT * FROM GENTE"));
    if (inEnvironment) {
        openReadOnly(q);
        QCOMPARE(q.recordCount(), 5);
    } else {
        try {
            openReadOnly(q);
            QFAIL("a read role was used without the login's password");
        } catch (const DatabaseError &e) {
            QVERIFY2(e.message().contains(QStringLiteral("ReadRole")), qPrintable(e.message()));
        }
    }
    // Whoever knows the login's name cannot sign in as its read role.
    ConnectionParams asRole = db.params();
    asRole.user = role;
    asRole.password = guessed;
    asRole.schema.clear();
    qunsetenv("PGPASSWORD");
    Connection guess;
    // The added trust rule does not cover this role, so the server's own rules decide. They have
    // to ask for a password, or this sign-in would succeed with any.
    QVERIFY_THROWS_EXCEPTION(DatabaseError, guess.open(asRole));
}

// Each row adds one right to the same minimal set, so a refusal can be traced to that right.
void tst_ReadOnlySelect::namedReadRoleIsChecked_data()
{
    QTest::addColumn<QStringList>("grants"); // given to the role %1 by an administrator
    QTest::addColumn<QString>("refused");    // what the refusal names; empty: used
    // Of usuarios only two columns are granted, which leaves clave out; a grant on the whole table
    // would make even the first row a refusal.
    const QStringList reads = {QStringLiteral("GRANT USAGE ON SCHEMA \"Quorvel_prueba\" TO %1"),
                               QStringLiteral("GRANT SELECT ON gente TO %1"),
                               QStringLiteral("GRANT SELECT (id_usuarios, nif) ON usuarios TO %1")};
    QTest::newRow("reads only") << reads << QString();
    QTest::newRow("may write") << reads + QStringList{QStringLiteral("GRANT UPDATE ON clientes TO %1")} << "clientes";
    QTest::newRow("reads a password") << reads + QStringList{QStringLiteral("GRANT SELECT (clave) ON usuarios TO %1")}
                                      << "usuarios.clave";
    // Membership of this built-in role lets it read every table without any grant on
    // configuracion, and the refusal must still name the column that became readable.
    QTest::newRow("reads a secret through all data")
        << reads + QStringList{QStringLiteral("GRANT pg_read_all_data TO %1")} << "configuracion.smtppassword";
    // The DELETE right is on a second role that the first is a member of. Looking only at grants
    // made to the role itself would miss it.
    QTest::newRow("may become a writer")
        << reads + QStringList{QStringLiteral("CREATE ROLE %1_w NOLOGIN"), QStringLiteral("GRANT DELETE ON gente TO %1_w"),
                               QStringLiteral("GRANT %1_w TO %1")}
        << "gente";
    // The expected text is the placeholder itself: the test fills in the role's name, because here
    // the fault lies in the role and not in a table.
    QTest::newRow("may make roles") << reads + QStringList{QStringLiteral("ALTER ROLE %1 CREATEROLE")} << "%1";
    // Drops the role the test has just created, so the name given to openReadOnly points to
    // nothing.
    QTest::newRow("missing") << QStringList{QStringLiteral("DROP ROLE %1")} << "no existe";
}

// A read role an administrator names is used only while it can read and nothing more.
void tst_ReadOnlySelect::namedReadRoleIsChecked()
{
    QFETCH(QStringList, grants);
    QFETCH(QString, refused);
    QV_REQUIRE_PG();
    DataBackend db(QStringLiteral("postgresql"));
    auto c = db.connect();
    createPeople(*c);
    createSecrets(*c);
    // In lower case because the grants use the name without quotes, and PostgreSQL folds such
    // names to lower case.
    const QString role = QStringLiteral("qv_operador_") + db.databaseName().toLower();
    c->execSQL(QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD 'clave-del-operador'").arg(role));
    // The tables have to exist by now, since the grants name them. arg replaces every %1 in a
    // text, so the rows may use the role's name more than once.
    for (const QString &grant : grants)
        c->execSQL(grant.arg(role));
    Query q(c.get());
    q.setSQL(QStringLiteral("SELECT Nombre FROM GENTE"));
    // Naming a role and its password replaces the login's own read role for this call.
    const ReadOnlyLimits limits{.readRole = role, .readPassword = QStringLiteral("clave-del-operador")};
    if (refused.isEmpty()) {
        openReadOnly(q, limits);
        QCOMPARE(q.recordCount(), 5);
        return;
    }
    try {
        openReadOnly(q, limits);
        QFAIL("a role that can do more than read was used");
    } catch (const DatabaseError &e) {
        // The message must name both the role and the reason. For the texts without a placeholder,
        // arg changes nothing and just logs a warning.
        QVERIFY2(e.message().contains(role) && e.message().contains(refused.arg(role)), qPrintable(e.message()));
    }
}

// One column per type, read once through openReadOnly and once through the plain path, which
// serves as the reference.
void tst_ReadOnlySelect::postgresValuesKeepTheirTypes()
{
    QV_REQUIRE_PG();
    DataBackend db(QStringLiteral("postgresql"));
    auto c = db.connect();
    c->execSQL(QStringLiteral("CREATE TABLE TIPOS (Id INTEGER, Grande BIGINT, Importe NUMERIC(12,2), Real DOUBLE PRECISION, "
                              "Nombre VARCHAR(20), Nota TEXT, Dia DATE, Momento TIMESTAMP(3), Hora TIME(3), Activo BOOLEAN, "
                              "Datos BYTEA, Nada TEXT)"));
    // The values are picked to show losses: 9000000000 does not fit in 32 bits, the times carry
    // milliseconds, the name has a letter beyond ASCII, and the bytes begin with a zero that would
    // end a C string.
    c->execSQL(QStringLiteral("INSERT INTO TIPOS VALUES (7, 9000000000, 1234.50, 2.5, 'Peña', 'nota', '2026-03-01', "
                              "'2026-03-01 10:20:30.456', '10:20:30.456', true, '\\x00ff41', NULL)"));
    Query q(c.get());
    q.setSQL(QStringLiteral("SELECT * FROM TIPOS WHERE Id = :id AND Dia >= :dia"));
    q.setParam(QStringLiteral("id"), 7);
    q.setParam(QStringLiteral("dia"), QDate(2026, 1, 1));
    openReadOnly(q);
    QCOMPARE(q.recordCount(), 1);
    // What the program's own session reads, field by field: types, sizes and values alike.
    Query plain(c.get());
    // Takes the text from the first Query, so a difference can come only from the way it was read.
    plain.setSQL(q.sql());
    plain.setParam(QStringLiteral("id"), 7);
    plain.setParam(QStringLiteral("dia"), QDate(2026, 1, 1));
    plain.open();
    QCOMPARE(q.fieldCount(), plain.fieldCount());
    for (int i = 0; i < q.fieldCount(); ++i) {
        const Field *read = q.field(i);
        const Field *expected = plain.field(i);
        QCOMPARE(read->fieldName(), expected->fieldName());
        QCOMPARE(read->dataType(), expected->dataType());
        QCOMPARE(read->value(), expected->value());
    }
    // Compared with a fixed value as well, in case both paths should change the bytes in the same
    // way.
    QCOMPARE(q.fieldByName(QStringLiteral("Datos")).asBytes(), QByteArray::fromHex("00ff41"));
    // NULL has to stay NULL and not turn into an empty text.
    QVERIFY(q.fieldByName(QStringLiteral("Nada")).isNull());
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
    // Inside a transaction the read stays on the caller's thread, whatever wait is installed.
    bool waited = false;
    // Only records that it was called and then runs the loop as usual, so if the read did wait,
    // the test would report it instead of hanging.
    setReadOnlyWait([&waited](QEventLoop &loop) {
        waited = true;
        loop.exec();
    });
    // The installed function holds a reference to a local variable, so it has to be gone before
    // the test returns.
    const auto uninstall = qScopeGuard([] { setReadOnlyWait({}); });
    Query q(c.get());
    q.setSQL(QStringLiteral("SELECT * FROM GENTE"));
    openReadOnly(q, {.timeoutMs = 60000});
    QVERIFY(!waited);
    // PostgreSQL reads on a session of its own: what is committed.
    QCOMPARE(q.recordCount(), db.isPostgres() ? 5 : 6);
    // The transaction must still be open and writable after the read. With the row added before it
    // and this one, five people become seven.
    c->execSQL(QStringLiteral("INSERT INTO GENTE (Id, Nombre) VALUES (7, 'P7')"));
    c->commit();
    QCOMPARE(count(*c), 7);
}

void tst_ReadOnlySelect::runawayQueryIsCancelled_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("sql");
    for (const QString &b : qv::test::backends()) {
        // Stopped before its one row, and stopped after giving rows: never a short result.
        QTest::addRow("%s count", qPrintable(b))
            << b << QStringLiteral("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n) SELECT COUNT(*) FROM n");
        QTest::addRow("%s rows", qPrintable(b))
            << b << QStringLiteral("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n) SELECT x FROM n");
    }
}

void tst_ReadOnlySelect::runawayQueryIsCancelled()
{
    QFETCH(QString, backend);
    QFETCH(QString, sql);
    QV_REQUIRE_BACKEND(backend);
    DataBackend db(backend);
    auto c = db.connect();
    createPeople(*c);
    Query q(c.get());
    q.setSQL(sql);
    try {
        // The query has no end of its own, so only the 200 ms limit can stop it, and the message
        // has to state that limit.
        openReadOnly(q, {.timeoutMs = 200});
        // A result cut short would look complete to the caller, so returning any rows at all is a
        // failure.
        QFAIL(qPrintable(QStringLiteral("an endless query returned %1 rows").arg(q.recordCount())));
    } catch (const DatabaseError &e) {
        QVERIFY2(e.message().contains(QLatin1String("200 ms")), qPrintable(e.message()));
    }
    QCOMPARE(count(*c), 5);
}

void tst_ReadOnlySelect::queryWithoutLimitsOfItsOwnStops()
{
    QFETCH(QString, backend);
    QV_REQUIRE_BACKEND(backend);
    DataBackend db(backend);
    auto c = db.connect();
    // Reports, their parameters and held selects name no limit: the shared one stops them.
    Query q(c.get());
    // As no limits are passed, this test lasts as long as the shared limit; raising
    // kReadOnlyTimeoutMs makes it slower by as much.
    q.setSQL(QStringLiteral("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n) SELECT COUNT(*) FROM n"));
    try {
        openReadOnly(q);
        QFAIL("an endless query returned");
    } catch (const DatabaseError &e) {
        QVERIFY2(e.message().contains(QString::number(kReadOnlyTimeoutMs)), qPrintable(e.message()));
    }
}

void tst_ReadOnlySelect::userCancelsARead()
{
    QFETCH(QString, backend);
    QV_REQUIRE_BACKEND(backend);
    DataBackend db(backend);
    auto c = db.connect();
    createPeople(*c);
    // A wait that gives up, as a user who presses "Cancelar", once the statement runs: PostgreSQL
    // shows it among its sessions' work, SQLite is given a moment.
    QElapsedTimer clock;
    const auto running = [&c, &clock, postgres = db.isPostgres()] {
        // The clock starts at the first look and is not restarted. On SQLite every look after 300
        // ms says yes, which is why the second read below needs another wait.
        if (!clock.isValid())
            clock.start();
        if (!postgres)
            return clock.elapsed() > 300;
        // Asked on the program's own session while the read runs on another. The pattern is tied
        // to the start of the text, so this query, which begins with SELECT, does not find itself.
        return c->selectValue(QStringLiteral("SELECT COUNT(*) FROM pg_stat_activity WHERE state = 'active' "
                                             "AND query LIKE 'WITH RECURSIVE%'"))
                   .toInt()
               > 0;
    };
    setReadOnlyWait([&running](QEventLoop &loop) {
        QTimer look;
        // Leaving the loop before the read has finished is what makes it a cancellation. The timer
        // looks from inside the loop, so the thread that waits is also the one that gives up.
        QObject::connect(&look, &QTimer::timeout, &loop, [&] {
            if (running())
                loop.quit();
        });
        look.start(20);
        loop.exec();
    });
    const auto uninstall = qScopeGuard([] { setReadOnlyWait({}); });
    Query endless(c.get());
    endless.setSQL(QStringLiteral("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n) SELECT COUNT(*) FROM n"));
    try {
        // With no time limit only the cancellation can end the query, so the error below cannot be
        // a timeout.
        openReadOnly(endless, {.timeoutMs = 0});
        QFAIL("a cancelled read returned");
    } catch (const DatabaseError &e) {
        QCOMPARE(e.message(), QStringLiteral("Consulta cancelada."));
    }
    // The statement, without a time limit, was stopped on the server: the next read, queued behind
    // it on the same session, ends.
    setReadOnlyWait([](QEventLoop &loop) { loop.exec(); });
    Query next(c.get());
    next.setSQL(QStringLiteral("SELECT Nombre FROM GENTE WHERE Id > :desde ORDER BY Id"));
    next.setParam(QStringLiteral("desde"), 1);
    openReadOnly(next);
    // Ids 2 to 5 follow the condition Id > 1, so the session gives a full, ordered result after
    // the cancelled one.
    QCOMPARE(next.recordCount(), 4);
    QCOMPARE(next.fieldByName(QStringLiteral("Nombre")).asString(), QStringLiteral("P2"));
}

// Gives the test a QCoreApplication without a GUI, which is enough for the event loops and timers
// used above.
QTEST_GUILESS_MAIN(tst_ReadOnlySelect)
#include "tst_readonlyselect.moc"
