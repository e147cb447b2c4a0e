/*
 * Tests the connection layer against live databases: driver and server parsing, identifier and
 * value conversion, named parameters, transactions, the server clock, the catalogue and PostgreSQL
 * session recovery. Tests shared by the backends fetch a backend name from their data row, pass it
 * through QV_REQUIRE_BACKEND, build a DataBackend and work on the connection it hands out. The
 * ones that need tables create them first and expect none to be there, because a leftover CLIENTES
 * would make CREATE TABLE fail. The PostgreSQL tests also open a separate administrator session to
 * kill the connection under test or to close its database to new sessions.
 */
#include "databackend.h"

#include "platform/data/connection.h"
#include "platform/data/databaseerror.h"
#include "platform/data/madridclock.h"
#include "platform/data/query.h"
#include "platform/data/transaction.h"

#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QTimeZone>
#include <QUuid>

using namespace qv::data;
using qv::test::DataBackend;

// Qt Test runs the private slots in declaration order and finds the rows of a test by name, in the
// slot called like the test plus "_data". Renaming a test without its data slot leaves QFETCH with
// no data to read.
class tst_Connection : public QObject
{
    Q_OBJECT
private slots:
    void driverFromName_data();
    void driverFromName();
    void setServer_data();
    void setServer();

    void identifierCheck_data();
    void identifierCheck();

    void databaseTexts_data();
    void databaseTexts();
    void sqliteRowIdIdentity_data();
    void sqliteRowIdIdentity();

    // The shared row source: the one-line data slots below forward here, since Qt Test looks for a
    // separate data slot for each test. Such a test then runs once per backend.
    void backend_data();
    void execAndSelect_data() { backend_data(); }
    void execAndSelect();
    void errorCarriesDatabaseMessage_data() { backend_data(); }
    void errorCarriesDatabaseMessage();
    void preparedStatementsSurviveSchemaChange_data() { backend_data(); }
    void preparedStatementsSurviveSchemaChange();
    void transactions_data() { backend_data(); }
    void transactions();
    void transactionGuard_data() { backend_data(); }
    void transactionGuard();
    void nestedTransactionIsSavepoint_data() { backend_data(); }
    void nestedTransactionIsSavepoint();
    void likeIgnoresCase_data();
    void likeIgnoresCase();
    void serverClock_data() { backend_data(); }
    void serverClock();
    void injectedClock_data() { backend_data(); }
    void injectedClock();
    void clockMovesInsideATransaction_data() { backend_data(); }
    void clockMovesInsideATransaction();
    void catalogue_data() { backend_data(); }
    void catalogue();

    void sqlitePragmas();
    void sqliteMissingFolder();
    void postgresSchemaIsSearchPath();
    void postgresTls();
    void postgresWrongCaRefused();
    void postgresUnreachable();
    void postgresReconnectsAfterDrop();
    void postgresDropInsideTransactionFails();
    void postgresTransactionWaitsForServerToComeBack();
    void postgresCanonicalNames();
    void postgresPreparesRepeatedQueries();

private:
    // A plain static function and not a slot, so Qt Test does not take it for a test.
    static void createClientes(Connection &c);
};

void tst_Connection::driverFromName_data()
{
    // An empty name is a valid choice and selects SQLite; an unknown name is an error and does not
    // fall back to it. The PostgreSQL row is in mixed case and the sqlite row in lower case.
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("driver"); // -1: refused
    QTest::newRow("empty is SQLite") << "" << int(Driver::SQLite);
    QTest::newRow("sqlite") << "sqlite" << int(Driver::SQLite);
    QTest::newRow("PostgreSQL") << "PostgreSQL" << int(Driver::PostgreSQL);
    QTest::newRow("MSSQL refused") << "MSSQL" << -1;
    QTest::newRow("ODBC refused") << "ODBC" << -1;
}

void tst_Connection::driverFromName()
{
    QFETCH(QString, name);
    QFETCH(int, driver);
    if (driver < 0) {
        // Caught by hand, because QVERIFY_THROWS_EXCEPTION would not give access to the message.
        try {
            ConnectionParams::driverFromName(name);
            QFAIL("driver accepted");
        } catch (const DatabaseError &e) {
            // The message has to name both accepted drivers and repeat the refused name, so that a
            // wrong setting can be recognised from the error alone.
            QVERIFY(e.message().contains(QLatin1String("SQLite o PostgreSQL")));
            QVERIFY(e.message().contains(name));
        }
        // Without this return the refused name would reach the comparison below and throw out of
        // the test.
        return;
    }
    QCOMPARE(int(ConnectionParams::driverFromName(name)), driver);
}

void tst_Connection::setServer_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port"); // 0: refused
    QTest::newRow("host only") << "db.example.org" << "db.example.org" << 5432;
    QTest::newRow("host and port") << "10.0.0.5:6543" << "10.0.0.5" << 6543;
    // In the refused rows the host column stays empty because the test returns before comparing
    // it.
    QTest::newRow("port zero") << "h:0" << "" << 0;
    QTest::newRow("port text") << "h:abc" << "" << 0;
    QTest::newRow("no host") << ":5432" << "" << 0;
}

void tst_Connection::setServer()
{
    QFETCH(QString, server);
    QFETCH(QString, host);
    QFETCH(int, port);
    ConnectionParams p;
    // Port 0 can serve as the mark for a refusal because no accepted row expects it.
    if (port == 0) {
        QVERIFY_THROWS_EXCEPTION(DatabaseError, p.setServer(server));
        return;
    }
    p.setServer(server);
    QCOMPARE(p.host, host);
    QCOMPARE(p.port, port);
}

