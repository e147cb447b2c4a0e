/*
 * Sends mail through TQEmail to an SMTP test server and reads back what the server received,
 * finding each mail by its unique subject. The settings come from an in-memory configuration row,
 * which a test adjusts before it hands TQEmail a pointer to it. Failures are followed through the
 * returned value, lastError(), the log file qemail.txt and the message handler. The OAuth tests
 * also talk to the token address given in QV_SMTP_TOKEN_URL, and check what is written back to the
 * row.
 */
#include "core/services/configurationrow.h"
#include "core/services/protectedsecret.h"
#include "core/services/tqemail.h"
#include "receivedmail.h"
#include "support/services.h"

#include <QJsonArray>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

namespace {

// Has to be the password the test server accepts for the user quorvel; the "wrong password" row
// depends on another one being refused.
const QString Password = QStringLiteral("secreto-de-prueba");

// Configuration row without a database: setValue() writes straight into the map and reports
// success, so a test can look at what TQEmail stored.
class MemoryRow : public ConfigurationRow
{
public:
    QVariantMap values;
    // Counts the refresh() calls, so that a test can require the row to be read again before a
    // token is used.
    int refreshes = 0;
    QVariant value(const QString &column) const override { return values.value(column); }
    bool setValue(const QString &column, const QVariant &value) override
    {
        values.insert(column, value);
        return true;
    }
    void refresh() override { ++refreshes; }
};

// The random UUID after the prefix keeps a mail of an earlier test or run from being taken for
// this one.
QString subject(const QString &prefix)
{
    return prefix + QLatin1Char(' ') + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

} // namespace

class tst_TQEmail : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void sendsWithRowSettings_data();
    void sendsWithRowSettings();
    void recipientsAndHeaders();
    void unreadableAttachmentStopsTheMail();
    void htmlOnlyWithClosingTag_data();
    void htmlOnlyWithClosingTag();
    void refusalIsReturnedAndLogged_data();
    void refusalIsReturnedAndLogged();
    void oauthRefreshesAndStoresToken();
    void oauthTokenNotJson();
    void oauthFailedRefresh();
    void relayAddresses();
    void secretOfAnotherKeyIsRefused_data();
    void secretOfAnotherKeyIsRefused();

private:
    // A member and not a local, because QTemporaryDir deletes its folder when destroyed and the
    // key in it is needed until the last test.
    QTemporaryDir configHome;
    MemoryRow row(const char *portVariable, const QString &mode);
    QString logText() const;
    QTemporaryDir dataFolder;
};

void tst_TQEmail::initTestCase()
{
    // The per-user key goes to this test's own configuration folder.
    qputenv("XDG_CONFIG_HOME", configHome.path().toUtf8());
    qputenv("QUORVEL_DEPLOY_INI", QByteArray("/nonexistent/deploy.ini"));
    qputenv("QUORVEL_MAIL_CAFILE", qgetenv("QV_SMTP_CAFILE"));
    qputenv("QUORVEL_MAIL_IDENTITYPLATFORM", qgetenv("QV_SMTP_TOKEN_URL"));
    // The relay address ends in a slash here, yet relayAddresses expects a single slash before
    // "oa2": the address must be joined without doubling it.
    qputenv("QUORVEL_MAIL_RELAYURL", qgetenv("QV_SMTP_TOKEN_URL") + "/");
    qputenv("QUORVEL_MAIL_CLIENTID", "cliente-de-prueba");
    qputenv("QUORVEL_MAIL_TIMEOUTMS", "10000");
}

// Runs before each test and each data row. oauthFailedRefresh changes the client secret, and
// several tests compare the whole log, so both start afresh.
void tst_TQEmail::init()
{
    qputenv("QUORVEL_MAIL_CLIENTSECRET", "secreto-del-cliente");
    QFile::remove(dataFolder.filePath(QStringLiteral("qemail.txt")));
}

