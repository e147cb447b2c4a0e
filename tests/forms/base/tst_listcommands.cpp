/*
 * Runs the commands of the list windows (chat, mail, print, export, reminder, row count, search,
 * picker, script access) against a database made by FormsFixture and checks what they did. A test
 * inserts its rows, builds and shows a list, triggers an action, and then reads either the calls
 * that the fixture's data module noted in order, or the messages that ScriptedDialogs answered.
 * The fixture is built first because the list takes its data and settings from it, and an answer
 * to a modal message is queued before the action that raises it. Most tests run on SQLite alone;
 * the type-ahead test runs once per backend.
 */
#include "formstestkit.h"

#include "core/classregistry.h"
#include "core/script/tqscript.h"
#include "platform/data/pagedtablemodel.h"
#include "platform/data/query.h"
#include "platform/script/scripterror.h"
#include "support/scripteddialogs.h"

#include <QAction>
#include <QApplication>
#include <QDate>
#include <QDir>
#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <QTimer>

using qv::test::FormsFixture;
using qv::test::TListaClientes;
using qv::test::TListaIngresos;

namespace {

// A list over a table whose records are told apart by two fields, for the reminder test.
class TListaProvincias : public TQDBFormList
{
public:
    TListaProvincias()
    {
        setObjectName(QStringLiteral("ListaProvincias"));
        sTabla = QStringLiteral("PROVINCIAS");
        sClave = QStringLiteral("ID_PROVINCIAS");
        // The second key makes the reminder text carry both values, as in "28: ES".
        sClave2 = QStringLiteral("ID_PAISES");
        setRecordSql(QStringLiteral("SELECT * FROM PROVINCIAS"));
    }
};

} // namespace

class tst_ListCommands : public QObject
{
    Q_OBJECT
private slots:
    void chatNumber_data();
    void chatNumber();
    void exportFileStaysInTheDataFolder_data();
    void exportFileStaysInTheDataFolder();
    void sendToAParty_data();
    void sendToAParty();
    void sendARecordAsPdf();
    void print();
    void exportHonoursNoExportar_data();
    void exportHonoursNoExportar();
    void reminderOfATwoKeyRecord();
    void rowCount_data();
    void rowCount();
    void typeAheadWaitsForTheLastKey_data();
    void typeAheadWaitsForTheLastKey();
    void pickerGivesTheChosenValue_data();
    void pickerGivesTheChosenValue();
    void scriptReadsTheFocusedRow_data();
    void scriptReadsTheFocusedRow();
    void scriptAsksAWindowThatIsNoList();
};

// The expected number holds digits alone, country code first. Blanks, dashes, a plus sign and a
// leading 00 go away; a Spanish number gains 34 when it lacks it, so "600 112 233" becomes
// 34600112233, while one that already starts with +34 doesn't get it twice.
void tst_ListCommands::chatNumber_data()
{
    QTest::addColumn<QString>("movil");
    QTest::addColumn<QString>("pais");
    QTest::addColumn<QString>("number");
    QTest::newRow("plus, 34 and blanks") << QStringLiteral("+34 600 11 22 33") << QStringLiteral("España") << QStringLiteral("34600112233");
    QTest::newRow("Spain without 34") << QStringLiteral("600 112 233") << QStringLiteral("España") << QStringLiteral("34600112233");
    QTest::newRow("other country as typed") << QStringLiteral("+44 7700 900123") << QStringLiteral("Reino Unido") << QStringLiteral("447700900123");
    QTest::newRow("00 prefix and dashes") << QStringLiteral("0044 7700-900-123") << QStringLiteral("Reino Unido") << QStringLiteral("447700900123");
    // An empty number still opens the chat address, with nothing after its last slash.
    QTest::newRow("no number") << QString() << QStringLiteral("España") << QString();
}

void tst_ListCommands::chatNumber()
{
    QFETCH(QString, movil);
    QFETCH(QString, pais);
    QFETCH(QString, number);
    FormsFixture f(QStringLiteral("sqlite"));
    // The customer is inserted before the list exists, so the list finds it on show. As the
    // table's one inserted row it needs no focusing by hand.
    f.exec(QStringLiteral("INSERT INTO CLIENTES (ID_CLIENTES, Movil, Pais) VALUES ('0001', :m, :p)"),
           {{QStringLiteral("m"), movil}, {QStringLiteral("p"), pais}});
    TListaClientes list;
    list.show();
    QCOMPARE(list.chatNumber(), number);
    list.ActionWhatsapp->trigger();
    // The action must use the same digits that chatNumber() returned; the last noted call is the
    // opened address with them at its end.
    QCOMPARE(f.dm().calls.last(), QStringLiteral("OpenUrl https://wa.me/") + number);
}

