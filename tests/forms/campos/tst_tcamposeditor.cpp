/*
 * Drives TCamposEditor as a user would, by triggering its named actions and filling cells of its
 * model, and compares three things afterwards: the editor's state, its grid and the database.
 * Insert and edit open a row, post writes it and returns to Browse, and cancel discards it.
 * ScriptedDialogs answers the message boxes and records their text, so an answer has to be queued
 * before the action that asks. The create-and-delete test runs on the listed backends, the others
 * on SQLite alone.
 */
#include "camposaccount.h"
#include "forms/campos/tcamposeditor.h"
#include "support/scripteddialogs.h"

#include <QAction>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>

using qv::campos::TCamposEditor;
using qv::test::DataBackend;

namespace {

// Fills the last row of the model, which is where the tests expect the one being inserted. It
// writes through the model, so the checks of a cell's delegate do not run; badNameRefusedAsTyped
// covers those.
void fill(TCamposEditor &editor, const QString &tabla, const QString &campo, const QString &tipo, const QString &etiqueta)
{
    const int row = editor.model()->rowCount() - 1;
    editor.model()->setData(editor.model()->index(row, TCamposEditor::ColTabla), tabla);
    editor.model()->setData(editor.model()->index(row, TCamposEditor::ColCampo), campo);
    editor.model()->setData(editor.model()->index(row, TCamposEditor::ColTipo), tipo);
    editor.model()->setData(editor.model()->index(row, TCamposEditor::ColEtiqueta), etiqueta);
}

// Finds the action by object name. The enabled check matters because triggering a disabled QAction
// does nothing, and the test would then fail later at a place that says little about the cause.
void trigger(TCamposEditor &editor, const char *action)
{
    auto *a = editor.findChild<QAction *>(QLatin1String(action));
    QVERIFY2(a, action);
    QVERIFY2(a->isEnabled(), action);
    a->trigger();
}

// An editor with one field "Zona" of the customers, focused.
void addZona(TCamposEditor &editor)
{
    trigger(editor, "DataSetInsert1");
    fill(editor, QStringLiteral("CLIENTES"), QStringLiteral("Zona"), QStringLiteral("Texto"), QStringLiteral("Zona"));
    trigger(editor, "DataSetPost1");
    // Makes the posted row the current one, so that the edit or delete a caller triggers next has
    // a row to work on.
    editor.grid()->setCurrentIndex(editor.model()->index(0, TCamposEditor::ColEtiqueta));
}

} // namespace

class tst_TCamposEditor : public QObject
{
    Q_OBJECT

private slots:
    void createAndDelete_data();
    void createAndDelete();
    void refusedRowStaysInEdit_data();
    void refusedRowStaysInEdit();
    void badNameRefusedAsTyped();
    void existingColumnKeepsTheRow();
    void editChangesOnlyTheDescription();
    void deleteAnsweredNoKeepsEverything();
};

void tst_TCamposEditor::createAndDelete_data()
{
    qv::test::addBackendColumn();
    for (const QString &backend : qv::test::backends())
        QTest::newRow(qPrintable(backend)) << backend;
}

void tst_TCamposEditor::createAndDelete()
{
    QFETCH(QString, backend);
    QV_REQUIRE_BACKEND(backend);
    DataBackend data(backend);
    auto db = qv::test::camposAccount(data);
    // Declared before the editor, so it is in place for whatever the editor asks and is destroyed
    // after it.
    qv::test::ScriptedDialogs dialogs;
    TCamposEditor editor(*db);
    QVERIFY(editor.tableChoices().contains(QStringLiteral("CLIENTES"), Qt::CaseInsensitive));

    trigger(editor, "DataSetInsert1");
    QCOMPARE(editor.state(), TCamposEditor::State::Insert);
    fill(editor, QStringLiteral("CLIENTES"), QStringLiteral("Descuento2"), QStringLiteral("Número"), QStringLiteral("Dto. 2"));
    trigger(editor, "DataSetPost1");

    // A valid new field is posted without a question, a warning or a success message.
    QCOMPARE(dialogs.asked(), QStringList());
    QCOMPARE(editor.state(), TCamposEditor::State::Browse);
    QCOMPARE(editor.model()->rowCount(), 1);
    // The grid has to take over the id given by the database, since a later delete needs it to
    // find the row.
    QVERIFY(editor.model()->index(0, TCamposEditor::ColId).data().toLongLong() > 0);
    QVERIFY(qv::test::tableColumn(*db, QStringLiteral("CLIENTES"), QStringLiteral("Descuento2")).has_value());
    // Posting also locks the cells again: outside an insert or edit even the label cannot be
    // changed.
    QVERIFY(!(editor.model()->flags(editor.model()->index(0, TCamposEditor::ColEtiqueta)) & Qt::ItemIsEditable));

    editor.grid()->setCurrentIndex(editor.model()->index(0, TCamposEditor::ColCampo));
    // Queued first, because the message box opens and is answered inside trigger().
    dialogs.answerMessage(QMessageBox::Yes);
    trigger(editor, "DataSetDelete1");
    // The list holds the whole conversation so far, so this also proves that the box appeared
    // exactly once.
    QCOMPARE(dialogs.asked(), QStringList{QStringLiteral("Campos: ¿Desea eliminar este campo?")});
    QCOMPARE(editor.model()->rowCount(), 0);
    QCOMPARE(qv::test::camposRowCount(*db), 0);
    // Confirming removes the column as well as the row, because this field created it.
    QVERIFY(!qv::test::tableColumn(*db, QStringLiteral("CLIENTES"), QStringLiteral("Descuento2")));
}

