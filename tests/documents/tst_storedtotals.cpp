/*
 * Checks that the document lists save header totals and line amounts equal, to the cent, to what a
 * Python script computes for the same documents. A document built here takes two paths: as JSON to
 * the script, once before the tests run, and as rows to the database, where a list form opens it,
 * has its script compute the totals and saves it. The saved columns are then read back and
 * compared as two-decimal texts. Documents and reference results are paired by their position in
 * one fixed list, so reordering that list changes what the tests check.
 */
#include "documentstestkit.h"

#include "core/script/tqscript.h"
#include "documents/tformingresos.h"
#include "documents/tqdbformlistgastos.h"
#include "documents/tqdbformlistingresos.h"
#include "documents/tqdbformlistingresosprogramados.h"
#include "documents/tqdbformlistpresupuestos.h"
#include "platform/data/clientdataset.h"
#include "platform/data/connection.h"
#include "platform/data/dialect.h"
#include "platform/data/transaction.h"
#include "support/scripteddialogs.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>

#include <memory>

using qv::test::FormsFixture;

namespace {

// A document as the reference script reads it: lines of [quantity, price, discount, VAT, class],
// the numbers as decimal texts, and the header's options.
struct Doc
{
    const char *name;
    QJsonArray lines;
    QString descuento = QStringLiteral("0");
    bool conRE = false;
    bool conIRPF = false;
    QString irpf = QStringLiteral("0");

