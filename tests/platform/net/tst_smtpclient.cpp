/*
 * Tests building and sending mail, mostly by sending to a running test server and reading back
 * what it received. The shared helpers build a message and the settings, and a unique subject ties
 * each sent mail to its record on the server. Tests that expect a refusal check two things: the
 * result carries an error, and no mail with that subject arrived. Header building and unreachable
 * hosts are tested without that server.
 */
#include "platform/net/smtpclient.h"
#include "receivedmail.h"
#include "support/services.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

using namespace qv::net;

class tst_SmtpClient : public QObject
{
    Q_OBJECT

private slots:
    void messageHeadersStayOneLine();
    void sendsThroughEachSecurityMode_data();
    void sendsThroughEachSecurityMode();
    void passwordNeverTravelsInClear();
    void refusalsComeBackAsErrors_data();
    void refusalsComeBackAsErrors();
    void attachmentsAndRecipients();
    void unreachableServerFailsInTime();

private:
    // The UUID keeps mails from other rows and earlier runs from matching, since receivedMail()
    // looks a mail up by its subject.
    static QString uniqueSubject(const QString &prefix)
    {
        return prefix + QLatin1Char(' ') + QUuid::createUuid().toString(QUuid::WithoutBraces);
    }
    static MailMessage message(const QString &subject)
    {
        MailMessage m;
        m.from = {QStringLiteral("Quorvel Pruebas"), QStringLiteral("emisor@ejemplo.es")};
        m.to = {{QStringLiteral("cliente@ejemplo.es"), QStringLiteral("cliente@ejemplo.es")}};
        m.subject = subject;
        m.body = QStringLiteral("Adjuntamos su factura.");
        return m;
    }
    // Takes the name of an environment variable, not a port number. The certificate file comes
    // from the environment too and is empty when the variable is unset. User and password stay
    // empty, so a test that signs in must set them itself.
    static SmtpSettings settings(const char *portVariable, SmtpSecurity security)
    {
        SmtpSettings s;
        s.host = QStringLiteral("127.0.0.1");
        s.port = qv::test::mailPort(portVariable);
        s.security = security;
        s.caFile = qEnvironmentVariable("QV_SMTP_CAFILE");
        s.timeoutMs = 10000;
        return s;
    }
};

void tst_SmtpClient::messageHeadersStayOneLine()
{
    // Line breaks are planted in three places: the subject, the sender's name and an extra
    // header's value. Any of them kept as it is would start a header line of its own.
    MailMessage m = message(QStringLiteral("Factura\r\nBcc: intruso@ejemplo.es"));
    m.from.name = QStringLiteral("Peña\nX-Evil: 1");
    m.extraHeaders = {{"X-Priority", QStringLiteral("1\r\nX-Other: 2")}};
    const QByteArray text = SmtpClient::buildMessage(m);
    const QByteArray head = text.left(text.indexOf("\r\n\r\n"));
    // Splitting at the line feed alone also catches a bare one, as in the sender's name; splitting
    // at CR LF would miss it.
    for (const QByteArray &line : head.split('\n')) {
        QVERIFY2(!line.startsWith("Bcc:") && !line.startsWith("X-Evil:") && !line.startsWith("X-Other:"),
                 line.constData());
    }
    // CR and LF each become one space, hence the two spaces before Bcc. The text stays in the
    // subject, where it is harmless.
    QVERIFY(head.contains("Subject: Factura  Bcc: intruso@ejemplo.es"));
    // The ñ in the name forces an encoded word in UTF-8 and Base64, while the plain ASCII subject
    // above stays readable.
    QVERIFY(head.contains("From: =?UTF-8?B?"));
}

void tst_SmtpClient::sendsThroughEachSecurityMode_data()
{
    QTest::addColumn<QByteArray>("portVariable");
    // The enum travels as an int and is cast back in the test. The flavour column is what the
    // server should report about how the mail reached it.
    QTest::addColumn<int>("security");
    QTest::addColumn<bool>("signIn");
    QTest::addColumn<QString>("flavour");
    QTest::newRow("plain, no sign-in") << QByteArray("QV_SMTP_PLAIN_PORT") << int(SmtpSecurity::None) << false << "plain";
    QTest::newRow("starttls, login") << QByteArray("QV_SMTP_STARTTLS_PORT") << int(SmtpSecurity::StartTls) << true << "starttls";
    QTest::newRow("implicit tls, plain") << QByteArray("QV_SMTP_TLS_PORT") << int(SmtpSecurity::ImplicitTls) << true << "tls";
    // With a password set and no mode chosen, the client must still move to STARTTLS when the
    // server offers it. passwordNeverTravelsInClear() covers the same settings on a port that has
    // no encryption.
    QTest::newRow("no mode, password over starttls") << QByteArray("QV_SMTP_STARTTLS_PORT") << int(SmtpSecurity::None) << true << "starttls";
}

