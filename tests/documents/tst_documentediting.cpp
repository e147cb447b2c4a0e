/*
 * Exercises the document editor's save, its line grid and its operation buttons through the real
 * list forms. A test usually opens or inserts a document from the list, changes
 * ClientDataSetMaster and ClientDataSetDetalles either directly or by keys sent to the grid, and
 * ends in pressAceptar or discardEdit. After a save it expects the editor to be closed and queries
 * the tables; after a refusal it expects the editor open with its data intact and reads the last
 * alert. Grid tests that depend on keyboard focus wait for the window to be exposed or look up the
 * focused cell editor before typing. Configuration has to be set before the list is built.
 */
#include "documentstestkit.h"

#include "core/script/tqscript.h"
#include "forms/base/dbcontrols.h"
#include "forms/base/datasettablemodel.h"
#include "documents/documentvalidation.h"
#include "documents/tformingresos.h"
#include "documents/tqdbformlistgastos.h"
#include "documents/tqdbformlistingresos.h"
#include "documents/tqdbformlistingresosprogramados.h"
#include "documents/tqdbformlistpresupuestos.h"
#include "platform/data/clientdataset.h"
#include "platform/data/connection.h"
#include "platform/data/databaseerror.h"
#include "platform/data/pagedtablemodel.h"
#include "platform/data/transaction.h"
#include "platform/ini/inifile.h"
#include "platform/ui/layoutcontrol.h"
#include "platform/ui/windowsizes.h"
#include "support/scripteddialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include <atomic>
#include <thread>

using qv::test::FormsFixture;
using qv::test::discardEdit;
using qv::test::editorOf;
using qv::test::openEditor;

namespace {

// Writes the line straight to the dataset, without the grid or its cell editors. Posting is what
// makes the line count: the tests read the master's TOTAL right after this call. The price is
// before VAT, so 1 × 10 at 21 % adds 12.1.
void addLine(qv::data::DataSet &lines, double cantidad, double precio, double iva)
{
    lines.append();
    lines.setValue(QStringLiteral("Cantidad"), cantidad);
    lines.setValue(QStringLiteral("Precio"), precio);
    lines.setValue(QStringLiteral("IVA"), iva);
    lines.post();
}

// The register's pre-issue check passes while it lives.
struct PassingValidation
{
    // Installs a process-wide validator that returns an empty string, meaning no objection. Tests
    // that issue an invoice need it for their made-up data.
    PassingValidation()
    {
        qv::documents::setDocumentValidator([](const qv::data::DataSet &, const qv::data::DataSet &) { return QString(); });
    }
    // Puts an empty function back, so the passing check does not leak into the next test. Tests
    // declare this object after the fixture, so it is destroyed before the fixture is.
    ~PassingValidation() { qv::documents::setDocumentValidator({}); }
};

// Returns an empty caption when the list lacks the column, so a comparison fails with a readable
// difference instead of asking the header for section -1.
QString headerCaption(TQDBFormList &list, const QString &column)
{
    qv::data::PagedTableModel *model = list.dxServerModeFireDACDataSource1;
    const int section = model->columnOf(column);
    return section < 0 ? QString() : model->headerData(section, Qt::Horizontal).toString();
}

// The caller owns the returned list. A name that matches none of the three tables falls through to
// the scheduled invoices, so a misspelt table name gives that list and no error.
std::unique_ptr<TQDBFormListFacturacion> documentList(const QString &table)
{
    if (table == QLatin1String("INGRESOS"))
        return std::make_unique<TQDBFormListIngresos>();
    if (table == QLatin1String("GASTOS"))
        return std::make_unique<TQDBFormListGastos>();
    if (table == QLatin1String("PRESUPUESTOS"))
        return std::make_unique<TQDBFormListPresupuestos>();
    return std::make_unique<TQDBFormListIngresosProgramados>();
}

} // namespace

// The document editor's save, lines and operation keys as a user meets them.
class tst_DocumentEditing : public QObject
{
    Q_OBJECT
private slots:
    void fourVatRatesAreRefusedBeforeSaving_data() { qv::test::addBackendRows(); }
    void fourVatRatesAreRefusedBeforeSaving();
    void failingScriptStopsTheSave();
    void strayScriptFileIsNeitherRunNorWritten();
    void issueTakesTheNumberInsideTheSave_data();
    void issueTakesTheNumberInsideTheSave();
    void avanzadoOpensTheKeyAssistant();
    void rebuCustomerInvoiceIsRegisteredWithItsRegime_data() { qv::test::addBackendRows(); }
    void rebuCustomerInvoiceIsRegisteredWithItsRegime();
    void productCodeFillsTheLineAndEnterOpensTheNext();
    void missingLineFieldPutsTheCursorInItsCell();
    void enterAfterTheFiguresOpensTheNextLine_data();
    void enterAfterTheFiguresOpensTheNextLine();
    void withoutProductListTheDescriptionIsAMemo();
    void numberCellsKeepEveryDigit();
    void invertOnlyInTheSalesInvoiceEditor();
    void listsShowCaptions();
    void headerShowsItsTextsWhole();
    void tinyStoredSizeOpensUsable();
    void linesKeepCodeAndDescriptionAfterAClose();
    void emptyLinesAreNotSaved_data();
    void emptyLinesAreNotSaved();
    void issuedInvoiceCarriesNoEmptyLine_data() { qv::test::addBackendRows(); }
    void issuedInvoiceCarriesNoEmptyLine();
    void linesBarModifiesAcceptsAndCancels();
    void otherAmountsFollowTheConfiguration_data();
    void otherAmountsFollowTheConfiguration();
};

void tst_DocumentEditing::fourVatRatesAreRefusedBeforeSaving()
{
    QFETCH(QString, backend);
    QV_REQUIRE_BACKEND(backend);
    FormsFixture f(backend);
    TQDBFormListIngresos list;
    list.show();
    list.DataSetInsert1->trigger();
    qv::data::ClientDataSet &lines = *list.ClientDataSetDetalles;
    for (double rate : {21.0, 10.0, 4.0})
        addLine(lines, 1, 10, rate);
    // 12.1 + 11 + 10.4 = 33.5, the three lines with their VAT at 21, 10 and 4 %.
    QCOMPARE(list.ClientDataSetMaster->value(QStringLiteral("TOTAL")).toDouble(), 33.5);
    // Zero counts as a rate of its own, so this line is the fourth and must cause the refusal.
    addLine(lines, 1, 10, 0);
    qv::test::pressAceptar(list);
    // Refused with the editor open and every line kept, nothing written.
    QVERIFY(list.pFormEdit->isVisible());
    QVERIFY2(f.lastAlert().contains(QStringLiteral("como máximo tres tipos de IVA")), qPrintable(f.lastAlert()));
    QVERIFY2(f.lastAlert().contains(QStringLiteral("0 %")), qPrintable(f.lastAlert()));
    QCOMPARE(lines.recordCount(), 4);
    // Counting the whole table shows that the refusal came before anything was written, header
    // included.
    QCOMPARE(f.value(QStringLiteral("SELECT COUNT(*) FROM INGRESOS")).toInt(), 0);
    // Three rates and a line of other amounts fit.
    lines.last();
    // Turning the 0 % line into a Suplido takes it out of the count of rates, so the same four
    // lines can now be saved.
    lines.edit();
    lines.setValue(QStringLiteral("Clase"), QStringLiteral("Suplido"));
    lines.post();
    qv::test::pressAceptar(list);
    QVERIFY2(!list.pFormEdit->isVisible(), qPrintable(f.lastAlert()));
    // The Suplido still adds its 10 to the total: 33.5 + 10 = 43.5.
    QCOMPARE(f.value(QStringLiteral("SELECT TOTAL FROM INGRESOS")).toDouble(), 43.5);
}

