/*
 * Drives the document editors the way a user would and checks what a choice made by name leaves in
 * the record. A test builds a FormsFixture, seeds rows by SQL, opens the editor through its list
 * form, sets a control and then emits the signal a user's action would have raised, because Qt's
 * setters do not raise it. The outcome is read from the list's ClientDataSetMaster while the
 * editor is open, or from the table after pressAceptar has closed it. Tests that do not save end
 * in discardEdit, so the pending edit is dropped before the list goes out of scope. Slots with a
 * backend column run once for each backend.
 */
#include "documentstestkit.h"

#include "core/classregistry.h"
#include "documents/tformgastos.h"
#include "documents/tformingresos.h"
#include "documents/tformingresosprogramados.h"
#include "documents/tqdbformlistgastos.h"
#include "documents/tqdbformlistingresos.h"
#include "documents/tqdbformlistingresosprogramados.h"
#include "documents/tqdbformlistpresupuestos.h"
#include "forms/base/codecombobox.h"
#include "forms/base/dbcontrols.h"
#include "forms/base/dbeditors.h"
#include "forms/dblookupcombo.h"
#include "forms/tqdbformlistformaspago.h"
#include "platform/data/clientdataset.h"
#include "platform/data/pagedtablemodel.h"
#include "platform/data/query.h"
#include "platform/ui/layoutcontrol.h"

#include <QAction>
#include <QApplication>
#include <QCompleter>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

using qv::test::FormsFixture;
using qv::test::discardEdit;
using qv::test::openEditor;

namespace {

// In a Spanish IBAN the four digits after the check digits are the bank code: 2100 here and 0182
// in the next account. The BIC expected in the tests below follows from that code.
const QString kCaixa = QStringLiteral("ES9121000418450200051332");
const QString kBbva = QStringLiteral("ES2501822200160201933547");
// Bank 9999, which the bank list does not hold.
const QString kUnlisted = QStringLiteral("ES4899992200060201933547");

// The rows are inserted by SQL, past the data module's query, so QueryFormasPago is closed and
// opened again to read them. Call this before opening an editor whose combo must find codes 0042
// and 0043.
void addPaymentMethods(FormsFixture &f)
{
    f.exec(QStringLiteral("INSERT INTO FORMAS_PAGO (ID_FORMAS_PAGO, Nombre) VALUES ('0042', 'Pagaré a 90 días')"));
    f.exec(QStringLiteral("INSERT INTO FORMAS_PAGO (ID_FORMAS_PAGO, Nombre) VALUES ('0043', 'Contado en mano')"));
    f.dm().QueryFormasPago->close();
    f.dm().QueryFormasPago->open();
}

// A quote of customer 0001 paid by "Pagaré a 90 días" into CaixaBank.
void addQuote(FormsFixture &f)
{
    // Each inner pair is a line's position and its quantity, so this quote has one line of
    // quantity 1.
    qv::test::addDocument(f, QStringLiteral("PRESUPUESTOS"), QStringLiteral("26P000001"), {{1, 1}});
    // There is no WHERE, so every quote in the table gets this method and account. A test that
    // needs a second quote with other values must add it after this call.
    f.exec(QStringLiteral("UPDATE PRESUPUESTOS SET ID_FORMAS_PAGO = '0042', NumeroCuenta = :cuenta, BIC = 'CAIXESBBXXX'"),
           {{QStringLiteral("cuenta"), kCaixa}});
}

// The column name is spliced into the SQL because a bound parameter can stand for a value but not
// for a name. The key is fixed, so this works only after addQuote. Trimming keeps blanks around
// the stored value from failing a comparison.
QString stored(FormsFixture &f, const QString &column)
{
    return f.value(QStringLiteral("SELECT %1 FROM PRESUPUESTOS WHERE ID_PRESUPUESTOS = '26P000001'").arg(column)).toString().trimmed();
}

// Looks at the palette's Text role, in which an edit draws its contents, so this sees a coloured
// text and not a coloured background.
bool isRed(const QWidget *w)
{
    return w->palette().color(QPalette::Text) == QColor(Qt::red);
}

// Keeps the combo's order, so comparing the result with a list checks the sequence as well as the
// items.
QStringList itemTexts(const QComboBox *combo)
{
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i)
        texts << combo->itemText(i);
    return texts;
}

} // namespace

