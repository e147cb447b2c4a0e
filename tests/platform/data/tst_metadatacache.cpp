/*
 * Checks when a value read from the database is kept and when it is read again. A reader that
 * counts its calls is passed to the cache while the table is changed underneath: an answer of
 * 'uno' after the update shows a kept value, 'dos' a fresh read, and the count confirms it. Values
 * can be dropped by forgetting them, by opening the connection again, by a schema change or by a
 * counter table that moves. Some cases run on each backend offered, others on SQLite alone.
 */
#include "databackend.h"

#include "platform/data/databaseerror.h"
#include "platform/data/metadatacache.h"

#include <QTest>

using namespace qv::data;
using qv::test::DataBackend;

class tst_MetadataCache : public QObject
{
    Q_OBJECT
private slots:
    void readOnceUntilChanged_data();
    void readOnceUntilChanged();
    void anotherInstallationsSchemaChange();
    void failedReadKeepsNothing();
    void readAgainWhenTheCounterMoves_data();
    void readAgainWhenTheCounterMoves();
};

namespace {

// What a table holds, and how many times it was read.
struct Reader
{
    // Held by reference, so the connection must outlive the reader. Closing and opening it again
    // is fine, as the object stays the same.
    Connection &connection;
    int reads = 0;
    QString operator()()
    {
        // Counted before the query, so a read that fails would count too.
        ++reads;
        return connection.selectValue(QStringLiteral("SELECT Nombre FROM T")).toString();
    }
};

// A fresh database of one backend with T holding "uno".
std::unique_ptr<Connection> withTable(const DataBackend &db)
{
    auto c = db.connect();
    c->execSQL(QStringLiteral("CREATE TABLE T (Nombre VARCHAR(20))"));
    c->execSQL(QStringLiteral("INSERT INTO T VALUES ('uno')"));
    return c;
}

QString cached(Connection &c, Reader &reader)
{
    // The lambda holds the reader by reference: the count rises in the caller's object, and only
    // when the cache really asks.
    return MetadataCache::of(c).value<QString>(QStringLiteral("T"), [&reader] { return reader(); });
}

} // namespace

// Two rows for each backend, one for each way of dropping what was kept.
void tst_MetadataCache::readOnceUntilChanged_data()
{
    qv::test::addBackendColumn();
    QTest::addColumn<bool>("openAgain");
    for (const QString &b : qv::test::backends()) {
        QTest::addRow("%s, forgotten", qPrintable(b)) << b << false;
        QTest::addRow("%s, opened again", qPrintable(b)) << b << true;
    }
}

void tst_MetadataCache::readOnceUntilChanged()
{
    QFETCH(QString, backend);
    QFETCH(bool, openAgain);
    QV_REQUIRE_BACKEND(backend);
    DataBackend db(backend);
    auto c = withTable(db);
    Reader reader{*c};
    QCOMPARE(cached(*c, reader), QStringLiteral("uno"));
    c->execSQL(QStringLiteral("UPDATE T SET Nombre = 'dos'"));
    // The old name is the right answer here: a change of data, even through the same connection,
    // does not make the cache read again.
    QCOMPARE(cached(*c, reader), QStringLiteral("uno"));
    QCOMPARE(reader.reads, 1);
    // Kept by key and by type.
    QCOMPARE(MetadataCache::of(*c).value<int>(QStringLiteral("T"), [] { return 7; }), 7);
    QCOMPARE(MetadataCache::of(*c).value<QString>(QStringLiteral("U"), [] { return QStringLiteral("u"); }), QStringLiteral("u"));

    if (openAgain) {
        // Copied before closing, so that opening again does not depend on what a closed connection
        // still holds.
        const ConnectionParams params = c->params();
        c->close();
        c->open(params);
    } else {
        MetadataCache::of(*c).forget();
    }
    QCOMPARE(cached(*c, reader), QStringLiteral("dos"));
    QCOMPARE(reader.reads, 2);
}