    // The percentages are kept as text and become numbers only here and in store(), by the same
    // conversion, so the reference and the database start from equal values.
    QJsonObject json() const
    {
        return {{QStringLiteral("lines"), lines},       {QStringLiteral("descuento"), descuento.toDouble()},
                {QStringLiteral("conRE"), conRE},       {QStringLiteral("conIRPF"), conIRPF},
                {QStringLiteral("irpf"), irpf.toDouble()}};
    }
    // Flips the sign of the quantity alone: [2, 50, 0, 21] becomes [-2, 50, 0, 21]. Price,
    // percentages and options stay as they are, so the amounts change sign through the
    // multiplication.
    Doc negated() const
    {
        Doc d = *this;
        QJsonArray lines;
        for (const QJsonValue &line : d.lines) {
            QJsonArray l = line.toArray();
            l[0] = -l.at(0).toDouble();
            lines.append(l);
        }
        d.lines = lines;
        return d;
    }
};

// The element order is a contract: negated() and store() pick the values by position, and the
// reference script receives the same array.
QJsonArray line(double quantity, double price, double discount, double vat, const QString &klass = {})
{
    return {quantity, price, discount, vat, klass};
}

// Equal lines without a line discount, so the sum can be checked by hand and the document discount
// alone produces the half cent. Prices such as 0.70 and 0.10 have no exact binary form, so adding
// many of them as doubles can drift off the half cent that decides the rounding.
Doc repeated(const char *name, int count, double price, const QString &descuento)
{
    Doc d{name};
    for (int i = 0; i < count; ++i)
        d.lines.append(line(1, price, 0, 21));
    d.descuento = descuento;
    return d;
}

// Lines whose amounts and taxes land on half cents and just below them, at three rates.
Doc mixed(const char *name, int count, quint32 seed)
{
    // A fixed seed repeats the same sequence on each run, so a failing line can be reproduced.
    // Another seed means other documents.
    QRandomGenerator random(seed);
    // The bounds passed to random.bounded() below are the lengths of these three tables, 8, 6 and
    // 3; a table that changes length needs its bound changed too. Zero stands twice among the
    // discounts, so about a third of the lines carry none.
    static const double quantities[] = {1, 2, 3, 0.5, 1.25, 7, 12, 0.333};
    static const double discounts[] = {0, 0, 5, 12.5, 33, 7.5};
    static const double rates[] = {21, 10, 4};
    Doc d{name};
    for (int i = 0; i < count; ++i) {
        // Prices with two or three decimals: 0.005 steps make half cents.
        const double price = random.bounded(1, 20000) * (random.bounded(2) ? 0.005 : 0.01);
        // Going through a three-decimal text removes the error the multiplication may leave: 267 ×
        // 0.005 becomes the double nearest to 1.335, the same one a reader gets from parsing
        // "1.335".
        d.lines.append(line(quantities[random.bounded(8)], QString::number(price, 'f', 3).toDouble(),
                            discounts[random.bounded(6)], rates[random.bounded(3)]));
    }
    d.descuento = QStringLiteral("2.5");
    d.conRE = true;
    d.conIRPF = true;
    d.irpf = QStringLiteral("15");
    return d;
}

// Built once and then shared, so the references and the stored rows come from the same values. The
// positions matter: initTestCase() checks 0 and 1 by hand, the credit note test uses 2, and the
// data function treats 3 as the long one.
const QList<Doc> &documents()
{
    static const QList<Doc> docs = {repeated("30 lines of 0.70 at 12.5 % off", 30, 0.70, QStringLiteral("12.5")),
                                    repeated("101 lines of 0.10 at 5 % off", 101, 0.10, QStringLiteral("5")),
                                    mixed("100 mixed lines", 100, 29), mixed("1000 mixed lines", 1000, 2026)};
    return docs;
}

// Sends the whole batch to one Python process and returns its results, which callers index by
// document. A failed start, a timeout or a nonzero exit code gives an empty array, so callers must
// compare the size before they rely on the content.
QJsonArray exactTotals(const QList<Doc> &docs)
{
    QJsonArray all;
    for (const Doc &d : docs)
        all.append(d.json());
    QProcess python;
    python.start(QStringLiteral("python3"), {QStringLiteral(SRCDIR "/totals_decimal.py")});
    if (!python.waitForStarted(10000))
        return {};
    python.write(QJsonDocument(all).toJson());
    // Closing the channel gives the script its end of input; a script that reads until then would
    // otherwise wait until the timeout below.
    python.closeWriteChannel();
    if (!python.waitForFinished(60000) || python.exitCode() != 0)
        return {};
    return QJsonDocument::fromJson(python.readAllStandardOutput()).array();
}

// One document list to test: its header table, the key its test document is stored under, and a
// factory, so that a row gets a fresh form and shares no form state with the row before.
struct Kind
{
    const char *name;
    QString table;
    QString key;
    std::function<std::unique_ptr<TQDBFormListFacturacion>()> make;
};

const QList<Kind> &kinds()
{
    static const QList<Kind> all = {
        {"sales", QStringLiteral("INGRESOS"), QStringLiteral("Borr-TOTAL"), [] { return std::make_unique<TQDBFormListIngresos>(); }},
        {"purchases", QStringLiteral("GASTOS"), QStringLiteral("26G00001"), [] { return std::make_unique<TQDBFormListGastos>(); }},
        {"quotes", QStringLiteral("PRESUPUESTOS"), QStringLiteral("26P00001"),
         [] { return std::make_unique<TQDBFormListPresupuestos>(); }},
        {"scheduled", QStringLiteral("INGRESOS_PROGRAMADOS"), QStringLiteral("0001"),
         [] { return std::make_unique<TQDBFormListIngresosProgramados>(); }}};
    return all;
}

// Writes the document straight into the database, its totals left empty for the list to work out.
void store(FormsFixture &f, const Kind &kind, const Doc &doc)
{
    // Table and column names cannot be bound as parameters, so they go into the SQL as text after
    // passing through checkedIdentifier(); the amounts and the key are bound.
    const QString t = qv::data::Dialect::checkedIdentifier(kind.table);
    // Purchases refer to a supplier where the other three tables refer to a customer, which is the
    // only difference between their header inserts.
    const QString party = kind.table == QLatin1String("GASTOS") ? QStringLiteral("ID_PROVEEDORES") : QStringLiteral("ID_CLIENTES");
    qv::data::Transaction transaction(f.db());
    f.exec(QStringLiteral("INSERT INTO %1 (ID_%1, Fecha, %2, Nombre, NIF, Pais, Descuento, ConRE, ConIRPF, IRPF, SinIVA) "
                          "VALUES (:k, :f, '0001', 'Cliente Nacional SA', 'A12345674', 'España', :d, :re, :ci, :irpf, :no)")
               .arg(t, party),
           {{QStringLiteral("k"), kind.key}, {QStringLiteral("f"), QDateTime(QDate(2026, 3, 2), QTime(0, 0))},
            {QStringLiteral("d"), doc.descuento.toDouble()}, {QStringLiteral("re"), doc.conRE},
            {QStringLiteral("ci"), doc.conIRPF}, {QStringLiteral("irpf"), doc.irpf.toDouble()}, {QStringLiteral("no"), false}});
    // Incremented before use, so the lines are numbered from 1 in document order. The line
    // comparison in mismatches() depends on that order being kept.
    int position = 0;
    for (const QJsonValue &value : doc.lines) {
        const QJsonArray l = value.toArray();
        f.exec(QStringLiteral("INSERT INTO %1_DATOS (ID_%1, Posicion, Descripcion, Cantidad, Precio, Descuento, IVA) "
                              "VALUES (:k, :p, 'línea', :c, :pr, :d, :iva)")
                   .arg(t),
               {{QStringLiteral("k"), kind.key}, {QStringLiteral("p"), ++position}, {QStringLiteral("c"), l.at(0).toDouble()},
                {QStringLiteral("pr"), l.at(1).toDouble()}, {QStringLiteral("d"), l.at(2).toDouble()},
                {QStringLiteral("iva"), l.at(3).toDouble()}});
    }
    transaction.commit();
}

// Formats an amount as the reference writes it, with two decimals. Values under half a cent are
// replaced by zero first, because -0.004 would otherwise print as "-0.00" and differ from "0.00".
// A null value converts to 0 and also reads "0.00".
QString cents(const QVariant &v)
{
    const double d = v.toDouble();
    return QString::number(std::abs(d) < 0.005 ? 0.0 : d, 'f', 2);
}

// The stored header and lines of `key` against the exact totals, one mismatch per line of text.
QStringList mismatches(FormsFixture &f, const QString &table, const QString &key, const QJsonObject &expected)
{
    // Differences are collected instead of stopping at the first, so one failure shows whether a
    // single column is off or the whole calculation.
    QStringList wrong;
    // The keys of the expected object double as column names of the header table, so the reference
    // decides what is checked. Importe is the exception: it holds an array with one amount per
    // line and is read from the lines.
    for (auto it = expected.constBegin(); it != expected.constEnd(); ++it) {
        if (it.key() == QLatin1String("Importe")) {
            const QList<double> amounts = qv::test::lineValues(f, table, key, QStringLiteral("Importe"));
            const QJsonArray want = it.value().toArray();
            for (int i = 0; i < want.size(); ++i)
                if (i >= amounts.size() || cents(amounts.at(i)) != want.at(i).toString())
                    wrong << QStringLiteral("line %1 Importe %2, exact %3")
                                 .arg(i + 1)
                                 .arg(i < amounts.size() ? cents(amounts.at(i)) : QStringLiteral("none"), want.at(i).toString());
            continue;
        }
        const QString stored = cents(f.value(QStringLiteral("SELECT %1 FROM %2 WHERE ID_%2 = :k")
                                                 .arg(qv::data::Dialect::checkedIdentifier(it.key()),
                                                      qv::data::Dialect::checkedIdentifier(table)),
                                             {{QStringLiteral("k"), key}}));
        if (stored != it.value().toString())
            wrong << QStringLiteral("%1 %2, exact %3").arg(it.key(), stored, it.value().toString());
    }
    return wrong;
}

} // namespace