void tst_SmtpClient::sendsThroughEachSecurityMode()
{
    QV_REQUIRE_SERVICE(qv::test::mailPeerRunning(), "SMTP test server");
    QFETCH(QByteArray, portVariable);
    QFETCH(int, security);
    QFETCH(bool, signIn);
    QFETCH(QString, flavour);
    SmtpSettings s = settings(portVariable.constData(), SmtpSecurity(security));
    if (signIn) {
        s.user = QStringLiteral("quorvel");
        s.password = QStringLiteral("secreto-de-prueba");
    }
    // The dash and the accents make the subject need encoding, so finding the mail by it also
    // proves that it decodes to the same text.
    const QString subject = uniqueSubject(QStringLiteral("Factura 31A00042 — ñandú"));
    MailMessage m = message(subject);
    m.html = true;
    m.body = QStringLiteral("<p>Su factura, señor.</p>");
    const SmtpResult result = SmtpClient::send(s, m);
    QVERIFY2(result.ok, qPrintable(result.error));

    const QJsonObject mail = qv::test::receivedMail(subject);
    QCOMPARE(mail.value(QStringLiteral("flavour")).toString(), flavour);
    // Without a sign-in the server has no user to report, so an empty string is expected.
    QCOMPARE(mail.value(QStringLiteral("auth_user")).toString(), signIn ? QStringLiteral("quorvel") : QString());
    QCOMPARE(mail.value(QStringLiteral("body_type")).toString(), QStringLiteral("text/html"));
    // Trimmed because line ends may be added around the body in transport.
    QCOMPARE(mail.value(QStringLiteral("body")).toString().trimmed(), QStringLiteral("<p>Su factura, señor.</p>"));
    QCOMPARE(mail.value(QStringLiteral("from")).toString(), QStringLiteral("Quorvel Pruebas <emisor@ejemplo.es>"));
    // The envelope sender is the bare address, whereas the From header above also carries the
    // display name.
    QCOMPARE(mail.value(QStringLiteral("mail_from")).toString(), QStringLiteral("emisor@ejemplo.es"));
}

void tst_SmtpClient::passwordNeverTravelsInClear()
{
    QV_REQUIRE_SERVICE(qv::test::mailPeerRunning(), "SMTP test server");
    SmtpSettings s = settings("QV_SMTP_PLAIN_PORT", SmtpSecurity::None);
    s.user = QStringLiteral("quorvel");
    s.password = QStringLiteral("secreto-de-prueba");
    const QString subject = uniqueSubject(QStringLiteral("Sin cifrar"));
    const SmtpResult result = SmtpClient::send(s, message(subject));
    // The client has to give up before signing in: the port is plain and a password is set. The
    // error must name encryption as the reason without repeating the password.
    QVERIFY(!result.ok);
    QVERIFY2(result.error.contains(QLatin1String("cifrada")), qPrintable(result.error));
    QVERIFY(!result.error.contains(s.password));
    QVERIFY(qv::test::receivedMail(subject, 300).isEmpty());
}

void tst_SmtpClient::refusalsComeBackAsErrors_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("recipient");
    QTest::addColumn<bool>("recipientRefused");
    QTest::newRow("wrong password") << "otra-cosa" << "cliente@ejemplo.es" << false;
    QTest::newRow("recipient refused") << "secreto-de-prueba" << "rechazo@ejemplo.es" << true;
    // The list still has one entry here, but its address is empty. That is a failure of the
    // message, not a refusal by the server, so recipientRefused stays false.
    QTest::newRow("no recipient") << "secreto-de-prueba" << "" << false;
}

void tst_SmtpClient::refusalsComeBackAsErrors()
{
    QV_REQUIRE_SERVICE(qv::test::mailPeerRunning(), "SMTP test server");
    QFETCH(QString, password);
    QFETCH(QString, recipient);
    SmtpSettings s = settings("QV_SMTP_STARTTLS_PORT", SmtpSecurity::StartTls);
    s.user = QStringLiteral("quorvel");
    s.password = password;
    const QString subject = uniqueSubject(QStringLiteral("Rechazo"));
    MailMessage m = message(subject);
    // Replaces the default recipient, so the outcome depends on this address alone.
    m.to = {{recipient, recipient}};
    const SmtpResult result = SmtpClient::send(s, m);
    QVERIFY(!result.ok);
    QVERIFY(!result.error.isEmpty());
    QVERIFY(!result.error.contains(password));
    // An empty object means that no mail with this subject was received, so the failure was not
    // reported after a delivery.
    QVERIFY(qv::test::receivedMail(subject, 300).isEmpty());
    // Only the address itself refused for good lets a run go on with the next one; a refused
    // sign-in (also a 5xx) must stop it.
    QFETCH(bool, recipientRefused);
    QCOMPARE(result.recipientRefused(), recipientRefused);
    // The reply code is compared just for the refused recipient, the one row where the server's
    // answer to an address decides the result.
    if (recipientRefused)
        QCOMPARE(result.replyCode, 550);
}

