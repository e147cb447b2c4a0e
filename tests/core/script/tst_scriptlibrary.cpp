/*
 * Tries out the functions that the library offers to scripts, by compiling short scripts and
 * looking at what they return, throw or leave behind. TestHost stands in for the program and
 * writes down the calls it receives, while a local Python server answers the HTTP and REST
 * requests, with m_files as the folder it serves. The server starts once in initTestCase; init
 * registers the library anew before each test and each data row, so the list of calls starts
 * empty. Tests that need objects or several script functions build their own TQScript, the others
 * go through run.
 */
#include "core/script/scripthost.h"
#include "core/script/scriptlibrary.h"
#include "core/script/tqscript.h"
#include "platform/data/clientdataset.h"
#include "platform/data/memtable.h"
#include "platform/script/globalunit.h"
#include "support/scripteddialogs.h"
#include "support/testfiles.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>
#include <QTableView>
#include <QTcpServer>
#include <QTest>

using qv::script::ScriptError;

namespace {

// The program as the library sees it, with every call it receives written down.
class TestHost : public qv::script::ScriptHost
{
public:
    // Owner of the objects that the REST functions create. It lives as long as the host and init
    // does not empty it, so definitions made by one test are still there in the next.
    QObject module;
    QString folder;
    QStringList calls;
    // Set by the tests themselves just before the call. init does not reset this flag or
    // mailResult.
    bool certificate = false;
    bool mailResult = false;

    QObject *owner() override { return &module; }
    QList<QPair<QString, QObject *>> namedObjects() override { return {}; }
    QStringList listWindowClasses() const override { return {}; }
    QWidget *mainWindow() const override { return nullptr; }
    QString productName() const override { return QStringLiteral("Quorvel"); }
    QString dataFolder() const override { return folder; }
    // Puts the language in front of the text so that a result shows both arguments: an omitted
    // language leaves just the colon, as in ":Cliente".
    QString localize(const QString &v, const QString &l) const override { return l + u':' + v; }
    // Three, and not the two that most calls here ask for, so a result shows whether the
    // configured number or the argument was used.
    int totalDecimals() const override { return 3; }
    QString nextDataBaseId(const QString &t, const QString &f, const QString &c) override
    {
        calls << QStringLiteral("id %1 %2 %3").arg(t, f, c);
        return QStringLiteral("000002");
    }
    void alert(const QString &c, const QString &t, int i) override { calls << QStringLiteral("alert %1 %2 %3").arg(c, t).arg(i); }
    void showMessage(const QString &t) override { calls << QStringLiteral("message ") + t; }
    // The counter is not reset between tests, so they can only ask whether it is above zero.
    void showBusy() override { ++busy; }
    int busy = 0;
    std::optional<QString> fillVars(const qv::data::DataSet &, const QString &t) override { return t; }
    // The answer tells whether a master data set arrived, which lets a script's return value show
    // that its null reached the host as a null pointer.
    bool saveLog(const QString &o, const QString &, const qv::data::DataSet *m, const qv::data::DataSet *,
                 const qv::data::DataSet *) override
    {
        calls << QStringLiteral("log ") + o + (m ? QStringLiteral(" with master") : QString());
        return m != nullptr;
    }
    bool generarRegistro(const qv::data::DataSet &, bool, const QString &, const QString &, int) override { return false; }
    QString downloadBlob(const QString &, const QString &) override { return {}; }
    std::unique_ptr<QBuffer> downloadBlobStream(const QString &) override { return nullptr; }
    bool hasSigningCertificate() const override { return certificate; }
    bool xmlSignature(const QString &in, const QString &out) override
    {
        calls << QStringLiteral("sign %1 %2").arg(in, out);
        return true;
    }
    // Records the recipient and the dialog flag, the latter as 0 or 1, which is how the default of
    // an omitted argument becomes visible.
    bool sendEmail(const QString &to, const QString &, const QString &, const QString &, bool dialog) override
    {
        calls << QStringLiteral("mail %1 %2").arg(to).arg(dialog);
        return mailResult;
    }
};

// Produces reference bytes with the system's iconv program, so the library's decoding is checked
// against an independent encoder. Failure gives an empty array, which the caller must check.
QByteArray iconv(const QByteArray &utf8, const char *to)
{
    QProcess p;
    p.start(QStringLiteral("iconv"), {QStringLiteral("-f"), QStringLiteral("UTF-8"), QStringLiteral("-t"), QString::fromLatin1(to)});
    p.write(utf8);
    // iconv reads up to the end of its input. Without closing the channel it would go on waiting
    // and waitForFinished would run into its timeout.
    p.closeWriteChannel();
    p.waitForFinished();
    return p.exitCode() == 0 ? p.readAllStandardOutput() : QByteArray();
}

} // namespace

class tst_ScriptLibrary : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void catalogueHoldsEveryFunction();
    void wrongArgumentTypesFailTheScript_data();
    void wrongArgumentTypesFailTheScript();
    void incDate_data();
    void incDate();
    void roundUsesConfiguredDecimals();
    void moneyIsExact_data();
    void moneyIsExact();
    void msg();
    void components();
    void inputBoxCancelled();
    void signXmlWithoutCertificateDoesNothing();
    void imageCanvasDrawsOnThePicture();
    void sendMailGivesTransportResult();
    void classCastsCheckTheObject();
    void xmlData();
    void plainText_data();
    void plainText();
    void saveLogHandsDataSets();
    void inetUrlDecodes_data();
    void inetUrlDecodes();
    void inetUrlRefusesOtherSchemes();
    void imageFromUrl();
    void extFunctionOnlyFromProgramFolder();
    void cmdExecOffByDefault();
    void cmdExecWithoutShell();
    void restMethodsAndBodies_data();
    void restMethodsAndBodies();
    void restStatusOtherThan200GivesZero_data();
    void restStatusOtherThan200GivesZero();
    void restArraysBecomeRows();
    void restDefinitionReusedAndFreed();
    void restGetRoot();
    void restFailures();
    void debugQueryShowsRows();

