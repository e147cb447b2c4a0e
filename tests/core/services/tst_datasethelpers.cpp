/*
 * Runs the data-set helpers against a small SQLite database. Qt Test calls init() before and
 * cleanup() after each test slot, so every test starts from the same one-row INGRESOS table and
 * two-row BANCOS table, and changes made in one test do not reach the next. The tests open queries
 * on the shared connection and hand them to the helpers, then check the text, the field values or
 * the state of the query that results.
 */
#include "core/services/bankhelpers.h"
#include "core/services/datasethelpers.h"
#include "databackend.h"
#include "platform/data/query.h"

#include <QTest>

using qv::test::DataBackend;

class tst_DataSetHelpers : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void fillVarsFromRecord();
    void fillInDataSet();
    void swiftFromBancos();
    void configurationRow();

private:
    // The connection is declared after the backend that supplied it, so it is destroyed first;
    // cleanup() keeps the same order.
    std::unique_ptr<DataBackend> backend;
    std::unique_ptr<qv::data::Connection> db;
};

void tst_DataSetHelpers::init()
{
    backend = std::make_unique<DataBackend>(QStringLiteral("sqlite"));
    db = backend->connect();
    db->execSQL(QStringLiteral("CREATE TABLE INGRESOS (ID_INGRESOS VARCHAR(20) PRIMARY KEY, Nombre VARCHAR(50), "
                               "TOTAL DOUBLE PRECISION, Pagado BOOLEAN)"));
    db->execSQL(QStringLiteral("INSERT INTO INGRESOS VALUES ('31A00042', 'Peña & Hijos', 1234.5, 1)"));
    db->execSQL(QStringLiteral("CREATE TABLE BANCOS (ID_BANCOS VARCHAR(4) PRIMARY KEY, Nombre VARCHAR(50), BIC VARCHAR(11))"));
    db->execSQL(QStringLiteral("INSERT INTO BANCOS VALUES ('2100', 'Caixa', 'CAIXESBBXXX'), ('0049', 'Santander', 'BSCHESMMXXX')"));
}

void tst_DataSetHelpers::cleanup()
{
    db.reset();
    backend.reset();
}

void tst_DataSetHelpers::fillVarsFromRecord()
{
    qv::data::Query q(db.get());
    q.setSQL(QStringLiteral("SELECT * FROM INGRESOS"));
    q.open();
    // In running text the stored 1234.5 appears with a decimal comma, as 1234,5.
    QCOMPARE(FillVars(q, QStringLiteral("Factura [ID_INGRESOS] de [Nombre] por [TOTAL]"), {}, {}).value_or(QString()),
             QStringLiteral("Factura 31A00042 de Peña & Hijos por 1234,5"));
    const QString link = FillVars(q, QStringLiteral("[PayPal]"), QStringLiteral("caja@ejemplo.es"),
                                  QStringLiteral("https://pagos.ejemplo.es")).value_or(QString());
    // Inside the link the amount keeps its decimal point, 1234.5, unlike the text above.
    QVERIFY2(link.contains(QLatin1String("item_name=31A00042&amount=1234.5&")), qPrintable(link));
}

void tst_DataSetHelpers::fillInDataSet()
{
    qv::data::Query source(db.get());
    source.setSQL(QStringLiteral("SELECT ID_INGRESOS, Nombre, TOTAL, Pagado FROM INGRESOS"));
    source.open();
    qv::data::Query target(db.get());
    // WHERE 1 = 0 gives the target its columns but no rows, so the values checked below can only
    // come from the appended row.
    target.setSQL(QStringLiteral("SELECT ID_INGRESOS AS ID, ID_INGRESOS, Nombre, TOTAL, Pagado FROM INGRESOS WHERE 1 = 0"));
    target.open();
    // TOTAL is a plain column in the table; the flag is set by hand to make the helper treat it as
    // an identity column.
    target.fieldByName(QStringLiteral("TOTAL")).autoIncrement = true;
    target.append();
    FillInDataSet(source, target, QStringLiteral("ID_INGRESOS"));
    QVERIFY(target.fieldByName(QStringLiteral("ID")).isNull());          // "ID" occurs inside the ignore text
    QVERIFY(target.fieldByName(QStringLiteral("ID_INGRESOS")).isNull());
    QVERIFY(target.fieldByName(QStringLiteral("TOTAL")).isNull());       // identity columns are the database's
    QCOMPARE(target.fieldByName(QStringLiteral("Nombre")).asString(), QStringLiteral("Peña & Hijos"));
    QCOMPARE(target.fieldByName(QStringLiteral("Pagado")).asBoolean(), true);
}

void tst_DataSetHelpers::swiftFromBancos()
{
    // An IBAN carries the bank code after its four leading characters, so ES91 2100... looks up
    // 2100, while the second line starts directly with 0049. 9999 has no row and still yields an
    // empty line, which keeps results in step with the input lines.
    const auto lookup = [this](const QString &code) { return BicOfBank(*db, code); };
    QCOMPARE(qGetSWIFT(QStringLiteral("ES9121000418450200051332\n0049 1500 05 1234567892\n9999"), lookup),
             QStringLiteral("CAIXESBBXXX\r\nBSCHESMMXXX\r\n\r\n"));
}

void tst_DataSetHelpers::configurationRow()
{
    qv::data::Query q(db.get());
    q.setSQL(QStringLiteral("SELECT * FROM INGRESOS"));
    q.open();
    DataSetConfigurationRow row(&q);
    // The column is called Nombre, so lookup by name must ignore case.
    QCOMPARE(row.value(QStringLiteral("nombre")).toString(), QStringLiteral("Peña & Hijos"));
    QVERIFY(!row.value(QStringLiteral("NoExiste")).isValid());
    QVERIFY(row.setValue(QStringLiteral("Nombre"), QStringLiteral("Otro")));
    // setValue() must leave no edit open: the query is back in browse state and already shows the
    // new value.
    QCOMPARE(q.state(), qv::data::DataSetState::Browse);
    QCOMPARE(row.value(QStringLiteral("Nombre")).toString(), QStringLiteral("Otro"));
    QVERIFY(!row.setValue(QStringLiteral("NoExiste"), 1));
    row.refresh();
    QVERIFY(q.isActive());
}

QTEST_GUILESS_MAIN(tst_DataSetHelpers)
#include "tst_datasethelpers.moc"
