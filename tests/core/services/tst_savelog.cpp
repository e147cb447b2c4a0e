/*
 * Checks the audit log end to end: SaveLogRecord, SaveLog and SaveEntities write through a storage
 * client, and the tests read the entities and blobs back through a second look at the same
 * storage. Most tests start from context(), which sets the deployment variables, builds the
 * connection from them and gives the test a partition of its own. Records are written in the
 * background, so a test waits for the writers before it reads. The environment and the data folder
 * are shared by the whole run, as is the writers' failure state, which a wait reports and clears.
 */
#include "core/services/savelog.h"
#include "databackend.h"
#include "platform/data/clientdataset.h"
#include "platform/data/query.h"
#include "support/services.h"
#include "unwritablestore.h"

#include <QElapsedTimer>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <mutex>

using qv::data::FieldType;
using qv::net::entityValue;

// Qt Test calls the private slots in the order they are declared, and a slot ending in _data feeds
// the rows of the slot it is named after. That order matters here, because environment variables
// set by one test are still set when the next one starts.
class tst_SaveLog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void rowKeys();
    void entityValues_data();
    void entityValues();
    void entityOperations();
    void records_data();
    void records();
    void manyRecordsAtOnce();
    void unreachableStorage();
    void embeddedDefaultKeepsRecords_data();
    void embeddedDefaultKeepsRecords();
    void lostRecordIsTold();
    void secretsLeftOutOfCopies();
    void saveLogFromDataSets();
    void detailsCopiedWithoutChangeLog();
    void emptyDateLeftOut_data();
    void emptyDateLeftOut();

private:
    // Sets process-wide variables as a side effect, so a test that needs other storage settings
    // has to apply them after this call or build its context by hand, as unreachableStorage does.
    AuditLogContext context(const QString &backend);
    // One folder serves every test that uses the folder backend. Tests don't see each other's rows
    // because context() gives each of them a new sWLUser, which becomes the partition key. It has
    // to outlive every client made from it.
    QTemporaryDir dataFolder;
};

void tst_SaveLog::initTestCase()
{
    // Points the deployment settings at a path that should not exist, so the values come from the
    // variables the tests set and not from a file on the machine.
    qputenv("QUORVEL_DEPLOY_INI", QByteArray("/nonexistent/deploy.ini"));
    // The expected UTC texts in entityValues_data are worked out for this zone. Checking the
    // winter offset of 3600 seconds here stops the run at the start instead of leaving puzzling
    // one-hour differences later.
    QCOMPARE(QDateTime(QDate(2031, 1, 2), QTime(3, 0)).offsetFromUtc(), 3600); // TZ=Europe/Madrid
}

AuditLogContext tst_SaveLog::context(const QString &backend)
{
    // The variables must be in place before fromDeploySettings is called below. For the folder
    // backend it is enough to remove the account key; this also undoes the key left behind by an
    // earlier cloud row or by unreachableStorage.
    if (backend == QLatin1String("cloud")) {
        qputenv("QUORVEL_STORAGE_ACCOUNTNAME", qgetenv("QV_AZURITE_ACCOUNT"));
        qputenv("QUORVEL_STORAGE_ACCOUNTKEY", qgetenv("QV_AZURITE_KEY"));
        qputenv("QUORVEL_STORAGE_BLOBENDPOINT", qgetenv("QV_AZURITE_BLOB"));
        qputenv("QUORVEL_STORAGE_TABLEENDPOINT", qgetenv("QV_AZURITE_TABLE"));
    } else {
        qunsetenv("QUORVEL_STORAGE_ACCOUNTKEY");
    }
    AuditLogContext c;
    c.aci = AzureConnectionInfo::fromDeploySettings(dataFolder.path());
    // A "u" and the first 12 hexadecimal digits of a new UUID make a partition that no earlier
    // test or run has used, so fixed row keys such as "k1" can be reused without meeting old rows.
    c.sWLUser = QStringLiteral("u") + QUuid::createUuid().toString(QUuid::Id128).left(12);
    return c;
}

