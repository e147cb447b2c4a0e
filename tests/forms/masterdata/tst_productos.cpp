/*
 * Tests the product windows: the two bulk dialogs that change VAT rates and prices, and the
 * product editor with its retail price, default rate, documents page, description and default
 * font. The bulk tests insert products by SQL, fill in the dialog, queue an answer in
 * ScriptedDialogs, click ButtonActualizar and read the PRODUCTOS columns back through column().
 * The expected totals are fixed numbers or come from expectedTotal(), which works in integers
 * apart from the dialogs. Editor tests go through TQDBFormListProductos and its pFormEdit.
 */
#include "../base/formstestkit.h"

#include "forms/base/dbeditors.h"
#include "forms/documentstab.h"
#include "forms/editorkit.h"
#include "forms/windowclasses.h"
#include "platform/data/pagedtablemodel.h"
#include "forms/tformactualizariva.h"
#include "forms/tformactualizarprecios.h"
#include "forms/tformproductos.h"
#include "forms/tqdbformlistproductos.h"
#include "platform/data/clientdataset.h"
#include "platform/ini/inifile.h"
#include "support/scripteddialogs.h"

#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

using qv::test::FormsFixture;

namespace {

// One product as it stands before a bulk tool runs; its expected TOTAL is worked out from these
// values.
struct Producto
{
    const char *id;
    double precio;
    double iva;
    // A default QVariant is null and is bound as SQL NULL, which means no discount, as opposed to
    // a stored 0.
    QVariant descuento;
};

// The three rates 21, 10 and 4 all occur, and 21 occurs both with and without a discount. The
// order matters: the expected lists in vatUpdate_data() are matched to these rows by index.
const Producto kProductos[] = {{"001", 100, 21, {}}, {"002", 50, 10, 20.0}, {"003", 10, 4, {}}, {"004", 80, 21, 10.0}};

// TOTAL starts at -1, which no price here can produce, so a total that was not recalculated shows
// up at once.
void addProducts(FormsFixture &f)
{
    for (const Producto &p : kProductos)
        f.exec(QStringLiteral("INSERT INTO PRODUCTOS (ID_PRODUCTOS, Nombre, Precio, IVA, Descuento, TOTAL) "
                              "VALUES (:id, 'Producto', :precio, :iva, :descuento, -1)"),
               {{QStringLiteral("id"), QString::fromLatin1(p.id)}, {QStringLiteral("precio"), p.precio},
                {QStringLiteral("iva"), p.iva}, {QStringLiteral("descuento"), p.descuento}});
}

double column(FormsFixture &f, const QString &name, const char *id)
{
    return f.value(QStringLiteral("SELECT ") + name + QStringLiteral(" FROM PRODUCTOS WHERE ID_PRODUCTOS = :id"),
                   {{QStringLiteral("id"), QString::fromLatin1(id)}})
        .toDouble();
}

// The retail price to the cent, worked out in integer cents from prices that are whole euros.
double expectedTotal(double precio, double iva, const QVariant &descuento)
{
    // The percentage left to pay: 80 for a discount of 20, and 100 when there is none.
    const qint64 share = 100 - qRound64(descuento.isNull() ? 0.0 : descuento.toDouble());
    const qint64 taxed = 1000 + qRound64(iva * 10); // per mille: rates such as 4,5 %
    // Cents times percent times per mille, so one cent is 100 * 1000 = 100000 units. Product 002
    // at 10 % gives 5000 * 80 * 1100 = 440000000, which is 4400 cents or 44.00.
    const qint64 hundredths = qRound64(precio) * 100 * share * taxed;
    // Adding half of the divisor before the integer division rounds half a cent up; this holds for
    // amounts that are not negative, as they are here. The last division turns cents into euros.
    return double((hundredths + 50000) / 100000) / 100;
}

// Both backends for every row of a case table.
template<typename AddCase>
void forBackends(AddCase addCase)
{
    // Calls addCase once per backend, so a case is written once and its row name carries the
    // backend.
    for (const QString &b : qv::test::backends())
        addCase(b);
}

} // namespace