void tst_DocumentEditing::failingScriptStopsTheSave()
{
    FormsFixture f(QStringLiteral("sqlite"));
    qv::test::addDocument(f, QStringLiteral("PRESUPUESTOS"), QStringLiteral("26P00001"), {{1, 1}});
    // An installation's script that fails on every change.
    f.exec(QStringLiteral("UPDATE SCRIPTS SET Script = :s WHERE Nombre = 'QDBFormListPresupuestos.fs'"),
           {{QStringLiteral("s"), QStringLiteral("function DataChange(arg) {\n"
                                                 "  ClientDataSetMaster.FieldByName('TOTAL').AsFloat = 1;\n"
                                                 "  throw new Error('sin tarifa');\n"
                                                 "}\n")}});
    // The script sets TOTAL to 1 before it throws. That makes a half-applied change visible: if
    // the save went ahead after the error, the stored total would be 1 and not 0.
    TQDBFormListPresupuestos list;
    list.show();
    QVERIFY(qv::test::focusKey(list, QStringLiteral("26P00001")));
    list.DataSetEdit1->trigger();
    // The edit the user must not lose: it has to survive in the dataset although the save is
    // refused.
    list.ClientDataSetMaster->setValue(QStringLiteral("Observaciones"), QStringLiteral("Entrega en marzo"));
    qv::test::pressAceptar(list);
    QVERIFY(list.pFormEdit->isVisible());
    QVERIFY2(f.lastAlert().contains(QStringLiteral("sin tarifa")), qPrintable(f.lastAlert()));
    // The alert must open by saying that the document was not saved, and also carry the script's
    // own message, which the previous check looks for.
    QVERIFY2(f.lastAlert().startsWith(QStringLiteral("No se ha guardado el documento")), qPrintable(f.lastAlert()));
    QCOMPARE(list.ClientDataSetMaster->value(QStringLiteral("Observaciones")).toString(), QStringLiteral("Entrega en marzo"));
    // The database still holds what it had before the edit: no remark and a total of 0.
    QVERIFY(f.value(QStringLiteral("SELECT Observaciones FROM PRESUPUESTOS")).isNull());
    QCOMPARE(f.value(QStringLiteral("SELECT TOTAL FROM PRESUPUESTOS")).toDouble(), 0.0);
    discardEdit(list);
}

void tst_DocumentEditing::strayScriptFileIsNeitherRunNorWritten()
{
    FormsFixture f(QStringLiteral("sqlite"));
    // The name under which a script file might be looked for in the data folder. The test checks
    // both directions: the program does not write it, and does not run one it finds there.
    const QString stray = f.dataFolder() + QStringLiteral("/f.25.fs");
    {
        // With the shipped rows, the shared script is not copied into the data folder.
        TQDBFormListIngresos list;
        list.show();
        QVERIFY(list.qScript && list.qScript->isCompiled());
        QVERIFY(!QFile::exists(stray));
    }
    // With the script rows gone, the file written next is the one place left from which a script
    // could come.
    f.exec(QStringLiteral("DELETE FROM SCRIPTS"));
    QFile file(stray);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("function DataChange(arg) { ClientDataSetMaster.FieldByName('Nombre').AsString = 'intruso'; }\n");
    // Closing flushes the text to disk, so the list built next could read the whole file if it
    // tried.
    file.close();
    TQDBFormListIngresos list;
    list.show();
    // Either outcome is accepted: no script object at all, or one that has compiled nothing.
    QVERIFY(!list.qScript || !list.qScript->isCompiled());
    list.DataSetInsert1->trigger();
    // Posting a line changes the document, which is when a DataChange handler would run. Had the
    // file been loaded, the name would now read intruso.
    addLine(*list.ClientDataSetDetalles, 1, 10, 21);
    QVERIFY(list.ClientDataSetMaster->value(QStringLiteral("Nombre")).toString() != QLatin1String("intruso"));
    discardEdit(list);
}

// The first row issues an existing draft with the Expedir button, the second saves a newly
// inserted purchase invoice. Both must take their final number while saving.
void tst_DocumentEditing::issueTakesTheNumberInsideTheSave_data()
{
    QTest::addColumn<bool>("issue");
    QTest::newRow("Expedir") << true;
    QTest::newRow("new purchase invoice") << false;
}

