/*
 * Drives the customer and invoice list windows, and the editor window each one opens, through
 * their own actions, then checks the database, the audit log, the alerts and the state of the
 * windows. A typical test builds a FormsFixture, seeds tables with SQL, shows a list, triggers
 * insert, edit, copy or delete, and ends with pressAceptar or pressCancelar. Rights, settings and
 * extra columns are put in place before the list that depends on them is created. Tag() tells what
 * the list is doing: 0 when no edit is under way, 1 during an insert, 2 during an update. A second
 * connection plays another installation where a test needs a conflict.
 */
#include "formstestkit.h"

#include "platform/data/clientdataset.h"
#include "platform/data/connection.h"
#include "platform/data/datasource.h"
#include "platform/data/pagedtablemodel.h"
#include "platform/data/query.h"
#include "forms/base/tformgenericquery.h"
#include "support/scripteddialogs.h"

#include <QAction>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QHeaderView>
#include <QMainWindow>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QTimer>

using qv::test::FormsFixture;
using qv::test::TListaClientes;
using qv::test::TListaIngresos;

namespace {

// Feeds the tests that run once per backend. The row is named after the backend, so a failure
// report says which database it happened on. The column has to exist before the first newRow,
// hence the order.
void addBackends()
{
    qv::test::addBackendColumn();
    for (const QString &b : qv::test::backends())
        QTest::newRow(qPrintable(b)) << b;
}

// An invoice with three lines, Descripcion of the third as given.
void addInvoice(FormsFixture &f, const QString &key, const QString &thirdDescription = QStringLiteral("tres"))
{
    // The header is consistent in itself (100 + 21 = 121), and the audit texts checked later quote
    // that 121,00 €. The three lines add up to only 30, so a save that recalculated the header
    // from its lines would show in those texts.
    f.exec(QStringLiteral("INSERT INTO INGRESOS (ID_INGRESOS, Fecha, Nombre, NIF, Pais, TOTAL, BaseImponible1, IVA1, "
                          "TotalIVA1) VALUES (:k, :f, 'Cliente Nacional SA', 'A12345674', 'España', 121, 100, 21, 21)"),
           {{QStringLiteral("k"), key}, {QStringLiteral("f"), QDateTime(QDate(2026, 1, 15), QTime(0, 0))}});
    // Posicion is written as a double, 1.0 to 3.0, which is why a test looks for the third line
    // with 3.0. An empty description is stored as NULL and not as an empty string, which gives the
    // required-field test its missing value.
    const QStringList descriptions = {QStringLiteral("uno"), QStringLiteral("dos"), thirdDescription};
    for (int i = 0; i < 3; ++i)
        f.exec(QStringLiteral("INSERT INTO INGRESOS_DATOS (ID_INGRESOS, Posicion, Descripcion, Cantidad, Precio) "
                              "VALUES (:k, :p, :d, 1, 10)"),
               {{QStringLiteral("k"), key}, {QStringLiteral("p"), double(i + 1)},
                {QStringLiteral("d"), descriptions.at(i).isEmpty() ? QVariant() : QVariant(descriptions.at(i))}});
}

// Meant for queries that give a single number, such as SELECT COUNT(*). It reads through the
// fixture and not through the list, so the tests compare the window with what is really stored.
int count(FormsFixture &f, const QString &sql)
{
    return f.value(sql).toInt();
}

} // namespace

// Qt Test runs each private slot as a test, in the order of declaration, and calls the slot of the
// same name ending in _data first to get its rows. A test without such a slot names its one
// backend itself: sqlite, or postgresql where a second writer or a table lock has to act in the
// middle of an operation.
class tst_TQDBFormList : public QObject
{
    Q_OBJECT
private slots:
    void insertUpdateDelete_data() { addBackends(); }
    void insertUpdateDelete();
    void failedSaveKeepsEditorOpen_data() { addBackends(); }
    void failedSaveKeepsEditorOpen();
    void requiredFieldOnThirdLine_data() { addBackends(); }
    void requiredFieldOnThirdLine();
    void requiredFieldsNamedTogether_data() { addBackends(); }
    void requiredFieldsNamedTogether();
    void ownRecordsOnly_data();
    void ownRecordsOnly();
    void ownerStampedOnInsert_data() { addBackends(); }
    void ownerStampedOnInsert();
    void disabledGoverningActionMakesEditingInert();
    void unnamedEditorSourceKeepsItsDataSet();
    void copiedDocumentGetsNewLineKeys_data() { addBackends(); }
    void copiedDocumentGetsNewLineKeys();
    void issuingDraftWritesOneRecord_data() { addBackends(); }
    void issuingDraftWritesOneRecord();
    void failingRegisterRollsTheSaveBack_data() { addBackends(); }
    void failingRegisterRollsTheSaveBack();
    void collisionTakesNextKey_data() { addBackends(); }
    void collisionTakesNextKey();
    void collisionDuringWriteIsRetried();
    void recordDeletedMeanwhile();
    void savedRecordStaysInViewOfASearch();
    void lockedUpdateKeepsOnlyEditablesWritable();
    void savedRowFocusedInASortedGrid();
    void scrollingKeepsFewPagesAndCountsAll();
    void closingWhileASearchRunsWaitsForIt();
    void searchDialogKeptByTheList();
};

