/*
 * Drives a list form and the record editor it opens, then checks what reached the SQL tables, the
 * script variables and the layout files. Each test builds its own FormsFixture before the list, so
 * the list is destroyed first and never outlives the fixture. Rows, settings, scripts and files a
 * test depends on are put in place before the list is created. DataSetEdit1 opens the editor as
 * pFormEdit, and pressing Cancelar or Aceptar ends the edit. Dialog answers are queued beforehand,
 * because the question comes up inside the call that closes the editor.
 */
#include "formstestkit.h"

#include "core/script/tqscript.h"
#include "platform/data/clientdataset.h"
#include "platform/data/connection.h"
#include "platform/data/pagedtablemodel.h"
#include "platform/data/query.h"
#include "support/scripteddialogs.h"
#include "support/testfiles.h"
#include "platform/ui/layoutcontrol.h"

#include <QFile>
#include <QFileInfo>

#include <QLineEdit>
#include <QTableView>
#include <QTest>

using qv::test::FormsFixture;
using qv::test::TListaClientes;

namespace {

// The empty packet of a grid of two columns kept in a memo.
QString templatePacket()
{
    // The field definitions must come before createDataSet, which builds the columns from them. No
    // row is appended, so the packet describes only the structure.
    qv::data::ClientDataSet rows;
    rows.addFieldDef(qv::data::FieldDef{QStringLiteral("Fecha"), qv::data::FieldType::String, 20});
    rows.addFieldDef(qv::data::FieldDef{QStringLiteral("Nota"), qv::data::FieldType::String, 100});
    rows.createDataSet();
    return rows.xmlData();
}

// Adds to the list's editor a grid editing the memo Observaciones.
qv::data::ClientDataSet *addXmlGrid(TQDBFormList &list)
{
    // The list must already have its editor, as pFormEdit is dereferenced at once. The parents own
    // both new objects, so callers must not delete the returned dataset.
    auto *grid = new QTableView(list.pFormEdit->dxLayoutControl);
    grid->setObjectName(QStringLiteral("CLIENTESObservaciones"));
    // The grid carries its own setup: the memo's field name in whatsThis and the empty packet in
    // the tooltip.
    grid->setWhatsThis(QStringLiteral("Observaciones"));
    grid->setToolTip(templatePacket());
    auto *rows = new qv::data::ClientDataSet(list.pFormEdit);
    // No call here ties the dataset to the grid or opens it. What they share is the name, the
    // grid's CLIENTESObservaciones plus the suffix CDS, so rename both together.
    rows->setObjectName(QStringLiteral("CLIENTESObservacionesCDS"));
    return rows;
}

} // namespace

// The class has no fields, so no state passes between tests through it. Qt Test pairs a slot with
// the one of the same name ending in _data and runs it once per row.
class tst_TQDBForm : public QObject
{
    Q_OBJECT
private slots:
    void saveQuestion_data();
    void saveQuestion();
    void xmlGridEditsRaiseTheQuestionAndReachTheMemo();
    void readOnlyRecordClosesWithoutSaving();
    void invisibleFieldsHiddenAndUnbound();
    void scriptEventsFromTheStoredScript();
    void strayScriptFileIsNeverRun();
    void layoutFile_data();
    void layoutFile();
    void gridLayoutsInLayoutIni();
};

// The column open says whether the editor is still visible after the answer, and stored is the
// name then found in the table. Cancel leaves Viejo stored because the typed text has not been
// saved yet.
void tst_TQDBForm::saveQuestion_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("open");
    QTest::addColumn<QString>("stored");
    QTest::newRow("yes saves") << int(QMessageBox::Yes) << false << QStringLiteral("Nuevo");
    QTest::newRow("no drops") << int(QMessageBox::No) << false << QStringLiteral("Viejo");
    QTest::newRow("cancel stays") << int(QMessageBox::Cancel) << true << QStringLiteral("Viejo");
}

void tst_TQDBForm::saveQuestion()
{
    QFETCH(int, answer);
    QFETCH(bool, open);
    QFETCH(QString, stored);
    FormsFixture f(QStringLiteral("sqlite"));
    f.exec(QStringLiteral("INSERT INTO CLIENTES (ID_CLIENTES, Nombre) VALUES ('0001', 'Viejo')"));
    TListaClientes list;
    list.show();
    list.DataSetEdit1->trigger();
    auto *nombre = list.pFormEdit->findChild<QLineEdit *>(QStringLiteral("EditNombre"));
    // Clearing first makes the result Nuevo rather than text added to Viejo. The key clicks go
    // through the widget as typing would, unlike setText, which does not emit textEdited.
    nombre->clear();
    QTest::keyClicks(nombre, QStringLiteral("Nuevo"));
    qv::test::ScriptedDialogs dialogs;
    dialogs.answerMessage(QMessageBox::StandardButton(answer));
    list.pFormEdit->ActionClose->trigger();
    // Exactly one question may be asked; a second would mean that closing went through the check
    // twice.
    QCOMPARE(dialogs.asked().size(), 1);
    QCOMPARE(list.pFormEdit->isVisible(), open);
    QCOMPARE(f.value(QStringLiteral("SELECT Nombre FROM CLIENTES")).toString(), stored);
    // The list is disabled for as long as its editor is open, so the two states are opposites.
    QCOMPARE(list.isEnabled(), !open);
    if (open)
        QCOMPARE(nombre->text(), QStringLiteral("Nuevo"));
}