private:
    QVariant run(const QString &body);
    QString url(const QString &path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path); }

    TestHost m_host;
    // Serves three ends: the folder whose files the server hands out under /file/, the host's data
    // folder, and the place where downloads are saved.
    QTemporaryDir m_files;
    QProcess m_server;
    int m_port = 0;
};

// The server writes its port as the first line of its output, so reading that line both gives the
// port and waits for the server to be up. Text that is no number becomes 0 and is refused by the
// last check.
void tst_ScriptLibrary::initTestCase()
{
    QVERIFY(m_files.isValid());
    m_server.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(SRCDIR "/restpeer.py"), m_files.path()});
    QVERIFY(m_server.waitForStarted());
    QVERIFY(m_server.waitForReadyRead(10000));
    m_port = m_server.readLine().trimmed().toInt();
    QVERIFY(m_port > 0);
    // The data-driven tests read the catalogue before their first init().
    init();
}

void tst_ScriptLibrary::cleanupTestCase()
{
    // Waiting after the kill lets the process end before the QProcess member is destroyed.
    m_server.kill();
    m_server.waitForFinished();
}

// The unit is global to the process and is emptied before the library registers again. The folder
// is set back each time because extFunctionOnlyFromProgramFolder points it elsewhere.
void tst_ScriptLibrary::init()
{
    auto &unit = qv::script::GlobalUnit::instance();
    unit.clear();
    m_host.calls.clear();
    m_host.folder = m_files.path();
    qv::script::registerScriptLibrary(m_host, unit);
}

// Wraps the body in a function T and runs it in a new TQScript, so no script variable survives
// from one call to the next. A body that does not compile gives the same exception type as one
// that fails while running; a test that expects ScriptError should therefore use a body known to
// compile.
QVariant tst_ScriptLibrary::run(const QString &body)
{
    TQScript s;
    if (!s.CompileScript(QStringLiteral("t.fs"), QStringLiteral("function T() {\n") + body + QStringLiteral("\n}")))
        throw ScriptError(QStringLiteral("no compila"));
    return s.ExecScript(QStringLiteral("T"), QString());
}

// Adding or removing a library function means changing both counts. The names are counted without
// duplicates, so two entries under one name cannot make up for a missing one, and each name must
// also be visible as a function from inside a script.
void tst_ScriptLibrary::catalogueHoldsEveryFunction()
{
    const QStringList catalogue = qv::script::GlobalUnit::instance().catalogue();
    QCOMPARE(catalogue.size(), 41);
    QStringList names;
    for (const auto &f : qv::script::GlobalUnit::instance().functions())
        names << f.declaration.name;
    names.removeDuplicates();
    QCOMPARE(names.size(), 41);
    QVERIFY(catalogue.contains(QStringLiteral("function qSendMail(sTo, sSubject, sBody, sFiles: string; bDialog : boolean = true): integer")));
    for (const QString &name : names)
        QCOMPARE(run(QStringLiteral("return typeof %1;").arg(name)).toString(), QStringLiteral("function"));
}

// Builds one wrong call for each registered function out of its own declaration, so a new function
// is covered without adding a row. For qSendMail, with four texts and a boolean, the call is
// qSendMail({a: 1}, {a: 1}, {a: 1}, {a: 1}, 'sí').
void tst_ScriptLibrary::wrongArgumentTypesFailTheScript_data()
{
    QTest::addColumn<QString>("call");
    for (const auto &f : qv::script::GlobalUnit::instance().functions()) {
        const auto &d = f.declaration;
        QStringList wrong;
        for (const auto &p : d.parameters) {
            // Each kind gets a value that has no sensible conversion. The array holds two numbers
            // because JavaScript would turn one with a single number into that number.
            switch (qv::script::Declaration::kind(p.type)) {
            case qv::script::Declaration::Kind::Text: wrong << QStringLiteral("{a: 1}"); break;
            case qv::script::Declaration::Kind::Integer: wrong << QStringLiteral("'doce'"); break;
            case qv::script::Declaration::Kind::Number: wrong << QStringLiteral("[1, 2]"); break;
            case qv::script::Declaration::Kind::Boolean: wrong << QStringLiteral("'sí'"); break;
            case qv::script::Declaration::Kind::DateTime: wrong << QStringLiteral("'ayer'"); break;
            case qv::script::Declaration::Kind::Object: wrong << QStringLiteral("12"); break;
            }
        }
        // A function without parameters is given one too many.
        if (wrong.isEmpty())
            wrong << QStringLiteral("1");
        QTest::newRow(qPrintable(d.name)) << QStringLiteral("%1(%2);").arg(d.name, wrong.join(QStringLiteral(", ")));
    }
}

// The second run also proves that the call compiles, which the first alone would not, since run
// reports both failures with the same exception.
void tst_ScriptLibrary::wrongArgumentTypesFailTheScript()
{
    QFETCH(QString, call);
    QVERIFY_THROWS_EXCEPTION(ScriptError, run(call));
    // Caught inside the script, the error is an ordinary exception.
    QCOMPARE(run(QStringLiteral("try { %1 return 'no'; } catch (e) { return 'sí'; }").arg(call)).toString(), QStringLiteral("sí"));
}

// All rows start from 31 January 2025 at 23:00. A month later there is no day 31, so the result is
// clipped to 28 February; 31 days back crosses into the previous year. An unknown interval gives
// undefined and not an error.
void tst_ScriptLibrary::incDate_data()
{
    QTest::addColumn<QString>("interval");
    QTest::addColumn<int>("units");
    QTest::addColumn<QString>("expected");
    QTest::newRow("day") << "d" << 1 << "2025-02-01T23:00:00";
    QTest::newRow("day back") << "d" << -31 << "2024-12-31T23:00:00";
    QTest::newRow("month clipped") << "m" << 1 << "2025-02-28T23:00:00";
    QTest::newRow("year") << "y" << 1 << "2026-01-31T23:00:00";
    QTest::newRow("week: no value") << "w" << 1 << "undefined";
}

