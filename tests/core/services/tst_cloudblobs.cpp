/*
 * Stores, reads back and deletes blobs, and checks what the calls return: the blob name or target
 * path on success, an empty string or null stream on failure. The backend is chosen through
 * environment variables, which have to be set before fromDeploySettings reads them and stay set
 * for later slots unless removed. The slots share one data folder and one user name, so a
 * container made by one slot may already exist in the next.
 */
#include "core/services/cloudblobs.h"
#include "support/services.h"
#include "unwritablestore.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

// The data module's blob operations on both backends: the folder store always, the REST client
// against azurite when it runs.
class tst_CloudBlobs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void uploadDownloadDelete_data();
    void uploadDownloadDelete();
    void baseFolderWithOrWithoutSlash_data();
    void baseFolderWithOrWithoutSlash();
    void failuresGiveEmpty_data();
    void failuresGiveEmpty();
    void unreachableAccount();
    void embeddedUserWithoutAccountUser_data();
    void embeddedUserWithoutAccountUser();
    void refusedContainerGivesReason();

private:
    void addBackends();
    AzureConnectionInfo info(const QString &backend);
    // Root of the folder store in every slot that calls info(), so its blobs outlast a single
    // slot; the directory is removed with the test object.
    QTemporaryDir dataFolder;
    QString user;
};

void tst_CloudBlobs::initTestCase()
{
    qputenv("QUORVEL_DEPLOY_INI", QByteArray("/nonexistent/deploy.ini"));
    // A letter and 16 hexadecimal digits fit the naming rules for Azure containers, and the random
    // part keeps a run apart from what earlier runs left in azurite.
    user = QStringLiteral("u") + QUuid::createUuid().toString(QUuid::Id128).left(16);
}

void tst_CloudBlobs::addBackends()
{
    QTest::addColumn<QString>("backend");
    QTest::newRow("folder") << "folder";
    QTest::newRow("cloud") << "cloud";
}

AzureConnectionInfo tst_CloudBlobs::info(const QString &backend)
{
    // The account key decides the backend: without it the settings give the folder store, even if
    // a cloud row or unreachableAccount has left the other variables set. The cloud branch writes
    // all four again, which also replaces the dead endpoint of unreachableAccount.
    if (backend == QLatin1String("folder")) {
        qunsetenv("QUORVEL_STORAGE_ACCOUNTKEY");
    } else {
        qputenv("QUORVEL_STORAGE_ACCOUNTNAME", qgetenv("QV_AZURITE_ACCOUNT"));
        qputenv("QUORVEL_STORAGE_ACCOUNTKEY", qgetenv("QV_AZURITE_KEY"));
        qputenv("QUORVEL_STORAGE_BLOBENDPOINT", qgetenv("QV_AZURITE_BLOB"));
        qputenv("QUORVEL_STORAGE_TABLEENDPOINT", qgetenv("QV_AZURITE_TABLE"));
    }
    return AzureConnectionInfo::fromDeploySettings(dataFolder.path());
}

// Only the cloud row depends on azurite; the folder row passes straight through. Use it ahead of
// info(), which copies the QV_AZURITE_ variables without checking them.
#define REQUIRE_BACKEND(backend)                                                                  \
    if (backend == QLatin1String("cloud"))                                                        \
    QV_REQUIRE_SERVICE(!qEnvironmentVariable("QV_AZURITE_BLOB").isEmpty(), "azurite")

void tst_CloudBlobs::uploadDownloadDelete_data()
{
    addBackends();
}

