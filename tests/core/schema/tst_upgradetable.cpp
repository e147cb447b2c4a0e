/*
 * Checks the table of schema upgrades for both database backends, from the raw SQL text to the
 * rows that remain to be run. Each test takes its cases from the function of the same name ending
 * in _data, which QtTest calls first, and builds its table afresh with forBackend, so no state
 * passes between tests. The expected version numbers come from the helpers in schemaversions.h,
 * while dates, statement counts and token translations are written out here. No database is
 * opened: the tests look only at the text and the order of the statements.
 */
#include "core/schema/upgradetable.h"
#include "schemaversions.h"

#include <QTest>

using qv::schema::Backend;
using qv::schema::UpgradeTable;

class tst_UpgradeTable : public QObject
{
    Q_OBJECT

private slots:
    void splitStatements_data();
    void splitStatements();
    void versionsInOrder_data();
    void versionsInOrder();
    void pendingRows_data();
    void pendingRows();
    void statementCounts_data();
    void statementCounts();
    void expandTokens_data();
    void expandTokens();
    void noTokenLeft_data();
    void noTokenLeft();
};

// A semicolon ends a statement only as the last character of its line, and every kind of line
// ending comes out as LF. Each statement after the first starts with two line feeds, so "A;\nB;"
// gives "A;" and "\n\nB;".
void tst_UpgradeTable::splitStatements_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QStringList>("statements");

    QTest::newRow("one") << "UPDATE T SET A = 1;" << QStringList{"UPDATE T SET A = 1;"};
    QTest::newRow("two, LF") << "A;\nB;" << QStringList{"A;", "\n\nB;"};
    QTest::newRow("CR LF and CR") << "A;\r\nB\r\nC;\rD;" << QStringList{"A;", "\n\nB\nC;", "\n\nD;"};
    QTest::newRow("multi-line statement") << "CREATE TABLE T (\n  A int\n);" << QStringList{"CREATE TABLE T (\n  A int\n);"};
    QTest::newRow("semicolon inside a line") << "SELECT ';' AS A\nFROM T;" << QStringList{"SELECT ';' AS A\nFROM T;"};
    // The blank keeps the semicolon from being the last character of the line, so the first split
    // comes after "B;" and both lines stay one statement.
    QTest::newRow("trailing blank after semicolon") << "A; \nB;" << QStringList{"A; \nB;"};
    // Text without a closing semicolon is dropped, here the final "B".
    QTest::newRow("text after the last one") << "A;\nB" << QStringList{"A;"};
    QTest::newRow("empty") << "" << QStringList{};
}

void tst_UpgradeTable::splitStatements()
{
    QFETCH(QString, sql);
    QFETCH(QStringList, statements);
    QCOMPARE(UpgradeTable::splitStatements(sql), statements);
}

void tst_UpgradeTable::versionsInOrder_data()
{
    QTest::addColumn<Backend>("backend");
    QTest::newRow("SQLite") << Backend::SQLite;
    QTest::newRow("PostgreSQL") << Backend::PostgreSQL;
}

// Compares the whole list of versions, so a missing, repeated or misplaced row fails, not just a
// wrong last one.
void tst_UpgradeTable::versionsInOrder()
{
    QFETCH(Backend, backend);
    const UpgradeTable table = UpgradeTable::forBackend(backend);
    QList<int> versions;
    for (const auto &row : table.rows()) {
        versions << row.version;
        QVERIFY2(row.fecha.isValid(), qPrintable(QString::number(row.version)));
    }
    QCOMPARE(versions, qv::test::schema::upgradeVersions());
    QCOMPARE(table.lastVersion(), qv::test::schema::lastVersion());
    QCOMPARE(table.rows().first().fecha, QDate(2011, 6, 1));
    // The date of the newest row is fixed here, so appending a version to the table means changing
    // this line too.
    QCOMPARE(table.rows().last().fecha, QDate(2026, 12, 18));
}