void tst_Connection::identifierCheck_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("valid");
    QTest::newRow("table") << "INGRESOS_DATOS" << true;
    QTest::newRow("accented") << QString::fromUtf8("Año") << true;
    QTest::newRow("underscore first") << "_x1" << true;
    // PostgreSQL cuts identifiers longer than 63 bytes, so two longer names could end up as the
    // same one. This row and the one with 64 characters fix both sides of that limit.
    QTest::newRow("63 characters") << QString(63, QLatin1Char('a')) << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("digit first") << "1abc" << false;
    QTest::newRow("blank") << "a b" << false;
    // The refused punctuation is what could end a name inside a statement: blank, semicolon,
    // quotes, comment dashes and the dot of a qualified name.
    QTest::newRow("semicolon") << "a;DROP" << false;
    QTest::newRow("quote") << "a'b" << false;
    QTest::newRow("double quote") << "a\"b" << false;
    QTest::newRow("comment") << "a--" << false;
    QTest::newRow("qualified") << "a.b" << false;
    QTest::newRow("64 characters") << QString(64, QLatin1Char('a')) << false;
    // A regular expression ending in "$" would accept this name, since "$" also matches just
    // before a final line break. The check has to cover the whole string.
    QTest::newRow("trailing line break") << "Nombre\n" << false;
    // Digits and letters are not limited to ASCII: this is an Arabic-Indic three, accepted because
    // it is not in first place.
    QTest::newRow("digit of another script") << QString::fromUtf8("a\u0663") << true;
    // This letter takes two UTF-16 units in a QString, so a check that looks at single QChars
    // would see two surrogates and refuse it. The next row is half of such a pair, which is no
    // character and must be refused.
    QTest::newRow("letter beyond the basic plane") << QString::fromUtf8("a\U00010400") << true;
    QTest::newRow("lone surrogate") << QString(QChar(0xD800)) << false;
}

void tst_Connection::identifierCheck()
{
    QFETCH(QString, name);
    QFETCH(bool, valid);
    QCOMPARE(Dialect::isValidIdentifier(name), valid);
    // checkedIdentifier must agree with isValidIdentifier in every row: it returns a valid name
    // unchanged and throws for an invalid one.
    if (valid)
        QCOMPARE(Dialect::checkedIdentifier(name), name);
    else
        QVERIFY_THROWS_EXCEPTION(DatabaseError, Dialect::checkedIdentifier(name));
}

void tst_Connection::databaseTexts_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("date") << QVariant(QDate(2025, 12, 31)) << "2025-12-31";
    // Years are padded to four digits, so year 5 becomes "0005". Padding keeps the order of the
    // texts equal to the order of the dates.
    QTest::newRow("early year") << QVariant(QDate(5, 1, 2)) << "0005-01-02";
    // Milliseconds are always written with three digits: 9 ms becomes ".009".
    QTest::newRow("time") << QVariant(QTime(7, 5, 3, 9)) << "07:05:03.009";
    QTest::newRow("date-time") << QVariant(QDateTime(QDate(2025, 1, 31), QTime(23, 59, 58, 7))) << "2025-01-31 23:59:58.007";
    // Midnight keeps its time part in full, so date-times have one length and compare correctly as
    // text.
    QTest::newRow("midnight") << QVariant(QDateTime(QDate(2024, 2, 29), QTime(0, 0))) << "2024-02-29 00:00:00.000";
    // Beyond four digits and invalid values: whatever Qt's own formatting gives.
    QTest::newRow("year 10000") << QVariant(QDate(10000, 1, 1)) << QDate(10000, 1, 1).toString(Qt::ISODate);
    QTest::newRow("before year 1") << QVariant(QDateTime(QDate(-44, 3, 15), QTime(12, 0)))
                                   << QDateTime(QDate(-44, 3, 15), QTime(12, 0)).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    QTest::newRow("invalid date") << QVariant(QDate()) << QDate().toString(Qt::ISODate);
}

void tst_Connection::databaseTexts()
{
    QFETCH(QVariant, value);
    QFETCH(QString, text);
    // Both backends are given dates, times and date-times as these texts.
    QCOMPARE(Dialect::create(Driver::SQLite)->toDatabase(value).toString(), text);
    // The expected text is the same for both dialects, so a change to the format of one of them
    // breaks this test.
    QCOMPARE(Dialect::create(Driver::PostgreSQL)->toDatabase(value).toString(), text);
}

void tst_Connection::sqliteRowIdIdentity_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<bool>("rowId");
    QTest::newRow("identity") << "(ID INTEGER PRIMARY KEY AUTOINCREMENT, N TEXT)" << true;
    QTest::newRow("integer primary key") << "(ID INTEGER PRIMARY KEY, N TEXT)" << true;
    // Written as a table constraint, the key is still the row id even with DESC. Written after the
    // column type, as in the row "DESC after the type", SQLite makes it an ordinary key with its
    // own index.
    QTest::newRow("key as table constraint") << "(ID INTEGER, N TEXT, PRIMARY KEY (ID DESC))" << true;
    // SQLite gives the row id only to a key declared exactly as INTEGER. INT has the same affinity
    // but makes an ordinary column.
    QTest::newRow("INT is no row id") << "(ID INT PRIMARY KEY, N TEXT)" << false;
    QTest::newRow("DESC after the type") << "(ID INTEGER PRIMARY KEY DESC, N TEXT)" << false;
    // Such a table has no row id at all, so the last row id would not tell the key of the inserted
    // row.
    QTest::newRow("table without row ids") << "(ID INTEGER PRIMARY KEY, N TEXT) WITHOUT ROWID" << false;
    QTest::newRow("text key") << "(ID VARCHAR(10) PRIMARY KEY, N TEXT)" << false;
}