// Forces a clash of numbers. The editor proposes 00001, another connection writes 00001 first, and
// the save has to end with 00002 and no error shown to the user.
void tst_DocumentEditing::issueTakesTheNumberInsideTheSave()
{
    QFETCH(bool, issue);
    // The test needs two connections writing to the same table at once, one of them waiting on the
    // other's open transaction, so it is tied to PostgreSQL.
    QV_REQUIRE_BACKEND(QStringLiteral("postgresql"));
    FormsFixture f(QStringLiteral("postgresql"));
    const PassingValidation passes;
    // Last two digits of the year, as they open a document number: 2026 gives 26.
    const QString year = QString::number(QDate::currentDate().year()).mid(2);
    const QString table = issue ? QStringLiteral("INGRESOS") : QStringLiteral("GASTOS");
    const QString letter = issue ? QStringLiteral("F") : QStringLiteral("GA");
    if (issue) {
        qv::test::addDocument(f, table, QStringLiteral("Borr-HHHHH"), {{1, 1}});
    } else {
        // A longer series beginning with the same letter must not lend its numbers.
        f.setConfig({{QStringLiteral("Series"), QStringLiteral("A\nAB")}});
        // A number such as 26GAB00007 also starts with 26GA. Matching the series by prefix alone
        // would continue from 7, while the expected first number of series A is 26GA00001.
        qv::test::addDocument(f, table, year + QStringLiteral("GAB00007"), {{1, 1}});
    }
    std::unique_ptr<TQDBFormListFacturacion> list;
    if (issue)
        list = std::make_unique<TQDBFormListIngresos>();
    else
        list = std::make_unique<TQDBFormListGastos>();
    list->show();
    if (issue) {
        QVERIFY(qv::test::focusKey(*list, QStringLiteral("Borr-HHHHH")));
        list->DataSetEdit1->trigger();
        QVERIFY(editorOf(*list).cxButtonExpedirClick());
    } else {
        list->DataSetInsert1->trigger();
        addLine(*list->ClientDataSetDetalles, 1, 5, 21);
    }
    // The number proposed while the editor is open. It is not reserved, which is why the other
    // connection can take it.
    const QString shown = year + letter + QStringLiteral("00001");
    QCOMPARE(list->ClientDataSetMaster->value(QStringLiteral("ID_") + table).toString(), shown);
    // Another installation writes that very number and commits while this save waits on it.
    const qv::data::ConnectionParams params = f.backend().params();
    // Set by the other thread and polled by this one, hence atomic. otherFailure needs no such
    // care because it is read only after join().
    std::atomic<bool> written = false;
    QString otherFailure;
    // Plays the second installation, with a connection of its own opened from the same parameters.
    std::thread other([&] {
        qv::data::Connection db;
        db.open(params);
        try {
            qv::data::Transaction pending(db);
            // arg() replaces every %1, so the table's name also completes its key column, as in
            // ID_INGRESOS.
            db.execSQL(QStringLiteral("INSERT INTO %1 (ID_%1, Fecha, TOTAL) VALUES (:k, :f, 0)").arg(table),
                       {{QStringLiteral("k"), shown}, {QStringLiteral("f"), QDateTime(QDate::currentDate(), QTime(0, 0))}});
            // Raised after the insert but before the commit. The main thread then starts its save
            // while the row is still pending, and PostgreSQL makes an insert of the same key wait
            // until that transaction ends. The pause of 400 ms leaves time for the save to run
            // into it.
            written = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
            pending.commit();
        } catch (const qv::data::DatabaseError &e) {
            otherFailure = e.message();
            // Also raised on failure, so the main thread goes on to report the message and does
            // not sit out the polling timeout.
            written = true;
        }
        db.close();
    });
    // Pressing Aceptar any earlier could let this save win the number, and the clash would never
    // take place.
    QTRY_VERIFY(written);
    qv::test::pressAceptar(*list);
    // The thread has to end before its message is read and before the objects it captured by
    // reference go away.
    other.join();
    QVERIFY2(otherFailure.isEmpty(), qPrintable(otherFailure));
    QVERIFY2(!list->pFormEdit->isVisible(), qPrintable(f.lastAlert()));
    QCOMPARE(f.value(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE ID_%1 = :k").arg(table),
                     {{QStringLiteral("k"), QString(year + letter + QStringLiteral("00002"))}})
                 .toInt(),
             1);
    // The line must have followed the document to its new number and not have stayed with 00001.
    QCOMPARE(qv::test::lineValues(f, table, year + letter + QStringLiteral("00002"), QStringLiteral("Cantidad")).size(), 1);
}

void tst_DocumentEditing::avanzadoOpensTheKeyAssistant()
{
    FormsFixture f(QStringLiteral("sqlite"));
    TQDBFormListIngresos list;
    list.show();
    list.DataSetInsert1->trigger();
    TFormFacturacion &editor = editorOf(list);
    QVERIFY(editor.cxButtonAvanzado->isVisible());
    QVERIFY(editor.cxButtonAvanzado->isEnabled());
    editor.cxButtonAvanzado->click();
    // The fixture's data module records the calls it receives. Comparing the whole list shows that
    // one click makes one call, with the name of the master dataset as its argument.
    QCOMPARE(f.dm().calls, QStringList{QStringLiteral("qVeriFactuAsistenteClaves ") + list.ClientDataSetMaster->objectName()});
    qv::test::ScriptedDialogs dialogs;
    // The answer is set up before Cancelar is pressed, because the question is modal and nothing
    // after the press would run until it is answered.
    dialogs.answerMessage(QMessageBox::No);
    qv::test::pressCancelar(list);
    // Documents without keys (purchase invoices) have no assistant.
    TQDBFormListGastos purchases;
    purchases.show();
    purchases.DataSetInsert1->trigger();
    QVERIFY(!editorOf(purchases).cxButtonAvanzado->isVisible());
    dialogs.answerMessage(QMessageBox::No);
    qv::test::pressCancelar(purchases);
}

// Follows the regime key from the customer to the register: CLIENTES holds 03 and S1, typing the
// customer's name copies them into the invoice, and issuing and saving writes them to the RF row.
void tst_DocumentEditing::rebuCustomerInvoiceIsRegisteredWithItsRegime()
{
    QFETCH(QString, backend);
    QV_REQUIRE_BACKEND(backend);
    FormsFixture f(backend);
    f.switchRegisterOn();
    const PassingValidation passes;
    f.exec(QStringLiteral("INSERT INTO CLIENTES (ID_CLIENTES, Nombre, NIF, Pais, ClaveRegimen, CalificacionOperacion) "
                          "VALUES ('0007', 'Antigüedades Rastro SL', 'B12345674', 'España', '03', 'S1')"));
    TQDBFormListIngresos list;
    list.show();
    list.DataSetInsert1->trigger();
    TFormFacturacion &editor = editorOf(list);
    // Stands for typing the name in the party box. It must find customer 0007 by that name and
    // bring over the code and both keys, which the next three checks read.
    editor.PartyTyped(QStringLiteral("Antigüedades Rastro SL"));
    QCOMPARE(list.ClientDataSetMaster->value(QStringLiteral("ID_CLIENTES")).toString(), QStringLiteral("0007"));
    QCOMPARE(list.ClientDataSetMaster->value(QStringLiteral("ClaveRegimen")).toString(), QStringLiteral("03"));
    QCOMPARE(list.ClientDataSetMaster->value(QStringLiteral("CalificacionOperacion")).toString(), QStringLiteral("S1"));
    addLine(*list.ClientDataSetDetalles, 1, 300, 21);
    QVERIFY(editor.cxButtonExpedirClick());
    qv::test::pressAceptar(list);
    QVERIFY2(!list.pFormEdit->isVisible(), qPrintable(f.lastAlert()));
    // One issued invoice makes exactly one register row, so the two queries below need no WHERE.
    QCOMPARE(f.value(QStringLiteral("SELECT COUNT(*) FROM RF")).toInt(), 1);
    QCOMPARE(f.value(QStringLiteral("SELECT Clave1 FROM RF")).toString(), QStringLiteral("03"));
    QCOMPARE(f.value(QStringLiteral("SELECT CalificacionOperacion1 FROM RF")).toString(), QStringLiteral("S1"));
}

