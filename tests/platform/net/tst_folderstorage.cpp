/*
 * Checks a storage that keeps blobs and table entities under a root folder, with a fresh temporary
 * directory for each run so that no state carries over. Containers have to be created before blobs
 * go in, while a table comes into being with its first insert. Failures show as false or an empty
 * optional.
 */
#include "platform/net/folderstorage.h"

#include <QDirIterator>
#include <QTemporaryDir>
#include <QTest>

using namespace qv::net;

class tst_FolderStorage : public QObject
{
    Q_OBJECT

private slots:
    void blobRoundTrip_data();
    void blobRoundTrip();
    void namesNeverLeaveTheRoot_data();
    void namesNeverLeaveTheRoot();
    void missingContainerOrBlob();
    void entities();
};

void tst_FolderStorage::blobRoundTrip_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("plain") << "0001.pdf";
    // The slash makes this a nested name, which must still work as one blob name inside the
    // container.
    QTest::newRow("folder") << "usuario/79681129205554993-abc";
    QTest::newRow("accents") << "Presupuesto año 2031.pdf";
}

void tst_FolderStorage::blobRoundTrip()
{
    QFETCH(QString, name);
    QTemporaryDir root;
    FolderStorage storage(root.path());
    QVERIFY(storage.createContainer(QStringLiteral("cliente")));
    // Creating a container that already exists counts as success.
    QVERIFY(storage.createContainer(QStringLiteral("cliente")));
    QVERIFY2(storage.putBlob(QStringLiteral("cliente"), name, "datos", {{QStringLiteral("C"), QStringLiteral("ab")}}),
             qPrintable(storage.lastError()));
    auto blob = storage.getBlob(QStringLiteral("cliente"), name);
    QVERIFY(blob);
    QCOMPARE(blob->data, QByteArray("datos"));
    // Stored under C and read under c: metadata keys are looked up in lower case.
    QCOMPARE(blob->metadata.value(QStringLiteral("c")), QStringLiteral("ab"));
    // A second put replaces the whole blob, so the metadata of the first must not survive a put
    // without any.
    QVERIFY(storage.putBlob(QStringLiteral("cliente"), name, "otros"));
    blob = storage.getBlob(QStringLiteral("cliente"), name);
    QCOMPARE(blob->data, QByteArray("otros"));
    QVERIFY(blob->metadata.isEmpty());
    QVERIFY(storage.deleteBlob(QStringLiteral("cliente"), name));
    QVERIFY(!storage.getBlob(QStringLiteral("cliente"), name));
    QVERIFY(!storage.deleteBlob(QStringLiteral("cliente"), name));
}

void tst_FolderStorage::namesNeverLeaveTheRoot_data()
{
    QTest::addColumn<QString>("container");
    QTest::addColumn<QString>("name");
    QTest::newRow("dot-dot name") << "cliente" << "../../fuera.txt";
    QTest::newRow("dot-dot container") << ".." << "fuera.txt";
    QTest::newRow("absolute") << "cliente" << "/etc/fuera.txt";
    QTest::newRow("backslash") << "cliente" << "..\\..\\fuera.txt";
}

void tst_FolderStorage::namesNeverLeaveTheRoot()
{
    QFETCH(QString, container);
    QFETCH(QString, name);
    QTemporaryDir outer;
    const QString rootPath = outer.filePath(QStringLiteral("a/b/root"));
    FolderStorage storage(rootPath);
    storage.createContainer(container);
    // Refusing the name and storing it under the root both pass, but an accepted name must read
    // back. value_or turns a missing blob into a default one, so the comparison fails without
    // dereferencing nothing.
    if (storage.putBlob(container, name, "x"))
        QCOMPARE(storage.getBlob(container, name).value_or(StoredBlob()).data, QByteArray("x"));
    QDirIterator it(outer.path(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        // The trailing slash keeps a sibling such as a/b/root2 from passing as the root.
        QVERIFY2(file.startsWith(rootPath + QLatin1Char('/')), qPrintable(file));
    }
}

void tst_FolderStorage::missingContainerOrBlob()
{
    QTemporaryDir root;
    FolderStorage storage(root.path());
    QVERIFY(!storage.putBlob(QStringLiteral("nada"), QStringLiteral("x"), "x"));
    QVERIFY(!storage.getBlob(QStringLiteral("nada"), QStringLiteral("x")));
    QVERIFY(!storage.lastError().isEmpty());
    QVERIFY(!storage.putBlob(QStringLiteral("nada"), QString(), "x"));
}

void tst_FolderStorage::entities()
{
    QTemporaryDir root;
    FolderStorage storage(root.path());
    TableEntity entity{{QStringLiteral("PartitionKey"), {}, QStringLiteral("usuario")},
                       {QStringLiteral("RowKey"), {}, QStringLiteral("7968-1")},
                       {QStringLiteral("Importe"), QStringLiteral("Edm.Double"), QStringLiteral("1234.0")}};
    // An update needs an existing row. Insert creates it, and the table too, but fails when
    // PartitionKey and RowKey are already taken.
    QVERIFY(!storage.updateEntity(QStringLiteral("LOGS"), entity));
    QVERIFY(storage.insertEntity(QStringLiteral("LOGS"), entity));
    QVERIFY(!storage.insertEntity(QStringLiteral("LOGS"), entity));
    entity.append({QStringLiteral("Deleted"), QStringLiteral("Edm.Boolean"), QStringLiteral("true")});
    QVERIFY(storage.updateEntity(QStringLiteral("LOGS"), entity));
    const auto read = storage.getEntity(QStringLiteral("LOGS"), QStringLiteral("usuario"), QStringLiteral("7968-1"));
    QVERIFY(read);
    // Three properties plus Deleted make 4, and Importe keeps its place at index 2 and its type.
    QCOMPARE(read->size(), 4);
    QCOMPARE(read->at(2).type, QStringLiteral("Edm.Double"));
    QCOMPARE(entityValue(*read, QStringLiteral("Deleted")), QStringLiteral("true"));
    QVERIFY(!storage.getEntity(QStringLiteral("LOGS"), QStringLiteral("usuario"), QStringLiteral("otro")));
}

QTEST_GUILESS_MAIN(tst_FolderStorage)
#include "tst_folderstorage.moc"