void tst_Connection::sqliteRowIdIdentity()
{
    QFETCH(QString, table);
    QFETCH(bool, rowId);
    // Row ids exist only in SQLite, so the backend is fixed here instead of coming from a data
    // row.
    DataBackend db(QStringLiteral("sqlite"));
    auto c = db.connect();
    c->execSQL(QStringLiteral("CREATE TABLE T ") + table);
    // Only a column that is the row id may be read back as the last row id of an INSERT.
    QCOMPARE(c->dialect().identityIsRowId(*c, QStringLiteral("T"), QStringLiteral("ID")), rowId);
}

void tst_Connection::backend_data()
{
    qv::test::addBackendColumn();
    // One row per backend, named after it, so that a failure shows which database it happened on.
    for (const QString &b : qv::test::backends())
        QTest::newRow(qPrintable(b)) << b;
}

void tst_Connection::createClientes(Connection &c)
{
    // Column types come from the dialect, so one statement serves both databases. The names are
    // not quoted: PostgreSQL stores them in lower case, which the tests on its catalogue and on
    // canonical names depend on. Nombre and Saldo allow nulls, so a test can insert a row with its
    // key alone.
    const Dialect &d = c.dialect();
    c.execSQL(QStringLiteral("CREATE TABLE CLIENTES (ID_CLIENTES %1 NOT NULL PRIMARY KEY, Nombre %2, Saldo %3)")
                  .arg(d.typeName(FieldType::String, 10), d.typeName(FieldType::String, 100), d.typeName(FieldType::Float)));
}

void tst_Connection::execAndSelect()
{
    QFETCH(QString, backend);
    QV_REQUIRE_BACKEND(backend);
    DataBackend db(backend);
    auto c = db.connect();
    createClientes(*c);
    // execSQL returns the number of rows affected: 1 for this INSERT, and 2 for the UPDATE without
    // a WHERE further down.
    QCOMPARE(c->execSQL(QStringLiteral("INSERT INTO CLIENTES (ID_CLIENTES, Nombre) VALUES (:id, :n)"),
                        {{"id", "0001"}, {"n", "Ana"}}), 1);
    // Parameter names are matched without regard to case: "ID" and "N" fill :id and :n.
    c->execSQL(QStringLiteral("INSERT INTO CLIENTES (ID_CLIENTES, Nombre) VALUES (:id, :n)"), {{"ID", "0002"}, {"N", "Luis"}});
    QCOMPARE(c->execSQL(QStringLiteral("UPDATE CLIENTES SET Saldo = 1")), 2);
    QCOMPARE(c->selectValue(QStringLiteral("SELECT Nombre FROM CLIENTES WHERE ID_CLIENTES = :id"), {{"id", "0002"}}).toString(),
             QStringLiteral("Luis"));
    // When no row matches, selectValue returns an invalid QVariant and does not throw.
    QVERIFY(!c->selectValue(QStringLiteral("SELECT Nombre FROM CLIENTES WHERE ID_CLIENTES = 'x'")).isValid());
    // A value is never pasted into the SQL text.
    const QString hostile = QStringLiteral("x'; DROP TABLE CLIENTES; --");
    // The quote and the DROP have to come back as plain text. Pasted into the statement, the quote
    // would end the literal early.
    c->execSQL(QStringLiteral("INSERT INTO CLIENTES (ID_CLIENTES, Nombre) VALUES ('0003', :n)"), {{"n", hostile}});
    QCOMPARE(c->selectValue(QStringLiteral("SELECT Nombre FROM CLIENTES WHERE ID_CLIENTES = '0003'")).toString(), hostile);
}

void tst_Connection::errorCarriesDatabaseMessage()
{
    QFETCH(QString, backend);
    QV_REQUIRE_BACKEND(backend);
    DataBackend db(backend);
    auto c = db.connect();
    try {
        c->execSQL(QStringLiteral("SELECT * FROM NO_EXISTE"));
        QFAIL("no error");
    } catch (const DatabaseError &e) {
        // Compared without case because PostgreSQL reports the unquoted name in lower case, while
        // SQLite repeats it as written.
        QVERIFY2(e.message().contains(QLatin1String("no_existe"), Qt::CaseInsensitive), qPrintable(e.message()));
    }
    createClientes(*c);
    c->execSQL(QStringLiteral("INSERT INTO CLIENTES (ID_CLIENTES) VALUES ('1')"));
    try {
        c->execSQL(QStringLiteral("INSERT INTO CLIENTES (ID_CLIENTES) VALUES ('1')"));
        QFAIL("duplicate key accepted");
    } catch (const DatabaseError &e) {
        // SQLite speaks of a UNIQUE constraint and PostgreSQL of a duplicate key, so either word
        // will do.
        QVERIFY2(e.message().contains(QLatin1String("unique"), Qt::CaseInsensitive)
                     || e.message().contains(QLatin1String("duplicate"), Qt::CaseInsensitive),
                 qPrintable(e.message()));
    }
    // The connection is still usable afterwards.
    QCOMPARE(c->selectValue(QStringLiteral("SELECT COUNT(*) FROM CLIENTES")).toInt(), 1);
}

