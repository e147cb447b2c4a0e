/*
 * Tests the TQScript engine end to end: a script is compiled from text, its functions are run by
 * name with one text argument, and the returned value, the variables left behind or the
 * ScriptError raised is compared. Objects and variables are handed over before compiling, and
 * execution needs a successful compile first. Compile errors come back as false plus a message
 * box, while errors at run time arrive as exceptions. The tests share the process-wide GlobalUnit,
 * which is emptied before each one. The last part covers loading source from a database table and
 * the wording of messages under a translator.
 */
#include "core/script/entrypoints.h"
#include "core/script/tqscript.h"
#include "databackend.h"
#include "platform/data/clientdataset.h"
#include "platform/data/databaseerror.h"
#include "platform/data/query.h"
#include "platform/i18n/translate.h"
#include "platform/script/globalunit.h"
#include "support/scripteddialogs.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QTest>
#include <QThread>

using qv::script::ScriptError;

namespace {

// A lines dataset as a document editor holds it.
std::unique_ptr<qv::data::ClientDataSet> linesDataSet()
{
    // Two rows are posted, 2 x 10.5 and 3 x 1.25, and Importe is left unset so that a script can
    // fill it. The caller owns the dataset and must keep it alive while a script uses it, because
    // scripts are given only the bare pointer.
    auto ds = std::make_unique<qv::data::ClientDataSet>();
    ds->setObjectName(QStringLiteral("ClientDataSetDetalles"));
    ds->addFieldDef({QStringLiteral("Cantidad"), qv::data::FieldType::Float});
    ds->addFieldDef({QStringLiteral("Precio"), qv::data::FieldType::Float});
    ds->addFieldDef({QStringLiteral("Importe"), qv::data::FieldType::Float});
    ds->createDataSet();
    for (auto [cantidad, precio] : {std::pair{2.0, 10.5}, std::pair{3.0, 1.25}}) {
        ds->append();
        ds->setValue(QStringLiteral("Cantidad"), cantidad);
        ds->setValue(QStringLiteral("Precio"), precio);
        ds->post();
    }
    return ds;
}

} // namespace

// Qt Test finds the private slots through the meta-object and runs them as tests, except for the
// reserved names: init() runs before each test, and a slot ending in _data supplies the rows for
// the test of the same name.
class tst_TQScript : public QObject
{
    Q_OBJECT
private slots:
    // GlobalUnit is a singleton, so without this a function such as qDoble, registered by two
    // tests, would carry over from one to the next.
    void init() { qv::script::GlobalUnit::instance().clear(); }
    void entryPointArguments();
    void dataChangeReceivesExactArgument();
    void emptyArgumentCallsWithoutArguments();
    void functionNeedingArgumentFailsWithoutOne();
    void mainBlockRunsAndGivesZero();
    void syntaxErrorShowsLine();
    void runtimeErrorNamesLine();
    void notCompiledRaises();
    void unknownFunctionRaises();
    void variablesPersistBetweenCalls();
    void scriptReadsAndWritesDataSetFields();
    void dataLayerErrorBecomesScriptError();
    void freedDataSetRaisesScriptError();
    void clearScriptForgetsEverything();
    void globalUnitFunctionsAndObjectsVisible();
    void queriesWithParametersAndLocate();
    void endlessScriptIsStopped();
    void messagesInTheInterfaceLanguage();
    void timeInProgramFunctionsNotCounted();
    void loadSource_data();
    void loadSource();
};

void tst_TQScript::entryPointArguments()
{
    // The data change argument ends in a carriage return and line feed, and the form argument
    // below has no line ending. Scripts receive these texts verbatim, so spacing and endings are
    // part of the contract.
    QCOMPARE(qv::script::dataChangeArgument(QStringLiteral("ClientDataSetDetalles"), QStringLiteral("Cantidad")),
             QStringLiteral("DataSet=ClientDataSetDetalles, Field=Cantidad\r\n"));
    QCOMPARE(qv::script::formArgument(QStringLiteral("CLIENTES"), QStringLiteral("000012")),
             QStringLiteral("Tabla=CLIENTES, Clave=000012"));
}

