/*
 * Runs the script f.25.fs on a small document and checks the amounts it writes: line amounts, tax
 * bases, VAT, surcharge, withholding and total. The source is read once in initTestCase and
 * shared; each test then fills a Document, binds it to a script with compile and executes
 * DataChange for one field, after which the results are read back from the header and the lines. A
 * separate test builds a database and compares the script stored there with the file.
 */
#include "core/schema/schemaupgrader.h"
#include "core/services/texthelpers.h"
#include "core/script/entrypoints.h"
#include "core/script/scriptlibrary.h"
#include "core/script/tqscript.h"
#include "databackend.h"
#include "platform/data/clientdataset.h"
#include "platform/script/globalunit.h"
#include "support/documentdatasets.h"
#include "support/testfiles.h"

#include <QTest>


namespace {

const QString kScriptFile = QStringLiteral(SRCDIR "/../../../resources/scripts/f.25.fs");

// A document as the editor holds it: header, lines, and the configuration row the script reads.
struct Document : qv::test::DocumentDataSets
{
    // The line stays in insert state until post. Importe is not filled in, because working it out
    // is the script's job.
    void addLine(double cantidad, double precio, double descuento, double iva, const QString &clase = {})
    {
        lines.append();
        lines.setValue(QStringLiteral("Cantidad"), cantidad);
        lines.setValue(QStringLiteral("Precio"), precio);
        lines.setValue(QStringLiteral("Descuento"), descuento);
        lines.setValue(QStringLiteral("IVA"), iva);
        // Left unset for ordinary lines, so the script finds no class at all instead of an empty
        // text.
        if (!clase.isEmpty())
            lines.setValue(QStringLiteral("Clase"), clase);
        lines.post();
    }

    void setHeader(const QString &field, const QVariant &value)
    {
        header.edit();
        header.setValue(field, value);
        header.post();
    }

    // A null field reads as 0.0 here, so this cannot tell a field never written from a zero. Where
    // that matters, the test asks isNull on the header.
    double h(const QString &field) const { return header.value(field).toDouble(); }
};

} // namespace

class tst_DocumentTotals : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void newDatabaseHoldsTheScript_data();
    void newDatabaseHoldsTheScript();
    void basesPerRateWithSurchargeWithholdingAndDiscount();
    void withoutVatOneSlotAtZero();
    void otherAmountsOutsideTheBases();
    void otherFieldsDoNotRecalculate();
    void fourRatesAreRefused();

private:
    void compile(TQScript &s, Document &d);
    QString m_source;
};

// The global unit is shared by the whole process, so it is emptied before the money functions go
// in. They ask the lambda for the number of decimals.
void tst_DocumentTotals::initTestCase()
{
    qv::script::GlobalUnit::instance().clear();
    // The script works its amounts out through the library's exact money functions, two decimals configured.
    qv::script::registerMoneyFunctions(qv::script::GlobalUnit::instance(), [] { return 2; });
    m_source = QString::fromUtf8(qv::test::readFile(kScriptFile));
    QVERIFY(!m_source.isEmpty());
}

void tst_DocumentTotals::newDatabaseHoldsTheScript_data()
{
    qv::test::addBackendColumn();
    for (const QString &b : qv::test::backends())
        QTest::newRow(qPrintable(b)) << b;
}

// The baseline must exist before the upgrades run on it. The stored text has to equal the file
// character for character, line endings included; a script that is not stored gives an empty
// optional and fails as well.
void tst_DocumentTotals::newDatabaseHoldsTheScript()
{
    QFETCH(QString, backend);
    QV_REQUIRE_BACKEND(backend);
    qv::test::DataBackend b(backend);
    auto db = b.connect();
    qv::schema::SchemaUpgrader upgrader(*db);
    upgrader.createBaseline();
    upgrader.upgrade();
    QCOMPARE(TQScript::LoadSource(*db, QStringLiteral("f.25.fs")), std::optional<QString>(m_source));
}

// The script knows the data sets by their object names. It receives plain pointers, which is why
// the callers declare the Document before the TQScript: it is then destroyed after the script.
void tst_DocumentTotals::compile(TQScript &s, Document &d)
{
    s.AddObject(d.header.objectName(), &d.header);
    s.AddObject(d.lines.objectName(), &d.lines);
    s.AddObject(d.config.objectName(), &d.config);
    QVERIFY(s.CompileScript(QStringLiteral("f.25.fs"), m_source));
}

