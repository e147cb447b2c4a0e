/*
 * Drives the SQL console form with typed keys, clicks and picked entries on the backends the test
 * kit lists, and checks the stored data through the fixture, apart from what the grid shows. Typed
 * SELECT text runs by itself once it has its semicolon, while statements that change data wait for
 * the "Ejecutar" button and its question. Further tests pick tables and views from the combo box
 * and read, write and clear binary cells. The database tests build in the same order: fixture,
 * tables and rows, scripted dialogs, console. Answers to dialogs are queued before the step that
 * raises them.
 */
#include "forms/base/formstestkit.h"
#include "support/scripteddialogs.h"
#include "platform/data/query.h"
#include "tools/sqladmin/tformsqladmin.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

using qv::test::FormsFixture;
using qv::test::ScriptedDialogs;

class tst_TFormSQLAdmin : public QObject
{
    Q_OBJECT
private slots:
    void typedStatementsThatChangeDataWait_data();
    void typedStatementsThatChangeDataWait();
    void selectRunsOnceItHasASemicolon_data();
    void selectRunsOnceItHasASemicolon();
    void ejecutarAsksFirst_data();
    void ejecutarAsksFirst();
    void failedSelectKeepsTheResult_data();
    void failedSelectKeepsTheResult();
    void pickedTableIsSelected_data();
    void pickedTableIsSelected();
    void verShowsBinaryValues_data();
    void verShowsBinaryValues();
    void seleccionarAndVaciarWriteTheBinaryValue_data();
    void seleccionarAndVaciarWriteTheBinaryValue();
    void binaryValueOfAKeylessTableIsNotWritten_data();
    void binaryValueOfAKeylessTableIsNotWritten();
    void viewsAreListedWithTheTables_data();
    void viewsAreListedWithTheTables();
    void ownerPrefixCut();
};

namespace {

// Serves the tests that vary by backend alone. A test that needs further columns declares
// "backend" itself, under the same name, because QFETCH looks columns up by name.
void backendRows()
{
    // The column has to exist before the first newRow(), as Qt Test accepts rows only for a table
    // that already has columns.
    qv::test::addBackendColumn();
    for (const QString &b : qv::test::backends())
        QTest::newRow(qPrintable(b)) << b;
}

// The expected counts in the tests rest on these three rows: 3 untouched, 2 once '0003' is
// deleted, 1 when just '0001' is kept. Changing the ids or their number means changing those
// figures.
void addCustomers(FormsFixture &f)
{
    for (const char *id : {"0001", "0002", "0003"})
        f.exec(QStringLiteral("INSERT INTO CLIENTES (ID_CLIENTES, Nombre) VALUES (:id, :n)"),
               QVariantMap{{QStringLiteral("id"), QString::fromLatin1(id)},
                           {QStringLiteral("n"), QString(QStringLiteral("Cliente ") + QString::fromLatin1(id))}});
}

// Counts through the fixture and not the console, so a grid that still shows old rows cannot hide
// a deletion. A dropped table fails the comparison as well, since no count of 3 can come back.
int customers(FormsFixture &f)
{
    return f.value(QStringLiteral("SELECT COUNT(*) FROM CLIENTES")).toInt();
}

// Sends one key event per character, so the memo changes step by step as under a user's hands;
// setting the text at once would give a single change. A second call goes on at the cursor, which
// lets a test finish or extend the text typed before.
void typeInto(TFormSQLAdmin &console, const QString &text)
{
    console.cxMemoSQL->setFocus();
    QTest::keyClicks(console.cxMemoSQL, text);
}

} // namespace

