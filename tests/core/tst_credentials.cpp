/*
 * Pins down how a user and password become one stored text and come back. The pair is joined with
 * a bar, each byte is combined with a key character, and the result is read as code page text,
 * written as UTF-8 and encoded in Base64; reading undoes these steps in reverse. Fixed vectors
 * guard the format, since values already stored must stay readable.
 */
#include "core/credentials.h"
#include "core/datamodulemain.h"

#include <QTest>

using namespace qv::core;

namespace {
// 64 different characters, the required length, so a wrong key index gives a wrong byte.
const QString kKey = QStringLiteral("0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ+/");
}

class tst_Credentials : public QObject
{
    Q_OBJECT
private slots:
    void knownVector()
    {
        // Every key character 'A' (0x41): each byte is combined with 0xBE.
        const CredentialScrambler s(QString(64, QLatin1Char('A')));
        QCOMPARE(s.encodeDecode("a"), QByteArray("\xDF"));
        // 0xDF is "ß" in the code page, C3 9F in UTF-8.
        QCOMPARE(s.store({QStringLiteral("a"), QString()}).value(), QString::fromLatin1(QByteArray("\xC3\x9F\xC3\x82").toBase64()));
    }

    void keyIndexStartsAtOne()
    {
        QString key(64, QLatin1Char('A'));
        key[1] = QLatin1Char('B'); // used for byte 0
        const CredentialScrambler s(key);
        // A zero byte comes out as the complement of its key character, which shows the character
        // used.
        QCOMPARE(s.encodeDecode(QByteArray(1, '\0')), QByteArray(1, char(~0x42)));
        QCOMPARE(s.encodeDecode(QByteArray(2, '\0')).at(1), char(~0x41));
        QByteArray long64(64, '\0');
        // byte 63 uses key character 0
        key[0] = QLatin1Char('C');
        // Byte i uses key character (i + 1) modulo 64, so byte 63 wraps round to 0.
        QCOMPARE(CredentialScrambler(key).encodeDecode(long64).at(63), char(~0x43));
    }

    void roundTrip_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::newRow("plain") << "ana" << "secreto";
        QTest::newRow("bar in password") << "ana" << "se|cr|eto";
        // The euro sign is not in Latin-1, so the code page must be one that has it.
        QTest::newRow("accents") << "Ñuño" << "contraseña€";
        // 40 + 1 + 40 = 81 bytes: past one 76-character Base64 line, which holds 57 bytes, and
        // past one turn of the key.
        QTest::newRow("over 57 bytes") << QString(40, QLatin1Char('u')) << QString(40, QLatin1Char('p'));
        QTest::newRow("empty") << "" << "";
    }

    void roundTrip()
    {
        QFETCH(QString, user);
        QFETCH(QString, password);
        const CredentialScrambler s(kKey);
        const QString stored = s.store({user, password}).value();
        QVERIFY(!stored.contains(QLatin1Char('\n')));
        // Every string contains the empty one, so an empty password is replaced by a character
        // Base64 cannot produce.
        QVERIFY(!stored.contains(password.isEmpty() ? QStringLiteral("\x01") : password));
        const AccountCredentials back = s.read(stored).value();
        QCOMPARE(back.user, user);
        QCOMPARE(back.password, password);
    }

    void passwordAfterFirstBar()
    {
        const AccountCredentials c = AccountCredentials::fromText(QStringLiteral("u|p|q"));
        QCOMPARE(c.user, QStringLiteral("u"));
        QCOMPARE(c.password, QStringLiteral("p|q"));
    }

    void unreadableStoredValues_data()
    {
        QTest::addColumn<QString>("stored");
        // Each row fails at a different step of reading: Base64, then UTF-8, then the code page.
        QTest::newRow("not base64") << "***";
        QTest::newRow("bad utf8") << QString::fromLatin1(QByteArray("\xFF\xFE").toBase64());
        QTest::newRow("outside code page") << QString::fromLatin1(QStringLiteral("日本").toUtf8().toBase64());
    }

    void unreadableStoredValues()
    {
        QFETCH(QString, stored);
        QVERIFY(!CredentialScrambler(kKey).read(stored).has_value());
    }

    void keyMustHave64Characters()
    {
        const CredentialScrambler s(QStringLiteral("short"));
        QVERIFY(!s.isValid());
        QVERIFY(!s.store({QStringLiteral("a"), QStringLiteral("b")}).has_value());
        // Well-formed Base64, so it is the short key that makes the reading fail.
        QVERIFY(!s.read(QStringLiteral("YWJj")).has_value());
    }

    void loginFormation()
    {
        ConnectionDeployment d;
        d.shortName = QStringLiteral("srv");
        d.passwordPrefix = QStringLiteral("Zx");
        QCOMPARE(d.loginName(QStringLiteral("ana")), QStringLiteral("Quorvel_login_ana@srv"));
        QCOMPARE(d.databasePassword(QStringLiteral("p|q")), QStringLiteral("Zxp|q"));
        // With no short name the "@" goes too.
        d.shortName.clear();
        QCOMPARE(d.loginName(QStringLiteral("ana")), QStringLiteral("Quorvel_login_ana"));
    }

    void dataModuleUsesDeploymentKey()
    {
        qputenv("QUORVEL_DATABASE_SCRAMBLEKEY", kKey.toLatin1());
        QCOMPARE(TDataModuleMain::EncodeDecode("abc"), CredentialScrambler(kKey).encodeDecode("abc"));
        // Combining twice with the same key restores the input, so one function serves both ways.
        QCOMPARE(TDataModuleMain::EncodeDecode(TDataModuleMain::EncodeDecode("abc")), QByteArray("abc"));
        qunsetenv("QUORVEL_DATABASE_SCRAMBLEKEY");
    }
};

QTEST_GUILESS_MAIN(tst_Credentials)
#include "tst_credentials.moc"
