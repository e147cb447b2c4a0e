#include "core/services/protectedsecret.h"

#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QFileInfo>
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
    void undecryptableIsAnError_data();
    void undecryptableIsAnError();
    void installationKey();
    void noKeyNoClearText();
    void userKeyReadableByOwnerOnly();
    void typedTextInProtectedFormIsProtected();

private:
    QTemporaryDir configHome;
};

void tst_ProtectedSecret::initTestCase()
{
    // The per-user key goes to this test's own configuration folder.
    qputenv("XDG_CONFIG_HOME", configHome.path().toUtf8());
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
    bool ok = false;
    const QString stored = ProtectSecret(secret, &ok);
    QVERIFY(ok);
    QVERIFY(IsProtectedSecret(stored));
    QVERIFY(!stored.contains(secret));
    QVERIFY(stored != ProtectSecret(secret)); // a fresh nonce each time
    QCOMPARE(UnprotectSecret(stored), std::optional<QString>(secret));
    QCOMPARE(ProtectSecret(QString()), QString());
    // Never protected twice: saving the stored form again keeps it.
    QCOMPARE(ProtectSecret(stored, &ok), stored);
    QVERIFY(ok);
}

void tst_ProtectedSecret::clearTextKeepsWorking_data()
{
    QTest::addColumn<QString>("stored");
    QTest::newRow("clear") << "secreto";
    QTest::newRow("empty") << "";
    QTest::newRow("shorter than nonce and tag") << "qvp1:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA";
    QTest::newRow("not base64") << "qvp1:***";
}

void tst_ProtectedSecret::clearTextKeepsWorking()
{
    QFETCH(QString, stored);
    QVERIFY(!IsProtectedSecret(stored));
    QCOMPARE(UnprotectSecret(stored), std::optional<QString>(stored));
}

void tst_ProtectedSecret::undecryptableIsAnError_data()
{
    QTest::addColumn<QString>("stored");
    QTest::newRow("damaged") << QStringLiteral("qvp1:") + QString::fromLatin1(QByteArray(40, '\0').toBase64());
    QByteArray sealed = QByteArray::fromBase64(ProtectSecret(QStringLiteral("clave")).mid(5).toLatin1());
    sealed[sealed.size() - 1] = char(sealed.back() ^ 1);
    QTest::newRow("tag changed") << QStringLiteral("qvp1:") + QString::fromLatin1(sealed.toBase64());
}

void tst_ProtectedSecret::undecryptableIsAnError()
{
    QFETCH(QString, stored);
    QVERIFY(IsProtectedSecret(stored));
    QCOMPARE(UnprotectSecret(stored), std::nullopt);
    bool ok = false;
    QCOMPARE(ProtectSecret(stored, &ok), stored);
    QVERIFY(ok);
}

void tst_ProtectedSecret::installationKey()
{
    qputenv("QUORVEL_SECRETS_PROTECTKEY", QByteArray(64, 'a'));
    const QString stored = ProtectSecret(QStringLiteral("clave"));
    QCOMPARE(UnprotectSecret(stored), std::optional<QString>(QStringLiteral("clave")));
    // Another installation's key cannot open it: an error, never the stored form as the secret,
    // and saving it again there keeps it as it is.
    qputenv("QUORVEL_SECRETS_PROTECTKEY", QByteArray(64, 'b'));
    QCOMPARE(UnprotectSecret(stored), std::nullopt);
    QCOMPARE(ProtectSecret(stored), stored);
    // Nor can the per-user key.
    qunsetenv("QUORVEL_SECRETS_PROTECTKEY");
    QCOMPARE(UnprotectSecret(stored), std::nullopt);
    // With its own key back, the value opens again.
    qputenv("QUORVEL_SECRETS_PROTECTKEY", QByteArray(64, 'a'));
    QCOMPARE(UnprotectSecret(stored), std::optional<QString>(QStringLiteral("clave")));
}

void tst_ProtectedSecret::noKeyNoClearText()
{
    // No installation key and a configuration folder that cannot be written: nothing to store.
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/Quorvel");
    const QString keyFile = dir + QStringLiteral("/secret.key");
    QFile::remove(keyFile);
    QDir(dir).removeRecursively();
    QFile blocker(dir);
    QVERIFY(blocker.open(QIODevice::WriteOnly)); // a file where the folder should be
    blocker.close();
    bool ok = true;
    QCOMPARE(ProtectSecret(QStringLiteral("clave"), &ok), QString());
    QVERIFY(!ok);
    QFile::remove(dir);
}

void tst_ProtectedSecret::userKeyReadableByOwnerOnly()
{
    const QString keyFile = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/Quorvel/secret.key");
    QFile::remove(keyFile);
    const QString stored = ProtectSecret(QStringLiteral("clave"));
    QVERIFY(IsProtectedSecret(stored));
    QVERIFY(QFileInfo::exists(keyFile));
    QCOMPARE(QFileInfo(keyFile).permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
             QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QCOMPARE(UnprotectSecret(stored), std::optional<QString>(QStringLiteral("clave")));
}

// A password the user types that happens to look like the protected form is still protected:
// what is stored is never the typed text, and opening it gives the typed text back.
void tst_ProtectedSecret::typedTextInProtectedFormIsProtected()
{
    const QString typed = ProtectSecret(QStringLiteral("otra clave"));
    QVERIFY(IsProtectedSecret(typed));
    bool ok = false;
    const QString stored = ProtectTypedSecret(typed, &ok);
    QVERIFY(ok);
    QVERIFY(stored != typed);
    QCOMPARE(UnprotectSecret(stored), std::optional<QString>(typed));
}

QTEST_GUILESS_MAIN(tst_ProtectedSecret)
#include "tst_protectedsecret.moc"