// Complete settings for the server port named by the environment variable. The mode is "TLS" for
// STARTTLS, "SSL" for TLS from the first byte, "OA2" for OAuth, or empty. The caller keeps the
// returned row alive for as long as the TQEmail that points to it.
MemoryRow tst_TQEmail::row(const char *portVariable, const QString &mode)
{
    MemoryRow r;
    r.values = {{QStringLiteral("SMTPServidor"), QStringLiteral("127.0.0.1")},
                {QStringLiteral("SMTPPuerto"), qv::test::mailPort(portVariable)},
                {QStringLiteral("SMTPUsuario"), QStringLiteral("quorvel")},
                {QStringLiteral("SMTPPassword"), ProtectSecret(Password)},
                {QStringLiteral("SMTPTLS"), mode},
                {QStringLiteral("SMTPConfirmacion"), false},
                {QStringLiteral("SMTPPrioridadAlta"), false},
                {QStringLiteral("SMTPEmail"), QStringLiteral("facturas@ejemplo.es")},
                {QStringLiteral("SMTPNombre"), QStringLiteral("Ferretería Peña")}};
    return r;
}

// A log that does not exist reads as an empty string, so an empty result means that nothing was
// logged.
QString tst_TQEmail::logText() const
{
    QFile file(dataFolder.filePath(QStringLiteral("qemail.txt")));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

void tst_TQEmail::sendsWithRowSettings_data()
{
    QTest::addColumn<QByteArray>("portVariable");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("clearPassword");
    QTest::newRow("STARTTLS, protected password") << QByteArray("QV_SMTP_STARTTLS_PORT") << "TLS" << false;
    // A password that was stored without protection must still work, and is used as it stands.
    QTest::newRow("STARTTLS, password stored in clear") << QByteArray("QV_SMTP_STARTTLS_PORT") << "TLS" << true;
    QTest::newRow("implicit TLS") << QByteArray("QV_SMTP_TLS_PORT") << "SSL" << false;
    // With the mode left empty the sender must still move to STARTTLS by itself, or it could not
    // sign in as quorvel on this port.
    QTest::newRow("no mode, password only after STARTTLS") << QByteArray("QV_SMTP_STARTTLS_PORT") << "" << false;
}

void tst_TQEmail::sendsWithRowSettings()
{
    QV_REQUIRE_SERVICE(qv::test::mailPeerRunning(), "SMTP test server");
    QFETCH(QByteArray, portVariable);
    QFETCH(QString, mode);
    QFETCH(bool, clearPassword);
    MemoryRow r = row(portVariable.constData(), mode);
    if (clearPassword)
        r.values[QStringLiteral("SMTPPassword")] = Password;
    TQEmail mail(&r, dataFolder.path());
    const QString s = subject(QStringLiteral("Factura"));
    QVERIFY2(mail.SendCKEmail(QStringLiteral("cliente@ejemplo.es"), s, QStringLiteral("Adjunto"), {}, {}, {}),
             qPrintable(mail.lastError()));
    // auth_user proves that the sign-in took place, and the sender's name that accented letters
    // survive the encoding of the header.
    const QJsonObject received = qv::test::receivedMail(s);
    QCOMPARE(received.value(QStringLiteral("auth_user")).toString(), QStringLiteral("quorvel"));
    QCOMPARE(received.value(QStringLiteral("from")).toString(), QStringLiteral("Ferretería Peña <facturas@ejemplo.es>"));
    QVERIFY(logText().isEmpty());
}

// The lists are separated by semicolons and may end in one, which must not produce an empty
// recipient or attachment: 2 addresses in the first list, 1 in each of the other two, 4 in all.
void tst_TQEmail::recipientsAndHeaders()
{
    QV_REQUIRE_SERVICE(qv::test::mailPeerRunning(), "SMTP test server");
    MemoryRow r = row("QV_SMTP_PLAIN_PORT", QString());
    r.values[QStringLiteral("SMTPPassword")] = QString(); // the plain server takes mail without sign-in
    r.values[QStringLiteral("SMTPConfirmacion")] = true;
    r.values[QStringLiteral("SMTPPrioridadAlta")] = true;
    QTemporaryDir work;
    const QString pdf = work.filePath(QStringLiteral("31A00042.pdf"));
    QFile f(pdf);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("%PDF");
    f.close();
    TQEmail mail(&r, dataFolder.path());
    const QString s = subject(QStringLiteral("Varios"));
    QVERIFY2(mail.SendCKEmail(QStringLiteral("a@ejemplo.es;b@ejemplo.es;"), s, QStringLiteral("Hola"),
                              pdf + QStringLiteral(";"), QStringLiteral("c@ejemplo.es"), QStringLiteral("d@ejemplo.es;")),
             qPrintable(mail.lastError()));
    const QJsonObject received = qv::test::receivedMail(s);
    // Counts the @ signs in the first To header: the addresses of all three lists are expected
    // there together, not in headers of their own.
    QCOMPARE(received.value(QStringLiteral("to")).toArray().first().toString().count(QLatin1Char('@')), 4);
    QCOMPARE(received.value(QStringLiteral("rcpt_tos")).toArray().size(), 4);
    QCOMPARE(received.value(QStringLiteral("x_priority")).toString(), QStringLiteral("1"));
    // The read confirmation is asked for the sender's own address, SMTPEmail.
    QCOMPARE(received.value(QStringLiteral("notification_to")).toString(), QStringLiteral("facturas@ejemplo.es"));
    QCOMPARE(received.value(QStringLiteral("attachments")).toArray().size(), 1);
    // The row still has a user name; the empty password alone must be enough to skip the sign-in.
    QCOMPARE(received.value(QStringLiteral("auth_user")).toString(), QString());
}

// A mail whose attachment cannot be read does not go without it: it fails, naming the file.
void tst_TQEmail::unreadableAttachmentStopsTheMail()
{
    QV_REQUIRE_SERVICE(qv::test::mailPeerRunning(), "SMTP test server");
    MemoryRow r = row("QV_SMTP_PLAIN_PORT", QString());
    r.values[QStringLiteral("SMTPPassword")] = QString();
    QTemporaryDir work;
    // The folder exists but the file is never created, so it is the reading of the attachment that
    // fails.
    const QString missing = work.filePath(QStringLiteral("26A000001.pdf"));
    TQEmail mail(&r, dataFolder.path());
    const QString s = subject(QStringLiteral("Adjunto"));
    QVERIFY(!mail.SendCKEmail(QStringLiteral("a@ejemplo.es"), s, QStringLiteral("Hola"), missing, {}, {}));
    QVERIFY2(mail.lastError().contains(QStringLiteral("No se puede leer el adjunto")) && mail.lastError().contains(missing),
             qPrintable(mail.lastError()));
    QVERIFY(qv::test::receivedMail(s, 1000).isEmpty());
}

// A closing tag, in upper or lower case, makes the body HTML. "<b>Hola" has just an opening tag
// and must go out as plain text.
void tst_TQEmail::htmlOnlyWithClosingTag_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("type");
    QTest::newRow("closing tag upper case") << "<P>Hola</P>" << "text/html";
    QTest::newRow("closing tag lower case") << "<p>Hola</p>" << "text/html";
    QTest::newRow("no closing tag") << "<b>Hola" << "text/plain";
}

