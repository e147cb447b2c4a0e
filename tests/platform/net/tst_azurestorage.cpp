/*
 * Tests AzureStorage against the Azurite emulator for blobs and table entities, and against local
 * ports that refuse or stay silent for its time limit. The emulator's endpoints, account and key
 * come from environment variables, and the tests that need it begin with QV_REQUIRE_SERVICE.
 * initTestCase() picks one container name for the whole run, and each test builds its own
 * AzureStorage, so what they share is the container and not a connection or an error text.
 */
#include "platform/net/azurestorage.h"
#include "support/services.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTest>
#include <QUuid>

using namespace qv::net;

class tst_AzureStorage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void containerIsCreatedOnce();
    void blobRoundTrip_data();
    void blobRoundTrip();
    void missingBlobGivesNothing();
    void wrongKeyIsRefused();
    void entitiesInsertUpdateRead();
    void unreachableAccountFailsInTime_data();
    void unreachableAccountFailsInTime();

private:
    // The blob endpoint alone decides whether the emulator counts as running; the other variables
    // are expected to be set with it.
    static bool running() { return !qEnvironmentVariable("QV_AZURITE_BLOB").isEmpty(); }
    static AzureStorageSettings settings()
    {
        AzureStorageSettings s;
        s.account = qEnvironmentVariable("QV_AZURITE_ACCOUNT");
        // The variable holds Base64 text while the settings take the raw key bytes.
        s.key = QByteArray::fromBase64(qEnvironmentVariable("QV_AZURITE_KEY").toLatin1());
        s.blobEndpoint = QUrl(qEnvironmentVariable("QV_AZURITE_BLOB"));
        s.tableEndpoint = QUrl(qEnvironmentVariable("QV_AZURITE_TABLE"));
        s.timeoutMs = 10000;
        return s;
    }
    QString container;
};

void tst_AzureStorage::initTestCase()
{
    // Container names allow lower-case letters, digits and hyphens, 3 to 63 characters long. Id128
    // gives 32 hex digits without braces or hyphens, so c and the first 20 make a valid name of 21
    // characters, new on each run.
    container = QStringLiteral("c") + QUuid::createUuid().toString(QUuid::Id128).left(20);
}

void tst_AzureStorage::containerIsCreatedOnce()
{
    QV_REQUIRE_SERVICE(running(), "azurite");
    AzureStorage storage(settings());
    QVERIFY2(storage.createContainer(container), qPrintable(storage.lastError()));
    QVERIFY(storage.putBlob(container, QStringLiteral("keep.txt"), "kept"));
    // Creating a container that exists must succeed and leave its content alone, which the blob
    // stored before this call shows.
    QVERIFY2(storage.createContainer(container), qPrintable(storage.lastError()));
    QCOMPARE(storage.getBlob(container, QStringLiteral("keep.txt")).value_or(StoredBlob()).data, QByteArray("kept"));
}

void tst_AzureStorage::blobRoundTrip_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("data");
    QTest::newRow("plain") << "0001.pdf" << QByteArray("%PDF-1.4 contenido");
    QTest::newRow("folder") << "usuario/79681129205554993-abc" << QByteArray(40000, 'L');
    // A bare # in the address would cut off the rest of the name as a fragment, so it has to be
    // percent-encoded like the blanks and accents.
    QTest::newRow("blanks and accents") << "Presupuesto año 2031 (copia) #1.pdf" << QByteArray("x");
    QTest::newRow("reserved characters") << "a+b&c=d?e;f'g.txt" << QByteArray("y");
    QTest::newRow("empty body") << "vacío.txt" << QByteArray();
}

void tst_AzureStorage::blobRoundTrip()
{
    QV_REQUIRE_SERVICE(running(), "azurite");
    QFETCH(QString, name);
    QFETCH(QByteArray, data);
    AzureStorage storage(settings());
    // Called for each row, so the test also works when it is run alone.
    QVERIFY(storage.createContainer(container));
    QVERIFY2(storage.putBlob(container, name, data, {{QStringLiteral("C"), QStringLiteral("0a1b2c")}}),
             qPrintable(storage.lastError()));
    const auto blob = storage.getBlob(container, name);
    QVERIFY2(blob, qPrintable(storage.lastError()));
    QCOMPARE(blob->data, data);
    // The name goes in as C and is looked up as c, because metadata travels in HTTP headers, whose
    // names ignore case.
    QCOMPARE(blob->metadata.value(QStringLiteral("c")), QStringLiteral("0a1b2c"));
    QVERIFY2(storage.deleteBlob(container, name), qPrintable(storage.lastError()));
    QVERIFY(!storage.getBlob(container, name));
    // Deleting a blob that is already gone counts as a failure.
    QVERIFY(!storage.deleteBlob(container, name));
}

void tst_AzureStorage::missingBlobGivesNothing()
{
    QV_REQUIRE_SERVICE(running(), "azurite");
    AzureStorage storage(settings());
    QVERIFY(!storage.getBlob(container, QStringLiteral("no-existe.pdf")));
    QVERIFY(!storage.lastError().isEmpty());
    QVERIFY(!storage.getBlob(QStringLiteral("contenedor-que-no-existe"), QStringLiteral("x")));
    QVERIFY(!storage.putBlob(QStringLiteral("contenedor-que-no-existe"), QStringLiteral("x"), "x"));
}