// The key is a countdown, so that an ascending sort by row key lists the newest record first. The
// UUID behind it keeps two records of the same millisecond apart.
void tst_SaveLog::rowKeys()
{
    const QDateTime when(QDate(2031, 1, 2), QTime(3, 4, 5, 6));
    const QString a = GenRowOrderedDesc(when);
    const QString b = GenRowOrderedDesc(when);
    // The 54 characters are 17 digits, a dash and a 36-character UUID, which is why the UUID is
    // read from position 18 below.
    QCOMPARE(a.size(), 54);
    // Each part of the local time is taken from its highest value: 9999-2031=7968, 12-1=11,
    // 31-2=29, 23-3=20, 59-4=55, 59-5=54 and 999-6=993. Joined, they give 79681129205554993.
    QVERIFY(a.startsWith(QLatin1String("79681129205554993-")));
    QVERIFY(a != b);
    QVERIFY(QUuid::fromString(a.mid(18)) != QUuid());
    // One millisecond later the digits end in 992 instead of 993, so the key sorts before both
    // earlier ones whatever their UUIDs are.
    const QString later = GenRowOrderedDesc(when.addMSecs(1));
    QVERIFY(later < a && later < b);
    QVERIFY(GenRowOrderedDesc().size() == 54);
}

// Each row gives a field type and value with the property type and text expected in storage. An
// empty edmType means the property carries no type and is kept as plain text, as with integers and
// decimals, which avoids turning 121.50 into a binary number.
void tst_SaveLog::entityValues_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("edmType");
    QTest::addColumn<QString>("text");
    // A whole number still gets a decimal part in a Double property: 1234 is written as "1234.0".
    QTest::newRow("whole float") << int(FieldType::Float) << QVariant(1234.0) << "Edm.Double" << "1234.0";
    QTest::newRow("decimal float") << int(FieldType::Float) << QVariant(12.5) << "Edm.Double" << "12.5";
    // A null boolean is stored as False and a null string as an empty text; neither is dropped. A
    // null date is treated differently, see emptyDateLeftOut.
    QTest::newRow("empty boolean") << int(FieldType::Boolean) << QVariant() << "Edm.Boolean" << "False";
    QTest::newRow("true boolean") << int(FieldType::Boolean) << QVariant(true) << "Edm.Boolean" << "True";
    // Local times are converted to UTC with the offset of their own date. In January 03:04:05.006
    // loses one hour and becomes 02:04:05.006, while in July 03:04:05 loses two and becomes
    // 01:04:05.000, always with three digits of milliseconds.
    QTest::newRow("local winter time as UTC") << int(FieldType::DateTime)
                                             << QVariant(QDateTime(QDate(2031, 1, 2), QTime(3, 4, 5, 6)))
                                             << "Edm.DateTime" << "2031-01-02T02:04:05.006Z";
    QTest::newRow("local summer time as UTC") << int(FieldType::DateTime)
                                             << QVariant(QDateTime(QDate(2031, 7, 2), QTime(3, 4, 5)))
                                             << "Edm.DateTime" << "2031-07-02T01:04:05.000Z";
    QTest::newRow("integer as text") << int(FieldType::Integer) << QVariant(42) << "" << "42";
    QTest::newRow("decimal as text") << int(FieldType::Decimal) << QVariant(QStringLiteral("121.50")) << "" << "121.50";
    QTest::newRow("null text") << int(FieldType::String) << QVariant() << "" << "";
}