void tst_Connection::preparedStatementsSurviveSchemaChange()
{
    QFETCH(QString, backend);
    QV_REQUIRE_BACKEND(backend);
    DataBackend db(backend);
    auto c = db.connect();
    createClientes(*c);
    c->execSQL(QStringLiteral("INSERT INTO CLIENTES (ID_CLIENTES, Nombre) VALUES ('1', 'Ana')"));
    // The same Query object stays in use through both table changes, so a column list remembered
    // from the first open would show up as a wrong field count: 3 at first, then 4, then 5.
    Query q(c.get());
    q.setSQL(QStringLiteral("SELECT * FROM CLIENTES WHERE ID_CLIENTES = :id"));
    q.setParam(QStringLiteral("id"), QStringLiteral("1"));
    q.open();
    QCOMPARE(q.fieldCount(), 3);
    // A user-defined field is added to the table while the program runs.
    c->execSQL(QStringLiteral("ALTER TABLE CLIENTES ADD Movil %1").arg(c->dialect().typeName(FieldType::String, 20)));
    q.refresh();
    QCOMPARE(q.fieldCount(), 4);
    // Another installation changes the table: the statement is prepared again.
    {
        // The change comes from another connection, so this one cannot learn of it from the
        // statements it has run itself.
        auto other = db.connect();
        other->execSQL(QStringLiteral("ALTER TABLE CLIENTES ADD Fax %1").arg(c->dialect().typeName(FieldType::String, 20)));
    }
    q.refresh();
    QCOMPARE(q.fieldCount(), 5);
    // The lookup by name ignores case, and the value still belongs to its column after the two new
    // ones were added.
    QCOMPARE(q.fieldByName(QStringLiteral("nombre")).asString(), QStringLiteral("Ana"));
}

void tst_Connection::transactions()
{
    QFETCH(QString, backend);
    QV_REQUIRE_BACKEND(backend);
    DataBackend db(backend);
    auto c = db.connect();
    createClientes(*c);
    QVERIFY(!c->inTransaction());
    c->startTransaction();
    QVERIFY(c->inTransaction());
    c->execSQL(QStringLiteral("INSERT INTO CLIENTES (ID_CLIENTES) VALUES ('1')"));
    c->rollback();
    QVERIFY(!c->inTransaction());
    // Zero rows show that the rollback undid the insert. The same steps with commit below leave
    // one row.
    QCOMPARE(c->selectValue(QStringLiteral("SELECT COUNT(*) FROM CLIENTES")).toInt(), 0);
    c->startTransaction();
    c->execSQL(QStringLiteral("INSERT INTO CLIENTES (ID_CLIENTES) VALUES ('2')"));
    c->commit();
    QVERIFY(!c->inTransaction());
    QCOMPARE(c->selectValue(QStringLiteral("SELECT COUNT(*) FROM CLIENTES")).toInt(), 1);
    // A commit with no transaction open is an error and is not silently ignored.
    QVERIFY_THROWS_EXCEPTION(DatabaseError, c->commit());
}

void tst_Connection::transactionGuard()
{
    QFETCH(QString, backend);
    QV_REQUIRE_BACKEND(backend);
    DataBackend db(backend);
    auto c = db.connect();
    createClientes(*c);
    try {
        Transaction t(*c);
        // The second insert repeats the key and throws, so commit is skipped and the guard goes
        // out of scope uncommitted. Its destructor rolls back before the catch block is entered,
        // and the first insert, valid by itself, goes too.
        c->execSQL(QStringLiteral("INSERT INTO CLIENTES (ID_CLIENTES) VALUES ('1')"));
        c->execSQL(QStringLiteral("INSERT INTO CLIENTES (ID_CLIENTES) VALUES ('1')"));
        t.commit();
        QFAIL("duplicate accepted");
    } catch (const DatabaseError &) {
    }
    QVERIFY(!c->inTransaction());
    QCOMPARE(c->selectValue(QStringLiteral("SELECT COUNT(*) FROM CLIENTES")).toInt(), 0);
    {
        Transaction t(*c);
        c->execSQL(QStringLiteral("INSERT INTO CLIENTES (ID_CLIENTES) VALUES ('1')"));
        t.commit();
    }
    QCOMPARE(c->selectValue(QStringLiteral("SELECT COUNT(*) FROM CLIENTES")).toInt(), 1);
}

void tst_Connection::nestedTransactionIsSavepoint()
{
    QFETCH(QString, backend);
    QV_REQUIRE_BACKEND(backend);
    DataBackend db(backend);
    auto c = db.connect();
    createClientes(*c);
    // The outer transaction stays open across the failure of the inner one. Key 2 is undone with
    // the savepoint, keys 1 and 3 belong to the outer transaction, so "1" and "3" are left at the
    // end.
    Transaction outer(*c);
    c->execSQL(QStringLiteral("INSERT INTO CLIENTES (ID_CLIENTES) VALUES ('1')"));
    try {
        Transaction inner(*c);
        // The depth counts open levels: 1 for the outer transaction, 2 inside the inner one, and 1
        // again once the inner one has been undone.
        QCOMPARE(c->transactionDepth(), 2);
        c->execSQL(QStringLiteral("INSERT INTO CLIENTES (ID_CLIENTES) VALUES ('2')"));
        c->execSQL(QStringLiteral("INSERT INTO CLIENTES (ID_CLIENTES) VALUES ('1')"));
        inner.commit();
    } catch (const DatabaseError &) {
    }
    QCOMPARE(c->transactionDepth(), 1);
    QVERIFY(c->inTransaction());
    // On PostgreSQL a failed statement blocks the whole transaction until a rollback. This insert
    // works only if the inner guard really went back to its savepoint.
    c->execSQL(QStringLiteral("INSERT INTO CLIENTES (ID_CLIENTES) VALUES ('3')"));
    outer.commit();
    Query q(c.get());
    q.setSQL(QStringLiteral("SELECT ID_CLIENTES FROM CLIENTES ORDER BY ID_CLIENTES"));
    q.open();
    QStringList ids;
    for (q.first(); !q.eof(); q.next())
        ids << q.fieldByName(QStringLiteral("id_clientes")).asString();
    QCOMPARE(ids, (QStringList{"1", "3"}));
}