// Most tests here end in a check on the stored row, since a window may show the right figure and
// still save another.
class tst_Productos : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs this once before the first test, so the window classes are registered before a
    // form is created.
    void initTestCase() { qv::forms::registerWindowClasses(); }

    void vatUpdate_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QStringList>("nuevos");      // new general, reduced, super-reduced ("" = empty)
        QTest::addColumn<QList<double>>("ivas");      // expected IVA of products 001..004
        QTest::addColumn<QList<double>>("config");    // expected IVAGeneral, IVAReducido, IVASuperReducido
        forBackends([](const QString &b) {
            QTest::addRow("%s: reduced 10 to 11 only", qPrintable(b))
                << b << QStringList{QString(), QStringLiteral("11"), QString()} << QList<double>{21, 11, 4, 21}
                << QList<double>{21, 11, 4};
            // The new general rate equals the old reduced one. Products 001 and 004 must stop at
            // 10 and only 002 may go to 5; replacing the rates one after the other would carry 001
            // from 21 to 10 and on to 5.
            QTest::addRow("%s: 21 to 10 and 10 to 5 in one run", qPrintable(b))
                << b << QStringList{QStringLiteral("10"), QStringLiteral("5"), QString()} << QList<double>{10, 5, 4, 10}
                << QList<double>{10, 5, 4};
            // The rate is typed with a decimal comma, and the stored number must be 4.5.
            QTest::addRow("%s: decimal rate", qPrintable(b))
                << b << QStringList{QString(), QString(), QStringLiteral("4,5")} << QList<double>{21, 10, 4.5, 21}
                << QList<double>{21, 10, 4.5};
        });
    }
    // Column 0 of the grid shows the configured rates and column 1 takes the new ones, in the
    // order general, reduced, super-reduced. An empty cell leaves that rate as it is, both for the
    // products and in the configuration.
    void vatUpdate()
    {
        QFETCH(QString, backend);
        QFETCH(QStringList, nuevos);
        QFETCH(QList<double>, ivas);
        QFETCH(QList<double>, config);
        QV_REQUIRE_BACKEND(backend);
        FormsFixture f(backend);
        f.setConfig({{QStringLiteral("IVAGeneral"), 21.0}, {QStringLiteral("IVAReducido"), 10.0},
                     {QStringLiteral("IVASuperReducido"), 4.0}});
        addProducts(f);
        TFormActualizarIVA dialog;
        QCOMPARE(dialog.cxGrid1->item(0, 0)->text(), QStringLiteral("21"));
        QCOMPARE(dialog.cxGrid1->item(1, 0)->text(), QStringLiteral("10"));
        QCOMPARE(dialog.cxGrid1->item(2, 0)->text(), QStringLiteral("4"));
        for (int row = 0; row < 3; ++row)
            dialog.cxGrid1->item(row, 1)->setText(nuevos.at(row));
        qv::test::ScriptedDialogs dialogs;
        // click() runs its handler before it returns, so the answer must be waiting before the
        // button is pressed.
        dialogs.answerMessage(QMessageBox::Yes);
        dialog.findChild<QPushButton *>(QStringLiteral("ButtonActualizar"))->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(dialogs.asked().first().contains(QStringLiteral("asigna un nuevo tipo de IVA")));

        for (int i = 0; i < 4; ++i) {
            const Producto &p = kProductos[i];
            QCOMPARE(column(f, QStringLiteral("IVA"), p.id), ivas.at(i));
            // Every product's TOTAL follows its price and rate, also where the rate stayed (the stored -1 goes).
            QCOMPARE(column(f, QStringLiteral("TOTAL"), p.id), expectedTotal(p.precio, ivas.at(i), p.descuento));
        }
        // The configuration has to move along with the products, or the dialog would offer
        // outdated current rates the next time.
        QCOMPARE(f.dm().ConfigValue(QStringLiteral("IVAGeneral")).toDouble(), config.at(0));
        QCOMPARE(f.dm().ConfigValue(QStringLiteral("IVAReducido")).toDouble(), config.at(1));
        QCOMPARE(f.dm().ConfigValue(QStringLiteral("IVASuperReducido")).toDouble(), config.at(2));
    }

    void vatUpdateLeavesProductsWithoutThatRateAlone_data()
    {
        QTest::addColumn<QString>("backend");
        forBackends([](const QString &b) { QTest::addRow("%s", qPrintable(b)) << b; });
    }
    // A product is given a new rate only if its present one is being replaced, but its TOTAL is
    // recalculated in any case. Products 005 and 006 start with totals of 12.5 and 7.25 that do
    // not match their price of 10.
    void vatUpdateLeavesProductsWithoutThatRateAlone()
    {
        QFETCH(QString, backend);
        QV_REQUIRE_BACKEND(backend);
        FormsFixture f(backend);
        f.setConfig({{QStringLiteral("IVAGeneral"), 21.0}, {QStringLiteral("IVAReducido"), 10.0},
                     {QStringLiteral("IVASuperReducido"), 4.0}});
        addProducts(f);
        // No rate at all, a rate nobody updates, and a rate "updated" to itself.
        f.exec(QStringLiteral("INSERT INTO PRODUCTOS (ID_PRODUCTOS, Nombre, Precio, IVA, TOTAL) "
                              "VALUES ('005', 'Sin IVA', 10, NULL, 12.5), ('006', 'Exento', 10, 0, 7.25)"));
        TFormActualizarIVA dialog;
        // General goes from 21 to 22, reduced stays empty, and super-reduced is typed as the 4 it
        // already is.
        dialog.cxGrid1->item(0, 1)->setText(QStringLiteral("22"));
        dialog.cxGrid1->item(2, 1)->setText(QStringLiteral("4"));
        qv::test::ScriptedDialogs dialogs;
        dialogs.answerMessage(QMessageBox::Yes);
        dialog.findChild<QPushButton *>(QStringLiteral("ButtonActualizar"))->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));

        // Their rates stay; their TOTALs follow price and rate like every other's (no rate: the price).
        QVERIFY(f.value(QStringLiteral("SELECT IVA FROM PRODUCTOS WHERE ID_PRODUCTOS = '005'")).isNull());
        // A product without a rate is taxed at nothing, so its total is the plain price; the NULL
        // must neither become 0 in the IVA column nor make the total NULL.
        QCOMPARE(column(f, QStringLiteral("TOTAL"), "005"), 10.0);
        QCOMPARE(column(f, QStringLiteral("IVA"), "006"), 0.0);
        QCOMPARE(column(f, QStringLiteral("TOTAL"), "006"), 10.0);
        // Product 002 keeps its 10 %: 50 less 20 % is 40, plus 10 % is 44. Product 003 gives 10 *
        // 1.04 = 10.4.
        QCOMPARE(column(f, QStringLiteral("TOTAL"), "002"), 44.0);
        QCOMPARE(column(f, QStringLiteral("TOTAL"), "003"), 10.4);
        QCOMPARE(column(f, QStringLiteral("IVA"), "001"), 22.0);
        QCOMPARE(column(f, QStringLiteral("TOTAL"), "001"), 122.0);
        QCOMPARE(f.dm().ConfigValue(QStringLiteral("IVAGeneral")).toDouble(), 22.0);
        QCOMPARE(f.dm().ConfigValue(QStringLiteral("IVASuperReducido")).toDouble(), 4.0);
    }

    // The confirmation is answered with Cancel, after which neither the rate nor the total may
    // have changed.
    void vatUpdateAnsweredNoChangesNothing()
    {
        FormsFixture f(QStringLiteral("sqlite"));
        addProducts(f);
        TFormActualizarIVA dialog;
        dialog.cxGrid1->item(0, 1)->setText(QStringLiteral("10"));
        qv::test::ScriptedDialogs dialogs;
        dialogs.answerMessage(QMessageBox::Cancel);
        dialog.findChild<QPushButton *>(QStringLiteral("ButtonActualizar"))->click();
        // Rejected is also the result a QDialog starts with, so this says that the dialog was not
        // accepted, not that it was closed.
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(column(f, QStringLiteral("IVA"), "001"), 21.0);
        // The -1 from addProducts() is still there, so no recalculation has run.
        QCOMPARE(column(f, QStringLiteral("TOTAL"), "001"), -1.0);
    }

    // Text that is not a number must be refused with an alert quoting it, and the rate in the
    // table stays.
    void vatUpdateRefusesTextThatIsNoRate()
    {
        FormsFixture f(QStringLiteral("sqlite"));
        addProducts(f);
        TFormActualizarIVA dialog;
        dialog.cxGrid1->item(1, 1)->setText(QStringLiteral("diez"));
        qv::test::ScriptedDialogs dialogs;
        // Yes is made ready all the same, so the refusal can only be due to the text and not to
        // the answer.
        dialogs.answerMessage(QMessageBox::Yes);
        dialog.findChild<QPushButton *>(QStringLiteral("ButtonActualizar"))->click();
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(f.lastAlert(), QStringLiteral("Tipo de IVA no válido: diez"));
        QCOMPARE(column(f, QStringLiteral("IVA"), "002"), 10.0);
    }

    void priceMargin_data()
    {
        QTest::addColumn<QString>("backend");
        forBackends([](const QString &b) { QTest::newRow(qPrintable(b)) << b; });
    }
    // A margin of -10 lowers prices by a tenth: 100 becomes 90 with a total of 108.90, and 50
    // becomes 45, which after 20 % discount and 10 % VAT totals 39.60.
    void priceMargin()
    {
        QFETCH(QString, backend);
        QV_REQUIRE_BACKEND(backend);
        FormsFixture f(backend);
        addProducts(f);
        TFormActualizarPrecios dialog;
        dialog.cxCalcEditMargen->setValue(-10);
        qv::test::ScriptedDialogs dialogs;
        dialogs.answerMessage(QMessageBox::Yes);
        dialog.findChild<QPushButton *>(QStringLiteral("ButtonActualizar"))->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(dialogs.asked().first().contains(QStringLiteral("aumenta o disminuye el precio")));
        QCOMPARE(column(f, QStringLiteral("Precio"), "001"), 90.0);
        // Both sides are results of floating-point arithmetic, so they are compared with a
        // tolerance; the exact cents are tested in bulkToolsStoreAmountsToTheCent().
        QVERIFY(qFuzzyCompare(column(f, QStringLiteral("TOTAL"), "001"), 90 * 1.21));
        QCOMPARE(column(f, QStringLiteral("Precio"), "002"), 45.0);
        QVERIFY(qFuzzyCompare(column(f, QStringLiteral("TOTAL"), "002"), 45 * 0.8 * 1.1));
    }

    // The bulk tools store amounts rounded to the cent, half away from zero, worked out on the
    // decimals the user typed: never a binary remainder, never a total left from before.
    void bulkToolsStoreAmountsToTheCent_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<bool>("margin");      // "Actualizar precios" with +10 %, else "Actualizar IVA"
        QTest::addColumn<double>("precio");
        QTest::addColumn<double>("iva");
        QTest::addColumn<QString>("newPrecio"); // exact texts of the stored doubles
        QTest::addColumn<QString>("newTotal");
        forBackends([](const QString &b) {
            // 0.5 * 1.21 is exactly 0.605, which must go up to 0.61. The double nearest to 1.21
            // lies slightly below it, so rounding the binary product could end at 0.60.
            QTest::addRow("%s: VAT update, half cent up", qPrintable(b)) << b << false << 0.5 << 21.0 << "0.5" << "0.61";
            // 19.99 * 1.21 = 24.1879, so the total becomes 24.19 although the product's own rate
            // does not change.
            QTest::addRow("%s: VAT update, stale total", qPrintable(b)) << b << false << 19.99 << 21.0 << "19.99" << "24.19";
            // 19.99 plus 10 % is 21.989, stored as 21.99; with 21 % on top that is 26.6079, so
            // 26.61.
            QTest::addRow("%s: price margin", qPrintable(b)) << b << true << 19.99 << 21.0 << "21.99" << "26.61";
            // 0.3 plus 10 % must be stored as the double that 0.33 reads as, with no trailing
            // error from the multiplication; 10 % on top gives 0.363, so 0.36.
            QTest::addRow("%s: price margin, binary remainder", qPrintable(b)) << b << true << 0.3 << 10.0 << "0.33" << "0.36";
        });
    }
    // Runs one of the two bulk tools on a single product and compares the stored price and total
    // bit for bit. The total is inserted as 0, so a tool that leaves it alone fails.
    void bulkToolsStoreAmountsToTheCent()
    {
        QFETCH(QString, backend);
        QFETCH(bool, margin);
        QFETCH(double, precio);
        QFETCH(double, iva);
        QFETCH(QString, newPrecio);
        QFETCH(QString, newTotal);
        QV_REQUIRE_BACKEND(backend);
        FormsFixture f(backend);
        f.setConfig({{QStringLiteral("IVAGeneral"), 21.0}, {QStringLiteral("IVAReducido"), 10.0},
                     {QStringLiteral("IVASuperReducido"), 4.0}});
        f.exec(QStringLiteral("INSERT INTO PRODUCTOS (ID_PRODUCTOS, Nombre, Precio, IVA, TOTAL) VALUES ('001', 'P', :p, :i, 0)"),
               {{QStringLiteral("p"), precio}, {QStringLiteral("i"), iva}});
        qv::test::ScriptedDialogs dialogs;
        dialogs.answerMessage(QMessageBox::Yes);
        if (margin) {
            TFormActualizarPrecios dialog;
            dialog.cxCalcEditMargen->setValue(10);
            dialog.findChild<QPushButton *>(QStringLiteral("ButtonActualizar"))->click();
            QCOMPARE(dialog.result(), int(QDialog::Accepted));
        } else {
            // Only the super-reduced rate changes: the product's own rate stays, its TOTAL follows.
            TFormActualizarIVA dialog;
            dialog.cxGrid1->item(2, 1)->setText(QStringLiteral("5"));
            dialog.findChild<QPushButton *>(QStringLiteral("ButtonActualizar"))->click();
            QCOMPARE(dialog.result(), int(QDialog::Accepted));
        }
        // Compared as the shortest text that reads back as the stored double: 21.989000000000001 is not 21.99.
        const auto stored = [&f](const char *name) { return QString::number(column(f, QString::fromLatin1(name), "001"), 'g', 17); };
        // Seventeen significant digits tell any two doubles apart. The expected text takes the
        // same route through a double, so the two strings match only if the stored number is the
        // very one that the decimal text reads as.
        const auto shortest = [](const QString &text) { return QString::number(text.toDouble(), 'g', 17); };
        // Compared as strings on purpose: QCOMPARE on two doubles allows a small relative
        // difference and would accept a remainder in the last digits.
        QCOMPARE(stored("Precio"), shortest(newPrecio));
        QCOMPARE(stored("TOTAL"), shortest(newTotal));
    }

    // The total is worked out while editing, before anything is saved: 200 less 50 % is 100, plus
    // 21 % is 121. Saving must then store that same figure.
    void editorWorksOutTheRetailPrice()
    {
        FormsFixture f(QStringLiteral("sqlite"));
        TQDBFormListProductos list;
        list.show();
        list.DataSetInsert1->trigger();
        // The test adds no products of its own, and the first code proposed is "001", which the
        // check at the end relies on.
        QCOMPARE(list.ClientDataSetMaster->value(QStringLiteral("ID_PRODUCTOS")).toString(), QStringLiteral("001"));
        for (const auto &[field, text] : {std::pair{"Precio", "200"}, std::pair{"IVA", "21"}, std::pair{"Descuento", "50"}}) {
            auto *edit = list.pFormEdit->findChild<QLineEdit *>(QStringLiteral("Edit") + QString::fromLatin1(field));
            QVERIFY(edit);
            edit->setText(QString::fromLatin1(text));
            // setText() does not emit editingFinished, which normally comes with Return or the
            // loss of focus, so the end of input is signalled by hand for the three fields.
            emit edit->editingFinished();
        }
        QCOMPARE(list.pFormEdit->findChild<QLineEdit *>(QStringLiteral("EditTOTAL"))->text(), QStringLiteral("121,00")); // money with its decimals
        qv::test::pressAceptar(list);
        QVERIFY2(!list.pFormEdit->isVisible(), qPrintable(f.lastAlert()));
        QCOMPARE(column(f, QStringLiteral("TOTAL"), "001"), 121.0);
    }

    void newProductTakesTheGeneralRate_data()
    {
        QTest::addColumn<bool>("porDefecto");
        QTest::newRow("Asignar IVA por defecto") << true;
        QTest::newRow("unticked") << false;
    }
    // With IVAPorDefecto set, a new product starts with the general rate. Otherwise the rate must
    // stay NULL rather than 0 in the record, in the empty edit and in the saved row, because no
    // rate and a rate of 0 are different things.
    void newProductTakesTheGeneralRate()
    {
        QFETCH(bool, porDefecto);
        FormsFixture f(QStringLiteral("sqlite"));
        f.setConfig({{QStringLiteral("IVAPorDefecto"), porDefecto}, {QStringLiteral("IVAGeneral"), 21}});
        TQDBFormListProductos list;
        list.show();
        list.DataSetInsert1->trigger();
        const QVariant iva = list.ClientDataSetMaster->value(QStringLiteral("IVA"));
        if (porDefecto)
            QCOMPARE(iva.toDouble(), 21.0);
        else
            QVERIFY(iva.isNull());
        // The edit must agree with the record: empty exactly when no default rate is assigned, not
        // showing a 0.
        QCOMPARE(list.pFormEdit->findChild<QLineEdit *>(QStringLiteral("EditIVA"))->text().isEmpty(), !porDefecto);
        qv::test::pressAceptar(list);
        QVERIFY2(!list.pFormEdit->isVisible(), qPrintable(f.lastAlert()));
        const QVariant stored = f.value(QStringLiteral("SELECT IVA FROM PRODUCTOS WHERE ID_PRODUCTOS = '001'"));
        QCOMPARE(stored.isNull(), !porDefecto);
    }

    // Both documents carry the key "002" and the same name, but one belongs to PRODUCTOS and the
    // other to CLIENTES. The page must filter by table as well as by key, so only 000001 may
    // appear.
    void documentsPageListsThisProduct()
    {
        FormsFixture f(QStringLiteral("sqlite"));
        addProducts(f);
        f.exec(QStringLiteral("INSERT INTO BINARIOS (ID_BINARIOS, Nombre, ID_TABLA, ID_CLAVE) VALUES ('000001', 'ficha.pdf', 'PRODUCTOS', '002')"));
        f.exec(QStringLiteral("INSERT INTO BINARIOS (ID_BINARIOS, Nombre, ID_TABLA, ID_CLAVE) VALUES ('000002', 'ficha.pdf', 'CLIENTES', '002')"));
        TQDBFormListProductos list;
        list.show();
        QVERIFY(qv::test::focusKey(list, QStringLiteral("002")));
        list.DataSetEdit1->trigger();
        // Lets pending events run, so the edit window is fully laid out before its tabs are used.
        QCoreApplication::processEvents();
        auto *form = static_cast<TFormProductos *>(list.pFormEdit);
        QTabWidget *tabs = qv::forms::pageTabs(*form);
        // The list of documents is asked for only after its page has been made the current one.
        tabs->setCurrentWidget(tabs->findChild<QWidget *>(qv::forms::DocumentsTab::pageName()));
        QVERIFY(form->Documentos->pFormListDocs());
        QCOMPARE(form->Documentos->pFormListDocs()->dxServerModeFireDACDataSource1->rowCount(), 1);
        QCOMPARE(form->Documentos->pFormListDocs()->qGetCurrentValue(QStringLiteral("ID_BINARIOS")).toString(), QStringLiteral("000001"));
        qv::test::ScriptedDialogs dialogs;
        // Answers a possible question on cancelling, so the edit window can close before the test
        // ends.
        dialogs.answerMessage(QMessageBox::No);
        qv::test::pressCancelar(list);
    }

    void descriptionFollowsConfiguration_data()
    {
        QTest::addColumn<bool>("usarRtf");
        QTest::addColumn<bool>("plano");
        QTest::newRow("no description") << false << false;
        QTest::newRow("rich text") << true << false;
        QTest::newRow("plain text") << true << true;
    }
    // UsarRTF decides whether there is a description at all, and RTFPlano whether it is plain
    // text. The font bar appears only for rich text, that is with the first set and the second
    // not.
    void descriptionFollowsConfiguration()
    {
        QFETCH(bool, usarRtf);
        QFETCH(bool, plano);
        FormsFixture f(QStringLiteral("sqlite"));
        f.setConfig({{QStringLiteral("UsarRTF"), usarRtf}, {QStringLiteral("RTFPlano"), plano}});
        TQDBFormListProductos list;
        list.show();
        list.DataSetInsert1->trigger();
        auto *form = static_cast<TFormProductos *>(list.pFormEdit);
        QCoreApplication::processEvents();   // the laid-out fields are shown from the event loop
        QCOMPARE(form->PanelContent->isVisible(), usarRtf);
        QCOMPARE(form->BarFuente->isVisible(), usarRtf && !plano);
        if (usarRtf) {
            form->Editor->setPlainText(QStringLiteral("Tornillo de 5 mm"));
            // Read from the record without saving: a change in the editor has to reach the
            // Descripcion field by itself.
            const QString stored = list.ClientDataSetMaster->value(QStringLiteral("Descripcion")).toString();
            // Rich text is stored with its RTF header and plain text without it; the typed words
            // must be found in either form.
            QCOMPARE(stored.startsWith(QStringLiteral("{\\rtf")), !plano);
            QVERIFY(stored.contains(QStringLiteral("Tornillo de 5 mm")));
        }
        qv::test::ScriptedDialogs dialogs;
        dialogs.answerMessage(QMessageBox::No);
        qv::test::pressCancelar(list);
    }

    // ButtonDef writes the font at the cursor to the RTF section of cfg.ini as the new default.
    // Name and size are stored on the first click, while the colour is stored only when it is not
    // black.
    void defaultFontStoredWithDef()
    {
        FormsFixture f(QStringLiteral("sqlite"));
        f.setConfig({{QStringLiteral("UsarRTF"), true}, {QStringLiteral("RTFPlano"), false}});
        const QString cfgFile = f.dataFolder() + QStringLiteral("/cfg.ini");
        // A colour is put in the file before the window opens, so it can be seen whether the first
        // click overwrites it.
        qv::ini::IniFile(cfgFile).writeInteger(QStringLiteral("RTF"), QStringLiteral("FontColor"), 255);
        TQDBFormListProductos list;
        list.show();
        list.DataSetInsert1->trigger();
        auto *form = static_cast<TFormProductos *>(list.pFormEdit);
        // The font setters act on the selection, so the whole text is selected first.
        form->Editor->selectAll();
        form->Editor->setFontFamily(QStringLiteral("Courier New"));
        form->Editor->setFontPointSize(14);
        form->Editor->setTextColor(Qt::black);
        form->ButtonDef->click();
        // Opened after the click, so the values read are those the button has just written.
        const qv::ini::IniFile cfg(cfgFile);
        QCOMPARE(cfg.readString(QStringLiteral("RTF"), QStringLiteral("FontName")), QStringLiteral("Courier New"));
        QCOMPARE(cfg.readInteger(QStringLiteral("RTF"), QStringLiteral("FontSize"), 0), 14);
        // Black is no choice of colour: the stored one stays.
        QCOMPARE(cfg.readInteger(QStringLiteral("RTF"), QStringLiteral("FontColor"), 0), 255);
        form->Editor->setTextColor(QColor(0, 0, 128));
        form->ButtonDef->click();
        // Blue sits in the third byte of the stored number and red in the lowest: QColor(0, 0,
        // 128) becomes 128 * 65536 = 8388608. With red and blue swapped it would be 128.
        QCOMPARE(qv::ini::IniFile(cfgFile).readInteger(QStringLiteral("RTF"), QStringLiteral("FontColor"), 0), 128 * 65536);
        qv::test::ScriptedDialogs dialogs;
        dialogs.answerMessage(QMessageBox::No);
        qv::test::pressCancelar(list);
    }
};

// The test class with Q_OBJECT is defined in this source file, so the code moc generates for it
// has to be included here, after the class.
QTEST_MAIN(tst_Productos)
#include "tst_productos.moc"