// One list goes through the whole cycle, so each stage builds on the rows left by the one before:
// 0001 and 0002 are created, 0001 is updated and deleted, and 0002 is what remains for the
// cancelled delete. Moving a stage changes the keys and counts expected after it.
void tst_TQDBFormList::insertUpdateDelete()
{
    QFETCH(QString, backend);
    QV_REQUIRE_BACKEND(backend);
    // Declared before the list so that it is destroyed after it: locals go in reverse order, and
    // the list works on the fixture's database. The other tests keep the same order.
    FormsFixture f(backend);
    TListaClientes list;
    list.show();
    // The table is empty here: a record can be added, but there is none to edit.
    QVERIFY(list.DataSetInsert1->isEnabled());
    QVERIFY(!list.DataSetEdit1->isEnabled());

    list.DataSetInsert1->trigger();
    QVERIFY(list.pFormEdit->isVisible());
    // The list is disabled for as long as its editor is open, so a second operation cannot be
    // started from it. Each way out, saved or cancelled, has to enable it again.
    QVERIFY(!list.isEnabled());
    QCOMPARE(list.pFormEdit->windowTitle(), QStringLiteral("Clientes » Crear"));
    // The key is proposed when the insert starts, not when it is saved. An empty table gives 0001,
    // and the next insert gives 0002 because 0001 is stored by then.
    QCOMPARE(list.ClientDataSetMaster->value(QStringLiteral("ID_CLIENTES")).toString(), QStringLiteral("0001"));
    // This pointer is used again in the delete stages below, so the test relies on the list
    // keeping one editor window and reusing it between operations.
    auto *nombre = list.pFormEdit->findChild<QLineEdit *>(QStringLiteral("EditNombre"));
    QVERIFY(nombre);
    QVERIFY(nombre->isEnabled());
    QTest::keyClicks(nombre, QStringLiteral("Ferreteria Pena"));
    qv::test::pressAceptar(list);
    QVERIFY2(!list.pFormEdit->isVisible(), qPrintable(f.lastAlert()));
    QVERIFY(list.isEnabled());
    QCOMPARE(list.Tag(), 0);
    QCOMPARE(f.value(QStringLiteral("SELECT Nombre FROM CLIENTES WHERE ID_CLIENTES = '0001'")).toString(),
             QStringLiteral("Ferreteria Pena"));
    // One save, one audit entry. The operation joins the action and the caption of the list, and
    // the text carries the key.
    QCOMPARE(f.dm().logs.size(), 1);
    QCOMPARE(f.dm().logs.last().oper, QStringLiteral("Crear Clientes"));
    QCOMPARE(f.dm().logs.last().text, QStringLiteral("Registro nuevo 0001"));
    QCOMPARE(list.qGetCurrentValue(QStringLiteral("ID_CLIENTES")).toString(), QStringLiteral("0001"));

    list.DataSetInsert1->trigger();
    QCOMPARE(list.ClientDataSetMaster->value(QStringLiteral("ID_CLIENTES")).toString(), QStringLiteral("0002"));
    // Accepted with no name typed: without an Obligatorios setting the editor requires nothing, so
    // this empty record is saved as 0002.
    qv::test::pressAceptar(list);
    QCOMPARE(count(f, QStringLiteral("SELECT COUNT(*) FROM CLIENTES")), 2);

    // An update that changes nothing is still audited.
    QVERIFY(qv::test::focusKey(list, QStringLiteral("0001")));
    list.DataSetEdit1->trigger();
    QCOMPARE(list.pFormEdit->windowTitle(), QStringLiteral("Clientes » Modificar"));
    qv::test::pressAceptar(list);
    QCOMPARE(f.dm().logs.last().text, QStringLiteral("Registro afectado 0001"));

    QVERIFY(qv::test::focusKey(list, QStringLiteral("0001")));
    // A delete is a two-step operation: the action opens the record in the editor with its
    // controls disabled, and the row goes only when Aceptar is pressed.
    list.DataSetDelete1->trigger();
    QVERIFY(!nombre->isEnabled());
    qv::test::pressAceptar(list);
    QCOMPARE(f.dm().logs.last().text, QStringLiteral("Registro eliminado 0001"));
    QCOMPARE(f.dm().logs.last().oper, QStringLiteral("Eliminar Clientes"));
    QCOMPARE(count(f, QStringLiteral("SELECT COUNT(*) FROM CLIENTES")), 1);
    // The grid's model has to agree with the table, so the deleted row must be gone from the list
    // without a refresh by hand.
    QCOMPARE(list.dxServerModeFireDACDataSource1->rowCount(), 1);

    // A delete opened and cancelled leaves the editor fully enabled at its next use.
    QVERIFY(qv::test::focusKey(list, QStringLiteral("0002")));
    list.DataSetDelete1->trigger();
    QVERIFY(!nombre->isEnabled());
    qv::test::pressCancelar(list);
    QVERIFY(nombre->isEnabled());
    QCOMPARE(count(f, QStringLiteral("SELECT COUNT(*) FROM CLIENTES")), 1);
    // Saving customers submits nothing. The same counter reaches 1 in the test that issues an
    // invoice.
    QCOMPARE(f.dm().submissions, 0);
}

// The update is made to fail by removing its row while the editor is open. What the user typed
// must survive the failure in both the dataset and the control, and the list must stay in its
// update state so that the save can be tried again or dropped.
void tst_TQDBFormList::failedSaveKeepsEditorOpen()
{
    QFETCH(QString, backend);
    QV_REQUIRE_BACKEND(backend);
    FormsFixture f(backend);
    f.exec(QStringLiteral("INSERT INTO CLIENTES (ID_CLIENTES, Nombre) VALUES ('0001', 'Antes')"));
    TListaClientes list;
    list.show();
    list.DataSetEdit1->trigger();
    auto *nombre = list.pFormEdit->findChild<QLineEdit *>(QStringLiteral("EditNombre"));
    // keyClicks types into the text already there, so without this the field would mix "Antes"
    // with the new name.
    nombre->clear();
    QTest::keyClicks(nombre, QStringLiteral("Despues"));
    // Another installation deletes the record meanwhile.
    const auto other = f.backend().connect();
    other->execSQL(QStringLiteral("DELETE FROM CLIENTES"));
    qv::test::pressAceptar(list);
    QVERIFY(list.pFormEdit->isVisible());
    QVERIFY2(f.lastAlert().startsWith(QStringLiteral("Error aplicando cambios: ")), qPrintable(f.lastAlert()));
    QVERIFY2(f.lastAlert().contains(QStringLiteral("No se encuentra el registro")), qPrintable(f.lastAlert()));
    // Both ends are checked: the dataset holds the value that would be saved, the control the one
    // the user sees. Reloading the record after the error would lose either.
    QCOMPARE(list.ClientDataSetMaster->value(QStringLiteral("Nombre")).toString(), QStringLiteral("Despues"));
    QCOMPARE(nombre->text(), QStringLiteral("Despues"));
    QCOMPARE(list.Tag(), 2);
    QVERIFY(f.dm().logs.isEmpty());

    // Leaving without saving asks first; "No" drops the edit.
    qv::test::ScriptedDialogs dialogs;
    // The answer has to be queued before Cancelar is pressed, because the question is asked inside
    // that call and the test cannot step in while it is open.
    dialogs.answerMessage(QMessageBox::No);
    qv::test::pressCancelar(list);
    QCOMPARE(dialogs.asked().size(), 1);
    QVERIFY(dialogs.asked().first().contains(QStringLiteral("¿Desea guardar los cambios?")));
    QVERIFY(!list.pFormEdit->isVisible());
    QCOMPARE(list.Tag(), 0);
    QVERIFY(list.isEnabled());
    // Answering "No" must not bring back the record the other installation deleted.
    QCOMPARE(count(f, QStringLiteral("SELECT COUNT(*) FROM CLIENTES")), 0);
}