void tst_SaveLog::entityValues()
{
    QFETCH(int, type);
    QFETCH(QVariant, value);
    QFETCH(QString, edmType);
    QFETCH(QString, text);
    const AuditLogContext c = context(QStringLiteral("folder"));
    auto storage = c.aci.createClient();
    // The null PartitionKey must be replaced by the user passed to SaveEntities. The Timestamp and
    // the Blob column must not reach the entity at all, whatever they hold.
    const RecordValues row{{QStringLiteral("PartitionKey"), FieldType::String, QVariant()},
                           {QStringLiteral("RowKey"), FieldType::String, QStringLiteral("k1")},
                           {QStringLiteral("Timestamp"), FieldType::DateTime, QDateTime::currentDateTime()},
                           {QStringLiteral("Certificado"), FieldType::Blob, QByteArray("binario")},
                           {QStringLiteral("Valor"), FieldType(type), value}};
    QVERIFY(SaveEntities(*storage, row, QStringLiteral("PRUEBA"), QStringLiteral("INSERT"), c.sWLUser));
    const auto entity = storage->getEntity(QStringLiteral("PRUEBA"), c.sWLUser, QStringLiteral("k1"));
    QVERIFY(entity);
    // Five values go in and three come out: the two keys and Valor, which therefore sits at index
    // 2.
    QCOMPARE(entity->size(), 3);
    QCOMPARE(entity->at(2).name, QStringLiteral("Valor"));
    QCOMPARE(entity->at(2).type, edmType);
    QCOMPARE(entity->at(2).value, text);
}

// Follows one entity through its life. The operation name is accepted in any case, and a delete
// only marks the entity, so the audit trail keeps the row.
void tst_SaveLog::entityOperations()
{
    const AuditLogContext c = context(QStringLiteral("folder"));
    auto storage = c.aci.createClient();
    RecordValues row{{QStringLiteral("PartitionKey"), FieldType::String, QStringLiteral("p")},
                     {QStringLiteral("RowKey"), FieldType::String, QVariant()},
                     {QStringLiteral("Nombre"), FieldType::String, QStringLiteral("uno")}};
    // This call has both an operation that is not used elsewhere and a null RowKey, and it must be
    // refused. The row key is filled in before the calls that have to succeed.
    QVERIFY(!SaveEntities(*storage, row, QStringLiteral("T"), QStringLiteral("UPSERT"), c.sWLUser));
    row[1].value = QStringLiteral("r");
    QVERIFY(SaveEntities(*storage, row, QStringLiteral("T"), QStringLiteral("insert"), c.sWLUser));
    row[2].value = QStringLiteral("dos");
    QVERIFY(SaveEntities(*storage, row, QStringLiteral("T"), QStringLiteral("Update"), c.sWLUser));
    QCOMPARE(entityValue(*storage->getEntity(QStringLiteral("T"), QStringLiteral("p"), QStringLiteral("r")), QStringLiteral("Nombre")),
             QStringLiteral("dos"));
    QVERIFY(SaveEntities(*storage, row, QStringLiteral("T"), QStringLiteral("delete"), c.sWLUser));
    // The entity is still found after the delete, with a Deleted property holding "true".
    const auto kept = storage->getEntity(QStringLiteral("T"), QStringLiteral("p"), QStringLiteral("r"));
    QVERIFY(kept);
    QCOMPARE(entityValue(*kept, QStringLiteral("Deleted")), QStringLiteral("true"));
}

// The rows sit on both sides of the limit for keeping a copy inside the entity: 30,000 characters
// still fit, and with 30,001 the copy moves to a blob. Both backends must switch at the same
// length.
void tst_SaveLog::records_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("inlineCopy");
    for (const char *backend : {"folder", "cloud"}) {
        QTest::newRow(qPrintable(QStringLiteral("%1: 30,000 characters").arg(QLatin1String(backend)))) << backend << 30000 << true;
        QTest::newRow(qPrintable(QStringLiteral("%1: 30,001 characters").arg(QLatin1String(backend)))) << backend << 30001 << false;
    }
}