void tst_DocumentEditing::productCodeFillsTheLineAndEnterOpensTheNext()
{
    FormsFixture f(QStringLiteral("sqlite"));
    f.exec(QStringLiteral("INSERT INTO PRODUCTOS (ID_PRODUCTOS, Nombre, Precio, IVA) VALUES ('P001', 'Tornillo de acero', 2.5, 10)"));
    TQDBFormListIngresos list;
    list.show();
    list.DataSetInsert1->trigger();
    TFormFacturacion &editor = editorOf(list);
    // Cell editors take keys only through the focused, shown window, so the test waits until the
    // window system has it on screen.
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    editor.dxBarDBNavInsert1Click();
    qv::data::ClientDataSet &lines = *list.ClientDataSetDetalles;
    QCOMPARE(lines.recordCount(), 1);
    // The cell editor goes by its object name. Finding one right after the insert shows that the
    // new line opened on its code cell without another click.
    auto *code = editor.cxGrid1DBTableView1->findChild<QLineEdit *>(QStringLiteral("CodigoEditor"));
    QVERIFY2(code, "the new line's code cell is not open");
    QTest::keyClicks(code, QStringLiteral("P001"));
    QTest::keyClick(code, Qt::Key_Return);
    // A new line waits for its code (the closed cell editor goes later: the open one is visible).
    QTRY_COMPARE(lines.recordCount(), 2);
    // Finds the code editor that is showing. An editor just closed may still be a child of the
    // grid until it is deleted, so looking by name alone could return the old one.
    const auto openCode = [&editor]() -> QLineEdit * {
        for (QLineEdit *e : editor.cxGrid1DBTableView1->findChildren<QLineEdit *>(QStringLiteral("CodigoEditor")))
            if (e->isVisible())
                return e;
        return nullptr;
    };
    QTRY_VERIFY(openCode());
    // An unknown code leaves the line as typed and opens no other.
    QLineEdit *next = openCode();
    QTest::keyClicks(next, QStringLiteral("NADA"));
    QTest::keyClick(next, Qt::Key_Return);
    // A fixed wait, because the test expects nothing to happen. A polling check would pass at
    // once, before a delayed insert had its chance.
    QTest::qWait(50);
    QCOMPARE(lines.recordCount(), 2);
    // The first line comes from the product, and the totals follow.
    lines.first();
    QCOMPARE(lines.value(QStringLiteral("ID_PRODUCTOS")).toString(), QStringLiteral("P001"));
    QCOMPARE(lines.value(QStringLiteral("Descripcion")).toString(), QStringLiteral("Tornillo de acero"));
    QCOMPARE(lines.value(QStringLiteral("Precio")).toDouble(), 2.5);
    QCOMPARE(lines.value(QStringLiteral("IVA")).toDouble(), 10.0);
    // Quantity 1 at 2.5 plus 10 % VAT gives 2.75. The quantity is not typed, so it comes with the
    // new line.
    QCOMPARE(list.ClientDataSetMaster->value(QStringLiteral("TOTAL")).toDouble(), 2.75);
    lines.last();
    QCOMPARE(lines.value(QStringLiteral("ID_PRODUCTOS")).toString(), QStringLiteral("NADA"));
    QVERIFY(lines.value(QStringLiteral("Descripcion")).isNull());
    discardEdit(list);
}

void tst_DocumentEditing::missingLineFieldPutsTheCursorInItsCell()
{
    FormsFixture f(QStringLiteral("sqlite"));
    // Required fields are written as table and field. This one asks every sales invoice line for
    // its description.
    f.setConfig({{QStringLiteral("Obligatorios"), QStringLiteral("INGRESOS_DATOS.Descripcion")}});
    qv::test::addDocument(f, QStringLiteral("INGRESOS"), QStringLiteral("BorrA-CCCCC"), {{1, 1}, {2, 1}, {3, 1}});
    // Only the third line lacks its description, so a cursor on the first line or on the last line
    // edited would be told apart from the right one.
    f.exec(QStringLiteral("UPDATE INGRESOS_DATOS SET Descripcion = NULL WHERE Posicion = 3"));
    TQDBFormListIngresos list;
    list.show();
    QVERIFY(qv::test::focusKey(list, QStringLiteral("BorrA-CCCCC")));
    list.DataSetEdit1->trigger();
    TFormFacturacion &editor = editorOf(list);
    qv::test::pressAceptar(list);
    QCOMPARE(f.lastAlert(), QStringLiteral("Descripción es obligatorio"));
    QVERIFY(editor.isVisible());
    // The message alone is not enough: the grid must also have the focus, with the missing cell as
    // its current one.
    QCOMPARE(editor.focusWidget(), editor.cxGrid1DBTableView1);
    const QModelIndex cell = editor.cxGrid1DBTableView1->currentIndex();
    QCOMPARE(editor.LinesModel->fieldName(cell.column()), QStringLiteral("Descripcion"));
    const int position = editor.LinesModel->columnOf(QStringLiteral("Posicion"));
    // The line is identified by its position and not by its row in the grid. EditRole gives the
    // stored number rather than the text formatted for display.
    QCOMPARE(editor.LinesModel->index(cell.row(), position).data(Qt::EditRole).toDouble(), 3.0);
    discardEdit(list);
}

void tst_DocumentEditing::enterAfterTheFiguresOpensTheNextLine_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<bool>("opens");
    QTest::newRow("Cantidad") << "Cantidad" << true;
    QTest::newRow("Precio") << "Precio" << true;
    // Enter in the description must not move on to another line, unlike Enter in the two figures.
    QTest::newRow("Descripción") << "Descripcion" << false;
}

void tst_DocumentEditing::enterAfterTheFiguresOpensTheNextLine()
{
    QFETCH(QString, field);
    QFETCH(bool, opens);
    FormsFixture f(QStringLiteral("sqlite"));
    // Without a product list the code cell is still the one that must open on the next line.
    f.setConfig({{QStringLiteral("NoListaProductos"), true}});
    TQDBFormListIngresos list;
    list.show();
    list.DataSetInsert1->trigger();
    TFormFacturacion &editor = editorOf(list);
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    qv::data::ClientDataSet &lines = *list.ClientDataSetDetalles;
    addLine(lines, 1, 10, 21);
    addLine(lines, 2, 20, 21);
    QTableView *grid = editor.cxGrid1DBTableView1;
    // Opens the cell in the given row and presses Enter in it. The editor is taken from the focus
    // and held in a QPointer, since Enter closes it and may delete it. The wait lets the work that
    // follows the key finish before the caller checks.
    const auto enterIn = [&](int row) {
        const QModelIndex cell = editor.LinesModel->index(row, editor.LinesModel->columnOf(field));
        grid->setFocus();
        grid->setCurrentIndex(cell);
        grid->edit(cell);
        QPointer<QWidget> box = QApplication::focusWidget();
        QVERIFY(box && grid->isAncestorOf(box));
        QTest::keyClick(box, Qt::Key_Return);
        QTest::qWait(50);
    };
    // True only if a code editor is visible and the current cell is the code of the given row.
    // Both are needed: a visible editor might belong to another line, and the current cell might
    // not be open.
    const auto codeOpenIn = [&](int row) {
        bool open = false;
        for (QLineEdit *e : grid->findChildren<QLineEdit *>(QStringLiteral("CodigoEditor")))
            open = open || e->isVisible();
        const QModelIndex current = grid->currentIndex();
        return open && current.row() == row && current.column() == editor.LinesModel->columnOf(QStringLiteral("ID_PRODUCTOS"));
    };
    // Within the document, Enter goes on to the next line's code.
    enterIn(0);
    // A second line already exists, so Enter in the first one must move there without adding
    // another.
    QCOMPARE(lines.recordCount(), 2);
    QCOMPARE(codeOpenIn(1), opens);
    // After the last line, a new line waits for its code.
    enterIn(1);
    // Row 1 was the last one. For Cantidad and Precio a third line appears; for Descripcion the
    // count stays at 2.
    QCOMPARE(lines.recordCount(), opens ? 3 : 2);
    QCOMPARE(codeOpenIn(2), opens);
    discardEdit(list);
}

