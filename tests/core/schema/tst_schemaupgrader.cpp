/*
 * Runs the schema upgrade on real databases and compares the outcome with the expected versions,
 * catalogue and rows. The usual path is this: TestDatabase opens an empty database, bringTo()
 * takes it to an older version, the test writes rows as users of that version would have, and
 * SchemaUpgrader takes it to the last version in schemaversions.h. The search tests also compare a
 * search through the copy with one that reads every row. The tests share no database, so they can
 * run alone or in another order.
 */
#include "core/schema/configuracioncolumns.h"
#include "core/schema/documentdeletionrule.h"
#include "core/schema/schemacatalogue.h"
#include "core/schema/schemaupgrader.h"
#include "platform/data/connection.h"
#include "platform/data/databaseerror.h"
#include "platform/data/dialect.h"
#include "platform/data/query.h"
#include "platform/data/searchcopybuilder.h"
#include "platform/data/searchindex.h"
#include "platform/data/transaction.h"
#include "schemaversions.h"
#include "core/schema/schemaseeds.h"
#include "support/pgserver.h"

#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <QTest>

#include <algorithm>
#include <memory>
#include <tuple>

using qv::data::Connection;
using qv::data::Driver;
using namespace qv::schema;
using namespace Qt::StringLiterals;

namespace {

// One empty database per test on the chosen backend.
class TestDatabase
{
public:
    // On SQLite the database is a file in the temporary folder. On PostgreSQL a new database is
    // created on the test server, and the tables go into a named schema inside it. The parameters
    // are kept so that openAnother() can reach the same database.
    explicit TestDatabase(Driver driver)
        : m_driver(driver)
    {
        qv::data::ConnectionParams params;
        params.driver = driver;
        if (driver == Driver::SQLite) {
            params.databaseFile = m_dir.filePath(QStringLiteral("test.db"));
        } else {
            m_pgDatabase = qv::test::PgServer::createDatabase(QStringLiteral("schema"));
            params.host = qv::test::PgServer::host();
            params.port = qv::test::PgServer::port();
            params.user = qv::test::PgServer::user();
            params.password = qv::test::PgServer::password();
            params.caFile = qv::test::PgServer::sslRootCert();
            params.database = m_pgDatabase;
            params.schema = QStringLiteral("quorvel_prueba");
        }
        m_params = params;
        connection.open(params);
    }
    ~TestDatabase()
    {
        // Closed by hand before the members go: they are destroyed in reverse order, so m_dir
        // would remove the folder while connection, declared before it, still had the file open.
        // PostgreSQL also refuses to drop a database that has open sessions.
        connection.close();
        if (!m_pgDatabase.isEmpty())
            qv::test::PgServer::dropDatabase(m_pgDatabase);
    }

    // Another connection to the same database, as a second installation would open it.
    std::unique_ptr<Connection> openAnother() const
    {
        // The caller owns the connection and must let it go before the TestDatabase ends, so that
        // the database can be dropped. For use in a thread it has to be opened in that thread, as
        // Qt ties an SQL connection to the thread that made it.
        auto other = std::make_unique<Connection>();
        other->open(m_params);
        return other;
    }

    Connection connection;

private:
    Driver m_driver;
    QTemporaryDir m_dir;
    // Stays empty on SQLite, which tells the destructor that there is no server database to drop.
    QString m_pgDatabase;
    qv::data::ConnectionParams m_params;
};

// Tables → "column type size" lines, as the database's catalogue reports them.
QMap<QString, QStringList> catalogueOf(Connection &connection)
{
    QMap<QString, QStringList> result;
    for (const QString &table : connection.dialect().tables(connection)) {
        QStringList columns;
        for (const auto &c : connection.dialect().columns(connection, table))
            columns << QStringLiteral("%1 %2 %3").arg(c.name).arg(int(c.type)).arg(c.size);
        // A column that an upgrade adds can stand in another place than in a table made in one go.
        // Sorting keeps that order from counting as a difference.
        columns.sort(Qt::CaseInsensitive);
        // PostgreSQL reports unquoted table names in lower case, so the keys are brought to upper
        // case. Column names keep the spelling the dialect gives, so a difference of case in them
        // does show.
        result.insert(table.toUpper(), columns);
    }
    return result;
}

int intValue(Connection &connection, const QString &sql)
{
    // A NULL reads as 0 here. Tests that must tell the two apart use selectValue() with isNull().
    return connection.selectValue(sql).toInt();
}

void bringTo(Connection &connection, int version)
{
    // The upgrade table is cut at the wanted version, so upgrade() stops there: bringTo(c, 62)
    // gives a database that version 63 has not touched. It can be called again on the same
    // database to go further, as loginNamesBecomeUnique() does, so createBaseline() has to leave
    // existing tables and rows alone.
    SchemaUpgrader upgrader(connection, UpgradeTable::forBackend(connection.driver()).upTo(version));
    upgrader.createBaseline();
    upgrader.upgrade();
    // A failed comparison returns from this helper only. The calling test runs on but is still
    // reported as failed.
    QCOMPARE(upgrader.storedVersion(), version);
}

QStringList keysOf(Connection &connection, const QString &sql, const QVariantMap &values = {})
{
    QStringList keys;
    // The query is handed out by reference and outlives this function, so finish() has to end the
    // read. A SELECT left open would keep its lock on a SQLite file and get in the way of later
    // writes.
    QSqlQuery &q = connection.execute(sql, values);
    while (q.next())
        keys << q.value(0).toString();
    q.finish();
    // Sorted here and not in SQL, so that two searches that find the same rows in a different
    // order, or on different backends, compare equal.
    keys.sort();
    return keys;
}

// The customers whose name holds the text: through the search copy, and reading every row.
QStringList foundThroughTheCopy(Connection &connection, const QString &text)
{
    // A copy that is missing or still being filled gives the text "no copy". That never equals a
    // list of keys, so a test fails on it and does not pass on two empty lists.
    const std::optional<qv::data::SearchIndexColumns> copy = qv::data::SearchIndex::of(connection, u"CLIENTES"_s);
    if (!copy)
        return {u"no copy"_s};
    // narrowing() puts the values its condition binds into this map. The text is folded before it
    // goes in, because the copy holds folded text.
    QVariantMap values;
    const QString narrowing =
        qv::data::SearchIndex::narrowing(connection.dialect(), *copy, {qv::data::Dialect::foldText(text)}, values);
    return keysOf(connection, u"SELECT ID_CLIENTES FROM CLIENTES WHERE "_s + narrowing, values);
}

QStringList foundReadingEveryRow(Connection &connection, const QString &text)
{
    // Both sides are folded, the column in SQL and the text in C++, and the two ways must agree
    // for a row to be found. ESCAPE lets the pattern carry a literal % or _ behind a backslash.
    return keysOf(connection, u"SELECT ID_CLIENTES FROM CLIENTES WHERE %1 LIKE :p ESCAPE '\\'"_s.arg(connection.dialect().foldedText(u"Nombre"_s)),
                  {{u"p"_s, qv::data::SearchIndex::containsPattern(qv::data::Dialect::foldText(text))}});
}

// Customers named after a few texts a search looks for, in an order unlike their keys'.
void addCustomers(Connection &connection, int count)
{
    const QStringList names{u"Peña"_s, u"O'Brien"_s, u"Muñoz Álvarez"_s, u"Pena"_s};
    // One transaction for all the rows. Without it SQLite would commit, and sync the file, after
    // each insert, which takes long with 5000 rows.
    qv::data::Transaction transaction(connection);
    for (int i = 0; i < count; ++i) {
        // 7919 is a prime, so for a count it does not divide, each number from 0 to count - 1
        // comes up once. With 300 rows the order starts 0, 119, 238, 57. Number 119 gets the key
        // '000119' and the name 'Pena 119', as 119 % 4 is 3.
        const int n = (i * 7919) % count;
        connection.execSQL(u"INSERT INTO CLIENTES (ID_CLIENTES, Nombre) VALUES (:id, :nombre)"_s,
                           {{u"id"_s, u"%1"_s.arg(n, 6, 10, QLatin1Char('0'))}, {u"nombre"_s, u"%1 %2"_s.arg(names.at(n % names.size())).arg(n)}});
    }
    transaction.commit();
}

// Each text stands for one case: peña and pena must stay apart, o'brien carries a quote, alvarez
// has to find Álvarez, and zapateria finds nothing until a test writes such a name, since
// addCustomers() does not.
const QStringList SearchedTexts{u"peña"_s, u"pena"_s, u"o'brien"_s, u"alvarez"_s, u"zapateria"_s};

// The copy holds exactly the rows it numbers, and a search through it finds what reading every row finds.
void verifyCopyMatchesTheRows(Connection &connection)
{
    // QV_BUSQUEDA has a row for each searched table, so this also covers the tables that the
    // comparisons below do not read.
    QCOMPARE(intValue(connection, u"SELECT COUNT(*) FROM QV_BUSQUEDA WHERE Pendiente = 1"_s), 0);
    QCOMPARE(intValue(connection, u"SELECT COUNT(*) FROM QVB_CLIENTES_FILAS"_s), intValue(connection, u"SELECT COUNT(*) FROM CLIENTES"_s));
    // This is FTS5's own check, written as an insert into the column named after the table. With
    // rank 1 it also compares the index with the table its text comes from; a mismatch is an SQL
    // error, which ends the test.
    connection.execSQL(u"INSERT INTO QVB_CLIENTES (QVB_CLIENTES, rank) VALUES ('integrity-check', 1)"_s);
    for (const QString &text : SearchedTexts) {
        // Reading every row is the reference. It does not use the copy, so a stale entry or a
        // missing one cannot appear in both results.
        const QStringList all = foundReadingEveryRow(connection, text);
        QCOMPARE(foundThroughTheCopy(connection, text), all);
    }
}

// Runs SQL through the SQLite shell on the file, as a shop mending its data would; the shell's
// exit code and its error output.
std::pair<int, QString> sqliteShell(const QString &file, const QString &sql)
{
    // With -bail the shell stops at the first statement that fails, ends with exit code 1 and
    // leaves the rest of the script unrun.
    QProcess shell;
    shell.start(u"sqlite3"_s, {u"-bail"_s, file});
    // -1 stands for a shell that did not start or did not end in time. Callers expect 0 or 1, so
    // they fail and can show the text that comes with it.
    if (!shell.waitForStarted())
        return {-1, u"the sqlite3 shell did not start"_s};
    shell.write(sql.toUtf8());
    // The end of the input is what makes the shell finish. Without it, waitForFinished() would use
    // up its 60 seconds.
    shell.closeWriteChannel();
    if (!shell.waitForFinished(60000))
        return {-1, u"the sqlite3 shell did not end"_s};
    return {shell.exitCode(), QString::fromUtf8(shell.readAllStandardError())};
}

// The keys of a table whose row holds the text: through its search copy, and reading every row.
QStringList foundInTable(Connection &connection, const QString &table, const QString &text, bool throughTheCopy)
{
    const QString folded = qv::data::Dialect::foldText(text);
    const std::optional<qv::data::SearchIndexColumns> copy = qv::data::SearchIndex::of(connection, table);
    if (!copy)
        return {u"no copy"_s};
    // A row counts when one of the columns the copy covers holds the text. So the conditions are
    // joined with OR, and they all share the one bound value :p.
    QStringList texts;
    for (const QString &column : copy->texts)
        texts << connection.dialect().foldedText(column) + u" LIKE :p ESCAPE '\\'"_s;
    QVariantMap values{{u"p"_s, qv::data::SearchIndex::containsPattern(folded)}};
    QString where = texts.join(u" OR "_s);
    // The brackets are needed because AND binds tighter than OR. The column conditions stay in
    // place, so a search through the copy can never find more than the full read does; the two
    // differ only when the copy leaves out a row.
    if (throughTheCopy)
        where = qv::data::SearchIndex::narrowing(connection.dialect(), *copy, {folded}, values) + u" AND ("_s + where + u")"_s;
    return keysOf(connection, u"SELECT %1 FROM %2 WHERE %3"_s.arg(copy->key, table, where), values);
}

// An invoice straight into its tables, with two lines.
void addInvoice(Connection &connection, const QString &key)
{
    // The deletion tests count on these numbers: two invoices made here give two rows in INGRESOS
    // and four in INGRESOS_DATOS.
    connection.execSQL(u"INSERT INTO INGRESOS (ID_INGRESOS, Nombre, TOTAL) VALUES (:k, 'Cliente', 12.1)"_s, {{u"k"_s, key}});
    for (int line = 1; line <= 2; ++line)
        connection.execSQL(u"INSERT INTO INGRESOS_DATOS (ID_INGRESOS, Posicion, Descripcion, Cantidad, Precio) VALUES (:k, :p, 'Tornillo', 1, 10)"_s,
                           {{u"k"_s, key}, {u"p"_s, line}});
}

// The database's refusal of a statement; empty when it ran.
QString refusalOf(Connection &connection, const QString &sql, const QVariantMap &values = {})
{
    // An empty text stands for success, so a test can compare an expected refusal and an expected
    // success in the same line. Exceptions of other types are not caught and end the test.
    try {
        connection.execSQL(sql, values);
        return {};
    } catch (const qv::data::DatabaseError &e) {
        return e.message();
    }
}

} // namespace