// Checks that a required field is looked for in the lines of a document and not just in its
// header, and down to the last line: the first two have their description and only the third lacks
// it.
void tst_TQDBFormList::requiredFieldOnThirdLine()
{
    QFETCH(QString, backend);
    QV_REQUIRE_BACKEND(backend);
    FormsFixture f(backend);
    // Two settings in one text, split by CR LF, the second in lower case although the column is
    // written Descripcion: table and field names have to match whatever their case. The next test
    // splits its settings with a bare LF, so both line endings must work.
    f.setConfig({{QStringLiteral("Obligatorios"), QStringLiteral("CLIENTES.Email\r\ningresos_datos.descripcion")}});
    addInvoice(f, QStringLiteral("2600001"), QString());
    TListaIngresos list;
    list.show();
    list.DataSetEdit1->trigger();
    qv::test::pressAceptar(list);
    // The alert names the field by its caption, with the accent, and not by its column name.
    QCOMPARE(f.lastAlert(), QStringLiteral("Descripción es obligatorio"));
    QVERIFY(list.pFormEdit->isVisible());
    QVERIFY(f.dm().logs.isEmpty());

    // Filled in, the same edit saves.
    qv::data::ClientDataSet *lines = list.ClientDataSetMaster->nestedDataSet(QStringLiteral("QLineas"));
    QVERIFY(lines);
    // The value is filled in through the dataset, without the grid. The line has to be located,
    // put in edit and posted before Aceptar, so that the save finds a finished line.
    QVERIFY(lines->locate(QStringLiteral("Posicion"), {3.0}));
    lines->edit();
    lines->fieldByName(QStringLiteral("Descripcion")).setValue(QStringLiteral("tres"));
    lines->post();
    qv::test::pressAceptar(list);
    QVERIFY(!list.pFormEdit->isVisible());
    // Exactly one row, because addInvoice stored NULL in the third line and the other two read
    // "uno" and "dos".
    QCOMPARE(count(f, QStringLiteral("SELECT COUNT(*) FROM INGRESOS_DATOS WHERE Descripcion = 'tres'")), 1);
    // The same lines leave suppliers alone and hold customers to their Email.
    QCOMPARE(f.dm().logs.size(), 1);
    TListaClientes clientes;
    clientes.show();
    clientes.DataSetInsert1->trigger();
    qv::test::pressAceptar(clientes);
    QCOMPARE(f.lastAlert(), QStringLiteral("Email es obligatorio"));
    QVERIFY(clientes.pFormEdit->isVisible());
}

// With several fields missing the alert changes form: one gives "Email es obligatorio", as in the
// test above, and two or more are listed after "Son obligatorios:". Four fields are required here
// and two are filled in, which leaves Direccion and CodigoPostal to be named.
void tst_TQDBFormList::requiredFieldsNamedTogether()
{
    QFETCH(QString, backend);
    QV_REQUIRE_BACKEND(backend);
    FormsFixture f(backend);
    f.setConfig({{QStringLiteral("Obligatorios"),
                  QStringLiteral("CLIENTES.Nombre\nCLIENTES.Direccion\nCLIENTES.CodigoPostal\nCLIENTES.Ciudad")}});
    TListaClientes clientes;
    clientes.show();
    clientes.DataSetInsert1->trigger();
    clientes.ClientDataSetMaster->setValue(QStringLiteral("Nombre"), QStringLiteral("Cliente Nuevo SL"));
    clientes.ClientDataSetMaster->setValue(QStringLiteral("Ciudad"), QStringLiteral("Soria"));
    qv::test::pressAceptar(clientes);
    // Every missing field at once, by the captions the editor shows; the cursor on the first.
    QCOMPARE(f.lastAlert(), QStringLiteral("Son obligatorios: Dirección, Código postal"));
    QVERIFY(clientes.pFormEdit->isVisible());
    // focusWidget() gives the widget that has the focus within the window even when the window is
    // not the active one, so the check does not depend on the desktop. It can be null, hence the
    // test before it is used.
    QVERIFY(clientes.pFormEdit->focusWidget());
    QCOMPARE(clientes.pFormEdit->focusWidget()->objectName(), QStringLiteral("EditDireccion"));
    QCOMPARE(count(f, QStringLiteral("SELECT COUNT(*) FROM CLIENTES")), 0);
}

void tst_TQDBFormList::ownRecordsOnly_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("group");
    QTest::addColumn<bool>("sinSolapar");
    QTest::addColumn<int>("rows");
    for (const QString &b : qv::test::backends()) {
        // Five customers are stored and the list's own condition drops the one named 'z', which
        // leaves four. User U1 owns two of these, so a restricted group 02 sees 2. The same group
        // without the restriction sees 4, and so does group 01 even with the restriction set.
        QTest::newRow(qPrintable(b + QStringLiteral(" group 02, own only"))) << b << QStringLiteral("02") << true << 2;
        QTest::newRow(qPrintable(b + QStringLiteral(" group 02, all"))) << b << QStringLiteral("02") << false << 4;
        QTest::newRow(qPrintable(b + QStringLiteral(" group 01, own only"))) << b << QStringLiteral("01") << true << 4;
    }
}

