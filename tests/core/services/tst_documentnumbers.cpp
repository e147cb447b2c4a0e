/*
 * Checks how keys and document numbers are counted, on each available backend where the result
 * depends on rows, and on PostgreSQL alone where it depends on locks. A document number is the
 * two-digit year, the series and a counter, as in 31A00042. Each test builds its own DataBackend
 * and fills INGRESOS through the shared helpers, then asks for the next number and compares it.
 * Nothing is reserved by asking on these tables: a number counts as taken once it has been
 * inserted, so tests that ask repeatedly insert in between.
 */
#include "core/schema/schemacatalogue.h"
#include "core/services/documentnumbers.h"
#include "core/services/identifiers.h"
#include "databackend.h"
#include "platform/data/databaseerror.h"
#include "platform/data/query.h"
#include "platform/data/readonlyselect.h"

#include <QScopeGuard>
#include <QSet>
#include <QTest>

#include <thread>

using qv::test::DataBackend;

class tst_DocumentNumbers : public QObject
{
    Q_OBJECT

private slots:
    void nextDataBaseId_data();
    void nextDataBaseId();
    void identityKeys_data();
    void identityKeys();
    void namesAreChecked_data();
    void namesAreChecked();
    void invoicingId_data();
    void invoicingId();
    void seriesToldApart_data();
    void seriesToldApart();
    void fullCounterWidens_data();
    void fullCounterWidens();
    void draftsNeverCollide_data();
    void draftsNeverCollide();
    void serverDate();
    void readOnlyQueryCannotHoldTheSeries();
    void seriesNumbersOneAtATime();
    void readOnlyQueryCannotLockTheSeries_data();
    void readOnlyQueryCannotLockTheSeries();

private:
    static std::unique_ptr<qv::data::Connection> withKeys(const DataBackend &backend, const QStringList &keys);
    static std::unique_ptr<qv::data::Connection> withSeriesRows(const DataBackend &backend);
    static int count(qv::data::Connection &db, const QString &sql);
};

// INGRESOS and the table whose rows hold the series, as the schema creates it.
std::unique_ptr<qv::data::Connection> tst_DocumentNumbers::withSeriesRows(const DataBackend &backend)
{
    // No keys are put in, so the first number of any series is still free.
    auto db = withKeys(backend, {});
    const auto &catalogue = qv::schema::SchemaCatalogue::instance();
    // The statement is generated for PostgreSQL, so this helper is only for tests that have passed
    // QV_REQUIRE_PG.
    db->execSQL(catalogue.createStatement(*catalogue.table(u"QV_SERIES_BLOQUEO"), qv::data::Driver::PostgreSQL));
    return db;
}

int tst_DocumentNumbers::count(qv::data::Connection &db, const QString &sql)
{
    return db.selectValue(sql).toInt();
}

// Opens a new connection and creates INGRESOS with the given keys. The key column is a primary
// key, so a repeated key makes the insert fail; keys are bound as parameters and can hold any
// character.
std::unique_ptr<qv::data::Connection> tst_DocumentNumbers::withKeys(const DataBackend &backend, const QStringList &keys)
{
    auto db = backend.connect();
    db->execSQL(QStringLiteral("CREATE TABLE INGRESOS (ID_INGRESOS VARCHAR(30) NOT NULL PRIMARY KEY, Nombre VARCHAR(50))"));
    for (const QString &key : keys)
        db->execSQL(QStringLiteral("INSERT INTO INGRESOS (ID_INGRESOS) VALUES (:k)"), {{QStringLiteral("k"), key}});
    return db;
}