void tst_TQScript::dataChangeReceivesExactArgument()
{
    TQScript s;
    QVERIFY(s.CompileScript(QStringLiteral("t.fs"),
                            QStringLiteral("var seen = null;\nfunction DataChange(arg) { seen = arg; return arg.length; }\n")));
    const QString arg = qv::script::dataChangeArgument(QStringLiteral("ClientDataSetDetalles"), QStringLiteral("Cantidad"));
    // The script's length and QString::size() both count UTF-16 units, so equality shows that
    // nothing was trimmed on the way, the trailing line break included.
    QCOMPARE(s.ExecScript(QStringLiteral("DataChange"), arg).toInt(), arg.size());
    QCOMPARE(s.GetVariable(QStringLiteral("seen")).toString(), QStringLiteral("DataSet=ClientDataSetDetalles, Field=Cantidad\r\n"));
}

void tst_TQScript::emptyArgumentCallsWithoutArguments()
{
    TQScript s;
    QVERIFY(s.CompileScript(QStringLiteral("t.fs"), QStringLiteral("function SeleccionarProducto() { return arguments.length; }")));
    // A null text means a call with no arguments at all, not a call with one empty string, so
    // arguments.length is 0 rather than 1.
    QCOMPARE(s.ExecScript(QStringLiteral("SeleccionarProducto"), QString()).toInt(), 0);
}

void tst_TQScript::functionNeedingArgumentFailsWithoutOne()
{
    TQScript s;
    QVERIFY(s.CompileScript(QStringLiteral("t.fs"), QStringLiteral("function SeleccionarTercero(campo) { return campo; }")));
    QCOMPARE(s.ExecScript(QStringLiteral("SeleccionarTercero"), QStringLiteral("ID_CLIENTES")).toString(), QStringLiteral("ID_CLIENTES"));
    // The function declares one parameter, so calling it without an argument is refused. Plain
    // JavaScript would have run it with campo undefined.
    QVERIFY_THROWS_EXCEPTION(ScriptError, s.ExecScript(QStringLiteral("SeleccionarTercero"), QString()));
}

void tst_TQScript::mainBlockRunsAndGivesZero()
{
    TQScript s;
    QVERIFY(s.CompileScript(QStringLiteral("t.fs"), QStringLiteral("var runs = 0;\nfunction Main() { runs++; return 'x'; }")));
    // Empty function name runs the script's Main. Its own return value 'x' is dropped and the
    // result is the integer 0.
    QCOMPARE(s.ExecScript(QString(), QString()), QVariant(0));
    QCOMPARE(s.ExecScript(QString(), QString()), QVariant(0));
    // The counter reaches 2 because both calls ran in the same script state; the top-level "runs =
    // 0" was not executed again between them.
    QCOMPARE(s.GetVariable(QStringLiteral("runs")).toInt(), 2);

    TQScript withoutMain;
    QVERIFY(withoutMain.CompileScript(QStringLiteral("t.fs"), QStringLiteral("var a = 1;")));
    // A script with no Main is accepted too: running its main block gives 0 instead of raising the
    // error an unknown function name would.
    QCOMPARE(withoutMain.ExecScript(QString(), QString()), QVariant(0));
}