void tst_TFormSQLAdmin::typedStatementsThatChangeDataWait_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("sql");
    // The last two statements open with SELECT and WITH yet delete rows, so judging a text by its
    // first word would let them through. Each one ends in a semicolon, the sign that makes a plain
    // SELECT run.
    const QStringList statements = {QStringLiteral("DELETE FROM CLIENTES;"),
                                    QStringLiteral("UPDATE CLIENTES SET Nombre = 'x';"),
                                    QStringLiteral("DROP TABLE CLIENTES;"),
                                    QStringLiteral("SELECT 1; DELETE FROM CLIENTES;"),
                                    QStringLiteral("WITH x AS (DELETE FROM CLIENTES RETURNING *) SELECT * FROM x;")};
    // Backend and statement together make the row name, which keeps the names distinct and shows
    // in the test output which text ran.
    for (const QString &b : qv::test::backends())
        for (const QString &sql : statements)
            QTest::newRow(qPrintable(b + QStringLiteral(": ") + sql)) << b << sql;
}

void tst_TFormSQLAdmin::typedStatementsThatChangeDataWait()
{
    QFETCH(QString, backend);
    QFETCH(QString, sql);
    QV_REQUIRE_BACKEND(backend);
    FormsFixture f(backend);
    addCustomers(f);
    // Declared before the console and so destroyed after it: the scripted answers are still in
    // place while the form is torn down.
    ScriptedDialogs dialogs;
    TFormSQLAdmin console;
    // The console lives on the stack. With this attribute on, closing it would make Qt delete an
    // object that was never allocated with new.
    console.setAttribute(Qt::WA_DeleteOnClose, false);
    typeInto(console, sql);
    QCOMPARE(customers(f), 3);
    // Typing must not raise the question either; that belongs to the button. The status label,
    // checked next, points the user there.
    QVERIFY(dialogs.asked().isEmpty());
    QVERIFY2(console.LabelEstado->text().contains(QStringLiteral("Ejecutar")), qPrintable(console.LabelEstado->text()));
}

void tst_TFormSQLAdmin::selectRunsOnceItHasASemicolon_data()
{
    backendRows();
}

void tst_TFormSQLAdmin::selectRunsOnceItHasASemicolon()
{
    QFETCH(QString, backend);
    QV_REQUIRE_BACKEND(backend);
    FormsFixture f(backend);
    addCustomers(f);
    ScriptedDialogs dialogs;
    TFormSQLAdmin console;
    console.setAttribute(Qt::WA_DeleteOnClose, false);
    typeInto(console, QStringLiteral("SELECT * FROM CLIENTES"));
    // The text is already a complete statement here, but without the semicolon it must stay unrun.
    QVERIFY(!console.QuerySQL->isActive());
    typeInto(console, QStringLiteral(";"));
    QVERIFY(console.QuerySQL->isActive());
    QCOMPARE(console.cxGridSQL->model()->rowCount(), 3);
    // Every keystroke after the ";" runs the text again.
    f.exec(QStringLiteral("DELETE FROM CLIENTES WHERE ID_CLIENTES = '0003'"));
    // The space leaves the statement as it was but changes the text. As '0003' was deleted behind
    // the console's back, a count of 2 proves a fresh read, where an old result would still show
    // 3.
    typeInto(console, QStringLiteral(" "));
    QCOMPARE(console.cxGridSQL->model()->rowCount(), 2);
    QVERIFY(dialogs.asked().isEmpty());
}

void tst_TFormSQLAdmin::ejecutarAsksFirst_data()
{
    // Declares its columns here instead of using backendRows(), because each backend runs twice,
    // once per answer.
    QTest::addColumn<QString>("backend");
    QTest::addColumn<bool>("confirmed");
    for (const QString &b : qv::test::backends()) {
        QTest::newRow(qPrintable(b + QStringLiteral(": refused"))) << b << false;
        QTest::newRow(qPrintable(b + QStringLiteral(": confirmed"))) << b << true;
    }
}