// The script puts the date together from its local parts, since toISOString would convert it to
// UTC and could show another day. Months count from 0 in JavaScript, hence the + 1.
void tst_ScriptLibrary::incDate()
{
    QFETCH(QString, interval);
    QFETCH(int, units);
    QFETCH(QString, expected);
    const QVariant r = run(QStringLiteral("var d = qIncDate(new Date(2025, 0, 31, 23, 0, 0), '%1', %2);\n"
                                          "if (d === undefined) return 'undefined';\n"
                                          "function p(n) { return (n < 10 ? '0' : '') + n; }\n"
                                          "return d.getFullYear() + '-' + p(d.getMonth() + 1) + '-' + p(d.getDate()) + 'T' +"
                                          " p(d.getHours()) + ':' + p(d.getMinutes()) + ':' + p(d.getSeconds());")
                               .arg(interval).arg(units));
    QCOMPARE(r.toString(), expected);
}

void tst_ScriptLibrary::roundUsesConfiguredDecimals()
{
    // The double nearest to 2.675 lies slightly below it, so plain binary rounding would give
    // 2.67.
    QCOMPARE(run(QStringLiteral("return qRound(2.675, 2);")).toDouble(), 2.68);
    // Without a second argument the host's three decimals apply: 1.23456 becomes 1.235.
    QCOMPARE(run(QStringLiteral("return qRound(1.23456);")).toDouble(), 1.235);
    QCOMPARE(run(QStringLiteral("return qLocalize('Cliente', 'EN') + '|' + qLocalize('Cliente');")).toString(),
             QStringLiteral("EN:Cliente|:Cliente"));
}

// The expected value is a text because its length also says how many decimals to compare. The
// first row adds up to 21, takes off 12.5 % and gets 18.375, which must round to 18.38; the second
// gets 10.1 less 5 %, 9.595, and must give 9.60.
void tst_ScriptLibrary::moneyIsExact_data()
{
    QTest::addColumn<QString>("expression");
    QTest::addColumn<QString>("exact");
    // Binary doubles leave these just below the half cent; the library works on the decimals.
    QTest::newRow("30 sums of 0.70") << QStringLiteral("var s = 0; for (var i = 0; i < 30; i++) s = qSumar(s, 0.7);"
                                                       " return qImporte(1, s, 12.5, 2);")
                                     << QStringLiteral("18.38");
    QTest::newRow("101 sums of 0.10") << QStringLiteral("var s = 0; for (var i = 0; i < 101; i++) s = qSumar(s, 0.1);"
                                                        " return qImporte(1, s, 5, 2);")
                                      << QStringLiteral("9.60");
    QTest::newRow("line of 0.70 at 12.5 %") << QStringLiteral("return qImporte(1, 0.7, 12.5, 2);") << QStringLiteral("0.61");
    QTest::newRow("line of 3 × 1.115") << QStringLiteral("return qImporte(3, 1.115, 0, 2);") << QStringLiteral("3.35");
    // Halves round away from zero on both sides: -3.345 becomes -3.35, just as 3.345 becomes 3.35.
    QTest::newRow("negative line") << QStringLiteral("return qImporte(-3, 1.115, 0, 2);") << QStringLiteral("-3.35");
    QTest::newRow("VAT of 10.05 at 10 %") << QStringLiteral("return qPorcentaje(10.05, 10, 2);") << QStringLiteral("1.01");
    QTest::newRow("VAT of -10.05 at 10 %") << QStringLiteral("return qPorcentaje(-10.05, 10, 2);") << QStringLiteral("-1.01");
    QTest::newRow("surcharge at 5.2 %") << QStringLiteral("return qPorcentaje(126.66, 5.2, 2);") << QStringLiteral("6.59");
    // Half of 1.0005 is 0.50025, which leaves 0.500 at three decimals.
    QTest::newRow("three decimals asked") << QStringLiteral("return qPorcentaje(1.0005, 50, 3);") << QStringLiteral("0.500");
    // No decimals are given, so the host's three are used and 1.005 is kept whole; the same VAT
    // asked for with two decimals is 1.01.
    QTest::newRow("configured decimals") << QStringLiteral("return qPorcentaje(10.05, 10);") << QStringLiteral("1.005");
    QTest::newRow("sum without rounding") << QStringLiteral("return qSumar(0.1, 0.2);") << QStringLiteral("0.30");
}

void tst_ScriptLibrary::moneyIsExact()
{
    QFETCH(QString, expression);
    QFETCH(QString, exact);
    // Counts the digits after the point: "18.38" has 5 characters and its point at index 2, so 5 -
    // 2 - 1 = 2.
    const int decimals = int(exact.size() - exact.indexOf(u'.') - 1);
    const double value = run(expression).toDouble();
    QCOMPARE(QString::number(value, 'f', decimals), exact);
    // The double is the one the decimal text reads as: sums of it stay exact.
    QCOMPARE(value, exact.toDouble());
}