void tst_TCamposEditor::refusedRowStaysInEdit_data()
{
    QTest::addColumn<QString>("campo");
    QTest::addColumn<QString>("etiqueta");
    QTest::addColumn<QString>("message");
    QTest::newRow("blank in the name")
        << "Mi campo" << "Etiqueta"
        << "No se admiten espacios en blanco, comillas dobles o simples. Sólo letras tanto minúsculas como mayúsculas.";
    // One case for the name rule and one for the required parts; the service's own test covers the
    // remaining refusals.
    QTest::newRow("empty label") << "Campo" << "" << "Todos los campos son obligatorios.";
}

void tst_TCamposEditor::refusedRowStaysInEdit()
{
    QFETCH(QString, campo);
    QFETCH(QString, etiqueta);
    QFETCH(QString, message);
    DataBackend data(QStringLiteral("sqlite"));
    auto db = qv::test::camposAccount(data);
    qv::test::ScriptedDialogs dialogs;
    TCamposEditor editor(*db);

    trigger(editor, "DataSetInsert1");
    fill(editor, QStringLiteral("CLIENTES"), campo, QStringLiteral("Texto"), etiqueta);
    dialogs.answerMessage(QMessageBox::Ok);
    trigger(editor, "DataSetPost1");
    QCOMPARE(dialogs.asked(), QStringList{QStringLiteral("Campos: ") + message});
    // The refused row stays open with what was typed, so the user can correct it. It is in the
    // grid but not in the table until a post succeeds.
    QCOMPARE(editor.state(), TCamposEditor::State::Insert);
    QCOMPARE(editor.model()->rowCount(), 1);
    QCOMPARE(qv::test::camposRowCount(*db), 0);

    trigger(editor, "DataSetCancel1");
    QCOMPARE(editor.state(), TCamposEditor::State::Browse);
    // Cancelling an insert takes the row out of the grid again, since no stored row stands behind
    // it.
    QCOMPARE(editor.model()->rowCount(), 0);
}

void tst_TCamposEditor::badNameRefusedAsTyped()
{
    DataBackend data(QStringLiteral("sqlite"));
    auto db = qv::test::camposAccount(data);
    qv::test::ScriptedDialogs dialogs;
    TCamposEditor editor(*db);
    trigger(editor, "DataSetInsert1");
    const QModelIndex campo = editor.model()->index(0, TCamposEditor::ColCampo);
    QAbstractItemDelegate *delegate = editor.grid()->itemDelegate();
    // Made through the delegate directly, so the view does not know this editor and will not
    // delete it. The unique_ptr owns it and, being declared later, destroys it before the grid
    // that is its parent.
    std::unique_ptr<QWidget> cell(delegate->createEditor(editor.grid()->viewport(), {}, campo));
    auto *line = qobject_cast<QLineEdit *>(cell.get());
    QVERIFY(line);

    line->setText(QStringLiteral("Mi campo"));
    dialogs.answerMessage(QMessageBox::Ok);
    // Commits the text as leaving the cell would. The refusal comes here, at the cell, without
    // waiting for the post.
    delegate->setModelData(line, editor.model(), campo);
    QCOMPARE(dialogs.asked().size(), 1);
    QVERIFY(dialogs.asked().first().contains(QStringLiteral("No se admiten espacios en blanco")));
    // The refused text must not reach the model.
    QCOMPARE(campo.data().toString(), QString());

    line->setText(QStringLiteral("MiCampo"));
    delegate->setModelData(line, editor.model(), campo);
    QCOMPARE(campo.data().toString(), QStringLiteral("MiCampo"));
    // Still the one message from before: a good name is taken without a word.
    QCOMPARE(dialogs.asked().size(), 1);
}