void tst_TFormSQLAdmin::ejecutarAsksFirst()
{
    QFETCH(QString, backend);
    QFETCH(bool, confirmed);
    QV_REQUIRE_BACKEND(backend);
    FormsFixture f(backend);
    addCustomers(f);
    ScriptedDialogs dialogs;
    TFormSQLAdmin console;
    console.setAttribute(Qt::WA_DeleteOnClose, false);
    // Of the three customers '0002' and '0003' match, so a confirmed run reports 2 affected rows
    // and leaves 1.
    typeInto(console, QStringLiteral("DELETE FROM CLIENTES WHERE ID_CLIENTES <> '0001';"));
    QCOMPARE(customers(f), 3);
    // Queued ahead of the click, because mouseClick() returns only after the button's slot has
    // finished, the question included.
    dialogs.answerMessage(confirmed ? QMessageBox::Yes : QMessageBox::No);
    QTest::mouseClick(console.ButtonEjecutar, Qt::LeftButton);
    // Shows that the question was really put. In the refused case the unchanged count of 3 would
    // look the same had the button done nothing.
    QCOMPARE(dialogs.pending(), 0);
    QVERIFY(dialogs.asked().first().contains(QStringLiteral("DELETE FROM CLIENTES WHERE ID_CLIENTES <> '0001';")));
    QCOMPARE(customers(f), confirmed ? 1 : 3);
    QCOMPARE(console.LabelEstado->text(), confirmed ? QStringLiteral("Sentencia ejecutada. Filas afectadas: 2")
                                                    : QStringLiteral("Sentencia no ejecutada."));
}

void tst_TFormSQLAdmin::failedSelectKeepsTheResult_data()
{
    backendRows();
}

void tst_TFormSQLAdmin::failedSelectKeepsTheResult()
{
    QFETCH(QString, backend);
    QV_REQUIRE_BACKEND(backend);
    FormsFixture f(backend);
    addCustomers(f);
    ScriptedDialogs dialogs;
    TFormSQLAdmin console;
    console.setAttribute(Qt::WA_DeleteOnClose, false);
    // This result has to outlive two failures, one while typing and one from the button. The text
    // typed next lands after the semicolon, giving "SELECT ID_CLIENTES FROM CLIENTES; WHERE
    // NoExiste = 1".
    typeInto(console, QStringLiteral("SELECT ID_CLIENTES FROM CLIENTES;"));
    QCOMPARE(console.cxGridSQL->model()->rowCount(), 3);
    // Typing on into a query that does not run yet: said below, never a dialog, the rows stay.
    typeInto(console, QStringLiteral(" WHERE NoExiste = 1"));
    QVERIFY(dialogs.asked().isEmpty());
    QVERIFY(!console.LabelEstado->text().isEmpty());
    QCOMPARE(console.cxGridSQL->model()->rowCount(), 3);
    // "Ejecutar" shows the error.
    dialogs.answerMessage(QMessageBox::Ok);
    QTest::mouseClick(console.ButtonEjecutar, Qt::LeftButton);
    // Nothing was asked while typing, so the single entry is the error raised by the click.
    QCOMPARE(dialogs.asked().size(), 1);
    QCOMPARE(console.cxGridSQL->model()->rowCount(), 3);
}

void tst_TFormSQLAdmin::pickedTableIsSelected_data()
{
    backendRows();
}

void tst_TFormSQLAdmin::pickedTableIsSelected()
{
    QFETCH(QString, backend);
    QV_REQUIRE_BACKEND(backend);
    FormsFixture f(backend);
    addCustomers(f);
    ScriptedDialogs dialogs;
    TFormSQLAdmin console;
    console.setAttribute(Qt::WA_DeleteOnClose, false);
    // MatchFixedString ignores case, so the table is found whether the backend reports its name in
    // upper or lower case. The memo text below is compared in upper case for the same reason. A
    // missing entry gives -1.
    const int index = console.cxComboBoxTable->findText(QStringLiteral("CLIENTES"), Qt::MatchFixedString);
    QVERIFY(index >= 0);
    console.cxComboBoxTable->setCurrentIndex(index);
    // Qt emits activated() for a choice made by the user and not for setCurrentIndex(), so the
    // signal is sent by hand.
    emit console.cxComboBoxTable->activated(index);
    QCOMPARE(console.cxMemoSQL->toPlainText().toUpper(), QStringLiteral("SELECT * FROM CLIENTES;"));
    QCOMPARE(console.cxGridSQL->model()->rowCount(), 3);
}