// The second and third arguments decide the way a message takes: with 0 as the last one nothing is
// asked, and a second argument of -1 goes to the host, as a plain message or as an alert titled
// with the product name.
void tst_ScriptLibrary::msg()
{
    qv::test::ScriptedDialogs dialogs;
    QCOMPARE(run(QStringLiteral("return typeof qMsg('hola', 1, 0);")).toString(), QStringLiteral("undefined"));
    QCOMPARE(dialogs.asked().size(), 0);
    // Both answers must be in place before the script runs, because qMsg asks for them while it is
    // executing. They are used in order, Yes as 6 and No as 7, so 6 * 10 + 7 = 67.
    dialogs.answerMessage(QMessageBox::Yes);
    dialogs.answerMessage(QMessageBox::No);
    QCOMPARE(run(QStringLiteral("return qMsg('¿Seguro?', 0, 3) * 10 + qMsg('¿Otra?', 0, 3);")).toInt(), 67);
    QCOMPARE(run(QStringLiteral("return qMsg('aviso', -1, 0);")).toInt(), 0);
    QCOMPARE(run(QStringLiteral("return typeof qMsg('general', -1, -1);")).toString(), QStringLiteral("undefined"));
    QCOMPARE(m_host.calls, QStringList({QStringLiteral("message aviso"), QStringLiteral("alert Quorvel general 3")}));
}

// LabelNombre is a child of EditNombre and not of the form itself, so finding it shows that both
// functions look below the first level. Names match without regard to case, and index 1 is the
// nested label. A name not found or an index past the end gives null, while a negative index is an
// error.
void tst_ScriptLibrary::components()
{
    QObject form;
    form.setObjectName(QStringLiteral("FormX"));
    auto *a = new QObject(&form);
    a->setObjectName(QStringLiteral("EditNombre"));
    auto *b = new QObject(a);
    b->setObjectName(QStringLiteral("LabelNombre"));
    TQScript s;
    s.AddObject(QStringLiteral("Form"), &form);
    QVERIFY(s.CompileScript(QStringLiteral("t.fs"), QStringLiteral(
        "function F() { return qFindComponent(Form, 'labelnombre').objectName + ',' + (qFindComponent(Form, 'Nada') === null); }\n"
        "function G() { return qGetComponent(Form, 1).objectName + ',' + (qGetComponent(Form, 2) === null); }\n"
        "function H() { return qGetComponent(Form, -1); }\n")));
    QCOMPARE(s.ExecScript(QStringLiteral("F"), QString()).toString(), QStringLiteral("LabelNombre,true"));
    QCOMPARE(s.ExecScript(QStringLiteral("G"), QString()).toString(), QStringLiteral("LabelNombre,true"));
    QVERIFY_THROWS_EXCEPTION(ScriptError, s.ExecScript(QStringLiteral("H"), QString()));
}

// Cancelling gives an empty text and not the proposed value 'previo', so a script cannot tell it
// from an empty answer.
void tst_ScriptLibrary::inputBoxCancelled()
{
    qv::test::ScriptedDialogs dialogs;
    dialogs.answerInput(std::nullopt);
    dialogs.answerInput(QStringLiteral("escrito"));
    QCOMPARE(run(QStringLiteral("return '[' + qInputBox('Nombre', 'previo') + '][' + qInputBox('Nombre', '') + ']';")).toString(),
             QStringLiteral("[][escrito]"));
    QVERIFY(dialogs.asked().first().startsWith(QStringLiteral("Información")));
}

// A label without a picture gets a white canvas of its own size, 40 by 30. Colours are numbers
// with red in the lowest byte, so 255 is red and 16711680 is blue. Asking for the canvas again
// must give the same object, or the pen and brush set on the first would be lost.
void tst_ScriptLibrary::imageCanvasDrawsOnThePicture()
{
    QLabel picture;
    picture.resize(40, 30);
    TQScript s;
    s.AddObject(QStringLiteral("Imagen"), &picture);
    QVERIFY(s.CompileScript(QStringLiteral("t.fs"), QStringLiteral(
        "function D() { var c = qGetImageCanvas(Imagen);\n"
        "  c.Brush.Color = 255; c.Pen.Color = 16711680; c.Rectangle(10, 5, 30, 25);\n"
        "  c.Pen.Color = 65280; c.MoveTo(0, 29); c.LineTo(39, 29);\n"
        "  return c.Width + 'x' + c.Height + ':' + c.Pixel(20, 15) + ':' + (qGetImageCanvas(Imagen) === c); }\n"
        "function N() { return qGetImageCanvas(null); }\n")));
    QCOMPARE(s.ExecScript(QStringLiteral("D"), QString()).toString(), QStringLiteral("40x30:255:true"));
    // The control shows what was drawn: red inside, blue border, a green line, white elsewhere.
    const QImage shown = picture.pixmap().toImage();
    QCOMPARE(shown.pixelColor(20, 15), QColor(Qt::red));
    QCOMPARE(shown.pixelColor(10, 15), QColor(Qt::blue));
    QCOMPARE(shown.pixelColor(5, 29), QColor(Qt::green));
    QCOMPARE(shown.pixelColor(2, 2), QColor(Qt::white));
    QVERIFY_THROWS_EXCEPTION(ScriptError, s.ExecScript(QStringLiteral("N"), QString()));
}

// Without a certificate the host must not be asked at all, which the empty list of calls proves;
// the undefined result alone would not.
void tst_ScriptLibrary::signXmlWithoutCertificateDoesNothing()
{
    m_host.certificate = false;
    QCOMPARE(run(QStringLiteral("return typeof qSignXMLFile('a.xml', 'b.xml');")).toString(), QStringLiteral("undefined"));
    QVERIFY(m_host.calls.isEmpty());
    m_host.certificate = true;
    QCOMPARE(run(QStringLiteral("return qSignXMLFile('a.xml', 'b.xml');")).toString(), QString());
    QCOMPARE(m_host.calls, QStringList{QStringLiteral("sign a.xml b.xml")});
}

// The script gets the host's answer as 1 or 0. The second call leaves out the last argument, and
// the recorded 1 shows that the dialog is on by default.
void tst_ScriptLibrary::sendMailGivesTransportResult()
{
    m_host.mailResult = false;
    QCOMPARE(run(QStringLiteral("return qSendMail('a@b.es', 'Asunto', 'Cuerpo', '', false);")).toInt(), 0);
    m_host.mailResult = true;
    QCOMPARE(run(QStringLiteral("return qSendMail('a@b.es', 'Asunto', 'Cuerpo', '');")).toInt(), 1);
    QCOMPARE(m_host.calls, QStringList({QStringLiteral("mail a@b.es 0"), QStringLiteral("mail a@b.es 1")}));
}