void tst_DocumentEditing::withoutProductListTheDescriptionIsAMemo()
{
    FormsFixture f(QStringLiteral("sqlite"));
    f.setConfig({{QStringLiteral("NoListaProductos"), true}});
    qv::test::addDocument(f, QStringLiteral("PRESUPUESTOS"), QStringLiteral("26P00001"), {{1, 1}});
    TQDBFormListPresupuestos list;
    TFormFacturacion *opened = openEditor(list, QStringLiteral("26P00001"));
    QVERIFY(opened);
    TFormFacturacion &editor = *opened;
    // Rows sized to their contents let a description of several lines show whole.
    QCOMPARE(editor.cxGrid1DBTableView1->verticalHeader()->sectionResizeMode(0), QHeaderView::ResizeToContents);
    const int column = editor.LinesModel->columnOf(QStringLiteral("Descripcion"));
    const QModelIndex cell = editor.LinesModel->index(0, column);
    editor.cxGrid1DBTableView1->setCurrentIndex(cell);
    editor.cxGrid1DBTableView1->edit(cell);
    auto *memo = editor.cxGrid1DBTableView1->findChild<QPlainTextEdit *>(QStringLiteral("DescripcionMemo"));
    QVERIFY(memo);
    memo->setPlainText(QStringLiteral("Primera línea\nSegunda línea"));
    // Leaving the cell is what commits the memo. The target column only has to differ from the
    // description's, so it is 1 when the description is column 0, and 0 otherwise.
    editor.cxGrid1DBTableView1->setCurrentIndex(editor.LinesModel->index(0, column == 0 ? 1 : 0));
    // Polls, because the text may reach the dataset after the cell change has returned.
    QTRY_COMPARE(list.ClientDataSetDetalles->value(QStringLiteral("Descripcion")).toString(),
                 QStringLiteral("Primera línea\nSegunda línea"));
    discardEdit(list);
}

// Covers two ways to lose digits: opening a cell and leaving it untouched, which must not write
// back a rounded display text, and typing a number with Spanish separators.
void tst_DocumentEditing::numberCellsKeepEveryDigit()
{
    FormsFixture f(QStringLiteral("sqlite"));
    qv::test::addDocument(f, QStringLiteral("PRESUPUESTOS"), QStringLiteral("26P00001"), {{1, 1}});
    TQDBFormListPresupuestos list;
    TFormFacturacion *opened = openEditor(list, QStringLiteral("26P00001"));
    QVERIFY(opened);
    TFormFacturacion &editor = *opened;
    qv::data::ClientDataSet &lines = *list.ClientDataSetDetalles;
    QTableView *grid = editor.cxGrid1DBTableView1;
    struct Case
    {
        const char *field;
        double stored;
        QString typed;   // empty: the cell is opened and left as it is
        double expected;
    };
    // In typed text the comma is the decimal mark and the dot groups thousands, so 1.234,5 means
    // 1234.5. The untouched cases use values that a display with two decimals would cut: 0.125
    // would come back as 0.12 or 0.13.
    const QList<Case> cases = {
        {"Precio", 0.125, QString(), 0.125},
        {"Cantidad", 12345.678, QString(), 12345.678},
        {"Precio", 1e6, QString(), 1e6},
        {"Descuento", 12.345, QString(), 12.345},
        {"Precio", 3, QStringLiteral("0,125"), 0.125},
        {"Cantidad", 1, QStringLiteral("1.234,5"), 1234.5},
        {"Precio", 2, QStringLiteral("1250000,75"), 1250000.75},
    };
    for (const Case &c : cases) {
        const QString field = QString::fromLatin1(c.field);
        // Names the case in failure messages, since all of them run inside one test function.
        const QString what = field + QLatin1Char(' ') + QString::number(c.stored) + QStringLiteral(" typed '") + c.typed + "'";
        // Back to the first line before editing, so the value is set on the row whose cell is
        // opened below.
        lines.first();
        lines.edit();
        lines.setValue(field, c.stored);
        lines.post();
        const QModelIndex cell = editor.LinesModel->index(0, editor.LinesModel->columnOf(field));
        grid->setCurrentIndex(cell);
        grid->edit(cell);
        QPointer<QWidget> box = QApplication::focusWidget();
        QVERIFY2(box && grid->isAncestorOf(box), qPrintable(what));
        if (!c.typed.isEmpty()) {
            // Selects the old text, so the typed number replaces it and is not added to it.
            QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(box, c.typed);
        }
        QTest::keyClick(box, Qt::Key_Return);
        // Enter may hide the editor or delete it. The QPointer turns null in the second case, and
        // either one means that the cell was left.
        QTRY_VERIFY2(!box || !box->isVisible(), qPrintable(what));
        lines.first();
        // Compared with == on purpose: the value has to survive exactly, with no tolerance. On
        // failure, 17 significant digits are enough to show any difference between two doubles.
        QVERIFY2(lines.value(field).toDouble() == c.expected,
                 qPrintable(what + QStringLiteral(": stored ") + QString::number(lines.value(field).toDouble(), 'g', 17)));
    }
    // Text that only starts a number is refused with a reason when the cell is left, never dropped unseen.
    lines.first();
    const QModelIndex price = editor.LinesModel->index(0, editor.LinesModel->columnOf(QStringLiteral("Precio")));
    grid->setCurrentIndex(price);
    grid->edit(price);
    QPointer<QWidget> box = QApplication::focusWidget();
    QVERIFY(box && grid->isAncestorOf(box));
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    // A sign and a decimal mark can begin a number, so the box lets them be typed, but they make
    // no number when the cell is left.
    QTest::keyClicks(box, QStringLiteral("-,"));
    QTest::keyClick(box, Qt::Key_Return);
    QTRY_VERIFY(!box || !box->isVisible());
    QVERIFY2(!f.lastAlert().isEmpty(), "no reason given for the refused text");
    lines.first();
    // The price is still that of the last case, so the refused text changed nothing.
    QCOMPARE(lines.value(QStringLiteral("Precio")).toDouble(), 1250000.75);
    discardEdit(list);
}

void tst_DocumentEditing::invertOnlyInTheSalesInvoiceEditor()
{
    FormsFixture f(QStringLiteral("sqlite"));
    // Counts by caption over all the buttons inside the editor, at any depth. Counting rather than
    // finding one also catches a button that was added twice.
    const auto inverts = [](QWidget &editor) {
        int n = 0;
        for (const QAbstractButton *b : editor.findChildren<QAbstractButton *>())
            n += b->text() == QLatin1String("Invertir valores");
        return n;
    };
    TQDBFormListIngresos sales;
    TQDBFormListGastos purchases;
    TQDBFormListPresupuestos quotes;
    TQDBFormListIngresosProgramados scheduled;
    // The editor exists as soon as its list is built, so nothing has to be opened or seeded here.
    QCOMPARE(inverts(*sales.pFormEdit), 1);
    QCOMPARE(inverts(*purchases.pFormEdit), 0);
    QCOMPARE(inverts(*quotes.pFormEdit), 0);
    QCOMPARE(inverts(*scheduled.pFormEdit), 0);
}