// What the document editors offer by name: the payment method, the company's accounts, the kind
// of correction, the expense type, the day of the month of a scheduled invoice.
class tst_DocumentChoices : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test pairs a slot with its _data function by name and runs it once per row. These rows
    // supply the backend value that QFETCH reads at the start of the test.
    void paymentMethodIsChosenByName_data() { qv::test::addBackendRows(); }
    void paymentMethodIsChosenByName();
    void pickerShowsAMethodCreatedInsideIt_data() { qv::test::addBackendRows(); }
    void pickerShowsAMethodCreatedInsideIt();
    void accountOffersTheCompanyAccountsToCollectInto();
    void leavingTheAccountSetsItsBic_data();
    void leavingTheAccountSetsItsBic();
    void correctiveTypeOffersTheKindsByName();
    void expenseTypeIsChosenByName_data() { qv::test::addBackendRows(); }
    void expenseTypeIsChosenByName();
    void scheduledDayIsADayOfTheMonth_data() { qv::test::addBackendRows(); }
    void scheduledDayIsADayOfTheMonth();
};

void tst_DocumentChoices::paymentMethodIsChosenByName()
{
    QFETCH(QString, backend);
    QV_REQUIRE_BACKEND(backend);
    FormsFixture f(backend);
    addPaymentMethods(f);
    addQuote(f);
    TQDBFormListPresupuestos list;
    TFormFacturacion *editor = openEditor(list, QStringLiteral("26P000001"));
    QVERIFY(editor);
    qv::forms::DBLookupCombo *modo = editor->cxDBLookupComboBoxFormaPago;
    QVERIFY(modo);
    // The quote holds only the code 0042, so seeing the name here proves that the lookup resolved
    // it.
    QCOMPARE(modo->currentText(), QStringLiteral("Pagaré a 90 días"));
    const int contado = modo->findText(QStringLiteral("Contado en mano"));
    QVERIFY(contado >= 0);
    modo->setCurrentIndex(contado);
    // setCurrentIndex changes the selection without raising activated, which Qt keeps for a choice
    // made by the user. Emitting it by hand takes the path of a real pick.
    emit modo->activated(contado);
    qv::test::pressAceptar(list);
    // A closed editor is the sign that the save went through. If it is still open, the last alert
    // becomes the failure text and tells why.
    QVERIFY2(!list.pFormEdit->isVisible(), qPrintable(f.lastAlert()));
    // The code is stored, never the name.
    QCOMPARE(stored(f, QStringLiteral("ID_FORMAS_PAGO")), QStringLiteral("0043"));
}

void tst_DocumentChoices::pickerShowsAMethodCreatedInsideIt()
{
    QFETCH(QString, backend);
    QV_REQUIRE_BACKEND(backend);
    FormsFixture f(backend);
    addPaymentMethods(f);
    addQuote(f);
    // Ties the class name to a factory, so that code holding just the name can build this list
    // form.
    ClassRegistry::registerClass(QStringLiteral("TQDBFormListFormasPago"),
                                 [](QWidget *parent) -> QWidget * { return new TQDBFormListFormasPago(parent); });
    TQDBFormListPresupuestos list;
    TFormFacturacion *editor = openEditor(list, QStringLiteral("26P000001"));
    QVERIFY(editor);
    auto *picker = editor->cxDBLookupComboBoxFormaPago->lineEdit()->findChild<QAction *>(QStringLiteral("ButtonPicker"));
    QVERIFY(picker);
    // The first round closes the picker without choosing and expects the old method to remain. The
    // second creates a method inside the picker and chooses it. The order matters, as the second
    // round changes the quote.
    for (const bool select : {false, true}) {
        bool seen = false;
        // Queued before the trigger because the picker is modal: trigger() does not return until
        // it closes, and the timer fires inside its event loop. Queued afterwards, it could never
        // reach the open picker.
        QTimer::singleShot(0, [&] {
            auto *methods = qobject_cast<TQDBFormList *>(QApplication::activeModalWidget());
            QVERIFY(methods);
            seen = true;
            if (!select) {
                methods->close();
                return;
            }
            // Created inside the picker, as another installation would, past the list's own save.
            f.exec(QStringLiteral("INSERT INTO FORMAS_PAGO (ID_FORMAS_PAGO, Nombre) VALUES ('0050', 'Transferencia a 30 días')"));
            // The row was inserted by direct SQL, so the picker has to reload before focusKey can
            // find 0050.
            methods->ActionRefrescarExecute();
            QVERIFY(qv::test::focusKey(*methods, QStringLiteral("0050")));
            methods->cxGrid1ServerModeTableView1CellDblClick();
        });
        picker->trigger();
        // A failed check inside the lambda leaves only the lambda. This flag shows the outer test
        // that the picker really opened.
        QVERIFY(seen);
        if (!select)
            QCOMPARE(editor->cxDBLookupComboBoxFormaPago->currentText(), QStringLiteral("Pagaré a 90 días"));
    }
    // The combo was filled before 0050 existed, so it can show this name only if it takes in the
    // new row when the picker returns.
    QCOMPARE(editor->cxDBLookupComboBoxFormaPago->currentText(), QStringLiteral("Transferencia a 30 días"));
    QCOMPARE(list.ClientDataSetMaster->value(QStringLiteral("ID_FORMAS_PAGO")).toString(), QStringLiteral("0050"));
    discardEdit(list);
}