// Qt Test runs the private slots in the order declared here. A slot whose name ends in _data fills
// the table for the test of the same name, which then runs once for each row. addBackends() is no
// slot, so it is not run as a test.
class tst_SchemaUpgrader : public QObject
{
    Q_OBJECT

private slots:
    void versionRules_data();
    void versionRules();
    void missingVersionColumnRunsNothing_data();
    void missingVersionColumnRunsNothing();
    void failedVersionLeavesThePreviousOne_data();
    void failedVersionLeavesThePreviousOne();
    void freshEqualsUpgradedFromBaseline_data();
    void freshEqualsUpgradedFromBaseline();
    void sameCatalogueOnBothBackends();
    void seedData_data();
    void seedData();
    void configuracionRowHoldsTheDefaults_data();
    void configuracionRowHoldsTheDefaults();
    void twoInstallationsUpgradeOnce();
    void configuracionRowSavesThroughItsQuery_data() { addBackends(); }
    void configuracionRowSavesThroughItsQuery();
    void registerNumbersWidened_data();
    void registerNumbersWidened();
    void installationKeysTakenOnAnExistingDatabase_data();
    void installationKeysTakenOnAnExistingDatabase();
    void shippedTemplatesReachUntouchedRowsOnly_data();
    void shippedTemplatesReachUntouchedRowsOnly();
    void reshippedInvoiceTemplateReachesUntouchedRowsOnly_data();
    void reshippedInvoiceTemplateReachesUntouchedRowsOnly();
    void shippedScriptsReachUntouchedRowsOnly_data();
    void shippedScriptsReachUntouchedRowsOnly();
    void loginNamesBecomeUnique_data();
    void loginNamesBecomeUnique();
    void passwordColumnHoldsAHash_data();
    void passwordColumnHoldsAHash();
    void searchCopiesFollowTheRows_data() { addBackends(); }
    void searchCopiesFollowTheRows();
    void searchCopiesOutliveADumpAndReload();
    void searchCopiesFillInStepsOthersWriteBetween();
    void receiptTemplateReachesUntouchedRows_data();
    void receiptTemplateReachesUntouchedRows();
    void otherSqliteToolsWriteTheSearchedTables();
    void issuedInvoicesStayWhateverDeletesThem_data();
    void issuedInvoicesStayWhateverDeletesThem();
    void issuedInvoicesStayInABulkDelete_data() { addBackends(); }
    void issuedInvoicesStayInABulkDelete();

private:
    void addBackends();
};

void tst_SchemaUpgrader::addBackends()
{
    // For tests that vary in nothing but the backend. Those with more parameters build their own
    // table, since each row must give a value for each column.
    QTest::addColumn<Driver>("driver");
    QTest::newRow("SQLite") << Driver::SQLite;
    QTest::newRow("PostgreSQL") << Driver::PostgreSQL;
}

// Only the PostgreSQL rows need the server, so the SQLite rows run without one. It has to stand
// before the TestDatabase, whose constructor already creates a database on the server. The
// do-while makes it a single statement that takes a semicolon.
#define REQUIRE_BACKEND(driver)            \
    do {                                   \
        if ((driver) == Driver::PostgreSQL) \
            QV_REQUIRE_PG();               \
    } while (false)

void tst_SchemaUpgrader::versionRules_data()
{
    QTest::addColumn<Driver>("driver");
    QTest::addColumn<int>("stored");
    QTest::addColumn<QList<int>>("ran");
    QTest::addColumn<int>("after");

    // Seven rows for each backend. With 80 as the last version, a database at 62 runs 63 to 80 and
    // one at 58 runs 59 to 80. The others run nothing and keep their number: 80 is up to date, 0
    // and 12 lie before the first version, 17 is not in the list, and 81 is beyond its end.
    for (Driver d : {Driver::SQLite, Driver::PostgreSQL}) {
        const char *name = d == Driver::SQLite ? "SQLite" : "PostgreSQL";
        const int last = qv::test::schema::lastVersion();
        QTest::addRow("%s 62 runs 63 to the last", name) << d << 62 << qv::test::schema::versionsAfter(62) << last;
        QTest::addRow("%s 58 runs 59 to the last", name) << d << 58 << qv::test::schema::versionsAfter(58) << last;
        for (int v : {last, 0, 12, 17, last + 1})
            QTest::addRow("%s %d runs nothing", name, v) << d << v << QList<int>{} << v;
    }
}

void tst_SchemaUpgrader::versionRules()
{
    QFETCH(Driver, driver);
    QFETCH(int, stored);
    QFETCH(QList<int>, ran);
    QFETCH(int, after);
    REQUIRE_BACKEND(driver);
    TestDatabase db(driver);
    // A version in the list is reached by upgrading. The others have no state of their own, so the
    // database goes to the last version and the number is written over it: for 17, the tables are
    // those of version 80 while DBVersion says 17.
    const bool real = qv::test::schema::upgradeVersions().contains(stored);
    bringTo(db.connection, real ? stored : qv::test::schema::lastVersion());
    if (!real)
        db.connection.execSQL(QStringLiteral("UPDATE CONFIGURACION SET DBVersion = :v"), {{QStringLiteral("v"), stored}});
    // Taken after the number is written, so it shows the tables exactly as upgrade() meets them.
    const auto before = catalogueOf(db.connection);

    SchemaUpgrader upgrader(db.connection);
    // upgrade() returns the versions it ran, in order, so this catches one that was skipped,
    // repeated or run out of turn.
    QCOMPARE(upgrader.upgrade(), ran);
    QCOMPARE(upgrader.storedVersion(), after);
    // Read with plain SQL as well, so that the row itself is checked and not just what the
    // upgrader reports.
    QCOMPARE(intValue(db.connection, QStringLiteral("SELECT DBVersion FROM CONFIGURACION")), after);
    // When nothing ran, the catalogue must be as before. Otherwise FechaRectificacion, which a
    // database at 62 does not have, shows that the statements ran and that more than the number
    // changed.
    if (ran.isEmpty())
        QCOMPARE(catalogueOf(db.connection), before);
    else
        QVERIFY(catalogueOf(db.connection).value(QStringLiteral("INGRESOS")).join(' ').contains(u"FechaRectificacion"));
}

void tst_SchemaUpgrader::missingVersionColumnRunsNothing_data()
{
    addBackends();
}

void tst_SchemaUpgrader::missingVersionColumnRunsNothing()
{
    QFETCH(Driver, driver);
    REQUIRE_BACKEND(driver);
    TestDatabase db(driver);
    bringTo(db.connection, 62);
    // Without the column there is no number to read. That has to count as 0 and run nothing,
    // because an upgrade from an unknown state could run statements a second time.
    db.connection.execSQL(QStringLiteral("ALTER TABLE CONFIGURACION DROP COLUMN DBVersion"));
    SchemaUpgrader upgrader(db.connection);
    QCOMPARE(upgrader.storedVersion(), 0);
    QCOMPARE(upgrader.upgrade(), QList<int>{});
    // A database at 62 lacks this column, so finding it would mean that a later version had run
    // after all.
    QVERIFY(!catalogueOf(db.connection).value(QStringLiteral("INGRESOS")).join(' ').contains(u"FechaRectificacion"));
}

void tst_SchemaUpgrader::failedVersionLeavesThePreviousOne_data()
{
    addBackends();
}

void tst_SchemaUpgrader::failedVersionLeavesThePreviousOne()
{
    QFETCH(Driver, driver);
    REQUIRE_BACKEND(driver);
    TestDatabase db(driver);
    // From 61 there are two versions to run: 62, which must succeed and stay, and 63, which must
    // fail.
    bringTo(db.connection, 61);

    // Version 63 fails at its second statement, after its first one has run.
    QList<UpgradeRow> rows = UpgradeTable::forBackend(driver).upTo(63).rows();
    // upTo(63) makes version 63 the last row, which is the one changed here. The row's own SQL has
    // to succeed first; otherwise the test would not show that finished work is taken back.
    rows.last().sql += QStringLiteral("\nUPDATE TABLA_QUE_NO_EXISTE SET A = 1;");
    SchemaUpgrader failing(db.connection, UpgradeTable(rows));
    try {
        failing.upgrade();
        QFAIL("the failing version reported success");
    } catch (const qv::data::DatabaseError &e) {
        // The message has to name the version that failed, not 62, the last one that went through.
        QVERIFY2(e.message().contains(u"versión 63"), qPrintable(e.message()));
    }
    // Each version is a transaction of its own: 62 is kept, and of 63 neither the new column nor
    // the number remains. A transaction left open would also swallow whatever the program did
    // next.
    QVERIFY(!db.connection.inTransaction());
    QCOMPARE(failing.storedVersion(), 62);
    QVERIFY(!catalogueOf(db.connection).value(QStringLiteral("INGRESOS")).join(' ').contains(u"FechaRectificacion"));

    // The next start runs version 63 whole.
    SchemaUpgrader next(db.connection);
    // The same connection is used again, so the failure must not have left it in a state that
    // blocks a later upgrade.
    QCOMPARE(next.upgrade(), qv::test::schema::versionsAfter(62));
    QCOMPARE(next.storedVersion(), qv::test::schema::lastVersion());
    QVERIFY(catalogueOf(db.connection).value(QStringLiteral("INGRESOS")).join(' ').contains(u"FechaRectificacion"));
}