void tst_DocumentEditing::listsShowCaptions()
{
    FormsFixture f(QStringLiteral("sqlite"));
    TQDBFormListIngresosProgramados scheduled;
    scheduled.show();
    QCOMPARE(headerCaption(scheduled, QStringLiteral("DiaEmision")), QStringLiteral("Día"));
    // The caption belongs to the list and not just to the field: Fecha in the scheduled invoices
    // is the next date of issue.
    QCOMPARE(headerCaption(scheduled, QStringLiteral("Fecha")), QStringLiteral("Próxima fecha"));
    TQDBFormListIngresos sales;
    sales.show();
    QCOMPARE(headerCaption(sales, QStringLiteral("FechaOperacion")), QStringLiteral("Fecha operación"));
    QCOMPARE(headerCaption(sales, QStringLiteral("TipoRectificativa")), QStringLiteral("TR"));
    TQDBFormListGastos purchases;
    purchases.show();
    QCOMPARE(headerCaption(purchases, QStringLiteral("FacturaProveedor")), QStringLiteral("Factura"));
    // The capital O differs from the caption in the sales list. The comparison is case-sensitive,
    // so each list is held to its own wording.
    QCOMPARE(headerCaption(purchases, QStringLiteral("FechaOperacion")), QStringLiteral("Fecha Operación"));
}

void tst_DocumentEditing::linesKeepCodeAndDescriptionAfterAClose()
{
    FormsFixture f(QStringLiteral("sqlite"));
    qv::test::addDocument(f, QStringLiteral("INGRESOS"), QStringLiteral("26F00001"), {{1, 2}});
    TQDBFormListIngresos list;
    TFormFacturacion *editor = openEditor(list, QStringLiteral("26F00001"));
    QVERIFY(editor);
    QTableView *grid = editor->cxGrid1DBTableView1;
    const qv::forms::DataSetTableModel *lines = editor->LinesModel;
    // Columns are found by field name. Two of the captions occur twice in this grid, so a caption
    // would not tell the columns apart.
    const int key = lines->columnOf(QStringLiteral("ID_INGRESOS_DATOS"));
    const int code = lines->columnOf(QStringLiteral("ID_PRODUCTOS"));
    const int description = lines->columnOf(QStringLiteral("Descripcion"));
    QVERIFY(key >= 0 && code >= 0 && description >= 0);
    QVERIFY(grid->isColumnHidden(key));
    QVERIFY(!grid->isColumnHidden(code) && !grid->isColumnHidden(description));
    // Closing writes the grid's layout to layout.ini. The removal further down must succeed, so it
    // also proves that the file was written.
    discardEdit(list);

    // The grid's layout as it was kept by caption: the line's key and the product's code are
    // both "Código", the plain and the rich description both "Descripción".
    QStringList captions, hidden;
    // Rebuilds the lists as a layout kept by caption would hold them: all the captions in column
    // order, and those of the hidden columns again.
    for (int c = 0; c < lines->columnCount(); ++c) {
        captions << lines->headerData(c, Qt::Horizontal).toString();
        if (grid->isColumnHidden(c))
            hidden << captions.last();
    }
    // Guards the point of the test. If the code's caption were no longer shared with another
    // column, the ambiguous layout would not be reproduced.
    QCOMPARE(captions.count(captions.at(code)), 2);
    const QString layout = QDir(f.dataFolder()).filePath(QStringLiteral("layout.ini"));
    // The section is the editor's object name followed by the grid's, and must match what the form
    // itself reads.
    const QString section = editor->objectName() + QStringLiteral(".cxGrid1DBTableView1");
    QVERIFY(QFile::remove(layout));
    qv::ini::IniFile ini(layout);
    QVERIFY(ini.writeString(section, QStringLiteral("Columns"), captions.join(QLatin1Char(';'))));
    QVERIFY(ini.writeString(section, QStringLiteral("Hidden"), hidden.join(QLatin1Char(';'))));

    // The first opening reads the layout by caption, and its close writes a new one. The second
    // opening reads that one, so both reading the old form and rewriting it are checked.
    for (int opening = 1; opening <= 2; ++opening) {
        QVERIFY(openEditor(list, QStringLiteral("26F00001")));
        QVERIFY2(!grid->isColumnHidden(code), qPrintable(QStringLiteral("opening %1").arg(opening)));
        QVERIFY(!grid->isColumnHidden(description));
        // The hidden key shares its caption with the visible code, so a plain match by caption
        // would either hide both or show both.
        QVERIFY(grid->isColumnHidden(key));
        discardEdit(list);
    }
    // Kept by field name from the first close on.
    QVERIFY(qv::ini::IniFile(layout).readString(section, QStringLiteral("Hidden")).contains(QStringLiteral("ID_INGRESOS_DATOS")));
}