// Only a stored version that is itself in the table has rows pending. Where count is 0, the value
// in first is a filler that pendingRows does not read.
void tst_UpgradeTable::pendingRows_data()
{
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("count");

    using namespace qv::test::schema;
    const QList<int> versions = upgradeVersions();
    const int last = lastVersion();
    const int beforeLast = versions.at(versions.size() - 2);
    QTest::newRow("13 runs 14 to the last") << 13 << 14 << int(versionsAfter(13).size());
    QTest::newRow("62 runs 63 to the last") << 62 << 63 << int(versionsAfter(62).size());
    QTest::newRow("the one before the last runs only the last") << beforeLast << last << 1;
    // The table has no 17, so the row after 16 is 18; the next row is found by position, not by
    // adding one.
    QTest::newRow("16 skips the missing 17") << 16 << 18 << int(versionsAfter(16).size());
    QTest::newRow("the last runs nothing") << last << 0 << 0;
    QTest::newRow("0: no version column") << 0 << 0 << 0;
    QTest::newRow("12 is below the table") << 12 << 0 << 0;
    QTest::newRow("17 does not exist") << 17 << 0 << 0;
    QTest::newRow("above the table") << last + 1 << 0 << 0;
    QTest::newRow("negative") << -1 << 0 << 0;
}

// Checks that pendingRows and nextRow agree on where to go on from a stored version. The result of
// nextRow may be dereferenced only when something is pending, as it tests false otherwise.
void tst_UpgradeTable::pendingRows()
{
    QFETCH(int, stored);
    QFETCH(int, first);
    QFETCH(int, count);
    const UpgradeTable table = UpgradeTable::forBackend(Backend::SQLite);
    const auto rows = table.pendingRows(stored);
    QCOMPARE(rows.size(), count);
    if (count) {
        QCOMPARE(rows.first().version, first);
        QCOMPARE(rows.last().version, qv::test::schema::lastVersion());
        QCOMPARE(table.nextRow(stored)->version, first);
    } else {
        QVERIFY(!table.nextRow(stored));
    }
}

void tst_UpgradeTable::statementCounts_data()
{
    QTest::addColumn<Backend>("backend");
    QTest::addColumn<int>("version");
    QTest::addColumn<int>("count");

    for (Backend b : {Backend::SQLite, Backend::PostgreSQL}) {
        const char *name = b == Backend::SQLite ? "SQLite" : "PostgreSQL";
        QTest::addRow("%s 13", name) << b << 13 << 6;
        // One statement for the series, 7 for the BICs, one for the bank table and 257 for the
        // banks: 1 + 7 + 1 + 257 = 266.
        QTest::addRow("%s 21: series, 7 BICs, bank table, 257 banks", name) << b << 21 << 266;
        QTest::addRow("%s 24", name) << b << 24 << 33;
        QTest::addRow("%s 63", name) << b << 63 << 1;
    }
    // Register numbers widened (PostgreSQL only) and the generation offset added (both).
    QTest::newRow("PostgreSQL 64") << Backend::PostgreSQL << 64 << 5;
    QTest::newRow("SQLite 64") << Backend::SQLite << 64 << 1;
    // The password column widened for its salted hash (a no-op on SQLite).
    QTest::newRow("PostgreSQL 65") << Backend::PostgreSQL << 65 << 1;
    // A version with nothing to do must still have its row: an absent one would end in the QFAIL
    // of statementCounts instead of counting 0.
    QTest::newRow("SQLite 65") << Backend::SQLite << 65 << 0;
    // SQLite keeps no declared widths: the widening versions have nothing to do there.
    QTest::newRow("PostgreSQL 47") << Backend::PostgreSQL << 47 << 2;
    QTest::newRow("SQLite 47") << Backend::SQLite << 47 << 0;
    QTest::newRow("PostgreSQL 55") << Backend::PostgreSQL << 55 << 5;
    QTest::newRow("SQLite 55") << Backend::SQLite << 55 << 0;
    QTest::newRow("PostgreSQL 56: the secrets widened") << Backend::PostgreSQL << 56 << 2;
    QTest::newRow("SQLite 56") << Backend::SQLite << 56 << 0;
}