// A record key becomes a file name, and a key may hold characters that mean something in a path.
// The rows fix the replacement: one underscore for each such character, none merged.
void tst_ListCommands::exportFileStaysInTheDataFolder_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("file");
    QTest::newRow("plain") << QStringLiteral("2600001") << QStringLiteral("2600001.pdf");
    // Dots count as well as slashes: the six characters of "../../" give six underscores, then
    // "etc", one more for the slash, and "x".
    QTest::newRow("climbing") << QStringLiteral("../../etc/x") << QStringLiteral("______etc_x.pdf");
    QTest::newRow("separators and blanks") << QStringLiteral("A/B C\\D") << QStringLiteral("A_B_C_D.pdf");
    // An empty key would leave a file with no name before ".pdf", so a fixed name takes its place.
    QTest::newRow("empty") << QString() << QStringLiteral("documento.pdf");
}

void tst_ListCommands::exportFileStaysInTheDataFolder()
{
    QFETCH(QString, key);
    QFETCH(QString, file);
    FormsFixture f(QStringLiteral("sqlite"));
    TListaClientes list;
    // The name depends on the key passed in and the data folder, so the list is neither shown nor
    // given rows.
    const QString path = list.exportFileName(key);
    QCOMPARE(path, QDir(f.dataFolder()).filePath(file));
    // Checks the rule itself besides the exact name: the file's parent is the data folder, so no
    // key may add or climb a folder level.
    QCOMPARE(QFileInfo(path).absolutePath(), QDir(f.dataFolder()).absolutePath());
}

// The noted call reads recipient, subject and attachment, split by bars. Nothing after the last
// bar means that no file goes with the mail, and a party without an address still gets a mail with
// the recipient left blank.
void tst_ListCommands::sendToAParty_data()
{
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("call");
    QTest::newRow("with address") << QStringLiteral("ana@example.com") << QStringLiteral("SendEmail ana@example.com|Hola Ana|");
    QTest::newRow("without address") << QString() << QStringLiteral("SendEmail |Hola Ana|");
}

void tst_ListCommands::sendToAParty()
{
    QFETCH(QString, email);
    QFETCH(QString, call);
    FormsFixture f(QStringLiteral("sqlite"));
    // The name in brackets is a field of the current record: with Nombre "Ana" the subject becomes
    // "Hola Ana".
    f.setConfig({{QStringLiteral("EmailAsunto"), QStringLiteral("Hola [Nombre]")}});
    // A missing address is stored as NULL rather than as an empty string.
    f.exec(QStringLiteral("INSERT INTO CLIENTES (ID_CLIENTES, Nombre, Email) VALUES ('0001', 'Ana', :e)"),
           {{QStringLiteral("e"), email.isEmpty() ? QVariant() : QVariant(email)}});
    TListaClientes list;
    list.show();
    list.ActionEnviar->trigger();
    // Comparing the whole list also shows that no report was made for a party, unlike for an
    // invoice.
    QCOMPARE(f.dm().calls, QStringList{call});
}

// Mailing an invoice takes two steps: the report is written to a PDF, then the mail is opened with
// that file attached.
void tst_ListCommands::sendARecordAsPdf()
{
    FormsFixture f(QStringLiteral("sqlite"));
    f.setConfig({{QStringLiteral("EmailAsunto"), QStringLiteral("Factura")}});
    f.exec(QStringLiteral("INSERT INTO INGRESOS (ID_INGRESOS, Nombre) VALUES ('26/001', 'Sin correo')"));
    TListaIngresos list;
    // The bare report name is looked up in the INFORMES folder under the data folder, as the
    // expected call shows.
    list.sInformeBase = QStringLiteral("2.fr3");
    list.show();
    list.ActionEnviar->trigger();
    // The slash in key 26/001 would name a subfolder, so the file is 26_001.pdf.
    const QString pdf = QDir(f.dataFolder()).filePath(QStringLiteral("26_001.pdf"));
    // Order matters here: the PDF has to be requested before the mail that attaches it. The
    // recipient is blank because no text of the record looks like an address.
    QCOMPARE(f.dm().calls,
             (QStringList{QStringLiteral("qPreview %1 %2 1 0 2").arg(QDir(f.dataFolder()).filePath(QStringLiteral("INFORMES/2.fr3")), pdf),
                          QStringLiteral("SendEmail |Factura|") + pdf}));
    // A text of the record that looks like an address becomes the recipient.
    f.dm().calls.clear();
    // The change goes straight to the database while the list stays open, so the command has to
    // look at the record again to find the new recipient.
    f.exec(QStringLiteral("UPDATE INGRESOS SET Observaciones = 'pagos@example.com'"));
    list.ActionEnviar->trigger();
    QCOMPARE(f.dm().calls.last(), QStringLiteral("SendEmail pagos@example.com|Factura|") + pdf);
}