// An empty "next" means that no key can be proposed, and an empty "contains" means that no pattern
// limits the rows.
void tst_DocumentNumbers::nextDataBaseId_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QString>("contains");
    QTest::addColumn<QString>("next");
    for (const QString &backend : qv::test::backends()) {
        // The lambda returns a pointer because a plain auto return type would drop the reference
        // newRow() gives and try to copy the row object, which cannot be copied.
        auto row = [&](const char *name) { return &QTest::newRow(qPrintable(backend + QLatin1String(": ") + QLatin1String(name))); };
        *row("empty table") << backend << QStringList() << QString() << QString();
        *row("longest wins") << backend << QStringList{"9", "10"} << QString() << "11";
        *row("longest padded") << backend << QStringList{"0099", "100"} << QString() << "0100";
        *row("no digits") << backend << QStringList{"ABC"} << QString() << QString();
        *row("pattern") << backend << QStringList{"F-0007", "R-0100", "F-0003"} << "F-%" << "F-0008";
        *row("pattern without match") << backend << QStringList{"F-0007"} << "X%" << QString();
        *row("full year counter widens") << backend << QStringList{"31A99998", "31A99999"} << "31A%" << "31A100000";
        *row("widened counter goes on") << backend << QStringList{"31A99999", "31A100000"} << "31A%" << "31A100001";
    }
}

void tst_DocumentNumbers::nextDataBaseId()
{
    QFETCH(QString, backend);
    QFETCH(QStringList, keys);
    QFETCH(QString, contains);
    QFETCH(QString, next);
    QV_REQUIRE_BACKEND(backend);
    DataBackend data(backend);
    auto db = withKeys(data, keys);
    // The table was created with capitals and is asked for in lower case, so the name check must
    // not depend on case.
    QCOMPARE(qGetNextDataBaseId(*db, QStringLiteral("ingresos"), QStringLiteral("id_ingresos"), contains), next);
}

void tst_DocumentNumbers::identityKeys_data()
{
    qv::test::addBackendColumn();
    for (const QString &backend : qv::test::backends())
        QTest::newRow(qPrintable(backend)) << backend;
}

// Lists propose a key for every new record, also where the key is an integer identity
// (COMANDOS, SCRIPTS, INFORMES): 9 and 10 give 11 there too.
void tst_DocumentNumbers::identityKeys()
{
    QFETCH(QString, backend);
    QV_REQUIRE_BACKEND(backend);
    DataBackend data(backend);
    auto db = data.connect();
    // Each dialect supplies its own SQL for an identity column, so the key is an integer here
    // instead of the text used in INGRESOS.
    db->execSQL(QStringLiteral("CREATE TABLE COMANDOS_PRUEBA (ID_COMANDOS %1, Nombre VARCHAR(50))")
                    .arg(db->dialect().identityColumn()));
    QCOMPARE(qGetNextDataBaseId(*db, QStringLiteral("COMANDOS_PRUEBA"), QStringLiteral("ID_COMANDOS")), QString());
    for (int id : {9, 10})
        db->execSQL(QStringLiteral("INSERT INTO COMANDOS_PRUEBA (ID_COMANDOS, Nombre) VALUES (:i, 'x')"),
                    {{QStringLiteral("i"), id}});
    QCOMPARE(qGetNextDataBaseId(*db, QStringLiteral("COMANDOS_PRUEBA"), QStringLiteral("ID_COMANDOS")), QStringLiteral("11"));
    // The pattern is applied to the integer key as text. Only 9 matches "9%", so the proposal is
    // 10 even though a row 10 exists: rows outside the pattern are not consulted.
    QCOMPARE(qGetNextDataBaseId(*db, QStringLiteral("COMANDOS_PRUEBA"), QStringLiteral("ID_COMANDOS"), QStringLiteral("9%")),
             QStringLiteral("10"));
}

// Table and field names cannot be bound as parameters and end up in the SQL text, so each row
// holds a pair that must be refused before it gets there.
void tst_DocumentNumbers::namesAreChecked_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("field");
    for (const QString &backend : qv::test::backends()) {
        QTest::newRow(qPrintable(backend + QLatin1String(": injection"))) << backend << "INGRESOS; DROP TABLE INGRESOS" << "ID_INGRESOS";
        QTest::newRow(qPrintable(backend + QLatin1String(": missing table"))) << backend << "NOEXISTE" << "ID";
        QTest::newRow(qPrintable(backend + QLatin1String(": missing field"))) << backend << "INGRESOS" << "Numero";
        QTest::newRow(qPrintable(backend + QLatin1String(": expression as field"))) << backend << "INGRESOS" << "1) OR (1";
    }
}