// The totals each document list stores, worked out by the shipped script it loads from the
// database, against the same documents computed with Python's exact decimals.
class tst_StoredTotals : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void listsStoreExactTotals_data();
    void listsStoreExactTotals();
    void creditNoteIsTheExactNegative_data() { qv::test::addBackendRows(); }
    void creditNoteIsTheExactNegative();

private:
    // Results for documents() and for their negated copies, in the same order. initTestCase()
    // fills both before the first test, and the tests only read them.
    QJsonArray m_exact;
    QJsonArray m_exactNegated;
};

void tst_StoredTotals::initTestCase()
{
    m_exact = exactTotals(documents());
    // This is where a Python failure shows up, since exactTotals() reports it only as an empty
    // array.
    QCOMPARE(m_exact.size(), documents().size());
    QList<Doc> negated;
    for (const Doc &d : documents())
        negated << d.negated();
    m_exactNegated = exactTotals(negated);
    QCOMPARE(m_exactNegated.size(), documents().size());
    // The examples as a person works them out: 21.00 × 0.875 = 18.375 → 18.38 and 3.86 of VAT;
    // 10.10 × 0.95 = 9.595 → 9.60, 2.02 of VAT.
    QCOMPARE(m_exact.at(0)[QStringLiteral("BaseImponible1")].toString(), QStringLiteral("18.38"));
    // The total adds parts that are already rounded: 18.38 + 3.86 = 22.24. Adding first and
    // rounding last would give 18.375 + 3.85875 = 22.23375, so 22.23; this value tells the two
    // rules apart.
    QCOMPARE(m_exact.at(0)[QStringLiteral("TOTAL")].toString(), QStringLiteral("22.24"));
    QCOMPARE(m_exact.at(1)[QStringLiteral("TOTAL")].toString(), QStringLiteral("11.62"));
}

// Rows carry positions in kinds() and documents(), and the document position also selects the
// reference in m_exact. Four kinds with three documents, plus the long one for the first kind,
// make 13 rows per backend.
void tst_StoredTotals::listsStoreExactTotals_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("doc");
    for (const QString &backend : qv::test::backends())
        for (int k = 0; k < kinds().size(); ++k)
            for (int d = 0; d < documents().size(); ++d)
                // The longest document once per backend: the others show every kind.
                if (d < 3 || k == 0)
                    QTest::addRow("%s %s %s", qPrintable(backend), kinds().at(k).name, documents().at(d).name)
                        << backend << k << d;
}

