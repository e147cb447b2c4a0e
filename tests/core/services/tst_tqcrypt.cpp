/*
 * Checks TQCrypt against independent tools: its text encryption is compared with the openssl
 * command line, and its certificate loading is run on archives packed by zip or 7z. The set-up
 * puts the keys and passwords in the environment and creates one PKCS#12 file, which the tests
 * wrap in a zip, store as blob 1.zip of the container certs and expect back unchanged. The choice
 * of storage also travels through the environment, so it has to be made before the connection
 * settings are read. The openssl, zip and 7z programs must be installed.
 */
#include "core/services/tqcrypt.h"
#include "support/services.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// 64 hex digits, that is 32 bytes, the key length of AES-256. It stays as hex text because both
// the setting and openssl's -K option take it in that form.
const QByteArray Key = "603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4";
const QByteArray Iv = "000102030405060708090a0b0c0d0e0f";
const QString CertPassword = QStringLiteral("Repre-2031!");
const QString ZipPassword = QStringLiteral("ArchivoDelRepresentante2031"); // 27 characters, as in use

// Feeds input to the program and collects its standard output. A program that cannot start,
// crashes or exits with a non-zero code gives false. The output is filled in even when the exit
// code reports an error.
bool run(const QString &program, const QStringList &args, const QByteArray &input = {}, QByteArray *output = nullptr)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForStarted())
        return false;
    p.write(input);
    // Programs such as openssl enc read until end of input; without this they would wait for more
    // until the time limit.
    p.closeWriteChannel();
    p.waitForFinished(60000);
    if (output)
        *output = p.readAllStandardOutput();
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

} // namespace

class tst_TQCrypt : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cipherMatchesOpenssl_data();
    void cipherMatchesOpenssl();
    void cipherWithoutSettings();
    void certificateFetchedOnce_data();
    void certificateFetchedOnce();
    void brokenArchives_data();
    void brokenArchives();
    void missingArchive();

private:
    AzureConnectionInfo storage(const QString &backend);
    QByteArray makeZip(const QString &kind, const QString &password);
    // Data folder shared by the tests, except missingArchive. The container made for one data row
    // is still there for the next, so createContainer has to succeed on an existing one too.
    QTemporaryDir work;
    QByteArray pkcs12;
};

void tst_TQCrypt::initTestCase()
{
    qputenv("QUORVEL_DEPLOY_INI", QByteArray("/nonexistent/deploy.ini"));
    qputenv("QUORVEL_CRYPT_KEY", Key);
    qputenv("QUORVEL_CRYPT_IV", Iv);
    qputenv("QUORVEL_CRYPT_CERTZIPPASSWORD", ZipPassword.toUtf8());
    const QString key = work.filePath(QStringLiteral("k.pem"));
    const QString cert = work.filePath(QStringLiteral("c.pem"));
    // With -nodes the private key is written unencrypted, so the export below does not stop to ask
    // for a passphrase.
    QVERIFY(run(QStringLiteral("openssl"), {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                                            QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-days"),
                                            QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=Representante"),
                                            QStringLiteral("-keyout"), key, QStringLiteral("-out"), cert}));
    // No -out is given, so openssl writes the PKCS#12 file to standard output and run() captures
    // it.
    QVERIFY(run(QStringLiteral("openssl"), {QStringLiteral("pkcs12"), QStringLiteral("-export"), QStringLiteral("-inkey"), key,
                                            QStringLiteral("-in"), cert, QStringLiteral("-passout"),
                                            QStringLiteral("pass:") + CertPassword},
                {}, &pkcs12));
    QVERIFY(pkcs12.size() > 500);
}

void tst_TQCrypt::cipherMatchesOpenssl_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("password") << CertPassword;
    // Exactly 16 bytes: the padding adds a whole second block, so the result is 32 bytes or 64 hex
    // digits.
    QTest::newRow("one block") << "0123456789abcdef";
    // 10 characters but 11 bytes in UTF-8, so a conversion to another encoding before encrypting
    // would show up here.
    QTest::newRow("accents") << "contraseña";
}