void tst_TFormSQLAdmin::verShowsBinaryValues_data()
{
    backendRows();
}

void tst_TFormSQLAdmin::verShowsBinaryValues()
{
    QFETCH(QString, backend);
    QV_REQUIRE_BACKEND(backend);
    FormsFixture f(backend);
    // PostgreSQL calls its byte column BYTEA and has no BLOB type; the other branch uses BLOB.
    f.exec(f.backend().isPostgres() ? QStringLiteral("CREATE TABLE ADJUNTOS (ID INTEGER, Datos BYTEA)")
                                    : QStringLiteral("CREATE TABLE ADJUNTOS (ID INTEGER, Datos BLOB)"));
    // One null and one filled value. ORDER BY ID in the query fixes their places: grid row 0 is
    // the null, grid row 1 the bytes.
    f.exec(QStringLiteral("INSERT INTO ADJUNTOS (ID, Datos) VALUES (1, NULL)"));
    f.exec(QStringLiteral("INSERT INTO ADJUNTOS (ID, Datos) VALUES (2, :d)"),
           {{QStringLiteral("d"), QByteArrayLiteral("contenido\x01\x02")}});
    ScriptedDialogs dialogs;
    TFormSQLAdmin console;
    console.setAttribute(Qt::WA_DeleteOnClose, false);
    console.show();
    typeInto(console, QStringLiteral("SELECT ID, Datos FROM ADJUNTOS ORDER BY ID;"));
    QAbstractItemModel *model = console.cxGridSQL->model();
    QCOMPARE(model->rowCount(), 2);
    const QString temp = f.dataFolder() + QStringLiteral("/temp.txt");

    console.cxGridSQL->setCurrentIndex(model->index(0, 1));
    // setCurrentIndex() moves the current cell without emitting clicked(), so both are needed to
    // imitate a click on the cell.
    emit console.cxGridSQL->clicked(model->index(0, 1));
    QVERIFY(console.ButtonVer->isEnabled());
    dialogs.answerMessage(QMessageBox::Ok);
    console.ButtonVerClick();
    QCOMPARE(dialogs.asked().size(), 1);
    QVERIFY(dialogs.asked().first().endsWith(QStringLiteral("No existe recurso asociado.")));
    // This check has to come before the second half of the test, which does create the file.
    QVERIFY(!QFile::exists(temp));

    console.cxGridSQL->setCurrentIndex(model->index(1, 1));
    emit console.cxGridSQL->clicked(model->index(1, 1));
    // No answer is queued this time: a filled value goes to the file and is opened, with no
    // message expected.
    console.ButtonVerClick();
    QFile written(temp);
    QVERIFY(written.open(QIODevice::ReadOnly));
    // Compared byte for byte, control characters included, so a conversion to text on the way that
    // altered them would show.
    QCOMPARE(written.readAll(), QByteArrayLiteral("contenido\x01\x02"));
    QCOMPARE(f.dm().calls.last(), QStringLiteral("OpenUrl ") + QUrl::fromLocalFile(temp).toString(QUrl::FullyEncoded));
}

