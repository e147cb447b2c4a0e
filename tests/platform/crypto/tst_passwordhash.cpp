/*
 * Tests password hashing at three levels: the raw PBKDF2-SHA256 derivation, the stored text that
 * hash() builds, and verify() on stored values that are clear text or malformed. Qt Test calls
 * each _data() slot first and then runs the test of the same name once per row, so the rows hold
 * the cases and the bodies hold the rule. The tests share no state and can run in any order.
 */
#include "platform/crypto/passwordhash.h"

#include <QTest>

using qv::crypto::PasswordHash;

class tst_PasswordHash : public QObject
{
    Q_OBJECT

private slots:
    void rfc7914Vectors_data();
    void rfc7914Vectors();
    void storedFormVerifies();
    void saltsDiffer();
    void clearStoredValues_data();
    void clearStoredValues();
    void malformedHashesMatchNothing_data();
    void malformedHashesMatchNothing();
};

void tst_PasswordHash::rfc7914Vectors_data()
{
    QTest::addColumn<QByteArray>("password");
    QTest::addColumn<QByteArray>("salt");
    QTest::addColumn<int>("iterations");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("passwd/salt/1") << QByteArray("passwd") << QByteArray("salt") << 1
                                   << QByteArray("55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"
                                                 "49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783");
    QTest::newRow("Password/NaCl/80000") << QByteArray("Password") << QByteArray("NaCl") << 80000
                                         << QByteArray("4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56"
                                                       "a1d425a1225833549adb841b51c9b3176a272bdebba1d078478f62b397f33c8d");
}

void tst_PasswordHash::rfc7914Vectors()
{
    QFETCH(QByteArray, password);
    QFETCH(QByteArray, salt);
    QFETCH(int, iterations);
    QFETCH(QByteArray, expected);
    // SHA-256 gives 32 bytes, so asking for 64 makes the derivation compute two blocks and join
    // them. The expected hex text is therefore 128 characters long.
    const auto derived = PasswordHash::pbkdf2Sha256(password, salt, iterations, 64);
    QVERIFY(derived);
    QCOMPARE(derived->toHex(), expected);
}

void tst_PasswordHash::storedFormVerifies()
{
    const QString password = QStringLiteral("contraseña ñandú");
    const QString stored = PasswordHash::hash(password, 1000);
    QVERIFY(stored.startsWith(QStringLiteral("pbkdf2-sha256$1000$")));
    // Scheme, iterations, salt and hash. The Base64 alphabet has no '$', so the split cannot cut
    // through a field.
    QCOMPARE(stored.split(QLatin1Char('$')).size(), 4);
    QVERIFY(PasswordHash::isHashed(stored));
    QVERIFY(PasswordHash::verify(password, stored));
    // Differs from the real password only in the last letter, u for ú.
    QVERIFY(!PasswordHash::verify(QStringLiteral("contraseña ñandu"), stored));
    QVERIFY(!PasswordHash::verify(QString(), stored));
    // The stored form is the hash, not the password.
    QVERIFY(!stored.contains(password));
    // The default cost is what a new hash carries.
    QVERIFY(PasswordHash::hash(QStringLiteral("x")).startsWith(
        QStringLiteral("pbkdf2-sha256$%1$").arg(PasswordHash::kIterations)));
}

void tst_PasswordHash::saltsDiffer()
{
    const QString a = PasswordHash::hash(QStringLiteral("same"), 1000);
    const QString b = PasswordHash::hash(QStringLiteral("same"), 1000);
    // Password and cost are equal, so only the salt can make the two texts differ.
    QVERIFY(a != b);
    QVERIFY(PasswordHash::verify(QStringLiteral("same"), a));
    QVERIFY(PasswordHash::verify(QStringLiteral("same"), b));
}

void tst_PasswordHash::clearStoredValues_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("matches");
    QTest::newRow("equal") << "secreto" << "secreto" << true;
    QTest::newRow("case differs") << "Secreto" << "secreto" << false;
    QTest::newRow("longer") << "secreto1" << "secreto" << false;
    QTest::newRow("prefix") << "secret" << "secreto" << false;
    // A user given no password logs in with an empty one.
    QTest::newRow("both empty") << "" << "" << true;
    // An empty stored value matches the empty password and nothing else.
    QTest::newRow("empty stored") << "algo" << "" << false;
}

void tst_PasswordHash::clearStoredValues()
{
    QFETCH(QString, password);
    QFETCH(QString, stored);
    QFETCH(bool, matches);
    // Without the prefix the stored value is compared as clear text.
    QVERIFY(!PasswordHash::isHashed(stored));
    QCOMPARE(PasswordHash::verify(password, stored), matches);
}

void tst_PasswordHash::malformedHashesMatchNothing_data()
{
    QTest::addColumn<QString>("stored");
    QTest::newRow("prefix only") << "pbkdf2-sha256$";
    QTest::newRow("missing hash") << "pbkdf2-sha256$1000$c2FsdA==";
    QTest::newRow("zero iterations") << "pbkdf2-sha256$0$c2FsdA==$AAAA";
    // This number still fits a 32-bit int, so parsing alone does not refuse it; a limit on the
    // cost has to.
    QTest::newRow("huge iterations") << "pbkdf2-sha256$2000000000$c2FsdA==$AAAA";
    QTest::newRow("not a number") << "pbkdf2-sha256$mil$c2FsdA==$AAAA";
    // Qt's default Base64 decoding skips characters such as '*', so refusing this row takes strict
    // decoding.
    QTest::newRow("bad base64") << "pbkdf2-sha256$1000$c2F*dA==$AAAA";
    QTest::newRow("extra field") << "pbkdf2-sha256$1000$c2FsdA==$AAAA$x";
}

void tst_PasswordHash::malformedHashesMatchNothing()
{
    QFETCH(QString, stored);
    QVERIFY(PasswordHash::isHashed(stored));
    // The stored text serves as its own password: falling back to a clear comparison would match
    // here.
    QVERIFY(!PasswordHash::verify(stored, stored));
    QVERIFY(!PasswordHash::verify(QString(), stored));
}

QTEST_GUILESS_MAIN(tst_PasswordHash)
#include "tst_passwordhash.moc"