void tst_CloudBlobs::uploadDownloadDelete()
{
    QFETCH(QString, backend);
    REQUIRE_BACKEND(backend);
    const AzureConnectionInfo aci = info(backend);
    QCOMPARE(aci.backend == AzureConnectionInfo::Backend::Cloud, backend == QLatin1String("cloud"));
    QCOMPARE(CreateContainer(aci, user), QString());
    // Creating the same container again must be harmless, because later slots call CreateContainer
    // for the same user.
    QCOMPARE(CreateContainer(aci, user), QString());

    QTemporaryDir work;
    const QString source = work.filePath(QStringLiteral("documento.pdf"));
    QFile file(source);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("%PDF contenido");
    file.close();
    // The blank and the ñ in the blob name have to survive upload, download and delete alike, on
    // disk as well as in a request URL.
    QCOMPARE(UploadBlob(aci, user, source, QStringLiteral("0001 año.pdf"), QString()), QStringLiteral("0001 año.pdf"));

    const QString target = work.filePath(QStringLiteral("bajado.pdf"));
    QCOMPARE(DownloadBlob(aci, user, QStringLiteral("0001 año.pdf"), target), target);
    QFile down(target);
    QVERIFY(down.open(QIODevice::ReadOnly));
    QCOMPARE(down.readAll(), QByteArray("%PDF contenido"));

    const auto stream = DownloadBlobStream(aci, user, QStringLiteral("0001 año.pdf"));
    QVERIFY(stream);
    QCOMPARE(stream->pos(), 0);
    QCOMPARE(stream->readAll(), QByteArray("%PDF contenido"));

    QBuffer buffer;
    buffer.setData("desde memoria");
    buffer.open(QIODevice::ReadOnly);
    // The upload must send the whole buffer whatever its position: starting from 5 would store
    // only " memoria".
    buffer.seek(5);
    QCOMPARE(UploadBlobStream(aci, user, &buffer, QStringLiteral("m.txt"), QString()), QStringLiteral("m.txt"));
    QCOMPARE(DownloadBlobStream(aci, user, QStringLiteral("m.txt"))->readAll(), QByteArray("desde memoria"));
    QCOMPARE(UploadBlobStream(aci, user, nullptr, QStringLiteral("n.txt"), QString()), QString());

    QCOMPARE(DeleteBlob(aci, user, QStringLiteral("0001 año.pdf")), QStringLiteral("0001 año.pdf"));
    // The first call removed the blob, so deleting it again finds nothing and answers with an
    // empty string.
    QCOMPARE(DeleteBlob(aci, user, QStringLiteral("0001 año.pdf")), QString());
    QVERIFY(!DownloadBlobStream(aci, user, QStringLiteral("0001 año.pdf")));
}

void tst_CloudBlobs::baseFolderWithOrWithoutSlash_data()
{
    addBackends();
}

void tst_CloudBlobs::baseFolderWithOrWithoutSlash()
{
    QFETCH(QString, backend);
    REQUIRE_BACKEND(backend);
    const AzureConnectionInfo aci = info(backend);
    CreateContainer(aci, QStringLiteral("logs"));
    QCOMPARE(UploadBlobData(aci, user, "uno", QStringLiteral("fila"), QStringLiteral("logs")), QStringLiteral("fila"));
    // With a base folder, that folder is the container and the user becomes the first part of the
    // blob name. Both spellings must reach logs and user/fila: if the slash led to another name,
    // the read below would still find "uno".
    QCOMPARE(UploadBlobData(aci, user, "dos", QStringLiteral("fila"), QStringLiteral("logs/")), QStringLiteral("fila"));
    const auto blob = aci.createClient()->getBlob(QStringLiteral("logs"), user + QStringLiteral("/fila"));
    QVERIFY(blob);
    QCOMPARE(blob->data, QByteArray("dos"));
}

void tst_CloudBlobs::failuresGiveEmpty_data()
{
    addBackends();
}

void tst_CloudBlobs::failuresGiveEmpty()
{
    QFETCH(QString, backend);
    REQUIRE_BACKEND(backend);
    const AzureConnectionInfo aci = info(backend);
    CreateContainer(aci, user);
    QTemporaryDir work;
    const QString existing = work.filePath(QStringLiteral("existente.pdf"));
    QFile file(existing);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("no tocar");
    file.close();
    // A failed download must leave the target as it was, so the file may not be opened for
    // writing, and thereby emptied, before the blob is known to exist.
    QCOMPARE(DownloadBlob(aci, user, QStringLiteral("no-existe.pdf"), existing), QString());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("no tocar"));

    QString error;
    QCOMPARE(UploadBlob(aci, user, work.filePath(QStringLiteral("falta.pdf")), QStringLiteral("x"), QString(), &error), QString());
    QVERIFY(!error.isEmpty());
    QCOMPARE(UploadBlobData(aci, QStringLiteral("contenedor-inexistente"), "x", QStringLiteral("x"), QString()), QString());
}