void tst_ListCommands::print()
{
    FormsFixture f(QStringLiteral("sqlite"));
    f.exec(QStringLiteral("INSERT INTO INGRESOS (ID_INGRESOS, Nombre) VALUES ('2600001', 'Uno')"));
    TListaIngresos list;
    list.sInformeBase = QStringLiteral("2.fr3");
    list.show();
    list.ActionImprimir->trigger();
    // The two blanks in a row enclose an empty file name: printing asks for the report without a
    // PDF to write.
    QCOMPARE(f.dm().calls, QStringList{QStringLiteral("qPreview %1  0 1 2").arg(QDir(f.dataFolder()).filePath(QStringLiteral("INFORMES/2.fr3")))});
    // After the command QMaster stands on the record of the current row, which is what the report
    // is about.
    QCOMPARE(list.QMaster->value(QStringLiteral("ID_INGRESOS")).toString(), QStringLiteral("2600001"));
    // The setting changes while the list is open and must count from the next print on: the noted
    // call then ends in 0 0 2 instead of 0 1 2.
    f.setConfig({{QStringLiteral("NoVistaPrevia"), true}});
    list.ActionImprimir->trigger();
    QVERIFY(f.dm().calls.last().endsWith(QStringLiteral(" 0 0 2")));
}

void tst_ListCommands::exportHonoursNoExportar_data()
{
    QTest::addColumn<bool>("noExportar");
    QTest::newRow("allowed") << false;
    QTest::newRow("forbidden") << true;
}

// The right to export is checked in two places: the action is greyed out, and the command itself
// declines.
void tst_ListCommands::exportHonoursNoExportar()
{
    QFETCH(bool, noExportar);
    FormsFixture f(QStringLiteral("sqlite"));
    f.setConfig({{QStringLiteral("NoExportar"), noExportar}});
    TListaClientes list;
    list.show();
    QCOMPARE(list.ActionExcel->isEnabled(), !noExportar);
    // Called directly because QAction::trigger() does nothing on a disabled action, which would
    // hide whether the command checks the setting too.
    list.ActionExcelExecute();
    QCOMPARE(f.dm().calls.size(), noExportar ? 0 : 1);
}

void tst_ListCommands::reminderOfATwoKeyRecord()
{
    FormsFixture f(QStringLiteral("sqlite"));
    // Empties the table first, so the province inserted next is its one row and therefore the
    // current one.
    f.exec(QStringLiteral("DELETE FROM PROVINCIAS"));
    f.exec(QStringLiteral("INSERT INTO PROVINCIAS (ID_PROVINCIAS, ID_PAISES, Nombre) VALUES ('28', 'ES', 'Madrid')"));
    TListaProvincias list;
    list.show();
    list.ActionReminder->trigger();
    // The reminder is dated today in ISO form and names the record by its first key, a colon and
    // its second key.
    QCOMPARE(f.dm().calls, QStringList{QStringLiteral("CrearAlarma %1 28: ES").arg(QDate::currentDate().toString(Qt::ISODate))});
}

// Singular is for exactly one row; zero takes the plural in the Spanish text. An empty language
// leaves the fixture's own language in place.
void tst_ListCommands::rowCount_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("text");
    QTest::newRow("three") << 3 << QString() << QStringLiteral("Está visualizando 3 filas.");
    QTest::newRow("one") << 1 << QString() << QStringLiteral("Está visualizando 1 fila.");
    QTest::newRow("none") << 0 << QString() << QStringLiteral("Está visualizando 0 filas.");
    QTest::newRow("one in English") << 1 << QStringLiteral("English") << QStringLiteral("You are viewing 1 row.");
    QTest::newRow("three in English") << 3 << QStringLiteral("English") << QStringLiteral("You are viewing 3 rows.");
}

