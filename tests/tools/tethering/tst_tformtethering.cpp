/*
 * Runs pairs of tethering windows in one process over the loopback address and checks that they
 * find each other, exchange texts and notice when the peer goes. Each window is built from a
 * script written to a temporary file; its Main runs while the form is built, and ResourceReceived
 * runs when the peer's text arrives. The tests look at the outcome in window titles, script
 * variables and the widgets the script made. Both windows share one event loop, so network results
 * are waited for and not read at once. Other tests need a single window and check script errors,
 * library functions and list controls.
 */
#include "support/scripteddialogs.h"

#include "core/script/tqscript.h"
#include "platform/script/globalunit.h"
#include "tools/tethering/tformtethering.h"

#include <QCoreApplication>
#include <QCheckBox>
#include <QFile>
#include <QPlainTextEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using qv::tethering::TetheringSettings;

class tst_TFormTethering : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void pairsAndExchangesTexts();
    void sendBeforePairingSendsNothing();
    void anotherSecretStaysDisconnected();
    void closedPeerGivesDisconnected();
    void scriptControlsAnswerThePeer();
    void scriptMistakesAreTold_data();
    void scriptMistakesAreTold();
    void libraryFunctionsTakeTheControlItself();
    void listsLinesAndChecks();

private:
    TetheringSettings settings(const QString &text, const QByteArray &secret) const;
    std::unique_ptr<TFormTethering> window(const QString &text, const QByteArray &secret, const QString &script);
    QString scriptFile(const QString &name, const QString &script);

    // One folder for the whole run, removed with the test object. A later script of the same name
    // replaces the earlier one, since opening with WriteOnly truncates the file.
    QTemporaryDir m_dir;
    // Renewed around each test by init() and cleanup(), so a count taken from asked() starts from
    // zero.
    std::unique_ptr<qv::test::ScriptedDialogs> m_dialogs;
};

namespace {
// The first window's script keeps what it receives; the second answers every text.
const char *const kKeeper = "var recibido = '';\n"
                            "function ResourceReceived(s) { recibido = s; }\n";
// Main sends before a peer can be there and keeps the result in recibido. The answer goes out from
// ResourceReceived, so this script needs a silent partner such as kKeeper: two echoing windows
// would answer each other without end.
const char *const kEcho = "var recibido = '';\n"
                          "function Main() { recibido = qSendString('prueba', 'antes de emparejar'); }\n"
                          "function ResourceReceived(s) { recibido = s; qSendString('eco', 'eco: ' + s); }\n";
// A window the script builds: what the peer says goes to a label and a list; the button sends
// back what is typed in the box.
const char *const kControls =
    "var Recibido, Texto, Historial, cambios = 0;\n"
    "function Main() {\n"
    "  FormTethering.Width = 3000;\n"
    "  Recibido = TLabel.Create(FormTethering);\n"
    "  Recibido.Name = 'Recibido';\n"
    "  Recibido.SetBounds(8, 8, 300, 20);\n"
    "  Recibido.Caption = 'Nada recibido';\n"
    "  var panel = FormTethering.CreateControl('TPanel', 'Panel', FormTethering);\n"
    "  panel.SetBounds(8, 40, 400, 60);\n"
    "  Texto = TEdit.Create(panel);\n"
    "  Texto.Name = 'Texto';\n"
    "  Texto.SetBounds(8, 8, 200, 24);\n"
    "  Texto.OnChange = function (Sender) { cambios = cambios + 1; };\n"
    "  var enviar = TButton.Create(FormTethering);\n"
    "  enviar.Parent = panel;\n"
    "  enviar.Name = 'Enviar';\n"
    "  enviar.Caption = 'Enviar';\n"
    "  enviar.Left = 216;\n"
    "  enviar.Top = 8;\n"
    "  enviar.OnClick = 'EnviarClick';\n"
    "  Historial = TListBox.Create(FormTethering);\n"
    "  Historial.Name = 'Historial';\n"
    "  Historial.SetBounds(8, 2000, 200, 80);\n"
    "}\n"
    "function EnviarClick(Sender) {\n"
    "  qSendString('respuesta', FormTethering.FindComponent('texto').Text);\n"
    "  Historial.Items.Add(Sender.Name + ': ' + Texto.Text);\n"
    "}\n"
    "function ResourceReceived(s) { Recibido.Caption = s; Historial.Items.Add(s); }\n";
} // namespace

