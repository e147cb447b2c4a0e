/*
 * Checks how SqlStatement turns a query with :name markers into the text a driver takes. markers()
 * runs once for each row of markers_data() and compares four results of one parsed statement: the
 * text with ? marks, the text with $1, $2 and so on, the list of markers and the list of distinct
 * names. valuesInOrder() then checks that values given by name come out in marker order.
 */
#include "platform/data/sqlstatement.h"

#include <QTest>

using qv::data::SqlStatement;

class tst_SqlStatement : public QObject
{
    Q_OBJECT
private slots:
    void markers_data();
    void markers();
    void valuesInOrder();
};

void tst_SqlStatement::markers_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("positional");
    QTest::addColumn<QString>("numbered");
    QTest::addColumn<QStringList>("markers");
    QTest::addColumn<QStringList>("names");

    QTest::newRow("plain") << "SELECT * FROM T WHERE A = :A AND B = :b_2" << "SELECT * FROM T WHERE A = ? AND B = ?"
                           << "SELECT * FROM T WHERE A = $1 AND B = $2" << QStringList{"A", "b_2"} << QStringList{"A", "b_2"};
    // The marker list has one entry for each occurrence as written, so :x and :X take $1 and $2.
    // The name list ignores case and keeps the first spelling, so it holds only x and y.
    QTest::newRow("repeated") << "SELECT :x, :X, :y" << "SELECT ?, ?, ?" << "SELECT $1, $2, $3" << QStringList{"x", "X", "y"}
                              << QStringList{"x", "y"};
    // The doubled quote in it''s must not end the literal, or the :no after it would count as a
    // marker and :si would become $2.
    QTest::newRow("in literal") << "SELECT ':no', 'it''s :no' FROM T WHERE C = :si"
                                << "SELECT ':no', 'it''s :no' FROM T WHERE C = ?"
                                << "SELECT ':no', 'it''s :no' FROM T WHERE C = $1" << QStringList{"si"} << QStringList{"si"};
    // The double colon is a cast, so text must not be read as a second marker.
    QTest::newRow("cast") << "SELECT :v::text" << "SELECT ?::text" << "SELECT $1::text" << QStringList{"v"} << QStringList{"v"};
    QTest::newRow("comments") << "SELECT 1 -- :a\n/* :b */ , :c" << "SELECT 1 -- :a\n/* :b */ , ?"
                              << "SELECT 1 -- :a\n/* :b */ , $1" << QStringList{"c"} << QStringList{"c"};
    QTest::newRow("quoted name") << "SELECT \"a:b\" FROM T WHERE [x:y] = :z" << "SELECT \"a:b\" FROM T WHERE [x:y] = ?"
                                 << "SELECT \"a:b\" FROM T WHERE [x:y] = $1" << QStringList{"z"} << QStringList{"z"};
    QTest::newRow("accented name") << "UPDATE T SET Año = :Año" << "UPDATE T SET Año = ?" << "UPDATE T SET Año = $1"
                                   << QStringList{"Año"} << QStringList{"Año"};
    QTest::newRow("time literal untouched") << "SELECT '10:20:30'" << "SELECT '10:20:30'" << "SELECT '10:20:30'"
                                            << QStringList{} << QStringList{};
    // The tenth marker needs two digits, so a counter of one character would fail at :j.
    QTest::newRow("ten and more") << "SELECT :a,:b,:c,:d,:e,:f,:g,:h,:i,:j" << "SELECT ?,?,?,?,?,?,?,?,?,?"
                                  << "SELECT $1,$2,$3,$4,$5,$6,$7,$8,$9,$10"
                                  << QStringList{"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"}
                                  << QStringList{"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"};
}

void tst_SqlStatement::markers()
{
    QFETCH(QString, sql);
    QFETCH(QString, positional);
    QFETCH(QString, numbered);
    QFETCH(QStringList, markers);
    QFETCH(QStringList, names);
    const SqlStatement s(sql);
    QCOMPARE(s.positionalSql(), positional);
    QCOMPARE(s.numberedSql(), numbered);
    QCOMPARE(s.markers(), markers);
    QCOMPARE(s.paramNames(), names);
}

void tst_SqlStatement::valuesInOrder()
{
    // One value a marker, found by name in any case; a name without a value is NULL.
    const SqlStatement s(QStringLiteral("SELECT :a, :B, :a, :falta"));
    // Four markers give four values: 1 from A, dos from b, 1 once more and an invalid QVariant for
    // :falta.
    const QVariantList values = s.valuesInOrder({{QStringLiteral("A"), 1}, {QStringLiteral("b"), QStringLiteral("dos")}});
    QCOMPARE(values, (QVariantList{1, QStringLiteral("dos"), 1, QVariant()}));
}

QTEST_GUILESS_MAIN(tst_SqlStatement)
#include "tst_sqlstatement.moc"