// A cast hands back the object if its class fits and throws if not. A MemTable passes as
// TClientDataSet and as TDataSet, but a ClientDataSet does not pass as TFDMemTable. Neither data
// set is open, so the text is "Cds" followed by two times "false".
void tst_ScriptLibrary::classCastsCheckTheObject()
{
    qv::data::ClientDataSet cds;
    cds.setObjectName(QStringLiteral("Cds"));
    qv::data::MemTable mem;
    QObject plain;
    TQScript s;
    s.AddObject(QStringLiteral("Cds"), &cds);
    s.AddObject(QStringLiteral("Mem"), &mem);
    s.AddObject(QStringLiteral("Plain"), &plain);
    QVERIFY(s.CompileScript(QStringLiteral("t.fs"), QStringLiteral(
        "function A() { return TClientDataSet(Cds).Name + TClientDataSet(Mem).Active + TDataSet(Mem).Active; }\n"
        "function B() { return TFDMemTable(Cds); }\n"
        "function C() { return TClientDataSet(Plain); }\n")));
    QCOMPARE(s.ExecScript(QStringLiteral("A"), QString()).toString(), QStringLiteral("Cdsfalsefalse"));
    QVERIFY_THROWS_EXCEPTION(ScriptError, s.ExecScript(QStringLiteral("B"), QString()));
    QVERIFY_THROWS_EXCEPTION(ScriptError, s.ExecScript(QStringLiteral("C"), QString()));
}

// The target starts without any fields; the packet brings both the structure and the row, so
// FieldByName works only after qGetXMLData. The function must also return the same text that the
// target then gives as its XMLData.
void tst_ScriptLibrary::xmlData()
{
    qv::data::ClientDataSet source;
    source.addFieldDef({QStringLiteral("Nombre"), qv::data::FieldType::String, 20});
    source.createDataSet();
    source.append();
    source.setValue(QStringLiteral("Nombre"), QStringLiteral("Peña"));
    source.post();
    qv::data::ClientDataSet target;
    TQScript s;
    s.AddObject(QStringLiteral("Target"), &target);
    s.AddVariable(QStringLiteral("packet"), QStringLiteral("string"), source.xmlData());
    QVERIFY(s.CompileScript(QStringLiteral("t.fs"), QStringLiteral(
        "function A() { var x = qGetXMLData(Target, packet); return Target.FieldByName('Nombre').AsString + (x === Target.XMLData); }")));
    QCOMPARE(s.ExecScript(QStringLiteral("A"), QString()).toString(), QStringLiteral("Peñatrue"));
}

// Paragraphs of RTF come out separated by CR LF, and the one that closes the text adds no break at
// the end. The font table leaves no trace in the result. A text that is neither RTF nor HTML comes
// back unchanged, with its single LF.
void tst_ScriptLibrary::plainText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("plain");
    QTest::newRow("rtf paragraphs") << QStringLiteral("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 Uno\\par {\\b dos}\\par}")
                                    << QStringLiteral("Uno\r\ndos");
    QTest::newRow("rtf code page and unicode") << QStringLiteral("{\\rtf1\\ansi\\ansicpg1252 Canci\\'f3n de 5 \\u8364?\\tab fin}")
                                               << QStringLiteral("Canción de 5 €\tfin");
    QTest::newRow("rtf after blanks") << QStringLiteral("\r\n {\\rtf1 Hola}") << QStringLiteral("Hola");
    QTest::newRow("html") << QStringLiteral("<html><body><p><b>Hola</b> mundo</p></body></html>") << QStringLiteral("Hola mundo");
    QTest::newRow("plain") << QStringLiteral("Precio: 5 €\nIVA incluido") << QStringLiteral("Precio: 5 €\nIVA incluido");
}

// The text goes in as a script variable, as its backslashes and line breaks would be taken for
// escapes or break the literal inside the source.
void tst_ScriptLibrary::plainText()
{
    QFETCH(QString, text);
    QFETCH(QString, plain);
    TQScript s;
    s.AddVariable(QStringLiteral("texto"), QStringLiteral("string"), text);
    QVERIFY(s.CompileScript(QStringLiteral("t.fs"), QStringLiteral("function A() { return qGetPlainText(texto); }")));
    QCOMPARE(s.ExecScript(QStringLiteral("A"), QString()).toString(), plain);
}

// The first call passes a master and the second only null, so the answers true and false show that
// a script null arrives as a null pointer.
void tst_ScriptLibrary::saveLogHandsDataSets()
{
    qv::data::ClientDataSet master;
    TQScript s;
    s.AddObject(QStringLiteral("Master"), &master);
    QVERIFY(s.CompileScript(QStringLiteral("t.fs"), QStringLiteral(
        "function A() { return qSaveLog('Modificar', 'texto', Master, null, null) + ',' + qSaveLog('Borrar', '', null, null, null); }")));
    QCOMPARE(s.ExecScript(QStringLiteral("A"), QString()).toString(), QStringLiteral("true,false"));
    QCOMPARE(m_host.calls, QStringList({QStringLiteral("log Modificar with master"), QStringLiteral("log Borrar")}));
}

// Pairs each encoding name the library accepts with the one iconv uses for it.
void tst_ScriptLibrary::inetUrlDecodes_data()
{
    QTest::addColumn<QString>("encoding");
    QTest::addColumn<QByteArray>("iconvName");
    QTest::newRow("ANSI") << "ANSI" << QByteArray("WINDOWS-1252");
    QTest::newRow("UTF8") << "UTF8" << QByteArray("UTF-8");
    QTest::newRow("Unicode") << "Unicode" << QByteArray("UTF-16LE");
    QTest::newRow("UTF7") << "UTF7" << QByteArray("UTF-7");
    QTest::newRow("ASCII") << "ASCII" << QByteArray("ASCII");
}