void tst_ListCommands::rowCount()
{
    QFETCH(int, rows);
    QFETCH(QString, language);
    QFETCH(QString, text);
    FormsFixture f(QStringLiteral("sqlite"));
    // The translations must be open before a language is chosen, and both come before the list is
    // built so that it starts in that language.
    if (!language.isEmpty()) {
        QString error;
        QVERIFY2(f.dm().OpenTranslations(&error), qPrintable(error));
        f.dm().SetLocalize(language);
    }
    for (int k = 1; k <= rows; ++k)
        f.exec(QStringLiteral("INSERT INTO CLIENTES (ID_CLIENTES) VALUES (:k)"), {{QStringLiteral("k"), QString::number(k)}});
    TListaClientes list;
    list.show();
    qv::test::ScriptedDialogs dialogs;
    // The message is modal: without an answer queued beforehand the trigger on the next line would
    // wait for a user.
    dialogs.answerMessage(QMessageBox::Ok);
    list.ActionConsultarRegistros->trigger();
    QCOMPARE(dialogs.asked().size(), 1);
    // Only the end of what was asked is compared, so any text in front of the count sentence
    // doesn't matter.
    QVERIFY2(dialogs.asked().first().endsWith(text), qPrintable(dialogs.asked().first()));
}

void tst_ListCommands::typeAheadWaitsForTheLastKey_data()
{
    qv::test::addBackendColumn();
    for (const QString &b : qv::test::backends())
        QTest::newRow(qPrintable(b)) << b;
}

// Typing restarts a delay and the search runs once it has passed, so a quick typist causes one
// query. Counts prove it: 3 rows means that no search has run yet, 2 means that "pe" has.
void tst_ListCommands::typeAheadWaitsForTheLastKey()
{
    QFETCH(QString, backend);
    QV_REQUIRE_BACKEND(backend);
    // Every visible column is searched, numbers, dates and yes/no ones included.
    FormsFixture f(backend);
    // The name serves as key too. "pe" must find Peña and also Pérez, so accents and case don't
    // count, and it must leave out Gómez.
    for (const char *n : {"Peña", "Pérez", "Gómez"})
        f.exec(QStringLiteral("INSERT INTO CLIENTES (ID_CLIENTES, Nombre) VALUES (:n, :n)"), {{QStringLiteral("n"), QString::fromUtf8(n)}});
    TListaClientes list;
    list.show();
    QCOMPARE(list.dxServerModeFireDACDataSource1->recordCount(), 3);
    list.cxTextEditSearch->setText(QStringLiteral("p"));
    QTest::qWait(300);
    // A search for "p" would have left 2 rows, so 3 shows that it is still waiting.
    QCOMPARE(list.dxServerModeFireDACDataSource1->recordCount(), 3);
    list.cxTextEditSearch->setText(QStringLiteral("pe"));
    // The second key starts the delay afresh: more than 400 ms are left although 300 have gone by
    // since the first.
    QVERIFY(list.TimerDelay->remainingTime() > 400);
    QTest::qWait(300);
    QCOMPARE(list.dxServerModeFireDACDataSource1->recordCount(), 3);
    // Polls until the delayed search has run, instead of relying on an exact interval.
    QTRY_COMPARE(list.dxServerModeFireDACDataSource1->recordCount(), 2);
    QVERIFY(!list.TimerDelay->isActive());
    QTest::mouseClick(list.cxTextEditSearch, Qt::LeftButton);
    // A click in the box selects its whole text, so the next key replaces the old search.
    QCOMPARE(list.cxTextEditSearch->selectedText(), QStringLiteral("pe"));
    list.ActionRefrescar->trigger();
    // Refreshing drops the search, and Gómez is back.
    QCOMPARE(list.dxServerModeFireDACDataSource1->recordCount(), 3);
}

void tst_ListCommands::pickerGivesTheChosenValue_data()
{
    QTest::addColumn<bool>("select");
    QTest::addColumn<QString>("value");
    QTest::newRow("Seleccionar") << true << QStringLiteral("Dos");
    QTest::newRow("closed") << false << QString();
}