void tst_SchemaUpgrader::freshEqualsUpgradedFromBaseline_data()
{
    addBackends();
}

void tst_SchemaUpgrader::freshEqualsUpgradedFromBaseline()
{
    QFETCH(Driver, driver);
    REQUIRE_BACKEND(driver);
    TestDatabase fresh(driver);
    SchemaUpgrader freshUpgrader(fresh.connection);
    // Has to be asked before prepareDatabase(), which creates the tables.
    QVERIFY(!freshUpgrader.hasSchema());
    // The baseline already stands at 13, so the versions reported begin with 14. Up to 80, without
    // the five that were never released, that makes 62.
    QCOMPARE(freshUpgrader.prepareDatabase(), qv::test::schema::versionsAfter(13));
    QCOMPARE(freshUpgrader.storedVersion(), qv::test::schema::lastVersion());

    // A database that lived at version 13 with data of its own.
    TestDatabase old(driver);
    // The rows below cover what a fresh database cannot: invoice 11F0001 has a customer to take
    // its Pais from, 11F0002 names a customer 9999 that does not exist, and the expense takes its
    // Pais from the supplier.
    bringTo(old.connection, 13);
    Connection &c = old.connection;
    c.execSQL(QStringLiteral("INSERT INTO CLIENTES (ID_CLIENTES, Nombre, Pais) VALUES ('0001', 'Cliente', 'Portugal')"));
    c.execSQL(QStringLiteral("INSERT INTO PROVEEDORES (ID_PROVEEDORES, Nombre, Pais) VALUES ('0001', 'Proveedor', 'Francia')"));
    c.execSQL(QStringLiteral("INSERT INTO INGRESOS (ID_INGRESOS, ID_CLIENTES, Nombre) VALUES ('11F0001', '0001', 'Cliente')"));
    c.execSQL(QStringLiteral("INSERT INTO INGRESOS (ID_INGRESOS, ID_CLIENTES, Nombre) VALUES ('11F0002', '9999', 'Sin ficha')"));
    c.execSQL(QStringLiteral("INSERT INTO GASTOS (ID_GASTOS, ID_PROVEEDORES, Nombre) VALUES ('11G0001', '0001', 'Proveedor')"));
    SchemaUpgrader oldUpgrader(c);
    QCOMPARE(oldUpgrader.upgrade(), qv::test::schema::versionsAfter(13));

    // Both roads must lead to the same tables and columns, with the same types and sizes. A change
    // made only to the description or only to the upgrade list shows here.
    QCOMPARE(catalogueOf(c), catalogueOf(fresh.connection));
    QCOMPARE(c.selectValue(QStringLiteral("SELECT Pais FROM INGRESOS WHERE ID_INGRESOS = '11F0001'")).toString(), QString("Portugal"));
    // Without a customer there is nothing to copy, so the country stays NULL and the upgrade does
    // not fail on the row.
    QVERIFY(c.selectValue(QStringLiteral("SELECT Pais FROM INGRESOS WHERE ID_INGRESOS = '11F0002'")).isNull());
    QCOMPARE(c.selectValue(QStringLiteral("SELECT Pais FROM GASTOS")).toString(), QString("Francia"));
    // The expense was written without this value and has to come out with 100, not NULL.
    QCOMPARE(c.selectValue(QStringLiteral("SELECT Deducible FROM GASTOS")).toDouble(), 100.0);

    // Every table and column the program carries, and nothing else.
    const auto expected = SchemaCatalogue::instance().tableColumns();
    const auto actual = catalogueOf(fresh.connection);
    // Equal counts, together with each expected name being found, rule out an extra table. The
    // columns are compared in the same way.
    QCOMPARE(actual.size(), expected.size());
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        QVERIFY2(actual.contains(it.key()), qPrintable(it.key()));
        QStringList names;
        for (const auto &c : fresh.connection.dialect().columns(fresh.connection, it.key()))
            names << c.name;
        QCOMPARE(names.size(), it.value().size());
        for (const QString &name : it.value())
            QVERIFY2(names.contains(name), qPrintable(it.key() + '.' + name)); // canonical spelling
    }
}

void tst_SchemaUpgrader::sameCatalogueOnBothBackends()
{
    QV_REQUIRE_PG();
    TestDatabase sqlite(Driver::SQLite);
    TestDatabase postgres(Driver::PostgreSQL);
    // The rest of the test relies on catalogueOf() writing the type as the dialect's own number,
    // which must be the same for both backends; so the lines can be compared directly.
    SchemaUpgrader(sqlite.connection).prepareDatabase();
    SchemaUpgrader(postgres.connection).prepareDatabase();
    const auto a = catalogueOf(sqlite.connection);
    const auto b = catalogueOf(postgres.connection);
    // The keys of a QMap are sorted, so the order of creation does not matter. With equal keys,
    // going through the tables of one side covers the other as well.
    QCOMPARE(a.keys(), b.keys());
    for (const QString &table : a.keys())
        QCOMPARE(a.value(table), b.value(table));
}

void tst_SchemaUpgrader::seedData_data()
{
    addBackends();
}

void tst_SchemaUpgrader::seedData()
{
    QFETCH(Driver, driver);
    REQUIRE_BACKEND(driver);
    TestDatabase db(driver);
    SchemaUpgrader(db.connection).prepareDatabase();
    Connection &c = db.connection;
    QCOMPARE(intValue(c, QStringLiteral("SELECT COUNT(*) FROM BANCOS")), 257);
    // 51 banks are known by their code alone. Their name and BIC are empty texts, and the next
    // check makes sure that they are not NULL.
    QCOMPARE(intValue(c, QStringLiteral("SELECT COUNT(*) FROM BANCOS WHERE Nombre = '' AND BIC = ''")), 51);
    QCOMPARE(intValue(c, QStringLiteral("SELECT COUNT(*) FROM BANCOS WHERE Nombre IS NULL OR BIC IS NULL")), 0);
    QCOMPARE(c.selectValue(QStringLiteral("SELECT Nombre FROM BANCOS WHERE ID_BANCOS = '0019'")).toString(), QString("DEUTSCHE BANK, S.A.E."));
    QCOMPARE(intValue(c, QStringLiteral("SELECT COUNT(*) FROM PAISES")), 245);
    QCOMPARE(c.selectValue(QStringLiteral("SELECT Nombre FROM PAISES WHERE ID_PAISES = 'ES'")).toString(), QString("España"));
    QCOMPARE(intValue(c, QStringLiteral("SELECT COUNT(*) FROM PROVINCIAS WHERE ID_PAISES = 'ES'")), 52);
    // A lower limit only, as the upgrades may add further payment methods without this test having
    // to change.
    QVERIFY(intValue(c, QStringLiteral("SELECT COUNT(*) FROM FORMAS_PAGO")) >= 3);
    // Seven languages, each with the five styles the upgrades add.
    QCOMPARE(intValue(c, QStringLiteral("SELECT COUNT(*) FROM TEMAS")), 35);
    // The 35 rows are 7 languages by 5 styles, so a single style appears 7 times.
    QCOMPARE(intValue(c, QStringLiteral("SELECT COUNT(*) FROM TEMAS WHERE ID_TEMAS = 'Office2019Verde'")), 7);
    // The program reads its settings from the one row of this table, so neither none nor two will
    // do.
    QCOMPARE(intValue(c, QStringLiteral("SELECT COUNT(*) FROM CONFIGURACION")), 1);
}

void tst_SchemaUpgrader::configuracionRowHoldsTheDefaults_data()
{
    addBackends();
}

void tst_SchemaUpgrader::configuracionRowHoldsTheDefaults()
{
    QFETCH(Driver, driver);
    REQUIRE_BACKEND(driver);
    TestDatabase db(driver);
    SchemaUpgrader(db.connection).prepareDatabase();
    for (const ConfigColumn &column : configuracionColumns()) {
        // Optional columns are not created, so a SELECT on one would fail in a new database.
        if (column.optional)
            continue;
        const QVariant value = db.connection.selectValue(QStringLiteral("SELECT %1 FROM CONFIGURACION").arg(column.name));
        const QVariant &expected = column.defaultValue;
        const QString what = column.name + QStringLiteral(": ") + value.toString();
        // A default of NULL has to arrive as NULL. An empty text or a 0 would be a setting that
        // somebody chose.
        if (expected.isNull()) {
            QVERIFY2(value.isNull(), qPrintable(what));
            continue;
        }
        // The backends may return the same column in different types, such as a SQLite boolean as
        // a number. So both sides are converted to the column's type before they are compared.
        switch (column.valueType) {
        case QMetaType::Bool:
            // NULL converts to false, so it is ruled out first. Otherwise a column left empty
            // would pass wherever the default is false.
            QVERIFY2(!value.isNull() && value.toBool() == expected.toBool(), qPrintable(what));
            break;
        case QMetaType::Double:
            QCOMPARE(value.toDouble(), expected.toDouble());
            break;
        case QMetaType::Int:
            QCOMPARE(value.toInt(), expected.toInt());
            break;
        default:
            QCOMPARE(value.toString(), expected.toString());
        }
    }
}

// The table has no key: its one row is still saved through the data module's query, as the
// configuration dialog and the renewed mail token do.
void tst_SchemaUpgrader::configuracionRowSavesThroughItsQuery()
{
    QFETCH(Driver, driver);
    REQUIRE_BACKEND(driver);
    TestDatabase db(driver);
    SchemaUpgrader(db.connection).prepareDatabase();
    // Done before the query opens. The query names the table in lower case, while the fields below
    // are asked for in their canonical spelling.
    addCanonicalNames(db.connection);
    qv::data::Query q(&db.connection);
    q.setSQL(QStringLiteral("SELECT * FROM configuracion"));
    q.open();
    QCOMPARE(q.recordCount(), 1);
    // Two rounds on the same open query: the second must still reach the row after the first has
    // changed its values, with no key to find it by. IVAGeneral is 20 and then 21, ConIRPF true
    // and then false, so a round that stored nothing would show.
    for (int round = 0; round < 2; ++round) {
        const QString name = QStringLiteral("Ferretería Peña %1").arg(round);
        q.edit();
        q.fieldByName(QStringLiteral("Nombre")).setValue(name);
        q.fieldByName(QStringLiteral("IVAGeneral")).setValue(20.0 + round);
        q.fieldByName(QStringLiteral("ConIRPF")).setValue(round == 0);
        q.fieldByName(QStringLiteral("SMTPPassword")).setValue(QStringLiteral("qvp1:token-%1").arg(round));
        q.post();
        // Read through the connection and not through the query, whose own row would show the new
        // values even if they had not reached the table.
        QCOMPARE(db.connection.selectValue(QStringLiteral("SELECT Nombre FROM CONFIGURACION")).toString(), name);
        QCOMPARE(db.connection.selectValue(QStringLiteral("SELECT IVAGeneral FROM CONFIGURACION")).toDouble(), 20.0 + round);
        QCOMPARE(db.connection.selectValue(QStringLiteral("SELECT ConIRPF FROM CONFIGURACION")).toBool(), round == 0);
        QCOMPARE(db.connection.selectValue(QStringLiteral("SELECT SMTPPassword FROM CONFIGURACION")).toString(),
                 QStringLiteral("qvp1:token-%1").arg(round));
    }
    // Loads the row again; the name must be the one from the second round, which is round 1.
    q.refresh();
    QCOMPARE(q.fieldByName(QStringLiteral("Nombre")).asString(), QStringLiteral("Ferretería Peña 1"));
}

