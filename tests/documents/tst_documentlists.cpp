/*
 * Drives the document list windows and their editors through Qt Test: sales invoices, purchase
 * invoices, quotes and invoice templates. A typical test builds a FormsFixture, stores documents
 * through it, shows a list, focuses a row and triggers an action. That opens the list's pFormEdit
 * over ClientDataSetMaster (the header) and ClientDataSetDetalles (the lines). The test then
 * accepts or cancels, and compares the datasets, the stored rows, the last alert or the calls
 * recorded by the fixture's data module. The order matters: configuration and rows written by SQL
 * go in before the list reads them, and the answer to a dialog is queued before the step that
 * opens it.
 */
#include "documentstestkit.h"

#include "documents/documentrules.h"
#include "documents/documentvalidation.h"
#include "documents/estadodelegate.h"
#include "forms/base/dbcontrols.h"
#include "forms/documentstab.h"
#include "forms/editorkit.h"
#include "forms/windowclasses.h"
#include "forms/base/tformgenericquery.h"
#include "documents/tformingresos.h"
#include "documents/tformingresosprogramados.h"
#include "documents/tqdbformlistfacturacion.h"
#include "documents/tqdbformlistgastos.h"
#include "documents/tqdbformlistingresosprogramados.h"
#include "documents/tqdbformlistingresos.h"
#include "documents/tqdbformlistpresupuestos.h"
#include "platform/data/clientdataset.h"
#include "platform/data/connection.h"
#include "platform/data/databaseerror.h"
#include "platform/data/pagedtablemodel.h"
#include "platform/data/query.h"
#include "platform/script/scripterror.h"
#include "support/scripteddialogs.h"

#include "core/script/tqscript.h"
#include "taxregister/tqverifactu.h"

#include <QAction>
#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

#include <memory>

using qv::test::FormsFixture;
using qv::test::LineSpec;

namespace {

// Reads one column over all the lines, in the dataset's own order and not sorted by the value:
// after a reorder the positions can come back as 1, 3, 4, 2. The loop leaves the cursor past the
// last line, so a caller that needs a current line must place it again.
QList<double> editorColumn(qv::data::DataSet &lines, const QString &column)
{
    QList<double> values;
    for (lines.first(); !lines.eof(); lines.next())
        values << lines.value(column).toDouble();
    return values;
}

// The cast is unchecked: it holds only for a list whose editor is a TFormIngresos, and only once
// pFormEdit is set, so the tests call it after an action has opened the editor. Several tests keep
// the reference while they open a second document, which relies on the list using the same editor
// object again.
TFormIngresos &editorOf(TQDBFormListIngresos &list)
{
    return *static_cast<TFormIngresos *>(list.pFormEdit);
}

// The register's pre-issue check answers what the test says, and is gone again after it.
struct ScriptedValidation
{
    // Use it as a named local. A temporary would be destroyed at the end of its statement and take
    // the scripted answer away before anything is issued.
    explicit ScriptedValidation(const QString &answer)
    {
        // The answer is captured by value, because the validator is called long after the
        // constructor's argument is gone. Both datasets are ignored, so each document checked gets
        // the same answer.
        qv::documents::setDocumentValidator([answer](const qv::data::DataSet &, const qv::data::DataSet &) { return answer; });
    }
    // The validator is set through a free function and not through the fixture, so it would stay
    // in force for the following tests if it were not cleared here. That also covers a test that
    // leaves early, since a failing QVERIFY or QCOMPARE returns from the function and still runs
    // destructors.
    ~ScriptedValidation() { qv::documents::setDocumentValidator({}); }
};

} // namespace

// Qt Test finds the private slots through the meta-object and runs them in the order declared. A
// slot with the suffix _data is not a test: it fills the table for the slot of the same name
// without the suffix, which then runs once per row. Rename the two together, or the test runs
// without its rows and QFETCH finds no data.
class tst_DocumentLists : public QObject
{
    Q_OBJECT
private slots:
    // The rows made here supply the "backend" column that the test fetches, so the same body runs
    // against each listed database. Tests without such rows name sqlite directly.
    void newLineFollowsTheGreatestPosition_data() { qv::test::addBackendRows(); }
    void newLineFollowsTheGreatestPosition();
    void newLineDefaults_data();
    void newLineDefaults();
    void savedAndDeletedLinesRecomputeTotals_data() { qv::test::addBackendRows(); }
    void savedAndDeletedLinesRecomputeTotals();
    void eachListRunsItsOwnStoredScript_data() { qv::test::addBackendRows(); }
    void eachListRunsItsOwnStoredScript();
    void registeredInvoiceStaysLocked_data() { qv::test::addBackendRows(); }
    void registeredInvoiceStaysLocked();
    void lockedDocumentIsNotDeleted_data();
    void lockedDocumentIsNotDeleted();
    void issuedInvoiceStaysForScriptsAndOtherDataSets_data();
    void issuedInvoiceStaysForScriptsAndOtherDataSets();
    void issueNumbersWithTheServerDate_data() { qv::test::addBackendRows(); }
    void issueNumbersWithTheServerDate();
    void refusedValidationLeavesTheDraft();
    void warningGoesOn();
    void failingRegisterRecordRollsBackTheIssue_data() { qv::test::addBackendRows(); }
    void failingRegisterRecordRollsBackTheIssue();
    void registerCheckGuardsTheIssue_data() { qv::test::addBackendRows(); }
    void registerCheckGuardsTheIssue();
    void estadoImages_data();
    void estadoImages();
    void estadoShownAsImagesAndExplained_data() { qv::test::addBackendRows(); }
    void estadoShownAsImagesAndExplained();
    void documentsPageListsTheSavedDocument();
    void creditNoteNegatesQuantities_data() { qv::test::addBackendRows(); }
    void creditNoteNegatesQuantities();
    void correctiveTypeFollowsCreditNotes_data() { qv::test::addBackendRows(); }
    void correctiveTypeFollowsCreditNotes();
    void dropAndImportKeepPositionsUnique_data() { qv::test::addBackendRows(); }
    void dropAndImportKeepPositionsUnique();
    void draggedLineDroppedOnAnother_data() { qv::test::addBackendRows(); }
    void draggedLineDroppedOnAnother();
    void seriesComboShowsTheExactSeries();
    void printCopyTypes_data();
    void printCopyTypes();
    void sendingWithoutAddressSendsNothing();
    void sendingExportsThePdfInsideTheDataFolder();
    void printedInvoiceShowsSurchargeAndMethodOnlyWhenSet_data();
    void printedInvoiceShowsSurchargeAndMethodOnlyWhenSet();
    void newTemplateDefaultsAndAllMonths();
    void printButtonPrintsAfterTheSave();
    void numberTypedByHand();
    void contentSearchAndReminder_data() { qv::test::addBackendRows(); }
    void contentSearchAndReminder();
};

// The lines are added with positions 1, 3 and 2. One more than the last line added would give 3,
// which is taken; the expected 4 is one more than the greatest.
void tst_DocumentLists::newLineFollowsTheGreatestPosition()
{
    QFETCH(QString, backend);
    QV_REQUIRE_BACKEND(backend);
    // Declared before the list on purpose: locals are destroyed in reverse order, so the list goes
    // while the fixture and its database are still there.
    FormsFixture f(backend);
    qv::test::addDocument(f, QStringLiteral("INGRESOS"), QStringLiteral("BorrA-AAAAA"), {{1, 1}, {3, 1}, {2, 1}});
    TQDBFormListIngresos list;
    list.show();
    QVERIFY(qv::test::focusKey(list, QStringLiteral("BorrA-AAAAA")));
    list.DataSetEdit1->trigger();
    QVERIFY(list.pFormEdit->isVisible());
    list.ClientDataSetDetalles->append();
    QCOMPARE(list.ClientDataSetDetalles->value(QStringLiteral("Posicion")).toDouble(), 4.0);
    // The unfinished line is dropped first, so that only the document itself is left to abandon
    // when the editor is cancelled.
    list.ClientDataSetDetalles->cancel();
    qv::test::ScriptedDialogs dialogs;
    // Queued before the press, because the question is asked during it and must find its answer
    // waiting. With No the editor closes and nothing is stored.
    dialogs.answerMessage(QMessageBox::No);
    qv::test::pressCancelar(list);

    list.DataSetInsert1->trigger();
    list.ClientDataSetDetalles->append();
    // A new document has no lines to follow, so numbering starts at 1 and carries nothing over
    // from the document edited before.
    QCOMPARE(list.ClientDataSetDetalles->value(QStringLiteral("Posicion")).toDouble(), 1.0);
    list.ClientDataSetDetalles->cancel();
    dialogs.answerMessage(QMessageBox::No);
    qv::test::pressCancelar(list);
}

void tst_DocumentLists::newLineDefaults_data()
{
    QTest::addColumn<bool>("byDefault");
    QTest::newRow("IVAPorDefecto") << true;
    QTest::newRow("without IVAPorDefecto") << false;
}

// One setting governs two fields: with IVAPorDefecto on, a new line gets the rate and a quantity
// of 1; with it off, both stay empty. IVAGeneral is 21 in both rows, so the empty rate in the
// second row comes from the switch and not from a missing rate.
void tst_DocumentLists::newLineDefaults()
{
    QFETCH(bool, byDefault);
    FormsFixture f(QStringLiteral("sqlite"));
    f.setConfig({{QStringLiteral("IVAPorDefecto"), byDefault}, {QStringLiteral("IVAGeneral"), 21.0}});
    TQDBFormListIngresos list;
    list.show();
    list.DataSetInsert1->trigger();
    list.ClientDataSetDetalles->append();
    // Compares null and not the number, since an empty field read as a number would look like a
    // real rate or quantity of 0.
    QCOMPARE(list.ClientDataSetDetalles->fieldByName(QStringLiteral("IVA")).isNull(), !byDefault);
    QCOMPARE(list.ClientDataSetDetalles->fieldByName(QStringLiteral("Cantidad")).isNull(), !byDefault);
    if (byDefault) {
        QCOMPARE(list.ClientDataSetDetalles->value(QStringLiteral("IVA")).toDouble(), 21.0);
        QCOMPARE(list.ClientDataSetDetalles->value(QStringLiteral("Cantidad")).toDouble(), 1.0);
    }
    list.ClientDataSetDetalles->cancel();
    qv::test::ScriptedDialogs dialogs;
    dialogs.answerMessage(QMessageBox::No);
    qv::test::pressCancelar(list);
}