void tst_Connection::likeIgnoresCase_data()
{
    // Has its own rows instead of forwarding to backend_data, because each text and pattern is
    // combined with each backend.
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<bool>("matches");
    // The texts are kept as UTF-8 literals and converted with fromUtf8 when the rows are made.
    // Case is ignored for accented letters too, but the accent itself counts: "camion" does not
    // match "camión". In "A_C" the underscore stands for any one character.
    struct Case { const char *name; const char *text; const char *pattern; bool matches; };
    const Case cases[] = {
        {"plain case", "Ferretería López", "%lópez%", true},
        {"accented capital", "ÁRBOL VERDE", "árbol%", true},
        {"enye", "PIÑA", "%piña", true},
        {"enye lower pattern", "España", "ESPAÑA", true},
        {"accents matter", "camion", "camión", false},
        {"underscore", "abc", "A_C", true},
        {"emoji", "pago 😀 hecho", "%😀 HECHO", true},
        {"no match", "Madrid", "Barcelona%", false},
    };
    for (const QString &b : qv::test::backends()) {
        for (const Case &c : cases)
            QTest::addRow("%s %s", qPrintable(b), c.name) << b << QString::fromUtf8(c.text) << QString::fromUtf8(c.pattern)
                                                          << c.matches;
    }
}

void tst_Connection::likeIgnoresCase()
{
    QFETCH(QString, backend);
    QFETCH(QString, text);
    QFETCH(QString, pattern);
    QFETCH(bool, matches);
    QV_REQUIRE_BACKEND(backend);
    DataBackend db(backend);
    auto c = db.connect();
    c->execSQL(QStringLiteral("CREATE TABLE T (S %1)").arg(c->dialect().typeName(FieldType::String, 100)));
    c->execSQL(QStringLiteral("INSERT INTO T (S) VALUES (:s)"), {{"s", text}});
    // Only the operator is put into the statement; the pattern is bound, so its percent signs
    // cannot be mistaken for placeholders of arg(). The table holds a single row, so the count is
    // 1 for a match and 0 otherwise.
    const int n = c->selectValue(QStringLiteral("SELECT COUNT(*) FROM T WHERE S %1 :p").arg(c->dialect().likeOperator()),
                                 {{"p", pattern}})
                      .toInt();
    QCOMPARE(n, matches ? 1 : 0);
}

void tst_Connection::serverClock()
{
    QFETCH(QString, backend);
    QV_REQUIRE_BACKEND(backend);
    DataBackend db(backend);
    auto c = db.connect();
    // serverNow gives the wall clock time of Madrid whatever the time zone of the machine, so the
    // expected value is converted from UTC and not taken from local time.
    const QDateTime expected = madridWallClock(QDateTime::currentDateTimeUtc());
    const QDateTime now = c->serverNow();
    QVERIFY(now.isValid());
    // A minute of tolerance covers the delay of the query and small differences between the two
    // clocks.
    QVERIFY2(qAbs(now.secsTo(expected)) < 60, qPrintable(now.toString(Qt::ISODate) + " vs " + expected.toString(Qt::ISODate)));
}

void tst_Connection::injectedClock()
{
    QFETCH(QString, backend);
    QV_REQUIRE_BACKEND(backend);
    DataBackend db(backend);
    auto c = db.connect();
    const QDateTime fixed(QDate(2025, 12, 31), QTime(23, 59, 30));
    c->setServerClock([fixed] { return fixed; });
    QCOMPARE(c->serverNow(), fixed);
    // An empty function removes the injected clock and the connection goes back to real time.
    c->setServerClock({});
    QVERIFY(c->serverNow() != fixed);

    // An instant with its offset: in the repeated autumn hour only it tells the two passes apart.
    const QDateTime second(QDate(2026, 10, 25), QTime(1, 10), QTimeZone(0));
    c->setServerClock([second] { return second; });
    QCOMPARE(c->serverInstant(), second);
    // Clocks in Madrid go back at 01:00 UTC that day, so 01:10 UTC is the second 02:10, at UTC+1.
    // The first 02:10 was 00:10 UTC; the wall time alone cannot tell them apart, the instant can.
    QCOMPARE(c->serverNow(), QDateTime(QDate(2026, 10, 25), QTime(2, 10)));
    c->setServerClock([fixed] { return fixed; });
    // A clock value without an offset is read as Madrid wall time. In December that is UTC+1, so
    // 23:59:30 becomes 22:59:30 UTC.
    QCOMPARE(c->serverInstant(), QDateTime(QDate(2025, 12, 31), QTime(22, 59, 30), QTimeZone(0)));
}