void tst_SaveLog::records()
{
    QFETCH(QString, backend);
    QFETCH(int, length);
    QFETCH(bool, inlineCopy);
    if (backend == QLatin1String("cloud"))
        QV_REQUIRE_SERVICE(!qEnvironmentVariable("QV_AZURITE_TABLE").isEmpty(), "azurite");
    const AuditLogContext c = context(backend);
    // The last character is one that takes two bytes in UTF-8, so the 30,000-character copy is
    // 30,001 bytes long. It must still be stored inline, which shows that the limit counts
    // characters and not bytes; it also proves that the blob is written and read as UTF-8.
    QString copy(length - 1, QLatin1Char('x'));
    copy += QStringLiteral("ñ");
    QString rowKey;
    QVERIFY(SaveLogRecord(c, QStringLiteral("Modificar"), QStringLiteral("Factura 31A00042"), QStringLiteral("31A00042"),
                          QStringLiteral("Borr-bxxka"), copy, &rowKey));
    // SaveLogRecord hands back the row key before the entity has to be in storage. Without this
    // wait the read below could come too early.
    WaitForAuditLogWriters();

    auto storage = c.aci.createClient();
    const auto entity = storage->getEntity(QStringLiteral("LOGS"), c.sWLUser, rowKey);
    QVERIFY2(entity, qPrintable(storage->lastError()));
    // This is the name recorded when the context has no userNif; manyRecordsAtOnce covers the case
    // where one is set.
    QCOMPARE(entityValue(*entity, QStringLiteral("Usuario")), QStringLiteral("Administrador"));
    QCOMPARE(entityValue(*entity, QStringLiteral("Tipo")), QStringLiteral("Modificar"));
    QCOMPARE(entityValue(*entity, QStringLiteral("Texto")), QStringLiteral("Factura 31A00042"));
    QCOMPARE(entityValue(*entity, QStringLiteral("ID")), QStringLiteral("31A00042"));
    QCOMPARE(entityValue(*entity, QStringLiteral("IDA")), QStringLiteral("Borr-bxxka"));
    QVERIFY(entityValue(*entity, QStringLiteral("Fecha")).endsWith(QLatin1Char('Z')));
    const QString stored = entityValue(*entity, QStringLiteral("DataSet"));
    if (inlineCopy) {
        QCOMPARE(stored, copy);
    } else {
        // For a long copy the DataSet property holds only a 54-character name. The blob lies in
        // the "logs" container under the user, a slash and that name.
        QCOMPARE(stored.size(), 54);
        const auto blob = storage->getBlob(QStringLiteral("logs"), c.sWLUser + QLatin1Char('/') + stored);
        QVERIFY2(blob, qPrintable(storage->lastError()));
        QCOMPARE(QString::fromUtf8(blob->data), copy);
    }
}

// Starts 25 records without waiting in between, so that several can fall in the same millisecond
// and be written side by side. Each key must be unique and must lead to its own record.
void tst_SaveLog::manyRecordsAtOnce()
{
    AuditLogContext c = context(QStringLiteral("folder"));
    c.userNif = QStringLiteral("12345678Z");
    QStringList keys;
    for (int i = 0; i < 25; ++i) {
        QString key;
        SaveLogRecord(c, QStringLiteral("Alta"), QString::number(i), QString::number(i), {}, QStringLiteral("<x/>"), &key);
        keys << key;
    }
    // The keys are compared before the wait because they are already final when SaveLogRecord
    // returns.
    QCOMPARE(QSet<QString>(keys.cbegin(), keys.cend()).size(), 25);
    WaitForAuditLogWriters();
    auto storage = c.aci.createClient();
    for (int i = 0; i < keys.size(); ++i) {
        const auto entity = storage->getEntity(QStringLiteral("LOGS"), c.sWLUser, keys.at(i));
        QVERIFY(entity);
        QCOMPARE(entityValue(*entity, QStringLiteral("Usuario")), QStringLiteral("12345678Z"));
        QCOMPARE(entityValue(*entity, QStringLiteral("Texto")), QString::number(i));
    }
}