void tst_TCamposEditor::existingColumnKeepsTheRow()
{
    DataBackend data(QStringLiteral("sqlite"));
    auto db = qv::test::camposAccount(data);
    qv::test::ScriptedDialogs dialogs;
    TCamposEditor editor(*db);

    trigger(editor, "DataSetInsert1");
    fill(editor, QStringLiteral("CLIENTES"), QStringLiteral("Web"), QStringLiteral("Enlace"), QStringLiteral("Web"));
    dialogs.answerMessage(QMessageBox::Ok);
    trigger(editor, "DataSetPost1");
    // This message informs and does not refuse: the column was there already, so just the row is
    // written. That is why the state below is Browse and not Insert.
    QCOMPARE(dialogs.asked(), QStringList{QStringLiteral("Campos: CLIENTES.Web ya existe.")});
    QCOMPARE(editor.state(), TCamposEditor::State::Browse);
    QCOMPARE(editor.model()->rowCount(), 1);
    QCOMPARE(qv::test::camposRowCount(*db), 1);
}

void tst_TCamposEditor::editChangesOnlyTheDescription()
{
    DataBackend data(QStringLiteral("sqlite"));
    auto db = qv::test::camposAccount(data);
    qv::test::ScriptedDialogs dialogs;
    TCamposEditor editor(*db);
    addZona(editor);
    trigger(editor, "DataSetEdit1");
    QCOMPARE(editor.state(), TCamposEditor::State::Edit);
    auto *model = editor.model();
    // Table, name and type describe a column that already exists, so they stay locked in Edit; the
    // label can change without touching the table.
    for (int fixed : {int(TCamposEditor::ColTabla), int(TCamposEditor::ColCampo), int(TCamposEditor::ColTipo)})
        QVERIFY(!(model->flags(model->index(0, fixed)) & Qt::ItemIsEditable));
    QVERIFY(model->flags(model->index(0, TCamposEditor::ColEtiqueta)) & Qt::ItemIsEditable);
    model->setData(model->index(0, TCamposEditor::ColEtiqueta), QStringLiteral("Zona de reparto"));
    // The disabled mark is held as a check state and not as cell text, so it is set and read back
    // that way.
    model->item(0, TCamposEditor::ColDeshabilitado)->setCheckState(Qt::Checked);
    trigger(editor, "DataSetPost1");

    QCOMPARE(dialogs.asked(), QStringList());
    QCOMPARE(db->selectValue(QStringLiteral("SELECT Etiqueta FROM CAMPOS")).toString(), QStringLiteral("Zona de reparto"));
    QVERIFY(db->selectValue(QStringLiteral("SELECT Deshabilitado FROM CAMPOS")).toBool());
    // The grid must still show the mark after the post, not just the database.
    QCOMPARE(model->item(0, TCamposEditor::ColDeshabilitado)->checkState(), Qt::Checked);
}

void tst_TCamposEditor::deleteAnsweredNoKeepsEverything()
{
    DataBackend data(QStringLiteral("sqlite"));
    auto db = qv::test::camposAccount(data);
    qv::test::ScriptedDialogs dialogs;
    TCamposEditor editor(*db);
    addZona(editor);
    dialogs.answerMessage(QMessageBox::No);
    trigger(editor, "DataSetDelete1");
    // Answering No has to leave all three in place: the row, the column and the line in the grid.
    QCOMPARE(qv::test::camposRowCount(*db), 1);
    QVERIFY(qv::test::tableColumn(*db, QStringLiteral("CLIENTES"), QStringLiteral("Zona")).has_value());
    QCOMPARE(editor.model()->rowCount(), 1);
}

// The editor is a widget, so this needs a full application object, unlike the service test.
QTEST_MAIN(tst_TCamposEditor)
#include "tst_tcamposeditor.moc"