void tst_TQDBForm::xmlGridEditsRaiseTheQuestionAndReachTheMemo()
{
    FormsFixture f(QStringLiteral("sqlite"));
    f.exec(QStringLiteral("INSERT INTO CLIENTES (ID_CLIENTES, Nombre) VALUES ('0001', 'Uno')"));
    TListaClientes list;
    list.show();
    list.DataSetEdit1->trigger();
    // This first round changes nothing and just closes the editor, so that the grid is added while
    // it is hidden and is picked up by the next edit.
    qv::test::pressCancelar(list);
    qv::data::ClientDataSet *rows = addXmlGrid(list);
    list.DataSetEdit1->trigger();
    // The test never opens the dataset itself, so being active shows that the form did it. It is
    // empty because the record was inserted without a memo.
    QVERIFY(rows->isActive());
    QVERIFY(rows->isEmpty());
    // The record's own fields stay untouched, so the question below can only come from the row
    // posted here.
    rows->append();
    rows->fieldByName(QStringLiteral("Nota")).setValue(QStringLiteral("Llamar el lunes"));
    rows->post();
    qv::test::ScriptedDialogs dialogs;
    dialogs.answerMessage(QMessageBox::Yes);
    qv::test::pressCancelar(list);
    QCOMPARE(dialogs.asked().size(), 1);
    QVERIFY(!list.pFormEdit->isVisible());
    const QString memo = f.value(QStringLiteral("SELECT Observaciones FROM CLIENTES")).toString();
    QVERIFY2(memo.contains(QStringLiteral("Llamar el lunes")), qPrintable(memo));
    // The memo must hold the row's data without the RowState marker.
    QVERIFY(!memo.contains(QStringLiteral("RowState")));
    // Shown again, the grid holds the row from the memo.
    list.DataSetEdit1->trigger();
    // One row, not two: showing the record again replaces the grid's content instead of adding to
    // it.
    QCOMPARE(rows->recordCount(), 1);
    QCOMPARE(rows->value(QStringLiteral("Nota")).toString(), QStringLiteral("Llamar el lunes"));
}

void tst_TQDBForm::readOnlyRecordClosesWithoutSaving()
{
    FormsFixture f(QStringLiteral("sqlite"));
    // Email is made obligatory and the row below leaves it null, so an attempt to save would have
    // a missing value to report.
    f.setConfig({{QStringLiteral("Obligatorios"), QStringLiteral("CLIENTES.Email")}});
    f.exec(QStringLiteral("INSERT INTO CLIENTES (ID_CLIENTES, Nombre) VALUES ('0001', 'Uno')"));
    TListaClientes list;
    list.show();
    list.DataSetEdit1->trigger();
    // The edit is cancelled before the dataset becomes read-only, so it is not left halfway
    // through a change.
    list.ClientDataSetMaster->cancel();
    list.ClientDataSetMaster->setReadOnly(true);
    qv::test::pressAceptar(list);
    QVERIFY(!list.pFormEdit->isVisible());
    // Neither an alert nor a log entry may appear, although Aceptar is the button that otherwise
    // saves.
    QCOMPARE(f.alertCount(), 0);
    QVERIFY(f.dm().logs.isEmpty());
}