// Qt Test calls this before each test function, and once per row for the test with a data table.
void tst_TFormTethering::init()
{
    m_dialogs = std::make_unique<qv::test::ScriptedDialogs>();
}

// Runs after the test function has returned, when its local windows are already destroyed, so no
// window is left without its scripted dialogs.
void tst_TFormTethering::cleanup()
{
    m_dialogs.reset();
}

// The windows of a test differ by text, the name the peer shows as its title, and in one test by
// secret. The remaining values are the same for both, the group and ports among them, so they can
// meet.
TetheringSettings tst_TFormTethering::settings(const QString &text, const QByteArray &secret) const
{
    TetheringSettings s;
    s.text = text;
    s.group = QStringLiteral("MORVANE");
    s.secret = secret;
    s.bindAddress = QHostAddress::LocalHost;
    // Derived from the process id so that test runs side by side seldom meet: process 4321 gives
    // 321 * 8 = 2568 and so port 46568. The highest start is 44000 + 1999 * 8 = 59992, which stays
    // inside the 16-bit port range. Both windows of a test get the same number because they share
    // the process.
    s.discoveryPort = quint16(44000 + (QCoreApplication::applicationPid() % 2000) * 8);
    s.discoveryPorts = 4;
    s.announceTo = {QHostAddress::LocalHost};
    // Announcing ten times a second keeps pairing well inside the 5000 ms the tests allow for it.
    s.announceIntervalMs = 100;
    s.timeoutMs = 2000;
    return s;
}

// Gives back the path, or an empty string if the file cannot be opened. The QFile is closed as the
// function returns, so the script is complete on disk before BuildForm() reads it.
QString tst_TFormTethering::scriptFile(const QString &name, const QString &script)
{
    const QString file = m_dir.filePath(name + QStringLiteral(".tet"));
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        return {};
    // Written as UTF-8, which keeps accented letters in a script intact whatever the system's
    // locale.
    out.write(script.toUtf8());
    return file;
}

// Gives a null pointer if the script fails, so callers check it before use. The script file takes
// its name from the window's text: two windows of a test need different texts or they would share
// one file.
std::unique_ptr<TFormTethering> tst_TFormTethering::window(const QString &text, const QByteArray &secret, const QString &script)
{
    const QString file = scriptFile(text, script);
    auto w = std::make_unique<TFormTethering>(settings(text, secret));
    if (!w->BuildForm(file))
        return {};
    return w;
}

void tst_TFormTethering::pairsAndExchangesTexts()
{
    auto a = window(QStringLiteral("Caja"), "compartido", QString::fromUtf8(kKeeper));
    auto b = window(QStringLiteral("Almacén"), "compartido", QString::fromUtf8(kEcho));
    QVERIFY(a && b);
    // Not shown and not yet paired, the window carries its resting title. After pairing the title
    // is the peer's text, which is how the tests see the connection.
    QCOMPARE(a->windowTitle(), QStringLiteral("Desconectado"));
    a->show();
    b->show();
    QTRY_COMPARE_WITH_TIMEOUT(a->windowTitle(), QStringLiteral("Almacén"), 5000);
    // Each side is waited for separately, as one may finish pairing before the other and a text
    // sent too early would be lost.
    QTRY_COMPARE_WITH_TIMEOUT(b->windowTitle(), QStringLiteral("Caja"), 5000);
    // Mixes letters of two UTF-8 bytes with two characters beyond the basic plane, which take four
    // bytes in UTF-8 and a surrogate pair in a QString. A length counted in the wrong unit would
    // damage them.
    const QString text = QStringLiteral("Señal «ñ» 𝄞 😀");
    // The result is empty here and also when nobody is paired, so it does not prove delivery; the
    // waits below do.
    QCOMPARE(a->qSendString(QStringLiteral("texto"), text), QString());
    QTRY_COMPARE_WITH_TIMEOUT(b->qScript()->GetVariable(QStringLiteral("recibido")).toString(), text, 3000);
    // The echo covers the way back: b answers from within ResourceReceived, and the script of a
    // stores the reply.
    QTRY_COMPARE_WITH_TIMEOUT(a->qScript()->GetVariable(QStringLiteral("recibido")).toString(),
                              QStringLiteral("eco: ") + text, 3000);
    // A stream resource arrives as its UTF-8 text.
    QVERIFY(a->Tethering->sendStream(QStringLiteral("flujo"), QStringLiteral("Ávila, año ñ").toUtf8()));
    QTRY_COMPARE_WITH_TIMEOUT(b->qScript()->GetVariable(QStringLiteral("recibido")).toString(),
                              QStringLiteral("Ávila, año ñ"), 3000);
    // An empty stream is an empty text, not a call without argument.
    QVERIFY(a->Tethering->sendStream(QStringLiteral("flujo"), QByteArray()));
    // Until the call comes, recibido still holds the previous text, so its turning empty shows
    // that ResourceReceived ran again.
    QTRY_COMPARE_WITH_TIMEOUT(b->qScript()->GetVariable(QStringLiteral("recibido")).toString(), QString(), 3000);
}