void tst_TQEmail::htmlOnlyWithClosingTag()
{
    QV_REQUIRE_SERVICE(qv::test::mailPeerRunning(), "SMTP test server");
    QFETCH(QString, body);
    QFETCH(QString, type);
    MemoryRow r = row("QV_SMTP_PLAIN_PORT", QString());
    r.values[QStringLiteral("SMTPPassword")] = QString();
    TQEmail mail(&r, dataFolder.path());
    const QString s = subject(QStringLiteral("Cuerpo"));
    QVERIFY(mail.SendCKEmail(QStringLiteral("a@ejemplo.es"), s, body, {}, {}, {}));
    QCOMPARE(qv::test::receivedMail(s).value(QStringLiteral("body_type")).toString(), type);
}

// The two rows fail at different stages: the first signs in and is refused at the recipient, the
// second does not get past the sign-in.
void tst_TQEmail::refusalIsReturnedAndLogged_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("to");
    QTest::newRow("recipient refused") << Password << "rechazo@ejemplo.es";
    QTest::newRow("wrong password") << "clave-equivocada" << "cliente@ejemplo.es";
}

void tst_TQEmail::refusalIsReturnedAndLogged()
{
    QV_REQUIRE_SERVICE(qv::test::mailPeerRunning(), "SMTP test server");
    QFETCH(QString, password);
    QFETCH(QString, to);
    MemoryRow r = row("QV_SMTP_STARTTLS_PORT", QStringLiteral("TLS"));
    r.values[QStringLiteral("SMTPPassword")] = ProtectSecret(password);
    TQEmail mail(&r, dataFolder.path());
    const QString s = subject(QStringLiteral("Rechazo"));
    QVERIFY(!mail.SendCKEmail(to, s, QStringLiteral("x"), {}, {}, {}));
    QVERIFY(!mail.lastError().isEmpty());
    // An exact comparison: the log holds the error text and nothing else, neither a time nor a
    // line end.
    QCOMPARE(logText(), mail.lastError());
    QVERIFY(!logText().contains(password));
    QVERIFY(qv::test::receivedMail(s, 300).isEmpty());
}