void tst_TQDBForm::invisibleFieldsHiddenAndUnbound()
{
    FormsFixture f(QStringLiteral("sqlite"));
    f.exec(QStringLiteral("INSERT INTO GRUPOS (ID_GRUPOS, Nombre) VALUES ('02', 'Ventas')"));
    f.exec(QStringLiteral("ALTER TABLE GRUPOS_DATOS ADD Invisibles TEXT"));
    // The entries are separated by line breaks and name table and field. PROVEEDORES.Nombre shares
    // its field name with CLIENTES, so the checks that Nombre stays visible and enabled show that
    // the table part counts too.
    f.exec(QStringLiteral("INSERT INTO GRUPOS_DATOS (ID_GRUPOS, Objeto, Permitir, Invisibles) "
                          "VALUES ('02', 'ActionListClientes', :t, :i)"),
           {{QStringLiteral("t"), true}, {QStringLiteral("i"), QStringLiteral("PROVEEDORES.Nombre\nCLIENTES.Email")}});
    f.exec(QStringLiteral("INSERT INTO USUARIOS (ID_USUARIOS, Nombre, ID_GRUPOS) VALUES ('U1', 'Ana', '02')"));
    f.exec(QStringLiteral("INSERT INTO CLIENTES (ID_CLIENTES, Nombre, Email) VALUES ('0001', 'Uno', 'uno@example.com')"));
    // The login comes before the list is built, so the list is created under the restricted
    // group's rights.
    f.login(QStringLiteral("U1"));
    TListaClientes list;
    list.show();
    const int email = list.dxServerModeFireDACDataSource1->columnOf(QStringLiteral("Email"));
    QVERIFY(list.cxGrid1ServerModeTableView1->isColumnHidden(email));
    QVERIFY(!list.cxGrid1ServerModeTableView1->isColumnHidden(list.dxServerModeFireDACDataSource1->columnOf(QStringLiteral("Nombre"))));
    list.DataSetEdit1->trigger();
    auto *edit = list.pFormEdit->findChild<QLineEdit *>(QStringLiteral("EditEmail"));
    QVERIFY(!edit->isEnabled());
    // The record does have an Email, so an empty edit shows that the field is not bound, rather
    // than merely disabled.
    QVERIFY(edit->text().isEmpty());
    QVERIFY(list.pFormEdit->findChild<QLineEdit *>(QStringLiteral("EditNombre"))->isEnabled());
    // Also in delete mode.
    qv::test::pressCancelar(list);
    list.DataSetDelete1->trigger();
    QVERIFY(edit->text().isEmpty());
}

void tst_TQDBForm::scriptEventsFromTheStoredScript()
{
    FormsFixture f(QStringLiteral("sqlite"));
    f.exec(QStringLiteral("INSERT INTO CLIENTES (ID_CLIENTES, Nombre) VALUES ('0001', 'Uno')"));
    // The script is stored under the list's name plus .fs. Each function leaves a trace that can
    // be checked: a counter, a field value or a growing string.
    f.exec(QStringLiteral("INSERT INTO SCRIPTS (Nombre, Script) VALUES ('ListaClientes.fs', :s)"),
           {{QStringLiteral("s"), QStringLiteral(
                 "var vueltas = 0;\n"
                 "var cambios = '';\n"
                 "function Main() { vueltas = vueltas + 1; }\n"
                 "function FormShow(arg) { ClientDataSetMaster.FieldByName('Web').AsString = arg; }\n"
                 "function FormCloseQuery(arg) { ClientDataSetMaster.FieldByName('Contacto').AsString = 'cerrado ' + arg; }\n"
                 "function DataChange(arg) { cambios = cambios + arg; }\n")}});
    TListaClientes list;
    list.show();
    QVERIFY(list.qScript);
    // Zero rather than undefined shows that the top-level statements have run while Main has not.
    // Refreshing then calls it once.
    QCOMPARE(list.qScript->GetVariable(QStringLiteral("vueltas")).toInt(), 0);
    list.ActionRefrescar->trigger();
    QCOMPARE(list.qScript->GetVariable(QStringLiteral("vueltas")).toInt(), 1);
    list.DataSetEdit1->trigger();
    QCOMPARE(list.ClientDataSetMaster->value(QStringLiteral("Web")).toString(), QStringLiteral("Tabla=CLIENTES, Clave=0001"));
    QTest::keyClicks(list.pFormEdit->findChild<QLineEdit *>(QStringLiteral("EditNombre")), QStringLiteral("x"));
    // The check uses contains because cambios collects the argument of every DataChange call, and
    // other fields may have added theirs.
    QVERIFY(list.qScript->GetVariable(QStringLiteral("cambios")).toString().contains(
        QStringLiteral("DataSet=ClientDataSetMaster, Field=Nombre\r\n")));
    qv::test::pressAceptar(list);
    // FormCloseQuery sets Contacto while closing, and its text is in the table, so the event must
    // run before the record is saved.
    QCOMPARE(f.value(QStringLiteral("SELECT Contacto FROM CLIENTES")).toString(), QStringLiteral("cerrado Tabla=CLIENTES, Clave=0001"));
    QCOMPARE(f.value(QStringLiteral("SELECT Nombre FROM CLIENTES")).toString(), QStringLiteral("Unox"));
}