void tst_DocumentNumbers::namesAreChecked()
{
    QFETCH(QString, backend);
    QFETCH(QString, table);
    QFETCH(QString, field);
    QV_REQUIRE_BACKEND(backend);
    DataBackend data(backend);
    auto db = withKeys(data, {QStringLiteral("0001")});
    QVERIFY_THROWS_EXCEPTION(qv::data::DatabaseError, qGetNextDataBaseId(*db, table, field));
    QVERIFY_THROWS_EXCEPTION(qv::data::DatabaseError, GetInvoicingID(*db, table, field, QStringLiteral("A")));
    // The table and its key 0001 have survived the refused calls, and the connection still works
    // after them.
    QCOMPARE(qGetNextDataBaseId(*db, QStringLiteral("INGRESOS"), QStringLiteral("ID_INGRESOS")), QStringLiteral("0002"));
}

void tst_DocumentNumbers::invoicingId_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QString>("serie");
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("next");
    const QDate d2031(2031, 3, 4);
    for (const QString &backend : qv::test::backends()) {
        auto row = [&](const char *name) { return &QTest::newRow(qPrintable(backend + QLatin1String(": ") + QLatin1String(name))); };
        *row("first of all") << backend << QStringList() << "A" << d2031 << "31A00001";
        *row("continues") << backend << QStringList{"31A00040", "31A00041", "30A00099"} << "A" << d2031 << "31A00042";
        *row("new year") << backend << QStringList{"31A00041"} << "A" << QDate(2032, 1, 1) << "32A00001";
        *row("longer series not taken") << backend << QStringList{"31AB00007"} << "A" << d2031 << "31A00001";
        *row("longer series own count") << backend << QStringList{"31AB00007", "31A00002"} << "AB" << d2031 << "31AB00008";
        *row("wildcards in series") << backend << QStringList{"31AX00005"} << "A_" << d2031 << "31A_00001";
        *row("percent in series") << backend << QStringList{"31AXY00005"} << "A%" << d2031 << "31A%00001";
    }
}

void tst_DocumentNumbers::invoicingId()
{
    QFETCH(QString, backend);
    QFETCH(QStringList, keys);
    QFETCH(QString, serie);
    QFETCH(QDate, date);
    QFETCH(QString, next);
    QV_REQUIRE_BACKEND(backend);
    DataBackend data(backend);
    auto db = withKeys(data, keys);
    QCOMPARE(GetInvoicingID(*db, QStringLiteral("INGRESOS"), QStringLiteral("ID_INGRESOS"), serie, QDateTime(date, QTime(10, 0))),
             next);
}