void tst_AzureStorage::wrongKeyIsRefused()
{
    QV_REQUIRE_SERVICE(running(), "azurite");
    AzureStorageSettings s = settings();
    // Flipping one bit keeps the key's length, so the request is well formed and is refused for
    // its signature alone, with a 403.
    s.key[0] = char(s.key[0] ^ 1);
    AzureStorage storage(s);
    QVERIFY(!storage.putBlob(container, QStringLiteral("intruso.txt"), "x"));
    QVERIFY(storage.lastError().contains(QLatin1String("403")));
    QVERIFY(!storage.insertEntity(QStringLiteral("LOGS"), {{QStringLiteral("PartitionKey"), {}, QStringLiteral("p")},
                                                          {QStringLiteral("RowKey"), {}, QStringLiteral("r")}}));
}

void tst_AzureStorage::entitiesInsertUpdateRead()
{
    QV_REQUIRE_SERVICE(running(), "azurite");
    AzureStorage storage(settings());
    // Table names take only letters and digits and must start with a letter, hence the T. The
    // table is new, so the first insertEntity() also has to create it.
    const QString table = QStringLiteral("T") + QUuid::createUuid().toString(QUuid::Id128).left(12);
    // Entity addresses put the keys between apostrophes, so the one in this name has to be escaped
    // for getEntity() to find the row.
    const QString partition = QStringLiteral("cliente O'Brien");
    // Each property is a name, a type and a value; the plain strings leave the type empty.
    TableEntity entity{{QStringLiteral("PartitionKey"), {}, partition},
                       {QStringLiteral("RowKey"), {}, QStringLiteral("79681129205554993-1")},
                       {QStringLiteral("Fecha"), QStringLiteral("Edm.DateTime"), QStringLiteral("2031-01-02T03:04:05.006Z")},
                       {QStringLiteral("Importe"), QStringLiteral("Edm.Double"), QStringLiteral("12.5")},
                       {QStringLiteral("Pagado"), QStringLiteral("Edm.Boolean"), QStringLiteral("False")},
                       {QStringLiteral("Texto"), {}, QStringLiteral("Alta de factura ñ")}};
    QVERIFY2(storage.insertEntity(table, entity), qPrintable(storage.lastError()));
    // The same partition and row key are already stored, so a second insert must fail and not
    // overwrite.
    QVERIFY(!storage.insertEntity(table, entity));

    auto read = storage.getEntity(table, partition, QStringLiteral("79681129205554993-1"));
    QVERIFY2(read, qPrintable(storage.lastError()));
    QCOMPARE(entityValue(*read, QStringLiteral("Texto")), QStringLiteral("Alta de factura ñ"));
    QCOMPARE(entityValue(*read, QStringLiteral("Importe")), QStringLiteral("12.5"));
    // False went in, but the value comes back in lower case, as JSON writes it.
    QCOMPARE(entityValue(*read, QStringLiteral("Pagado")), QStringLiteral("false"));
    QVERIFY(entityValue(*read, QStringLiteral("Fecha")).startsWith(QLatin1String("2031-01-02T03:04:05.006")));

    entity.append({QStringLiteral("Deleted"), QStringLiteral("Edm.Boolean"), QStringLiteral("true")});
    QVERIFY2(storage.updateEntity(table, entity), qPrintable(storage.lastError()));
    read = storage.getEntity(table, partition, QStringLiteral("79681129205554993-1"));
    QVERIFY(read);
    QCOMPARE(entityValue(*read, QStringLiteral("Deleted")), QStringLiteral("true"));

    // Index 1 is the RowKey, so the entity now names a row that was never inserted. The update
    // must fail and not add it.
    entity[1].value = QStringLiteral("otra");
    QVERIFY(!storage.updateEntity(table, entity));
}

void tst_AzureStorage::unreachableAccountFailsInTime_data()
{
    QTest::addColumn<bool>("silent");
    QTest::newRow("refused") << false;
    QTest::newRow("never answers") << true;
}

void tst_AzureStorage::unreachableAccountFailsInTime()
{
    QFETCH(bool, silent);
    // A listening socket that nobody accepts from: the connection opens, no answer ever comes.
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    // Port 1 normally has no listener and refuses at once, while the listening port takes the
    // connection and leaves the request waiting until the time limit.
    const quint16 port = silent ? server.serverPort() : 1;
    AzureStorageSettings s;
    s.account = QStringLiteral("quorvel");
    s.key = QByteArray(64, 'k');
    s.blobEndpoint = QUrl(QStringLiteral("http://127.0.0.1:%1/quorvel").arg(port));
    s.tableEndpoint = s.blobEndpoint;
    s.timeoutMs = 1000;
    AzureStorage storage(s);
    QElapsedTimer timer;
    timer.start();
    QVERIFY(!storage.getBlob(QStringLiteral("certs"), QStringLiteral("1.zip")));
    QVERIFY(!storage.putBlob(QStringLiteral("logs"), QStringLiteral("a/b"), "x"));
    QVERIFY(!storage.createContainer(QStringLiteral("logs")));
    QVERIFY(!storage.insertEntity(QStringLiteral("LOGS"), {{QStringLiteral("PartitionKey"), {}, QStringLiteral("p")}}));
    QVERIFY(!storage.lastError().isEmpty());
    // Four calls with a limit of 1000 ms each come to about 4 seconds in the silent row. The bound
    // of 8000 leaves room for a slow machine but still catches a limit that is ignored.
    QVERIFY2(timer.elapsed() < 8000, qPrintable(QString::number(timer.elapsed())));
}

QTEST_GUILESS_MAIN(tst_AzureStorage)
#include "tst_azurestorage.moc"