void tst_CloudBlobs::unreachableAccount()
{
    // Having a key selects the cloud backend, and nothing is expected to listen on port 1 of the
    // local machine, so the requests fail without azurite being involved.
    qputenv("QUORVEL_STORAGE_ACCOUNTKEY", QByteArray(88, 'A'));
    qputenv("QUORVEL_STORAGE_BLOBENDPOINT", QByteArray("http://127.0.0.1:1/quorvel"));
    qputenv("QUORVEL_STORAGE_TIMEOUTMS", QByteArray("1000"));
    const AzureConnectionInfo aci = AzureConnectionInfo::fromDeploySettings(dataFolder.path());
    // The timeout is already held in aci.timeoutMs, so removing the variable does not change this
    // connection but keeps the short limit out of later slots.
    qunsetenv("QUORVEL_STORAGE_TIMEOUTMS");
    QCOMPARE(aci.timeoutMs, 1000);
    QCOMPARE(UploadBlobData(aci, user, "x", QStringLiteral("x"), QString()), QString());
    // The attachment editor shows why the file was not stored.
    QTemporaryDir work;
    const QString source = work.filePath(QStringLiteral("adjunto.pdf"));
    QFile file(source);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("%PDF");
    file.close();
    QString error;
    QCOMPARE(UploadBlob(aci, user, source, QStringLiteral("adjunto.pdf"), QString(), &error), QString());
    QVERIFY2(!error.isEmpty(), "an unreachable storage gave no reason");
    // The reason is shown to the user, so it must not contain the account key.
    QVERIFY2(!error.contains(QString::fromLatin1(QByteArray(88, 'A'))), qPrintable(error));
    QVERIFY(!DownloadBlobStream(aci, user, QStringLiteral("x")));
    QCOMPARE(DeleteBlob(aci, user, QStringLiteral("x")), QString());
}

void tst_CloudBlobs::embeddedUserWithoutAccountUser_data()
{
    addBackends();
}

// SQLite has no account user: the account container and the folder of the log copies take the
// storage's own name, so documents can be stored and read back.
void tst_CloudBlobs::embeddedUserWithoutAccountUser()
{
    QFETCH(QString, backend);
    REQUIRE_BACKEND(backend);
    qputenv("QUORVEL_STORAGE_EMBEDDEDUSER", user.toLatin1() + "-local");
    AzureConnectionInfo aci = info(backend);
    // The name was read into aci by info(), so the variable can go at once. It has to be gone
    // before the last check, which expects the default "local".
    qunsetenv("QUORVEL_STORAGE_EMBEDDEDUSER");
    QCOMPARE(aci.storageUser(QString()), user + QStringLiteral("-local"));
    QCOMPARE(aci.storageUser(QStringLiteral("ana")), QStringLiteral("ana"));
    QString error;
    CreateContainer(aci, aci.storageUser(QString()), &error);
    QCOMPARE(error, QString());
    QCOMPARE(UploadBlobData(aci, QString(), "adjunto", QStringLiteral("a.pdf"), QString()), QStringLiteral("a.pdf"));
    // Reading through the client with the container spelled out shows where the blob really went;
    // DownloadBlobStream alone would apply the same fallback and hide a wrong name.
    const auto blob = aci.createClient()->getBlob(user + QStringLiteral("-local"), QStringLiteral("a.pdf"));
    QVERIFY(blob);
    QCOMPARE(blob->data, QByteArray("adjunto"));
    QCOMPARE(DownloadBlobStream(aci, QString(), QStringLiteral("a.pdf"))->readAll(), QByteArray("adjunto"));
    QCOMPARE(DeleteBlob(aci, QString(), QStringLiteral("a.pdf")), QStringLiteral("a.pdf"));

    CreateContainer(aci, QStringLiteral("logs"));
    QCOMPARE(UploadBlobData(aci, QString(), "copia", QStringLiteral("fila"), QStringLiteral("logs")), QStringLiteral("fila"));
    QVERIFY(aci.createClient()->getBlob(QStringLiteral("logs"), user + QStringLiteral("-local/fila")));

    // The default name, when the deployment gives none.
    QCOMPARE(info(backend).storageUser(QString()), QStringLiteral("local"));
}

void tst_CloudBlobs::refusedContainerGivesReason()
{
    QTemporaryDir work;
    const AzureConnectionInfo aci = unwritableFolderStore(work);
    QString error;
    // The returned string is empty here just as after the successful creations in
    // uploadDownloadDelete, so only the error text tells a caller that the container was refused.
    QCOMPARE(CreateContainer(aci, QStringLiteral("ana"), &error), QString());
    QVERIFY(!error.isEmpty());
}

QTEST_GUILESS_MAIN(tst_CloudBlobs)
#include "tst_cloudblobs.moc"
