/*
 * Runs the shipped document scripts directly on in-memory datasets, with no form, and compares the
 * totals they write with those a Python script computes for the same JSON documents. Setup
 * registers the money functions, collects the script sources and gets the references in one Python
 * run. Each test row then pairs one script with one document, loads the document into the
 * datasets, fires the change event and reads the results back from those datasets. Document and
 * reference are matched by position alone.
 */
#include "core/schema/schemaseeds.h"
#include "core/script/scriptlibrary.h"
#include "core/script/tqscript.h"
#include "core/services/texthelpers.h"
#include "platform/script/globalunit.h"
#include "support/documentdatasets.h"
#include "support/testfiles.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

namespace {
const QList<QPair<const char *, QString>> &documents();
}

// Every shipped document script (the shared one and each list's own) against the same documents
// computed with Python's exact decimals.
class tst_TotalsDecimal : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void totalsMatchExactDecimals_data();
    void totalsMatchExactDecimals();

private:
    void computeReferences();
    // Script name to source text, as listed by shippedScripts().
    QMap<QString, QString> m_scripts;
    // One result object per entry of documents(), in the same order.
    QJsonArray m_references;
};

void tst_TotalsDecimal::initTestCase()
{
    // The global unit is a single shared instance, so it is emptied before the functions are
    // registered, and that is done before a test compiles a script.
    qv::script::GlobalUnit::instance().clear();
    qv::script::registerMoneyFunctions(qv::script::GlobalUnit::instance(), [] { return 2; });
    for (const QStringList &row : qv::schema::shippedScripts())
        m_scripts.insert(row.at(0), row.at(1));
    // Inserting a name twice overwrites the first entry, so a duplicate name would show up here as
    // a lower count.
    QCOMPARE(m_scripts.size(), 5);
    // The database gets exactly the script file of the source tree.
    QCOMPARE(m_scripts.value(QStringLiteral("f.25.fs")),
             QString::fromUtf8(qv::test::readFile(QStringLiteral(SRCDIR "/../../resources/scripts/f.25.fs"))));
    // Stays the last step: a failed check inside it returns only from that helper, and statements
    // placed after the call would still run.
    computeReferences();
}

namespace {

// The documents: mixed rates, surcharge, withholding, discounts, negative lines, half cents.
const QList<QPair<const char *, QString>> &documents()
{
    // Keys left out of a document read as false or 0 when the test loads it. The half cent cases
    // use values that binary numbers miss: 2.675 is stored slightly below itself, so plain
    // rounding gives 2.67 instead of 2.68, and 3 × 0.335 should land exactly on 1.005. In the VAT
    // case the tax is what falls on the half: 0.50 × 21 % = 0.105.
    static const QList<QPair<const char *, QString>> rows = {
        {"mixed rates", QStringLiteral(R"({"lines": [[2, 50, 0, 21, ""], [3, 10, 10, 10, ""], [1, 33.33, 0, 4, ""]]})")},
        {"surcharge and withholding",
         QStringLiteral(R"({"lines": [[2, 19.99, 0, 21, ""], [7, 3.15, 5, 10, ""]], "conRE": true, "conIRPF": true, "irpf": 15})")},
        {"document discount",
         QStringLiteral(R"({"lines": [[1, 99.99, 0, 21, ""], [4, 12.5, 12.5, 21, ""]], "descuento": 7.5})")},
        {"negative lines",
         QStringLiteral(R"({"lines": [[-2, 50, 0, 21, ""], [1, 30.01, 0, 21, ""], [-1, 0.07, 0, 10, ""]]})")},
        {"half cents", QStringLiteral(R"({"lines": [[1, 0.125, 0, 21, ""], [3, 0.335, 0, 10, ""], [1, 2.675, 0, 4, ""]]})")},
        {"half cent of VAT", QStringLiteral(R"({"lines": [[1, 0.5, 0, 21, ""], [1, 10.05, 0, 10, ""]]})")},
        {"without VAT",
         QStringLiteral(R"({"lines": [[1, 100, 0, 21, ""], [2, 5.55, 0, 10, ""]], "sinIVA": true, "conRE": true})")},
        {"other amounts",
         QStringLiteral(R"({"lines": [[1, 100, 0, 21, ""], [1, 12.345, 0, 0, "Suplido"]], "conIRPF": true, "irpf": 7})")},
        {"everything", QStringLiteral(R"({"lines": [[3, 1.11, 33, 21, ""], [-1, 5.5, 0, 10, ""], [2, 0.995, 0, 4, ""],
                         [1, 7.777, 0, 0, "Tasa"]], "descuento": 2.5, "conRE": true, "conIRPF": true, "irpf": 19})")}};
    return rows;
}

} // namespace