// In OA2 mode SMTPPassword holds the whole token as protected JSON. The send has to read the row
// again once, renew the token, sign in with the new one and store it in the same column, protected
// again.
void tst_TQEmail::oauthRefreshesAndStoresToken()
{
    QV_REQUIRE_SERVICE(qv::test::mailPeerRunning(), "SMTP test server");
    MemoryRow r = row("QV_SMTP_STARTTLS_PORT", QStringLiteral("OA2"));
    const QByteArray stored = R"({"access_token":"caducado","refresh_token":"refresh-0","scope":"SMTP.Send"})";
    r.values[QStringLiteral("SMTPPassword")] = ProtectSecret(QString::fromUtf8(stored));
    r.values[QStringLiteral("SMTPUsuario")] = QStringLiteral("usuario@ejemplo.es");
    TQEmail mail(&r, dataFolder.path());
    const QString s = subject(QStringLiteral("OAuth"));
    QVERIFY2(mail.SendCKEmail(QStringLiteral("cliente@ejemplo.es"), s, QStringLiteral("x"), {}, {}, {}),
             qPrintable(mail.lastError()));
    QCOMPARE(r.refreshes, 1);
    QCOMPARE(qv::test::receivedMail(s).value(QStringLiteral("auth_user")).toString(), QStringLiteral("usuario@ejemplo.es"));

    const QString saved = r.values.value(QStringLiteral("SMTPPassword")).toString();
    QVERIFY(IsProtectedSecret(saved));
    const QJsonObject token = QJsonDocument::fromJson(UnprotectSecret(saved).value_or(QString()).toUtf8()).object();
    QVERIFY(token.value(QStringLiteral("access_token")).toString().startsWith(QLatin1String("access-")));
    // The server hands out a new refresh token with each renewal, so keeping the old one would
    // leave the row with a token already used.
    QVERIFY(token.value(QStringLiteral("refresh_token")).toString() != QLatin1String("refresh-0"));
    // Members that have nothing to do with the renewal itself must still be in the stored token.
    QCOMPARE(token.value(QStringLiteral("scope")).toString(), QStringLiteral("SMTP.Send"));
}

// A protected value that opens correctly but is not JSON must stop the send, with a log entry that
// names the format.
void tst_TQEmail::oauthTokenNotJson()
{
    QV_REQUIRE_SERVICE(qv::test::mailPeerRunning(), "SMTP test server");
    MemoryRow r = row("QV_SMTP_STARTTLS_PORT", QStringLiteral("OA2"));
    r.values[QStringLiteral("SMTPPassword")] = ProtectSecret(QStringLiteral("no es json"));
    TQEmail mail(&r, dataFolder.path());
    const QString s = subject(QStringLiteral("Sin token"));
    QVERIFY(!mail.SendCKEmail(QStringLiteral("cliente@ejemplo.es"), s, QStringLiteral("x"), {}, {}, {}));
    QVERIFY(logText().contains(QLatin1String("JSON")));
    QVERIFY(qv::test::receivedMail(s, 300).isEmpty());
}

void tst_TQEmail::oauthFailedRefresh()
{
    QV_REQUIRE_SERVICE(qv::test::mailPeerRunning(), "SMTP test server");
    // Makes the token server refuse the renewal; init() puts the right secret back before the next
    // test.
    qputenv("QUORVEL_MAIL_CLIENTSECRET", "equivocado");
    MemoryRow r = row("QV_SMTP_STARTTLS_PORT", QStringLiteral("OA2"));
    const QString stored = ProtectSecret(QStringLiteral(R"({"access_token":"caducado","refresh_token":"refresh-0"})"));
    r.values[QStringLiteral("SMTPPassword")] = stored;
    TQEmail mail(&r, dataFolder.path());
    QStringList shown;
    mail.setMessageHandler([&](const QString &m) { shown << m; });
    QVERIFY(!mail.SendCKEmail(QStringLiteral("cliente@ejemplo.es"), subject(QStringLiteral("x")), QStringLiteral("x"), {}, {}, {}));
    QCOMPARE(shown.size(), 1);
    QVERIFY(shown.first().contains(QLatin1String("bad grant")));
    // The stored value must be identical to the character, since a failed renewal that overwrote
    // it would lose the refresh token.
    QCOMPARE(r.values.value(QStringLiteral("SMTPPassword")).toString(), stored);
    QVERIFY(!logText().isEmpty());
    // The token server's answer may be logged, but not the access token.
    QVERIFY(!logText().contains(QLatin1String("caducado")));
}