void tst_DocumentChoices::accountOffersTheCompanyAccountsToCollectInto()
{
    FormsFixture f(QStringLiteral("sqlite"));
    // The setting holds one account per line. The empty line between the two must not become an
    // item, hence exactly two entries below.
    f.setConfig({{QStringLiteral("NumeroCuenta"), QVariant(QStringLiteral("ES7620770024003102575766\n\n") + kBbva)}});
    addQuote(f);
    qv::test::addDocument(f, QStringLiteral("GASTOS"), QStringLiteral("26G000001"), {{1, 1}});
    TQDBFormListPresupuestos quotes;
    TFormFacturacion *editor = openEditor(quotes, QStringLiteral("26P000001"));
    QVERIFY(editor);
    QCOMPARE(itemTexts(editor->DBComboBoxNumeroCuenta), (QStringList{QStringLiteral("ES7620770024003102575766"), kBbva}));
    // The document's own account shows as stored; choosing one of the company's stores it.
    QCOMPARE(editor->DBComboBoxNumeroCuenta->currentText(), kCaixa);
    QCOMPARE(editor->DBEditBIC->text(), QStringLiteral("CAIXESBBXXX"));
    // Index 1 is the second configured account, kBbva. Its bank code 0182 must also replace the
    // CaixaBank BIC, as the master dataset shows next.
    editor->DBComboBoxNumeroCuenta->setCurrentIndex(1);
    emit editor->DBComboBoxNumeroCuenta->activated(1);
    QCOMPARE(quotes.ClientDataSetMaster->value(QStringLiteral("NumeroCuenta")).toString(), kBbva);
    QCOMPARE(quotes.ClientDataSetMaster->value(QStringLiteral("BIC")).toString(), QStringLiteral("BBVAESMMXXX"));
    discardEdit(quotes);
    // A purchase invoice pays into the supplier's account: the company's are not offered.
    TQDBFormListGastos purchases;
    editor = openEditor(purchases, QStringLiteral("26G000001"));
    QVERIFY(editor);
    QCOMPARE(editor->DBComboBoxNumeroCuenta->count(), 0);
    discardEdit(purchases);
}

void tst_DocumentChoices::leavingTheAccountSetsItsBic_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("typedBic");
    QTest::addColumn<QString>("bic");
    QTest::addColumn<bool>("red");
    for (const QString &b : qv::test::backends()) {
        // Names the row after its backend and streams the backend as first column. Callers then
        // add account, typedBic, bic and red, in the order in which the columns were declared.
        const auto row = [&b](const char *name) -> QTestData & { return QTest::newRow(qPrintable(b + QLatin1Char(' ') + QLatin1String(name))) << b; };
        row("listed bank") << kBbva << QString() << QStringLiteral("BBVAESMMXXX") << false;
        row("written with blanks") << QStringLiteral("ES25 0182 2200 1602 0193 3547") << QString() << QStringLiteral("BBVAESMMXXX")
                                   << false;
        // The earlier bank's BIC is not kept beside an account of a bank the list does not know.
        row("unlisted Spanish bank") << kUnlisted << QString() << QString() << false;
        row("foreign account") << QStringLiteral("DE89370400440532013000") << QString() << QString() << false;
        // A BIC typed for the account shown stays when the account is left unchanged.
        row("typed BIC of a foreign account") << QStringLiteral("DE89370400440532013000") << QStringLiteral("COBADEFFXXX")
                                              << QStringLiteral("COBADEFFXXX") << false;
        // The last digit is 3 where the valid account has 2, so the check digits 91 no longer
        // match. The account turns red and the BIC expected is the quote's own.
        row("wrong IBAN") << QStringLiteral("ES9121000418450200051333") << QString() << QStringLiteral("CAIXESBBXXX") << true;
    }
}

