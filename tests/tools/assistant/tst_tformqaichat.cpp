/*
 * Runs the assistant window over a small SQLite database and a local page, and checks both ends of
 * their conversation. init() builds the database and a temporary folder, open() puts a window over
 * them, and the tests then work the page through evaluate() and read what the window sent it from
 * the scriptSent spy. Requests travel by chrome.webview.postMessage, or straight through
 * WebMessageReceived when a test has to choose the origin. Replies pass through the browser's
 * event loop, so the tests wait for a script or a page value before they compare.
 */
#include "databackend.h"
#include "webenginetest.h"

#include "platform/ini/inifile.h"
#include "tools/assistant/tformqaichat.h"

#include <QDir>
#include <QJsonArray>
#include <QLabel>
#include <QPointer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWebEnginePage>
#include <QWebEngineView>

using qv::test::DataBackend;

class tst_TFormQAIChat : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void pageGetsSchemaAndRows();
    void messagesFromElsewhereAreIgnored();
    void refusedQueryGetsNoRows();
    void reloadSendsSchemaAgain();
    void withoutAddressSaysSo();
    void downloadsStayInTheirFolder();
    void closingRecordsIt();

private:
    // Returns an invalid QVariant, after a warning, when the page has not answered in ten seconds.
    QVariant evaluate(const QString &script);
    // Gives the last recorded script that contains the marker, or an empty string when none
    // arrives in twenty seconds.
    QString waitForScript(const QString &marker);
    TFormQAIChat *open();

    std::unique_ptr<DataBackend> m_db;
    std::unique_ptr<qv::data::Connection> m_connection;
    std::unique_ptr<QTemporaryDir> m_dir;
    // Null in a test that never calls open(); cleanup() may delete it all the same.
    QPointer<TFormQAIChat> m_window;
    std::unique_ptr<QSignalSpy> m_scripts;
};

void tst_TFormQAIChat::init()
{
    m_db = std::make_unique<DataBackend>(QStringLiteral("sqlite"));
    m_connection = m_db->connect();
    m_connection->execSQL(QStringLiteral("CREATE TABLE CLIENTES (Id INTEGER PRIMARY KEY, Nombre VARCHAR(40))"));
    m_connection->execSQL(QStringLiteral("CREATE TABLE USUARIOS (Id INTEGER PRIMARY KEY, Nombre VARCHAR(40), Clave VARCHAR(40))"));
    // The clef lies outside the 16-bit range and takes two UTF-16 units, so this name also tries
    // surrogate pairs.
    m_connection->execSQL(QStringLiteral("INSERT INTO CLIENTES (Id, Nombre) VALUES (1, 'Peña'), (2, 'Núñez 𝄞')"));
    m_dir = std::make_unique<QTemporaryDir>();
}

void tst_TFormQAIChat::cleanup()
{
    // Goes from user to used: the spy watches the window, the window holds a bare pointer to the
    // connection, and the connection comes from the backend. Another order would leave one of them
    // pointing at something already destroyed.
    m_scripts.reset();
    delete m_window;
    m_connection.reset();
    m_db.reset();
}

TFormQAIChat *tst_TFormQAIChat::open()
{
    qv::assistant::AssistantSetup setup;
    setup.connection = m_connection.get();
    setup.dataFolder = m_dir->filePath(QStringLiteral("datos"));
    // Only the data folder is made here. The downloads folder is merely named, and
    // downloadsStayInTheirFolder needs it to exist once a target has been asked for.
    QDir().mkpath(setup.dataFolder);
    setup.page = QUrl::fromLocalFile(QStringLiteral(SRCDIR "/assistant_page.html"));
    setup.downloads = m_dir->filePath(QStringLiteral("descargas"));
    m_window = new TFormQAIChat(setup);
    // Without this, close() would destroy the window; here cleanup() does it, and closingRecordsIt
    // can close it freely.
    m_window->setAttribute(Qt::WA_DeleteOnClose, false);
    // Attached before control returns to the event loop, so scripts sent while the page loads are
    // counted from the first.
    m_scripts = std::make_unique<QSignalSpy>(m_window.data(), &TFormQAIChat::scriptSent);
    m_window->show();
    return m_window;
}