// "lines" is the configured list of series, one to a line. The series asked for carries a letter
// in front of the configured name, so line A1 appears as FA1 in a number and as RA1 in a
// corrective one.
void tst_DocumentNumbers::seriesToldApart_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("lines");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QString>("serie");
    QTest::addColumn<QString>("next");
    for (const QString &backend : qv::test::backends()) {
        auto row = [&](const char *name) { return &QTest::newRow(qPrintable(backend + QLatin1String(": ") + QLatin1String(name))); };
        // 31FA100001 can be read as FA with counter 100001 or as FA1 with counter 00001. While A1
        // is configured the second reading holds, so FA goes on from 3 and FA1 from 2.
        const QStringList a1{"31FA00003", "31FA100001", "31FA100002"};
        *row("A1's numbers are not A's") << backend << "A\nA1" << a1 << "FA" << "31FA00004";
        *row("A's numbers are not A1's") << backend << "A\nA1" << a1 << "FA1" << "31FA100003";
        *row("A1's first") << backend << "A\nA1" << QStringList{"31FA00003"} << "FA1" << "31FA100001";
        *row("a five-digit counter of A is A's") << backend << "A\nA1" << QStringList{"31FA10001"} << "FA" << "31FA10002";
        *row("A1 leaves A's five-digit counters") << backend << "A\nA1" << QStringList{"31FA10001"} << "FA1" << "31FA100001";
        *row("full A passes over A1's numbers") << backend << "A\nA1" << QStringList{"31FA99999", "31FA100001"} << "FA" << "31FA200000";
        *row("widened A goes on") << backend << "A\nA1" << QStringList{"31FA99999", "31FA200000", "31FA100001"} << "FA" << "31FA200001";
        *row("full A without A1 widens") << backend << "A" << QStringList{"31FA99999"} << "FA" << "31FA100000";
        *row("1 beside 10") << backend << "1\n10" << QStringList{"31F100007", "31F1000003"} << "F1" << "31F100008";
        *row("10 beside 1") << backend << "1\n10" << QStringList{"31F100007", "31F1000003"} << "F10" << "31F1000004";
        *row("corrective numbers of A1 are not A's") << backend << "A\nA1" << QStringList{"31RA100004", "31RA00002"} << "RA" << "31RA00003";
        *row("another case is another series") << backend << "A\na" << QStringList{"31Fa00009"} << "FA" << "31FA00001";
        *row("lower-case series counts its own") << backend << "A\na" << QStringList{"31Fa00009", "31FA00012"} << "Fa" << "31Fa00010";
        *row("a counter typed short stays with the shorter series") << backend << "A\nA0" << QStringList{"31FA0099"} << "FA" << "31FA0100";
        *row("the longer series leaves it") << backend << "A\nA0" << QStringList{"31FA0099"} << "FA0" << "31FA000001";
        *row("letters after the series are no counter") << backend << "A\nA1B" << QStringList{"31FA1B00004", "31FA00002"} << "FA" << "31FA00003";
        *row("scheduled run without a series line") << backend << "1" << QStringList{"31F100003", "31F00007"} << "F" << "31F00008";
    }
}

// Series whose numbers look alike ("A" and "A1", "1" and "10", "A" and "a") each count their own,
// read with the configured series, also once a counter has grown past five digits.
void tst_DocumentNumbers::seriesToldApart()
{
    QFETCH(QString, backend);
    QFETCH(QString, lines);
    QFETCH(QStringList, keys);
    QFETCH(QString, serie);
    QFETCH(QString, next);
    QV_REQUIRE_BACKEND(backend);
    DataBackend data(backend);
    auto db = withKeys(data, keys);
    // GetInvoicingID() receives no list of series, only the connection, so it reads them from this
    // table. The other tests do not create it, and numbering has to work without it as well.
    db->execSQL(QStringLiteral("CREATE TABLE CONFIGURACION (Series TEXT)"));
    db->execSQL(QStringLiteral("INSERT INTO CONFIGURACION (Series) VALUES (:s)"), {{QStringLiteral("s"), lines}});
    QCOMPARE(GetInvoicingID(*db, QStringLiteral("INGRESOS"), QStringLiteral("ID_INGRESOS"), serie,
                            QDateTime(QDate(2031, 3, 4), QTime(10, 0))),
             next);
}

void tst_DocumentNumbers::fullCounterWidens_data()
{
    qv::test::addBackendColumn();
    for (const QString &backend : qv::test::backends())
        QTest::newRow(qPrintable(backend)) << backend;
}