// A column added by another installation changes the schema SQLite reports: read anew.
void tst_MetadataCache::anotherInstallationsSchemaChange()
{
    DataBackend db(QStringLiteral("sqlite"));
    auto c = withTable(db);
    Reader reader{*c};
    QCOMPARE(cached(*c, reader), QStringLiteral("uno"));
    auto other = db.connect();
    // Data changed by a second connection goes unnoticed as well; only the ALTER TABLE further
    // down brings a new read.
    other->execSQL(QStringLiteral("UPDATE T SET Nombre = 'dos'"));
    QCOMPARE(cached(*c, reader), QStringLiteral("uno"));
    other->execSQL(QStringLiteral("ALTER TABLE T ADD Web VARCHAR(20)"));
    QCOMPARE(cached(*c, reader), QStringLiteral("dos"));
    QCOMPARE(reader.reads, 2);
}

// The first read throws and the second succeeds. The error must come out of value() and leave no
// entry behind, so the next call asks the reader again, which makes two reads.
void tst_MetadataCache::failedReadKeepsNothing()
{
    DataBackend db(QStringLiteral("sqlite"));
    auto c = db.connect();
    int reads = 0;
    const auto read = [&reads]() -> QString {
        if (++reads == 1)
            throw DatabaseError(QStringLiteral("no se pudo leer"));
        return QStringLiteral("leído");
    };
    QVERIFY_THROWS_EXCEPTION(DatabaseError, MetadataCache::of(*c).value<QString>(QStringLiteral("T"), read));
    QCOMPARE(MetadataCache::of(*c).value<QString>(QStringLiteral("T"), read), QStringLiteral("leído"));
    QCOMPARE(reads, 2);
}

void tst_MetadataCache::readAgainWhenTheCounterMoves_data()
{
    qv::test::addBackendColumn();
    for (const QString &b : qv::test::backends())
        QTest::newRow(qPrintable(b)) << b;
}

// Kept while the table's counter stays; read again once another session moves it, and at every
// call where there is no counter to go by.
void tst_MetadataCache::readAgainWhenTheCounterMoves()
{
    QFETCH(QString, backend);
    QV_REQUIRE_BACKEND(backend);
    DataBackend db(backend);
    auto c = withTable(db);
    Reader reader{*c};
    const auto kept = [&] { return MetadataCache::of(*c).valueWhileUnchanged<QString>(QStringLiteral("T"), [&reader] { return reader(); }); };
    QCOMPARE(kept(), QStringLiteral("uno"));
    QCOMPARE(kept(), QStringLiteral("uno"));
    QCOMPARE(reader.reads, 2); // no counter table yet

    c->execSQL(QStringLiteral("CREATE TABLE QV_CAMBIOS (Tabla VARCHAR(63) PRIMARY KEY, Cambio INTEGER)"));
    c->execSQL(QStringLiteral("INSERT INTO QV_CAMBIOS VALUES ('T', 0)"));
    // Third read: the value is now stored together with counter 0.
    QCOMPARE(kept(), QStringLiteral("uno"));
    auto other = db.connect();
    other->execSQL(QStringLiteral("UPDATE T SET Nombre = 'dos'"));
    // The row has changed but the counter has not, so the old value is still given. Writers have
    // to move the counter for others to notice.
    QCOMPARE(kept(), QStringLiteral("uno"));
    QCOMPARE(reader.reads, 3);
    // From 0 to 1: the next call reads for the fourth time, and the one after it is served from
    // the cache.
    other->execSQL(QStringLiteral("UPDATE QV_CAMBIOS SET Cambio = Cambio + 1"));
    QCOMPARE(kept(), QStringLiteral("dos"));
    QCOMPARE(kept(), QStringLiteral("dos"));
    QCOMPARE(reader.reads, 4);
}

QTEST_GUILESS_MAIN(tst_MetadataCache)
#include "tst_metadatacache.moc"