void tst_TQEmail::secretOfAnotherKeyIsRefused_data()
{
    QTest::addColumn<QString>("mode");
    QTest::newRow("password") << "TLS";
    QTest::newRow("token") << "OA2";
}

// A secret protected on another machine (or before the key changed) is never sent as the
// password nor overwritten: the send fails with a message that says what to do.
void tst_TQEmail::secretOfAnotherKeyIsRefused()
{
    QFETCH(QString, mode);
    // Protects the value under a key taken from the environment. Once the variable is removed the
    // per-user key applies again, and that one cannot open the value.
    qputenv("QUORVEL_SECRETS_PROTECTKEY", QByteArray(64, 'c'));
    // The text is token JSON so that the same value suits both rows. In TLS mode any text would do
    // as a password.
    const QString stored = ProtectSecret(QStringLiteral(R"({"access_token":"a","refresh_token":"r"})"));
    qunsetenv("QUORVEL_SECRETS_PROTECTKEY");
    MemoryRow r = row("QV_SMTP_STARTTLS_PORT", mode);
    r.values[QStringLiteral("SMTPPassword")] = stored;
    TQEmail mail(&r, dataFolder.path());
    QVERIFY(!mail.SendCKEmail(QStringLiteral("cliente@ejemplo.es"), subject(QStringLiteral("Otra clave")),
                              QStringLiteral("x"), {}, {}, {}));
    // The message has to name the column, so that the reader knows which setting to enter again.
    QVERIFY2(mail.lastError().contains(QLatin1String("SMTPPassword")), qPrintable(mail.lastError()));
    QCOMPARE(r.values.value(QStringLiteral("SMTPPassword")).toString(), stored);
}

// These calls work without a configuration row, hence the null pointer. The opener records the
// address instead of starting a browser, and returns true as if one had opened.
void tst_TQEmail::relayAddresses()
{
    QV_REQUIRE_SERVICE(qv::test::mailPeerRunning(), "SMTP test server");
    TQEmail mail(nullptr, dataFolder.path());
    QUrl opened;
    mail.setUrlOpener([&](const QUrl &url) {
        opened = url;
        return true;
    });
    QVERIFY(mail.GetTokenMicrosoftOAUTH2Web(QStringLiteral("usuario+x@ejemplo.es")));
    // The plus sign must travel as %2B, because a bare + in a query is commonly read as a space
    // and the relay would look for another user.
    QCOMPARE(opened.toString(QUrl::FullyEncoded),
             qEnvironmentVariable("QV_SMTP_TOKEN_URL") + QStringLiteral("/oa2/?email=usuario%2Bx%40ejemplo.es"));

    const QString token = mail.GetTokenMicrosoftOAUTH2WebCompleted(QStringLiteral("usuario@ejemplo.es"));
    QCOMPARE(QJsonDocument::fromJson(token.toUtf8()).object().value(QStringLiteral("access_token")).toString(),
             QStringLiteral("access-relay"));
    // A user for whom the relay has no token gives an empty string, not an error text.
    QCOMPARE(mail.GetTokenMicrosoftOAUTH2WebCompleted(QStringLiteral("otro@ejemplo.es")), QString());

    QStringList shown;
    mail.setMessageHandler([&](const QString &m) { shown << m; });
    // Broken JSON gives an empty string and exactly one message.
    QCOMPARE(mail.RefreshTokenMicrosoftOAUTH2(QStringLiteral("{roto")), QString());
    QCOMPARE(shown, QStringList{QStringLiteral("Failed to load token.json")});
    // The token received from the relay goes straight in as input, so the two formats have to
    // agree.
    const QString refreshed = mail.RefreshTokenMicrosoftOAUTH2(token);
    QVERIFY(refreshed.contains(QLatin1String("\n    \""))); // indented
    QVERIFY(QJsonDocument::fromJson(refreshed.toUtf8()).object().value(QStringLiteral("access_token")).toString()
                .startsWith(QLatin1String("access-")));
}

// Needs an event loop for the network but no windows, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(tst_TQEmail)
#include "tst_tqemail.moc"
