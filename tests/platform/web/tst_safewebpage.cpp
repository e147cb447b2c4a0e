/*
 * Checks that a view from newSafeWebView keeps a local page's script from reading a neighbouring
 * file, runs the scripts of a page served over HTTP, and asks before a local page leads to another
 * file. initTestCase fills one temporary folder and has python3 serve that same folder on
 * loopback, so leer.html can be opened both ways. The outcome is read from the view's title:
 * "inicial" as long as the script has read nothing, "leido:secreto" once it has.
 */
#include "../../mail/webenginetest.h"
#include "platform/web/safewebpage.h"
#include "support/scripteddialogs.h"

#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEngineView>

namespace {

// Makes one connection attempt of at most 200 ms; initTestCase repeats it until the server
// listens.
bool answers(int port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, quint16(port));
    return socket.waitForConnected(200);
}

} // namespace

class tst_SafeWebPage : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void localPageReadsNoOtherFile();
    void webPagesRunTheirScripts();
    void pageLeadingToAFileAsksFirst_data();
    void pageLeadingToAFileAsksFirst();

private:
    QString write(const QString &name, const QByteArray &content);
    bool load(QWebEngineView &view, const QUrl &url);
    QTemporaryDir m_dir;
    QProcess m_server;
    int m_port = 0;
};

// An empty result means that the file could not be opened or was written short. The bytes are
// flushed when file is destroyed on return.
QString tst_SafeWebPage::write(const QString &name, const QByteArray &content)
{
    QFile file(m_dir.filePath(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        return {};
    return file.fileName();
}

bool tst_SafeWebPage::load(QWebEngineView &view, const QUrl &url)
{
    // The spy has to exist before setUrl, or a quick load could finish unseen.
    QSignalSpy finished(&view, &QWebEngineView::loadFinished);
    view.setUrl(url);
    // The wait is tested first, since after a timeout the spy is empty and first() would have
    // nothing to return. A load that ends with false counts as a failure too.
    return finished.wait(30000) && finished.first().first().toBool();
}

void tst_SafeWebPage::initTestCase()
{
    QVERIFY(!writeFileReadingPage(m_dir.path(), QStringLiteral("leer.html"), QStringLiteral("inicial")).isEmpty());
    QVERIFY(!write(QStringLiteral("otro.html"), "<html><head><title>otro</title></head><body>otro</body></html>").isEmpty());
    // The same page from a web server, where scripts belong.
    QTcpServer probe;
    // Listening without a port number lets the system pick a free one; the probe is closed again
    // so that python3 can bind it.
    QVERIFY(probe.listen(QHostAddress::LocalHost));
    m_port = probe.serverPort();
    probe.close();
    m_server.setWorkingDirectory(m_dir.path());
    m_server.start(QStringLiteral("python3"), {QStringLiteral("-m"), QStringLiteral("http.server"), QString::number(m_port),
                                               QStringLiteral("--bind"), QStringLiteral("127.0.0.1")});
    QVERIFY(m_server.waitForStarted());
    // A started process is not yet a listening server, so the port is polled.
    QTRY_VERIFY_WITH_TIMEOUT(answers(m_port), 20000);
}

void tst_SafeWebPage::cleanupTestCase()
{
    m_server.kill();
    m_server.waitForFinished();
}

// The same local page reads the file beside it in a plain view, and nothing in a safe one.
void tst_SafeWebPage::localPageReadsNoOtherFile()
{
    const QUrl page = QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("leer.html")));
    // The plain view is the control: it proves that the script works, so "inicial" in the safe
    // view means that the read was stopped.
    QWebEngineView plain;
    QVERIFY(load(plain, page));
    QTRY_COMPARE_WITH_TIMEOUT(plain.title(), QStringLiteral("leido:secreto"), 20000);

    qv::test::ScriptedDialogs dialogs;
    std::unique_ptr<QWebEngineView> safe(qv::web::newSafeWebView(nullptr, QStringLiteral("Vista")));
    QCOMPARE(safe->objectName(), QStringLiteral("Vista"));
    QVERIFY(load(*safe, page));
    QTRY_COMPARE_WITH_TIMEOUT(safe->title(), QStringLiteral("inicial"), 20000);
    QVERIFY(dialogs.asked().isEmpty());
}

// A web page is no local page: its scripts run (here reading from their own server).
void tst_SafeWebPage::webPagesRunTheirScripts()
{
    std::unique_ptr<QWebEngineView> safe(qv::web::newSafeWebView(nullptr, QStringLiteral("Vista")));
    QVERIFY(load(*safe, QUrl(QStringLiteral("http://127.0.0.1:%1/leer.html").arg(m_port))));
    QTRY_COMPARE_WITH_TIMEOUT(safe->title(), QStringLiteral("leido:secreto"), 20000);
    // After it, a local page again runs nothing.
    QVERIFY(load(*safe, QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("leer.html")))));
    QTRY_COMPARE_WITH_TIMEOUT(safe->title(), QStringLiteral("inicial"), 20000);
}

void tst_SafeWebPage::pageLeadingToAFileAsksFirst_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("title");
    // The title is also the base name of the file the view must end on: "otro" for otro.html,
    // "salida" for salida.html.
    QTest::newRow("yes") << int(QMessageBox::Yes) << "otro";
    QTest::newRow("no") << int(QMessageBox::No) << "salida";
}

// A local page that sends the view to another file (a refresh, as a link would) asks first.
void tst_SafeWebPage::pageLeadingToAFileAsksFirst()
{
    QFETCH(int, answer);
    QFETCH(QString, title);
    const QString page = write(QStringLiteral("salida.html"), "<html><head><title>salida</title>"
                                                              "<meta http-equiv=\"refresh\" content=\"0; url=otro.html\">"
                                                              "</head><body>salida</body></html>");
    qv::test::ScriptedDialogs dialogs;
    dialogs.answerMessage(QMessageBox::StandardButton(answer));
    std::unique_ptr<QWebEngineView> safe(qv::web::newSafeWebView(nullptr, QStringLiteral("Vista")));
    QVERIFY(load(*safe, QUrl::fromLocalFile(page)));
    // The refresh fires after the page itself has loaded, so the question may still be to come
    // when load returns.
    QTRY_COMPARE_WITH_TIMEOUT(dialogs.asked().size(), 1, 20000);
    QVERIFY2(dialogs.asked().first().contains(m_dir.filePath(QStringLiteral("otro.html"))), qPrintable(dialogs.asked().first()));
    QTRY_COMPARE_WITH_TIMEOUT(safe->title(), title, 20000);
    QCOMPARE(safe->url().fileName(), title + QStringLiteral(".html"));
}

QV_WEBENGINE_TEST_MAIN(tst_SafeWebPage)
#include "tst_safewebpage.moc"