// A storage that cannot be reached must neither hang the caller nor crash the writers. The context
// is built by hand because context() would replace or remove the settings made here.
void tst_SaveLog::unreachableStorage()
{
    qputenv("QUORVEL_STORAGE_ACCOUNTKEY", QByteArray(88, 'A'));
    qputenv("QUORVEL_STORAGE_BLOBENDPOINT", QByteArray("http://127.0.0.1:1/quorvel"));
    qputenv("QUORVEL_STORAGE_TABLEENDPOINT", QByteArray("http://127.0.0.1:1/quorvel"));
    // The short timeout has to be set when fromDeploySettings runs. It is removed straight
    // afterwards so that later tests don't inherit it.
    qputenv("QUORVEL_STORAGE_TIMEOUTMS", QByteArray("1000"));
    AuditLogContext c;
    c.aci = AzureConnectionInfo::fromDeploySettings(dataFolder.path());
    c.sWLUser = QStringLiteral("nadie");
    qunsetenv("QUORVEL_STORAGE_TIMEOUTMS");
    QElapsedTimer timer;
    timer.start();
    // One character over the inline limit needs a blob, and that failure is already known when the
    // call returns, so the result is false. The short copy on the next line is accepted first and
    // fails later, in the background.
    QVERIFY(!SaveLogRecord(c, QStringLiteral("Alta"), {}, {}, {}, QString(AuditCopyInlineLimit + 1, QLatin1Char('y'))));
    QVERIFY(SaveLogRecord(c, QStringLiteral("Alta"), {}, {}, {}, QStringLiteral("corto")));
    // The result is ignored on purpose, but the call is needed: it uses up the failure of the
    // short record, which would otherwise make the wait in embeddedDefaultKeepsRecords return
    // false.
    WaitForAuditLogWriters();
    QVERIFY(timer.elapsed() < 15000);
}

void tst_SaveLog::embeddedDefaultKeepsRecords_data()
{
    QTest::addColumn<int>("length");
    QTest::newRow("inline copy") << 20;
    QTest::newRow("copy in a blob") << AuditCopyInlineLimit + 1;
}

// SQLite has no account user: the records still land, under the storage's own name.
void tst_SaveLog::embeddedDefaultKeepsRecords()
{
    QFETCH(int, length);
    AuditLogContext c = context(QStringLiteral("folder"));
    // With an empty user the partition becomes "local", both for the entity and as the folder of
    // the blob. Both data rows therefore share a partition and are told apart by the row key
    // alone.
    c.sWLUser.clear();
    QString rowKey;
    QVERIFY(SaveLogRecord(c, QStringLiteral("Alta"), QStringLiteral("Cliente"), QStringLiteral("1"), {},
                          QString(length, QLatin1Char('z')), &rowKey));
    QVERIFY(WaitForAuditLogWriters());
    auto storage = c.aci.createClient();
    const auto entity = storage->getEntity(QStringLiteral("LOGS"), QStringLiteral("local"), rowKey);
    QVERIFY2(entity, qPrintable(storage->lastError()));
    QCOMPARE(entityValue(*entity, QStringLiteral("PartitionKey")), QStringLiteral("local"));
    const QString stored = entityValue(*entity, QStringLiteral("DataSet"));
    if (length > AuditCopyInlineLimit)
        QVERIFY(storage->getBlob(QStringLiteral("logs"), QStringLiteral("local/") + stored));
    else
        QCOMPARE(stored, QString(length, QLatin1Char('z')));
}