void tst_TQDBFormList::ownRecordsOnly()
{
    QFETCH(QString, backend);
    QFETCH(QString, group);
    QFETCH(bool, sinSolapar);
    QFETCH(int, rows);
    QV_REQUIRE_BACKEND(backend);
    FormsFixture f(backend);
    f.exec(QStringLiteral("INSERT INTO GRUPOS (ID_GRUPOS, Nombre) VALUES (:g, 'Ventas')"), {{QStringLiteral("g"), group}});
    // The right is tied to the name of the action that opens the list, and SinSolapar on that same
    // row limits the user to their own records. It has to be stored before the login and before
    // the list is shown.
    f.exec(QStringLiteral("INSERT INTO GRUPOS_DATOS (ID_GRUPOS, Objeto, Permitir, SinSolapar) "
                          "VALUES (:g, 'ActionListClientes', :t, :s)"),
           {{QStringLiteral("g"), group}, {QStringLiteral("t"), true}, {QStringLiteral("s"), sinSolapar}});
    f.exec(QStringLiteral("INSERT INTO USUARIOS (ID_USUARIOS, Nombre, ID_GRUPOS) VALUES ('U1', 'Ana', :g)"),
           {{QStringLiteral("g"), group}});
    // The base already has its own condition and order: nothing is pasted twice.
    for (const char *row : {"('1', 'U1', 'a')", "('2', 'U1', 'b')", "('3', 'U2', 'c')", "('4', NULL, 'd')", "('5', 'U1', 'z')"})
        f.exec(QStringLiteral("INSERT INTO CLIENTES (ID_CLIENTES, IdUsuario, Nombre) VALUES ") + QString::fromLatin1(row));
    f.login(QStringLiteral("U1"));
    TListaClientes list;
    // The owner condition has to be combined with a WHERE and placed ahead of an ORDER BY. The
    // data tells the mistakes apart: losing this condition would show U1 three rows (1, 2 and 5),
    // losing the owner's would show four, and the right answer is 2. Row 4 has no owner and must
    // stay hidden too.
    list.setRecordSql(QStringLiteral("SELECT * FROM CLIENTES WHERE Nombre <> 'z' ORDER BY Nombre"));
    list.show();
    QCOMPARE(list.dxServerModeFireDACDataSource1->recordCount(), rows);
    // Refreshing, and hiding and showing the list, build the query again. The count must hold each
    // time, so the owner condition is neither lost nor added to a statement that already has it.
    list.ActionRefrescar->trigger();
    QCOMPARE(list.dxServerModeFireDACDataSource1->recordCount(), rows);
    list.hide();
    list.show();
    QCOMPARE(list.dxServerModeFireDACDataSource1->recordCount(), rows);
}

void tst_TQDBFormList::ownerStampedOnInsert()
{
    QFETCH(QString, backend);
    QV_REQUIRE_BACKEND(backend);
    FormsFixture f(backend);
    f.exec(QStringLiteral("INSERT INTO GRUPOS (ID_GRUPOS, Nombre) VALUES ('01', 'Administradores')"));
    f.exec(QStringLiteral("INSERT INTO GRUPOS (ID_GRUPOS, Nombre) VALUES ('02', 'Ventas')"));
    f.exec(QStringLiteral("INSERT INTO GRUPOS_DATOS (ID_GRUPOS, Objeto, Permitir) VALUES ('01', 'ActionListClientes', :t)"),
           {{QStringLiteral("t"), true}});
    f.exec(QStringLiteral("INSERT INTO GRUPOS_DATOS (ID_GRUPOS, Objeto, Permitir) VALUES ('02', 'ActionListClientes', :t)"),
           {{QStringLiteral("t"), true}});
    f.exec(QStringLiteral("INSERT INTO USUARIOS (ID_USUARIOS, Nombre, ID_GRUPOS) VALUES ('ADM', 'Jefa', '01')"));
    f.exec(QStringLiteral("INSERT INTO USUARIOS (ID_USUARIOS, Nombre, ID_GRUPOS) VALUES ('U2', 'Luis', '02')"));
    f.login(QStringLiteral("U2"));
    {
        // The inner block ends the first list before the login changes, so the second user starts
        // with a list of their own.
        TListaClientes list;
        list.show();
        list.DataSetInsert1->trigger();
        qv::test::pressAceptar(list);
    }
    QCOMPARE(f.value(QStringLiteral("SELECT IdUsuario FROM CLIENTES WHERE ID_CLIENTES = '0001'")).toString(), QStringLiteral("U2"));
    f.login(QStringLiteral("ADM"));
    TListaClientes list;
    list.show();
    list.DataSetInsert1->trigger();
    qv::test::pressAceptar(list);
    // A member of group 01 leaves the new record without an owner, where the member of group 02
    // above was written into it as U2.
    QVERIFY(f.value(QStringLiteral("SELECT IdUsuario FROM CLIENTES WHERE ID_CLIENTES = '0002'")).isNull());
    // Editing another user's record keeps its owner.
    QVERIFY(qv::test::focusKey(list, QStringLiteral("0001")));
    list.DataSetEdit1->trigger();
    qv::test::pressAceptar(list);
    QCOMPARE(f.value(QStringLiteral("SELECT IdUsuario FROM CLIENTES WHERE ID_CLIENTES = '0001'")).toString(), QStringLiteral("U2"));
}

void tst_TQDBFormList::unnamedEditorSourceKeepsItsDataSet()
{
    FormsFixture f(QStringLiteral("sqlite"));
    TListaClientes list;
    list.show();
    list.DataSetInsert1->trigger();
    QVERIFY(list.pFormEdit);
    // A data source without an object name, owned by the editor, beside the ones SetDataSources
    // links by name. The second call has to leave it without a dataset while DataSourceMaster
    // still points to the master dataset.
    auto *unnamed = new qv::data::DataSource(list.pFormEdit);
    list.SetDataSources();
    QVERIFY(!unnamed->dataSet());
    auto *named = list.pFormEdit->findChild<qv::data::DataSource *>(QStringLiteral("DataSourceMaster"));
    QVERIFY(named);
    QCOMPARE(named->dataSet(), list.ClientDataSetMaster);
    qv::test::ScriptedDialogs dialogs;
    // "No" is ready in case leaving the open insert asks about saving. Whether the question comes
    // up is not checked here.
    dialogs.answerMessage(QMessageBox::No);
    qv::test::pressCancelar(list);
}

void tst_TQDBFormList::disabledGoverningActionMakesEditingInert()
{
    FormsFixture f(QStringLiteral("sqlite"));
    f.exec(QStringLiteral("INSERT INTO CLIENTES (ID_CLIENTES, Nombre) VALUES ('0001', 'Uno')"));
    // The list finds what governs it by object names: a window called FormMain with an action
    // called ActionListClientes, the same name the rights table uses. Both must exist, and the
    // action must be disabled, before the list is created.
    QMainWindow main;
    main.setObjectName(QStringLiteral("FormMain"));
    auto *governing = new QAction(&main);
    governing->setObjectName(QStringLiteral("ActionListClientes"));
    governing->setEnabled(false);
    main.show();
    TListaClientes list;
    list.show();
    // Shows that a row is there to edit, so the disabled actions below are due to the governing
    // action and not to an empty list.
    QVERIFY(list.dxServerModeFireDACDataSource1->rowCount() == 1);
    for (QAction *a : {list.DataSetInsert1, list.DataSetEdit1, list.DataSetDelete1, list.DataSetCopy})
        QVERIFY2(!a->isEnabled(), qPrintable(a->objectName()));
    list.activateWindow();
    list.cxGrid1ServerModeTableView1->setFocus();
    // Tries the ways into the editor one after another: keys in the grid, the action itself and
    // the double click. A disabled QAction ignores trigger(), but the double-click handler is
    // called directly, so it has to respect the disabled state on its own.
    for (Qt::Key key : {Qt::Key_Insert, Qt::Key_Return, Qt::Key_Delete})
        QTest::keyClick(list.cxGrid1ServerModeTableView1, key);
    list.DataSetCopy->trigger();
    list.cxGrid1ServerModeTableView1CellDblClick();
    QVERIFY(!list.pFormEdit->isVisible());
    QCOMPARE(list.Tag(), 0);
    // A refresh does not bring them back.
    list.ActionRefrescar->trigger();
    QVERIFY(!list.DataSetEdit1->isEnabled());
}