void tst_DocumentNumbers::fullCounterWidens()
{
    QFETCH(QString, backend);
    QV_REQUIRE_BACKEND(backend);
    DataBackend data(backend);
    auto db = withKeys(data, {QStringLiteral("31A99998"), QStringLiteral("31A99999")});
    const QDateTime when(QDate(2031, 6, 1), QTime(9, 0));
    const QString next = GetInvoicingID(*db, QStringLiteral("INGRESOS"), QStringLiteral("ID_INGRESOS"), QStringLiteral("A"), when);
    QCOMPARE(next, QStringLiteral("31A100000"));
    // The second call sees the widened number only once it is stored. As text 31A100000 sorts
    // before 31A99999, so this also proves that the longer key is taken as the highest.
    db->execSQL(QStringLiteral("INSERT INTO INGRESOS (ID_INGRESOS) VALUES (:k)"), {{QStringLiteral("k"), next}});
    QCOMPARE(GetInvoicingID(*db, QStringLiteral("INGRESOS"), QStringLiteral("ID_INGRESOS"), QStringLiteral("A"), when),
             QStringLiteral("31A100001"));
}

void tst_DocumentNumbers::draftsNeverCollide_data()
{
    qv::test::addBackendColumn();
    for (const QString &backend : qv::test::backends())
        QTest::newRow(qPrintable(backend)) << backend;
}

void tst_DocumentNumbers::draftsNeverCollide()
{
    QFETCH(QString, backend);
    QV_REQUIRE_BACKEND(backend);
    DataBackend data(backend);
    auto db = withKeys(data, {});
    // The draft stem is derived from the date and time, so a fixed instant makes every call start
    // from the same stem, bxxk.
    const QDateTime midnight(QDate(2031, 1, 2), QTime(0, 0));
    QSet<QString> seen;
    // More drafts of the same instant than there are fifth letters: every one is new.
    for (int i = 0; i < 30; ++i) {
        const QString draft = GetInvoicingID(*db, QStringLiteral("INGRESOS"), QStringLiteral("ID_INGRESOS"),
                                             QStringLiteral("Borr"), midnight);
        // Ten characters are "Borr-" (5), the stem (4) and one closing letter.
        QCOMPARE(draft.size(), 10);
        QVERIFY(draft.startsWith(QLatin1String("Borr-")));
        // The 26 letters a to z must all be used up before the stem may change; from the 27th
        // draft on, only the prefix and the length are fixed.
        if (i < 26)
            QVERIFY2(draft.startsWith(QLatin1String("Borr-bxxk")), qPrintable(draft));
        QVERIFY(!seen.contains(draft));
        seen.insert(draft);
        // Storing the draft is what marks it as taken. Without the insert a later call could
        // return the same code.
        db->execSQL(QStringLiteral("INSERT INTO INGRESOS (ID_INGRESOS) VALUES (:k)"), {{QStringLiteral("k"), draft}});
    }
}

void tst_DocumentNumbers::serverDate()
{
    DataBackend data(QStringLiteral("sqlite"));
    auto db = data.connect();
    // Less than two seconds before the new year, so rounding up or a shift to a later time zone
    // would show as a different day and year.
    const QDateTime fixed(QDate(2031, 12, 31), QTime(23, 59, 58, 500));
    db->setServerClock([fixed] { return fixed; });
    QCOMPARE(GetServerDateTime(*db), fixed);
    QCOMPARE(GetServerDate(*db), QDateTime(QDate(2031, 12, 31), QTime(0, 0)));
    // The date comes from the fixed clock of one connection and the number from a second one with
    // an empty table, which lives until the comparison is done.
    QCOMPARE(GetInvoicingID(*withKeys(data, {}), QStringLiteral("INGRESOS"), QStringLiteral("ID_INGRESOS"), QStringLiteral("A"),
                            GetServerDate(*db)),
             QStringLiteral("31A00001"));
}

