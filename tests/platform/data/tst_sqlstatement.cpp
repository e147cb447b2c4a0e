#include "platform/data/sqlstatement.h"

#include <QTest>

using qv::data::SqlStatement;

class tst_SqlStatement : public QObject
{
    Q_OBJECT
private slots:
    void markers_data();
    void markers();
};

void tst_SqlStatement::markers_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("positional");
    QTest::addColumn<QStringList>("markers");
    QTest::addColumn<QStringList>("names");

    QTest::newRow("plain") << "SELECT * FROM T WHERE A = :A AND B = :b_2"
                           << "SELECT * FROM T WHERE A = ? AND B = ?" << QStringList{"A", "b_2"} << QStringList{"A", "b_2"};
    QTest::newRow("repeated") << "SELECT :x, :X, :y" << "SELECT ?, ?, ?" << QStringList{"x", "X", "y"}
                              << QStringList{"x", "y"};
    QTest::newRow("in literal") << "SELECT ':no', 'it''s :no' FROM T WHERE C = :si"
                                << "SELECT ':no', 'it''s :no' FROM T WHERE C = ?" << QStringList{"si"} << QStringList{"si"};
    QTest::newRow("cast") << "SELECT :v::text" << "SELECT ?::text" << QStringList{"v"} << QStringList{"v"};
    QTest::newRow("comments") << "SELECT 1 -- :a\n/* :b */ , :c" << "SELECT 1 -- :a\n/* :b */ , ?"
                              << QStringList{"c"} << QStringList{"c"};
    QTest::newRow("quoted name") << "SELECT \"a:b\" FROM T WHERE [x:y] = :z" << "SELECT \"a:b\" FROM T WHERE [x:y] = ?"
                                 << QStringList{"z"} << QStringList{"z"};
    QTest::newRow("accented name") << "UPDATE T SET Año = :Año" << "UPDATE T SET Año = ?" << QStringList{"Año"}
                                   << QStringList{"Año"};
    QTest::newRow("time literal untouched") << "SELECT '10:20:30'" << "SELECT '10:20:30'" << QStringList{} << QStringList{};
}

void tst_SqlStatement::markers()
{
    QFETCH(QString, sql);
    QFETCH(QString, positional);
    QFETCH(QStringList, markers);
    QFETCH(QStringList, names);
    const SqlStatement s(sql);
    QCOMPARE(s.positionalSql(), positional);
    QCOMPARE(s.markers(), markers);
    QCOMPARE(s.paramNames(), names);
}

QTEST_GUILESS_MAIN(tst_SqlStatement)
#include "tst_sqlstatement.moc"