void tst_TQScript::syntaxErrorShowsLine()
{
    qv::test::ScriptedDialogs dialogs;
    // The answer has to be queued before compiling, since the compile error is shown in a message
    // box while CompileScript is still running.
    dialogs.answerMessage(QMessageBox::Ok);
    TQScript s;
    QString source;
    for (int i = 1; i <= 11; ++i)
        source += QStringLiteral("var v%1 = %1;\n").arg(i);
    source += QStringLiteral("    v1 = (2 +* 3;\n");
    QVERIFY(!s.CompileScript(QStringLiteral("f.25.fs"), source));
    QVERIFY(!s.isCompiled());
    QCOMPARE(dialogs.asked().size(), 1);
    QVERIFY2(dialogs.asked().first().endsWith(QStringLiteral(": f.25.fs, línea 12")), qPrintable(dialogs.asked().first()));
    QVERIFY2(dialogs.asked().first().contains(QStringLiteral("SyntaxError")), qPrintable(dialogs.asked().first()));
    // A failed compile leaves nothing to run, so execution raises just as it does on a script that
    // was never compiled.
    QVERIFY_THROWS_EXCEPTION(ScriptError, s.ExecScript(QStringLiteral("DataChange"), QStringLiteral("x")));
}

void tst_TQScript::runtimeErrorNamesLine()
{
    TQScript s;
    QVERIFY(s.CompileScript(QStringLiteral("t.fs"), QStringLiteral("function FormShow(a) {\n  var x = 1;\n  return noExiste.y;\n}")));
    try {
        s.ExecScript(QStringLiteral("FormShow"), QStringLiteral("Tabla=CLIENTES, Clave=1"));
        // QFAIL is reached only if the call returned normally; it ends the test there, so the
        // checks in the catch block cannot be skipped unnoticed.
        QFAIL("no error");
    } catch (const ScriptError &e) {
        QCOMPARE(e.line(), 3);
        QVERIFY2(e.message().contains(QStringLiteral("noExiste")), qPrintable(e.message()));
        QVERIFY2(e.message().startsWith(QStringLiteral("t.fs: ")), qPrintable(e.message()));
    }
    // A thrown text is an error too, not a result.
    QVERIFY(s.CompileScript(QStringLiteral("t.fs"), QStringLiteral("function FormCloseQuery(a) { throw 'No se puede cerrar'; }")));
    try {
        s.ExecScript(QStringLiteral("FormCloseQuery"), QStringLiteral("x"));
        QFAIL("no error");
    } catch (const ScriptError &e) {
        QVERIFY(e.message().contains(QStringLiteral("No se puede cerrar")));
    }
}

void tst_TQScript::notCompiledRaises()
{
    TQScript s;
    QVERIFY_THROWS_EXCEPTION(ScriptError, s.ExecScript(QString(), QString()));
}

void tst_TQScript::unknownFunctionRaises()
{
    TQScript s;
    QVERIFY(s.CompileScript(QStringLiteral("t.fs"), QStringLiteral("var DataChange = 3;")));
    QVERIFY_THROWS_EXCEPTION(ScriptError, s.ExecScript(QStringLiteral("FormShow"), QStringLiteral("x")));
    // DataChange exists here but holds the number 3, so finding the name is not enough: it must
    // also be callable.
    QVERIFY_THROWS_EXCEPTION(ScriptError, s.ExecScript(QStringLiteral("DataChange"), QStringLiteral("x")));
}

void tst_TQScript::variablesPersistBetweenCalls()
{
    TQScript s;
    // The initial value is text but the declared type is integer, so it must be converted on the
    // way in. Two calls then give 5 + 1 = 6 and 7; had it stayed text, JavaScript would have
    // joined it to "51" and then "511".
    s.AddVariable(QStringLiteral("nVeces"), QStringLiteral("integer"), QStringLiteral("5"));
    // The opposite conversion: the number 12 declared as string must be seen by the script as a
    // string.
    s.AddVariable(QStringLiteral("sNombre"), QStringLiteral("string"), 12);
    QVERIFY(s.CompileScript(QStringLiteral("t.fs"),
                            QStringLiteral("function DataChange(a) { nVeces = nVeces + 1; return typeof sNombre; }")));
    QCOMPARE(s.ExecScript(QStringLiteral("DataChange"), QStringLiteral("a")).toString(), QStringLiteral("string"));
    s.ExecScript(QStringLiteral("DataChange"), QStringLiteral("a"));
    QCOMPARE(s.GetVariable(QStringLiteral("nVeces")).toInt(), 7);
    // An undeclared name gives an invalid QVariant and raises nothing, so callers can tell it from
    // a variable that has a value.
    QVERIFY(!s.GetVariable(QStringLiteral("noDeclarada")).isValid());
}