// A read-only query takes every lock a SELECT may call for, on the series' very name too, and
// keeps it while it runs: another installation numbers in the series without waiting on it.
void tst_DocumentNumbers::readOnlyQueryCannotHoldTheSeries()
{
    QV_REQUIRE_PG();
    DataBackend data(QStringLiteral("postgresql"));
    auto db = withSeriesRows(data);
    // pg_locks covers the whole server, so the count is narrowed to this database; locks held
    // elsewhere would upset the expected 2.
    const QString advisoryLocks = QStringLiteral("SELECT COUNT(*) FROM pg_locks WHERE locktype = 'advisory' AND granted AND "
                                                 "database = (SELECT oid FROM pg_database WHERE datname = current_database())");
    // The reader needs a connection of its own, since its query blocks for as long as it runs. The
    // parameters are copied into the thread.
    std::thread reader([params = data.params()] {
        qv::data::Connection c;
        c.open(params);
        qv::data::Query q(&c);
        // Takes one exclusive lock on the hash of the series' name and one shared lock on the key
        // next to it, then sleeps for 20 seconds so that both stay held during the numbering.
        q.setSQL(QStringLiteral("SELECT pg_advisory_lock(hashtext('INGRESOS|31A')), pg_advisory_lock_shared(hashtext('INGRESOS|31A') + 1), "
                                "pg_sleep(20)"));
        try {
            // The timeout is longer than the sleep, so it does not end the query and free the
            // locks early.
            qv::data::openReadOnly(q, {.timeoutMs = 30000});
        } catch (const qv::data::DatabaseError &) {
        }
        c.close();
    });
    // Runs on every way out, also when a failed check returns early. Destroying a thread that has
    // not been joined would end the whole program.
    const auto stopReader = qScopeGuard([&] {
        // The rollback comes first because PostgreSQL refuses further statements in a transaction
        // that has failed, and the cancel below is one.
        if (db->inTransaction())
            db->rollback();
        // The text of this statement contains pg_sleep(20) as well, so its own session is left out
        // by pid. Cancelling ends the sleep with an error that the reader catches, and join() does
        // not have to wait the 20 seconds.
        db->selectValue(QStringLiteral("SELECT COUNT(pg_cancel_backend(pid)) FROM pg_stat_activity WHERE pid <> pg_backend_pid() "
                                       "AND query LIKE '%pg_sleep(20)%' AND datname = current_database()"));
        reader.join();
    });
    // Numbering may start only when both locks are really held; otherwise the test could pass
    // without any contention.
    QTRY_COMPARE_WITH_TIMEOUT(count(*db, advisoryLocks), 2, 20000);
    db->startTransaction();
    // Applies to this transaction only. If numbering had to wait for one of the reader's locks, it
    // would fail after a second instead of passing late.
    db->execSQL(QStringLiteral("SET LOCAL lock_timeout = '1s'"));
    const QDateTime when(QDate(2031, 3, 4), QTime(10, 0));
    QString number;
    try {
        number = GetInvoicingID(*db, QStringLiteral("INGRESOS"), QStringLiteral("ID_INGRESOS"), QStringLiteral("A"), when);
    } catch (const qv::data::DatabaseError &e) {
        QFAIL(qPrintable(e.message()));
    }
    QCOMPARE(number, QStringLiteral("31A00001"));
    db->commit();
}