// Totals are expected as soon as a line is posted or deleted in the editor, well before the
// document is saved.
void tst_DocumentLists::savedAndDeletedLinesRecomputeTotals()
{
    QFETCH(QString, backend);
    QV_REQUIRE_BACKEND(backend);
    FormsFixture f(backend);
    TQDBFormListIngresos list;
    list.show();
    // Checked first because the totals depend on the list's stored script. If it did not compile,
    // the failure shows here and not as a puzzling wrong amount further down.
    QVERIFY(list.qScript && list.qScript->isCompiled());
    list.DataSetInsert1->trigger();
    qv::data::ClientDataSet &lines = *list.ClientDataSetDetalles;
    lines.append();
    lines.setValue(QStringLiteral("Cantidad"), 2);
    lines.setValue(QStringLiteral("Precio"), 50);
    lines.setValue(QStringLiteral("IVA"), 21);
    lines.post();
    // 2 × 50 = 100 for the line, plus 21 % of it, 21, makes 121.
    QCOMPARE(list.ClientDataSetMaster->value(QStringLiteral("TOTAL")).toDouble(), 121.0);
    QCOMPARE(lines.value(QStringLiteral("Importe")).toDouble(), 100.0);
    lines.deleteRecord();
    // The only line is gone, so the total has to fall back to 0; a total that merely added new
    // lines up would still show 121.
    QCOMPARE(list.ClientDataSetMaster->value(QStringLiteral("TOTAL")).toDouble(), 0.0);
    qv::test::pressAceptar(list);
    // The editor closes only when the save succeeds. On failure the last alert is printed, as it
    // holds the reason.
    QVERIFY2(!list.pFormEdit->isVisible(), qPrintable(f.lastAlert()));
}

// Shows that a list is driven by its own script: each of the first two lists reacts to a field the
// other test block does not use, and the third runs a script written by the test.
void tst_DocumentLists::eachListRunsItsOwnStoredScript()
{
    QFETCH(QString, backend);
    QV_REQUIRE_BACKEND(backend);
    FormsFixture f(backend);
    // The switch is off but a rate is present, so the 15 expected below can only appear once the
    // switch is turned on in the document.
    f.setConfig({{QStringLiteral("ConIRPF"), false}, {QStringLiteral("IRPF"), 15.0}});
    qv::test::ScriptedDialogs dialogs;
    {
        // Sales invoices: switching the withholding on takes the configured rate.
        TQDBFormListIngresos sales;
        // Each list lives in its own block and is destroyed before the next one is made, while the
        // queue of dialog answers is shared by all three.
        sales.show();
        sales.DataSetInsert1->trigger();
        QVERIFY(!sales.ClientDataSetMaster->value(QStringLiteral("ConIRPF")).toBool());
        // Setting the field is enough: no post and no button is needed for the rate to follow.
        sales.ClientDataSetMaster->setValue(QStringLiteral("ConIRPF"), true);
        QCOMPARE(sales.ClientDataSetMaster->value(QStringLiteral("IRPF")).toDouble(), 15.0);
        dialogs.answerMessage(QMessageBox::No);
        qv::test::pressCancelar(sales);
    }
    {
        // Purchase invoices: wholly deductible when new, never beyond 100 %.
        TQDBFormListGastos purchases;
        purchases.show();
        purchases.DataSetInsert1->trigger();
        QCOMPARE(purchases.ClientDataSetMaster->value(QStringLiteral("Deducible")).toDouble(), 100.0);
        QCOMPARE(purchases.ClientDataSetMaster->value(QStringLiteral("CuotaDeducible")).toDouble(), 100.0);
        // 140 is out of range and is brought back to 100 at once, on the change itself, so the
        // dataset does not hold the larger value until the save.
        purchases.ClientDataSetMaster->setValue(QStringLiteral("CuotaDeducible"), 140);
        QCOMPARE(purchases.ClientDataSetMaster->value(QStringLiteral("CuotaDeducible")).toDouble(), 100.0);
        dialogs.answerMessage(QMessageBox::No);
        qv::test::pressCancelar(purchases);
    }
    // An installation's own script replaces the shipped one.
    f.exec(QStringLiteral("UPDATE SCRIPTS SET Script = :s WHERE Nombre = 'QDBFormListPresupuestos.fs'"),
           {{QStringLiteral("s"), QStringLiteral("function DataChange(arg) {\n"
                                                 "  if (arg.indexOf('Field=Cantidad') >= 0)\n"
                                                 "    ClientDataSetMaster.FieldByName('TOTAL').AsFloat = 42;\n"
                                                 "}\n")}});
    // Made only after the stored script was replaced, so the list finds the new text whenever it
    // loads it.
    TQDBFormListPresupuestos quotes;
    quotes.show();
    quotes.DataSetInsert1->trigger();
    qv::data::ClientDataSet &lines = *quotes.ClientDataSetDetalles;
    lines.append();
    lines.setValue(QStringLiteral("Cantidad"), 2);
    lines.setValue(QStringLiteral("Precio"), 50);
    lines.setValue(QStringLiteral("IVA"), 21);
    lines.post();
    // The replacement sets 42 when the quantity changes and does nothing for other fields. The
    // usual arithmetic would give 2 × 50 plus 21 % = 121, so 42 shows that the shipped script did
    // not run as well.
    QCOMPARE(quotes.ClientDataSetMaster->value(QStringLiteral("TOTAL")).toDouble(), 42.0);
    dialogs.answerMessage(QMessageBox::No);
    qv::test::pressCancelar(quotes);
}

// Walks one invoice from unlocked to locked by adding its register row behind the list's back,
// then moves to a draft to see that the lock does not stick to the list.
void tst_DocumentLists::registeredInvoiceStaysLocked()
{
    QFETCH(QString, backend);
    QV_REQUIRE_BACKEND(backend);
    FormsFixture f(backend);
    // Without this setting an issued invoice is locked already, and the effect of the register row
    // could not be seen.
    f.setConfig({{QStringLiteral("PagadoBloquea"), false}});
    qv::test::addDocument(f, QStringLiteral("INGRESOS"), QStringLiteral("25FA00001"), {{1, 1}});
    qv::test::addDocument(f, QStringLiteral("INGRESOS"), QStringLiteral("BorrA-BBBBB"), {{1, 1}});
    TQDBFormListIngresos list;
    list.show();
    // The configuration unlocks issued invoices, as long as the register has none of them.
    QVERIFY(qv::test::focusKey(list, QStringLiteral("25FA00001")));
    // The focused row does not change here, so the state has to be worked out again by an explicit
    // call. It is repeated after the register row is inserted, for the same reason.
    list.DataSetEdit1Update();
    QVERIFY(!list.bLock);
    QVERIFY(list.DataSetDelete1->isEnabled());
    f.exec(QStringLiteral("INSERT INTO RF (NumSerieFactura, Estado) VALUES ('25FA00001', 'Pendiente')"));
    list.DataSetEdit1Update();
    // The register outranks the configuration: PagadoBloquea is still off, yet the invoice is
    // locked.
    QVERIFY(list.bLock);
    QVERIFY(!list.DataSetDelete1->isEnabled());
    QCOMPARE(list.DataSetEdit1->text(), QStringLiteral("Actualizar"));
    QVERIFY(list.DataSetDelete1->toolTip().contains(QStringLiteral("registro de facturación")));
    // Moving to another row renews the lock, the captions and the tooltip by itself; no update
    // call is needed this time.
    QVERIFY(qv::test::focusKey(list, QStringLiteral("BorrA-BBBBB")));
    QVERIFY(!list.bLock);
    QVERIFY(list.DataSetDelete1->isEnabled());
    QCOMPARE(list.DataSetDelete1->toolTip(), QStringLiteral("Eliminar"));
    QCOMPARE(list.DataSetEdit1->text(), QStringLiteral("Modificar"));
}

// Each row names a document, the circumstances that may lock it and whether it can be deleted. An
// empty QVariant for pagadoBloquea leaves the setting out of the configuration altogether, which
// is a different case from false: an issued invoice is kept when the setting is absent and can go
// when it is false.
void tst_DocumentLists::lockedDocumentIsNotDeleted_data()
{
    qv::test::addBackendColumn();
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("traspasado");
    QTest::addColumn<QVariant>("pagadoBloquea");
    QTest::addColumn<bool>("registered");
    QTest::addColumn<bool>("deletable");
    const QString ingresos = QStringLiteral("INGRESOS");
    const QString presupuestos = QStringLiteral("PRESUPUESTOS");
    for (const QString &b : qv::test::backends()) {
        // Returns a pointer because a lambda with a deduced return type would drop the reference
        // and try to copy the row, which QTestData does not allow. The backend goes in front of
        // the name so that rows stay distinct between databases.
        const auto row = [&b](const char *name) { return &QTest::newRow(qPrintable(b + QLatin1Char(' ') + QLatin1String(name))); };
        *row("issued invoice") << b << ingresos << "26F00001" << false << QVariant() << false << false;
        *row("issued invoice, PagadoBloquea off") << b << ingresos << "26F00001" << false << QVariant(false) << false << true;
        *row("registered invoice, PagadoBloquea off") << b << ingresos << "26F00001" << false << QVariant(false) << true << false;
        *row("draft invoice") << b << ingresos << "BorrA-AAAAA" << false << QVariant() << false << true;
        *row("transferred quote") << b << presupuestos << "26P00001" << true << QVariant() << false << false;
        *row("transferred quote, PagadoBloquea off") << b << presupuestos << "26P00001" << true << QVariant(false) << false << true;
        *row("quote") << b << presupuestos << "26P00001" << false << QVariant() << false << true;
    }
}