void tst_TQDBFormList::copiedDocumentGetsNewLineKeys()
{
    QFETCH(QString, backend);
    QV_REQUIRE_BACKEND(backend);
    FormsFixture f(backend);
    addInvoice(f, QStringLiteral("2600001"));
    // The keys of the original lines are collected before the copy is made. The lambda ends the
    // query before the list opens and lets the result be const.
    const QList<int> originals = [&] {
        QList<int> ids;
        qv::data::Query q(&f.db());
        q.setSQL(QStringLiteral("SELECT ID_INGRESOS_DATOS FROM INGRESOS_DATOS"));
        q.open();
        for (q.first(); !q.eof(); q.next())
            ids << q.value(QStringLiteral("ID_INGRESOS_DATOS")).toInt();
        return ids;
    }();
    TListaIngresos list;
    list.show();
    list.DataSetCopy->trigger();
    // A copy is an insert that starts from existing values: it takes the next key, 2600002 after
    // 2600001, and the editor's title says "Crear".
    QCOMPARE(list.ClientDataSetMaster->value(QStringLiteral("ID_INGRESOS")).toString(), QStringLiteral("2600002"));
    QCOMPARE(list.pFormEdit->windowTitle(), QStringLiteral("Facturas » Crear"));
    qv::test::pressAceptar(list);
    QVERIFY(!list.pFormEdit->isVisible());
    QCOMPARE(count(f, QStringLiteral("SELECT COUNT(*) FROM INGRESOS")), 2);
    // Three lines under each key show that they were copied; lines moved to the new invoice would
    // leave none under the old one.
    QCOMPARE(count(f, QStringLiteral("SELECT COUNT(*) FROM INGRESOS_DATOS WHERE ID_INGRESOS = '2600002'")), 3);
    QCOMPARE(count(f, QStringLiteral("SELECT COUNT(*) FROM INGRESOS_DATOS WHERE ID_INGRESOS = '2600001'")), 3);
    qv::data::Query q(&f.db());
    q.setSQL(QStringLiteral("SELECT ID_INGRESOS_DATOS, Descripcion FROM INGRESOS_DATOS WHERE ID_INGRESOS = '2600002' ORDER BY Posicion"));
    q.open();
    QStringList descriptions;
    for (q.first(); !q.eof(); q.next()) {
        // The key of a copied line must be neither one of the originals nor zero or negative, so
        // it has to be a real key given on saving.
        QVERIFY(!originals.contains(q.value(QStringLiteral("ID_INGRESOS_DATOS")).toInt()));
        QVERIFY(q.value(QStringLiteral("ID_INGRESOS_DATOS")).toInt() > 0);
        descriptions << q.value(QStringLiteral("Descripcion")).toString();
    }
    QCOMPARE(descriptions, (QStringList{QStringLiteral("uno"), QStringLiteral("dos"), QStringLiteral("tres")}));
    QCOMPARE(f.dm().logs.last().text, QStringLiteral("Registro nuevo 2600002. Total 121,00 €"));
}

// Follows one invoice through three saves: as a draft, as it gets its final number, and once more
// afterwards. Only the second may write to RF and submit, so both counts go 0, 1, 1.
void tst_TQDBFormList::issuingDraftWritesOneRecord()
{
    QFETCH(QString, backend);
    QV_REQUIRE_BACKEND(backend);
    FormsFixture f(backend);
    // Without this no save would write to RF, and the count of 0 for the draft would prove
    // nothing.
    f.switchRegisterOn();
    addInvoice(f, QStringLiteral("Borr0001"));
    TListaIngresos list;
    list.show();
    // Saved as a draft: no record.
    list.DataSetEdit1->trigger();
    qv::test::pressAceptar(list);
    QCOMPARE(count(f, QStringLiteral("SELECT COUNT(*) FROM RF")), 0);
    // Issued: the draft gets its number, and exactly one record.
    QVERIFY(qv::test::focusKey(list, QStringLiteral("Borr0001")));
    list.DataSetEdit1->trigger();
    // Issuing is an edit of the key itself. The update therefore has to find the row by the old
    // key, Borr0001, and take the three lines along to the new one.
    list.ClientDataSetMaster->fieldByName(QStringLiteral("ID_INGRESOS")).setValue(QStringLiteral("2600001"));
    qv::test::pressAceptar(list);
    QVERIFY2(!list.pFormEdit->isVisible(), qPrintable(f.lastAlert()));
    QCOMPARE(count(f, QStringLiteral("SELECT COUNT(*) FROM RF")), 1);
    QCOMPARE(f.value(QStringLiteral("SELECT NumSerieFactura FROM RF")).toString(), QStringLiteral("2600001"));
    QCOMPARE(count(f, QStringLiteral("SELECT COUNT(*) FROM INGRESOS_DATOS WHERE ID_INGRESOS = '2600001'")), 3);
    QCOMPARE(f.dm().submissions, 1);
    // The entry gives both keys and both totals, and the old key also travels as a parameter,
    // since the row can no longer be found under it.
    QCOMPARE(f.dm().logs.last().text,
             QStringLiteral("Registro afectado Borr0001 con nuevo valor 2600001. Total anterior 121,00 €, nuevo total 121,00 €"));
    QCOMPARE(f.dm().logs.last().params.value(QStringLiteral("OldKeyValue")).toString(), QStringLiteral("Borr0001"));
    // Saved again: none.
    QVERIFY(qv::test::focusKey(list, QStringLiteral("2600001")));
    list.DataSetEdit1->trigger();
    qv::test::pressAceptar(list);
    QCOMPARE(count(f, QStringLiteral("SELECT COUNT(*) FROM RF")), 1);
    QCOMPARE(f.dm().submissions, 1);
}