void tst_TQDBForm::strayScriptFileIsNeverRun()
{
    FormsFixture f(QStringLiteral("sqlite"));
    // The file has the name the stored script would have, but no SCRIPTS row is inserted. Its Main
    // throws, so running it could not pass quietly.
    QVERIFY(qv::test::writeFile(f.dataFolder() + QStringLiteral("/ListaClientes.fs"), "function Main() { throw 'ejecutado'; }"));
    TListaClientes list;
    list.show();
    QVERIFY(!list.qScript);
    // Refreshing is what calls Main when a script is loaded, so this is where the stray file would
    // be run.
    list.ActionRefrescar->trigger();
    QCOMPARE(f.alertCount(), 0);
}

// A file is expected to be written only when the layout was rearranged and the file is not
// read-only; merely opening and closing must leave the disk alone.
void tst_TQDBForm::layoutFile_data()
{
    QTest::addColumn<QString>("existing");   // "" none, "w" writable, "r" read-only
    QTest::addColumn<bool>("customise");
    QTest::addColumn<bool>("written");
    QTest::newRow("no file, opened and closed") << QString() << false << false;
    QTest::newRow("no file, rearranged") << QString() << true << true;
    QTest::newRow("writable file, opened and closed") << QStringLiteral("w") << false << false;
    QTest::newRow("writable file, rearranged") << QStringLiteral("w") << true << true;
    QTest::newRow("read-only file freezes") << QStringLiteral("r") << true << false;
}

void tst_TQDBForm::layoutFile()
{
    QFETCH(QString, existing);
    QFETCH(bool, customise);
    QFETCH(bool, written);
    FormsFixture f(QStringLiteral("sqlite"));
    f.exec(QStringLiteral("INSERT INTO CLIENTES (ID_CLIENTES, Nombre) VALUES ('0001', 'Uno')"));
    // The generic editor is a TQDBForm itself: its file is named after the window.
    const QString file = f.dataFolder() + QStringLiteral("/LayoutFormListaClientes.ini");
    const QByteArray before = "[AnyForm]\nx=1\n";
    if (!existing.isEmpty()) {
        QVERIFY(qv::test::writeFile(file, before));
        // The permissions are changed after the content is written, since the write would
        // otherwise fail.
        if (existing == QLatin1String("r"))
            QVERIFY(QFile::setPermissions(file, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    }
    TListaClientes list;
    list.show();
    list.DataSetEdit1->trigger();
    QCOMPARE(list.pFormEdit->sFileLayout, file);
    if (customise) {
        list.pFormEdit->ActionLayout->trigger();
        QCOMPARE(list.pFormEdit->dxLayoutControl->isCustomizing(), existing != QLatin1String("r"));
        // The caption is moved in the read-only case as well, so that there is a changed
        // arrangement which must not reach the file.
        list.pFormEdit->dxLayoutControl->setCaptionPosition(QStringLiteral("LayoutEditNombre"), qv::ui::CaptionPosition::Top);
    }
    qv::test::pressCancelar(list);
    // With no file and no rearranging, both operands are false and the file must be absent. In the
    // read-only case the second is true, and the bytes are compared next.
    QCOMPARE(QFileInfo::exists(file), written || !existing.isEmpty());
    if (!written && !existing.isEmpty())
        QCOMPARE(qv::test::readFile(file), before);
    // When no file existed, the form has to create this section itself.
    if (written)
        QVERIFY(qv::test::readFile(file).contains("[AnyForm]"));
    // The stored arrangement comes back at the next show.
    if (written) {
        list.DataSetEdit1->trigger();
        QCOMPARE(list.pFormEdit->dxLayoutControl->item(QStringLiteral("LayoutEditNombre"))->captionPosition(),
                 qv::ui::CaptionPosition::Top);
        qv::test::pressCancelar(list);
    }
}

void tst_TQDBForm::gridLayoutsInLayoutIni()
{
    FormsFixture f(QStringLiteral("sqlite"));
    const QString file = f.dataFolder() + QStringLiteral("/layout.ini");
    {
        // The inner scope destroys the first list, so the second can learn of the hidden column
        // only from the file written on closing.
        TListaClientes list;
        list.show();
        list.cxGrid1ServerModeTableView1->setColumnHidden(2, true);
        list.close();
    }
    QVERIFY(QFileInfo::exists(file));
    QVERIFY(qv::test::readFile(file).contains("ListaClientes"));
    TListaClientes again;
    again.show();
    QVERIFY(again.cxGrid1ServerModeTableView1->isColumnHidden(2));
    // A read-only file keeps what it holds.
    QVERIFY(QFile::setPermissions(file, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    const QByteArray frozen = qv::test::readFile(file);
    // A different column is hidden this time, so a write on closing would change the content
    // compared below.
    again.cxGrid1ServerModeTableView1->setColumnHidden(3, true);
    again.close();
    QCOMPARE(qv::test::readFile(file), frozen);
}

// The include that follows is needed because a Q_OBJECT class is declared in this source file and
// not in a header.
QTEST_MAIN(tst_TQDBForm)
#include "tst_tqdbform.moc"