QVariant tst_TFormQAIChat::evaluate(const QString &script)
{
    QVariant result;
    bool done = false;
    // The value comes back later through the callback, so the wait below keeps events running
    // until done is set.
    m_window->HTML->page()->runJavaScript(script, [&](const QVariant &v) {
        result = v;
        done = true;
    });
    if (!QTest::qWaitFor([&] { return done; }, 10000))
        qWarning("script did not return: %s", qPrintable(script));
    return result;
}

QString tst_TFormQAIChat::waitForScript(const QString &marker)
{
    QString found;
    QTest::qWaitFor([&] {
        for (const QList<QVariant> &call : std::as_const(*m_scripts))
            if (call.at(0).toString().contains(marker))
                found = call.at(0).toString();
        return !found.isEmpty();
    }, 20000);
    return found;
}

void tst_TFormQAIChat::pageGetsSchemaAndRows()
{
    open();
    QCOMPARE(m_window->windowTitle(), QStringLiteral("IA BETA"));
    QVERIFY(m_window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    const QString schema = waitForScript(QStringLiteral("qSetSchema"));
    QVERIFY(schema.startsWith(QLatin1String("window.qSQL=null; ajaxRequest(MainForm.form, 'qSetSchema', [  'DS=' + encodeURIComponent(\"")));
    // Plain ASCII without control characters: a raw line break or an accented letter in the script
    // would fail here.
    for (const QChar c : schema)
        QVERIFY(c.unicode() >= 32 && c.unicode() <= 127);
    // The page keeps the calls it gets in received; one entry means the schema alone has arrived.
    QVERIFY(QTest::qWaitFor([&] { return evaluate(QStringLiteral("received.length")).toInt() == 1; }, 10000));
    const QString columns = evaluate(QStringLiteral("JSON.stringify(received[0].ds.rows)")).toString();
    // The table and its harmless column have to be present, so the missing Clave below shows that
    // one column is left out and not the whole table.
    QVERIFY2(columns.contains(QLatin1String("[\"USUARIOS\",\"Nombre\"")), qPrintable(columns));
    QVERIFY(!columns.contains(QLatin1String("Clave")));

    // The event name in capitals and an escaped line break, as the page sends them.
    evaluate(QStringLiteral("chrome.webview.postMessage({event: 'QEXECSQL', SQL: 'SELECT Nombre FROM CLIENTES\\\\nORDER BY Id'})"));
    QVERIFY(!waitForScript(QStringLiteral("qSetDataSet")).isEmpty());
    QVERIFY(QTest::qWaitFor([&] { return evaluate(QStringLiteral("received.length")).toInt() == 2; }, 10000));
    QCOMPARE(evaluate(QStringLiteral("received[1].name")).toString(), QStringLiteral("qSetDataSet"));
    QCOMPARE(evaluate(QStringLiteral("received[1].ds.rows[0][0]")).toString(), QStringLiteral("Peña"));
    // The name comes back whole only if both halves of the surrogate pair survive the encoding and
    // the page's decoding.
    QCOMPARE(evaluate(QStringLiteral("received[1].ds.rows[1][0]")).toString(), QStringLiteral("Núñez 𝄞"));
}

void tst_TFormQAIChat::messagesFromElsewhereAreIgnored()
{
    open();
    QVERIFY(!waitForScript(QStringLiteral("qSetSchema")).isEmpty());
    // The child frame has no channel of its own and cannot reach its parent's.
    QVERIFY(QTest::qWaitFor([&] { return !evaluate(QStringLiteral("childReport")).isNull(); }, 10000));
    QCOMPARE(evaluate(QStringLiteral("childReport")).toString(), QStringLiteral("sin canal"));
    const QString request = QStringLiteral("{\"event\":\"qExecSQL\",\"SQL\":\"SELECT Id FROM CLIENTES\"}");
    // Calling the slot directly lets the test set the origin. The same request is answered at the
    // end when it comes from the page's own address, so the origin alone makes the difference.
    m_window->WebMessageReceived(request, QUrl(QStringLiteral("about:srcdoc")));
    m_window->WebMessageReceived(request, QUrl(QStringLiteral("https://otro.example/asistente")));
    // A posted string and an unknown event are not requests either.
    evaluate(QStringLiteral("chrome.webview.postMessage('SELECT Id FROM CLIENTES')"));
    evaluate(QStringLiteral("chrome.webview.postMessage({event: 'otro', SQL: 'SELECT Id FROM CLIENTES'})"));
    // There is no event to wait for when nothing should happen, so a fixed pause gives the posted
    // messages time to arrive.
    QTest::qWait(500);
    // The one script is still the schema.
    QCOMPARE(m_scripts->size(), 1);
    // The page itself is still heard.
    m_window->WebMessageReceived(request, m_window->HTML->page()->url());
    // Compared without waiting, so the slot has to send its script before it returns.
    QCOMPARE(m_scripts->size(), 2);
}

void tst_TFormQAIChat::refusedQueryGetsNoRows()
{
    open();
    QVERIFY(!waitForScript(QStringLiteral("qSetSchema")).isEmpty());
    // Two statements in one request: a harmless SELECT in front must not carry the DELETE along.
    evaluate(QStringLiteral("chrome.webview.postMessage({event: 'qExecSQL', SQL: 'SELECT 1; DELETE FROM CLIENTES'})"));
    QVERIFY(QTest::qWaitFor([&] { return m_scripts->size() == 2; }, 10000));
    // A refusal is still answered: the script resets window.qSQL and carries no data set.
    QCOMPARE(m_scripts->last().at(0).toString(), QStringLiteral("window.qSQL=null;"));
    QCOMPARE(m_connection->selectValue(QStringLiteral("SELECT COUNT(*) FROM CLIENTES")).toInt(), 2);
}

void tst_TFormQAIChat::reloadSendsSchemaAgain()
{
    open();
    QVERIFY(!waitForScript(QStringLiteral("qSetSchema")).isEmpty());
    // Forgets the first schema script, which would otherwise satisfy the wait below before the
    // reload had done anything.
    m_scripts->clear();
    evaluate(QStringLiteral("location.reload()"));
    QVERIFY(!waitForScript(QStringLiteral("qSetSchema")).isEmpty());
}

void tst_TFormQAIChat::withoutAddressSaysSo()
{
    qv::assistant::AssistantSetup setup;
    setup.connection = m_connection.get();
    // With no page in the setup the window makes no web view and shows a label in its place.
    TFormQAIChat window(setup);
    QVERIFY(!window.HTML);
    auto *label = window.findChild<QLabel *>();
    QVERIFY(label && label->text().contains(QLatin1String("Direccion")));
}

void tst_TFormQAIChat::downloadsStayInTheirFolder()
{
    open();
    const QString folder = m_dir->filePath(QStringLiteral("descargas"));
    // The folders in the suggested name are dropped and only cfg.ini is kept, so the name cannot
    // climb out of the downloads folder.
    const QString first = m_window->DownloadTarget(QStringLiteral("../../datos/cfg.ini"));
    QCOMPARE(first, folder + QStringLiteral("/cfg.ini"));
    // Creates the file so that the same name is now taken; the next answer puts the number before
    // the extension.
    QFile(first).open(QIODevice::WriteOnly);
    QCOMPARE(m_window->DownloadTarget(QStringLiteral("cfg.ini")), folder + QStringLiteral("/cfg (2).ini"));
    QCOMPARE(m_window->DownloadTarget(QStringLiteral("a:b*c?.txt")), folder + QStringLiteral("/a_b_c_.txt"));
    // Nothing usable is left of this name, so a fixed one takes its place.
    QCOMPARE(m_window->DownloadTarget(QStringLiteral("..")), folder + QStringLiteral("/descarga"));
    // A downloads folder inside the data folder takes nothing.
    qv::assistant::AssistantSetup setup;
    // The data folder is now the parent of descargas, unlike in open(), where the two are
    // neighbours.
    setup.dataFolder = m_dir->path();
    setup.downloads = m_dir->filePath(QStringLiteral("descargas"));
    TFormQAIChat inData(setup);
    QVERIFY(inData.DownloadTarget(QStringLiteral("x.txt")).isEmpty());
}

void tst_TFormQAIChat::closingRecordsIt()
{
    open();
    const qv::ini::IniFile cfg(m_dir->filePath(QStringLiteral("datos/cfg.ini")));
    QCOMPARE(cfg.readString(QStringLiteral("Server"), QStringLiteral("qaichat")), QStringLiteral("1"));
    m_window->close();
    // Opens the file anew, so the check does not depend on whether cfg rereads it after the window
    // has written.
    QCOMPARE(qv::ini::IniFile(cfg.fileName()).readString(QStringLiteral("Server"), QStringLiteral("qaichat")),
             QStringLiteral("0"));
}

QV_WEBENGINE_TEST_MAIN(tst_TFormQAIChat)
#include "tst_tformqaichat.moc"
