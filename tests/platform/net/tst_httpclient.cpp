/*
 * Runs the HTTP client against a real local server and against ports that stay silent or refuse.
 * initTestCase picks the port and starts the server that the download and status tests share
 * through url(). The tests keep two results apart: ok means that a reply arrived, success() that
 * its status was good as well.
 */
#include "platform/net/httpclient.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

using qv::net::HttpClient;
using qv::net::HttpRequest;

// A local HTTP server for the duration of the test: Python's own, serving a folder.
class tst_HttpClient : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void getReturnsBodyAndHeaders();
    void errorStatusIsNotSuccess();
    void downloadWritesFileOnlyOnSuccess();
    void silentServerTimesOut();
    void refusedConnectionIsAnError();

private:
    QUrl url(const QString &path) const;
    QTemporaryDir m_root;
    QProcess m_server;
    int m_port = 0;
};

void tst_HttpClient::initTestCase()
{
    QFile f(m_root.filePath(QStringLiteral("hola.txt")));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("Hola, €");
    f.close();
    // Listening without a port number lets the system choose a free one. The probe must be closed
    // before the server can bind to it.
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost));
    m_port = probe.serverPort();
    probe.close();
    m_server.setWorkingDirectory(m_root.path());
    m_server.start(QStringLiteral("/usr/bin/python3"),
                   {QStringLiteral("-m"), QStringLiteral("http.server"), QString::number(m_port),
                    QStringLiteral("--bind"), QStringLiteral("127.0.0.1")});
    QVERIFY(m_server.waitForStarted());
    // A started process is not yet a listening one, so the file is requested again and again, up
    // to 1 s per try and 10 s in all.
    QTRY_VERIFY_WITH_TIMEOUT(HttpClient::get(url(QStringLiteral("hola.txt")), 1000).ok, 10000);
}

void tst_HttpClient::cleanupTestCase()
{
    m_server.kill();
    // Waiting reaps the killed process before m_server is destroyed.
    m_server.waitForFinished();
}

QUrl tst_HttpClient::url(const QString &path) const
{
    // The path goes in last and without a leading slash, so a percent sign in it is not taken for
    // a place marker.
    return QUrl(QStringLiteral("http://127.0.0.1:%1/%2").arg(m_port).arg(path));
}

void tst_HttpClient::getReturnsBodyAndHeaders()
{
    const auto response = HttpClient::get(url(QStringLiteral("hola.txt")));
    QVERIFY(response.success());
    QCOMPARE(response.status, 200);
    QCOMPARE(QString::fromUtf8(response.body), QStringLiteral("Hola, €"));
    // The euro sign takes three bytes in UTF-8, so both sides are 9 although the text has 7
    // characters.
    QCOMPARE(response.header("content-length"), QByteArray::number(response.body.size()));
}

void tst_HttpClient::errorStatusIsNotSuccess()
{
    const auto response = HttpClient::get(url(QStringLiteral("no-existe.txt")));
    // A 404 is a complete exchange: ok holds and only success() tells the failure.
    QVERIFY(response.ok);
    QCOMPARE(response.status, 404);
    QVERIFY(!response.success());
}

void tst_HttpClient::downloadWritesFileOnlyOnSuccess()
{
    QTemporaryDir out;
    HttpRequest request;
    request.url = url(QStringLiteral("hola.txt"));
    request.outputFile = out.filePath(QStringLiteral("copia.txt"));
    QVERIFY(HttpClient::send(request).success());
    QFile copy(request.outputFile);
    QVERIFY(copy.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(copy.readAll()), QStringLiteral("Hola, €"));

    request.url = url(QStringLiteral("no-existe.txt"));
    request.outputFile = out.filePath(QStringLiteral("nada.txt"));
    QVERIFY(!HttpClient::send(request).success());
    // Neither an empty file nor the server's error page may be left behind.
    QVERIFY(!QFile::exists(request.outputFile));
}

void tst_HttpClient::silentServerTimesOut()
{
    QTcpServer silent;
    // The system completes the connection for a listening socket, but nothing here answers, so
    // only the 300 ms timeout can end the request.
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    HttpRequest request;
    request.url = QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(silent.serverPort()));
    request.timeoutMs = 300;
    const auto response = HttpClient::send(request);
    QVERIFY(!response.ok);
    QVERIFY(!response.error.isEmpty());
}

void tst_HttpClient::refusedConnectionIsAnError()
{
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost));
    const int port = probe.serverPort();
    // Once closed, the port has no listener, so connecting is refused; the 2000 ms limit is just
    // an upper bound.
    probe.close();
    const auto response = HttpClient::get(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port)), 2000);
    QVERIFY(!response.ok);
    QVERIFY(!response.success());
    QVERIFY(!response.error.isEmpty());
}

QTEST_GUILESS_MAIN(tst_HttpClient)
#include "tst_httpclient.moc"
