/*
 * Runs a report template that carries its own SQL query against a small sales table, once for each
 * test backend. The query's two parameters come from fields of an in-memory data set bound to the
 * report by name. One test compares the printed text, the other checks that a writing query makes
 * prepare() throw and leaves the table untouched. Each test fills the table, then loads the
 * template, binds the data set and sets the connection before it calls prepare().
 */
#include "databackend.h"
#include "platform/data/fielddef.h"
#include "platform/data/memtable.h"
#include "platform/report/report.h"
#include "platform/report/reporterror.h"

#include <QDate>
#include <QTest>

using namespace qv::report;

namespace {

// The SQL is pasted into the XML as it stands, so callers must write its comparison signs as
// entities, such as &gt;= for "at or after".
QByteArray templateWithQuery(const char *sql)
{
    return QByteArray(R"(<report version="1" name="6">
 <query name="Ventas">
  <sql>)") + sql + R"(</sql>
  <param name="Desde">frxDBDataset2.Desde</param>
  <param name="Hasta" endOfDay="1">frxDBDataset2.Hasta</param>
 </query>
 <page>
  <band kind="masterData" height="5" dataset="Ventas">
   <memo left="0" top="0" width="60" height="5">[Ventas.Nombre]</memo>
   <memo left="60" top="0" width="30" height="5" format="n2">[Ventas.TOTAL]</memo>
  </band>
  <band kind="summary" height="5">
   <memo left="0" top="0" width="60" height="5">Total</memo>
   <memo left="60" top="0" width="30" height="5" format="n2">[SUM(Ventas.TOTAL)]</memo>
  </band>
 </page>
</report>)";
}

// Two rows lie just outside March 2026 (28 February 23:00 and 1 April 00:00) and two inside, one
// at the very first instant and one at 18:30 on the last day, so a bound that is off at either end
// changes the result.
void fillSales(qv::data::Connection &c)
{
    c.execSQL(QStringLiteral("CREATE TABLE VENTAS (Nombre VARCHAR(50), Fecha TIMESTAMP, TOTAL DOUBLE PRECISION)"));
    const struct
    {
        const char *name;
        QDateTime date;
        double total;
    } rows[] = {
        {"Antes", QDateTime(QDate(2026, 2, 28), QTime(23, 0)), 1},
        {"Primera", QDateTime(QDate(2026, 3, 1), QTime(0, 0)), 10},
        {"Ultima", QDateTime(QDate(2026, 3, 31), QTime(18, 30)), 20.5},
        {"Despues", QDateTime(QDate(2026, 4, 1), QTime(0, 0)), 100},
    };
    for (const auto &r : rows)
        c.execSQL(QStringLiteral("INSERT INTO VENTAS (Nombre, Fecha, TOTAL) VALUES (:n, :f, :t)"),
                  {{QStringLiteral("n"), QString::fromLatin1(r.name)}, {QStringLiteral("f"), r.date}, {QStringLiteral("t"), r.total}});
}

// One posted row whose fields are plain dates without a time. Taken as midnight, 31 March would
// miss a sale made later that day, which is why the template marks Hasta with endOfDay.
struct Params
{
    Params()
    {
        qv::data::FieldDef desde;
        desde.name = QStringLiteral("Desde");
        desde.type = qv::data::FieldType::Date;
        qv::data::FieldDef hasta = desde;
        hasta.name = QStringLiteral("Hasta");
        table.addFieldDef(desde);
        table.addFieldDef(hasta);
        table.createDataSet();
        table.append();
        table.setValue(QStringLiteral("Desde"), QDate(2026, 3, 1));
        table.setValue(QStringLiteral("Hasta"), QDate(2026, 3, 31));
        table.post();
    }
    qv::data::MemTable table;
};

} // namespace

class tst_ReportQueries : public QObject
{
    Q_OBJECT

private slots:
    void backend_data()
    {
        qv::test::addBackendColumn();
        for (const QString &b : qv::test::backends())
            QTest::newRow(qPrintable(b)) << b;
    }

    void templateQueryTakesItsParametersFromTheBoundData_data() { backend_data(); }
    void templateQueryTakesItsParametersFromTheBoundData()
    {
        QFETCH(QString, backend);
        QV_REQUIRE_BACKEND(backend);
        qv::test::DataBackend db(backend);
        auto c = db.connect();
        fillSales(*c);
        // Declared before the report, which is given the table's address, so the table is
        // destroyed after it.
        Params params;
        Report report;
        report.loadFromData(templateWithQuery("SELECT Nombre, TOTAL FROM VENTAS WHERE Fecha &gt;= :Desde AND Fecha &lt;= :Hasta ORDER BY Fecha"));
        report.bindDataSet(QStringLiteral("frxDBDataset2"), &params.table);
        report.setConnection(c.get());
        const QString text = report.prepare().plainText();
        // Ultima, at 18:30 on the last day, is in the result because of endOfDay. The total is 10
        // + 20.5 = 30.5, printed by the n2 format with a decimal comma.
        QCOMPARE(text, QStringLiteral("Primera\t10,00\nUltima\t20,50\nTotal\t30,50\n"));
    }

    void templateQueryThatWritesIsRefused_data() { backend_data(); }
    void templateQueryThatWritesIsRefused()
    {
        QFETCH(QString, backend);
        QV_REQUIRE_BACKEND(backend);
        qv::test::DataBackend db(backend);
        auto c = db.connect();
        fillSales(*c);
        Params params;
        // The first statement would match all four rows, as each date meets one side of the OR.
        // The second begins as a harmless SELECT and hides the DELETE after a semicolon, so
        // looking at the first word is not enough to refuse it.
        for (const char *sql : {"DELETE FROM VENTAS WHERE Fecha &gt;= :Desde OR Fecha &lt;= :Hasta",
                                "SELECT 1 WHERE 1 = 0 AND :Desde = :Hasta; DELETE FROM VENTAS"}) {
            Report report;
            report.loadFromData(templateWithQuery(sql));
            report.bindDataSet(QStringLiteral("frxDBDataset2"), &params.table);
            report.setConnection(c.get());
            QVERIFY_THROWS_EXCEPTION(ReportError, report.prepare());
        }
        // The exception alone does not show that nothing ran, so the four rows from fillSales are
        // counted on the same connection.
        qv::data::Query count(c.get());
        count.setSQL(QStringLiteral("SELECT COUNT(*) AS N FROM VENTAS"));
        count.open();
        QCOMPARE(count.value(QStringLiteral("N")).toInt(), 4);
    }
};

QTEST_MAIN(tst_ReportQueries)
#include "tst_reportqueries.moc"