// Tests the same rule at two levels: the command must be off with a reason in its tooltip, and the
// delete must refuse even when it is asked for without the command. A deletable document goes
// through the same steps and must really disappear, lines included.
void tst_DocumentLists::lockedDocumentIsNotDeleted()
{
    QFETCH(QString, backend);
    QFETCH(QString, table);
    QFETCH(QString, key);
    QFETCH(bool, traspasado);
    QFETCH(QVariant, pagadoBloquea);
    QFETCH(bool, registered);
    QFETCH(bool, deletable);
    QV_REQUIRE_BACKEND(backend);
    FormsFixture f(backend);
    // isValid tells "not configured" from "configured as false"; testing the value itself would
    // merge the two cases.
    if (pagadoBloquea.isValid())
        f.setConfig({{QStringLiteral("PagadoBloquea"), pagadoBloquea}});
    qv::test::addDocument(f, table, key, {{1, 1}, {2, 3}});
    const QVariantMap k{{QStringLiteral("k"), key}};
    if (traspasado)
        f.exec(QStringLiteral("UPDATE PRESUPUESTOS SET Traspasado = :t WHERE ID_PRESUPUESTOS = :k"),
               {{QStringLiteral("t"), true}, {QStringLiteral("k"), key}});
    if (registered)
        f.exec(QStringLiteral("INSERT INTO RF (NumSerieFactura, Estado) VALUES (:k, 'Pendiente')"), k);
    // Held through the common base, so the checks below are written once for invoices and quotes.
    std::unique_ptr<TQDBFormListFacturacion> list;
    if (table == QLatin1String("INGRESOS"))
        list = std::make_unique<TQDBFormListIngresos>();
    else
        list = std::make_unique<TQDBFormListPresupuestos>();
    list->show();
    QVERIFY(qv::test::focusKey(*list, key));
    QCOMPARE(list->DataSetDelete1->isEnabled(), deletable);
    // A refresh reloads the rows and must arrive at the same state, not switch the command on
    // again.
    list->ActionRefrescar->trigger();
    QCOMPARE(list->DataSetDelete1->isEnabled(), deletable);
    // The command off says why, with the message the refused delete gives.
    const QString why = list->DataSetDelete1->toolTip();
    // The plain caption appears exactly when the delete is allowed; for a locked document the
    // tooltip has to be something else, namely the reason.
    QCOMPARE(why == QLatin1String("Eliminar"), deletable);

    // The delete itself refuses too, whichever command or script asks for it.
    list->DataSetAction(QStringLiteral("DELETE"));
    // The delete opens the editor and is carried out on accepting. When it is refused the editor
    // stays open, which is why the locked case has to cancel at the end.
    qv::test::pressAceptar(*list);
    const QString t = table;
    // One arg call fills both places: for INGRESOS the text becomes "SELECT COUNT(*) FROM INGRESOS
    // WHERE ID_INGRESOS = :k". The document was added with two lines, so a refusal must leave 1
    // header and 2 lines, and a delete 0 of each.
    QCOMPARE(f.value(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE ID_%1 = :k").arg(t), k).toInt(), deletable ? 0 : 1);
    QCOMPARE(f.value(QStringLiteral("SELECT COUNT(*) FROM %1_DATOS WHERE ID_%1 = :k").arg(t), k).toInt(), deletable ? 0 : 2);
    if (deletable)
        return;
    QVERIFY2(f.lastAlert().contains(QStringLiteral("no se puede eliminar")), qPrintable(f.lastAlert()));
    QVERIFY(f.lastAlert().contains(key));
    // Ties both levels together: the reason shown on the disabled command must be part of the
    // alert.
    QVERIFY2(f.lastAlert().contains(why), qPrintable(why));
    qv::test::pressCancelar(*list);
    QVERIFY(!list->pFormEdit->isVisible());
}

// The registered flag changes the wording of the refusal as well as the stored rows, so both cases
// run on each backend.
void tst_DocumentLists::issuedInvoiceStaysForScriptsAndOtherDataSets_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<bool>("registered");
    for (const QString &b : qv::test::backends()) {
        QTest::newRow(qPrintable(b + QStringLiteral(" issued"))) << b << false;
        QTest::newRow(qPrintable(b + QStringLiteral(" registered"))) << b << true;
    }
}

// The list is not the only way to delete: a stored script's own DELETE and another dataset over
// the table are refused too, with the list's message, and the draft beside it still goes.
void tst_DocumentLists::issuedInvoiceStaysForScriptsAndOtherDataSets()
{
    QFETCH(QString, backend);
    QFETCH(bool, registered);
    QV_REQUIRE_BACKEND(backend);
    FormsFixture f(backend);
    const QString key = QStringLiteral("26F00001");
    qv::test::addDocument(f, QStringLiteral("INGRESOS"), key, {{1, 1}, {2, 3}});
    qv::test::addDocument(f, QStringLiteral("INGRESOS"), QStringLiteral("BorrA-AAAAA"), {{1, 1}});
    if (registered)
        f.exec(QStringLiteral("INSERT INTO RF (NumSerieFactura, Estado) VALUES (:k, 'Pendiente')"), {{QStringLiteral("k"), key}});
    // The expected text comes from the same rule the program uses, so this test checks that every
    // route tried here reports it, not how it is worded.
    const QString refusal = qv::documents::lockedDeletionRefusal(QStringLiteral("INGRESOS"), key, registered);

    // Declared before the script that refers to it by address, so that it is destroyed after the
    // script.
    qv::data::Query statement(f.dm().Connection);
    TQScript script;
    // Makes the query visible in the script under the name Q; the script text below relies on that
    // name.
    script.AddObject(QStringLiteral("Q"), &statement);
    // Lines first, then the header, as two separate statements. For a locked invoice the very
    // first one already aims at data that must stay.
    QVERIFY(script.CompileScript(QStringLiteral("borrar.fs"), QStringLiteral(
        "function Borrar(clave) {\n"
        "  Q.SQL = \"DELETE FROM INGRESOS_DATOS WHERE ID_INGRESOS = :k\";\n"
        "  Q.ParamByName('k').Value = clave;\n"
        "  Q.ExecSQL();\n"
        "  Q.SQL = \"DELETE FROM INGRESOS WHERE ID_INGRESOS = :k\";\n"
        "  Q.ParamByName('k').Value = clave;\n"
        "  Q.ExecSQL();\n"
        "}")));
    // QFAIL inside the block returns from the test at once, so a delete that goes through is
    // reported even though nothing is thrown.
    try {
        script.ExecScript(QStringLiteral("Borrar"), key);
        QFAIL("the script deleted an issued invoice");
    } catch (const qv::script::ScriptError &e) {
        // Only contained, not equal: the refusal reaches the test inside a script error, whose
        // message may hold more than the refusal. The dataset route below compares the text
        // exactly.
        QVERIFY2(e.message().contains(refusal), qPrintable(e.message()));
    }

    qv::data::Query other(f.dm().Connection);
    // With cached updates the deletion is only noted in the dataset, and the database hears of it
    // in applyUpdates. That is why deleteRecord stands outside the try block and the refusal is
    // expected from the apply.
    other.setCachedUpdates(true);
    other.setSQL(QStringLiteral("SELECT * FROM INGRESOS WHERE ID_INGRESOS = :k"));
    other.setParam(QStringLiteral("k"), key);
    other.open();
    other.deleteRecord();
    try {
        other.applyUpdates();
        QFAIL("another dataset deleted an issued invoice");
    } catch (const qv::data::DatabaseError &e) {
        QCOMPARE(e.message(), refusal);
    }
    const QVariantMap k{{QStringLiteral("k"), key}};
    QCOMPARE(f.value(QStringLiteral("SELECT COUNT(*) FROM INGRESOS WHERE ID_INGRESOS = :k"), k).toInt(), 1);
    // Counting the lines matters as much as the header: a guard on the header alone would leave an
    // invoice without its lines.
    QCOMPARE(f.value(QStringLiteral("SELECT COUNT(*) FROM INGRESOS_DATOS WHERE ID_INGRESOS = :k"), k).toInt(), 2);

    // The same compiled function now gets a draft and succeeds, which shows that the refusal above
    // came from the state of the invoice and not from a mistake in the script.
    script.ExecScript(QStringLiteral("Borrar"), QStringLiteral("BorrA-AAAAA"));
    QCOMPARE(f.value(QStringLiteral("SELECT COUNT(*) FROM INGRESOS WHERE ID_INGRESOS LIKE 'Borr%'")).toInt(), 0);
    QCOMPARE(f.value(QStringLiteral("SELECT COUNT(*) FROM INGRESOS_DATOS WHERE ID_INGRESOS LIKE 'Borr%'")).toInt(), 0);
}

// Follows a corrective draft from the editor to the register: the number given on issuing, the
// date, the renaming of the stored rows and the lock at the end.
void tst_DocumentLists::issueNumbersWithTheServerDate()
{
    QFETCH(QString, backend);
    QV_REQUIRE_BACKEND(backend);
    FormsFixture f(backend);
    f.switchRegisterOn();
    // A named object, so that the validator stays replaced until the end of the test. With the
    // register on, the real check would look at customer data that this test does not fill in.
    const ScriptedValidation passes{QString()};
    // Series are separated by line breaks. A and AB are chosen because one is the beginning of the
    // other, so a loose match on the key would confuse them.
    f.setConfig({{QStringLiteral("Series"), QStringLiteral("A\nAB")}});
    // The server is still in the old year while this machine's clock is in the new one.
    f.db().setServerClock([] { return QDateTime(QDate(2025, 12, 31), QTime(23, 50)); });
    qv::test::addDocument(f, QStringLiteral("INGRESOS"), QStringLiteral("BorrA-CCCCC"), {{1, 2}});
    // An invoice of series AB that has already reached number 7. It must not influence the
    // numbering of series A, which still starts at 1.
    qv::test::addDocument(f, QStringLiteral("INGRESOS"), QStringLiteral("25FAB00007"), {{1, 1}});
    f.exec(QStringLiteral("UPDATE INGRESOS SET Rectificativa = :r, ID_INGRESOSRectificacion = '25FAB00007', "
                          "FechaRectificacion = :d WHERE ID_INGRESOS = 'BorrA-CCCCC'"),
           {{QStringLiteral("r"), true}, {QStringLiteral("d"), QDateTime(QDate(2025, 6, 1), QTime(0, 0))}});
    TQDBFormListIngresos list;
    list.show();
    QVERIFY(qv::test::focusKey(list, QStringLiteral("BorrA-CCCCC")));
    list.DataSetEdit1->trigger();
    TFormIngresos &editor = editorOf(list);
    // Read from the draft's key: BorrA-CCCCC belongs to series A.
    QCOMPARE(editor.chosenSerie(), QStringLiteral("A"));
    QVERIFY(editor.cxButtonExpedir->isVisible());
    // Issuing changes only the editor's datasets at this point; the database follows when the
    // editor is accepted.
    QVERIFY(editor.cxButtonExpedirClick());
    // A corrective invoice of series A: "R" and the series, never "FRA".
    QCOMPARE(list.ClientDataSetMaster->value(QStringLiteral("ID_INGRESOS")).toString(), QStringLiteral("25RA00001"));
    // The date is the server's day with the time cut off: 31 December 2025 at 23:50 becomes 31
    // December at 00:00. The number starts with 25 for the same reason.
    QCOMPARE(list.ClientDataSetMaster->value(QStringLiteral("Fecha")).toDateTime(), QDateTime(QDate(2025, 12, 31), QTime(0, 0)));
    // Off after success, so the document cannot be given a second number in the same session.
    QVERIFY(!editor.cxButtonExpedir->isEnabled());
    // isVisibleTo asks whether the label would show if the editor were shown, so the result does
    // not depend on whether the windows around it are visible.
    QVERIFY(editor.LabelInfo->isVisibleTo(&editor));
    qv::test::pressAceptar(list);
    QVERIFY2(!list.pFormEdit->isVisible(), qPrintable(f.lastAlert()));
    // The register row is made by the save and has to carry the final number, not the draft key.
    QCOMPARE(f.value(QStringLiteral("SELECT NumSerieFactura FROM RF")).toString(), QStringLiteral("25RA00001"));
    // The draft is renamed, not copied: no row with a draft key may be left beside the issued one.
    QCOMPARE(f.value(QStringLiteral("SELECT COUNT(*) FROM INGRESOS WHERE ID_INGRESOS LIKE 'Borr%'")).toInt(), 0);
    // The line has to follow its header to the new key, with its quantity of 2 unchanged.
    QCOMPARE(qv::test::lineValues(f, QStringLiteral("INGRESOS"), QStringLiteral("25RA00001"), QStringLiteral("Cantidad")),
             QList<double>{2});
    // Issued and registered: locked.
    QVERIFY(qv::test::focusKey(list, QStringLiteral("25RA00001")));
    QVERIFY(list.bLock);
}

// A refusal must change nothing: the key is still the draft's and the button stays enabled, so the
// user can correct the data and try again.
void tst_DocumentLists::refusedValidationLeavesTheDraft()
{
    FormsFixture f(QStringLiteral("sqlite"));
    qv::test::addDocument(f, QStringLiteral("INGRESOS"), QStringLiteral("BorrA-DDDDD"), {{1, 1}});
    ScriptedValidation validation(QStringLiteral("El NIF del destinatario no es válido."));
    TQDBFormListIngresos list;
    list.show();
    // No row is focused first, as the list holds a single document.
    list.DataSetEdit1->trigger();
    TFormIngresos &editor = editorOf(list);
    QVERIFY(!editor.cxButtonExpedirClick());
    QCOMPARE(f.lastAlert(), QStringLiteral("El NIF del destinatario no es válido."));
    QCOMPARE(list.ClientDataSetMaster->value(QStringLiteral("ID_INGRESOS")).toString(), QStringLiteral("BorrA-DDDDD"));
    QVERIFY(editor.cxButtonExpedir->isEnabled());
    // The button that only validates goes through the same validator and shows the same text.
    editor.cxButtonValidarClick();
    QCOMPARE(f.lastAlert(), QStringLiteral("El NIF del destinatario no es válido."));
}

// An answer that begins with "Advertencia:" informs but does not stop the issue, unlike the
// refusal in the test before. The alert puts its own sentence in front of the validator's text.
void tst_DocumentLists::warningGoesOn()
{
    FormsFixture f(QStringLiteral("sqlite"));
    qv::test::addDocument(f, QStringLiteral("INGRESOS"), QStringLiteral("Borr-EEEEE"), {{1, 1}});
    ScriptedValidation validation(QStringLiteral("Advertencia: sin dirección."));
    TQDBFormListIngresos list;
    list.show();
    list.DataSetEdit1->trigger();
    TFormIngresos &editor = editorOf(list);
    QVERIFY(editor.cxButtonExpedirClick());
    // Only the loss of the draft prefix is checked, because the new number depends on the year in
    // which the test runs.
    QVERIFY(!list.ClientDataSetMaster->value(QStringLiteral("ID_INGRESOS")).toString().startsWith(QStringLiteral("Borr")));
    QCOMPARE(f.lastAlert(), QStringLiteral("Documento validado con avisos. Advertencia: sin dirección."));
}

// The failure comes late on purpose: issuing in the editor succeeds, and the register record
// breaks during the save. Header, lines and register row must then stand or fall together.
void tst_DocumentLists::failingRegisterRecordRollsBackTheIssue()
{
    QFETCH(QString, backend);
    QV_REQUIRE_BACKEND(backend);
    FormsFixture f(backend);
    f.switchRegisterOn();
    // Lets the document past the check before issuing, so that the unknown country is met only
    // when the record is made.
    const ScriptedValidation passes{QString()};
    qv::test::addDocument(f, QStringLiteral("INGRESOS"), QStringLiteral("Borr-FFFFF"), {{1, 1}});
    // A country the register does not know: the record cannot be made.
    f.exec(QStringLiteral("UPDATE INGRESOS SET Pais = 'Atlántida'"));
    TQDBFormListIngresos list;
    list.show();
    list.DataSetEdit1->trigger();
    QVERIFY(editorOf(list).cxButtonExpedirClick());
    qv::test::pressAceptar(list);
    // The editor stays open, so what the user entered is not lost with the failed save.
    QVERIFY(list.pFormEdit->isVisible());
    QVERIFY2(f.lastAlert().startsWith(QStringLiteral("Error aplicando cambios: ")), qPrintable(f.lastAlert()));
    QCOMPARE(f.value(QStringLiteral("SELECT COUNT(*) FROM RF")).toInt(), 0);
    // The stored draft keeps its old key and its line, which shows that the renaming was undone
    // and not only the register row left out.
    QCOMPARE(f.value(QStringLiteral("SELECT COUNT(*) FROM INGRESOS WHERE ID_INGRESOS = 'Borr-FFFFF'")).toInt(), 1);
    QCOMPARE(f.value(QStringLiteral("SELECT COUNT(*) FROM INGRESOS_DATOS WHERE ID_INGRESOS = 'Borr-FFFFF'")).toInt(), 1);
}

// Runs the program's own check, without a ScriptedValidation, in three situations: register off,
// register on with customer data missing, and a case that deserves only a warning.
void tst_DocumentLists::registerCheckGuardsTheIssue()
{
    QFETCH(QString, backend);
    QV_REQUIRE_BACKEND(backend);
    FormsFixture f(backend);
    // A Spanish customer without address, postcode, city or province.
    qv::test::addDocument(f, QStringLiteral("INGRESOS"), QStringLiteral("Borr-NNNNN"), {{1, 1}});
    TQDBFormListIngresos list;
    list.show();
    QVERIFY(qv::test::focusKey(list, QStringLiteral("Borr-NNNNN")));
    list.DataSetEdit1->trigger();
    TFormIngresos &editor = editorOf(list);
    // With the register off nothing is checked.
    editor.cxButtonValidarClick();
    QCOMPARE(f.lastAlert(), QStringLiteral("Documento validado correctamente"));

    // Switched on while the editor is open, so the next click has to look at the current state of
    // the register and not at what held when the editor opened.
    f.switchRegisterOn();
    const QString refused = QStringLiteral("El cliente no tiene asignados los datos de facturación obligatorios: Dirección, "
                                           "Código postal, Ciudad, Provincia. Reasigne el cliente de nuevo al documento para "
                                           "recargar todos los datos");
    editor.cxButtonValidarClick();
    QCOMPARE(f.lastAlert(), refused);
    QCOMPARE(list.ClientDataSetMaster->value(QStringLiteral("ID_INGRESOS")).toString(), QStringLiteral("Borr-NNNNN"));
    // The validate button reported the problem first; issuing has to run the check again on its
    // own and not rely on the user having pressed the other button.
    QVERIFY(!editor.cxButtonExpedirClick());
    QCOMPARE(f.lastAlert(), refused);
    QCOMPARE(list.ClientDataSetMaster->value(QStringLiteral("ID_INGRESOS")).toString(), QStringLiteral("Borr-NNNNN"));
    QVERIFY(editor.cxButtonExpedir->isEnabled());
    // The form must not be left disabled after a refusal, or the missing data could not be
    // completed.
    QVERIFY(editor.dxLayoutControlGroup1->isEnabled());
    qv::test::ScriptedDialogs dialogs;
    dialogs.answerMessage(QMessageBox::No);
    qv::test::pressCancelar(list);

    // A French customer's corrective invoice of an invoice this database does not hold: a warning only.
    qv::test::addDocument(f, QStringLiteral("INGRESOS"), QStringLiteral("Borr-OOOOO"), {{1, 1}});
    f.exec(QStringLiteral("UPDATE INGRESOS SET Pais = 'Francia', Direccion = '1 rue de la Paix', CodigoPostal = '75002', "
                          "Ciudad = 'Paris', Rectificativa = :si, ID_INGRESOSRectificacion = '25F09999', "
                          "MotivoRectificacion = 'Precio', FechaRectificacion = :d WHERE ID_INGRESOS = 'Borr-OOOOO'"),
           {{QStringLiteral("si"), true}, {QStringLiteral("d"), QDateTime(QDate(2025, 6, 1), QTime(0, 0))}});
    // The document was inserted by SQL while the list was already showing, so without a refresh
    // there is no row to focus.
    list.ActionRefrescarExecute();
    QVERIFY(qv::test::focusKey(list, QStringLiteral("Borr-OOOOO")));
    list.DataSetEdit1->trigger();
    QVERIFY(editor.cxButtonExpedirClick());
    QCOMPARE(f.lastAlert(), QStringLiteral("Documento validado con avisos. Advertencia: No existe el número de factura a rectificar"));
    // The search is case-sensitive, so the small letters of "Borr" do not satisfy it; the capital
    // R is the mark of a corrective invoice.
    QVERIFY(list.ClientDataSetMaster->value(QStringLiteral("ID_INGRESOS")).toString().contains(QStringLiteral("R")));
    QVERIFY(!list.ClientDataSetMaster->value(QStringLiteral("ID_INGRESOS")).toString().startsWith(QStringLiteral("Borr")));
    dialogs.answerMessage(QMessageBox::No);
    qv::test::pressCancelar(list);
    // Cancelling after issuing gives the number up: the draft is still stored under its own key,
    // because the new one existed only in the editor.
    QCOMPARE(f.value(QStringLiteral("SELECT COUNT(*) FROM INGRESOS WHERE ID_INGRESOS = 'Borr-OOOOO'")).toInt(), 1);
}

// The value -1 means that no image is drawn. It is expected for an empty state and for
// "Pendiente". "Aceptada con errores" has its own image, so the text must be matched whole and not
// by how it begins.
void tst_DocumentLists::estadoImages_data()
{
    QTest::addColumn<QString>("estado");
    QTest::addColumn<int>("image");
    QTest::newRow("accepted") << "Aceptada" << 0;
    QTest::newRow("rejected") << "Rechazada" << 1;
    QTest::newRow("accepted with errors") << "Aceptada con errores" << 4;
    QTest::newRow("empty") << "" << -1;
    QTest::newRow("pending") << "Pendiente" << -1;
}

void tst_DocumentLists::estadoImages()
{
    QFETCH(QString, estado);
    QFETCH(int, image);
    QCOMPARE(EstadoDelegate::imageIndex(estado), image);
}

// Both invoices get a register row with the same error and differ only in their own Estado. A
// click explains the rejected one and says nothing for the accepted one, so the state decides and
// not the mere presence of an error.
void tst_DocumentLists::estadoShownAsImagesAndExplained()
{
    QFETCH(QString, backend);
    QV_REQUIRE_BACKEND(backend);
    FormsFixture f(backend);
    f.switchRegisterOn();
    qv::test::addDocument(f, QStringLiteral("INGRESOS"), QStringLiteral("26F00001"), {{1, 1}});
    qv::test::addDocument(f, QStringLiteral("INGRESOS"), QStringLiteral("26F00002"), {{1, 1}});
    f.exec(QStringLiteral("UPDATE INGRESOS SET Estado = 'Aceptada' WHERE ID_INGRESOS = '26F00001'"));
    f.exec(QStringLiteral("UPDATE INGRESOS SET Estado = 'Rechazada' WHERE ID_INGRESOS = '26F00002'"));
    for (const char *key : {"26F00001", "26F00002"})
        f.exec(QStringLiteral("INSERT INTO RF (NumSerieFactura, Estado, ErrorID, ErrorDetalle) VALUES (:k, 'Incorrecto', 1100, "
                              "'Valor o tipo incorrecto del campo')"),
               {{QStringLiteral("k"), QString::fromLatin1(key)}});
    TQDBFormListIngresos list;
    list.show();
    // Asked from the list and not written as a number, so the test does not depend on the order of
    // the columns.
    const int column = list.estadoColumn();
    QVERIFY(column >= 0);
    QVERIFY(qobject_cast<EstadoDelegate *>(list.cxGrid1ServerModeTableView1->itemDelegateForColumn(column)));
    // Focuses the row as a side effect, then returns its cell in the state column. If the key is
    // not found the index is invalid.
    const auto cellOf = [&](const QString &key) {
        return qv::test::focusKey(list, key) ? list.cxGrid1ServerModeTableView1->currentIndex().siblingAtColumn(column)
                                             : QModelIndex();
    };
    list.cxGrid1ServerModeTableView1CellClick(cellOf(QStringLiteral("26F00001")));
    QCOMPARE(f.lastAlert(), QString());
    const QString explanation = f.dm().qVeriFactu->ObtenerInformacionError(QStringLiteral("26F00002"));
    // Without this check the last comparison could pass on two empty texts.
    QVERIFY(!explanation.isEmpty());
    list.cxGrid1ServerModeTableView1CellClick(cellOf(QStringLiteral("26F00002")));
    QCOMPARE(f.lastAlert(), explanation);
}

// The attachments page may be used only when the document has its final key, since attachments are
// stored under table and key. Three cases are tried: a saved purchase, a new one and a draft sales
// invoice.
void tst_DocumentLists::documentsPageListsTheSavedDocument()
{
    // The page makes the attachments list by class name, as the program does.
    qv::forms::registerWindowClasses();
    FormsFixture f(QStringLiteral("sqlite"));
    qv::test::addDocument(f, QStringLiteral("GASTOS"), QStringLiteral("26G00001"), {{1, 1}});
    qv::test::addDocument(f, QStringLiteral("INGRESOS"), QStringLiteral("Borr-PPPPP"), {{1, 1}});
    // The two attachments share the key 26G00001 and differ in the table. The purchase may list
    // only the first, so a filter on the key alone would give 2 rows.
    f.exec(QStringLiteral("INSERT INTO BINARIOS (ID_BINARIOS, Nombre, ID_TABLA, ID_CLAVE) VALUES ('000001', 'albaran.pdf', 'GASTOS', '26G00001')"));
    f.exec(QStringLiteral("INSERT INTO BINARIOS (ID_BINARIOS, Nombre, ID_TABLA, ID_CLAVE) VALUES ('000002', 'otro.pdf', 'INGRESOS', '26G00001')"));
    // Finds the page by its object name. The result is -1 when there are no tabs or no such page,
    // since indexOf does not find a null widget.
    const auto page = [](TFormFacturacion &editor) {
        QTabWidget *tabs = qv::forms::pageTabs(editor);
        return tabs ? tabs->indexOf(tabs->findChild<QWidget *>(qv::forms::DocumentsTab::pageName())) : -1;
    };
    qv::test::ScriptedDialogs dialogs;
    TQDBFormListGastos purchases;
    purchases.show();
    QVERIFY(qv::test::focusKey(purchases, QStringLiteral("26G00001")));
    purchases.DataSetEdit1->trigger();
    // Lets the events posted while the editor opened run before its tabs are examined.
    QCoreApplication::processEvents();
    auto &editor = *static_cast<TFormFacturacion *>(purchases.pFormEdit);
    QTabWidget *tabs = qv::forms::pageTabs(editor);
    QVERIFY(tabs);
    QVERIFY(page(editor) >= 0);
    QVERIFY(tabs->isTabEnabled(page(editor)));
    tabs->setCurrentIndex(page(editor));
    QVERIFY(editor.Documentos->pFormListDocs());
    QCOMPARE(editor.Documentos->pFormListDocs()->dxServerModeFireDACDataSource1->rowCount(), 1);
    QCOMPARE(editor.Documentos->pFormListDocs()->qGetCurrentValue(QStringLiteral("ID_BINARIOS")).toString(), QStringLiteral("000001"));
    // One list for the editor's whole life, whatever the visits.
    TQDBFormListDocumentos *docs = editor.Documentos->pFormListDocs();
    // Leaves the page and comes back; the pointer kept above must still be the one in use, so a
    // visit does not build a second list.
    tabs->setCurrentIndex(0);
    tabs->setCurrentIndex(page(editor));
    QCOMPARE(editor.Documentos->pFormListDocs(), docs);
    tabs->setCurrentIndex(0);
    dialogs.answerMessage(QMessageBox::No);
    qv::test::pressCancelar(purchases);

    // Not saved yet: nothing can be attached to it.
    purchases.DataSetInsert1->trigger();
    QCoreApplication::processEvents();
    // The editor is the same object as for the saved purchase, so the page has to be switched off
    // again for the new document.
    QVERIFY(!qv::forms::pageTabs(editor)->isTabEnabled(page(editor)));
    dialogs.answerMessage(QMessageBox::No);
    qv::test::pressCancelar(purchases);

    // A draft gets another key when it is issued: attachments wait for the final number.
    TQDBFormListIngresos sales;
    sales.show();
    QVERIFY(qv::test::focusKey(sales, QStringLiteral("Borr-PPPPP")));
    sales.DataSetEdit1->trigger();
    QCoreApplication::processEvents();
    TFormIngresos &draft = editorOf(sales);
    QVERIFY(!qv::forms::pageTabs(draft)->isTabEnabled(page(draft)));
    dialogs.answerMessage(QMessageBox::No);
    qv::test::pressCancelar(sales);
}

// A credit note copies the invoice with each quantity reversed: 2 and -1 become -2 and 1.
// Reversing is not the same as making negative, which is why the source has a line of each sign.
void tst_DocumentLists::creditNoteNegatesQuantities()
{
    QFETCH(QString, backend);
    QV_REQUIRE_BACKEND(backend);
    FormsFixture f(backend);
    qv::test::addDocument(f, QStringLiteral("INGRESOS"), QStringLiteral("26F00003"), {{1, 2}, {2, -1}});
    qv::test::addDocument(f, QStringLiteral("INGRESOS"), QStringLiteral("Borr-GGGGG"), {{1, 1}});
    TQDBFormListIngresos list;
    list.show();
    QVERIFY(qv::test::focusKey(list, QStringLiteral("Borr-GGGGG")));
    // A draft has nothing to credit yet, so the command is off until an issued invoice is focused.
    QVERIFY(!list.ActionAbonar->isEnabled());
    QVERIFY(qv::test::focusKey(list, QStringLiteral("26F00003")));
    QVERIFY(list.ActionAbonar->isEnabled());
    list.ActionAbonar->trigger();
    TFormIngresos &editor = editorOf(list);
    QVERIFY(editor.isVisible());
    // The flag only carries the request into the opening of the editor and must be down again
    // afterwards, or the next document opened would be taken for a credit note too.
    QVERIFY(!editor.bAbonar);
    QVERIFY(list.ClientDataSetMaster->value(QStringLiteral("ID_INGRESOS")).toString().startsWith(QStringLiteral("Borr")));
    QCOMPARE(list.ClientDataSetMaster->value(QStringLiteral("ID_INGRESOSRectificacion")).toString(), QStringLiteral("26F00003"));
    // A credit note refers to the invoice it reverses but is not marked corrective. The next test
    // depends on this difference.
    QVERIFY(!list.ClientDataSetMaster->value(QStringLiteral("Rectificativa")).toBool());
    QCOMPARE(editorColumn(*list.ClientDataSetDetalles, QStringLiteral("Cantidad")), (QList<double>{-2, 1}));
    qv::test::pressAceptar(list);
    QVERIFY2(!editor.isVisible(), qPrintable(f.lastAlert()));
    // The key of the new document is generated, so it is looked up through its reference to the
    // source.
    const QString key = f.value(QStringLiteral("SELECT ID_INGRESOS FROM INGRESOS WHERE ID_INGRESOSRectificacion = '26F00003'")).toString();
    QCOMPARE(qv::test::lineValues(f, QStringLiteral("INGRESOS"), key, QStringLiteral("Cantidad")), (QList<double>{-2, 1}));
    // The source must keep its own quantities; the reversal belongs to the copy alone.
    QCOMPARE(qv::test::lineValues(f, QStringLiteral("INGRESOS"), QStringLiteral("26F00003"), QStringLiteral("Cantidad")),
             (QList<double>{2, -1}));
}

// The kind of corrective invoice depends on whether a credit note already exists. Without one the
// type is "I" and the line of 3 is reversed to -3; with one the type is "S" and the line keeps its
// 3.
void tst_DocumentLists::correctiveTypeFollowsCreditNotes()
{
    QFETCH(QString, backend);
    QV_REQUIRE_BACKEND(backend);
    FormsFixture f(backend);
    qv::test::addDocument(f, QStringLiteral("INGRESOS"), QStringLiteral("26F00004"), {{1, 3}}, QDate(2026, 2, 10));
    TQDBFormListIngresos list;
    list.show();
    QVERIFY(qv::test::focusKey(list, QStringLiteral("26F00004")));
    list.ActionRectificar->trigger();
    QCOMPARE(list.ClientDataSetMaster->value(QStringLiteral("TipoRectificativa")).toString(), QStringLiteral("I"));
    QVERIFY(list.ClientDataSetMaster->value(QStringLiteral("Rectificativa")).toBool());
    // No operation date of its own: the invoice's date.
    QCOMPARE(list.ClientDataSetMaster->value(QStringLiteral("FechaOperacion")).toDate(), QDate(2026, 2, 10));
    QCOMPARE(list.ClientDataSetMaster->value(QStringLiteral("FechaRectificacion")).toDate(), QDate(2026, 2, 10));
    QCOMPARE(editorColumn(*list.ClientDataSetDetalles, QStringLiteral("Cantidad")), QList<double>{-3});
    qv::test::ScriptedDialogs dialogs;
    dialogs.answerMessage(QMessageBox::No);
    qv::test::pressCancelar(list);

    // Stands in for a credit note: it refers to the invoice and Rectificativa is false. It has no
    // lines, because the reference alone has to be enough to change the type.
    f.exec(QStringLiteral("INSERT INTO INGRESOS (ID_INGRESOS, Rectificativa, ID_INGRESOSRectificacion) "
                          "VALUES ('Borr-HHHHH', :no, '26F00004')"),
           {{QStringLiteral("no"), false}});
    // The row was written by SQL, so the list has to read again before the corrective invoice is
    // started once more.
    list.ActionRefrescarExecute();
    QVERIFY(qv::test::focusKey(list, QStringLiteral("26F00004")));
    list.ActionRectificar->trigger();
    QCOMPARE(list.ClientDataSetMaster->value(QStringLiteral("TipoRectificativa")).toString(), QStringLiteral("S"));
    QCOMPARE(editorColumn(*list.ClientDataSetDetalles, QStringLiteral("Cantidad")), QList<double>{3});
    dialogs.answerMessage(QMessageBox::No);
    qv::test::pressCancelar(list);
}

// Positions must stay distinct through the three ways of disturbing them tried here: dropping a
// line on another, moving the first line up, and importing the lines of another document.
void tst_DocumentLists::dropAndImportKeepPositionsUnique()
{
    QFETCH(QString, backend);
    QV_REQUIRE_BACKEND(backend);
    FormsFixture f(backend);
    qv::test::addDocument(f, QStringLiteral("INGRESOS"), QStringLiteral("Borr-IIIII"), {{1, 1}, {2, 2}, {3, 3}, {4, 4}});
    qv::test::addDocument(f, QStringLiteral("INGRESOS"), QStringLiteral("Borr-JJJJJ"), {{5, 1}, {9, 2}});
    qv::test::addDocument(f, QStringLiteral("PRESUPUESTOS"), QStringLiteral("26P00001"), {{1, 7}, {2, 8}, {3, 9}});
    TQDBFormListIngresos list;
    list.show();
    QVERIFY(qv::test::focusKey(list, QStringLiteral("Borr-IIIII")));
    list.DataSetEdit1->trigger();
    TFormIngresos &editor = editorOf(list);
    qv::data::ClientDataSet &lines = *list.ClientDataSetDetalles;
    // Record numbers count from 1. The call moves the cursor and returns that line's key, so using
    // it twice in one argument list works whichever is evaluated first.
    const auto keyAt = [&lines](int recNo) {
        lines.setRecNo(recNo);
        return lines.value(QStringLiteral("ID_INGRESOS_DATOS"));
    };
    // The fourth line takes the place of the second, and the lines from there on move down by one:
    // 2 becomes 3, 3 becomes 4 and 4 becomes 2. The column is read in the unchanged dataset order,
    // hence 1, 3, 4, 2.
    editor.DropLine(keyAt(4), keyAt(2));
    QCOMPARE(editorColumn(lines, QStringLiteral("Posicion")), (QList<double>{1, 3, 4, 2}));
    // The first line cannot go up.
    lines.first();
    // The line is already at position 1, so the click must leave all positions alone instead of
    // producing a 0 or a duplicate.
    editor.dxBarButtonUpClick();
    QCOMPARE(editorColumn(lines, QStringLiteral("Posicion")), (QList<double>{1, 3, 4, 2}));
    qv::test::pressAceptar(list);
    QVERIFY2(!editor.isVisible(), qPrintable(f.lastAlert()));
    QCOMPARE(qv::test::lineValues(f, QStringLiteral("INGRESOS"), QStringLiteral("Borr-IIIII"), QStringLiteral("Posicion")),
             (QList<double>{1, 3, 4, 2}));

    QVERIFY(qv::test::focusKey(list, QStringLiteral("Borr-JJJJJ")));
    list.DataSetEdit1->trigger();
    // The imported lines continue after the greatest position, 9, and become 10, 11 and 12,
    // although they are 1, 2 and 3 in the quote. The gap between 5 and 9 is kept, and the
    // quantities 7, 8 and 9 arrive unchanged.
    QCOMPARE(editor.ImportarLineas(QStringLiteral("PRESUPUESTOS"), QStringLiteral("26P00001")), 3);
    qv::test::pressAceptar(list);
    QVERIFY2(!editor.isVisible(), qPrintable(f.lastAlert()));
    QCOMPARE(qv::test::lineValues(f, QStringLiteral("INGRESOS"), QStringLiteral("Borr-JJJJJ"), QStringLiteral("Posicion")),
             (QList<double>{5, 9, 10, 11, 12}));
    QCOMPARE(qv::test::lineValues(f, QStringLiteral("INGRESOS"), QStringLiteral("Borr-JJJJJ"), QStringLiteral("Cantidad")),
             (QList<double>{1, 2, 7, 8, 9}));
}

// Repeats the reordering through real drag events sent to the grid, where it also matters which
// line is under the mouse, what kind of data is dragged and whether the document may be changed at
// all.
void tst_DocumentLists::draggedLineDroppedOnAnother()
{
    QFETCH(QString, backend);
    QV_REQUIRE_BACKEND(backend);
    FormsFixture f(backend);
    qv::test::addDocument(f, QStringLiteral("INGRESOS"), QStringLiteral("Borr-QQQQQ"), {{1, 1}, {2, 2}, {3, 3}, {4, 4}});
    qv::test::addDocument(f, QStringLiteral("INGRESOS"), QStringLiteral("26F00009"), {{1, 1}, {2, 2}});
    TQDBFormListIngresos list;
    list.show();
    QVERIFY(qv::test::focusKey(list, QStringLiteral("Borr-QQQQQ")));
    list.DataSetEdit1->trigger();
    TFormIngresos &editor = editorOf(list);
    // Lets the window finish its layout, as the positions sent below are computed from the cells'
    // rectangles on screen.
    QCoreApplication::processEvents();
    qv::data::ClientDataSet &lines = *list.ClientDataSetDetalles;
    QTableView *grid = editor.cxGrid1DBTableView1;
    QWidget *viewport = grid->viewport();
    // The grid hides its key columns: aim at the first column a user sees.
    int shown = 0;
    // A hidden column has no area to aim at, so its centre would be no use as a drop point.
    while (grid->isColumnHidden(shown))
        ++shown;
    // Rows of the view count from 0 and record numbers from 1: record 4, the one dragged, is row
    // 3, and a drop on row 1 lands on the second line.
    const auto rowCentre = [grid, shown](int row) { return grid->visualRect(grid->model()->index(row, shown)).center(); };
    lines.setRecNo(4);
    QMimeData data;
    // The dragged data is the line's key as UTF-8 text under the program's own type. That type is
    // what lets the grid tell its lines from other data.
    data.setData(QStringLiteral("application/x-quorvel-linea"), lines.value(QStringLiteral("ID_INGRESOS_DATOS")).toString().toUtf8());
    // Sends the event to the viewport, where item views receive drag events, and returns whether
    // it was accepted. A drop needs its own event class; entering and moving share one and differ
    // only in the type passed.
    const auto send = [&](QEvent::Type type, int row) {
        if (type == QEvent::Drop) {
            QDropEvent drop(rowCentre(row), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(viewport, &drop);
            return drop.isAccepted();
        }
        QDragMoveEvent move(rowCentre(row), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier, type);
        QCoreApplication::sendEvent(viewport, &move);
        return move.isAccepted();
    };
    // Over the dragged line itself nothing happens; over another line the drop renumbers.
    QVERIFY(send(QEvent::DragEnter, 3));
    QVERIFY(!send(QEvent::DragMove, 3));
    QVERIFY(send(QEvent::DragMove, 1));
    QVERIFY(send(QEvent::Drop, 1));
    // The same outcome as calling DropLine with the fourth and second keys, so the mouse route
    // ends in the same renumbering.
    QCOMPARE(editorColumn(lines, QStringLiteral("Posicion")), (QList<double>{1, 3, 4, 2}));
    // Anything else dropped on the grid is refused.
    QMimeData text;
    // Plain text that could pass for a line number. It lacks the program's own type, so it has to
    // be refused on its format whatever it contains.
    text.setText(QStringLiteral("4"));
    QDragMoveEvent foreign(rowCentre(1), Qt::MoveAction, &text, Qt::LeftButton, Qt::NoModifier, QEvent::DragMove);
    QCoreApplication::sendEvent(viewport, &foreign);
    QVERIFY(!foreign.isAccepted());
    qv::test::pressAceptar(list);
    QVERIFY2(!editor.isVisible(), qPrintable(f.lastAlert()));
    QCOMPARE(qv::test::lineValues(f, QStringLiteral("INGRESOS"), QStringLiteral("Borr-QQQQQ"), QStringLiteral("Posicion")),
             (QList<double>{1, 3, 4, 2}));

    // An issued invoice is only viewed: no drop reorders it.
    QVERIFY(qv::test::focusKey(list, QStringLiteral("26F00009")));
    list.DataSetEdit1->trigger();
    QCoreApplication::processEvents();
    lines.setRecNo(2);
    // Replaces the earlier key under the same type, so the send helper, which captures the data by
    // reference, now drags a line of this invoice.
    data.setData(QStringLiteral("application/x-quorvel-linea"), lines.value(QStringLiteral("ID_INGRESOS_DATOS")).toString().toUtf8());
    QVERIFY(!send(QEvent::Drop, 0));
    // Checked besides the refused event, because a drop could be left unaccepted and still have
    // renumbered the lines.
    QCOMPARE(editorColumn(lines, QStringLiteral("Posicion")), (QList<double>{1, 2}));
    qv::test::pressCancelar(list);
}

// Changing the series in the combo proposes the next number of that series, and returning to the
// document's own series restores its own number instead of taking a new one.
void tst_DocumentLists::seriesComboShowsTheExactSeries()
{
    FormsFixture f(QStringLiteral("sqlite"));
    f.setConfig({{QStringLiteral("Series"), QStringLiteral("A\nAB\nC")}});
    qv::test::addDocument(f, QStringLiteral("PRESUPUESTOS"), QStringLiteral("26PAB00003"), {{1, 1}});
    TQDBFormListPresupuestos list;
    list.show();
    list.DataSetEdit1->trigger();
    auto &editor = *static_cast<TFormFacturacion *>(list.pFormEdit);
    // 26PAB00003 begins like a key of series A followed by something else; the whole series has to
    // match, so AB is chosen.
    QCOMPARE(editor.chosenSerie(), QStringLiteral("AB"));
    editor.cxComboBoxSerie->setCurrentIndex(2);
    // mid(2) drops the two digits of the year, so the check does not depend on when the test runs.
    // Index 2 is C, the third of the configured series, which has no quotes yet and starts at 1.
    QCOMPARE(list.ClientDataSetMaster->value(QStringLiteral("ID_PRESUPUESTOS")).toString().mid(2), QStringLiteral("PC00001"));
    // Back to the document's own series: its own key again; "A" is not read inside "AB".
    editor.cxComboBoxSerie->setCurrentIndex(1);
    QCOMPARE(list.ClientDataSetMaster->value(QStringLiteral("ID_PRESUPUESTOS")).toString(), QStringLiteral("26PAB00003"));
    editor.cxComboBoxSerie->setCurrentIndex(0);
    // Series A also starts at 1: the stored number 3 belongs to AB and is not counted for A.
    QCOMPARE(list.ClientDataSetMaster->value(QStringLiteral("ID_PRESUPUESTOS")).toString().mid(2), QStringLiteral("PA00001"));
    qv::test::ScriptedDialogs dialogs;
    dialogs.answerMessage(QMessageBox::No);
    qv::test::pressCancelar(list);
}

// The requested type and the printed one are separate columns because they can differ: a draft
// asked for as "Copia" is printed as "Borrador". The corrective invoice also uses another report,
// 3.fr3 in place of 2.fr3.
void tst_DocumentLists::printCopyTypes_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("corrective");
    QTest::addColumn<QString>("tipo");
    QTest::addColumn<QString>("printed");
    QTest::addColumn<QString>("report");
    QTest::newRow("original") << "26F00001" << false << "" << "" << "2.fr3";
    QTest::newRow("copy") << "26F00001" << false << "Copia" << "Copia" << "2.fr3";
    QTest::newRow("copy of a draft") << "Borr-KKKKK" << false << "Copia" << "Borrador" << "2.fr3";
    QTest::newRow("duplicate of a corrective invoice") << "26R00001" << true << "Duplicado" << "Duplicado" << "3.fr3";
}

void tst_DocumentLists::printCopyTypes()
{
    QFETCH(QString, key);
    QFETCH(bool, corrective);
    QFETCH(QString, tipo);
    QFETCH(QString, printed);
    QFETCH(QString, report);
    FormsFixture f(QStringLiteral("sqlite"));
    qv::test::addDocument(f, QStringLiteral("INGRESOS"), key, {{1, 1}});
    // Needs no condition, as this is the only document stored.
    f.exec(QStringLiteral("UPDATE INGRESOS SET Rectificativa = :r"), {{QStringLiteral("r"), corrective}});
    TQDBFormListIngresos list;
    list.show();
    // The second argument chooses between printing, as here, and sending by mail, as in the tests
    // that follow.
    list.Imprimir(tipo, false);
    QCOMPARE(f.dm().calls.size(), 1);
    // Calls are recorded as text with their arguments joined by spaces. The two spaces after the
    // report name enclose an empty file name; when a PDF is exported, its path stands there.
    QVERIFY2(f.dm().calls.first().startsWith(QStringLiteral("qPreview ") + f.dataFolder() + QStringLiteral("/INFORMES/") + report
                                             + QStringLiteral("  0 1 3")),
             qPrintable(f.dm().calls.first()));
    QCOMPARE(f.dm().previewTypes, QStringList{printed});
}

// A customer without a mail address stops the sending before any report is prepared: the user gets
// one message, and neither a preview nor a mail is recorded.
void tst_DocumentLists::sendingWithoutAddressSendsNothing()
{
    FormsFixture f(QStringLiteral("sqlite"));
    // The Email column is left out, which is the condition under test. The name is given because
    // the message must show it.
    f.exec(QStringLiteral("INSERT INTO CLIENTES (ID_CLIENTES, Nombre) VALUES ('0001', 'Cliente Nacional SA')"));
    qv::test::addDocument(f, QStringLiteral("INGRESOS"), QStringLiteral("26F00001"), {{1, 1}});
    TQDBFormListIngresos list;
    list.show();
    qv::test::ScriptedDialogs dialogs;
    dialogs.answerMessage(QMessageBox::Ok);
    list.Imprimir(QString(), true);
    QCOMPARE(dialogs.asked().size(), 1);
    QVERIFY2(dialogs.asked().first().contains(QStringLiteral("Cliente Nacional SA no dispone de dirección de correo electrónico.")),
             qPrintable(dialogs.asked().first()));
    QVERIFY(f.dm().calls.isEmpty());
}

// The key holds "../", which as part of a path would lead out of the folder. Each of the three
// characters becomes an underscore, so ../26G1 gives the file name ___26G1.pdf inside the data
// folder.
void tst_DocumentLists::sendingExportsThePdfInsideTheDataFolder()
{
    FormsFixture f(QStringLiteral("sqlite"));
    f.exec(QStringLiteral("INSERT INTO PROVEEDORES (ID_PROVEEDORES, Nombre, Email) VALUES ('0001', 'Proveedor SL', 'compras@proveedor.es')"));
    qv::test::addDocument(f, QStringLiteral("GASTOS"), QStringLiteral("../26G1"), {{1, 1}});
    // The PDF is really written: only a file the export has just made is ever mailed.
    f.dm().renderReports = true;
    TQDBFormListGastos list;
    list.show();
    list.ActionEnviar->trigger();
    const QString pdf = f.dataFolder() + QStringLiteral("/___26G1.pdf");
    QVERIFY(QFileInfo(pdf).size() > 0);
    // Two calls in a fixed order: the export first, then the mail that attaches its result.
    QCOMPARE(f.dm().calls.size(), 2);
    QCOMPARE(f.dm().calls.at(0), QStringLiteral("qPreview %1/INFORMES/1.fr3 %2 0 1 3").arg(f.dataFolder(), pdf));
    QVERIFY2(f.dm().calls.at(1).startsWith(QStringLiteral("SendEmail compras@proveedor.es|")), qPrintable(f.dm().calls.at(1)));
    // The path of the attachment ends the recorded call and has to be the very file exported
    // above.
    QVERIFY(f.dm().calls.at(1).endsWith(QLatin1Char('|') + pdf));
}

// The document's header as the report reads it carries the payment method's name.
void tst_DocumentLists::printedInvoiceShowsSurchargeAndMethodOnlyWhenSet_data()
{
    QTest::addColumn<bool>("surcharge");
    QTest::addColumn<QString>("method");
    // An empty method stands for a document without one; the test stores it as null and not as an
    // empty key.
    QTest::newRow("neither") << false << QString();
    QTest::newRow("surcharge and method") << true << QStringLiteral("0002");
}

// Reads the text of a really rendered PDF, since the question is which lines the report prints.
// Each optional label is compared with the condition, so it must appear when set and be absent
// when not.
void tst_DocumentLists::printedInvoiceShowsSurchargeAndMethodOnlyWhenSet()
{
    QFETCH(bool, surcharge);
    QFETCH(QString, method);
    FormsFixture f(QStringLiteral("sqlite"));
    qv::test::addDocument(f, QStringLiteral("INGRESOS"), QStringLiteral("26F00001"), {{1, 1, 100}});
    // The amounts are written straight into the header, so the report is tested on known figures,
    // without the editor or its script taking part.
    f.exec(QStringLiteral("UPDATE INGRESOS SET BaseImponible1 = 100, IVA1 = 21, TotalIVA1 = 21, ID_FORMAS_PAGO = :m, "
                          "NumeroCuenta = 'ES9121000418450200051332'"),
           {{QStringLiteral("m"), method.isEmpty() ? QVariant() : QVariant(method)}});
    if (surcharge)
        f.exec(QStringLiteral("UPDATE INGRESOS SET ConRE = :si, RE1 = 5.2, TotalRE1 = 5.2"), {{QStringLiteral("si"), true}});
    f.dm().renderReports = true;
    TQDBFormListIngresos list;
    const QString pdf = f.dataFolder() + QStringLiteral("/26F00001.pdf");
    // Called directly with the report, tables, key and target file, so the list need not be shown
    // and no row has to be focused.
    QVERIFY(list.ImprimirDocumento(QStringLiteral("2.fr3"), QStringLiteral("INGRESOS"), QStringLiteral("INGRESOS_DATOS"),
                                   QStringLiteral("ID_INGRESOS"), QStringLiteral("26F00001"), QString(), pdf,
                                   QStringLiteral("PDF")));
    const QString text = qv::test::pdfText(pdf);
    QVERIFY2(text.contains(QStringLiteral("Cuota IVA")), qPrintable(text));
    QCOMPARE(text.contains(QStringLiteral("% RE")), surcharge);
    QCOMPARE(text.contains(QStringLiteral("Cuota RE")), surcharge);
    // The method by its name, or no line for it; the account stands under its own label.
    QCOMPARE(text.contains(QStringLiteral("Forma de pago: Transferencia bancaria")), !method.isEmpty());
    // Checks the label alone as well: a label printed without a name would slip through the
    // comparison before it.
    QCOMPARE(text.contains(QStringLiteral("Forma de pago")), !method.isEmpty());
    QVERIFY2(text.contains(QStringLiteral("IBAN: ES9121000418450200051332")), qPrintable(text));
    // No withholding was set on this invoice, so its line must not be printed either.
    QVERIFY(!text.contains(QStringLiteral("Retención")));
}

// A template is not an invoice yet: it cannot be printed or issued, has no date of its own, and
// says on which day and in which months invoices are due.
void tst_DocumentLists::newTemplateDefaultsAndAllMonths()
{
    FormsFixture f(QStringLiteral("sqlite"));
    f.setConfig({{QStringLiteral("Series"), QStringLiteral("B")}, {QStringLiteral("ConIRPF"), true}, {QStringLiteral("IRPF"), 15.0}});
    TQDBFormListIngresosProgramados list;
    list.show();
    QVERIFY(!list.ActionImprimir->isVisible());
    list.DataSetInsert1->trigger();
    auto &editor = *static_cast<TFormIngresosProgramados *>(list.pFormEdit);
    qv::data::ClientDataSet &h = *list.ClientDataSetMaster;
    // After the two digits of the year comes the series at once, B00001, without the letter that
    // invoices and quotes carry in that place.
    QCOMPARE(h.value(QStringLiteral("ID_INGRESOS_PROGRAMADOS")).toString().mid(2), QStringLiteral("B00001"));
    QVERIFY(h.fieldByName(QStringLiteral("Fecha")).isNull());
    QCOMPARE(h.value(QStringLiteral("DiaEmision")).toInt(), 1);
    // One month stands for the rest: a new template starts unticked, so the ticks found after the
    // button come from the button.
    QVERIFY(!h.value(QStringLiteral("Marzo")).toBool());
    QVERIFY(h.value(QStringLiteral("ConIRPF")).toBool());
    QCOMPARE(h.value(QStringLiteral("IRPF")).toDouble(), 15.0);
    QVERIFY(!editor.cxButtonExpedir->isVisible());
    // Ticks all the months in one go and must leave the day and the empty date as they were, which
    // the checks after the loop confirm.
    editor.cxButton1Click();
    for (const QString &month : qv::documents::monthColumns())
        QVERIFY(h.value(month).toBool());
    QCOMPARE(h.value(QStringLiteral("DiaEmision")).toInt(), 1);
    QVERIFY(h.fieldByName(QStringLiteral("Fecha")).isNull());
    qv::test::pressAceptar(list);
    QVERIFY2(!editor.isVisible(), qPrintable(f.lastAlert()));
    // Saved without a next date: kept as it is, and never due.
    QVERIFY(f.value(QStringLiteral("SELECT Fecha FROM INGRESOS_PROGRAMADOS")).isNull());
}

// The print button does two things in order: it saves and closes the editor, then prints what was
// stored. The changed remark is looked up in the database to prove that the save took place.
void tst_DocumentLists::printButtonPrintsAfterTheSave()
{
    FormsFixture f(QStringLiteral("sqlite"));
    qv::test::addDocument(f, QStringLiteral("INGRESOS"), QStringLiteral("Borr-LLLLL"), {{1, 1}});
    TQDBFormListIngresos list;
    list.show();
    list.DataSetEdit1->trigger();
    list.ClientDataSetMaster->edit();
    list.ClientDataSetMaster->setValue(QStringLiteral("Observaciones"), QStringLiteral("Entregar por la tarde"));
    editorOf(list).ButtonImprimir->click();
    QVERIFY2(!list.pFormEdit->isVisible(), qPrintable(f.lastAlert()));
    QCOMPARE(f.value(QStringLiteral("SELECT Observaciones FROM INGRESOS")).toString(), QStringLiteral("Entregar por la tarde"));
    QCOMPARE(f.dm().calls.size(), 1);
    QVERIFY(f.dm().calls.first().startsWith(QStringLiteral("qPreview ")));
    // The document is still a draft, so it is printed as one without the type being asked for.
    QCOMPARE(f.dm().previewTypes, QStringList{QStringLiteral("Borrador")});
    // The flag carries the wish to print across the save. It has to be cleared afterwards, or the
    // next ordinary save would print as well.
    QVERIFY(!list.pFormEdit->bImprimir);
}

// With the register on, double-clicking the number does not open it for typing in a sales invoice,
// but does in a purchase. Both editors run under the same fixture, so the kind of document makes
// the difference.
void tst_DocumentLists::numberTypedByHand()
{
    FormsFixture f(QStringLiteral("sqlite"));
    f.switchRegisterOn();
    qv::test::addDocument(f, QStringLiteral("INGRESOS"), QStringLiteral("Borr-MMMMM"), {{1, 1}});
    qv::test::addDocument(f, QStringLiteral("GASTOS"), QStringLiteral("26G00001"), {{1, 1}});
    TQDBFormListIngresos sales;
    sales.show();
    sales.DataSetEdit1->trigger();
    editorOf(sales).DBEditNumeroDblClick();
    QVERIFY(editorOf(sales).DBEditNumero->isReadOnly());
    qv::test::ScriptedDialogs dialogs;
    dialogs.answerMessage(QMessageBox::No);
    qv::test::pressCancelar(sales);
    TQDBFormListGastos purchases;
    purchases.show();
    purchases.DataSetEdit1->trigger();
    auto &editor = *static_cast<TFormFacturacion *>(purchases.pFormEdit);
    editor.DBEditNumeroDblClick();
    QVERIFY(!editor.DBEditNumero->isReadOnly());
    // The button for the register's check has no place on a purchase, even with the register on.
    QVERIFY(!editor.cxButtonValidar->isVisible());
    dialogs.answerMessage(QMessageBox::No);
    qv::test::pressCancelar(purchases);
}

// The search looks inside the lines but lists documents: the match is in the second line of the
// second invoice, and one row, that invoice, must remain.
void tst_DocumentLists::contentSearchAndReminder()
{
    QFETCH(QString, backend);
    QV_REQUIRE_BACKEND(backend);
    FormsFixture f(backend);
    qv::test::addDocument(f, QStringLiteral("INGRESOS"), QStringLiteral("26F00001"), {{1, 1}});
    qv::test::addDocument(f, QStringLiteral("INGRESOS"), QStringLiteral("26F00002"), {{1, 1}, {2, 3}});
    f.exec(QStringLiteral("UPDATE INGRESOS_DATOS SET Descripcion = 'Tornillo de acero' WHERE ID_INGRESOS = '26F00002' "
                          "AND Posicion = 2"));
    TQDBFormListIngresos list;
    list.show();
    qv::test::ScriptedDialogs dialogs;
    // The callback runs when the dialog is executed and plays the user: it fills in the text,
    // presses the search button and returns the result. The lower-case word must also find
    // "Tornillo", so case is ignored.
    dialogs.answerExec([](QDialog *dialog) {
        auto *search = qobject_cast<TFormGenericQuery *>(dialog);
        search->EditFields->setText(QStringLiteral("tornillo"));
        search->ButtonBuscar->click();
        return int(QDialog::Accepted);
    });
    list.ActionBuscarContenido->trigger();
    QCOMPARE(list.dxServerModeFireDACDataSource1->rowCount(), 1);
    QCOMPARE(list.qGetCurrentValue(QStringLiteral("ID_INGRESOS")).toString(), QStringLiteral("26F00002"));
    // The reminder takes the current row, which after the search is the invoice found, so its key
    // has to appear in the recorded call.
    list.ActionReminder->trigger();
    QCOMPARE(f.dm().calls, QStringList{QStringLiteral("CrearAlarma 2026-01-15 factura de venta 26F00002")});
}

QTEST_MAIN(tst_DocumentLists)
#include "tst_documentlists.moc"