// Two installations numbering in one series: the second waits until the first commits, then
// takes the number after it.
void tst_DocumentNumbers::seriesNumbersOneAtATime()
{
    QV_REQUIRE_PG();
    DataBackend data(QStringLiteral("postgresql"));
    auto first = withSeriesRows(data);
    const QDateTime when(QDate(2031, 3, 4), QTime(10, 0));
    // Numbering and inserting belong in one transaction: the lock on the series must last until
    // the row is committed, or another session could read the same highest number.
    const auto number = [&when](qv::data::Connection &db) {
        const QString id = GetInvoicingID(db, QStringLiteral("INGRESOS"), QStringLiteral("ID_INGRESOS"), QStringLiteral("A"), when);
        db.execSQL(QStringLiteral("INSERT INTO INGRESOS (ID_INGRESOS) VALUES (:k)"), {{QStringLiteral("k"), id}});
        return id;
    };
    // Left open on purpose until the commit below, so that the second session meets a series in
    // use.
    first->startTransaction();
    QCOMPARE(number(*first), QStringLiteral("31A00001"));
    QString secondNumber;
    QString secondFailure;
    // The thread makes no checks itself; it leaves its number or its error message in the two
    // strings, which are read only after join().
    std::thread second([&, params = data.params()] {
        qv::data::Connection db;
        db.open(params);
        try {
            db.startTransaction();
            secondNumber = number(db);
            db.commit();
        } catch (const qv::data::DatabaseError &e) {
            secondFailure = e.message();
        }
        db.close();
    });
    // The rollback must precede the join: the second session may be waiting for the first one's
    // lock, and joining while that is held would never return. On the normal path the thread is
    // already joined, hence joinable().
    const auto joinSecond = qScopeGuard([&] {
        if (first->inTransaction())
            first->rollback();
        if (second.joinable())
            second.join();
    });
    // Watched from a session of its own: a transaction sees the activity as it first read it.
    auto watcher = data.connect();
    // Exactly one session waiting for a lock shows that the second is blocked. Committing before
    // this point would let it run without ever having waited.
    QTRY_COMPARE_WITH_TIMEOUT(count(*watcher, QStringLiteral("SELECT COUNT(*) FROM pg_stat_activity WHERE datname = current_database() "
                                                             "AND wait_event_type = 'Lock'")),
                              1, 20000);
    first->commit();
    second.join();
    QVERIFY2(secondFailure.isEmpty(), qPrintable(secondFailure));
    QCOMPARE(secondNumber, QStringLiteral("31A00002"));
    // The first transaction has ended, so this count sees the rows of both sessions.
    QCOMPARE(count(*first, QStringLiteral("SELECT COUNT(DISTINCT ID_INGRESOS) FROM INGRESOS")), 2);
}

void tst_DocumentNumbers::readOnlyQueryCannotLockTheSeries_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<bool>("refused");
    QTest::newRow("plain read") << QStringLiteral("SELECT Clave FROM QV_SERIES_BLOQUEO") << false;
    QTest::newRow("FOR UPDATE") << QStringLiteral("SELECT * FROM QV_SERIES_BLOQUEO FOR UPDATE") << true;
    QTest::newRow("FOR NO KEY UPDATE") << QStringLiteral("SELECT * FROM QV_SERIES_BLOQUEO FOR NO KEY UPDATE") << true;
    QTest::newRow("FOR SHARE") << QStringLiteral("SELECT Clave FROM QV_SERIES_BLOQUEO FOR SHARE") << true;
    QTest::newRow("FOR KEY SHARE") << QStringLiteral("SELECT Clave FROM QV_SERIES_BLOQUEO FOR KEY SHARE") << true;
}

// The series' rows are there to be read; a read-only query locking one is refused.
void tst_DocumentNumbers::readOnlyQueryCannotLockTheSeries()
{
    QFETCH(QString, sql);
    QFETCH(bool, refused);
    QV_REQUIRE_PG();
    DataBackend data(QStringLiteral("postgresql"));
    auto db = withSeriesRows(data);
    db->startTransaction();
    // The number itself is not used. The call leaves a row in QV_SERIES_BLOQUEO, and the commit
    // keeps it, so the plain read below finds one record and the locking reads have something to
    // lock.
    GetInvoicingID(*db, QStringLiteral("INGRESOS"), QStringLiteral("ID_INGRESOS"), QStringLiteral("A"));
    db->commit();
    qv::data::Query q(db.get());
    q.setSQL(sql);
    if (refused) {
        // openReadOnly() has to throw for each of the four row-lock clauses, the weakest, FOR KEY
        // SHARE, included.
        QVERIFY_THROWS_EXCEPTION(qv::data::DatabaseError, qv::data::openReadOnly(q));
    } else {
        qv::data::openReadOnly(q);
        QCOMPARE(q.recordCount(), 1);
    }
}

QTEST_GUILESS_MAIN(tst_DocumentNumbers)
#include "tst_documentnumbers.moc"
