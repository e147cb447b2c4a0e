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
    void secureRequestNeverFollowsRedirectToPlainHttp();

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
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost));
    m_port = probe.serverPort();
    probe.close();
    m_server.setWorkingDirectory(m_root.path());
    m_server.start(QStringLiteral("/usr/bin/python3"),
                   {QStringLiteral("-m"), QStringLiteral("http.server"), QString::number(m_port),
                    QStringLiteral("--bind"), QStringLiteral("127.0.0.1")});
    QVERIFY(m_server.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(HttpClient::get(url(QStringLiteral("hola.txt")), 1000).ok, 10000);
}

void tst_HttpClient::cleanupTestCase()
{
    m_server.kill();
    m_server.waitForFinished();
}

QUrl tst_HttpClient::url(const QString &path) const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1/%2").arg(m_port).arg(path));
}

void tst_HttpClient::getReturnsBodyAndHeaders()
{
    const auto response = HttpClient::get(url(QStringLiteral("hola.txt")));
    QVERIFY(response.success());
    QCOMPARE(response.status, 200);
    QCOMPARE(QString::fromUtf8(response.body), QStringLiteral("Hola, €"));
    QCOMPARE(response.header("content-length"), QByteArray::number(response.body.size()));
}

void tst_HttpClient::errorStatusIsNotSuccess()
{
    const auto response = HttpClient::get(url(QStringLiteral("no-existe.txt")));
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
    QVERIFY(!QFile::exists(request.outputFile));
}

void tst_HttpClient::silentServerTimesOut()
{
    QTcpServer silent;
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
    probe.close();
    const auto response = HttpClient::get(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port)), 2000);
    QVERIFY(!response.ok);
    QVERIFY(!response.success());
    QVERIFY(!response.error.isEmpty());
}

void tst_HttpClient::secureRequestNeverFollowsRedirectToPlainHttp()
{
    QTemporaryDir dir;
    const QString cert = dir.filePath(QStringLiteral("cert.pem"));
    const QString key = dir.filePath(QStringLiteral("key.pem"));
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                   QStringLiteral("-nodes"), QStringLiteral("-days"), QStringLiteral("1"), QStringLiteral("-subj"),
                   QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1"),
                   QStringLiteral("-keyout"), key, QStringLiteral("-out"), cert});
    QVERIFY(openssl.waitForFinished(30000));
    QCOMPARE(openssl.exitCode(), 0);

    // An HTTPS server whose every answer redirects to the plain HTTP server of this test.
    const QString script = QStringLiteral(
        "import http.server,ssl,sys\n"
        "class H(http.server.BaseHTTPRequestHandler):\n"
        "  def do_GET(self):\n"
        "    self.send_response(302); self.send_header('Location', sys.argv[3]); self.end_headers()\n"
        "  def log_message(self,*a): pass\n"
        "s=http.server.HTTPServer(('127.0.0.1',0),H)\n"
        "c=ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER); c.load_cert_chain(sys.argv[1],sys.argv[2])\n"
        "s.socket=c.wrap_socket(s.socket,server_side=True)\n"
        "print(s.server_address[1],flush=True)\n"
        "s.serve_forever()\n");
    QProcess server;
    server.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"), script, cert, key, url(QStringLiteral("hola.txt")).toString()});
    QVERIFY(server.waitForReadyRead(10000));
    const int port = server.readLine().trimmed().toInt();
    QVERIFY(port > 0);

    HttpRequest request;
    request.url = QUrl(QStringLiteral("https://127.0.0.1:%1/").arg(port));
    request.caFile = cert;
    request.timeoutMs = 5000;
    const auto response = HttpClient::send(request);
    server.kill();
    server.waitForFinished();
    QVERIFY(!response.success());
    QVERIFY(response.body != QByteArray("Hola, €"));
}

QTEST_GUILESS_MAIN(tst_HttpClient)
#include "tst_httpclient.moc"