// Covers a write that fails after SaveLogRecord has already returned true. The caller can learn of
// it in two ways: through the handler, and through the false result of the next wait.
void tst_SaveLog::lostRecordIsTold()
{
    QTemporaryDir work;
    AuditLogContext c;
    c.aci = unwritableFolderStore(work);
    QStringList reasons;
    std::mutex mutex;
    // The handler may run on a writer's thread, hence the mutex. It captures two local variables
    // by reference, so it is taken off again before they go out of scope.
    SetAuditLogFailureHandler([&](const QString &reason) {
        const std::lock_guard lock(mutex);
        reasons << reason;
    });
    QVERIFY(SaveLogRecord(c, QStringLiteral("Alta"), {}, {}, {}, QStringLiteral("corto")));
    QVERIFY(!WaitForAuditLogWriters());
    SetAuditLogFailureHandler({});
    QCOMPARE(reasons.size(), 1);
    QVERIFY(!reasons.first().isEmpty());
    // The failure is told once: the next wait starts clean.
    QVERIFY(WaitForAuditLogWriters());
}

// A secret has to disappear in both places of a packet, the field definition and the row
// attribute, and at nested levels as well. AccessToken inside Detalle covers the nested case.
void tst_SaveLog::secretsLeftOutOfCopies()
{
    const QString packet = QStringLiteral(
        "<?xml version=\"1.0\" standalone=\"yes\"?><DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
        "<FIELD attrname=\"ID\" fieldtype=\"string\" WIDTH=\"10\"/>"
        "<FIELD attrname=\"SMTPPassword\" fieldtype=\"string\" WIDTH=\"100\"/>"
        "<FIELD attrname=\"FirmaCertificadoBlob\" fieldtype=\"bin.hex\" SUBTYPE=\"Binary\"/>"
        "<FIELD attrname=\"Clave\" fieldtype=\"string\" WIDTH=\"200\"/>"
        "<FIELD attrname=\"Clave1\" fieldtype=\"string\" WIDTH=\"2\"/>"
        "<FIELD attrname=\"Detalle\" fieldtype=\"nested\"><FIELDS>"
        "<FIELD attrname=\"AccessToken\" fieldtype=\"string\"/><FIELD attrname=\"Nota\" fieldtype=\"string\"/>"
        "</FIELDS></FIELD></FIELDS><PARAMS OldKeyValue=\"1\"/></METADATA><ROWDATA>"
        "<ROW ID=\"1\" SMTPPassword=\"clave-secreta\" FirmaCertificadoBlob=\"3082\" Clave=\"pbkdf2$hash\" Clave1=\"01\">"
        "<Detalle><ROWDetalle AccessToken=\"eyJ-token\" Nota=\"a &amp; b\"/></Detalle></ROW>"
        "</ROWDATA></DATAPACKET>");
    const QString redacted = RedactDataPacket(packet);
    // Checked first because an empty result would pass every "gone" check below without proving
    // anything.
    QVERIFY(!redacted.isEmpty());
    for (const char *gone : {"SMTPPassword", "clave-secreta", "FirmaCertificadoBlob", "3082", "AccessToken", "eyJ-token",
                             "attrname=\"Clave\"", "pbkdf2$hash"})
        QVERIFY2(!redacted.contains(QLatin1String(gone)), gone);
    // Clave1 stays although Clave goes, so a name that merely begins like a secret one is not
    // removed. The entity in Nota must also come through still escaped.
    for (const char *kept : {"attrname=\"ID\"", "ID=\"1\"", "attrname=\"Nota\"", "Nota=\"a &amp; b\"", "OldKeyValue=\"1\"",
                             "Clave1=\"01\""})
        QVERIFY2(redacted.contains(QLatin1String(kept)), kept);
    // Text that cannot be parsed gives an empty result, so a packet that could not be searched for
    // secrets is never handed back as it came.
    QCOMPARE(RedactDataPacket(QStringLiteral("<no es xml")), QString());
}