void tst_SmtpClient::attachmentsAndRecipients()
{
    QV_REQUIRE_SERVICE(qv::test::mailPeerRunning(), "SMTP test server");
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("Factura 31A00042.pdf"));
    QFile file(pdf);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(5000, 'x'));
    // Closing flushes the 5000 bytes to disk before the client opens the file by its path.
    file.close();

    const QString subject = uniqueSubject(QStringLiteral("Adjuntos"));
    MailMessage m = message(subject);
    m.to = {{QStringLiteral("a@ejemplo.es"), QStringLiteral("a@ejemplo.es")},
            {QStringLiteral("b@ejemplo.es"), QStringLiteral("b@ejemplo.es")}};
    m.cc = {{QString(), QStringLiteral("c@ejemplo.es")}};
    m.bcc = {{QString(), QStringLiteral("oculto@ejemplo.es")}};
    // An attachment that cannot be read stops the mail and is named; it never goes without it.
    m.attachmentFiles = {pdf, dir.filePath(QStringLiteral("no-existe.pdf"))};
    // The readable file comes first in the list, so the check also shows that one good attachment
    // does not let the mail through.
    const SmtpResult refused = SmtpClient::send(settings("QV_SMTP_PLAIN_PORT", SmtpSecurity::None), m);
    QVERIFY(!refused.ok);
    QVERIFY2(refused.error.contains(QStringLiteral("no-existe.pdf")), qPrintable(refused.error));
    m.attachmentFiles = {pdf};
    const SmtpResult result = SmtpClient::send(settings("QV_SMTP_PLAIN_PORT", SmtpSecurity::None), m);
    QVERIFY2(result.ok, qPrintable(result.error));

    const QJsonObject mail = qv::test::receivedMail(subject);
    // Two in to, one in cc and one in bcc make 4 envelope recipients. The hidden one must be among
    // them yet leave no Bcc header for the others to read.
    QCOMPARE(mail.value(QStringLiteral("rcpt_tos")).toArray().size(), 4);
    QVERIFY(mail.value(QStringLiteral("rcpt_tos")).toArray().contains(QStringLiteral("oculto@ejemplo.es")));
    QVERIFY(!mail.value(QStringLiteral("has_bcc_header")).toBool());
    QCOMPARE(mail.value(QStringLiteral("cc")).toArray().first().toString(), QStringLiteral("c@ejemplo.es"));
    QCOMPARE(mail.value(QStringLiteral("body_type")).toString(), QStringLiteral("text/plain"));
    const QJsonArray attachments = mail.value(QStringLiteral("attachments")).toArray();
    QCOMPARE(attachments.size(), 1);
    QCOMPARE(attachments.first().toObject().value(QStringLiteral("filename")).toString(),
             QStringLiteral("Factura 31A00042.pdf"));
    // The size counts decoded bytes, so it equals the file's size and not the longer transfer
    // encoding.
    QCOMPARE(attachments.first().toObject().value(QStringLiteral("size")).toInt(), 5000);
}

void tst_SmtpClient::unreachableServerFailsInTime()
{
    SmtpSettings s;
    s.host = QStringLiteral("127.0.0.1");
    // Relies on nothing listening on this loopback port, so the connection fails at once or at the
    // latest by the timeout.
    s.port = 1;
    s.timeoutMs = 2000;
    QElapsedTimer timer;
    timer.start();
    const SmtpResult result = SmtpClient::send(s, message(QStringLiteral("x")));
    QVERIFY(!result.ok);
    QVERIFY(!result.error.isEmpty());
    // The bound is well above the 2000 ms timeout, to leave room for a slow machine while still
    // catching a hang.
    QVERIFY(timer.elapsed() < 10000);

    // A server that takes the connection and never greets: the timeout ends the wait.
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    s.port = silent.serverPort();
    s.timeoutMs = 1000;
    timer.restart();
    const SmtpResult hung = SmtpClient::send(s, message(QStringLiteral("x")));
    QVERIFY(!hung.ok);
    QVERIFY2(timer.elapsed() < 8000, qPrintable(QString::number(timer.elapsed())));

    // The silent server is still listening on s.port, so this failure comes from the empty host
    // alone.
    s.host.clear();
    QVERIFY(!SmtpClient::send(s, message(QStringLiteral("x"))).ok);
}

QTEST_GUILESS_MAIN(tst_SmtpClient)
#include "tst_smtpclient.moc"