// The record in RF belongs to the save that causes it: if it cannot be made, the invoice must not
// be issued either.
void tst_TQDBFormList::failingRegisterRollsTheSaveBack()
{
    QFETCH(QString, backend);
    QV_REQUIRE_BACKEND(backend);
    FormsFixture f(backend);
    f.switchRegisterOn();
    addInvoice(f, QStringLiteral("Borr0001"));
    // A country the register does not know: the record cannot be made.
    f.exec(QStringLiteral("UPDATE INGRESOS SET Pais = 'Atlántida'"));
    TListaIngresos list;
    list.show();
    list.DataSetEdit1->trigger();
    list.ClientDataSetMaster->fieldByName(QStringLiteral("ID_INGRESOS")).setValue(QStringLiteral("2600001"));
    qv::test::pressAceptar(list);
    QVERIFY(list.pFormEdit->isVisible());
    QVERIFY2(f.lastAlert().startsWith(QStringLiteral("Error aplicando cambios: ")), qPrintable(f.lastAlert()));
    // The alert must say more than its fixed prefix: at least six characters of cause after it.
    QVERIFY2(f.lastAlert().size() > QStringLiteral("Error aplicando cambios: ").size() + 5, qPrintable(f.lastAlert()));
    // Nothing of the attempt may remain: no RF record, header and lines still under the draft's
    // key, no audit entry and no submission.
    QCOMPARE(count(f, QStringLiteral("SELECT COUNT(*) FROM RF")), 0);
    QCOMPARE(count(f, QStringLiteral("SELECT COUNT(*) FROM INGRESOS WHERE ID_INGRESOS = 'Borr0001'")), 1);
    QCOMPARE(count(f, QStringLiteral("SELECT COUNT(*) FROM INGRESOS_DATOS WHERE ID_INGRESOS = 'Borr0001'")), 3);
    QVERIFY(f.dm().logs.isEmpty());
    QCOMPARE(f.dm().submissions, 0);
}

// The key proposed on opening the editor is not reserved. Here C0002 is taken by another
// installation before Aceptar, so the save has to move on to C0003 by itself, without an alert and
// without touching the other record.
void tst_TQDBFormList::collisionTakesNextKey()
{
    QFETCH(QString, backend);
    QV_REQUIRE_BACKEND(backend);
    FormsFixture f(backend);
    f.exec(QStringLiteral("INSERT INTO CLIENTES (ID_CLIENTES, Nombre) VALUES ('C0001', 'Uno')"));
    TListaClientes list;
    list.show();
    list.DataSetInsert1->trigger();
    QCOMPARE(list.ClientDataSetMaster->value(QStringLiteral("ID_CLIENTES")).toString(), QStringLiteral("C0002"));
    const auto other = f.backend().connect();
    other->execSQL(QStringLiteral("INSERT INTO CLIENTES (ID_CLIENTES, Nombre) VALUES ('C0002', 'Otro')"));
    qv::test::pressAceptar(list);
    QVERIFY2(!list.pFormEdit->isVisible(), qPrintable(f.lastAlert()));
    QCOMPARE(count(f, QStringLiteral("SELECT COUNT(*) FROM CLIENTES WHERE ID_CLIENTES = 'C0003'")), 1);
    QCOMPARE(f.value(QStringLiteral("SELECT Nombre FROM CLIENTES WHERE ID_CLIENTES = 'C0002'")).toString(), QStringLiteral("Otro"));
    QCOMPARE(f.dm().logs.last().text, QStringLiteral("Registro nuevo C0003"));
}

void tst_TQDBFormList::collisionDuringWriteIsRetried()
{
    // Only a server lets another installation write between the look-up and the write.
    QV_REQUIRE_PG();
    FormsFixture f(QStringLiteral("postgresql"));
    TListaClientes list;
    list.show();
    list.DataSetInsert1->trigger();
    const auto other = f.backend().connect();
    int taken = 0;
    // Each time the key is settled, the other installation takes it first, twice.
    list.ClientDataSetMaster->onAfterPost = [&](qv::data::DataSet &d) {
        if (list.Tag() == 1 && list.bMrOK && taken < 2) {
            ++taken;
            other->execSQL(QStringLiteral("INSERT INTO CLIENTES (ID_CLIENTES, Nombre) VALUES (:k, 'Otro')"),
                           {{QStringLiteral("k"), d.value(QStringLiteral("ID_CLIENTES"))}});
        }
    };
    qv::test::pressAceptar(list);
    QVERIFY2(!list.pFormEdit->isVisible(), qPrintable(f.lastAlert()));
    QCOMPARE(taken, 2);
    QCOMPARE(count(f, QStringLiteral("SELECT COUNT(*) FROM CLIENTES")), 3);
    QCOMPARE(f.dm().logs.last().text, QStringLiteral("Registro nuevo 0003"));
}

void tst_TQDBFormList::recordDeletedMeanwhile()
{
    FormsFixture f(QStringLiteral("sqlite"));
    f.exec(QStringLiteral("INSERT INTO CLIENTES (ID_CLIENTES, Nombre) VALUES ('0001', 'Uno')"));
    TListaClientes list;
    list.show();
    // Deleted after the list was read, so the grid still shows the row. The edit action has to
    // read the record again, find it missing and return to idle without opening the editor.
    f.exec(QStringLiteral("DELETE FROM CLIENTES"));
    list.DataSetEdit1->trigger();
    QCOMPARE(f.lastAlert(), QStringLiteral("El registro ha sido eliminado."));
    QVERIFY(!list.pFormEdit->isVisible());
    QCOMPARE(list.Tag(), 0);
    QVERIFY(list.isEnabled());
}

void tst_TQDBFormList::savedRecordStaysInViewOfASearch()
{
    FormsFixture f(QStringLiteral("sqlite"));
    f.exec(QStringLiteral("INSERT INTO CLIENTES (ID_CLIENTES, Nombre) VALUES ('0001', 'Uno')"));
    f.exec(QStringLiteral("INSERT INTO CLIENTES (ID_CLIENTES, Nombre) VALUES ('0002', 'Dos')"));
    TListaClientes list;
    list.show();
    // Setting the condition does not change what is shown; reopen() reads the list again with it.
    // The value goes as a parameter, not inside the SQL text.
    list.listSql().setSearchCondition({QStringLiteral("Nombre = :n"), {{QStringLiteral("n"), QStringLiteral("Uno")}}});
    list.reopen();
    QCOMPARE(list.dxServerModeFireDACDataSource1->recordCount(), 1);
    list.DataSetInsert1->trigger();
    qv::test::pressAceptar(list);
    // The new record has no name and so does not match the search, yet it must be shown and
    // focused after saving: one match plus the saved one makes 2. The refresh afterwards drops the
    // search and shows all 3.
    QCOMPARE(list.dxServerModeFireDACDataSource1->recordCount(), 2);
    QCOMPARE(list.qGetCurrentValue(QStringLiteral("ID_CLIENTES")).toString(), QStringLiteral("0003"));
    list.ActionRefrescar->trigger();
    QCOMPARE(list.dxServerModeFireDACDataSource1->recordCount(), 3);
}