void tst_SaveLog::saveLogFromDataSets()
{
    qv::test::DataBackend backend(QStringLiteral("sqlite"));
    auto db = backend.connect();
    db->execSQL(QStringLiteral("CREATE TABLE INGRESOS (ID_INGRESOS VARCHAR(20) PRIMARY KEY, Nombre VARCHAR(50), "
                               "SMTPPassword VARCHAR(100))"));
    // The name carries a line break, a tab and trailing blanks. They have to survive the trip
    // through XML, and the line break must not be mistaken for the one that separates packets.
    db->execSQL(QStringLiteral("INSERT INTO INGRESOS VALUES ('31A00042', :n, 'no-debe-salir')"),
                {{QStringLiteral("n"), QStringLiteral("Peña\r\nsegunda línea\tfin  ")}});
    db->execSQL(QStringLiteral("CREATE TABLE INGRESOS_DATOS (ID INTEGER PRIMARY KEY, ID_INGRESOS VARCHAR(20), Concepto VARCHAR(50))"));
    db->execSQL(QStringLiteral("INSERT INTO INGRESOS_DATOS VALUES (1, '31A00042', 'Tornillos'), (2, '31A00042', 'Tuercas')"));
    qv::data::Query master(db.get());
    master.setSQL(QStringLiteral("SELECT * FROM INGRESOS"));
    master.open();
    qv::data::Query lines(db.get());
    lines.setSQL(QStringLiteral("SELECT * FROM INGRESOS_DATOS ORDER BY ID"));
    lines.open();

    AuditLogContext c = context(QStringLiteral("folder"));
    QString rowKey;
    QVERIFY(SaveLog(c, QStringLiteral("Modificar"), QStringLiteral("Factura"), &master, &lines, nullptr, &rowKey));
    // Without a master data set there is nothing to record, and the call says so by returning
    // false.
    QVERIFY(!SaveLog(c, QStringLiteral("Modificar"), QStringLiteral("Factura"), nullptr));
    WaitForAuditLogWriters();
    const auto entity = c.aci.createClient()->getEntity(QStringLiteral("LOGS"), c.sWLUser, rowKey);
    QVERIFY(entity);
    QCOMPARE(entityValue(*entity, QStringLiteral("ID")), QStringLiteral("31A00042"));
    QCOMPARE(entityValue(*entity, QStringLiteral("IDA")), QString());
    const QString copy = entityValue(*entity, QStringLiteral("DataSet"));
    QVERIFY(!copy.contains(QLatin1String("no-debe-salir")));
    // Each packet ends with a line break, so a master and one detail give three parts, the last of
    // them empty. A raw line break from the Nombre value would add a part and fail the count.
    const QStringList packets = copy.split(QStringLiteral("\r\n"));
    QCOMPARE(packets.size(), 3);
    QVERIFY(packets.last().isEmpty());
    qv::data::ClientDataSet restored;
    restored.setXmlData(packets.at(0));
    QCOMPARE(restored.fieldByName(QStringLiteral("Nombre")).asString(), QStringLiteral("Peña\r\nsegunda línea\tfin  "));
    QVERIFY(!restored.findField(QStringLiteral("SMTPPassword")));
    restored.setXmlData(packets.at(1));
    QCOMPARE(restored.recordCount(), 2);

    qv::data::ClientDataSet renamed;
    renamed.copyFrom(master);
    // SaveLog takes the former key from this packet parameter and stores it as IDA. The plain
    // query saved above has no such parameter, which is why its IDA is empty.
    renamed.setPacketParam(QStringLiteral("OldKeyValue"), QStringLiteral("Borr-bxxka"));
    QVERIFY(SaveLog(c, QStringLiteral("Modificar"), QStringLiteral("Clave"), &renamed, nullptr, nullptr, &rowKey));
    WaitForAuditLogWriters();
    const auto second = c.aci.createClient()->getEntity(QStringLiteral("LOGS"), c.sWLUser, rowKey);
    QVERIFY(second);
    QCOMPARE(entityValue(*second, QStringLiteral("IDA")), QStringLiteral("Borr-bxxka"));
}