void tst_TotalsDecimal::computeReferences()
{
    QJsonArray all;
    for (const auto &row : documents())
        all.append(QJsonDocument::fromJson(row.second.toUtf8()).object());
    QProcess python;
    python.start(QStringLiteral("python3"), {QStringLiteral(SRCDIR "/totals_decimal.py")});
    QVERIFY(python.waitForStarted(10000));
    python.write(QJsonDocument(all).toJson());
    python.closeWriteChannel();
    QVERIFY(python.waitForFinished(60000));
    QCOMPARE(python.exitCode(), 0);
    m_references = QJsonDocument::fromJson(python.readAllStandardOutput()).array();
    // Guards the pairing by position: a shorter answer would leave documents without a reference.
    QCOMPARE(m_references.size(), all.size());
}

// Crosses scripts with documents: five scripts and nine documents give 45 rows, each named after
// both.
void tst_TotalsDecimal::totalsMatchExactDecimals_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<int>("index");
    for (const QStringList &row : qv::schema::shippedScripts())
        for (int i = 0; i < documents().size(); ++i)
            QTest::addRow("%s %s", qPrintable(row.at(0)), documents().at(i).first) << row.at(0) << i;
}

void tst_TotalsDecimal::totalsMatchExactDecimals()
{
    QFETCH(QString, script);
    QFETCH(int, index);
    const QJsonObject doc = QJsonDocument::fromJson(documents().at(index).second.toUtf8()).object();
    // Malformed JSON parses to an empty object, which would otherwise run as a document without
    // lines or options.
    QVERIFY(!doc.isEmpty());
    const QJsonObject expected = m_references.at(index).toObject();

    qv::test::DocumentDataSets d;
    d.header.edit();
    d.header.setValue(QStringLiteral("SinIVA"), doc.value(QStringLiteral("sinIVA")).toBool());
    d.header.setValue(QStringLiteral("ConRE"), doc.value(QStringLiteral("conRE")).toBool());
    d.header.setValue(QStringLiteral("ConIRPF"), doc.value(QStringLiteral("conIRPF")).toBool());
    d.header.setValue(QStringLiteral("IRPF"), doc.value(QStringLiteral("irpf")).toDouble());
    d.header.setValue(QStringLiteral("Descuento"), doc.value(QStringLiteral("descuento")).toDouble());
    d.header.post();
    for (const QJsonValue &value : doc.value(QStringLiteral("lines")).toArray()) {
        const QJsonArray line = value.toArray();
        d.lines.append();
        d.lines.setValue(QStringLiteral("Cantidad"), line.at(0).toDouble());
        d.lines.setValue(QStringLiteral("Precio"), line.at(1).toDouble());
        d.lines.setValue(QStringLiteral("Descuento"), line.at(2).toDouble());
        d.lines.setValue(QStringLiteral("IVA"), line.at(3).toDouble());
        // The class is written only when the document names one, so ordinary lines keep whatever
        // the dataset gives a new record.
        if (!line.at(4).toString().isEmpty())
            d.lines.setValue(QStringLiteral("Clase"), line.at(4).toString());
        d.lines.post();
    }
    TQScript host;
    // The casts give the braced list a single element type. Each dataset is registered under its
    // object name, the kind of name the event text below uses to say which dataset changed.
    for (qv::data::DataSet *set : {static_cast<qv::data::DataSet *>(&d.header), static_cast<qv::data::DataSet *>(&d.lines),
                                   static_cast<qv::data::DataSet *>(&d.config)})
        host.AddObject(set->objectName(), set);
    QVERIFY(host.CompileScript(script, m_scripts.value(script)));
    // Simulates an edit of a line's quantity. The script writes its results into the same header
    // and lines objects, which the checks below read.
    host.ExecScript(QStringLiteral("DataChange"), QStringLiteral("DataSet=ClientDataSetDetalles, Field=Cantidad\r\n"));

    // Zeroes anything under half a cent, so that -0.004 prints as "0.00" and not "-0.00".
    const auto cents = [](double v) { return QString::number(std::abs(v) < 0.005 ? 0.0 : v, 'f', 2); };
    for (auto it = expected.constBegin(); it != expected.constEnd(); ++it) {
        if (it.key() == QLatin1String("Importe")) {
            QStringList amounts;
            for (d.lines.first(); !d.lines.eof(); d.lines.next())
                amounts << cents(d.lines.value(QStringLiteral("Importe")).toDouble());
            QStringList wanted;
            for (const QJsonValue &a : it.value().toArray())
                wanted << a.toString();
            // Comparing whole lists also catches a missing or extra line, not just a wrong amount.
            QCOMPARE(amounts, wanted);
            continue;
        }
        // The column name is put on both sides so that a failure message says which total differs.
        QCOMPARE(it.key() + QLatin1Char('=') + cents(d.header.value(it.key()).toDouble()),
                 it.key() + QLatin1Char('=') + it.value().toString());
    }
}

// No widgets are shown here, so a core application without a window system is enough.
QTEST_GUILESS_MAIN(tst_TotalsDecimal)
#include "tst_totalsdecimal.moc"