void tst_SchemaUpgrader::twoInstallationsUpgradeOnce()
{
    QV_REQUIRE_PG();
    TestDatabase db(Driver::PostgreSQL);
    bringTo(db.connection, 13);

    // Two installations start together while a third holds the schema lock, so both are sure
    // to contend for every version once it is released.
    db.connection.startTransaction();
    // The lock lasts until the transaction ends, so it needs the transaction opened above and goes
    // with the rollback below. Its second half is the hash of the schema's name, so databases in
    // use under another schema name do not wait for this one.
    db.connection.selectValue(QStringLiteral("SELECT pg_advisory_xact_lock(%1, hashtext(current_schema()))").arg(SchemaUpgrader::kAdvisoryLockKey));
    // Each thread writes only to its own element, and the test reads them after wait() has
    // returned, so no mutex is needed.
    QList<int> ran[2];
    QString errors[2];
    std::unique_ptr<QThread> threads[2];
    for (int i = 0; i < 2; ++i) {
        threads[i].reset(QThread::create([&, i] {
            try {
                // Opened inside the thread that uses it, as a Qt SQL connection may not be used
                // from another one. An exception must not leave the thread's function either, so
                // its text is kept and checked later.
                auto connection = db.openAnother();
                ran[i] = SchemaUpgrader(*connection).upgrade();
            } catch (const qv::data::DatabaseError &e) {
                errors[i] = e.message();
            }
        }));
        threads[i]->start();
    }
    // Still running after 300 ms means that the upgrade waits for the lock. A thread that got
    // through would have finished without the other one to contend with.
    QVERIFY(!threads[0]->wait(300));
    // Ends the transaction and so releases the lock. There is nothing to undo, as the transaction
    // wrote nothing.
    db.connection.rollback();
    for (auto &thread : threads)
        QVERIFY(thread->wait(60000));

    QCOMPARE(errors[0], QString());
    QCOMPARE(errors[1], QString());
    QList<int> all = ran[0] + ran[1];
    // Which installation runs which version is left to chance, so the two lists are joined and
    // sorted. A version run twice would show as a duplicate, one that was missed as a gap.
    std::sort(all.begin(), all.end());
    QList<int> expected;
    for (const auto &row : UpgradeTable::forBackend(Driver::PostgreSQL).pendingRows(13))
        expected << row.version;
    QCOMPARE(all, expected); // every version once, by one installation or the other
    QCOMPARE(SchemaUpgrader(db.connection).storedVersion(), qv::test::schema::lastVersion());
}

void tst_SchemaUpgrader::registerNumbersWidened_data()
{
    addBackends();
}

// Document keys are 50 characters wide and the agency takes invoice numbers of 60: the register's
// number columns hold them after the upgrade, and the records written before stay as they were.
void tst_SchemaUpgrader::registerNumbersWidened()
{
    QFETCH(Driver, driver);
    REQUIRE_BACKEND(driver);
    TestDatabase db(driver);
    bringTo(db.connection, 63);
    Connection &c = db.connection;
    // 24 characters still fit the column as it is at version 63. The old record also carries a
    // Huella, by which it is found again after the upgrade.
    const QString older(24, u'A');
    c.execSQL(QStringLiteral("INSERT INTO RF (NumSerieFactura, Huella) VALUES (:n, 'H1')"), {{QStringLiteral("n"), older}});
    QCOMPARE(SchemaUpgrader(c).upgrade(), qv::test::schema::versionsAfter(63));

    // 59 nines and a Z make 60 characters, the longest number to be stored. The Z would be missing
    // if the text were cut. On PostgreSQL a text wider than its column is refused; SQLite does not
    // check the width.
    const QString number = QString(59, u'9') + u'Z';
    c.execSQL(QStringLiteral("INSERT INTO RF (NumSerieFactura, RectificaFactura, EncaNumSerieFactura, RectificaAbono, HusoGeneracion) "
                             "VALUES (:n, :n, :n, :n, '+01:00')"),
              {{QStringLiteral("n"), number}});
    // The new record was written without a Huella and the old one has 'H1', which is how the
    // queries tell them apart.
    for (const QString &column : {u"NumSerieFactura"_s, u"RectificaFactura"_s, u"EncaNumSerieFactura"_s, u"RectificaAbono"_s})
        QCOMPARE(c.selectValue(QStringLiteral("SELECT %1 FROM RF WHERE Huella IS NULL").arg(column)).toString(), number);
    QCOMPARE(c.selectValue(QStringLiteral("SELECT HusoGeneracion FROM RF WHERE Huella IS NULL")).toString(), u"+01:00"_s);
    QCOMPARE(c.selectValue(QStringLiteral("SELECT NumSerieFactura FROM RF WHERE Huella = 'H1'")).toString(), older);
}

void tst_SchemaUpgrader::installationKeysTakenOnAnExistingDatabase_data()
{
    addBackends();
}

// A database in use gets the table where installations take their keys; the records written
// before stay as they were, and a key is taken only once.
void tst_SchemaUpgrader::installationKeysTakenOnAnExistingDatabase()
{
    QFETCH(Driver, driver);
    REQUIRE_BACKEND(driver);
    TestDatabase db(driver);
    bringTo(db.connection, 76);
    Connection &c = db.connection;
    c.execSQL(u"INSERT INTO RF (NumSerieFactura, SISoftwareInstalacion, Huella) VALUES ('2600001', 'B12345674QVE1700000000', 'H1')"_s);
    QCOMPARE(SchemaUpgrader(c).upgrade(), qv::test::schema::versionsAfter(76));
    // The table starts empty: the installation already named in RF is not entered into it.
    QCOMPARE(intValue(c, u"SELECT COUNT(*) FROM QV_INSTALACIONES"_s), 0);
    QCOMPARE(c.selectValue(u"SELECT SISoftwareInstalacion FROM RF WHERE Huella = 'H1'"_s).toString(), u"B12345674QVE1700000000"_s);
    c.execSQL(u"INSERT INTO QV_INSTALACIONES (Clave) VALUES ('E1700000000')"_s);
    // The database itself has to refuse the second insert. A check in the program alone would let
    // two installations that pick a key at the same moment both have it.
    QVERIFY_THROWS_EXCEPTION(qv::data::DatabaseError, c.execSQL(u"INSERT INTO QV_INSTALACIONES (Clave) VALUES ('E1700000000')"_s));
}

void tst_SchemaUpgrader::shippedTemplatesReachUntouchedRowsOnly_data()
{
    addBackends();
}

// A database seeded with the earlier invoice templates takes today's ones where its users left
// them as shipped; a template the users changed, and their own models, stay theirs.
void tst_SchemaUpgrader::shippedTemplatesReachUntouchedRowsOnly()
{
    QFETCH(Driver, driver);
    REQUIRE_BACKEND(driver);
    TestDatabase db(driver);
    bringTo(db.connection, 67);
    Connection &c = db.connection;
    QHash<QString, QByteArray> earlier, today;
    // 2.fr3 appears twice in the earlier list. insert() overwrites, so the map ends up with the
    // later of the two forms.
    for (const QVariantList &row : earlierShippedReports())
        earlier.insert(row.at(0).toString(), row.at(1).toByteArray());
    for (const QVariantList &row : shippedReports())
        today.insert(row.at(0).toString(), row.at(1).toByteArray());
    // If the earlier and the present form were the same, the upgrade would have nothing to replace
    // and the checks below would prove nothing.
    QVERIFY(earlier.contains(u"2.fr3"_s) && earlier.value(u"2.fr3"_s) != today.value(u"2.fr3"_s));
    const QString setTemplate = QStringLiteral("UPDATE INFORMES SET Informe = :b WHERE Nombre = :n");
    // Writes the earlier form into the rows whichever one bringTo() has seeded, so the test does
    // not depend on it.
    for (const QString &name : earlier.keys())
        c.execSQL(setTemplate, {{QStringLiteral("b"), earlier.value(name)}, {QStringLiteral("n"), name}});
    // One changed title is enough for the template to count as the users' own.
    QByteArray changed = earlier.value(u"3.fr3"_s);
    changed.replace("FACTURA", "FACTURA RECTIFICATIVA PROPIA");
    c.execSQL(setTemplate, {{QStringLiteral("b"), changed}, {QStringLiteral("n"), u"3.fr3"_s}});
    // The users' own model holds exactly the shipped bytes under another name. So the upgrade must
    // go by the name too and not by the content alone.
    c.execSQL(QStringLiteral("INSERT INTO INFORMES (Idioma, Nombre, Informe) VALUES ('Español', '2.Clasico.fr3', :b)"),
              {{QStringLiteral("b"), earlier.value(u"2.fr3"_s)}});

    QCOMPARE(SchemaUpgrader(c).upgrade(), qv::test::schema::versionsAfter(67));

    const QString read = QStringLiteral("SELECT Informe FROM INFORMES WHERE Nombre = :n");
    // 3.fr3 is left out here because it was edited; it is checked on its own below.
    for (const char *name : {"1.fr3", "2.fr3", "10.fr3"})
        QVERIFY2(c.selectValue(read, {{QStringLiteral("n"), QString::fromLatin1(name)}}).toByteArray()
                     == today.value(QString::fromLatin1(name)),
                 name);
    QCOMPARE(c.selectValue(read, {{QStringLiteral("n"), u"3.fr3"_s}}).toByteArray(), changed);
    QCOMPARE(c.selectValue(read, {{QStringLiteral("n"), u"2.Clasico.fr3"_s}}).toByteArray(), earlier.value(u"2.fr3"_s));
}

void tst_SchemaUpgrader::reshippedInvoiceTemplateReachesUntouchedRowsOnly_data()
{
    QTest::addColumn<Driver>("driver");
    QTest::addColumn<bool>("edited");
    // Two rows for each backend: a template left as shipped, which has to be replaced, and an
    // edited one, which has to stay.
    for (Driver d : {Driver::SQLite, Driver::PostgreSQL}) {
        const char *name = d == Driver::SQLite ? "SQLite" : "PostgreSQL";
        QTest::addRow("%s as shipped", name) << d << false;
        QTest::addRow("%s edited", name) << d << true;
    }
}