// The test members defined after this line still take part: they are declared as slots in the
// class and compiled in the same unit.
QTEST_MAIN(tst_DocumentEditing)
void tst_DocumentEditing::headerShowsItsTextsWhole()
{
    FormsFixture f(QStringLiteral("sqlite"));
    qv::test::addDocument(f, QStringLiteral("PRESUPUESTOS"), QStringLiteral("26P00001"), {{1, 1}});
    TQDBFormListPresupuestos list;
    TFormFacturacion *opened = openEditor(list, QStringLiteral("26P00001"));
    QVERIFY(opened);
    TFormFacturacion &editor = *opened;
    // A usual party: every box of the header shows it whole.
    const QList<std::pair<const char *, QString>> party{{"Nombre", "Ferretería Martínez S.L."},
                                                        {"NombreComercial", "Ferretería La Esquina"},
                                                        {"NIF", "B12345678"},
                                                        {"Direccion", "Calle Mayor 123, 4º B"},
                                                        {"CodigoPostal", "28801"},
                                                        {"Ciudad", "Alcalá de Henares"},
                                                        {"Provincia", "Madrid"}};
    // Set in the dataset and not in the boxes, so each box shows the value through its own
    // binding.
    for (const auto &[field, value] : party)
        list.ClientDataSetMaster->setValue(QLatin1String(field), value);
    // As narrow as its layout lets it be, which still fits the screen.
    QVERIFY2(editor.minimumSizeHint().width() <= 1366 && editor.minimumSizeHint().height() <= 768,
             qPrintable(QStringLiteral("%1×%2").arg(editor.minimumSizeHint().width()).arg(editor.minimumSizeHint().height())));
    // The narrowest size is the worst case for cut texts: if everything fits here, it fits in any
    // larger window.
    editor.resize(editor.minimumSizeHint());
    // Lets the pending layout work run, as the widths measured below would otherwise be those of
    // the old size.
    QCoreApplication::processEvents();
    QList<QLineEdit *> boxes{editor.DBEditFecha, editor.DBEditNumero, editor.cxDBLookupComboBoxNombre};
    // The other boxes are found by the name DBEdit plus the field. Nombre has its own lookup box,
    // already in the list, and a field without a matching line edit is passed over.
    for (const auto &[field, value] : party)
        if (auto *box = editor.findChild<QLineEdit *>(QStringLiteral("DBEdit") + QLatin1String(field)))
            boxes << box;
    // Date, number and name lookup plus six found by name make nine, which is 2 + 7. A renamed box
    // would make the count smaller and fail here instead of going unmeasured.
    QCOMPARE(boxes.size(), 2 + int(party.size()));
    for (QLineEdit *edit : boxes) {
        QVERIFY2(!edit->text().isEmpty(), qPrintable(edit->objectName()));
        // The inside of the frame has to be wider than the text as drawn in the box's own font. An
        // empty box would pass this trivially, so it is ruled out first.
        QVERIFY2(edit->contentsRect().width() > edit->fontMetrics().horizontalAdvance(edit->text()),
                 qPrintable(edit->objectName() + QStringLiteral(" cuts \"") + edit->text() + QLatin1Char('"')));
    }
    // The description column must be at least as wide as its own heading, even in the narrowest
    // window.
    const int description = editor.LinesModel->columnOf(QStringLiteral("Descripcion"));
    QVERIFY(editor.cxGrid1DBTableView1->columnWidth(description)
            >= editor.cxGrid1DBTableView1->fontMetrics().horizontalAdvance(QStringLiteral("Descripción")));
    // The size it closes with is kept for the next editor.
    editor.resize(editor.sizeHint());
    discardEdit(list);
}

// A size kept from another screen, or from a window dragged down to its title bar, must not
// leave the editor's fields behind scroll bars.
void tst_DocumentEditing::tinyStoredSizeOpensUsable()
{
    FormsFixture f(QStringLiteral("sqlite"));
    qv::test::addDocument(f, QStringLiteral("PRESUPUESTOS"), QStringLiteral("26P00001"), {{1, 1}});
    // Stored under the editor's class name, and before the list is built, so that it is there when
    // the editor looks for its size.
    qv::ui::WindowSizes::store(QStringLiteral("TFormPresupuestos"), QSize(360, 118));
    TQDBFormListPresupuestos list;
    TFormFacturacion *opened = openEditor(list, QStringLiteral("26P00001"));
    QVERIFY(opened);
    TFormFacturacion &editor = *opened;
    // As wide as its fields and high enough for more than a few of them, as far as the screen allows.
    const QRect room = editor.screen()->availableGeometry();
    // The width at which the layout shows its fields without scrolling sideways.
    const int fields = editor.dxLayoutControl->sizeHint().width();
    // On a small screen the limits give way to the room there is. With 500 pixels of available
    // height the editor needs 452, since 500 - 48 is below 480.
    QVERIFY2(editor.width() >= qMin(fields, room.width() - 16) && editor.height() >= qMin(480, room.height() - 48),
             qPrintable(QStringLiteral("%1×%2, fields %3").arg(editor.width()).arg(editor.height()).arg(fields)));
    discardEdit(list);
}

// Crosses every backend with the four document tables, because each table has its own list class
// and its own lines table.
void tst_DocumentEditing::emptyLinesAreNotSaved_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("table");
    for (const QString &backend : qv::test::backends())
        for (const char *table : {"PRESUPUESTOS", "INGRESOS", "GASTOS", "INGRESOS_PROGRAMADOS"})
            QTest::addRow("%s: %s", qPrintable(backend), table) << backend << QString::fromLatin1(table);
}

// A line "Crear" or Enter starts and the user leaves, with only its quantity 1 and default
// rate, is not written with the document.
void tst_DocumentEditing::emptyLinesAreNotSaved()
{
    QFETCH(QString, backend);
    QFETCH(QString, table);
    QV_REQUIRE_BACKEND(backend);
    FormsFixture f(backend);
    // A required description is asked of real lines only.
    f.setConfig({{QStringLiteral("IVAPorDefecto"), true}, {QStringLiteral("IVAGeneral"), 21.0},
                 {QStringLiteral("Obligatorios"), QString(table + QStringLiteral("_DATOS.Descripcion"))}});
    // Chosen at run time so that one test body serves all four kinds of document through their
    // common base.
    std::unique_ptr<TQDBFormListFacturacion> list = documentList(table);
    list->show();
    list->DataSetInsert1->trigger();
    TFormFacturacion &editor = editorOf(*list);
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    qv::data::ClientDataSet &lines = *list->ClientDataSetDetalles;
    // A line without product, typed by hand.
    editor.dxBarDBNavInsert1Click();
    // The line from dxBarDBNavInsert1Click already carries its defaults, so only description and
    // price are filled in. It has no product code, yet must count as a real line.
    lines.edit();
    lines.setValue(QStringLiteral("Descripcion"), QStringLiteral("Portes"));
    lines.setValue(QStringLiteral("Precio"), 10.0);
    lines.post();
    // Enter after the last figures starts a line, which the user leaves as it came.
    editor.LineCellEntered(0, editor.LinesModel->columnOf(QStringLiteral("Precio")));
    QCOMPARE(lines.recordCount(), 2);
    lines.last();
    // The untouched line is not blank: it holds quantity 1 and rate 21. Recognising it therefore
    // cannot rest on all its fields being null.
    QCOMPARE(lines.value(QStringLiteral("Cantidad")).toDouble(), 1.0);
    QCOMPARE(lines.value(QStringLiteral("IVA")).toDouble(), 21.0);
    qv::test::pressAceptar(*list);
    // Closing also shows that the required description was not asked of the untouched line, which
    // has none.
    QVERIFY2(!editor.isVisible(), qPrintable(f.lastAlert()));
    const QString linesTable = table + QStringLiteral("_DATOS");
    QCOMPARE(f.value(QStringLiteral("SELECT COUNT(*) FROM ") + linesTable).toInt(), 1);
    QCOMPARE(f.value(QStringLiteral("SELECT Descripcion FROM ") + linesTable).toString(), QStringLiteral("Portes"));
    // 10 plus 21 % is 12.1, the amount of the real line alone.
    QCOMPARE(f.value(QStringLiteral("SELECT TOTAL FROM ") + table).toDouble(), 12.1);
}

