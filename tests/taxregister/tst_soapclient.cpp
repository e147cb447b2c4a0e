/*
 * Sends VNifV2 envelopes through SoapClient::call and checks how SoapResponse reports an answer, a
 * SOAP fault and several connection failures. The certificates and the fake agency are made once
 * in initTestCase and shared by the tests. Every call starts from request(), which fills in a
 * complete set of working values; a failure test then spoils one of them, so the error has a
 * single cause. The NIF selects what the fake agency does: answer, fault or hang.
 */
#include "platform/net/soapclient.h"
#include "taxregister/vnifv2.h"

#include "taxregistertestutil.h"

#include <QElapsedTimer>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace verifactu;

// The SOAP transport against a local TLS server that demands a client certificate.
class tst_SoapClient : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void answers_data();
    void answers();
    void fault();
    void hangPastTimeout();
    void withoutClientCertificate();
    void wrongCertificatePassword();
    void untrustedServer();
    void nothingListening();

private:
    qv::net::SoapRequest request(const QString &nif, const QString &nombre = u"Prueba"_s) const;

    std::unique_ptr<qv::test::TestCertificates> m_certs;
    std::unique_ptr<qv::test::FakeAgency> m_agency;
};

void tst_SoapClient::initTestCase()
{
    m_certs = std::make_unique<qv::test::TestCertificates>();
    QVERIFY2(m_certs->ok(), qPrintable(m_certs->error()));
    // The agency is built from *m_certs, so the certificates must exist first. A failed QVERIFY2
    // above returns before this line.
    m_agency = std::make_unique<qv::test::FakeAgency>(*m_certs);
    QVERIFY(m_agency->ok());
}

void tst_SoapClient::cleanupTestCase()
{
    // The agency goes while the certificates it was built from still exist. An empty pointer is
    // fine here, as after a failed initTestCase.
    m_agency.reset();
}

qv::net::SoapRequest tst_SoapClient::request(const QString &nif, const QString &nombre) const
{
    VNifV2Ent ent;
    ent.items << Contribuyente{nif, nombre};
    qv::net::SoapRequest r;
    r.url = QUrl(m_agency->baseUrl() + VNifV2Path);
    r.envelope = EscribirVNifV2Ent(ent);
    r.timeoutMs = 5000;
    r.clientCertPkcs12 = m_certs->clientPkcs12();
    r.clientCertPassword = m_certs->clientPassword();
    r.caFile = m_certs->caFile();
    return r;
}

void tst_SoapClient::answers_data()
{
    QTest::addColumn<QString>("nif");
    QTest::addColumn<QString>("resultado");
    QTest::newRow("identified") << u"12345678Z"_s << u"IDENTIFICADO"_s;
    QTest::newRow("not identified") << u"00000000T"_s << u"NO IDENTIFICADO"_s;
}

void tst_SoapClient::answers()
{
    QFETCH(QString, nif);
    QFETCH(QString, resultado);
    // The name goes out in mixed case and comes back in capitals, so the last comparison also
    // shows that É and Ó survive writing, transport and reading.
    const qv::net::SoapResponse response = qv::net::SoapClient::call(request(nif, u"Pérez López"_s));
    QVERIFY2(response.ok(), qPrintable(response.message));
    QCOMPARE(response.httpStatus, 200);
    QString error;
    const auto sal = LeerVNifV2Sal(response.envelope, &error);
    // Has to stand before the lines that dereference sal: on a parse failure it returns and prints
    // the parser's reason.
    QVERIFY2(sal, qPrintable(error));
    QCOMPARE(sal->items.size(), 1);
    QCOMPARE(sal->items.first().Nif, nif);
    QCOMPARE(sal->items.first().Resultado, resultado);
    QCOMPARE(sal->items.first().Nombre, u"PÉREZ LÓPEZ"_s);
}

void tst_SoapClient::fault()
{
    const qv::net::SoapResponse response = qv::net::SoapClient::call(request(u"X1234567L"_s));
    // An HTTP status of 500 alone does not make a Transport error: the body holds a SOAP fault,
    // whose text becomes the message.
    QCOMPARE(response.error, qv::net::SoapResponse::Error::Fault);
    QCOMPARE(response.httpStatus, 500);
    QCOMPARE(response.faultCode, u"env:Client"_s);
    QCOMPARE(response.faultString, u"Codigo[4102].El XML no cumple el esquema."_s);
    QCOMPARE(response.message, response.faultString);
    QCOMPARE(response.errorClass(), u"SoapFault"_s);
}

void tst_SoapClient::hangPastTimeout()
{
    qv::net::SoapRequest r = request(u"Y1234567X"_s);
    // The call may take 1.5 seconds. The 10 seconds allowed below leave room for a slow machine
    // and still catch a call that waits without limit.
    r.timeoutMs = 1500;
    QElapsedTimer timer;
    timer.start();
    const qv::net::SoapResponse response = qv::net::SoapClient::call(r);
    QCOMPARE(response.error, qv::net::SoapResponse::Error::Transport);
    QVERIFY(!response.message.isEmpty());
    QVERIFY2(timer.elapsed() < 10000, "the timeout did not bound the call");
}

void tst_SoapClient::withoutClientCertificate()
{
    qv::net::SoapRequest r = request(u"12345678Z"_s);
    r.clientCertPkcs12.clear();
    const qv::net::SoapResponse response = qv::net::SoapClient::call(r);
    QCOMPARE(response.error, qv::net::SoapResponse::Error::Transport);
}

void tst_SoapClient::wrongCertificatePassword()
{
    qv::net::SoapRequest r = request(u"12345678Z"_s);
    r.clientCertPassword = u"otra"_s;
    const qv::net::SoapResponse response = qv::net::SoapClient::call(r);
    QCOMPARE(response.error, qv::net::SoapResponse::Error::Transport);
    // The error text must not quote the real certificate password.
    QVERIFY(!response.message.contains(m_certs->clientPassword()));
}

void tst_SoapClient::untrustedServer()
{
    qv::net::SoapRequest r = request(u"12345678Z"_s);
    // Without the CA file nothing vouches for the test server's certificate, so the call must fail
    // although the client certificate is right.
    r.caFile.clear();
    const qv::net::SoapResponse response = qv::net::SoapClient::call(r);
    QCOMPARE(response.error, qv::net::SoapResponse::Error::Transport);
}

void tst_SoapClient::nothingListening()
{
    qv::net::SoapRequest r = request(u"12345678Z"_s);
    // Port 9 on the loopback address is expected to be closed, so the connection fails without any
    // outside network.
    r.url = QUrl(u"https://127.0.0.1:9/x"_s);
    const qv::net::SoapResponse response = qv::net::SoapClient::call(r);
    QCOMPARE(response.error, qv::net::SoapResponse::Error::Transport);
    QCOMPARE(response.errorClass(), u"SoapTransportError"_s);
}

QTEST_GUILESS_MAIN(tst_SoapClient)
#include "tst_soapclient.moc"