// A template shipped again replaces the one a database took from the version before, as long as
// its users left that one as it came.
void tst_SchemaUpgrader::reshippedInvoiceTemplateReachesUntouchedRowsOnly()
{
    QFETCH(Driver, driver);
    QFETCH(bool, edited);
    REQUIRE_BACKEND(driver);
    TestDatabase db(driver);
    const int before = 72; // the last version before the invoice template was shipped again
    bringTo(db.connection, before);
    Connection &c = db.connection;
    QByteArray today;
    for (const QVariantList &row : shippedReports())
        if (row.at(0).toString() == u"2.fr3")
            today = row.at(1).toByteArray();
    QList<QByteArray> earlier;
    for (const QVariantList &row : earlierShippedReports())
        if (row.at(0).toString() == u"2.fr3")
            earlier << row.at(1).toByteArray();
    // Each form shipped before, the last one included.
    QCOMPARE(earlier.size(), 2);
    // The last entry is the form that an upgrade from version 72 finds in a database. The next
    // line makes sure that it differs from both its predecessor and its successor, so the test is
    // really about this step.
    QByteArray stored = earlier.last();
    QVERIFY(stored != today && stored != earlier.first());
    // If this text did not occur in the template, nothing would be changed, the upgrade would
    // replace the row, and the comparison at the end would fail.
    if (edited)
        stored.replace("Forma de pago: ", "Pago: ");
    c.execSQL(QStringLiteral("UPDATE INFORMES SET Informe = :b WHERE Nombre = '2.fr3'"), {{QStringLiteral("b"), stored}});

    QCOMPARE(SchemaUpgrader(c).upgrade(), qv::test::schema::versionsAfter(before));

    QCOMPARE(c.selectValue(QStringLiteral("SELECT Informe FROM INFORMES WHERE Nombre = '2.fr3'")).toByteArray(),
             edited ? stored : today);
}

void tst_SchemaUpgrader::shippedScriptsReachUntouchedRowsOnly_data()
{
    addBackends();
}

// A database seeded with the earlier document scripts, whose totals could miss a cent, takes
// today's exact ones where its users left them as shipped; a script the users changed, and
// their own scripts, stay theirs.
void tst_SchemaUpgrader::shippedScriptsReachUntouchedRowsOnly()
{
    QFETCH(Driver, driver);
    REQUIRE_BACKEND(driver);
    TestDatabase db(driver);
    bringTo(db.connection, 67);
    Connection &c = db.connection;
    QHash<QString, QString> earlier, today;
    for (const QStringList &row : earlierShippedScripts())
        earlier.insert(row.at(0), row.at(1));
    for (const QStringList &row : shippedScripts())
        today.insert(row.at(0), row.at(1));
    // Five scripts were shipped in an earlier form. The loop makes sure that qSumar occurs in
    // today's form of each and in none of the earlier ones, so a later match cannot be due to the
    // two being alike.
    QCOMPARE(earlier.size(), 5);
    for (const QString &name : earlier.keys()) {
        QVERIFY2(earlier.value(name) != today.value(name) && !earlier.value(name).contains(u"qSumar"), qPrintable(name));
        QVERIFY2(today.value(name).contains(u"qSumar"), qPrintable(name));
    }
    const QString setScript = QStringLiteral("UPDATE SCRIPTS SET Script = :s WHERE Nombre = :n");
    for (const QString &name : earlier.keys())
        c.execSQL(setScript, {{QStringLiteral("s"), earlier.value(name)}, {QStringLiteral("n"), name}});
    // A comment at the end changes nothing that the script does, yet it makes the script the
    // users' own: the upgrade goes by the text.
    const QString changed = earlier.value(u"QDBFormListGastos.fs"_s) + u"\n// Proveedor con portes propios.\n"_s;
    c.execSQL(setScript, {{QStringLiteral("s"), changed}, {QStringLiteral("n"), u"QDBFormListGastos.fs"_s}});
    c.execSQL(QStringLiteral("INSERT INTO SCRIPTS (Nombre, Script) VALUES ('Propio.fs', :s)"),
              {{QStringLiteral("s"), earlier.value(u"f.25.fs"_s)}});

    QCOMPARE(SchemaUpgrader(c).upgrade(), qv::test::schema::versionsAfter(67));

    const QString read = QStringLiteral("SELECT Script FROM SCRIPTS WHERE Nombre = :n");
    // Four of the five names. The fifth, QDBFormListGastos.fs, was edited and has to come out as
    // the users left it.
    for (const char *name : {"f.25.fs", "QDBFormListIngresos.fs", "QDBFormListPresupuestos.fs", "QDBFormListIngresosProgramados.fs"})
        QVERIFY2(c.selectValue(read, {{QStringLiteral("n"), QString::fromLatin1(name)}}).toString()
                     == today.value(QString::fromLatin1(name)),
                 name);
    QCOMPARE(c.selectValue(read, {{QStringLiteral("n"), u"QDBFormListGastos.fs"_s}}).toString(), changed);
    QCOMPARE(c.selectValue(read, {{QStringLiteral("n"), u"Propio.fs"_s}}).toString(), earlier.value(u"f.25.fs"_s));
    // The five shipped scripts and the users' Propio.fs: the upgrade replaces texts in place and
    // adds no second row for a name.
    QCOMPARE(intValue(c, QStringLiteral("SELECT COUNT(*) FROM SCRIPTS")), 6);
}

void tst_SchemaUpgrader::loginNamesBecomeUnique_data()
{
    QTest::addColumn<Driver>("driver");
    QTest::addColumn<int>("upgradedTo");
    // At 68 users can still share a name, so the upgrade meets the shared names themselves. At 73
    // they have already been taken away, and what is left of them is in the notes. Both starts
    // must end in the same rows.
    for (Driver d : {Driver::SQLite, Driver::PostgreSQL}) {
        const char *name = d == Driver::SQLite ? "SQLite" : "PostgreSQL";
        QTest::addRow("%s from the version before unique names", name) << d << 68;
        QTest::addRow("%s whose names were taken by an earlier upgrade", name) << d << 73;
    }
}

// Two users may no longer share a login name. A name already shared stays with one of them
// (an administrator first, then the lowest code); the others get it with their place among them,
// and keep the shared one as their former name. A database whose upgrade had taken the name from
// them (leaving it in their notes) gets it back so; where the new name is another user's already,
// the user keeps only the former one.
void tst_SchemaUpgrader::loginNamesBecomeUnique()
{
    QFETCH(Driver, driver);
    QFETCH(int, upgradedTo);
    REQUIRE_BACKEND(driver);
    TestDatabase db(driver);
    bringTo(db.connection, 68);
    Connection &c = db.connection;
    // Three users share 'ana': U2 is in group 01 and keeps it, while U1 and U3 become 'ana (2)'
    // and 'ana (3)' in the order of their codes. Of the two called 'bea', U8 has the lower code
    // and keeps it. U9 would be 'bea (2)', but U7 has that name, so U9 is left without one. U5 and
    // U6 have no name, which does not count as sharing.
    c.execSQL(QStringLiteral("INSERT INTO USUARIOS (ID_USUARIOS, NIF, Clave, ID_GRUPOS, Observaciones) VALUES "
                             "('U1', 'ana', 'a1', '02', NULL), ('U2', 'ana', 'a2', '01', NULL), ('U3', 'ana', 'a3', '02', 'Turno de tarde.'), "
                             "('U4', 'luis', 'l', '02', NULL), ('U5', NULL, 'x', '02', NULL), ('U6', NULL, 'y', '02', NULL), "
                             "('U7', 'bea (2)', 'b', '02', NULL), ('U8', 'bea', 'b1', '02', NULL), ('U9', 'bea', 'b2', '02', NULL)"));
    // The rows are written at 68 and then taken to 73. The check confirms that U1 has lost the
    // name by then; otherwise this case would only repeat the first one.
    if (upgradedTo != 68) {
        bringTo(c, upgradedTo);
        QVERIFY(c.selectValue(QStringLiteral("SELECT NIF FROM USUARIOS WHERE ID_USUARIOS = 'U1'")).isNull());
    }
    QCOMPARE(SchemaUpgrader(c).upgrade(), qv::test::schema::versionsAfter(upgradedTo));
    // Returns the value as it comes from the database, so that the checks can tell NULL from an
    // empty text.
    const auto column = [&c](const char *name, const char *id) {
        return c.selectValue(QStringLiteral("SELECT %1 FROM USUARIOS WHERE ID_USUARIOS = :id").arg(QLatin1String(name)),
                             {{QStringLiteral("id"), QString::fromLatin1(id)}});
    };
    QCOMPARE(column("NIF", "U2").toString(), u"ana"_s);
    QVERIFY(column("NIFAnterior", "U2").isNull());
    QCOMPARE(column("NIF", "U1").toString(), u"ana (2)"_s);
    QCOMPARE(column("NIF", "U3").toString(), u"ana (3)"_s);
    for (const char *id : {"U1", "U3"})
        QCOMPARE(column("NIFAnterior", id).toString(), u"ana"_s);
    // What an earlier upgrade wrote into the notes has to go again. U1 had none and is back to
    // NULL, and U3 keeps just the sentence written by a person.
    QVERIFY(column("Observaciones", "U1").isNull());
    QCOMPARE(column("Observaciones", "U3").toString(), u"Turno de tarde."_s);
    QCOMPARE(column("NIF", "U4").toString(), u"luis"_s);
    QVERIFY(column("Observaciones", "U4").isNull());
    QVERIFY(column("NIF", "U5").isNull());
    QVERIFY(column("NIFAnterior", "U5").isNull());
    QCOMPARE(column("NIF", "U8").toString(), u"bea"_s);
    // 'bea (2)' is taken by U7, so U9 has no login name now; the former name, checked next, still
    // tells who it was.
    QVERIFY(column("NIF", "U9").isNull());
    QCOMPARE(column("NIFAnterior", "U9").toString(), u"bea"_s);
    // Nine users went in and nine come out: the clash of names is solved without dropping a row.
    QCOMPARE(c.selectValue(QStringLiteral("SELECT COUNT(*) FROM USUARIOS")).toInt(), 9);
    // From now on the database itself refuses a second user of a name; users without one may be many.
    QVERIFY_THROWS_EXCEPTION(qv::data::DatabaseError,
                             c.execSQL(QStringLiteral("INSERT INTO USUARIOS (ID_USUARIOS, NIF) VALUES ('U10', 'luis')")));
    // NULLs do not collide in a unique index on either backend, so a third user without a name is
    // accepted.
    c.execSQL(QStringLiteral("INSERT INTO USUARIOS (ID_USUARIOS, NIF) VALUES ('U11', NULL)"));
    // A former name as long as login names were still has room for its place.
    c.execSQL(QStringLiteral("INSERT INTO USUARIOS (ID_USUARIOS, NIF) VALUES ('U12', :n)"), {{u"n"_s, QVariant(QString(18, u'x') + u" (12)"_s)}});
}

void tst_SchemaUpgrader::passwordColumnHoldsAHash_data()
{
    addBackends();
}