void tst_DocumentChoices::leavingTheAccountSetsItsBic()
{
    QFETCH(QString, backend);
    QFETCH(QString, account);
    QFETCH(QString, typedBic);
    QFETCH(QString, bic);
    QFETCH(bool, red);
    QV_REQUIRE_BACKEND(backend);
    FormsFixture f(backend);
    addQuote(f);
    TQDBFormListPresupuestos list;
    TFormFacturacion *editor = openEditor(list, QStringLiteral("26P000001"));
    QVERIFY(editor);
    // Baseline: the seeded account is valid, so a red seen later comes from the text set here.
    QVERIFY(!isRed(editor->DBComboBoxNumeroCuenta));
    // setEditText does not tell the combo that the user has left it, and the BIC is worked out on
    // leaving. The signal is therefore emitted by hand.
    editor->DBComboBoxNumeroCuenta->setEditText(account);
    emit editor->DBComboBoxNumeroCuenta->editingFinished();
    // Types a BIC as a user would, then leaves the account a second time with its text unchanged.
    // That second leave must not wipe the typed BIC. textEdited is emitted because setText raises
    // only textChanged.
    if (!typedBic.isEmpty()) {
        editor->DBEditBIC->setText(typedBic);
        emit editor->DBEditBIC->textEdited(typedBic);
        emit editor->DBEditBIC->editingFinished();
        emit editor->DBComboBoxNumeroCuenta->editingFinished();
    }
    QCOMPARE(isRed(editor->DBComboBoxNumeroCuenta), red);
    QCOMPARE(editor->DBEditBIC->text(), bic);
    qv::test::pressAceptar(list);
    // This holds for the red account too: a wrong IBAN is marked but does not stop the save, and
    // the account is stored as it was written, blanks included.
    QVERIFY2(!list.pFormEdit->isVisible(), qPrintable(f.lastAlert()));
    QCOMPARE(stored(f, QStringLiteral("NumeroCuenta")), account);
    QCOMPARE(stored(f, QStringLiteral("BIC")), bic);
}

void tst_DocumentChoices::correctiveTypeOffersTheKindsByName()
{
    FormsFixture f(QStringLiteral("sqlite"));
    qv::test::addDocument(f, QStringLiteral("INGRESOS"), QStringLiteral("26A000001"), {{1, 2}});
    TQDBFormListIngresos list;
    list.show();
    QVERIFY(qv::test::focusKey(list, QStringLiteral("26A000001")));
    list.ActionRectificarExecute();
    // The cast is unchecked and rests on the list being a TQDBFormListIngresos, whose editor is a
    // TFormIngresos.
    auto &editor = static_cast<TFormIngresos &>(qv::test::editorOf(list));
    qv::forms::CodeComboBox *tipo = editor.cxDBLookupComboBoxTipo;
    QCOMPARE(itemTexts(tipo), (QStringList{QStringLiteral("Por sustitución"), QStringLiteral("Por diferencias")}));
    // Only a kind can be chosen: no text typed over it reaches the invoice.
    QVERIFY(!tipo->isEditable());
    QCOMPARE(tipo->currentText(), QStringLiteral("Por diferencias"));
    tipo->setCurrentIndex(0);
    emit tipo->activated(0);
    QCOMPARE(list.ClientDataSetMaster->value(QStringLiteral("TipoRectificativa")).toString(), QStringLiteral("S"));
    // A kind stored in another spelling is no kind the register knows, and shows as none.
    list.ClientDataSetMaster->setValue(QStringLiteral("TipoRectificativa"), QStringLiteral("s"));
    QCOMPARE(tipo->currentIndex(), -1);
    discardEdit(list);
}