// The return after the comparison keeps a found version away from QFAIL, so a version number that
// is not in the table fails instead of passing unchecked.
void tst_UpgradeTable::statementCounts()
{
    QFETCH(Backend, backend);
    QFETCH(int, version);
    QFETCH(int, count);
    const UpgradeTable table = UpgradeTable::forBackend(backend);
    for (const auto &row : table.rows()) {
        if (row.version == version) {
            QCOMPARE(row.statements().size(), count);
            return;
        }
    }
    QFAIL("version not in the table");
}

void tst_UpgradeTable::expandTokens_data()
{
    QTest::addColumn<QString>("neutral");
    QTest::addColumn<QString>("sqlite");
    QTest::addColumn<QString>("postgres");

    QTest::newRow("sized text") << "ALTER TABLE T ADD A $text(11);" << "ALTER TABLE T ADD A VARCHAR(11);"
                                << "ALTER TABLE T ADD A VARCHAR(11);";
    QTest::newRow("types") << "$text $int $float $bool $datetime $blob"
                           << "TEXT INTEGER FLOAT BOOLEAN DATETIME BLOB"
                           << "TEXT INTEGER DOUBLE PRECISION BOOLEAN TIMESTAMP(3) BYTEA";
    QTest::newRow("values") << "SET A = $true, B = $false, C = 'x' || $nl;" << "SET A = TRUE, B = FALSE, C = 'x' || char(10);"
                            << "SET A = TRUE, B = FALSE, C = 'x' || chr(10);";
    // A token must match as a whole word: $integer is not $int followed by "eger", so it stays as
    // it is, dollar sign included.
    QTest::newRow("a word that only starts like a type") << "$integer" << "$integer" << "$integer";
    // On SQLite the entry vanishes together with its line break. The type inside $alter is written
    // without its own dollar sign and is still translated.
    QTest::newRow("column type change") << "$alter(T, A, text(50));\nX;" << "X;" << "ALTER TABLE T ALTER COLUMN A TYPE VARCHAR(50);\nX;";
    // A marked line loses its marker on the database it names and disappears whole on the other;
    // unmarked lines go to both.
    QTest::newRow("one database only") << "@pg A;\n@sqlite B;\nC;" << "B;\nC;" << "A;\nC;";
}

void tst_UpgradeTable::expandTokens()
{
    QFETCH(QString, neutral);
    QFETCH(QString, sqlite);
    QFETCH(QString, postgres);
    QCOMPARE(qv::schema::expandTokens(neutral, Backend::SQLite), sqlite);
    QCOMPARE(qv::schema::expandTokens(neutral, Backend::PostgreSQL), postgres);
}

void tst_UpgradeTable::noTokenLeft_data()
{
    versionsInOrder_data();
}

// Looks for leftover markers in the real table, after expansion. A dollar sign fails wherever it
// stands, even inside a quoted SQL text.
void tst_UpgradeTable::noTokenLeft()
{
    QFETCH(Backend, backend);
    const UpgradeTable table = UpgradeTable::forBackend(backend);
    for (const auto &row : table.rows()) {
        QVERIFY2(!row.sql.contains(QLatin1Char('$')), qPrintable(row.sql));
        QVERIFY2(!row.sql.contains(u"@pg") && !row.sql.contains(u"@sqlite"), qPrintable(row.sql));
        // A bare ";" has size 1 and is refused. Trimming comes first because the line feeds in
        // front of later statements would hide it.
        for (const QString &statement : row.statements())
            QVERIFY2(statement.trimmed().size() > 1, qPrintable(QString::number(row.version)));
    }
}

QTEST_GUILESS_MAIN(tst_UpgradeTable)
#include "tst_upgradetable.moc"