// A detail with pending edits must be copied as the user sees it now. Of the two lines only
// Tuercas may be in the copy, with neither the deleted row nor any RowState mark.
void tst_SaveLog::detailsCopiedWithoutChangeLog()
{
    qv::test::DataBackend backend(QStringLiteral("sqlite"));
    auto db = backend.connect();
    db->execSQL(QStringLiteral("CREATE TABLE INGRESOS_DATOS (ID INTEGER PRIMARY KEY, Concepto VARCHAR(50))"));
    db->execSQL(QStringLiteral("INSERT INTO INGRESOS_DATOS VALUES (1, 'Tornillos'), (2, 'Tuercas')"));
    qv::data::Query query(db.get());
    query.setSQL(QStringLiteral("SELECT * FROM INGRESOS_DATOS ORDER BY ID"));
    query.open();
    qv::data::ClientDataSet master;
    master.copyFrom(query);
    qv::data::ClientDataSet lines;
    lines.copyFrom(query);
    lines.first();
    lines.deleteRecord(); // a pending change: the detail's change log holds the deleted row
    // Makes sure there really is a pending change; without one the checks below would pass for
    // nothing.
    QVERIFY(lines.changeCount() > 0);

    AuditLogContext c = context(QStringLiteral("folder"));
    QString rowKey;
    QVERIFY(SaveLog(c, QStringLiteral("Modificar"), QStringLiteral("Factura"), &master, &lines, nullptr, &rowKey));
    WaitForAuditLogWriters();
    const auto entity = c.aci.createClient()->getEntity(QStringLiteral("LOGS"), c.sWLUser, rowKey);
    QVERIFY(entity);
    const QStringList packets = entityValue(*entity, QStringLiteral("DataSet")).split(QStringLiteral("\r\n"));
    QCOMPARE(packets.size(), 3);
    QVERIFY2(!packets.at(1).contains(QLatin1String("RowState")), qPrintable(packets.at(1)));
    QVERIFY(!packets.at(1).contains(QLatin1String("Tornillos")));
    qv::data::ClientDataSet restored;
    restored.setXmlData(packets.at(1));
    QCOMPARE(restored.recordCount(), 1);
    QCOMPARE(restored.fieldByName(QStringLiteral("Concepto")).asString(), QStringLiteral("Tuercas"));
}

// Runs against both backends so that the folder storage leaves out the same properties as the
// table service.
void tst_SaveLog::emptyDateLeftOut_data()
{
    QTest::addColumn<QString>("backend");
    QTest::newRow("folder") << "folder";
    QTest::newRow("cloud") << "cloud";
}

void tst_SaveLog::emptyDateLeftOut()
{
    QFETCH(QString, backend);
    if (backend == QLatin1String("cloud"))
        QV_REQUIRE_SERVICE(!qEnvironmentVariable("QV_AZURITE_TABLE").isEmpty(), "azurite");
    const AuditLogContext c = context(backend);
    auto storage = c.aci.createClient();
    const RecordValues row{{QStringLiteral("PartitionKey"), FieldType::String, QVariant()},
                           {QStringLiteral("RowKey"), FieldType::String, QStringLiteral("sin-fecha")},
                           {QStringLiteral("Vencimiento"), FieldType::Date, QVariant()},
                           {QStringLiteral("Nombre"), FieldType::String, QStringLiteral("uno")}};
    QVERIFY2(SaveEntities(*storage, row, QStringLiteral("PRUEBAFECHAS"), QStringLiteral("INSERT"), c.sWLUser),
             qPrintable(storage->lastError()));
    const auto entity = storage->getEntity(QStringLiteral("PRUEBAFECHAS"), c.sWLUser, QStringLiteral("sin-fecha"));
    QVERIFY(entity);
    QCOMPARE(entityValue(*entity, QStringLiteral("Nombre")), QStringLiteral("uno"));
    // The names are searched, so a Vencimiento stored with an empty text would fail the test just
    // as a wrong date would.
    for (const qv::net::TableProperty &p : *entity)
        QVERIFY(p.name != QLatin1String("Vencimiento"));
}

// Runs the tests with a QCoreApplication, so no display is needed. The moc file has to be included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(tst_SaveLog)
#include "tst_savelog.moc"