// A user's stored password hash is far longer than the 18 characters of a clear password; the
// users kept from before keep their clear passwords until their next login.
void tst_SchemaUpgrader::passwordColumnHoldsAHash()
{
    QFETCH(Driver, driver);
    REQUIRE_BACKEND(driver);
    TestDatabase db(driver);
    bringTo(db.connection, 64);
    Connection &c = db.connection;
    // 'clara' is a clear password as version 64 stores it.
    c.execSQL(QStringLiteral("INSERT INTO USUARIOS (ID_USUARIOS, NIF, Clave) VALUES ('01', 'ana', 'clara')"));
    QCOMPARE(SchemaUpgrader(c).upgrade(), qv::test::schema::versionsAfter(64));

    // The prefix has 21 characters; with 24, a separator and 44 that makes 90, five times the old
    // width of 18. PostgreSQL would refuse it if the column had not been widened.
    const QString hash = u"pbkdf2-sha256$210000$"_s + QString(24, u'S') + u'$' + QString(44, u'H');
    c.execSQL(QStringLiteral("INSERT INTO USUARIOS (ID_USUARIOS, NIF, Clave) VALUES ('02', 'luis', :h)"), {{QStringLiteral("h"), hash}});
    QCOMPARE(c.selectValue(QStringLiteral("SELECT Clave FROM USUARIOS WHERE ID_USUARIOS = '02'")).toString(), hash);
    // The upgrade does not hash the old passwords, it leaves them exactly as they are.
    QCOMPARE(c.selectValue(QStringLiteral("SELECT Clave FROM USUARIOS WHERE ID_USUARIOS = '01'")).toString(), u"clara"_s);
}

// Runs with a QCoreApplication, so no display is needed. The tests defined below this line belong
// to the same class and run as well.
QTEST_GUILESS_MAIN(tst_SchemaUpgrader)
#include "tst_schemaupgrader.moc"

// A database of the version before gets the search copies of its big tables, filled with the rows
// it has; rows written afterwards reach the copy, the old text of a changed row leaves it.
void tst_SchemaUpgrader::searchCopiesFollowTheRows()
{
    QFETCH(Driver, driver);
    REQUIRE_BACKEND(driver);
    TestDatabase db(driver);
    bringTo(db.connection, 71);
    Connection &c = db.connection;
    // The name has accents and capitals and Descuento is a number, so that the searches below can
    // check folding as well as columns that are not text.
    c.execSQL(QStringLiteral("INSERT INTO CLIENTES (ID_CLIENTES, Nombre, Descuento) VALUES ('0001', 'José ÁLVAREZ', 2.5)"));
    c.execSQL(QStringLiteral("INSERT INTO PRODUCTOS (ID_PRODUCTOS, Nombre) VALUES ('P1', 'Caña de pescar')"));
    QCOMPARE(SchemaUpgrader(c).upgrade(), qv::test::schema::versionsAfter(71));

    const bool pg = driver == Driver::PostgreSQL;
    // There is one row for each searched table, on both backends.
    QCOMPARE(intValue(c, QStringLiteral("SELECT COUNT(*) FROM QV_BUSQUEDA")), 7);
    if (pg)
        QCOMPARE(intValue(c, QStringLiteral("SELECT COUNT(*) FROM pg_indexes WHERE schemaname = current_schema() "
                                              "AND indexname IN ('qvb_clientes', 'qvb_productos', 'qvb_ingresos')")),
                 3);
    if (pg)
        return; // the server keeps its index itself
    QVERIFY(!qv::data::SearchIndex::of(c, u"CLIENTES"_s)); // not searched while it is being filled
    // Fills the copies in one go. run() takes a function to call between its steps, and there is
    // nothing to do there in this test.
    qv::data::SearchCopyBuilder(c).run([] {});
    // Whom the copy keeps for a folded text.
    const auto found = [&c](const QString &table, const QString &key, const QString &text) {
        // Asks the copy directly instead of going through SearchIndex: the index gives row
        // numbers, and the _FILAS table turns them into keys. The double quotes make the text an
        // FTS5 phrase, without which the dot in 2.5 would be a syntax error.
        return keysOf(c, QStringLiteral("SELECT %1 FROM %2 WHERE %1 IN (SELECT Clave FROM QVB_%2_FILAS WHERE Fila IN "
                                        "(SELECT rowid FROM QVB_%2 WHERE QVB_%2 MATCH :t))").arg(key, table),
                      {{QStringLiteral("t"), QStringLiteral("\"%1\"").arg(text)}});
    };
    {
        QCOMPARE(found("CLIENTES", "ID_CLIENTES", "jose alvarez"), QStringList{"0001"});
        // The number in Descuento is part of the row's text, so it can be searched for like a
        // name.
        QCOMPARE(found("CLIENTES", "ID_CLIENTES", "2.5"), QStringList{"0001"});
        QCOMPARE(found("PRODUCTOS", "ID_PRODUCTOS", "caña"), QStringList{"P1"});
        // Folding drops accents but keeps the ñ, so "cana" must not find "Caña de pescar".
        QCOMPARE(found("PRODUCTOS", "ID_PRODUCTOS", "cana"), QStringList());
        c.execSQL(QStringLiteral("INSERT INTO CLIENTES (ID_CLIENTES, Nombre) VALUES ('0002', 'Íñigo Muñoz')"));
        // The copy has to lose the old text as well as gain the new one: "oscar perez" finds
        // customer 0001 afterwards and "alvarez" finds nobody.
        c.execSQL(QStringLiteral("UPDATE CLIENTES SET Nombre = 'Óscar Pérez' WHERE ID_CLIENTES = '0001'"));
        QCOMPARE(found("CLIENTES", "ID_CLIENTES", "iñigo"), QStringList{"0002"});
        QCOMPARE(found("CLIENTES", "ID_CLIENTES", "oscar perez"), QStringList{"0001"});
        QCOMPARE(found("CLIENTES", "ID_CLIENTES", "alvarez"), QStringList());
        // Here the key itself changes, so the entry must move from 0001 to 0003. An entry left
        // under the old key would lead to no customer at all.
        c.execSQL(QStringLiteral("UPDATE CLIENTES SET ID_CLIENTES = '0003' WHERE ID_CLIENTES = '0001'"));
        QCOMPARE(found("CLIENTES", "ID_CLIENTES", "oscar perez"), QStringList{"0003"});
        c.execSQL(QStringLiteral("DELETE FROM CLIENTES WHERE ID_CLIENTES = '0002'"));
        QCOMPARE(found("CLIENTES", "ID_CLIENTES", "iñigo"), QStringList());
    }
}

// A shop's file dumped and reloaded with the SQLite shell comes back with the same rows but other
// hidden row numbers; searches through the copies still find every row.
void tst_SchemaUpgrader::searchCopiesOutliveADumpAndReload()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(u"tienda.db"_s), reloaded = dir.filePath(u"recargada.db"_s);
    qv::data::ConnectionParams params;
    params.databaseFile = file;
    int customers = 0;
    QStringList hiddenNumbers;
    {
        Connection c;
        c.open(params);
        bringTo(c, 74);
        // The keys run from 000000 to 000299, written in an order unlike their own, so key order
        // and hidden row numbers do not coincide.
        addCustomers(c, 300); // before the copies: the build copies them
        SchemaUpgrader(c).prepareDatabase();
        // Written when the copies already exist, so it reaches them through the triggers. The row
        // is the newest and 301 % 5 is 1, so neither of the deletes below takes it; the update
        // near the end needs it.
        c.execSQL(u"INSERT INTO CLIENTES (ID_CLIENTES, Nombre) VALUES ('000301', 'Zapatería Peña')"_s);
        // Gaps in the hidden numbering, which a reload closes.
        c.execSQL(u"DELETE FROM CLIENTES WHERE ID_CLIENTES IN (SELECT ID_CLIENTES FROM CLIENTES ORDER BY rowid LIMIT 40)"_s);
        c.execSQL(u"DELETE FROM CLIENTES WHERE CAST(ID_CLIENTES AS INTEGER) % 5 = 0"_s);
        verifyCopyMatchesTheRows(c);
        customers = intValue(c, u"SELECT COUNT(*) FROM CLIENTES"_s);
        // Key and hidden number are joined in one text, so the later comparison shows whether a
        // customer has got another number.
        hiddenNumbers = keysOf(c, u"SELECT ID_CLIENTES || ':' || rowid FROM CLIENTES"_s);
        // Closed so that the shell reads a file that nobody else has open.
        c.close();
    }
    QProcess dump;
    // .dump writes the rows without their rowids, so the reload numbers them afresh and the gaps
    // made above disappear.
    dump.start(u"sqlite3"_s, {file, u".dump"_s});
    QVERIFY2(dump.waitForFinished(60000) && dump.exitCode() == 0, dump.readAllStandardError().constData());
    QProcess reload;
    reload.start(u"sqlite3"_s, {reloaded});
    QVERIFY(reload.waitForStarted());
    // The whole script goes in through the standard input, and closing that input is what ends the
    // shell.
    reload.write(dump.readAllStandardOutput());
    reload.closeWriteChannel();
    QVERIFY2(reload.waitForFinished(60000) && reload.exitCode() == 0, reload.readAllStandardError().constData());

    params.databaseFile = reloaded;
    Connection c;
    c.open(params);
    // The version number came along with the dump, so there is nothing to upgrade and the reloaded
    // tables are used as they are.
    QCOMPARE(SchemaUpgrader(c).prepareDatabase(), QList<int>());
    QCOMPARE(intValue(c, u"SELECT COUNT(*) FROM CLIENTES"_s), customers);
    // Makes sure that the numbers really changed. If they had stayed the same, the searches below
    // would say nothing about a reload.
    QVERIFY(keysOf(c, u"SELECT ID_CLIENTES || ':' || rowid FROM CLIENTES"_s) != hiddenNumbers);
    verifyCopyMatchesTheRows(c);
    // The reloaded copy goes on following the rows.
    c.execSQL(u"UPDATE CLIENTES SET Nombre = 'Zapatería Nueva' WHERE ID_CLIENTES = '000301'"_s);
    // Takes the ten lowest keys. '000301' is the highest, so the row just updated stays and is
    // compared too.
    c.execSQL(u"DELETE FROM CLIENTES WHERE ID_CLIENTES IN (SELECT ID_CLIENTES FROM CLIENTES ORDER BY ID_CLIENTES LIMIT 10)"_s);
    verifyCopyMatchesTheRows(c);
}