// Encoded bytes go into the served folder, come back over HTTP, and must match twice: decoded as
// the returned text, and untouched as the saved copy. ASCII gets a text without accents, since
// iconv could not encode the other one.
void tst_ScriptLibrary::inetUrlDecodes()
{
    QFETCH(QString, encoding);
    QFETCH(QByteArray, iconvName);
    const QString text = encoding == u"ASCII" ? QStringLiteral("Factura 12, total 3.50 EUR")
                                              : QStringLiteral("Año 2025: «Peña» pagó 12,50 € — gracias");
    const QByteArray bytes = iconv(text.toUtf8(), iconvName.constData());
    QVERIFY(!bytes.isEmpty());
    const QString name = QStringLiteral("texto-") + encoding;
    QVERIFY(qv::test::writeFile(m_files.filePath(name), bytes));
    const QString saved = m_files.filePath(QStringLiteral("copia-") + encoding);
    QCOMPARE(run(QStringLiteral("return qGetInetURL('%1', '%2', '%3');").arg(url(QStringLiteral("/file/") + name), saved, encoding)).toString(),
             text);
    QCOMPARE(qv::test::readFile(saved), bytes);
    QVERIFY(m_host.busy > 0);
    // A missing page is a failed read: empty, and no file.
    QCOMPARE(run(QStringLiteral("return qGetInetURL('%1', '', '%2');").arg(url(QStringLiteral("/file/nada")), encoding)).toString(),
             QString());
}

// A scheme other than HTTP throws, unlike a missing page, which just reads as empty. The check
// must come before any reading: the first address names a local file that does exist on a usual
// Linux system.
void tst_ScriptLibrary::inetUrlRefusesOtherSchemes()
{
    QVERIFY_THROWS_EXCEPTION(ScriptError, run(QStringLiteral("return qGetInetURL('file:///etc/passwd', '', 'UTF8');")));
    QVERIFY_THROWS_EXCEPTION(ScriptError, run(QStringLiteral("return qGetInetURL('ftp://127.0.0.1/x', '', 'UTF8');")));
    // Bytes the named encoding cannot hold are an error, not a guess.
    QVERIFY(qv::test::writeFile(m_files.filePath(QStringLiteral("acentos")), QStringLiteral("Peña").toUtf8()));
    QVERIFY_THROWS_EXCEPTION(ScriptError, run(QStringLiteral("return qGetInetURL('%1', '', 'ASCII');").arg(url(QStringLiteral("/file/acentos")))));
}

// The result is 1 when the picture was loaded into the label and 0 when the page is missing; only
// a refused scheme throws. The uneven size of 3 by 2 shows that the label holds this very image.
void tst_ScriptLibrary::imageFromUrl()
{
    QImage image(3, 2, QImage::Format_RGB32);
    image.fill(Qt::red);
    QVERIFY(image.save(m_files.filePath(QStringLiteral("logo.png"))));
    QLabel label;
    TQScript s;
    s.AddObject(QStringLiteral("Imagen"), &label);
    QVERIFY(s.CompileScript(QStringLiteral("t.fs"), QStringLiteral("function A(u) { return qGetImageFromURL(u, Imagen); }")));
    QCOMPARE(s.ExecScript(QStringLiteral("A"), url(QStringLiteral("/file/logo.png"))), QVariant(1));
    QCOMPARE(label.pixmap().size(), QSize(3, 2));
    QCOMPARE(s.ExecScript(QStringLiteral("A"), url(QStringLiteral("/file/nada.png"))), QVariant(0));
    QVERIFY_THROWS_EXCEPTION(ScriptError, s.ExecScript(QStringLiteral("A"), QStringLiteral("file:///tmp/logo.png")));
}

void tst_ScriptLibrary::extFunctionOnlyFromProgramFolder()
{
    // The program folder holds the real extension; the data folder one answers -1 and must stay unloaded.
    QVERIFY(QFile::exists(QCoreApplication::applicationDirPath() + QStringLiteral("/libqext.so")));
    // Without this second copy the test would pass for the wrong reason, there being nothing in
    // the data folder to load by mistake.
    QVERIFY(QFile::exists(QCoreApplication::applicationDirPath() + QStringLiteral("/datafolder/libqext.so")));
    m_host.folder = QCoreApplication::applicationDirPath() + QStringLiteral("/datafolder");
    // The library counts UTF-16 units: 4 for "Suma" and 2 for "ñ€", so 4 * 1000 + 2 = 4002. Texts
    // passed as UTF-8 would give 4005.
    QCOMPARE(run(QStringLiteral("return qExtFunction('Suma', 'ñ€');")).toString(), QStringLiteral("4002"));
}

// The variable is removed first, as one inherited from the environment would switch commands on.
// The exception alone does not show that nothing ran, so the file that touch would have created is
// looked for as well.
void tst_ScriptLibrary::cmdExecOffByDefault()
{
    qunsetenv("QUORVEL_SCRIPTS_CMDEXEC");
    const QString marker = m_files.filePath(QStringLiteral("no-debe-existir"));
    QVERIFY_THROWS_EXCEPTION(ScriptError, run(QStringLiteral("return qCmdExec('/usr/bin/touch', '%1', '', 0, 'w');").arg(marker)));
    QVERIFY(!QFile::exists(marker));
}