// Two lines share the 21 % rate and one has 10 %, so two of the three slots are filled. A change
// in one quantity is enough to work out all lines and the header.
void tst_DocumentTotals::basesPerRateWithSurchargeWithholdingAndDiscount()
{
    Document d;
    d.addLine(2, 50, 0, 21);      // 100,00
    d.addLine(3, 10, 10, 10);     // 27,00
    d.addLine(1, 33.33, 0, 21);   // 33,33
    d.setHeader(QStringLiteral("ConRE"), true);
    d.setHeader(QStringLiteral("ConIRPF"), true);
    d.setHeader(QStringLiteral("IRPF"), 15.0);
    d.setHeader(QStringLiteral("Descuento"), 5.0);
    TQScript s;
    compile(s, d);
    s.ExecScript(QStringLiteral("DataChange"), qv::script::dataChangeArgument(d.lines.objectName(), QStringLiteral("Cantidad")));

    d.lines.first();
    QCOMPARE(d.lines.value(QStringLiteral("Importe")).toDouble(), 100.0);
    d.lines.next();
    QCOMPARE(d.lines.value(QStringLiteral("Importe")).toDouble(), 27.0);
    // 21 %: (100 + 33,33) × 0,95 = 126,66; 10 %: 27 × 0,95 = 25,65
    QCOMPARE(d.h(QStringLiteral("BaseImponible1")), 126.66);
    QCOMPARE(d.h(QStringLiteral("IVA1")), 21.0);
    QCOMPARE(d.h(QStringLiteral("RE1")), 5.2);
    QCOMPARE(d.h(QStringLiteral("TotalIVA1")), 26.6);    // 26,5986
    QCOMPARE(d.h(QStringLiteral("TotalRE1")), 6.59);     // 6,58632
    QCOMPARE(d.h(QStringLiteral("BaseImponible2")), 25.65);
    QCOMPARE(d.h(QStringLiteral("IVA2")), 10.0);
    QCOMPARE(d.h(QStringLiteral("RE2")), 1.4);
    QCOMPARE(d.h(QStringLiteral("TotalIVA2")), 2.57);    // 2,565
    QCOMPARE(d.h(QStringLiteral("TotalRE2")), 0.36);     // 0,3591
    QCOMPARE(d.h(QStringLiteral("BaseImponible3")), 0.0);
    QCOMPARE(d.h(QStringLiteral("TotalDescuento")), 8.02); // 160,33 × 5 %
    QCOMPARE(d.h(QStringLiteral("TotalIRPF")), 22.85);   // 152,31 × 15 % = 22,8465
    // The discount is not subtracted again, since both bases are already net of it: 126.66 + 25.65
    // = 152.31, which is 160.33 - 8.02. The total comes to 165.58.
    QCOMPARE(d.h(QStringLiteral("TOTAL")), 126.66 + 26.6 + 6.59 + 25.65 + 2.57 + 0.36 - 22.85);
}

// With SinIVA set, the rates on the lines are ignored: 10 and 5 meet in the first slot as 15 at 0
// %, and the second slot stays at zero.
void tst_DocumentTotals::withoutVatOneSlotAtZero()
{
    Document d;
    d.addLine(1, 10, 0, 21);
    d.addLine(1, 5, 0, 10);
    d.setHeader(QStringLiteral("SinIVA"), true);
    TQScript s;
    compile(s, d);
    s.ExecScript(QStringLiteral("DataChange"), qv::script::dataChangeArgument(d.header.objectName(), QStringLiteral("SinIVA")));
    QCOMPARE(d.h(QStringLiteral("BaseImponible1")), 15.0);
    QCOMPARE(d.h(QStringLiteral("IVA1")), 0.0);
    QCOMPARE(d.h(QStringLiteral("TotalIVA1")), 0.0);
    QCOMPARE(d.h(QStringLiteral("BaseImponible2")), 0.0);
    QCOMPARE(d.h(QStringLiteral("TOTAL")), 15.0);
}

// A line of class Suplido enters the total but carries no VAT and opens no slot: 100 + 21 + 12.5 =
// 133.5.
void tst_DocumentTotals::otherAmountsOutsideTheBases()
{
    Document d;
    d.addLine(1, 100, 0, 21);
    d.addLine(1, 12.5, 0, 0, QStringLiteral("Suplido"));
    TQScript s;
    compile(s, d);
    s.ExecScript(QStringLiteral("DataChange"), qv::script::dataChangeArgument(d.lines.objectName(), QStringLiteral("Precio")));
    QCOMPARE(d.h(QStringLiteral("BaseImponible1")), 100.0);
    QCOMPARE(d.h(QStringLiteral("OtrasCantidades")), 12.5);
    QCOMPARE(d.h(QStringLiteral("TOTAL")), 133.5);
}

// The description has no bearing on the amounts, so TOTAL must still be null, which shows that the
// script wrote nothing.
void tst_DocumentTotals::otherFieldsDoNotRecalculate()
{
    Document d;
    d.addLine(1, 100, 0, 21);
    TQScript s;
    compile(s, d);
    s.ExecScript(QStringLiteral("DataChange"), qv::script::dataChangeArgument(d.lines.objectName(), QStringLiteral("Descripcion")));
    QVERIFY(d.header.value(QStringLiteral("TOTAL")).isNull());
}

void tst_DocumentTotals::fourRatesAreRefused()
{
    Document d;
    // The zero rate counts as a rate of its own; the header has slots for three, so the fourth
    // line is one too many.
    for (double rate : {21.0, 10.0, 4.0, 0.0})
        d.addLine(1, 10, 0, rate);
    TQScript s;
    compile(s, d);
    try {
        s.ExecScript(QStringLiteral("DataChange"), qv::script::dataChangeArgument(d.lines.objectName(), QStringLiteral("IVA")));
        // Reached only when the script did not throw. QFAIL returns from the test and is not
        // caught below.
        QFAIL("four rates accepted");
    } catch (const qv::script::ScriptError &e) {
        QVERIFY2(e.message().contains(QStringLiteral("tres tipos de IVA")), qPrintable(e.message()));
    }
}

QTEST_MAIN(tst_DocumentTotals)
#include "tst_documenttotals.moc"