// Every record of one save or batch gets the time it was written, not the transaction's start.
void tst_Connection::clockMovesInsideATransaction()
{
    QFETCH(QString, backend);
    QV_REQUIRE_BACKEND(backend);
    DataBackend db(backend);
    auto c = db.connect();
    const QDateTime expected = QDateTime::currentDateTimeUtc();
    c->startTransaction();
    // Both readings are taken inside one transaction on purpose: PostgreSQL's now() stands still
    // from the start of the transaction and would return the same time twice.
    const QDateTime first = c->serverInstant();
    // A little over one second, so that even a clock that only counts whole seconds moves on by at
    // least one.
    QTest::qSleep(1100);
    const QDateTime second = c->serverInstant();
    const QDateTime wall = c->serverNow();
    // Ends the transaction before the checks, since a failed check leaves the function at once.
    c->rollback();
    QCOMPARE(first.timeSpec(), Qt::UTC);
    QVERIFY2(qAbs(first.secsTo(expected)) < 60, qPrintable(first.toString(Qt::ISODateWithMs)));
    QVERIFY2(first.msecsTo(second) >= 1000, qPrintable(first.toString(Qt::ISODateWithMs) + " " + second.toString(Qt::ISODateWithMs)));
    // The wall clock was read just after the second instant, so after conversion the two must be
    // less than two seconds apart.
    QVERIFY(qAbs(wall.secsTo(madridWallClock(second))) < 2);
}

void tst_Connection::catalogue()
{
    QFETCH(QString, backend);
    QV_REQUIRE_BACKEND(backend);
    DataBackend db(backend);
    auto c = db.connect();
    // Registered before the catalogue is read: PostgreSQL reports these names in lower case, and
    // this list is what gives them back their spelling. Without it the comparisons with "CLIENTES"
    // and "ID_CLIENTES" would fail there.
    c->addCanonicalNames({"CLIENTES", "ID_CLIENTES", "Nombre", "Saldo", "LINEAS", "ID_LINEAS"});
    createClientes(*c);
    c->execSQL(QStringLiteral("CREATE TABLE LINEAS (ID_LINEAS %1, Nombre %2)")
                   .arg(c->dialect().identityColumn(), c->dialect().typeName(FieldType::Memo)));
    QCOMPARE(c->dialect().tables(*c), (QStringList{"CLIENTES", "LINEAS"}));
    // Table names are looked up without regard to case, here in lower case and in mixed case for
    // the columns below.
    QVERIFY(c->dialect().hasTable(*c, QStringLiteral("clientes")));
    QVERIFY(!c->dialect().hasTable(*c, QStringLiteral("proveedores")));
    const QList<FieldDef> cols = c->dialect().columns(*c, QStringLiteral("Clientes"));
    QCOMPARE(cols.size(), 3);
    QCOMPARE(cols[0].name, QStringLiteral("ID_CLIENTES"));
    QCOMPARE(cols[0].type, FieldType::String);
    QCOMPARE(cols[0].size, 10);
    QVERIFY(cols[0].primaryKey);
    // Being a primary key is not enough to count as auto-increment. The identity column of LINEAS
    // further down has to report both.
    QVERIFY(!cols[0].autoIncrement);
    QCOMPARE(cols[2].type, FieldType::Float);
    const QList<FieldDef> lines = c->dialect().columns(*c, QStringLiteral("LINEAS"));
    QVERIFY(lines[0].autoIncrement);
    QVERIFY(lines[0].primaryKey);
    QCOMPARE(lines[1].type, FieldType::Memo);
    // The table name is checked as an identifier, so text with a second statement is refused with
    // an error.
    QVERIFY_THROWS_EXCEPTION(DatabaseError, c->dialect().columns(*c, QStringLiteral("CLIENTES; DROP TABLE CLIENTES")));
}