// The parameter text is split at blanks with quotes respected, giving three arguments and so three
// files in the directory passed as the third argument. The files are listed right after the call,
// which therefore has to wait for the command to end.
void tst_ScriptLibrary::cmdExecWithoutShell()
{
    qputenv("QUORVEL_SCRIPTS_CMDEXEC", "1");
    QTemporaryDir dir;
    // Through a shell ";" would end the command and "$(...)" would run: here they are file names.
    const QVariant r = run(QStringLiteral("return qCmdExec('/usr/bin/touch', '\"a b\" ; $(id)', '%1', 1, 'esperar');").arg(dir.path()));
    // Removed before the first check, because a failed check returns from the test and would leave
    // commands enabled for the following ones.
    qunsetenv("QUORVEL_SCRIPTS_CMDEXEC");
    QVERIFY(!r.isValid());
    QStringList files = QDir(dir.path()).entryList(QDir::Files);
    // The order in which entries come back depends on the locale, so a plain sort by character
    // code makes it fixed: "$", then ";", then "a".
    files.sort();
    QCOMPARE(files, QStringList({QStringLiteral("$(id)"), QStringLiteral(";"), QStringLiteral("a b")}));
}

// The method is taken without regard to case. An empty or unknown one falls back to GET, and the
// body is sent even then.
void tst_ScriptLibrary::restMethodsAndBodies_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("sent");
    QTest::newRow("patch lower case") << "patch" << "PATCH";
    QTest::newRow("post") << "POST" << "POST";
    QTest::newRow("put") << "Put" << "PUT";
    QTest::newRow("delete") << "DELETE" << "DELETE";
    QTest::newRow("get with body") << "GET" << "GET";
    QTest::newRow("empty: get with body") << "" << "GET";
    QTest::newRow("unknown: get with body") << "HEAD" << "GET";
}

// The server answers with a JSON object describing the request it received. The library turns that
// into a table of one row, whose fields show what really went over the wire.
void tst_ScriptLibrary::restMethodsAndBodies()
{
    QFETCH(QString, method);
    QFETCH(QString, sent);
    const QString body = QStringLiteral("{\"nombre\": \"Peña\"}");
    const QVariant r = run(QStringLiteral("var t = qREST('%1', 'Api', '%2', '%3');\n"
                                          "return [t.FieldByName('method').AsString, t.FieldByName('body').AsString,"
                                          " t.FieldByName('contentType').AsString].join('|');")
                               .arg(url(QStringLiteral("/clientes")), method, body));
    QCOMPARE(r.toString(), sent + u'|' + body + QStringLiteral("|application/json"));
}

// Only 200 counts as success: 201 and 204 also give 0 instead of a table, although HTTP does not
// class them as errors.
void tst_ScriptLibrary::restStatusOtherThan200GivesZero_data()
{
    QTest::addColumn<int>("status");
    QTest::newRow("201") << 201;
    QTest::newRow("204") << 204;
    QTest::newRow("404") << 404;
    QTest::newRow("500") << 500;
}

void tst_ScriptLibrary::restStatusOtherThan200GivesZero()
{
    QFETCH(int, status);
    QCOMPARE(run(QStringLiteral("return qREST('%1', 'Api', 'POST', '{}');").arg(url(QStringLiteral("/status/%1").arg(status)))), QVariant(0));
    QCOMPARE(run(QStringLiteral("return qRESTGet('%1', 'Api');").arg(url(QStringLiteral("/status/%1").arg(status)))), QVariant(0));
    // The response still holds what arrived.
    auto *response = m_host.module.findChild<QObject *>(QStringLiteral("RESTResponseApi"));
    QVERIFY(response);
    QCOMPARE(response->property("StatusCode").toInt(), status);
}

// The fields are the union over all elements: extra appears only in the second one, yet the table
// has 5 columns and the first row reads it as empty. A JSON null becomes a null field, and a
// nested object is kept as compact JSON text.
void tst_ScriptLibrary::restArraysBecomeRows()
{
    QVERIFY(qv::test::writeFile(m_files.filePath(QStringLiteral("lista.json")), QStringLiteral(
        "[{\"id\": 1, \"nombre\": \"Peña\", \"activo\": true, \"saldo\": 12.5},"
        " {\"id\": 2, \"nombre\": \"Ruiz\", \"activo\": false, \"saldo\": null, \"extra\": {\"a\": [1]}}]").toUtf8()));
    const QVariant r = run(QStringLiteral(
        "var t = qRESTGet('%1', 'Lista'), out = [t.RecordCount, t.FieldCount];\n"
        "for (t.First(); !t.Eof; t.Next())\n"
        "  out.push(t.FieldByName('id').AsInteger + ':' + t.FieldByName('nombre').AsString + ':' + t.FieldByName('activo').AsBoolean"
        " + ':' + t.FieldByName('saldo').IsNull + ':' + t.FieldByName('extra').AsString);\n"
        "return out.join('|');").arg(url(QStringLiteral("/file/lista.json"))));
    QCOMPARE(r.toString(), QStringLiteral("2|5|1:Peña:true:false:|2:Ruiz:false:true:{\"a\":[1]}"));
}