void tst_DocumentChoices::expenseTypeIsChosenByName()
{
    QFETCH(QString, backend);
    QV_REQUIRE_BACKEND(backend);
    FormsFixture f(backend);
    qv::test::addDocument(f, QStringLiteral("GASTOS"), QStringLiteral("26G000001"), {{1, 1}});
    f.exec(QStringLiteral("UPDATE GASTOS SET ConceptoGasto = 'G01'"));
    TQDBFormListGastos list;
    // A static_cast keeps a null pointer null, so the check on the next line still catches an
    // editor that did not open.
    auto *editor = static_cast<TFormGastos *>(openEditor(list, QStringLiteral("26G000001")));
    QVERIFY(editor);
    qv::forms::CodeComboBox *tipo = editor->cxDBLookupComboBoxConceptoGasto;
    QVERIFY(tipo);
    QCOMPARE(tipo->currentText(), QStringLiteral("G01 Compra de existencias"));
    // Typing filters by contained text; what names no concept is not taken.
    QCOMPARE(tipo->completer()->filterMode(), Qt::MatchContains);
    // This text matches no concept, so leaving the box must keep G01 in the dataset and put its
    // full name back on display.
    tipo->setEditText(QStringLiteral("gastos varios"));
    emit tipo->lineEdit()->editingFinished();
    QCOMPARE(list.ClientDataSetMaster->value(QStringLiteral("ConceptoGasto")).toString(), QStringLiteral("G01"));
    QCOMPARE(tipo->currentText(), QStringLiteral("G01 Compra de existencias"));
    // Written in lower case on purpose: the match ignores case, and the box then shows the
    // concept's own spelling.
    tipo->setEditText(QStringLiteral("g14 gastos por suministro eléctrico"));
    emit tipo->lineEdit()->editingFinished();
    QCOMPARE(tipo->currentText(), QStringLiteral("G14 Gastos por suministro eléctrico"));
    qv::test::pressAceptar(list);
    QVERIFY2(!list.pFormEdit->isVisible(), qPrintable(f.lastAlert()));
    QCOMPARE(f.value(QStringLiteral("SELECT ConceptoGasto FROM GASTOS")).toString().trimmed(), QStringLiteral("G14"));
    // The list shows the concept's name.
    qv::data::PagedTableModel *model = list.dxServerModeFireDACDataSource1;
    // columnOf gives a negative number for a field the model lacks, which would make an invalid
    // index below. Row 0 is the one expense added above.
    const int column = model->columnOf(QStringLiteral("ConceptoGasto"));
    QVERIFY(column >= 0);
    QCOMPARE(model->index(0, column).data().toString(), QStringLiteral("G14 Gastos por suministro eléctrico"));
}

void tst_DocumentChoices::scheduledDayIsADayOfTheMonth()
{
    QFETCH(QString, backend);
    QV_REQUIRE_BACKEND(backend);
    FormsFixture f(backend);
    qv::test::addDocument(f, QStringLiteral("INGRESOS_PROGRAMADOS"), QStringLiteral("26F0001"), {{1, 1}});
    f.exec(QStringLiteral("UPDATE INGRESOS_PROGRAMADOS SET DiaEmision = 5"));
    TQDBFormListIngresosProgramados list;
    auto *editor = static_cast<TFormIngresosProgramados *>(openEditor(list, QStringLiteral("26F0001")));
    QVERIFY(editor);
    qv::forms::DBSpinEdit *day = editor->cxDBSpinEditDia;
    QVERIFY(day);
    QCOMPARE(day->minimum(), 1);
    QCOMPARE(day->maximum(), 31);
    QCOMPARE(day->value(), 5);
    auto *eachMonth = editor->findChild<QLabel *>(QStringLiteral("LabelDeCadaMes"));
    QVERIFY(eachMonth);
    QCOMPARE(eachMonth->text(), QStringLiteral("de cada mes"));
    // On the box's line, after it.
    const qv::ui::LayoutItem *dayItem = editor->dxLayoutControl->item(QStringLiteral("LayoutDiaEmision"));
    const qv::ui::LayoutGroup *line = dayItem->parentGroup();
    QCOMPARE(line->kind(), qv::ui::LayoutGroup::Kind::Row);
    // Exactly two members, so nothing else shares the line with the day and its caption.
    QCOMPARE(line->members().size(), 2);
    QCOMPARE(line->members().at(0), dayItem);
    QCOMPARE(line->members().at(1)->name(), QStringLiteral("LayoutDeCadaMes"));
    // 40 lies above the maximum of 31, so the box clamps it, and 31 is what the save then writes.
    day->setValue(40);
    QCOMPARE(day->value(), 31);
    qv::test::pressAceptar(list);
    QVERIFY2(!list.pFormEdit->isVisible(), qPrintable(f.lastAlert()));
    QCOMPARE(f.value(QStringLiteral("SELECT DiaEmision FROM INGRESOS_PROGRAMADOS")).toInt(), 31);
}

// The test class is declared in this .cpp, so its moc output has to be included here. Without it
// the class's meta-object would be undefined at link time.
QTEST_MAIN(tst_DocumentChoices)
#include "tst_documentchoices.moc"
