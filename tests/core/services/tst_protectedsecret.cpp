#include "core/services/protectedsecret.h"

#include <QStandardPaths>
#include <QTest>

class tst_ProtectedSecret : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void roundTrip_data();
    void roundTrip();
    void clearTextKeepsWorking_data();
    void clearTextKeepsWorking();
    void installationKey();
};

void tst_ProtectedSecret::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    qputenv("QUORVEL_DEPLOY_INI", QByteArray("/nonexistent/deploy.ini"));
}

void tst_ProtectedSecret::init()
{
    qunsetenv("QUORVEL_SECRETS_PROTECTKEY");
}

void tst_ProtectedSecret::roundTrip_data()
{
    QTest::addColumn<QString>("secret");
    QTest::newRow("password") << "Contraseña-1234";
    QTest::newRow("token json") << "{\n  \"access_token\": \"a\",\n  \"refresh_token\": \"r\"\n}";
    QTest::newRow("looks protected") << "qvp1:not really";
}

void tst_ProtectedSecret::roundTrip()
{
    QFETCH(QString, secret);
    const QString stored = ProtectSecret(secret);
    QVERIFY(IsProtectedSecret(stored));
    QVERIFY(!stored.contains(secret));
    QVERIFY(stored != ProtectSecret(secret)); // a fresh nonce each time
    QCOMPARE(UnprotectSecret(stored), secret);
    QCOMPARE(ProtectSecret(QString()), QString());
}

void tst_ProtectedSecret::clearTextKeepsWorking_data()
{
    QTest::addColumn<QString>("stored");
    QTest::newRow("clear") << "secreto";
    QTest::newRow("empty") << "";
    QTest::newRow("damaged") << "qvp1:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA";
    QTest::newRow("not base64") << "qvp1:***";
}

void tst_ProtectedSecret::clearTextKeepsWorking()
{
    QFETCH(QString, stored);
    QCOMPARE(UnprotectSecret(stored), stored);
}

void tst_ProtectedSecret::installationKey()
{
    qputenv("QUORVEL_SECRETS_PROTECTKEY", QByteArray(64, 'a'));
    const QString stored = ProtectSecret(QStringLiteral("clave"));
    QCOMPARE(UnprotectSecret(stored), QStringLiteral("clave"));
    // Another installation's key cannot open it: the value is handed back as it is.
    qputenv("QUORVEL_SECRETS_PROTECTKEY", QByteArray(64, 'b'));
    QCOMPARE(UnprotectSecret(stored), stored);
    // Nor can the per-user key.
    qunsetenv("QUORVEL_SECRETS_PROTECTKEY");
    QCOMPARE(UnprotectSecret(stored), stored);
}

QTEST_GUILESS_MAIN(tst_ProtectedSecret)
#include "tst_protectedsecret.moc"