void tst_TFormTethering::sendBeforePairingSendsNothing()
{
    // kEcho is chosen for its Main, which sends while the form is being built. The window is never
    // shown and has no partner.
    auto b = window(QStringLiteral("Almacén"), "compartido", QString::fromUtf8(kEcho));
    QVERIFY(b);
    // Main ran qSendString with nobody paired: empty result, nothing sent, nothing said.
    QCOMPARE(b->qScript()->GetVariable(QStringLiteral("recibido")).toString(), QString());
    QVERIFY(b->Tethering->remoteProfiles().isEmpty());
}

void tst_TFormTethering::anotherSecretStaysDisconnected()
{
    auto a = window(QStringLiteral("Caja"), "compartido", QString::fromUtf8(kKeeper));
    // Group and ports match those of the first window, so beyond its name the secret is what sets
    // this one apart.
    auto b = window(QStringLiteral("Intruso"), "otro", QString::fromUtf8(kKeeper));
    QVERIFY(a && b);
    a->show();
    b->show();
    // A fixed wait, because the expected title is already there at the start and a QTRY check
    // would pass at once. 1500 ms leaves time for about fifteen announcements.
    QTest::qWait(1500);
    QCOMPARE(a->windowTitle(), QStringLiteral("Desconectado"));
    QCOMPARE(b->windowTitle(), QStringLiteral("Desconectado"));
}

void tst_TFormTethering::closedPeerGivesDisconnected()
{
    auto a = window(QStringLiteral("Caja"), "compartido", QString::fromUtf8(kKeeper));
    auto b = window(QStringLiteral("Almacén"), "compartido", QString::fromUtf8(kKeeper));
    QVERIFY(a && b);
    a->show();
    b->show();
    // Pairing has to be seen first: the title expected at the end is also the one the window
    // starts with.
    QTRY_COMPARE_WITH_TIMEOUT(a->windowTitle(), QStringLiteral("Almacén"), 5000);
    b->close();
    b.reset();
    // The wait of 3000 ms is longer than the 2000 ms set as timeoutMs in settings().
    QTRY_COMPARE_WITH_TIMEOUT(a->windowTitle(), QStringLiteral("Desconectado"), 3000);
}