// A big table's copy is filled in short steps: between two, another installation saves on the
// same file without waiting at all; a build cut short goes on at the next start, and the copy ends
// holding every row as it then is.
void tst_SchemaUpgrader::searchCopiesFillInStepsOthersWriteBetween()
{
    TestDatabase db(Driver::SQLite);
    Connection &c = db.connection;
    bringTo(c, 74);
    addCustomers(c, 5000);
    // upgrade() leaves the copies to be filled later, so SearchIndex gives none for CLIENTES in
    // the next line.
    QCOMPARE(SchemaUpgrader(c).upgrade(), qv::test::schema::versionsAfter(74));
    QVERIFY(!qv::data::SearchIndex::of(c, u"CLIENTES"_s));

    std::unique_ptr<Connection> other = db.openAnother();
    other->selectValue(u"PRAGMA busy_timeout = 0"_s); // a lock held would fail its save at once
    // The keys lie at both ends and in between, so some saves can fall on rows already copied and
    // others on rows still to come. '000000A' sorts right after the first key and '999999' after
    // the last. Customer 000010 was 'Muñoz Álvarez 10' and 000012 changes its key, so old text and
    // old keys must leave the copy too.
    const QStringList saves{
        u"INSERT INTO CLIENTES (ID_CLIENTES, Nombre) VALUES ('000000A', 'Peña primera')"_s,
        u"INSERT INTO CLIENTES (ID_CLIENTES, Nombre) VALUES ('999999', 'Zapatería O''Brien')"_s,
        u"UPDATE CLIENTES SET Nombre = 'Zapatería Álvarez' WHERE ID_CLIENTES = '004500'"_s,
        u"UPDATE CLIENTES SET Nombre = 'Zapatería Pena' WHERE ID_CLIENTES = '000010'"_s,
        u"DELETE FROM CLIENTES WHERE ID_CLIENTES IN ('000011', '004600')"_s,
        u"UPDATE CLIENTES SET ID_CLIENTES = '004999A' WHERE ID_CLIENTES = '000012'"_s,
    };
    {
        // Six steps of this size do not finish the copy, which the check after the loop confirms.
        qv::data::SearchCopyBuilder builder(c, 600);
        for (const QString &save : saves) {
            // step() returns true while there is work left. The save that follows has to succeed
            // at once, which shows that a step does not hold on to its lock.
            QVERIFY(builder.step());
            other->execSQL(save);
        }
        QVERIFY(!qv::data::SearchIndex::of(c, u"CLIENTES"_s));
    } // cut short: the program ended half-way
    std::unique_ptr<Connection> next = db.openAnother();
    // Another connection goes on with the copy, so the progress has to be in the file and not in
    // the first builder. The callback puts one more 'Peña' before the same name each time, from
    // 'Peña 2000' to 'PeñaPeña 2000' and so on, and the copy must end with the last form.
    qv::data::SearchCopyBuilder(*next, 1000).run([&] { other->execSQL(u"UPDATE CLIENTES SET Nombre = 'Peña' || Nombre WHERE ID_CLIENTES = '002000'"_s); });
    verifyCopyMatchesTheRows(*next);
    // These three got their 'Zapatería' from saves made during the first, interrupted build, so
    // none of those may have been lost.
    QCOMPARE(foundThroughTheCopy(*next, u"zapateria"_s), (QStringList{u"000010"_s, u"004500"_s, u"999999"_s}));
    // With the copies complete, a new builder finds nothing to do and says so at its first step.
    QVERIFY(!qv::data::SearchCopyBuilder(*next).step());
}

void tst_SchemaUpgrader::receiptTemplateReachesUntouchedRows_data()
{
    QTest::addColumn<Driver>("driver");
    QTest::addColumn<int>("stored");
    QTest::addColumn<bool>("edited");
    for (Driver d : {Driver::SQLite, Driver::PostgreSQL}) {
        const char *name = d == Driver::SQLite ? "SQLite" : "PostgreSQL";
        // 67 lies before the step that brought the invoice templates and 72 after it. A receipt
        // replaced only in that step would stay old in a database at 72.
        for (int stored : {67, 72}) {
            QTest::addRow("%s %d as shipped", name, stored) << d << stored << false;
            QTest::addRow("%s %d edited", name, stored) << d << stored << true;
        }
    }
}

// The receipt as first shipped gives way to today's (amount in words, due date, IBAN, signature
// line), also in a database already past the step that brought the invoice templates; a receipt
// the users edited stays theirs.
void tst_SchemaUpgrader::receiptTemplateReachesUntouchedRows()
{
    QFETCH(Driver, driver);
    QFETCH(int, stored);
    QFETCH(bool, edited);
    REQUIRE_BACKEND(driver);
    QHash<QString, QByteArray> earlier, today;
    for (const QVariantList &row : earlierShippedReports())
        earlier.insert(row.at(0).toString(), row.at(1).toByteArray());
    for (const QVariantList &row : shippedReports())
        today.insert(row.at(0).toString(), row.at(1).toByteArray());
    QVERIFY(earlier.contains(u"16.fr3"_s));
    QVERIFY(earlier.value(u"16.fr3"_s) != today.value(u"16.fr3"_s));
    // IBAN appears in today's receipt and not in the earlier one, so the map entries are known to
    // be the right way round and not merely different.
    QVERIFY(today.value(u"16.fr3"_s).contains("IBAN") && !earlier.value(u"16.fr3"_s).contains("IBAN"));

    TestDatabase db(driver);
    Connection &c = db.connection;
    bringTo(c, stored);
    QByteArray held = earlier.value(u"16.fr3"_s);
    if (edited)
        held.replace("RECIBO", "RECIBO DE LA TIENDA");
    // Makes sure that the replacement found its text. Otherwise the edited case would hold the
    // shipped receipt.
    QVERIFY(!edited || held != earlier.value(u"16.fr3"_s));
    c.execSQL(QStringLiteral("UPDATE INFORMES SET Informe = :b WHERE Nombre = '16.fr3'"), {{QStringLiteral("b"), held}});
    QCOMPARE(SchemaUpgrader(c).upgrade(), qv::test::schema::versionsAfter(stored));
    QCOMPARE(c.selectValue(QStringLiteral("SELECT Informe FROM INFORMES WHERE Nombre = '16.fr3'")).toByteArray(),
             edited ? held : today.value(u"16.fr3"_s));
}

// A file the previous version made, whose search copies' triggers called the program's folding
// function: after the upgrade the SQLite shell writes customers, products and invoices again, the
// program's search finds what it wrote at once, and the next start folds it into the copies.
void tst_SchemaUpgrader::otherSqliteToolsWriteTheSearchedTables()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(u"tienda.db"_s);
    qv::data::ConnectionParams params;
    params.databaseFile = file;
    {
        Connection c;
        c.open(params);
        bringTo(c, 76);
        addCustomers(c, 300);
        c.execSQL(u"INSERT INTO PRODUCTOS (ID_PRODUCTOS, Nombre) VALUES ('P1', 'Caña de pescar')"_s);
        // The copies are filled while the present triggers are in place, so the older ones made
        // below take over a complete copy.
        qv::data::SearchCopyBuilder(c).run([] {});
        // The triggers as that version made them.
        for (const char *table : {"CLIENTES", "PROVEEDORES", "PRODUCTOS", "PRESUPUESTOS", "INGRESOS", "GASTOS", "INGRESOS_PROGRAMADOS"}) {
            const QString t = QString::fromLatin1(table);
            const QString key = u"ID_"_s + t;
            // What the present version has set up for this table goes first: its three triggers
            // and, after them, the table where they note changes.
            for (const char *trigger : {"ALTA", "CAMBIO", "BAJA"})
                c.execSQL(u"DROP TRIGGER QVB_%1_%2"_s.arg(t, QString::fromLatin1(trigger)));
            c.execSQL(u"DROP TABLE QVB_%1_CAMBIOS"_s.arg(t));
            // The _FILAS row gives the entry its number, Fila, and the index stores the text under
            // that number. qv_fold is a function of the program, unknown to the sqlite3 shell;
            // this call is what makes the shell's write fail.
            const QString insertNew = u"INSERT INTO QVB_%1_FILAS (Clave, Texto) VALUES (new.%2, qv_fold(new.%2)); "
                                      "INSERT INTO QVB_%1 (rowid, Texto) SELECT Fila, Texto FROM QVB_%1_FILAS WHERE Clave = new.%2;"_s.arg(t, key);
            // FTS5's 'delete' needs the number and the exact text that was indexed. Both are read
            // from the _FILAS row, so that row may only be deleted afterwards.
            const QString deleteOld = u"INSERT INTO QVB_%1 (QVB_%1, rowid, Texto) SELECT 'delete', Fila, Texto FROM QVB_%1_FILAS WHERE Clave = old.%2; "
                                      "DELETE FROM QVB_%1_FILAS WHERE Clave = old.%2;"_s.arg(t, key);
            c.execSQL(u"CREATE TRIGGER QVB_%1_ALTA AFTER INSERT ON %1 BEGIN %2 END"_s.arg(t, insertNew));
            // The old entry goes before the new one comes. The other way round, the delete would
            // also take the new _FILAS row, since both are found by the same key.
            c.execSQL(u"CREATE TRIGGER QVB_%1_CAMBIO AFTER UPDATE ON %1 BEGIN %2 %3 END"_s.arg(t, deleteOld, insertNew));
            c.execSQL(u"CREATE TRIGGER QVB_%1_BAJA AFTER DELETE ON %1 BEGIN %2 END"_s.arg(t, deleteOld));
        }
        c.close();
    }
    // On CLIENTES this is one insert, one update and one delete. Customers 4 and 8 are called
    // 'Peña 4' and 'Peña 8', as both numbers divide by 4: the first keeps a Peña in its new name
    // and the second disappears.
    const QString mend = u"INSERT INTO CLIENTES (ID_CLIENTES, Nombre) VALUES ('000900', 'Zapatería Ñandú');\n"
                         "UPDATE CLIENTES SET Nombre = 'Ferretería Peña' WHERE ID_CLIENTES = '000004';\n"
                         "DELETE FROM CLIENTES WHERE ID_CLIENTES = '000008';\n"
                         "UPDATE PRODUCTOS SET Nombre = 'Carrete Ñu' WHERE ID_PRODUCTOS = 'P1';\n"
                         "INSERT INTO INGRESOS (ID_INGRESOS, Nombre) VALUES ('BorrA-00001', 'Zapatería Ñandú');\n"_s;
    // The first statement fails already and -bail ends the script there. So nothing of it is
    // stored, and the same script can run again after the upgrade without meeting its own rows.
    const auto refused = sqliteShell(file, mend);
    QCOMPARE(refused.first, 1);
    QVERIFY2(refused.second.contains(u"no such function: qv_fold"_s), qPrintable(refused.second));

    Connection c;
    c.open(params);
    QCOMPARE(SchemaUpgrader(c).prepareDatabase(), qv::test::schema::versionsAfter(76));
    // The connection c stays open while the shell writes, as when the program is running; its
    // searches below must see the new rows without being reopened.
    const auto written = sqliteShell(file, mend);
    QVERIFY2(written.first == 0, qPrintable(written.second));
    // The shell's writes are only noted here, one row each for 000900, 000004 and 000008. Folding
    // them is left to the program.
    QCOMPARE(intValue(c, u"SELECT COUNT(*) FROM QVB_CLIENTES_CAMBIOS"_s), 3);

    // Found at once, before any folding, as reading every row finds it.
    const QList<std::tuple<QString, QString, QStringList>> searches{
        {u"CLIENTES"_s, u"ñandu"_s, {u"000900"_s}},
        {u"CLIENTES"_s, u"ferreteria peña"_s, {u"000004"_s}},
        {u"PRODUCTOS"_s, u"carrete"_s, {u"P1"_s}},
        {u"PRODUCTOS"_s, u"caña"_s, {}},
        {u"INGRESOS"_s, u"zapateria"_s, {u"BorrA-00001"_s}},
    };
    // Each search runs through the copy and without it. "caña" must find nothing: P1 is now
    // 'Carrete Ñu', although its old text has not been folded out of the copy yet.
    for (const auto &[table, text, keys] : searches) {
        QCOMPARE(foundInTable(c, table, text, true), keys);
        QCOMPARE(foundInTable(c, table, text, false), keys);
    }
    // The changed customer still matches and the deleted one does not, although neither change has
    // reached the index.
    const QStringList pena = foundInTable(c, u"CLIENTES"_s, u"peña"_s, true);
    QCOMPARE(pena, foundInTable(c, u"CLIENTES"_s, u"peña"_s, false));
    QVERIFY(pena.contains(u"000004"_s) && !pena.contains(u"000008"_s));
    // The next start folds what the shell wrote.
    c.close();
    // Opening and preparing the database again stands for the next start of the program.
    c.open(params);
    // There is no version left to run, so the folding has to happen at a start that upgrades
    // nothing.
    QCOMPARE(SchemaUpgrader(c).prepareDatabase(), QList<int>());
    for (const char *table : {"CLIENTES", "PRODUCTOS", "INGRESOS"})
        QCOMPARE(intValue(c, u"SELECT COUNT(*) FROM QVB_%1_CAMBIOS"_s.arg(QString::fromLatin1(table))), 0);
    verifyCopyMatchesTheRows(c);
    QCOMPARE(foundThroughTheCopy(c, u"ñandu"_s), QStringList{u"000900"_s});
    // Asks the index itself, because a search through SearchIndex would also find changes that are
    // only noted. So this shows that the text was really folded in.
    QCOMPARE(keysOf(c, u"SELECT Clave FROM QVB_PRODUCTOS_FILAS WHERE Fila IN (SELECT rowid FROM QVB_PRODUCTOS WHERE QVB_PRODUCTOS MATCH '\"carrete ñu\"')"_s),
             QStringList{u"P1"_s});
    // The program's own writes still reach the copy as it makes them.
    c.execSQL(u"UPDATE CLIENTES SET Nombre = 'Zapatería Nueva' WHERE ID_CLIENTES = '000900'"_s);
    // A write by the program goes straight into the copy and leaves no note behind.
    QCOMPARE(intValue(c, u"SELECT COUNT(*) FROM QVB_CLIENTES_CAMBIOS"_s), 0);
    verifyCopyMatchesTheRows(c);
}