namespace {

// Makes three rows with a null Datos. The keyed flag decides whether ID is declared as primary
// key, the one difference between the test where writing works and the test where it is refused.
void createAttachments(FormsFixture &f, bool keyed)
{
    const QString key = keyed ? QStringLiteral(" PRIMARY KEY") : QString();
    f.exec(f.backend().isPostgres() ? QStringLiteral("CREATE TABLE ADJUNTOS (ID INTEGER%1, Datos BYTEA)").arg(key)
                                    : QStringLiteral("CREATE TABLE ADJUNTOS (ID INTEGER%1, Datos BLOB)").arg(key));
    for (int id : {1, 2, 3})
        f.exec(QStringLiteral("INSERT INTO ADJUNTOS (ID, Datos) VALUES (:id, NULL)"), {{QStringLiteral("id"), id}});
}

// A null value also comes back as an empty array, so this cannot tell null from empty; nullAt()
// does that.
QByteArray storedAt(FormsFixture &f, int id)
{
    return f.value(QStringLiteral("SELECT Datos FROM ADJUNTOS WHERE ID = :id"), {{QStringLiteral("id"), id}}).toByteArray();
}

// Lets the database judge the null, which keeps a zero-length value apart from NULL. A missing row
// counts 0 and gives false too.
bool nullAt(FormsFixture &f, int id)
{
    return f.value(QStringLiteral("SELECT COUNT(*) FROM ADJUNTOS WHERE ID = :id AND Datos IS NULL"),
                   {{QStringLiteral("id"), id}})
               .toInt()
           == 1;
}

// Rows and columns are grid positions counted from 0, not ids: with the rows ordered by ID,
// focusCell(console, 1, 1) stands on Datos of ID 2. The query must have run before, or there is no
// such index.
void focusCell(TFormSQLAdmin &console, int row, int column)
{
    const QModelIndex index = console.cxGridSQL->model()->index(row, column);
    console.cxGridSQL->setCurrentIndex(index);
    emit console.cxGridSQL->clicked(index);
}

} // namespace

void tst_TFormSQLAdmin::seleccionarAndVaciarWriteTheBinaryValue_data()
{
    backendRows();
}

void tst_TFormSQLAdmin::seleccionarAndVaciarWriteTheBinaryValue()
{
    QFETCH(QString, backend);
    QV_REQUIRE_BACKEND(backend);
    FormsFixture f(backend);
    createAttachments(f, true);
    // The zero byte sits in the middle on purpose. QByteArrayLiteral takes its length from the
    // literal, so the bytes after the zero are kept, and code that treated the value as a C string
    // would cut it there.
    const QByteArray bytes = QByteArrayLiteral("%PDF-1.4\x00\xff binario");
    const QString file = f.dataFolder() + QStringLiteral("/adjunto.bin");
    {
        // The inner block ends the life of the QFile, which flushes and closes it before the
        // console reads the file.
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    }
    ScriptedDialogs dialogs;
    TFormSQLAdmin console;
    console.setAttribute(Qt::WA_DeleteOnClose, false);
    console.show();
    typeInto(console, QStringLiteral("SELECT ID, Datos FROM ADJUNTOS ORDER BY ID;"));
    QCOMPARE(console.cxGridSQL->model()->rowCount(), 3);

    focusCell(console, 1, 1);
    QVERIFY(console.ButtonSeleccionar->isEnabled());
    QVERIFY(console.ButtonVaciar->isEnabled());
    dialogs.answerFile(file);
    QTest::mouseClick(console.ButtonSeleccionar, Qt::LeftButton);
    QCOMPARE(dialogs.pending(), 0);
    // Grid row 1 is ID 2. The neighbours, IDs 1 and 3, are checked as well, to show that the write
    // found its row by key.
    QCOMPARE(storedAt(f, 2), bytes);
    QVERIFY(nullAt(f, 1));
    QVERIFY(nullAt(f, 3));

    // The value written is the one "Ver" finds.
    console.ButtonVerClick();
    QFile written(f.dataFolder() + QStringLiteral("/temp.txt"));
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(written.readAll(), bytes);

    // A cancelled choice changes nothing.
    dialogs.answerFile(QString());
    // The empty path queued above is what a Qt file dialog returns when the user cancels.
    QTest::mouseClick(console.ButtonSeleccionar, Qt::LeftButton);
    QCOMPARE(storedAt(f, 2), bytes);

    QTest::mouseClick(console.ButtonVaciar, Qt::LeftButton);
    // Asks for NULL and not merely for no bytes: clearing must bring the cell back to the state it
    // was created in.
    QVERIFY(nullAt(f, 2));

    // "Vaciar" on a null value says so and writes nothing.
    focusCell(console, 0, 1);
    dialogs.answerMessage(QMessageBox::Ok);
    QTest::mouseClick(console.ButtonVaciar, Qt::LeftButton);
    QVERIFY(dialogs.asked().last().endsWith(QStringLiteral("No existe recurso asociado.")));
}