void tst_TFormTethering::scriptControlsAnswerThePeer()
{
    auto a = window(QStringLiteral("Caja"), "compartido", QString::fromUtf8(kControls));
    auto b = window(QStringLiteral("Almacén"), "compartido", QString::fromUtf8(kKeeper));
    QVERIFY(a && b);
    auto *area = a->findChild<QWidget *>(QStringLiteral("FormTetheringArea"));
    auto *label = a->findChild<QLabel *>(QStringLiteral("Recibido"));
    auto *edit = a->findChild<QLineEdit *>(QStringLiteral("Texto"));
    auto *button = a->findChild<QPushButton *>(QStringLiteral("Enviar"));
    auto *history = a->findChild<QListWidget *>(QStringLiteral("Historial"));
    // Checked together before use, since findChild() gives null for a name or type that does not
    // match. The names are those the script assigned.
    QVERIFY(area && label && edit && button && history);
    QCOMPARE(label->text(), QStringLiteral("Nada recibido"));
    // Inside the window's area, on the panel the script chose, at the places it gave.
    QVERIFY(area->isAncestorOf(label) && area->isAncestorOf(history));
    // The script reached the panel in two ways, passing it to Create for the edit box and setting
    // Parent afterwards for the button. Both must end in the same parent widget.
    QCOMPARE(edit->parentWidget(), button->parentWidget());
    QCOMPARE(edit->parentWidget()->objectName(), QStringLiteral("Panel"));
    QCOMPARE(button->geometry().topLeft(), QPoint(216, 8));
    // Asked for more than the screen, the window still fits it; the far list is reached by scrolling.
    QVERIFY(a->width() <= 1366 && a->height() <= 768);
    // The list was placed at top 2000 with height 80, so the area has to reach 2080 to hold it.
    QVERIFY(area->minimumHeight() >= 2080);

    a->show();
    b->show();
    QTRY_COMPARE_WITH_TIMEOUT(a->windowTitle(), QStringLiteral("Almacén"), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(b->windowTitle(), QStringLiteral("Caja"), 5000);

    // The tags are part of the text and must appear as typed.
    const QString question = QStringLiteral("¿Hay <b>stock</b> de «ñandú»?");
    b->qSendString(QStringLiteral("pregunta"), question);
    QTRY_COMPARE_WITH_TIMEOUT(label->text(), question, 3000);
    // text() returns the raw string in any format, so the comparison above would pass even if the
    // label rendered the tags. The format has to be checked on its own.
    QCOMPARE(label->textFormat(), Qt::PlainText);
    QCOMPARE(history->count(), 1);

    const QString answer = QStringLiteral("Quedan 3 cajas");
    QTest::keyClicks(edit, answer);
    // OnChange fires once per typed character, so the script's counter equals the length of the
    // text, here 14.
    QCOMPARE(a->qScript()->GetVariable(QStringLiteral("cambios")).toInt(), int(answer.size()));
    // The handler was assigned by name, and it looks the box up as 'texto' although it is called
    // 'Texto', so the click also covers a lookup that ignores case.
    QTest::mouseClick(button, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(b->qScript()->GetVariable(QStringLiteral("recibido")).toString(), answer, 3000);
    // The question received earlier is item 0; the line added by the button's handler is item 1.
    QCOMPARE(history->count(), 2);
    QCOMPARE(history->item(1)->text(), QStringLiteral("Enviar: ") + answer);
    QVERIFY(m_dialogs->asked().isEmpty());
}

void tst_TFormTethering::scriptMistakesAreTold_data()
{
    QTest::addColumn<QString>("script");
    // A fragment of the message, not the whole of it: the test uses contains(), so the first row
    // can stop after two of the listed types.
    QTest::addColumn<QString>("told");
    QTest::newRow("unknown control type") << QStringLiteral("function Main() { FormTethering.CreateControl('TCosa', 'Cosa'); }")
                                          << QStringLiteral("«TCosa» no es un tipo de control. Los tipos son: TLabel, TButton");
    // The name is set before the event, so the message can say Enviar. The next row leaves its
    // control unnamed and expects the type, TEdit, in that place.
    QTest::newRow("handler not in the script")
        << QStringLiteral("function Main() { var b = TButton.Create(FormTethering); b.Name = 'Enviar'; b.OnClick = 'NoExiste'; }")
        << QStringLiteral("El guion no tiene la función NoExiste que se asigna al evento OnClick de Enviar.");
    QTest::newRow("handler that is no function")
        << QStringLiteral("function Main() { TEdit.Create(FormTethering).OnChange = 12; }")
        << QStringLiteral("El evento OnChange de TEdit se asigna con el nombre de una función del guion o con la función.");
    // 'Uno' and 'uno' count as the same name, and the message repeats the spelling of the second,
    // refused control.
    QTest::newRow("name in use") << QStringLiteral("function Main() { TLabel.Create(FormTethering).Name = 'Uno'; FormTethering.CreateControl('TEdit', 'uno'); }")
                                 << QStringLiteral("Ya hay un control llamado uno en la ventana.");
    QTest::newRow("parent that holds no controls")
        << QStringLiteral("function Main() { var b = TButton.Create(FormTethering); TEdit.Create(b); }")
        << QStringLiteral("TEdit no puede ir dentro de ese objeto");
    // With a single item the index 3 lies outside the list, and the message gives both the index
    // and the count.
    QTest::newRow("item outside the list")
        << QStringLiteral("function Main() { var l = TListBox.Create(FormTethering); l.Items.Add('a'); l.ItemIndex = 3; }")
        << QStringLiteral("TListBox: el índice 3 está fuera de la lista (tiene 1 elementos).");
    QTest::newRow("property of another control") << QStringLiteral("function Main() { TButton.Create(FormTethering).Checked = true; }")
                                                 << QStringLiteral("Un control TButton no tiene la propiedad Checked.");
}

void tst_TFormTethering::scriptMistakesAreTold()
{
    QFETCH(QString, script);
    QFETCH(QString, told);
    const QString file = scriptFile(QStringLiteral("errores"), script);
    // Built directly and not through window(), which would discard the form when BuildForm()
    // fails; here the failed form is examined afterwards.
    TFormTethering w(settings(QStringLiteral("Caja"), "compartido"));
    // Queued first, because the message appears while BuildForm() is still running.
    m_dialogs->answerMessage(QMessageBox::Ok);
    QVERIFY(!w.BuildForm(file));
    QCOMPARE(m_dialogs->asked().size(), 1);
    QVERIFY2(m_dialogs->asked().first().contains(told), qPrintable(m_dialogs->asked().first()));
    // The window stays whole: what the script still does works.
    QVERIFY(w.findChild<QWidget *>(QStringLiteral("FormTetheringArea")));
    // Concerns the row with the unknown type: the refused control must not be left registered
    // under its name.
    QCOMPARE(w.FindComponent(QStringLiteral("Cosa")), nullptr);
}

void tst_TFormTethering::libraryFunctionsTakeTheControlItself()
{
    // As the function library declares its picture functions: a TImage is the picture control.
    auto &unit = qv::script::GlobalUnit::instance();
    // The lambda decides whether an object counts as a TImage, and here a QLabel does. Nothing
    // removes the registration again, so it stays for the tests that run later in this process.
    unit.registerClass(QStringLiteral("TImage"), QStringLiteral("TImage"),
                       [](const QObject *o) { return qobject_cast<const QLabel *>(o) != nullptr; });
    // The declared parameter type TImage is the class registered just above, and the control
    // reaches the lambda as a QObject pointer inside the variant.
    unit.registerFunction(QStringLiteral("function qAnchoImagen(pIMG: TImage): integer"),
                          [](const QVariantList &a) { return QVariant(qobject_cast<QLabel *>(a[0].value<QObject *>())->width()); });
    // TImage.Create makes the control and the outer TImage(...) is the cast form of a script. The
    // width is read before Free, so ancho keeps 64, while imagen still refers to the freed control
    // when Despues runs.
    auto w = window(QStringLiteral("Caja"), "compartido",
                    QStringLiteral("var ancho = 0, imagen;\n"
                                   "function Main() {\n"
                                   "  imagen = TImage(TImage.Create(FormTethering));\n"
                                   "  imagen.Name = 'Logo';\n"
                                   "  imagen.Width = 64;\n"
                                   "  ancho = qAnchoImagen(imagen);\n"
                                   "  imagen.Free();\n"
                                   "}\n"
                                   "function Despues() { return qAnchoImagen(imagen); }\n"));
    QVERIFY(w);
    QCOMPARE(w->qScript()->GetVariable(QStringLiteral("ancho")).toInt(), 64);
    // Freed, it is gone from the window and from the script, without harm.
    QCOMPARE(w->FindComponent(QStringLiteral("Logo")), nullptr);
    // Unlike the lookup by name, the widget is waited for, as its deletion may need a turn of the
    // event loop.
    QTRY_VERIFY(!w->findChild<QLabel *>(QStringLiteral("Logo")) && w->findChildren<QLabel *>().isEmpty());
    // Despues passes the freed control to the library function. The call must end in a script
    // error instead of reaching a widget that is gone.
    QVERIFY_THROWS_EXCEPTION(qv::script::ScriptError, w->qScript()->ExecScript(QStringLiteral("Despues"), QString()));
}

void tst_TFormTethering::listsLinesAndChecks()
{
    auto w = window(QStringLiteral("Caja"), "compartido",
                    QStringLiteral("var cambios = 0, resumen = '';\n"
                                   "function Main() {\n"
                                   "  var notas = FormTethering.CreateControl('TMemo', 'Notas');\n"
                                   "  notas.Lines.Text = 'uno\\r\\ndos\\r\\n';\n"
                                   "  notas.Lines.Add('tres');\n"
                                   "  notas.Lines.Delete(0);\n"
                                   "  var tipos = FormTethering.CreateControl('tcombobox', 'Tipos');\n"
                                   "  tipos.Items.Add('Factura'); tipos.Items.Add('Presupuesto');\n"
                                   "  tipos.ItemIndex = 1;\n"
                                   "  var lista = FormTethering.CreateControl('TListBox', 'Lista');\n"
                                   "  lista.Items.Add('a'); lista.Items.Insert(0, 'b');\n"
                                   "  lista.OnChange = 'ListaChange';\n"
                                   "  lista.ItemIndex = 1;\n"
                                   "  var urgente = FormTethering.CreateControl('TCheckBox', 'Urgente');\n"
                                   "  urgente.Caption = 'Urgente';\n"
                                   "  urgente.Checked = true;\n"
                                   "  resumen = notas.Lines.Count + '|' + notas.Lines.Strings(1) + '|' + tipos.Text + '|'\n"
                                   "    + lista.Text + '|' + lista.Items.IndexOf('b') + '|' + urgente.Checked + '|' + urgente.ClassName\n"
                                   "    + '|' + lista.Parent.objectName;\n"
                                   "}\n"
                                   "function ListaChange(Sender) { cambios = cambios + 1; }\n"
                                   "function Crear() {\n"
                                   "  var b = FormTethering.CreateControl('TButton', 'Imprimir');\n"
                                   "  b.OnClick = function (Sender) { throw new Error(Sender.Name + ': sin papel'); };\n"
                                   "}\n"));
    QVERIFY(w);
    QCOMPARE(w->qScript()->GetVariable(QStringLiteral("resumen")).toString(),
             QStringLiteral("2|tres|Presupuesto|a|0|true|TCheckBox|FormTethering"));
    // OnChange was assigned after the items were added, so just the move to index 1 is counted.
    QCOMPARE(w->qScript()->GetVariable(QStringLiteral("cambios")).toInt(), 1);
    // The line break that ended the first text does not leave an empty line behind, or tres would
    // not follow dos directly.
    QCOMPARE(w->findChild<QPlainTextEdit *>(QStringLiteral("Notas"))->toPlainText(), QStringLiteral("dos\ntres"));
    QVERIFY(w->findChild<QCheckBox *>(QStringLiteral("Urgente"))->isChecked());
    // A handler that fails is told, and the window goes on.
    w->qScript()->ExecScript(QStringLiteral("Crear"), QString());
    // Crear has just added a button whose handler throws. The answer is queued now because the
    // message comes up inside the click.
    m_dialogs->answerMessage(QMessageBox::Ok);
    QTest::mouseClick(w->findChild<QPushButton *>(QStringLiteral("Imprimir")), Qt::LeftButton);
    QCOMPARE(m_dialogs->asked().size(), 1);
    QVERIFY2(m_dialogs->asked().first().contains(QStringLiteral("Imprimir: sin papel")), qPrintable(m_dialogs->asked().first()));
    // A window going away with handlers attached runs none of them and says nothing more.
    w.reset();
    // The count is still the 1 from the failed click, so destroying the window with its handlers
    // attached raised no further dialog.
    QCOMPARE(m_dialogs->asked().size(), 1);
}

// Creates the QApplication, whose event loop serves both the widgets and the sockets of the
// windows.
QTEST_MAIN(tst_TFormTethering)
#include "tst_tformtethering.moc"