void tst_ListCommands::pickerGivesTheChosenValue()
{
    QFETCH(bool, select);
    QFETCH(QString, value);
    FormsFixture f(QStringLiteral("sqlite"));
    f.exec(QStringLiteral("INSERT INTO CLIENTES (ID_CLIENTES, Nombre) VALUES ('0001', 'Uno')"));
    f.exec(QStringLiteral("INSERT INTO CLIENTES (ID_CLIENTES, Nombre) VALUES ('0002', 'Dos')"));
    // Pick() finds the window by its registered class name. It is asked below for the name in
    // lower case, so the lookup ignores case.
    ClassRegistry::registerClass(QStringLiteral("TListaClientes"), [](QWidget *parent) -> QWidget * { return new TListaClientes(parent); });
    bool seen = false;
    // Pick() blocks in a modal loop, so the user's part is queued first and runs inside that loop.
    // The captured locals stay valid because Pick() returns before this function does.
    QTimer::singleShot(0, [&] {
        auto *list = qobject_cast<TQDBFormList *>(QApplication::activeModalWidget());
        QVERIFY(list);
        seen = true;
        QVERIFY(list->ActionSeleccionar->isVisible());
        QVERIFY(list->ActionSeleccionar->isEnabled());
        // The second customer is focused, so a picker that simply took the first row would give
        // "Uno" and fail.
        QVERIFY(qv::test::focusKey(*list, QStringLiteral("0002")));
        if (select)
            list->cxGrid1ServerModeTableView1CellDblClick();
        else
            list->close();
    });
    const QVariant picked = TQDBFormList::Pick(QStringLiteral("tlistaclientes"), QStringLiteral("Nombre"), nullptr);
    // A QVERIFY that fails inside the lambda leaves just the lambda; this flag shows that the list
    // really opened.
    QVERIFY(seen);
    QCOMPARE(picked.toString(), value);
    // An unknown class gives an invalid value.
    QVERIFY(!TQDBFormList::Pick(QStringLiteral("TNoSuchList"), QStringLiteral("Nombre"), nullptr).isValid());
}

void tst_ListCommands::scriptReadsTheFocusedRow_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::newRow("text") << QStringLiteral("Nombre") << QStringLiteral("Dos");
    QTest::newRow("key") << QStringLiteral("ID_CLIENTES") << QStringLiteral("0002");
    QTest::newRow("number") << QStringLiteral("Descuento") << QStringLiteral("12.5");
    // An unknown column reads as an empty string, not as an error.
    QTest::newRow("no such column") << QStringLiteral("NoExiste") << QString();
}

void tst_ListCommands::scriptReadsTheFocusedRow()
{
    QFETCH(QString, field);
    QFETCH(QString, value);
    FormsFixture f(QStringLiteral("sqlite"));
    // Three rows with the middle one focused, so neither the first nor the last can pass for the
    // current row.
    f.exec(QStringLiteral("INSERT INTO CLIENTES (ID_CLIENTES, Nombre, Descuento) VALUES ('0001', 'Uno', 5), "
                          "('0002', 'Dos', 12.5), ('0003', 'Tres', 0)"));
    TListaClientes list;
    list.show();
    QVERIFY(qv::test::focusKey(list, QStringLiteral("0002")));
    TQScript script;
    script.ClearScript();
    // The script works on the list itself. The list is declared before the script and so is
    // destroyed after it.
    script.AddObject(QStringLiteral("FormListClientes"), &list);
    // The type is put in front of the value because text alone can't tell cases apart: a number
    // would give "number:12.5", and a missing value "undefined:undefined" instead of "string:".
    QVERIFY(script.CompileScript(QStringLiteral("t.fs"),
                                 QStringLiteral("function Valor(campo) {\n"
                                                "  var v = qGetCurrentValue(FormListClientes, campo);\n"
                                                "  return typeof v + ':' + v;\n"
                                                "}\n")));
    QCOMPARE(script.ExecScript(QStringLiteral("Valor"), field).toString(), QStringLiteral("string:") + value);
}

void tst_ListCommands::scriptAsksAWindowThatIsNoList()
{
    FormsFixture f(QStringLiteral("sqlite"));
    QWidget window;
    window.setObjectName(QStringLiteral("Ventana"));
    TQScript script;
    script.ClearScript();
    script.AddObject(QStringLiteral("Ventana"), &window);
    QVERIFY(script.CompileScript(QStringLiteral("t.fs"),
                                 QStringLiteral("function Valor() { return qGetCurrentValue(Ventana, 'Nombre'); }")));
    try {
        script.ExecScript(QStringLiteral("Valor"), QString());
        // Reached when the call returns instead of throwing.
        QFAIL("a window without list rows gave a value");
    } catch (const qv::script::ScriptError &e) {
        QVERIFY2(e.message().contains(QStringLiteral("qGetCurrentValue no está disponible para Ventana")), qPrintable(e.message()));
    }
}

QTEST_MAIN(tst_ListCommands)
#include "tst_listcommands.moc"