void tst_Connection::sqlitePragmas()
{
    DataBackend db(QStringLiteral("sqlite"));
    auto c = db.connect();
    QCOMPARE(c->selectValue(QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("wal"));
    // SQLite keeps this setting per connection and has it off by default, so it must be switched
    // on at each open. The WAL mode above is stored in the database file instead.
    QCOMPARE(c->selectValue(QStringLiteral("PRAGMA foreign_keys")).toInt(), 1);
}

void tst_Connection::sqliteMissingFolder()
{
    ConnectionParams p;
    // SQLite creates a missing file but not missing folders, so opening fails, and the connection
    // must not report itself open afterwards.
    p.databaseFile = QStringLiteral("/nonexistent-folder/sub/quorvel.db");
    Connection c;
    QVERIFY_THROWS_EXCEPTION(DatabaseError, c.open(p));
    QVERIFY(!c.isOpen());
}

void tst_Connection::postgresSchemaIsSearchPath()
{
    QV_REQUIRE_PG();
    DataBackend db(QStringLiteral("postgresql"));
    auto c = db.connect();
    // The schema name has a capital letter, which PostgreSQL keeps only if the name is quoted both
    // when the schema is created and in the search path.
    QCOMPARE(c->selectValue(QStringLiteral("SELECT current_schema()")).toString(), QStringLiteral("Quorvel_prueba"));
    createClientes(*c);
    // The literal is in lower case because the table was created with an unquoted name.
    QCOMPARE(c->selectValue(QStringLiteral("SELECT table_schema FROM information_schema.tables WHERE table_name = 'clientes'"))
                 .toString(),
             QStringLiteral("Quorvel_prueba"));
    // A second connection finds the existing schema.
    auto again = db.connect();
    // A count of 0 and not an error shows that the second connection sees the table made by the
    // first, and that opening again left the schema as it was.
    QCOMPARE(again->selectValue(QStringLiteral("SELECT COUNT(*) FROM CLIENTES")).toInt(), 0);
}

void tst_Connection::postgresTls()
{
    QV_REQUIRE_PG();
    DataBackend db(QStringLiteral("postgresql"));
    ConnectionParams p = db.params();
    // The test is only meaningful with a CA file to check the server's certificate against.
    QVERIFY(!p.caFile.isEmpty());
    p.encrypt = true;
    Connection c;
    c.open(p);
    // Asks the server about this very session, because accepting the encrypt setting does not
    // prove that the connection is encrypted.
    QVERIFY(c.selectValue(QStringLiteral("SELECT ssl FROM pg_stat_ssl WHERE pid = pg_backend_pid()")).toBool());
}

void tst_Connection::postgresWrongCaRefused()
{
    QV_REQUIRE_PG();
    DataBackend db(QStringLiteral("postgresql"));
    ConnectionParams p = db.params();
    p.encrypt = true;
    // A usable list of authorities, but not one expected to have signed the test server's
    // certificate. Opening must fail because of the certificate and not fall back to an unverified
    // connection.
    p.caFile = QStringLiteral("/etc/ssl/certs/ca-certificates.crt");
    Connection c;
    QVERIFY_THROWS_EXCEPTION(DatabaseError, c.open(p));
}

void tst_Connection::postgresUnreachable()
{
    QV_REQUIRE_PG();
    ConnectionParams p;
    p.driver = Driver::PostgreSQL;
    p.host = QStringLiteral("127.0.0.1");
    // No server is expected on port 1, and the two-second timeout keeps the test short if the
    // attempt gets no answer.
    p.port = 1;
    p.database = QStringLiteral("x");
    p.user = QStringLiteral("x");
    p.password = QStringLiteral("secreto-no-mostrar");
    p.connectTimeoutSeconds = 2;
    Connection c;
    try {
        c.open(p);
        QFAIL("connected to nothing");
    } catch (const DatabaseError &e) {
        QVERIFY(!e.message().isEmpty());
        // Connection errors may be shown or logged, so the password must not appear in them.
        QVERIFY(!e.message().contains(p.password));
    }
}

namespace {

// Runs statements as the cluster's administrator from a second session of its own.
void asAdmin(const QString &database, const QStringList &statements)
{
    // Qt keeps its connections in a global list by name; a fresh UUID cannot clash with the
    // connection under test or with an earlier call.
    const QString name = QUuid::createUuid().toString();
    {
        // The inner block destroys the database handle and the query before removeDatabase, which
        // warns about a connection still in use if either is alive.
        QSqlDatabase admin = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        admin.setHostName(qv::test::PgServer::host());
        admin.setPort(qv::test::PgServer::port());
        admin.setUserName(qv::test::PgServer::user());
        admin.setPassword(qv::test::PgServer::password());
        admin.setDatabaseName(database);
        QVERIFY(admin.open());
        QSqlQuery q(admin);
        for (const QString &sql : statements)
            QVERIFY2(q.exec(sql), qPrintable(q.lastError().text()));
        admin.close();
    }
    QSqlDatabase::removeDatabase(name);
}

void terminateBackend(const QString &database, qint64 pid)
{
    asAdmin(database, {QStringLiteral("SELECT pg_terminate_backend(%1)").arg(pid)});
}

} // namespace

void tst_Connection::postgresReconnectsAfterDrop()
{
    QV_REQUIRE_PG();
    DataBackend db(QStringLiteral("postgresql"));
    auto c = db.connect();
    createClientes(*c);
    // The process number identifies the session: it is needed to kill it and, later, to show that
    // a different one answers.
    const qint64 pid = c->selectValue(QStringLiteral("SELECT pg_backend_pid()")).toLongLong();
    terminateBackend(db.databaseName(), pid);
    // Runs on a session that is already dead. Outside a transaction no work can be lost, so the
    // connection opens a new session and the caller sees only the result.
    QCOMPARE(c->selectValue(QStringLiteral("SELECT COUNT(*) FROM CLIENTES")).toInt(), 0);
    QVERIFY(c->selectValue(QStringLiteral("SELECT pg_backend_pid()")).toLongLong() != pid);
    // The search path came back with the new session.
    QCOMPARE(c->selectValue(QStringLiteral("SELECT current_schema()")).toString(), QStringLiteral("Quorvel_prueba"));
}

void tst_Connection::postgresDropInsideTransactionFails()
{
    QV_REQUIRE_PG();
    DataBackend db(QStringLiteral("postgresql"));
    auto c = db.connect();
    createClientes(*c);
    {
        Transaction t(*c);
        c->execSQL(QStringLiteral("INSERT INTO CLIENTES (ID_CLIENTES) VALUES ('1')"));
        const qint64 pid = c->selectValue(QStringLiteral("SELECT pg_backend_pid()")).toLongLong();
        terminateBackend(db.databaseName(), pid);
        // Here reconnecting in silence would be wrong: the first insert died with its session, and
        // a new one would save only the second. The caller must get the error.
        QVERIFY_THROWS_EXCEPTION(DatabaseError, c->execSQL(QStringLiteral("INSERT INTO CLIENTES (ID_CLIENTES) VALUES ('2')")));
    }
    QVERIFY(!c->inTransaction());
    // After the guard has ended the failed transaction, the connection can reconnect again, and
    // nothing of the insert remains.
    QCOMPARE(c->selectValue(QStringLiteral("SELECT COUNT(*) FROM CLIENTES")).toInt(), 0);
}

void tst_Connection::postgresTransactionWaitsForServerToComeBack()
{
    QV_REQUIRE_PG();
    DataBackend db(QStringLiteral("postgresql"));
    auto c = db.connect();
    createClientes(*c);
    // Quoted because ALTER DATABASE takes an identifier, which cannot be bound as a parameter and
    // would otherwise be folded to lower case.
    const QString quoted = QLatin1Char('"') + db.databaseName() + QLatin1Char('"');
    const qint64 pid = c->selectValue(QStringLiteral("SELECT pg_backend_pid()")).toLongLong();
    // The session dies and, for a while, the server takes no new ones.
    asAdmin(QStringLiteral("postgres"), {QStringLiteral("ALTER DATABASE %1 ALLOW_CONNECTIONS false").arg(quoted),
                                         QStringLiteral("SELECT pg_terminate_backend(%1)").arg(pid)});
    // Opens the database again if a check leaves the function early. Declared after db, so it runs
    // before db is destroyed.
    auto reopen = qScopeGuard([&] {
        asAdmin(QStringLiteral("postgres"), {QStringLiteral("ALTER DATABASE %1 ALLOW_CONNECTIONS true").arg(quoted)});
    });
    // The text for a connection that is simply not open. Getting it would mean that no new attempt
    // to reach the server was made.
    const QString closed = QStringLiteral("La conexión con la base de datos no está abierta.");
    // The first attempt meets the killed session, the second a connection whose reopening has
    // already failed. Both must try the server again.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            qv::data::Transaction t(*c);
            QFAIL("a transaction started on a server that refuses sessions");
        } catch (const DatabaseError &e) {
            // Every attempt tries the server again and tells why it failed.
            QVERIFY2(e.message() != closed, qPrintable(e.message()));
            QVERIFY(!e.message().isEmpty());
        }
        QVERIFY(!c->inTransaction());
    }
    // From here on the database is opened explicitly, because the transaction below needs it
    // before the guard would run.
    reopen.dismiss();
    asAdmin(QStringLiteral("postgres"), {QStringLiteral("ALTER DATABASE %1 ALLOW_CONNECTIONS true").arg(quoted)});
    {
        // The same Connection object recovers by itself: starting the transaction opens the new
        // session, with no call to open().
        qv::data::Transaction t(*c);
        c->execSQL(QStringLiteral("INSERT INTO CLIENTES (ID_CLIENTES) VALUES ('1')"));
        t.commit();
    }
    QCOMPARE(c->selectValue(QStringLiteral("SELECT COUNT(*) FROM CLIENTES")).toInt(), 1);
}