void tst_TQDBFormList::lockedUpdateKeepsOnlyEditablesWritable()
{
    FormsFixture f(QStringLiteral("sqlite"));
    // The column and its row in CAMPOS must exist before the list is created, because its
    // sEditables is read right after that and already has to include the new field.
    f.exec(QStringLiteral("ALTER TABLE INGRESOS ADD Zona VARCHAR(20)"));
    f.exec(QStringLiteral("INSERT INTO CAMPOS (Tabla, Campo, Tipo) VALUES ('INGRESOS', 'Zona', 'Texto')"));
    addInvoice(f, QStringLiteral("2600001"));
    TListaIngresos list;
    QStringList lines = list.sEditables.split(QLatin1Char('\n'));
    // Each line reads table.field, or table.* for a whole table. The added Zona comes last, after
    // 70 others, so a change to those entries has to be matched here.
    QCOMPARE(lines.size(), 71);
    QCOMPARE(lines.first(), QStringLiteral("INGRESOS.Pagado"));
    QCOMPARE(lines.last(), QStringLiteral("INGRESOS.Zona"));
    QVERIFY(lines.contains(QStringLiteral("TPV.IdUsuario")));
    QVERIFY(lines.contains(QStringLiteral("ALBARANES_PLAZOS.*")));
    list.show();
    // Set before the edit starts, as that is when fields become read-only. Those in sEditables,
    // Pagado and the added Zona among them, stay writable, while Nombre and the Precio of the
    // lines are locked.
    list.bLock = true;
    list.DataSetEdit1->trigger();
    QVERIFY(list.ClientDataSetMaster->fieldByName(QStringLiteral("Nombre")).readOnly);
    QVERIFY(!list.ClientDataSetMaster->fieldByName(QStringLiteral("Pagado")).readOnly);
    QVERIFY(!list.ClientDataSetMaster->fieldByName(QStringLiteral("Zona")).readOnly);
    QVERIFY(list.ClientDataSetMaster->nestedDataSet(QStringLiteral("QLineas"))->fieldByName(QStringLiteral("Precio")).readOnly);
    list.ClientDataSetMaster->fieldByName(QStringLiteral("Pagado")).setValue(true);
    qv::test::pressAceptar(list);
    QVERIFY(f.value(QStringLiteral("SELECT Pagado FROM INGRESOS")).toBool());
    // Unlocked again for the next edit.
    QVERIFY(!list.ClientDataSetMaster->fieldByName(QStringLiteral("Nombre")).readOnly);
}

void tst_TQDBFormList::savedRowFocusedInASortedGrid()
{
    FormsFixture f(QStringLiteral("sqlite"));
    for (const char *row : {"('0001', 'c')", "('0002', 'a')", "('0003', 'b')"})
        f.exec(QStringLiteral("INSERT INTO CLIENTES (ID_CLIENTES, Nombre) VALUES ") + QString::fromLatin1(row));
    TListaClientes list;
    list.show();
    // Sorted by Nombre downwards the rows read c, b, a, that is 0001, 0003, 0002. Record 0003 is
    // then the second row, where by key it would be the third, so a row number taken from the
    // unsorted order would open or focus 0002.
    const int nombre = list.dxServerModeFireDACDataSource1->columnOf(QStringLiteral("Nombre"));
    list.cxGrid1ServerModeTableView1->sortByColumn(nombre, Qt::DescendingOrder);
    QVERIFY(qv::test::focusKey(list, QStringLiteral("0003")));
    QCOMPARE(list.qGetCurrentValue(QStringLiteral("ID_CLIENTES")).toString(), QStringLiteral("0003"));
    list.DataSetEdit1->trigger();
    QCOMPARE(list.ClientDataSetMaster->value(QStringLiteral("ID_CLIENTES")).toString(), QStringLiteral("0003"));
    qv::test::pressAceptar(list);
    QCOMPARE(list.qGetCurrentValue(QStringLiteral("ID_CLIENTES")).toString(), QStringLiteral("0003"));
    QCOMPARE(list.qGetCurrentValue(QStringLiteral("Nombre")).toString(), QStringLiteral("b"));
}

void tst_TQDBFormList::scrollingKeepsFewPagesAndCountsAll()
{
    constexpr int Rows = 3000;
    FormsFixture f(QStringLiteral("sqlite"));
    // SQLite generates the rows itself, with keys padded to four digits from 0001 to 3000. arg()
    // fills in %1 alone and leaves %04d for SQLite's printf.
    f.exec(QStringLiteral("INSERT INTO CLIENTES (ID_CLIENTES, Nombre) WITH RECURSIVE g(i) AS (SELECT 1 UNION ALL "
                          "SELECT i + 1 FROM g WHERE i < %1) SELECT printf('%04d', i), 'Cliente ' || i FROM g")
               .arg(Rows));
    TListaClientes list;
    qv::data::PagedTableModel *model = list.dxServerModeFireDACDataSource1;
    // Twenty rows a page makes 150 pages for the whole list, so scrolling through it forces old
    // pages out. Set before show(), when the first page is read.
    model->setPageSize(20);
    QTableView *view = list.cxGrid1ServerModeTableView1;
    list.show();
    // The scroll bar covers the whole list without the user asking for the count.
    QTRY_COMPARE(view->verticalHeader()->count(), Rows);
    QScrollBar *bar = view->verticalScrollBar();
    // Moves one screenful at a time, and qMax keeps the loop going should the page step be 0.
    // Events are processed after each move so that the view can draw, and with that ask the model
    // for the pages it needs.
    for (int value = 0; value <= bar->maximum(); value += qMax(1, bar->pageStep())) {
        bar->setValue(value);
        QCoreApplication::processEvents();
        QVERIFY(model->cachedPageCount() <= qv::data::PagedTableModel::CachedPages);
    }
    view->scrollToBottom();
    QCoreApplication::processEvents();
    // The lowest pixel of the view must show the last row, so the scroll range matches the real
    // number of rows and leaves no blank space below them.
    QCOMPARE(view->rowAt(view->viewport()->height() - 1), Rows - 1);
    QCOMPARE(model->data(model->index(Rows - 1, 0)).toString(), QStringLiteral("3000"));
    QVERIFY(model->cachedPageCount() <= qv::data::PagedTableModel::CachedPages);

    // A saved record is in the list read again, and in its count.
    list.DataSetInsert1->trigger();
    qv::test::pressAceptar(list);
    QCOMPARE(list.qGetCurrentValue(QStringLiteral("ID_CLIENTES")).toString(), QStringLiteral("3001"));
    QTRY_COMPARE(view->verticalHeader()->count(), Rows + 1);
    QCOMPARE(model->recordCount(), Rows + 1);
    list.ActionRefrescar->trigger();
    // A refresh starts again from the top: the focus leaves the saved record 3001 for the first
    // row, while the count keeps it.
    QCOMPARE(view->currentIndex().row(), 0);
    QCOMPARE(list.qGetCurrentValue(QStringLiteral("ID_CLIENTES")).toString(), QStringLiteral("0001"));
    QCOMPARE(model->recordCount(), Rows + 1);
}

