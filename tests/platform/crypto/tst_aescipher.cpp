/*
 * Checks AES-256 in CBC mode against the openssl program and in GCM mode against its own round
 * trip. The functions are static and give an optional result, empty on bad input or failed
 * authentication. CBC only notices damage through its padding, while GCM must notice each change
 * made here.
 */
#include "platform/crypto/aescipher.h"

#include <QProcess>
#include <QTest>

using qv::crypto::AesCipher;

class tst_AesCipher : public QObject
{
    Q_OBJECT

private slots:
    void cbcMatchesOpenssl_data();
    void cbcMatchesOpenssl();
    void cbcRefusesBadInput();
    void gcmDetectsChanges();

private:
    // 32 bytes of key and 16 of IV, the sizes AES-256-CBC needs; fixed, so that both sides encrypt
    // alike.
    const QByteArray key = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
    const QByteArray iv = QByteArray::fromHex("f0e0d0c0b0a090807060504030201000");
};

void tst_AesCipher::cbcMatchesOpenssl_data()
{
    QTest::addColumn<QByteArray>("plain");
    // Padding always adds 1 to 16 bytes: empty gives 16 bytes of cipher text, one full block gives
    // 32.
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("one byte") << QByteArray("a");
    QTest::newRow("one block") << QByteArray("0123456789abcdef");
    QTest::newRow("password") << QByteArray("Cert1f1cad0-Representante!");
    // 16 characters but 19 bytes, so a length counted in characters would go wrong.
    QTest::newRow("utf-8") << QStringLiteral("contraseña ñandú").toUtf8();
}

void tst_AesCipher::cbcMatchesOpenssl()
{
    QFETCH(QByteArray, plain);
    QProcess openssl;
    // "-K" and "-iv" pass the raw values in hex, so openssl derives nothing from a password and
    // writes no salt header.
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("enc"), QStringLiteral("-aes-256-cbc"), QStringLiteral("-K"),
                   QString::fromLatin1(key.toHex()), QStringLiteral("-iv"), QString::fromLatin1(iv.toHex())});
    QVERIFY(openssl.waitForStarted());
    openssl.write(plain);
    // Tells openssl that the input has ended; without it the program would keep waiting.
    openssl.closeWriteChannel();
    QVERIFY(openssl.waitForFinished());
    QCOMPARE(openssl.exitCode(), 0);
    const QByteArray expected = openssl.readAllStandardOutput();

    const auto cipher = AesCipher::encryptCbc(key, iv, plain);
    QVERIFY(cipher);
    QCOMPARE(cipher->toHex(), expected.toHex());
    const auto back = AesCipher::decryptCbc(key, iv, *cipher);
    QVERIFY(back);
    QCOMPARE(*back, plain);
}

void tst_AesCipher::cbcRefusesBadInput()
{
    QVERIFY(!AesCipher::encryptCbc(key.left(31), iv, "x"));
    QVERIFY(!AesCipher::encryptCbc(key, iv.left(15), "x"));
    // CBC data comes in whole blocks of 16, and even an empty text encrypts to one, so 15 bytes
    // and none are both refused.
    QVERIFY(!AesCipher::decryptCbc(key, iv, QByteArray(15, 'x')));
    QVERIFY(!AesCipher::decryptCbc(key, iv, QByteArray()));
    // The wrong key almost always breaks the padding; it must never crash.
    const auto cipher = AesCipher::encryptCbc(key, iv, "texto");
    QVERIFY(cipher);
    QByteArray other = key;
    other[0] = char(other[0] ^ 1);
    const auto wrong = AesCipher::decryptCbc(other, iv, *cipher);
    // Padding can come out valid by chance, so other bytes are accepted too, but not the original
    // text.
    QVERIFY(!wrong || *wrong != "texto");
}

void tst_AesCipher::gcmDetectsChanges()
{
    const QByteArray nonce = AesCipher::randomBytes(12);
    QCOMPARE(nonce.size(), 12);
    const auto sealed = AesCipher::encryptGcm(key, nonce, "secreto");
    QVERIFY(sealed);
    // The tag travels inside the sealed bytes: decryptGcm gets nothing else to check them with.
    QCOMPARE(AesCipher::decryptGcm(key, nonce, *sealed).value_or(QByteArray()), QByteArray("secreto"));
    QByteArray tampered = *sealed;
    tampered[0] = char(tampered[0] ^ 0x20);
    QVERIFY(!AesCipher::decryptGcm(key, nonce, tampered));
    QByteArray otherKey = key;
    // That byte is 0x05 in the fixed key, so zero does change it.
    otherKey[5] = 0;
    QVERIFY(!AesCipher::decryptGcm(otherKey, nonce, *sealed));
    // Too short to hold a 16-byte tag.
    QVERIFY(!AesCipher::decryptGcm(key, nonce, QByteArray(5, 'x')));
}

QTEST_GUILESS_MAIN(tst_AesCipher)
#include "tst_aescipher.moc"