// A definition is known by its name: calling again with 'Def' must give the same table object with
// new contents. Freeing it removes its objects from the host, and variables in scripts that still
// point to them must fail with an error from then on.
void tst_ScriptLibrary::restDefinitionReusedAndFreed()
{
    const QVariant r = run(QStringLiteral(
        "var a = qREST('%1', 'Def', 'POST', '{\"n\": 1}');\n"
        "var b = qRESTGet('%2', 'Def');\n"
        "return (a === b) + '|' + b.FieldByName('method').AsString + '|' + b.FieldByName('length').AsInteger;")
                               .arg(url(QStringLiteral("/uno")), url(QStringLiteral("/dos"))));
    // The second call reset the request: no method, no body left over from the first.
    QCOMPARE(r.toString(), QStringLiteral("true|GET|0"));
    int named = 0;
    for (QObject *child : m_host.module.children())
        named += child->objectName().endsWith(QLatin1String("Def"));
    // One definition consists of five objects, and the second call added none.
    QCOMPARE(named, 5);

    // One script object is kept for all the calls below, because t and root are script globals and
    // have to outlive the qRESTFree in between.
    TQScript s;
    QVERIFY(s.CompileScript(QStringLiteral("t.fs"), QStringLiteral(
        "var t = null, root = null;\n"
        "function Pedir(u) { t = qRESTGet(u, 'Def'); root = qRESTGetRoot('', 'Def'); return t.RecordCount + root.RecordCount; }\n"
        "function Liberar() { return qRESTFree('Def') + qRESTFree('NoExiste'); }\n"
        "function Usar() { return t.RecordCount; }\n"
        "function UsarRaiz() { return root.RecordCount; }\n")));
    // The answer is one object, so the table has 1 row; an empty path takes the whole document as
    // root and gives 1 more, 2 in all.
    QCOMPARE(s.ExecScript(QStringLiteral("Pedir"), url(QStringLiteral("/tres"))).toInt(), 2);
    // Freeing a name that was never created is no error and adds 0 like the other.
    QCOMPARE(s.ExecScript(QStringLiteral("Liberar"), QString()).toInt(), 0);
    for (QObject *child : m_host.module.children())
        QVERIFY(!child->objectName().endsWith(QLatin1String("Def")));
    QVERIFY_THROWS_EXCEPTION(ScriptError, s.ExecScript(QStringLiteral("Usar"), QString()));
    QVERIFY_THROWS_EXCEPTION(ScriptError, s.ExecScript(QStringLiteral("UsarRaiz"), QString()));
}

// The path goes down through nested objects, with dots between the names. The root is a separate
// table, so t keeps its single row with total 3 while l holds the three lines. A definition that
// was never created gives an empty table and not an error.
void tst_ScriptLibrary::restGetRoot()
{
    QVERIFY(qv::test::writeFile(m_files.filePath(QStringLiteral("anidado.json")), QStringLiteral(
        "{\"total\": 3, \"datos\": {\"lineas\": [{\"c\": \"a\"}, {\"c\": \"b\"}, {\"c\": \"c\"}]}}").toUtf8()));
    const QVariant r = run(QStringLiteral(
        "var t = qRESTGet('%1', 'Nido');\n"
        "var l = qRESTGetRoot('datos.lineas', 'Nido');\n"
        "var none = qRESTGetRoot('datos', 'NuncaCreada');\n"
        "l.Last();\n"
        "return t.RecordCount + '|' + t.FieldByName('total').AsInteger + '|' + l.RecordCount + '|' + l.FieldByName('c').AsString"
        " + '|' + none.RecordCount;").arg(url(QStringLiteral("/file/anidado.json"))));
    QCOMPARE(r.toString(), QStringLiteral("1|3|3|c|0"));
}

// These cases throw, whereas an HTTP status other than 200 just returns 0: no connection, an
// address that is not one, a definition name with characters it may not have, and a body that is
// broken JSON.
void tst_ScriptLibrary::restFailures()
{
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost));
    // Listening and closing again yields a port number that nobody is serving any more, so the
    // connection is refused at once.
    const quint16 closed = probe.serverPort();
    probe.close();
    QVERIFY_THROWS_EXCEPTION(ScriptError, run(QStringLiteral("return qRESTGet('http://127.0.0.1:%1/x', 'Api');").arg(closed)));
    QVERIFY_THROWS_EXCEPTION(ScriptError, run(QStringLiteral("return qRESTGet('no es una dirección', 'Api');")));
    QVERIFY_THROWS_EXCEPTION(ScriptError, run(QStringLiteral("return qRESTGet('%1', 'Mal nombre!');").arg(url(QStringLiteral("/x")))));
    QVERIFY(qv::test::writeFile(m_files.filePath(QStringLiteral("roto.json")), "[{\"a\": "));
    QVERIFY_THROWS_EXCEPTION(ScriptError, run(QStringLiteral("return qRESTGet('%1', 'Api');").arg(url(QStringLiteral("/file/roto.json")))));
}

// The function returns 0 while its window stays open, so the window is looked up afterwards among
// the top-level widgets. Its title is the object name of the data set and not the name Lineas that
// the script uses for it.
void tst_ScriptLibrary::debugQueryShowsRows()
{
    qv::data::ClientDataSet ds;
    ds.setObjectName(QStringLiteral("ClientDataSetDetalles"));
    ds.addFieldDef({QStringLiteral("Cantidad"), qv::data::FieldType::Float});
    ds.createDataSet();
    for (double v : {1.5, 2.0}) {
        ds.append();
        ds.setValue(QStringLiteral("Cantidad"), v);
        ds.post();
    }
    TQScript s;
    s.AddObject(QStringLiteral("Lineas"), &ds);
    QVERIFY(s.CompileScript(QStringLiteral("t.fs"), QStringLiteral("function A() { return qDebugQuery(Lineas); }")));
    QCOMPARE(s.ExecScript(QStringLiteral("A"), QString()), QVariant(0));
    QWidget *window = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->objectName() == QLatin1String("FormDebugQuery"))
            window = w;
    }
    QVERIFY(window);
    QCOMPARE(window->windowTitle(), QStringLiteral("ClientDataSetDetalles"));
    QVERIFY(window->windowFlags() & Qt::WindowStaysOnTopHint);
    auto *grid = window->findChild<QTableView *>();
    QCOMPARE(grid->model()->rowCount(), 2);
    // The grid shows the number with a decimal comma, so the value 1.5 reads as "1,5".
    QCOMPARE(grid->model()->index(0, 0).data().toString(), QStringLiteral("1,5"));
    // Closed here, while the data set it shows still exists.
    window->close();
}

QTEST_MAIN(tst_ScriptLibrary)
#include "tst_scriptlibrary.moc"