void tst_TQScript::scriptReadsAndWritesDataSetFields()
{
    auto lines = linesDataSet();
    TQScript s;
    // Registering under the object name lets the script use ClientDataSetDetalles as a global. The
    // dataset is declared before the script, so it is destroyed after it.
    s.AddObject(lines->objectName(), lines.get());
    QVERIFY(s.CompileScript(QStringLiteral("t.fs"), QStringLiteral(R"(
function DataChange(arg) {
  var ds = ClientDataSetDetalles, total = 0;
  ds.First();
  while (!ds.Eof) {
    ds.Edit();
    ds.FieldByName('Importe').AsFloat = ds.FieldByName('cantidad').AsFloat * ds.FieldByName('Precio').Value;
    ds.Post();
    total += ds.FieldByName('Importe').AsFloat;
    ds.Next();
  }
  return total;
})")));
    // The script asks for 'cantidad' in lower case, so field lookup must ignore case. The rows
    // give 2 x 10.5 = 21 and 3 x 1.25 = 3.75, so the total is 24.75.
    QCOMPARE(s.ExecScript(QStringLiteral("DataChange"), QStringLiteral("x")).toDouble(), 2 * 10.5 + 3 * 1.25);
    lines->first();
    // Read back from C++, the values prove that the script's Edit and Post changed the caller's
    // dataset and not a copy.
    QCOMPARE(lines->value(QStringLiteral("Importe")).toDouble(), 21.0);
    lines->last();
    QCOMPARE(lines->value(QStringLiteral("Importe")).toDouble(), 3.75);
}

void tst_TQScript::dataLayerErrorBecomesScriptError()
{
    auto lines = linesDataSet();
    TQScript s;
    s.AddObject(QStringLiteral("Lineas"), lines.get());
    QVERIFY(s.CompileScript(QStringLiteral("t.fs"), QStringLiteral(
        "function A() { return Lineas.FieldByName('NoExiste').AsFloat; }\n"
        "function B() { Lineas.FieldByName('Precio').AsFloat = 3; }\n"
        "function C() { try { Lineas.FieldByName('NoExiste'); } catch (e) { return 'cogido: ' + e.message; } }\n")));
    QVERIFY_THROWS_EXCEPTION(ScriptError, s.ExecScript(QStringLiteral("A"), QString()));
    // Writing outside edit mode is refused by the dataset, and the script hears it.
    QVERIFY_THROWS_EXCEPTION(ScriptError, s.ExecScript(QStringLiteral("B"), QString()));
    // The same failure can be caught inside the script as an ordinary exception with a message;
    // only when it is left uncaught does it reach C++ as ScriptError.
    QVERIFY(s.ExecScript(QStringLiteral("C"), QString()).toString().startsWith(QStringLiteral("cogido: ")));
}

void tst_TQScript::freedDataSetRaisesScriptError()
{
    auto lines = linesDataSet();
    TQScript s;
    s.AddObject(QStringLiteral("Lineas"), lines.get());
    QVERIFY(s.CompileScript(QStringLiteral("t.fs"), QStringLiteral(
        "var campo = null;\n"
        "function Guardar() { campo = Lineas.FieldByName('Precio'); return Lineas.RecordCount; }\n"
        "function Usar() { return Lineas.RecordCount; }\n"
        "function UsarCampo() { return campo.AsFloat; }\n")));
    // This call also stores a field object in campo. Its result must be checked, because if campo
    // were still null, UsarCampo would raise for that reason and prove nothing about the freed
    // dataset.
    QCOMPARE(s.ExecScript(QStringLiteral("Guardar"), QString()).toInt(), 2);
    // Destroys the dataset while the script still refers to it twice, by its global name and
    // through the kept field. Both uses must raise an error rather than touch freed memory.
    lines.reset();
    QVERIFY_THROWS_EXCEPTION(ScriptError, s.ExecScript(QStringLiteral("Usar"), QString()));
    QVERIFY_THROWS_EXCEPTION(ScriptError, s.ExecScript(QStringLiteral("UsarCampo"), QString()));
}

void tst_TQScript::clearScriptForgetsEverything()
{
    auto lines = linesDataSet();
    TQScript s;
    s.AddObject(QStringLiteral("Lineas"), lines.get());
    s.AddVariable(QStringLiteral("v"), QStringLiteral("integer"), 1);
    QVERIFY(s.CompileScript(QStringLiteral("t.fs"), QStringLiteral("function F(a) { return 1; }")));
    s.ClearScript();
    QVERIFY(!s.isCompiled());
    QVERIFY(s.CompileScript(QStringLiteral("u.fs"),
                            QStringLiteral("function G() { return typeof F + typeof Lineas + typeof v; }")));
    // typeof on an undeclared name gives 'undefined' instead of raising, so the joined text shows
    // that the old function, the object and the variable are all gone.
    QCOMPARE(s.ExecScript(QStringLiteral("G"), QString()).toString(), QStringLiteral("undefinedundefinedundefined"));
}

void tst_TQScript::globalUnitFunctionsAndObjectsVisible()
{
    auto lines = linesDataSet();
    auto &unit = qv::script::GlobalUnit::instance();
    // The function is declared by a signature text carrying its name, parameter and types, and the
    // callback receives the arguments as a list.
    unit.registerFunction(QStringLiteral("function qDoble(n: integer): integer"),
                          [](const QVariantList &a) { return a[0].toInt() * 2; });
    unit.registerObject(QStringLiteral("QueryLineas"), lines.get());
    TQScript s;
    QVERIFY(s.CompileScript(QStringLiteral("t.fs"), QStringLiteral("function F() { return qDoble(QueryLineas.RecordCount); }")));
    // The script was given nothing of its own: both names come from the global unit. The dataset
    // has two rows, and doubling gives 4.
    QCOMPARE(s.ExecScript(QStringLiteral("F"), QString()).toInt(), 4);
}

void tst_TQScript::queriesWithParametersAndLocate()
{
    qv::test::DataBackend b(QStringLiteral("sqlite"));
    auto db = b.connect();
    db->execSQL(QStringLiteral("CREATE TABLE PAISES (ID_PAISES VARCHAR(2), Nombre VARCHAR(40))"));
    for (const auto &[id, nombre] : {std::pair{"ES", "España"}, std::pair{"FR", "Francia"}, std::pair{"PT", "Portugal"}})
        db->execSQL(QStringLiteral("INSERT INTO PAISES VALUES (:i, :n)"),
                    {{QStringLiteral("i"), QString::fromUtf8(id)}, {QStringLiteral("n"), QString::fromUtf8(nombre)}});
    // The query uses the connection, so it is declared after it and destroyed before it.
    qv::data::Query q(db.get());
    TQScript s;
    s.AddObject(QStringLiteral("Q"), &q);
    QVERIFY(s.CompileScript(QStringLiteral("t.fs"), QStringLiteral(
        "function F() {\n"
        "  Q.SQL = \"SELECT * FROM PAISES WHERE Nombre <> :Nombre ORDER BY ID_PAISES\";\n"
        "  Q.ParamByName('Nombre').Value = \"Francia\";\n"
        "  Q.Open();\n"
        "  var n = Q.RecordCount;\n"
        "  var found = Q.Locate('ID_PAISES;Nombre', ['PT', 'portugal'], true);\n"
        "  var missing = Q.Locate('ID_PAISES', 'FR');\n"
        "  return n + '|' + found + '|' + Q.FieldByName('Nombre').AsString + '|' + missing + '|' + Q.SQL.length;\n"
        "}")));
    const QString sql = QStringLiteral("SELECT * FROM PAISES WHERE Nombre <> :Nombre ORDER BY ID_PAISES");
    // Leaving out Francia keeps two rows. The first Locate matches two fields, and its third
    // argument lets 'portugal' find Portugal. The second finds nothing and must leave the cursor
    // where it was, as Nombre is read after it. The SQL length shows that the text reads back with
    // :Nombre still in place.
    QCOMPARE(s.ExecScript(QStringLiteral("F"), QString()).toString(), QStringLiteral("2|true|Portugal|false|%1").arg(sql.size()));
}

void tst_TQScript::endlessScriptIsStopped()
{
    // The limit of 300 ms is set only around the constructor, so it is the constructor that must
    // pick it up; removing it at once keeps it from the other tests.
    qputenv("QUORVEL_SCRIPTS_TIMEOUTMS", "300");
    TQScript s;
    qunsetenv("QUORVEL_SCRIPTS_TIMEOUTMS");
    QVERIFY(s.CompileScript(QStringLiteral("t.fs"), QStringLiteral(
        "function F() { try { while (true) {} } catch (e) { return 'tragado'; } }\nfunction G() { return 7; }")));
    QElapsedTimer t;
    t.start();
    try {
        s.ExecScript(QStringLiteral("F"), QString());
        // The script wraps its loop in a catch. If that could swallow the stop, F would return
        // 'tragado' and the test would end here.
        QFAIL("the loop ended by itself");
    } catch (const ScriptError &e) {
        QVERIFY2(e.message().contains(QStringLiteral("se detuvo")), qPrintable(e.message()));
    }
    // A loose bound, far above the 300 ms limit, so that a slow machine does not fail the test.
    QVERIFY(t.elapsed() < 5000);
    // The script stays usable.
    QCOMPARE(s.ExecScript(QStringLiteral("G"), QString()).toInt(), 7);
}

void tst_TQScript::timeInProgramFunctionsNotCounted()
{
    qv::script::GlobalUnit::instance().registerFunction(QStringLiteral("function qEspera(nMs: integer): integer"),
        [](const QVariantList &a) {
            QThread::msleep(ulong(a[0].toInt()));
            return QVariant(1);
        });
    qputenv("QUORVEL_SCRIPTS_TIMEOUTMS", "300");
    TQScript s;
    qunsetenv("QUORVEL_SCRIPTS_TIMEOUTMS");
    QVERIFY(s.CompileScript(QStringLiteral("t.fs"), QStringLiteral("function F() { return qEspera(400) + qEspera(400); }")));
    // The two waits add up to 800 ms, and each alone exceeds the 300 ms limit, yet the script must
    // finish with 1 + 1 = 2: time spent inside a registered function does not count as script
    // time.
    QCOMPARE(s.ExecScript(QStringLiteral("F"), QString()).toInt(), 2);
}

void tst_TQScript::loadSource_data()
{
    qv::test::addBackendColumn();
    // One row per backend, so loadSource runs once for each and the row name tells which one
    // failed.
    for (const QString &b : qv::test::backends())
        QTest::newRow(qPrintable(b)) << b;
}

void tst_TQScript::loadSource()
{
    QFETCH(QString, backend);
    QV_REQUIRE_BACKEND(backend);
    qv::test::DataBackend b(backend);
    auto db = b.connect();
    // The identity column and the long text type are spelled differently by each database, so both
    // come from the connection's dialect.
    db->execSQL(QStringLiteral("CREATE TABLE SCRIPTS (") + QStringLiteral("ID_SCRIPTS ") + db->dialect().identityColumn()
                + QStringLiteral(", Nombre VARCHAR(255), Script ") + db->dialect().typeName(qv::data::FieldType::Memo) + u')');
    // The line breaks and the characters outside ASCII must survive the trip through the text
    // column unchanged.
    const QString source = QStringLiteral("function DataChange(a) {\n  return 'ñ€';\n}\n");
    db->execSQL(QStringLiteral("INSERT INTO SCRIPTS (Nombre, Script) VALUES (:n, :s)"),
                {{QStringLiteral("n"), QStringLiteral("f.25.fs")}, {QStringLiteral("s"), source}});
    QCOMPARE(TQScript::LoadSource(*db, QStringLiteral("f.25.fs")), std::optional<QString>(source));
    // The name is compared as a plain value. Pasted into the SQL text, it would make the condition
    // true for every row and return the stored script instead of nothing.
    QCOMPARE(TQScript::LoadSource(*db, QStringLiteral("' OR 1=1 --")), std::nullopt);
    QCOMPARE(TQScript::LoadSource(*db, QStringLiteral("FormListClientes.fs")), std::nullopt);
}

void tst_TQScript::messagesInTheInterfaceLanguage()
{
    // The templates are looked up before their values are filled in: a filled text finds no row.
    const QHash<QString, QString> english = {
        {QStringLiteral("%1 (línea %2)"), QStringLiteral("%1 (line %2)")},
        {QStringLiteral("La función %1 necesita %2 argumento(s) y se llamó con %3."),
         QStringLiteral("The function %1 needs %2 argument(s) and was called with %3.")},
        {QStringLiteral("%1: el argumento %2 (%3) debe ser un número entero."),
         QStringLiteral("%1: the argument %2 (%3) must be a whole number.")},
    };
    // Text without a translation is returned unchanged. The table is captured by reference, so the
    // translator must not outlive it.
    qv::i18n::setTranslator([&english](const QString &text) { return english.value(text, text); });
    // A failed check returns from the test early, so the reset is tied to the scope. Being
    // declared after the table, the guard runs before the table is destroyed.
    const auto restore = qScopeGuard([] { qv::i18n::setTranslator({}); });
    qv::script::GlobalUnit::instance().registerFunction(QStringLiteral("function qDoble(n: integer): integer"),
                                                        [](const QVariantList &a) { return a[0].toInt() * 2; });
    TQScript s;
    QVERIFY(s.CompileScript(QStringLiteral("t.fs"), QStringLiteral("function F(a) { return a; }\n"
                                                                   "function G() {\n  return qDoble('doce');\n}\n"
                                                                   "function H() {\n  throw new Error('Falta NIF');\n}")));
    try {
        s.ExecScript(QStringLiteral("F"), QString());
        QFAIL("no error");
    } catch (const ScriptError &e) {
        // The call is refused before F starts, so there is no script line to report and the
        // message has only the file name in front.
        QCOMPARE(e.message(), QStringLiteral("t.fs: The function F needs 1 argument(s) and was called with 0."));
    }
    try {
        s.ExecScript(QStringLiteral("G"), QString());
        QFAIL("no error");
    } catch (const ScriptError &e) {
        // The line is the script's call, not the library's.
        QCOMPARE(e.message(), QStringLiteral("t.fs: qDoble: the argument n (integer) must be a whole number. (line 3)"));
    }
    try {
        s.ExecScript(QStringLiteral("H"), QString());
        QFAIL("no error");
    } catch (const ScriptError &e) {
        // The script's own text is not in the table and passes through as written, while the line
        // suffix added around it is translated.
        QCOMPARE(e.message(), QStringLiteral("t.fs: Falta NIF (line 6)"));
    }
}

// The Q_OBJECT class is declared in a source file, so its generated moc code has to be included
// here, after the class.
QTEST_MAIN(tst_TQScript)
#include "tst_tqscript.moc"