void tst_StoredTotals::listsStoreExactTotals()
{
    QFETCH(QString, backend);
    QFETCH(int, kind);
    QFETCH(int, doc);
    QV_REQUIRE_BACKEND(backend);
    FormsFixture f(backend);
    const Kind &k = kinds().at(kind);
    store(f, k, documents().at(doc));
    // Created after the rows are committed, and declared after the fixture so that it is destroyed
    // first, while the fixture still exists.
    const std::unique_ptr<TQDBFormListFacturacion> list = k.make();
    list->show();
    // Checked up front so that a script that did not load or compile is not mistaken for wrong
    // totals later.
    QVERIFY(list->qScript && list->qScript->isCompiled());
    QVERIFY(qv::test::focusKey(*list, k.key));
    list->DataSetEdit1->trigger();
    QVERIFY(list->pFormEdit->isVisible());
    // A change of a line's quantity is what makes the editor's script work the totals out.
    list->ScriptEvent(QStringLiteral("DataChange"), QStringLiteral("DataSet=ClientDataSetDetalles, Field=Cantidad\r\n"));
    qv::test::pressAceptar(*list);
    // An editor still open after accepting means the document was not saved; the last alert then
    // goes into the failure message.
    QVERIFY2(!list->pFormEdit->isVisible(), qPrintable(f.lastAlert()));
    const QStringList wrong = mismatches(f, k.table, k.key, m_exact.at(doc).toObject());
    // Cut to eight entries because the long document could list a thousand lines.
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.mid(0, 8).join(QStringLiteral("; "))));
}

void tst_StoredTotals::creditNoteIsTheExactNegative()
{
    QFETCH(QString, backend);
    QV_REQUIRE_BACKEND(backend);
    FormsFixture f(backend);
    // A new customer document takes the withholding from the configuration.
    f.setConfig({{QStringLiteral("ConIRPF"), true}, {QStringLiteral("IRPF"), 15.0}});
    // This document has the withholding switched on at 15 %, matching the configuration above.
    // With another rate there, the credit note would not mirror the invoice.
    const int doc = 2;
    // A copy, because kinds() is shared and constant and this test needs a different key.
    Kind invoice = kinds().at(0);
    invoice.key = QStringLiteral("26F00001");
    store(f, invoice, documents().at(doc));
    TQDBFormListIngresos list;
    list.show();
    QVERIFY(qv::test::focusKey(list, invoice.key));
    list.ActionAbonar->trigger();
    QVERIFY(list.pFormEdit->isVisible());
    qv::test::pressAceptar(list);
    QVERIFY2(!list.pFormEdit->isVisible(), qPrintable(f.lastAlert()));
    // The credit note's key is not known beforehand, so the row is found through the column that
    // refers back to the invoice. If none was made, the prefix check below fails.
    const QString key = f.value(QStringLiteral("SELECT ID_INGRESOS FROM INGRESOS WHERE ID_INGRESOSRectificacion = :k"),
                                {{QStringLiteral("k"), invoice.key}})
                            .toString();
    QVERIFY(key.startsWith(QStringLiteral("Borr")));
    // Each amount of the credit note is the invoice's exact amount with the sign changed.
    QJsonObject negated;
    const QJsonObject exact = m_exact.at(doc).toObject();
    for (auto it = exact.constBegin(); it != exact.constEnd(); ++it) {
        // Changes the sign on the text, so no new rounding can creep in: "18.38" gives "-18.38"
        // and "-3.86" gives "3.86". Zero stays "0.00", since cents() does not print a negative
        // zero.
        const auto minus = [](const QString &v) {
            if (v.startsWith(u'-'))
                return v.mid(1);
            return v == QLatin1String("0.00") ? v : QLatin1Char('-') + v;
        };
        if (it.value().isArray()) {
            QJsonArray amounts;
            for (const QJsonValue &a : it.value().toArray())
                amounts.append(minus(a.toString()));
            negated.insert(it.key(), amounts);
        } else {
            negated.insert(it.key(), minus(it.value().toString()));
        }
    }
    // Confirms first that the reference itself is symmetric: computing with negated quantities
    // must equal negating the results. Rounding half cents upwards would break this, turning
    // -18.375 into -18.37 while 18.375 becomes 18.38.
    QCOMPARE(QJsonDocument(negated).toJson(), QJsonDocument(m_exactNegated.at(doc).toObject()).toJson());
    const QStringList wrong = mismatches(f, QStringLiteral("INGRESOS"), key, negated);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.mid(0, 8).join(QStringLiteral("; "))));
}

QTEST_MAIN(tst_StoredTotals)
#include "tst_storedtotals.moc"