void tst_TFormSQLAdmin::binaryValueOfAKeylessTableIsNotWritten_data()
{
    backendRows();
}

void tst_TFormSQLAdmin::binaryValueOfAKeylessTableIsNotWritten()
{
    QFETCH(QString, backend);
    QV_REQUIRE_BACKEND(backend);
    FormsFixture f(backend);
    createAttachments(f, false);
    const QString file = f.dataFolder() + QStringLiteral("/adjunto.bin");
    {
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write("datos");
    }
    ScriptedDialogs dialogs;
    TFormSQLAdmin console;
    console.setAttribute(Qt::WA_DeleteOnClose, false);
    console.show();
    typeInto(console, QStringLiteral("SELECT ID, Datos FROM ADJUNTOS ORDER BY ID;"));
    focusCell(console, 0, 1);
    // Every row holds the same null: found by its values, the write would reach all three.
    dialogs.answerFile(file);
    // Two answers are queued, the file and the message. The pending count of 0 after the click
    // shows that both were used.
    dialogs.answerMessage(QMessageBox::Ok);
    QTest::mouseClick(console.ButtonSeleccionar, Qt::LeftButton);
    QCOMPARE(dialogs.pending(), 0);
    QVERIFY2(dialogs.asked().last().contains(QStringLiteral("clave primaria")), qPrintable(dialogs.asked().last()));
    // Looks at the three rows and not just the focused one, as a write without a key could have
    // changed its neighbours.
    for (int id : {1, 2, 3})
        QVERIFY(nullAt(f, id));
}

void tst_TFormSQLAdmin::viewsAreListedWithTheTables_data()
{
    backendRows();
}

void tst_TFormSQLAdmin::viewsAreListedWithTheTables()
{
    QFETCH(QString, backend);
    QV_REQUIRE_BACKEND(backend);
    FormsFixture f(backend);
    addCustomers(f);
    // Created before the console, whose list is searched right after construction with no refresh
    // between.
    f.exec(QStringLiteral("CREATE VIEW VCLIENTES AS SELECT ID_CLIENTES, Nombre FROM CLIENTES"));
    ScriptedDialogs dialogs;
    TFormSQLAdmin console;
    console.setAttribute(Qt::WA_DeleteOnClose, false);
    const int view = console.cxComboBoxTable->findText(QStringLiteral("VCLIENTES"), Qt::MatchFixedString);
    QVERIFY(view >= 0);
    // MatchFixedString compares the whole entry, so VCLIENTES cannot pass for CLIENTES here.
    QVERIFY(console.cxComboBoxTable->findText(QStringLiteral("CLIENTES"), Qt::MatchFixedString) >= 0);
    console.cxComboBoxTable->setCurrentIndex(view);
    emit console.cxComboBoxTable->activated(view);
    QCOMPARE(console.cxGridSQL->model()->rowCount(), 3);
}

// A name of three dotted parts loses the first and keeps the other two; a name without dots stays
// whole. shortNames() is static, so neither fixture nor backend is needed.
void tst_TFormSQLAdmin::ownerPrefixCut()
{
    QCOMPARE(TFormSQLAdmin::shortNames({QStringLiteral("quorvel.ana.CLIENTES"), QStringLiteral("quorvel.ana.PAISES")}),
             (QStringList{QStringLiteral("ana.CLIENTES"), QStringLiteral("ana.PAISES")}));
    QCOMPARE(TFormSQLAdmin::shortNames({QStringLiteral("CLIENTES")}), QStringList{QStringLiteral("CLIENTES")});
}

// Supplies main() with a QApplication, which the widgets need. The moc file is included below
// because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(tst_TFormSQLAdmin)
#include "tst_tformsqladmin.moc"