void tst_TQCrypt::cipherMatchesOpenssl()
{
    QFETCH(QString, text);
    TQCrypt crypt(nullptr, nullptr, work.path());
    QByteArray expected;
    // Given -K and -iv, openssl derives nothing from a password and writes no salt header: the
    // output is the bare ciphertext.
    QVERIFY(run(QStringLiteral("openssl"), {QStringLiteral("enc"), QStringLiteral("-aes-256-cbc"), QStringLiteral("-K"),
                                            QString::fromLatin1(Key), QStringLiteral("-iv"), QString::fromLatin1(Iv)},
                text.toUtf8(), &expected));
    const QString encoded = crypt.EncodeAESText(text);
    QCOMPARE(encoded, QString::fromLatin1(expected.toHex().toUpper()));
    QCOMPARE(crypt.DecodeAESText(encoded), text);
    QCOMPARE(crypt.DecodeAESText(encoded.toLower()), text);
    QCOMPARE(crypt.DecodeAESText(QStringLiteral("zz")), QString());
}

void tst_TQCrypt::cipherWithoutSettings()
{
    // Four hex digits make 2 bytes instead of 32, so encoding must give an empty string.
    qputenv("QUORVEL_CRYPT_KEY", "1234");
    TQCrypt crypt(nullptr, nullptr, work.path());
    QCOMPARE(crypt.EncodeAESText(QStringLiteral("x")), QString());
    // The same object must work once the key is back, so a failed attempt may not be remembered.
    // Later tests need this key as well.
    qputenv("QUORVEL_CRYPT_KEY", Key);
    QVERIFY(!crypt.EncodeAESText(QStringLiteral("x")).isEmpty());
}

AzureConnectionInfo tst_TQCrypt::storage(const QString &backend)
{
    if (backend == QLatin1String("cloud")) {
        qputenv("QUORVEL_STORAGE_ACCOUNTNAME", qgetenv("QV_AZURITE_ACCOUNT"));
        qputenv("QUORVEL_STORAGE_ACCOUNTKEY", qgetenv("QV_AZURITE_KEY"));
        qputenv("QUORVEL_STORAGE_BLOBENDPOINT", qgetenv("QV_AZURITE_BLOB"));
    } else {
        // Without an account key the settings choose the folder store. A cloud row leaves the key
        // in the process environment, so it has to be removed here.
        qunsetenv("QUORVEL_STORAGE_ACCOUNTKEY");
    }
    return AzureConnectionInfo::fromDeploySettings(work.path());
}

// Returns the bytes of the archive, or an empty array if the tool fails. The kind "empty" is a zip
// end record alone, 4 signature bytes and 18 zeros: an archive that opens but has no entries.
QByteArray tst_TQCrypt::makeZip(const QString &kind, const QString &password)
{
    QTemporaryDir dir;
    const QString p12 = dir.filePath(QStringLiteral("representante.p12"));
    QFile f(p12);
    f.open(QIODevice::WriteOnly);
    f.write(pkcs12);
    f.close();
    const QString zipFile = dir.filePath(QStringLiteral("1.zip"));
    bool ok = false;
    if (kind == QLatin1String("zipcrypto"))
        ok = run(QStringLiteral("zip"), {QStringLiteral("-j"), QStringLiteral("-q"), QStringLiteral("-P"), password, zipFile, p12});
    else if (kind == QLatin1String("aes"))
        ok = run(QStringLiteral("7z"), {QStringLiteral("a"), QStringLiteral("-tzip"), QStringLiteral("-mem=AES256"),
                                        QStringLiteral("-p") + password, zipFile, p12});
    else if (kind == QLatin1String("empty"))
        return QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0');
    else if (kind == QLatin1String("damaged"))
        return "this is not a zip archive";
    QFile z(zipFile);
    if (!ok || !z.open(QIODevice::ReadOnly))
        return {};
    return z.readAll();
}

void tst_TQCrypt::certificateFetchedOnce_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("kind");
    QTest::newRow("folder, zipcrypto") << "folder" << "zipcrypto";
    QTest::newRow("folder, aes") << "folder" << "aes";
    QTest::newRow("cloud, aes") << "cloud" << "aes";
}