// Issuing a draft keeps only its real lines: neither one left by "Crear" in this edit nor one an
// earlier version stored reaches the issued invoice.
void tst_DocumentEditing::issuedInvoiceCarriesNoEmptyLine()
{
    QFETCH(QString, backend);
    QV_REQUIRE_BACKEND(backend);
    FormsFixture f(backend);
    f.setConfig({{QStringLiteral("IVAPorDefecto"), true}, {QStringLiteral("IVAGeneral"), 21.0}});
    const PassingValidation passes;
    qv::test::addDocument(f, QStringLiteral("INGRESOS"), QStringLiteral("Borr-EEEEE"), {{1, 2}});
    f.exec(QStringLiteral("INSERT INTO INGRESOS_DATOS (ID_INGRESOS, Posicion, Cantidad, IVA) VALUES ('Borr-EEEEE', 2, 1, 21)"));
    TQDBFormListIngresos list;
    TFormFacturacion *editor = openEditor(list, QStringLiteral("Borr-EEEEE"));
    QVERIFY(editor);
    editor->dxBarDBNavInsert1Click();
    // One real line and one stored empty line, plus the one just created.
    QCOMPARE(list.ClientDataSetDetalles->recordCount(), 3);
    QVERIFY(editor->cxButtonExpedirClick());
    qv::test::pressAceptar(list);
    QVERIFY2(!editor->isVisible(), qPrintable(f.lastAlert()));
    const QString issued = f.value(QStringLiteral("SELECT ID_INGRESOS FROM INGRESOS")).toString();
    // The draft's number starts with Borr, so any other beginning shows that the invoice was
    // issued.
    QVERIFY2(!issued.startsWith(QLatin1String("Borr")), qPrintable(issued));
    // Just the line of quantity 2 is left; both empty lines had quantity 1, so the list tells them
    // apart.
    QCOMPARE(qv::test::lineValues(f, QStringLiteral("INGRESOS"), issued, QStringLiteral("Cantidad")), QList<double>{2});
    // Counts the table without a key, so a line left behind under the draft's old number would be
    // noticed as well.
    QCOMPARE(f.value(QStringLiteral("SELECT COUNT(*) FROM INGRESOS_DATOS")).toInt(), 1);
}

// "Modificar" opens the focused cell of the line; "Aceptar" keeps what it holds and "Cancelar"
// drops it. Both are offered only while a cell is being edited.
void tst_DocumentEditing::linesBarModifiesAcceptsAndCancels()
{
    FormsFixture f(QStringLiteral("sqlite"));
    TQDBFormListIngresos list;
    list.show();
    list.DataSetInsert1->trigger();
    TFormFacturacion &editor = editorOf(list);
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    // The buttons are looked up inside the lines bar, so one with the same name elsewhere in the
    // form would not be taken for them.
    const auto barButton = [&editor](const char *name) { return editor.LinesBar->findChild<QToolButton *>(QLatin1String(name)); };
    const QList<QPair<const char *, QString>> captions = {{"dxBarDBNavInsert1", QStringLiteral("Crear")},
                                                         {"dxBarDBNavEdit1", QStringLiteral("Modificar")},
                                                         {"dxBarDBNavDelete1", QStringLiteral("Eliminar")},
                                                         {"dxBarDBNavPost1", QStringLiteral("Aceptar")},
                                                         {"dxBarDBNavCancel1", QStringLiteral("Cancelar")}};
    for (const auto &[name, caption] : captions) {
        QVERIFY2(barButton(name), name);
        QCOMPARE(barButton(name)->text(), caption);
    }
    QCOMPARE(barButton("dxBarDBNavPost1")->toolTip(), QStringLiteral("Grabar"));
    QToolButton *modificar = barButton("dxBarDBNavEdit1");
    QToolButton *aceptar = barButton("dxBarDBNavPost1");
    QToolButton *cancelar = barButton("dxBarDBNavCancel1");
    qv::data::ClientDataSet &lines = *list.ClientDataSetDetalles;
    // Leaves a posted line and no open cell, the state in which Modificar is offered and the other
    // two are not.
    addLine(lines, 1, 10, 21);
    QVERIFY(modificar->isEnabled());
    QVERIFY(!aceptar->isEnabled());
    QVERIFY(!cancelar->isEnabled());
    QTableView *grid = editor.cxGrid1DBTableView1;
    // Opens the price through Modificar, types the text and reports whether Aceptar and Cancelar
    // became enabled. Cell editors are children of the viewport, so the ancestor check makes sure
    // that the keys go to a cell and not to another field.
    const auto typePrice = [&](const QString &text) -> bool {
        grid->setCurrentIndex(editor.LinesModel->index(0, editor.LinesModel->columnOf(QStringLiteral("Precio"))));
        modificar->click();
        auto *box = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        if (!box || !grid->viewport()->isAncestorOf(box))
            return false;
        box->selectAll();
        QTest::keyClicks(box, text);
        return aceptar->isEnabled() && cancelar->isEnabled();
    };
    QVERIFY(typePrice(QStringLiteral("12")));
    cancelar->click();
    // The typed 12 was dropped, so the line keeps the 10 it was added with.
    QCOMPARE(lines.value(QStringLiteral("Precio")).toDouble(), 10.0);
    QVERIFY(!aceptar->isEnabled());
    QVERIFY(typePrice(QStringLiteral("12")));
    aceptar->click();
    QCOMPARE(lines.value(QStringLiteral("Precio")).toDouble(), 12.0);
    // The total follows the accepted price: 12 plus 21 % is 14.52.
    QCOMPARE(list.ClientDataSetMaster->value(QStringLiteral("TOTAL")).toDouble(), 14.52);
    QVERIFY(!aceptar->isEnabled());
    QVERIFY(!cancelar->isEnabled());
    discardEdit(list);
}

void tst_DocumentEditing::otherAmountsFollowTheConfiguration_data()
{
    QTest::addColumn<bool>("otherAmounts");
    QTest::newRow("OtrasCantidades") << true;
    QTest::newRow("without OtrasCantidades") << false;
}

// The class of a line and the "Otras cantidades" of the totals belong to documents that
// manage other amounts.
void tst_DocumentEditing::otherAmountsFollowTheConfiguration()
{
    QFETCH(bool, otherAmounts);
    FormsFixture f(QStringLiteral("sqlite"));
    // Set before the list is built, so the editor finds the setting when it decides which columns
    // and totals to show.
    f.setConfig({{QStringLiteral("OtrasCantidades"), otherAmounts}});
    TQDBFormListIngresos list;
    list.show();
    list.DataSetInsert1->trigger();
    TFormFacturacion &editor = editorOf(list);
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    const int clase = editor.LinesModel->columnOf(QStringLiteral("Clase"));
    QVERIFY(clase >= 0);
    // The column stays in the model either way, as the check above asks; the setting decides
    // whether the grid shows it.
    QCOMPARE(editor.cxGrid1DBTableView1->isColumnHidden(clase), !otherAmounts);
    for (const char *name : {"LabelOtrasCantidades", "DBEditOtrasCantidades"}) {
        auto *w = editor.findChild<QWidget *>(QLatin1String(name));
        QVERIFY2(w, name);
        // isVisibleTo asks whether the widget would show along with the editor, so the answer
        // depends on the hiding done inside the form and not on the state of the window.
        QCOMPARE(w->isVisibleTo(&editor), otherAmounts);
    }
    discardEdit(list);
}

#include "tst_documentediting.moc"