void tst_Connection::postgresPreparesRepeatedQueries()
{
    QV_REQUIRE_PG();
    DataBackend db(QStringLiteral("postgresql"));
    auto c = db.connect();
    createClientes(*c);
    c->execSQL(QStringLiteral("INSERT INTO CLIENTES (ID_CLIENTES, Nombre) VALUES ('1', 'Ana')"));
    // Counts the session's prepared statements that contain the text. The text is bound, so it is
    // not part of this lookup's own statement.
    auto preparedLike = [&c](const QString &text) {
        return c->selectValue(QStringLiteral("SELECT COUNT(*) FROM pg_prepared_statements WHERE statement LIKE :t"),
                              {{"t", QString(QLatin1Char('%') + text + QLatin1Char('%'))}})
            .toInt();
    };
    // A lookup that runs once costs no preparation; a list that opens again is planned once.
    QCOMPARE(c->selectValue(QStringLiteral("SELECT 'una vez' AS qv_once")).toString(), QStringLiteral("una vez"));
    QCOMPARE(preparedLike(QStringLiteral("qv_once")), 0);
    Query q(c.get());
    q.setSQL(QStringLiteral("SELECT * FROM CLIENTES"));
    // Three opens of the same text must leave exactly one prepared statement, not one for each
    // open.
    for (int i = 0; i < 3; ++i) {
        q.close();
        q.open();
        QCOMPARE(q.recordCount(), 1);
    }
    QCOMPARE(preparedLike(QStringLiteral("FROM CLIENTES")), 1);
    // Another installation adds a column: the prepared query is prepared again, and sees it.
    {
        auto other = db.connect();
        other->execSQL(QStringLiteral("ALTER TABLE CLIENTES ADD Movil VARCHAR(20)"));
    }
    q.close();
    q.open();
    // The three columns of createClientes plus the new one.
    QCOMPARE(q.fieldCount(), 4);
    // A query that cannot be prepared (the driver would take its "?" operator for a value)
    // still runs as it is, the second time too.
    for (int i = 0; i < 3; ++i)
        QCOMPARE(c->selectValue(QStringLiteral("SELECT CAST('{\"a\": 1}' AS jsonb) ? 'a'")).toBool(), true);
    // An ordinary query still works after the attempts to prepare the one above.
    QCOMPARE(c->selectValue(QStringLiteral("SELECT COUNT(*) FROM CLIENTES")).toInt(), 1);
}

void tst_Connection::postgresCanonicalNames()
{
    QV_REQUIRE_PG();
    DataBackend db(QStringLiteral("postgresql"));
    auto c = db.connect();
    createClientes(*c);
    Query q(c.get());
    q.setSQL(QStringLiteral("SELECT ID_CLIENTES, Nombre FROM CLIENTES"));
    q.open();
    // With no names registered, PostgreSQL's lower case comes through unchanged.
    QCOMPARE(q.fieldNames(), (QStringList{"id_clientes", "nombre"}));
    q.close();
    // The names are registered while the query is closed and take effect when it opens again,
    // without setting the SQL anew.
    c->addCanonicalNames({"ID_CLIENTES", "Nombre"});
    q.open();
    QCOMPARE(q.fieldNames(), (QStringList{"ID_CLIENTES", "Nombre"}));
    QVERIFY(q.findField(QStringLiteral("NOMBRE")));
}

// Needs no display, since the tests use only core and SQL classes. The moc file is included below
// because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(tst_Connection)
#include "tst_connection.moc"