// The window answers while the type-ahead search runs; closing it then would free the list the
// search is about to fill.
void tst_TQDBFormList::closingWhileASearchRunsWaitsForIt()
{
    QV_REQUIRE_PG();
    FormsFixture f(QStringLiteral("postgresql"));
    f.exec(QStringLiteral("INSERT INTO CLIENTES (ID_CLIENTES, Nombre) VALUES ('0001', 'Cliente uno'), ('0002', 'Otro')"));
    TListaClientes list;
    list.show();
    // Called for its effect alone: the count is read before the table is locked, as a read of it
    // afterwards would have to wait.
    list.dxServerModeFireDACDataSource1->recordCount();
    // Another installation holds the table: the search waits on the server meanwhile.
    qv::data::Connection holder;
    holder.open(f.db().params());
    holder.startTransaction();
    // In PostgreSQL this mode blocks even a plain SELECT, and the lock lasts until the transaction
    // ends. The search can therefore only finish after the rollback below.
    holder.execSQL(QStringLiteral("LOCK TABLE CLIENTES IN ACCESS EXCLUSIVE MODE"));
    bool stayedOpen = false;
    // Fires while the search is waiting, which works only if that wait keeps processing events;
    // otherwise the rollback would never run and the search would wait for good. The close is
    // tried before the rollback, so the search is certainly still running when it is refused.
    QTimer::singleShot(100, &list, [&] {
        list.close();
        stayedOpen = list.isVisible();
        holder.rollback();
    });
    list.cxTextEditSearch->setText(QStringLiteral("uno"));
    // Starts the search at once, without waiting for the typing delay, and comes back when it is
    // done: the results are checked right after it. From then on the window can be closed.
    list.TimerDelayTimer();
    QVERIFY(stayedOpen);
    QCOMPARE(list.dxServerModeFireDACDataSource1->rowCount(), 1);
    list.close();
    QVERIFY(!list.isVisible());
}

// One search dialog per list: "Buscar" shows the text the type-ahead box searched for last, and
// every search is over all the columns the list shows, whatever the last one was narrowed to.
void tst_TQDBFormList::searchDialogKeptByTheList()
{
    FormsFixture f(QStringLiteral("sqlite"));
    // "Sevilla" is the city of 0002 and part of the name of 0003. A search over the city alone
    // finds one row and one over all the columns finds two, so the count tells which columns were
    // searched.
    f.exec(QStringLiteral("INSERT INTO CLIENTES (ID_CLIENTES, Nombre, Ciudad) VALUES ('0001', 'Ana', 'Madrid'), "
                          "('0002', 'Berta', 'Sevilla'), ('0003', 'Sevilla Ruiz', 'Toledo')"));
    TListaClientes list;
    list.show();
    qv::data::PagedTableModel *model = list.dxServerModeFireDACDataSource1;
    list.cxTextEditSearch->setText(QStringLiteral("ana"));
    list.TimerDelayTimer();
    QCOMPARE(model->rowCount(), 1);

    qv::test::ScriptedDialogs dialogs;
    // A QPointer turns null if the dialog is destroyed, so the comparison at the end holds only if
    // the list kept the dialog alive between the two uses.
    QPointer<TFormGenericQuery> shown;
    QString textShown;
    dialogs.answerExec([&](QDialog *d) {
        shown = qobject_cast<TFormGenericQuery *>(d);
        textShown = shown->EditFields->text();
        // Narrowed to the city alone.
        const int ciudad = shown->StringListFieldNames.indexOf(QStringLiteral("Ciudad"));
        for (int i = 0; i < shown->ListBoxFields->count(); ++i)
            shown->ListBoxFields->item(i)->setSelected(i == ciudad);
        shown->EditFields->setText(QStringLiteral("sevilla"));
        shown->ButtonBuscar->click();
        // The callback stands in for exec(): what it returns is what the list takes as the
        // outcome. The click on Buscar sets that result first.
        return shown->result();
    });
    list.ActionBuscar->trigger();
    QCOMPARE(textShown, QStringLiteral("ana"));
    QCOMPARE(model->rowCount(), 1);
    QCOMPARE(list.qGetCurrentValue(QStringLiteral("Nombre")).toString(), QStringLiteral("Berta"));

    list.cxTextEditSearch->setText(QStringLiteral("sevilla"));
    list.TimerDelayTimer();
    // Two rows, 0002 by its city and 0003 by its name: the type-ahead box searches all the columns
    // although the dialog was last narrowed to the city.
    QCOMPARE(model->rowCount(), 2);
    int chosen = -1;
    QDialog *again = nullptr;
    // The second time the dialog is only looked at and then rejected. It has to be the same object
    // as before, with all its fields selected again.
    dialogs.answerExec([&](QDialog *d) {
        again = d;
        chosen = int(shown->ListBoxFields->selectedItems().size());
        return int(QDialog::Rejected);
    });
    list.ActionBuscar->trigger();
    QCOMPARE(again, shown.data());
    QCOMPARE(chosen, shown->ListBoxFields->count());
    // No scripted answer is left over, so "Buscar" really opened the dialog both times.
    QCOMPARE(dialogs.pending(), 0);
}

// Supplies a main() with the QApplication that the windows need. The moc file is included after it
// because the class with Q_OBJECT is declared in a .cpp and not in a header.
QTEST_MAIN(tst_TQDBFormList)
#include "tst_tqdbformlist.moc"