void tst_TQCrypt::certificateFetchedOnce()
{
    QFETCH(QString, backend);
    QFETCH(QString, kind);
    // Asked before storage() copies the QV_AZURITE variables into the settings.
    if (backend == QLatin1String("cloud"))
        QV_REQUIRE_SERVICE(!qEnvironmentVariable("QV_AZURITE_BLOB").isEmpty(), "azurite");
    const AzureConnectionInfo aci = storage(backend);
    TQCrypt crypt(&aci, nullptr, work.path());
    QStringList messages;
    crypt.setMessageHandler([&](const QString &m) { messages << m; });

    auto client = aci.createClient();
    QVERIFY(client->createContainer(QStringLiteral("certs")));
    const QByteArray zip = makeZip(kind, ZipPassword);
    QVERIFY(!zip.isEmpty());
    // The certificate's own password travels as metadata C of the blob, encrypted; it reaches
    // sRepCertPass still encrypted, which is why it is decoded below before comparing.
    QVERIFY2(client->putBlob(QStringLiteral("certs"), QStringLiteral("1.zip"), zip,
                             {{QStringLiteral("C"), crypt.EncodeAESText(CertPassword)}}),
             qPrintable(client->lastError()));

    const auto cert = crypt.GetRepCertStream(1);
    QVERIFY(cert);
    QCOMPARE(*cert, pkcs12);
    QCOMPARE(crypt.DecodeAESText(crypt.sRepCertPass), CertPassword);
    QVERIFY(messages.isEmpty());

    // The archive is read once per run: later calls do not look at the storage again.
    QVERIFY(client->deleteBlob(QStringLiteral("certs"), QStringLiteral("1.zip")));
    // Another number still gives the first certificate, since the loaded one is kept. With
    // value_or a missing result fails the comparison instead of being dereferenced.
    QCOMPARE(crypt.GetRepCertStream(7).value_or(QByteArray()), pkcs12);
}

// The archives are locked with "otra" while TQCrypt uses the password from the environment. A
// wrong password and a damaged file give the same message; an archive without entries gets its
// own.
void tst_TQCrypt::brokenArchives_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("message");
    QTest::newRow("wrong password, zipcrypto") << "zipcrypto" << "otra" << "error abriendo zip";
    QTest::newRow("wrong password, aes") << "aes" << "otra" << "error abriendo zip";
    QTest::newRow("damaged") << "damaged" << "" << "error abriendo zip";
    QTest::newRow("no entry") << "empty" << "" << "error abriendo certificado";
}

void tst_TQCrypt::brokenArchives()
{
    QFETCH(QString, kind);
    QFETCH(QString, password);
    QFETCH(QString, message);
    const AzureConnectionInfo aci = storage(QStringLiteral("folder"));
    auto client = aci.createClient();
    QVERIFY(client->createContainer(QStringLiteral("certs")));
    QVERIFY(client->putBlob(QStringLiteral("certs"), QStringLiteral("1.zip"), makeZip(kind, password)));
    TQCrypt crypt(&aci, nullptr, work.path());
    QStringList messages;
    crypt.setMessageHandler([&](const QString &m) { messages << m; });
    QVERIFY(!crypt.GetRepCertStream(1));
    QCOMPARE(messages, QStringList{message});
}

// Uses a fresh folder, because the shared one may still hold a 1.zip. An archive that does not
// exist gives no certificate but, unlike a broken one, no message either.
void tst_TQCrypt::missingArchive()
{
    QTemporaryDir empty;
    qunsetenv("QUORVEL_STORAGE_ACCOUNTKEY");
    const AzureConnectionInfo aci = AzureConnectionInfo::fromDeploySettings(empty.path());
    TQCrypt crypt(&aci, nullptr, empty.path());
    QStringList messages;
    crypt.setMessageHandler([&](const QString &m) { messages << m; });
    QVERIFY(!crypt.GetRepCertStream(1));
    QVERIFY(messages.isEmpty());
    QVERIFY(crypt.sRepCertPass.isEmpty());
}

QTEST_GUILESS_MAIN(tst_TQCrypt)
#include "tst_tqcrypt.moc"