void tst_SchemaUpgrader::issuedInvoicesStayWhateverDeletesThem_data()
{
    QTest::addColumn<Driver>("driver");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("pagadoBloquea");
    QTest::addColumn<bool>("registered");
    QTest::addColumn<QString>("refusal"); // empty: deleted
    // Both messages have a %1 where the key goes; the test fills it in before it compares.
    const QString issued = DocumentDeletionRule::issuedInvoiceRefusal();
    const QString inRegister = DocumentDeletionRule::registeredRefusal();
    for (Driver d : {Driver::SQLite, Driver::PostgreSQL}) {
        const char *name = d == Driver::SQLite ? "SQLite" : "PostgreSQL";
        // Seven rows for each backend. PagadoBloquea left empty blocks as much as true does, and
        // only false unlocks issued invoices. Even then, one with a register record stays. A draft
        // is known by the beginning of its key, with the case as written: 'BorrA-00001' is one,
        // 'borrA-00001' is not.
        QTest::addRow("%s issued", name) << d << u"26F00001"_s << QVariant() << false << issued;
        QTest::addRow("%s issued, PagadoBloquea on", name) << d << u"26F00001"_s << QVariant(true) << false << issued;
        QTest::addRow("%s issued, PagadoBloquea off", name) << d << u"26F00001"_s << QVariant(false) << false << QString();
        QTest::addRow("%s registered", name) << d << u"26F00002"_s << QVariant() << true << inRegister;
        QTest::addRow("%s registered, PagadoBloquea off", name) << d << u"26F00002"_s << QVariant(false) << true << inRegister;
        QTest::addRow("%s draft", name) << d << u"BorrA-00001"_s << QVariant() << false << QString();
        QTest::addRow("%s draft, lowercase borr is issued", name) << d << u"borrA-00001"_s << QVariant() << false << issued;
    }
}

// A database that held invoices before the upgrade: an issued invoice and its lines stay whatever
// statement deletes them, with the invoice list's own message; drafts go, and issued ones go
// where the configuration unlocks them (unless they have a register record).
void tst_SchemaUpgrader::issuedInvoicesStayWhateverDeletesThem()
{
    QFETCH(Driver, driver);
    QFETCH(QString, key);
    QFETCH(QVariant, pagadoBloquea);
    QFETCH(bool, registered);
    QFETCH(QString, refusal);
    REQUIRE_BACKEND(driver);
    TestDatabase db(driver);
    Connection &c = db.connection;
    bringTo(c, 76);
    addInvoice(c, key);
    // A draft under another key stands beside the invoice in question, so each case also shows
    // that the rule does not hold back its neighbour.
    addInvoice(c, u"BorrA-00009"_s);
    if (registered)
        c.execSQL(u"INSERT INTO RF (NumSerieFactura, Estado) VALUES (:k, 'Pendiente')"_s, {{u"k"_s, key}});
    // An unset value is bound as a NULL of type Bool, so that the driver still knows what type the
    // parameter has.
    c.execSQL(u"UPDATE CONFIGURACION SET PagadoBloquea = :p"_s, {{u"p"_s, pagadoBloquea.isValid() ? pagadoBloquea : QVariant(QMetaType(QMetaType::Bool))}});
    QCOMPARE(SchemaUpgrader(c).prepareDatabase(), qv::test::schema::versionsAfter(76));

    const QVariantMap k{{u"k"_s, key}};
    // With no refusal the text stays empty. Calling arg() on it would only give a warning about a
    // missing place marker.
    const QString expected = refusal.isEmpty() ? QString() : refusal.arg(key);
    // The lines one by one, as another dataset deletes them, then the invoice.
    QCOMPARE(refusalOf(c, u"DELETE FROM INGRESOS_DATOS WHERE ID_INGRESOS = :k AND Posicion = 2"_s, k), expected);
    QCOMPARE(refusalOf(c, u"DELETE FROM INGRESOS WHERE ID_INGRESOS = :k"_s, k), expected);
    // Two invoices were written. Where the deletion is allowed, the draft BorrA-00009 is the one
    // left.
    QCOMPARE(intValue(c, u"SELECT COUNT(*) FROM INGRESOS"_s), refusal.isEmpty() ? 1 : 2);
    // Deleting an invoice does not delete its lines: of the four, only the one deleted by hand
    // above is missing, which leaves 3.
    QCOMPARE(intValue(c, u"SELECT COUNT(*) FROM INGRESOS_DATOS"_s), refusal.isEmpty() ? 3 : 4);
    // Lines left behind by a document deleted before the rule are nobody's.
    c.execSQL(u"INSERT INTO INGRESOS_DATOS (ID_INGRESOS, Posicion) VALUES ('25F00099', 1)"_s);
    // There is no invoice 25F00099, so the line must go although its key looks like that of an
    // issued one.
    QCOMPARE(refusalOf(c, u"DELETE FROM INGRESOS_DATOS WHERE ID_INGRESOS = '25F00099'"_s), QString());
    // Drafts and their lines go as before.
    QCOMPARE(refusalOf(c, u"DELETE FROM INGRESOS_DATOS WHERE ID_INGRESOS = 'BorrA-00009' AND Posicion = 1"_s), QString());
    // One of the draft's lines is still there, and that must not keep the draft from going.
    QCOMPARE(refusalOf(c, u"DELETE FROM INGRESOS WHERE ID_INGRESOS = 'BorrA-00009'"_s), QString());

    if (driver == Driver::SQLite && !refusal.isEmpty()) {
        // Any other SQLite tool is refused too, in the same words, but for the key.
        const QString file = c.database().databaseName();
        // Closed first, so that the shell is refused by the rule and not by a lock. The file's
        // name has to be read before that.
        c.close();
        const auto shell = sqliteShell(file, u"DELETE FROM INGRESOS WHERE ID_INGRESOS = '%1';"_s.arg(key));
        QCOMPARE(shell.first, 1);
        // The text the shell shows does not contain the key, so the place marker and the space
        // after it are taken out before the comparison.
        QVERIFY2(shell.second.contains(QString(refusal).remove(u"%1 "_s)), qPrintable(shell.second));
    }
}

// A delete of the whole table, the way a careless script or tool empties it, leaves everything as
// it was; on PostgreSQL so does TRUNCATE.
void tst_SchemaUpgrader::issuedInvoicesStayInABulkDelete()
{
    QFETCH(Driver, driver);
    REQUIRE_BACKEND(driver);
    TestDatabase db(driver);
    Connection &c = db.connection;
    bringTo(c, 76);
    // The issued invoice is written between two drafts, so a delete may already have taken a draft
    // when it meets the issued one. The refusal has to undo the whole statement and bring that
    // draft back.
    addInvoice(c, u"BorrA-00001"_s);
    addInvoice(c, u"26F00001"_s);
    addInvoice(c, u"BorrA-00002"_s);
    QCOMPARE(SchemaUpgrader(c).prepareDatabase(), qv::test::schema::versionsAfter(76));
    const QString refusal = DocumentDeletionRule::issuedInvoiceRefusal().arg(u"26F00001"_s);
    // The message names the issued invoice, also when the statement is about the lines and does
    // not mention a key.
    QCOMPARE(refusalOf(c, u"DELETE FROM INGRESOS_DATOS"_s), refusal);
    QCOMPARE(refusalOf(c, u"DELETE FROM INGRESOS"_s), refusal);
    if (driver == Driver::PostgreSQL) {
        // TRUNCATE does not fire DELETE triggers in PostgreSQL, so the rule has to cover it
        // separately, for the lines alone as well as for both tables together.
        QCOMPARE(refusalOf(c, u"TRUNCATE INGRESOS_DATOS"_s), refusal);
        QCOMPARE(refusalOf(c, u"TRUNCATE INGRESOS, INGRESOS_DATOS"_s), refusal);
    }
    // Three invoices with two lines each, as they were written.
    QCOMPARE(intValue(c, u"SELECT COUNT(*) FROM INGRESOS"_s), 3);
    QCOMPARE(intValue(c, u"SELECT COUNT(*) FROM INGRESOS_DATOS"_s), 6);
    // Once the configuration unlocks issued invoices, the table empties.
    c.execSQL(u"UPDATE CONFIGURACION SET PagadoBloquea = :no"_s, {{u"no"_s, false}});
    // Here an empty text means that the delete went through, issued invoice included.
    QCOMPARE(refusalOf(c, u"DELETE FROM INGRESOS_DATOS"_s), QString());
    // SQLite has no TRUNCATE statement, so there the plain delete has to empty the table.
    if (driver == Driver::PostgreSQL)
        QCOMPARE(refusalOf(c, u"TRUNCATE INGRESOS"_s), QString());
    else
        QCOMPARE(refusalOf(c, u"DELETE FROM INGRESOS"_s), QString());
    QCOMPARE(intValue(c, u"SELECT COUNT(*) FROM INGRESOS"_s), 0);
}
