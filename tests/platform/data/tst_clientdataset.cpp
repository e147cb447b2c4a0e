/*
 * Runs datasets against real SQLite and PostgreSQL databases and checks that edits reach the
 * tables as one unit and that keys made by the database come back. Rows flow from a master query
 * and its detail query through a provider into a client dataset that nests the lines. Posting
 * there fills a change log, and applyUpdates() writes it out. A typical test opens a backend,
 * creates tables, loads, edits, applies, and then reads the tables with separate SQL, so the
 * dataset is not its own witness. A few tests work on in-memory datasets alone.
 */
#include "databackend.h"

#include "platform/data/clientdataset.h"
#include "platform/data/copydatasetrecords.h"
#include "platform/data/databaseerror.h"
#include "platform/data/datasetprovider.h"
#include "platform/data/datasource.h"
#include "platform/data/query.h"
#include "platform/data/transaction.h"

#include <QTest>

using namespace qv::data;
using qv::test::DataBackend;

namespace {

// The record-editing set-up of a list window: the record query, its lines as a detail query,
// a provider and the client dataset with the lines nested.
struct Invoice
{
    explicit Invoice(Connection *c)
        : master(c)
        , lines(c)
    {
        master.setObjectName(QStringLiteral("QMaster"));
        master.setSQL(QStringLiteral("SELECT * FROM FACTURAS WHERE ID_FACTURAS = :ID_FACTURAS"));
        dsMaster.setDataSet(&master);
        // This name becomes the name of the nested field in cds, and detail() looks it up by the
        // same text.
        lines.setObjectName(QStringLiteral("QLineas"));
        // The parameter is named after a master field and is filled from the master's current row
        // through dsMaster. The ORDER BY matters too, since tests address lines by position.
        lines.setSQL(QStringLiteral("SELECT * FROM FACTURAS_DATOS WHERE ID_FACTURAS = :ID_FACTURAS ORDER BY ID_FACTURAS_DATOS"));
        lines.setMasterSource(&dsMaster);
        provider.setDataSet(&master);
        cds.setObjectName(QStringLiteral("ClientDataSetMaster"));
        cds.setProvider(&provider);
    }

    // Opens one invoice by key. A key that no row has leaves the dataset open but empty, ready for
    // an insert. Unapplied edits should be applied before calling this, as the dataset is closed
    // and read again.
    void load(const QString &key)
    {
        master.close();
        master.setParam(QStringLiteral("ID_FACTURAS"), key);
        cds.close();
        cds.open();
        // Set after open(), when detail() has a dataset to give. New lines get -1, -2 and so on,
        // which cannot clash with generated keys counting up from 1. The counter is not reset by a
        // later load(). The lambda holds this, so an Invoice must stay where it was built.
        detail()->onNewRecord = [this](DataSet &d) { d.fieldByName(QStringLiteral("ID_FACTURAS_DATOS")).setValue(--provisional); };
    }

    ClientDataSet *detail() const { return cds.nestedDataSet(QStringLiteral("QLineas")); }

    // Adds a line to the current master record and posts it to the change log; nothing is written
    // until applyUpdates(). ID_FACTURAS is not set here, because the line takes it from its
    // master.
    void addLine(const QString &text, double amount)
    {
        ClientDataSet *d = detail();
        d->append();
        d->fieldByName(QStringLiteral("Descripcion")).setValue(text);
        d->fieldByName(QStringLiteral("Importe")).setValue(amount);
        d->post();
    }

    // The order of these members matters: C++ destroys them in reverse, so cds goes before its
    // provider, and lines and dsMaster go before the master query they depend on.
    Query master;
    DataSource dsMaster;
    Query lines;
    DataSetProvider provider;
    ClientDataSet cds;
    int provisional = 0;
};

void createTables(Connection &c)
{
    const Dialect &d = c.dialect();
    // PostgreSQL reports unquoted names in lower case. This list supplies the mixed-case spelling
    // that the tests expect from fieldNames().
    c.addCanonicalNames({"FACTURAS", "ID_FACTURAS", "Cliente", "Fecha", "TOTAL", "FACTURAS_DATOS", "ID_FACTURAS_DATOS",
                         "Descripcion", "Importe"});
    c.execSQL(QStringLiteral("CREATE TABLE FACTURAS (ID_FACTURAS %1 NOT NULL PRIMARY KEY, Cliente %2, Fecha %3, TOTAL %4)")
                  .arg(d.typeName(FieldType::String, 20), d.typeName(FieldType::String, 100), d.typeName(FieldType::DateTime),
                       d.typeName(FieldType::Float)));
    // The CHECK gives tests a line that the database itself refuses. No foreign key ties the two
    // tables, so the database neither cascades nor blocks: lines follow their invoice only if the
    // dataset writes them.
    c.execSQL(QStringLiteral("CREATE TABLE FACTURAS_DATOS (ID_FACTURAS_DATOS %1, ID_FACTURAS %2, Descripcion %3 NOT NULL, "
                             "Importe %4 CHECK (Importe >= 0))")
                  .arg(d.identityColumn(), d.typeName(FieldType::String, 20), d.typeName(FieldType::String, 100),
                       d.typeName(FieldType::Float)));
    for (const char *id : {"F1", "F2"}) {
        c.execSQL(QStringLiteral("INSERT INTO FACTURAS (ID_FACTURAS, Cliente, TOTAL) VALUES (:id, 'Ana', 10)"),
                  {{"id", QString::fromLatin1(id)}});
        // Three lines for each invoice with amounts 1, 2 and 3. Their identities run from 1 to 3
        // for F1 and from 4 to 6 for F2, so the next one generated is 7.
        for (int i = 1; i <= 3; ++i)
            c.execSQL(QStringLiteral("INSERT INTO FACTURAS_DATOS (ID_FACTURAS, Descripcion, Importe) VALUES (:f, :d, :i)"),
                      {{"f", QString::fromLatin1(id)}, {"d", QStringLiteral("%1 línea %2").arg(QLatin1String(id)).arg(i)}, {"i", i}});
    }
}

// Reads the lines with a fresh query, so the result is what the database holds and not what a
// dataset remembers. Each entry is description=amount, with the amount as asString() writes it:
// 1.25 gives "1,25" and 10.0 gives "10".
QStringList linesOf(Connection &c, const QString &invoice)
{
    Query q(&c);
    q.setSQL(QStringLiteral("SELECT Descripcion, Importe FROM FACTURAS_DATOS WHERE ID_FACTURAS = :f ORDER BY ID_FACTURAS_DATOS"));
    q.setParam(QStringLiteral("f"), invoice);
    q.open();
    QStringList out;
    for (; !q.eof(); q.next())
        out << q.field(0)->asString() + QLatin1Char('=') + q.field(1)->asString();
    return out;
}

int count(Connection &c, const QString &sql)
{
    return c.selectValue(sql).toInt();
}

} // namespace

class tst_ClientDataSet : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test does not run slots ending in _data as tests, so this one can be shared. It pairs
    // data with tests by name, which is why each test using it has a forwarding slot of its own.
    void backend_data();
    void loadsRecordWithNestedLines_data() { backend_data(); }
    void loadsRecordWithNestedLines();
    void pendingLineEditSurvivesMasterMove_data() { backend_data(); }
    void pendingLineEditSurvivesMasterMove();
    void insertWithLinesReadsIdentities_data() { backend_data(); }
    void insertWithLinesReadsIdentities();
    void masterIdentityReachesLines_data() { backend_data(); }
    void masterIdentityReachesLines();
    void updateWithKeyChange_data() { backend_data(); }
    void updateWithKeyChange();
    void deleteWithLines_data() { backend_data(); }
    void deleteWithLines();
    void failingRowRollsEverythingBack_data();
    void failingRowRollsEverythingBack();
    void changedByAnotherUser_data() { backend_data(); }
    void changedByAnotherUser();
    void applyInsideOuterTransaction_data() { backend_data(); }
    void applyInsideOuterTransaction();
    void copyRecordUnderNewKey_data() { backend_data(); }
    void copyRecordUnderNewKey();
    void queryWritesAsItPosts_data() { backend_data(); }
    void queryWritesAsItPosts();
    void queryCachedUpdates_data() { backend_data(); }
    void queryCachedUpdates();
    void xmlDataRoundTrip_data() { backend_data(); }
    void xmlDataRoundTrip();
    void xmlMemoWithControlCharacters();
    void explicitIdentityValueKeepsGeneratorAhead_data() { backend_data(); }
    void explicitIdentityValueKeepsGeneratorAhead();
    void identitiesReadBackRowByRow_data() { backend_data(); }
    void identitiesReadBackRowByRow();
    void sqliteRowIdZeroReadBack();
    void writesAfterSchemaChange_data() { backend_data(); }
    void writesAfterSchemaChange();
    void refreshKeepsPendingChanges_data() { backend_data(); }
    void refreshKeepsPendingChanges();
    void refreshWithoutProviderKeepsRows();

    void copyNeedsBothDataSets();
};

void tst_ClientDataSet::backend_data()
{
    qv::test::addBackendColumn();
    // The row is named after its backend, so a failure report tells which database it came from.
    for (const QString &b : qv::test::backends())
        QTest::newRow(qPrintable(b)) << b;
}

void tst_ClientDataSet::loadsRecordWithNestedLines()
{
    QFETCH(QString, backend);
    // Has to stand before DataBackend, whose constructor already creates a database on the
    // PostgreSQL server.
    QV_REQUIRE_BACKEND(backend);
    // Declared before the connection, so it is destroyed after it: the connection is gone by the
    // time the database is dropped or the temporary directory removed.
    DataBackend db(backend);
    auto c = db.connect();
    createTables(*c);
    Invoice inv(c.get());
    inv.load(QStringLiteral("F2"));
    QCOMPARE(inv.cds.recordCount(), 1);
    // The nested lines appear as one more field, after the columns of the table.
    QCOMPARE(inv.cds.fieldNames(), (QStringList{"ID_FACTURAS", "Cliente", "Fecha", "TOTAL", "QLineas"}));
    QCOMPARE(inv.cds.fieldByName(QStringLiteral("QLineas")).dataType(), FieldType::DataSet);
    ClientDataSet *lines = inv.detail();
    QVERIFY(lines);
    QCOMPARE(lines->recordCount(), 3);
    // The lower-case name is deliberate: field lookup ignores case.
    QCOMPARE(lines->fieldByName(QStringLiteral("descripcion")).asString(), QString::fromUtf8("F2 línea 1"));
    QVERIFY(lines->fieldByName(QStringLiteral("ID_FACTURAS_DATOS")).autoIncrement);
    QVERIFY(inv.cds.fieldByName(QStringLiteral("ID_FACTURAS")).inKey);
    QCOMPARE(inv.cds.changeCount(), 0);
    // Loading another record reuses the same fields and nested dataset.
    Field *key = inv.cds.findField(QStringLiteral("ID_FACTURAS"));
    inv.load(QStringLiteral("F1"));
    QCOMPARE(inv.cds.findField(QStringLiteral("ID_FACTURAS")), key);
    QCOMPARE(inv.detail(), lines);
    QCOMPARE(lines->fieldByName(QStringLiteral("descripcion")).asString(), QString::fromUtf8("F1 línea 1"));
    // "NULL" is ordinary text here, a key that no invoice has, and not an SQL null.
    inv.load(QStringLiteral("NULL"));
    QVERIFY(inv.cds.isEmpty());
    QVERIFY(lines->isEmpty());
}

void tst_ClientDataSet::pendingLineEditSurvivesMasterMove()
{
    QFETCH(QString, backend);
    QV_REQUIRE_BACKEND(backend);
    DataBackend db(backend);
    auto c = db.connect();
    createTables(*c);
    Invoice inv(c.get());
    // Replaces the one-record query, so both invoices load and the master can move between them.
    // It has no parameter, so cds is opened directly and not through load().
    inv.master.setSQL(QStringLiteral("SELECT * FROM FACTURAS ORDER BY ID_FACTURAS"));
    inv.cds.open();
    QCOMPARE(inv.cds.recordCount(), 2);
    ClientDataSet *lines = inv.detail();
    lines->edit();
    lines->fieldByName(QStringLiteral("Importe")).setValue(42.0);
    // The line is still in edit state, with no post() before the move. Its 42 must stay with F1
    // and must not be lost or land on the lines of F2.
    inv.cds.next();
    QCOMPARE(lines->fieldByName(QStringLiteral("Descripcion")).asString(), QString::fromUtf8("F2 línea 1"));
    inv.cds.first();
    QCOMPARE(lines->fieldByName(QStringLiteral("Importe")).asFloat(), 42.0);
    inv.cds.applyUpdates();
    QCOMPARE(linesOf(*c, QStringLiteral("F1")).first(), QString::fromUtf8("F1 línea 1=42"));
}

void tst_ClientDataSet::insertWithLinesReadsIdentities()
{
    QFETCH(QString, backend);
    QV_REQUIRE_BACKEND(backend);
    DataBackend db(backend);
    auto c = db.connect();
    createTables(*c);
    Invoice inv(c.get());
    inv.load(QStringLiteral("NULL"));
    // The master stays in insert state while the lines are added, so nested lines can be posted
    // under a master record that is not posted yet.
    inv.cds.insert();
    inv.cds.fieldByName(QStringLiteral("ID_FACTURAS")).setValue(QStringLiteral("F9"));
    inv.cds.fieldByName(QStringLiteral("Fecha")).setValue(QDateTime(QDate(2025, 1, 31), QTime(12, 0)));
    inv.addLine(QStringLiteral("Uno"), 1.25);
    inv.addLine(QString::fromUtf8("Dos €"), 2.5);
    ClientDataSet *lines = inv.detail();
    lines->first();
    // The provisional key from onNewRecord: -1 for the first line, -2 for the second.
    QCOMPARE(lines->fieldByName(QStringLiteral("ID_FACTURAS_DATOS")).asInteger(), -1);
    inv.cds.post();
    // One inserted master plus two inserted lines.
    QCOMPARE(inv.cds.changeCount(), 3);
    inv.cds.applyUpdates();
    QCOMPARE(inv.cds.changeCount(), 0);
    QCOMPARE(linesOf(*c, QStringLiteral("F9")), (QStringList{"Uno=1,25", QString::fromUtf8("Dos €=2,5")}));
    QCOMPARE(count(*c, QStringLiteral("SELECT COUNT(*) FROM FACTURAS WHERE ID_FACTURAS = 'F9'")), 1);
    // Identities and the master key were read back into the lines.
    lines->first();
    const int first = lines->fieldByName(QStringLiteral("ID_FACTURAS_DATOS")).asInteger();
    // Six lines were seeded, so a key made by the database is above 6, while a provisional one
    // would be negative.
    QVERIFY(first > 6);
    QCOMPARE(lines->fieldByName(QStringLiteral("ID_FACTURAS")).asString(), QStringLiteral("F9"));
    // Looking the key up in the table proves that it belongs to this line and not just to some new
    // row.
    QCOMPARE(c->selectValue(QStringLiteral("SELECT Descripcion FROM FACTURAS_DATOS WHERE ID_FACTURAS_DATOS = :id"),
                            {{"id", first}}).toString(),
             QStringLiteral("Uno"));
    lines->next();
    QCOMPARE(lines->fieldByName(QStringLiteral("ID_FACTURAS_DATOS")).asInteger(), first + 1);
}

// Here the master's key is generated as well. The lines cannot carry the right ID_NOTAS until the
// master's insert has returned it, so the provisional -1 must turn into 2 in the note and in both
// of its lines.
void tst_ClientDataSet::masterIdentityReachesLines()
{
    QFETCH(QString, backend);
    QV_REQUIRE_BACKEND(backend);
    DataBackend db(backend);
    auto c = db.connect();
    const Dialect &d = c->dialect();
    c->addCanonicalNames({"NOTAS", "ID_NOTAS", "Titulo", "NOTAS_DATOS", "ID_NOTAS_DATOS", "Texto"});
    c->execSQL(QStringLiteral("CREATE TABLE NOTAS (ID_NOTAS %1, Titulo %2)").arg(d.identityColumn(), d.typeName(FieldType::String, 50)));
    // ID_NOTAS has no foreign key, so the database would accept a line still holding -1. The
    // checks at the end are what would catch it.
    c->execSQL(QStringLiteral("CREATE TABLE NOTAS_DATOS (ID_NOTAS_DATOS %1, ID_NOTAS INTEGER NOT NULL, Texto %2)")
                   .arg(d.identityColumn(), d.typeName(FieldType::Memo)));
    // Takes identity 1, so the note added through the dataset gets 2.
    c->execSQL(QStringLiteral("INSERT INTO NOTAS (Titulo) VALUES ('Primera')"));
    Query master(c.get());
    master.setSQL(QStringLiteral("SELECT * FROM NOTAS WHERE ID_NOTAS = :ID_NOTAS"));
    DataSource ds;
    ds.setDataSet(&master);
    Query lines(c.get());
    lines.setObjectName(QStringLiteral("QNotasDatos"));
    lines.setSQL(QStringLiteral("SELECT * FROM NOTAS_DATOS WHERE ID_NOTAS = :ID_NOTAS ORDER BY ID_NOTAS_DATOS"));
    lines.setMasterSource(&ds);
    DataSetProvider provider;
    provider.setDataSet(&master);
    ClientDataSet cds;
    cds.setProvider(&provider);
    // No note has this key, so the dataset opens empty but with its fields in place.
    master.setParam(QStringLiteral("ID_NOTAS"), -1);
    cds.open();
    // One counter serves both datasets: the note takes -1 and its lines -2 and -3. Both lambdas
    // refer to this local, so it has to live as long as records are being added.
    int provisional = 0;
    cds.onNewRecord = [&provisional](DataSet &d) { d.fieldByName(QStringLiteral("ID_NOTAS")).setValue(--provisional); };
    ClientDataSet *nested = cds.nestedDataSet(QStringLiteral("QNotasDatos"));
    nested->onNewRecord = [&provisional](DataSet &d) { d.fieldByName(QStringLiteral("ID_NOTAS_DATOS")).setValue(--provisional); };
    cds.append();
    cds.fieldByName(QStringLiteral("Titulo")).setValue(QStringLiteral("Segunda"));
    for (const char *text : {"uno", "dos"}) {
        nested->append();
        nested->fieldByName(QStringLiteral("Texto")).setValue(QString::fromLatin1(text));
        nested->post();
    }
    cds.post();
    QCOMPARE(cds.fieldByName(QStringLiteral("ID_NOTAS")).asInteger(), -1);
    cds.applyUpdates();
    const int id = cds.fieldByName(QStringLiteral("ID_NOTAS")).asInteger();
    QCOMPARE(id, 2);
    for (nested->first(); !nested->eof(); nested->next()) {
        QCOMPARE(nested->fieldByName(QStringLiteral("ID_NOTAS")).asInteger(), id);
        QVERIFY(nested->fieldByName(QStringLiteral("ID_NOTAS_DATOS")).asInteger() > 0);
    }
    QCOMPARE(c->selectValue(QStringLiteral("SELECT COUNT(*) FROM NOTAS_DATOS WHERE ID_NOTAS = 2")).toInt(), 2);
}

// Changes the key of an invoice and, in the same apply, edits one line, deletes another and adds a
// third, leaving one line untouched.
void tst_ClientDataSet::updateWithKeyChange()
{
    QFETCH(QString, backend);
    QV_REQUIRE_BACKEND(backend);
    DataBackend db(backend);
    auto c = db.connect();
    createTables(*c);
    Invoice inv(c.get());
    inv.load(QStringLiteral("F1"));
    inv.cds.edit();
    inv.cds.fieldByName(QStringLiteral("ID_FACTURAS")).setValue(QStringLiteral("25A0001"));
    inv.cds.fieldByName(QStringLiteral("TOTAL")).setValue(99.5);
    // The row in the database still has the old key, so the update has to find it by the old
    // value, not by the new one.
    QCOMPARE(inv.cds.fieldByName(QStringLiteral("ID_FACTURAS")).oldValue().toString(), QStringLiteral("F1"));
    ClientDataSet *lines = inv.detail();
    lines->first();
    lines->edit();
    lines->fieldByName(QStringLiteral("Importe")).setValue(10.0);
    lines->post();
    lines->next();
    // After next() this is the second line, "F1 línea 2".
    lines->deleteRecord();
    inv.addLine(QStringLiteral("Nueva"), 4);
    inv.cds.post();
    inv.cds.applyUpdates();
    QCOMPARE(count(*c, QStringLiteral("SELECT COUNT(*) FROM FACTURAS WHERE ID_FACTURAS = 'F1'")), 0);
    QCOMPARE(c->selectValue(QStringLiteral("SELECT TOTAL FROM FACTURAS WHERE ID_FACTURAS = '25A0001'")).toDouble(), 99.5);
    QCOMPARE(linesOf(*c, QStringLiteral("25A0001")),
             (QStringList{QString::fromUtf8("F1 línea 1=10"), QString::fromUtf8("F1 línea 3=3"), QStringLiteral("Nueva=4")}));
    QCOMPARE(linesOf(*c, QStringLiteral("F1")), QStringList());
    QCOMPARE(linesOf(*c, QStringLiteral("F2")).size(), 3);
    // The dataset now matches the database: a further change finds its rows by the new key.
    inv.cds.edit();
    inv.cds.fieldByName(QStringLiteral("Cliente")).setValue(QStringLiteral("Beatriz"));
    inv.cds.post();
    inv.cds.applyUpdates();
    QCOMPARE(c->selectValue(QStringLiteral("SELECT Cliente FROM FACTURAS WHERE ID_FACTURAS = '25A0001'")).toString(),
             QStringLiteral("Beatriz"));
}

void tst_ClientDataSet::deleteWithLines()
{
    QFETCH(QString, backend);
    QV_REQUIRE_BACKEND(backend);
    DataBackend db(backend);
    auto c = db.connect();
    createTables(*c);
    Invoice inv(c.get());
    inv.load(QStringLiteral("F2"));
    // One line is deleted on its own and the other two go with their invoice. Both routes end in
    // the same apply, which must leave just the three lines of F1.
    inv.detail()->first();
    inv.detail()->deleteRecord();
    inv.cds.deleteRecord();
    QVERIFY(inv.cds.isEmpty());
    inv.cds.applyUpdates();
    QCOMPARE(count(*c, QStringLiteral("SELECT COUNT(*) FROM FACTURAS")), 1);
    QCOMPARE(count(*c, QStringLiteral("SELECT COUNT(*) FROM FACTURAS_DATOS")), 3);
    QCOMPARE(linesOf(*c, QStringLiteral("F2")), QStringList());
}

void tst_ClientDataSet::failingRowRollsEverythingBack_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("verb");
    for (const QString &b : qv::test::backends()) {
        // Two backends by three verbs give six rows, named like "sqlite insert".
        for (const char *verb : {"insert", "update", "delete"})
            QTest::addRow("%s %s", qPrintable(b), verb) << b << QString::fromLatin1(verb);
    }
}

// Makes an apply fail in three ways and checks both sides afterwards: the tables are as they were,
// and the dataset still holds its pending work. The insert row then corrects the bad line and
// applies again.
void tst_ClientDataSet::failingRowRollsEverythingBack()
{
    QFETCH(QString, backend);
    QFETCH(QString, verb);
    QV_REQUIRE_BACKEND(backend);
    DataBackend db(backend);
    auto c = db.connect();
    createTables(*c);
    const QStringList before = linesOf(*c, QStringLiteral("F1")) + linesOf(*c, QStringLiteral("F2"));
    Invoice inv(c.get());
    ClientDataSet *lines = nullptr;
    if (verb == QLatin1String("insert")) {
        inv.load(QStringLiteral("NULL"));
        inv.cds.insert();
        inv.cds.fieldByName(QStringLiteral("ID_FACTURAS")).setValue(QStringLiteral("F9"));
        inv.addLine(QStringLiteral("Buena"), 1);
        inv.addLine(QStringLiteral("Mala"), -1);   // breaks the CHECK constraint
        inv.cds.post();
    } else {
        inv.load(QStringLiteral("F1"));
        inv.cds.edit();
        // The new key adds a change to the master, so the apply has more to undo than the one
        // line.
        inv.cds.fieldByName(QStringLiteral("ID_FACTURAS")).setValue(QStringLiteral("F7"));
        inv.cds.post();
        lines = inv.detail();
        lines->last();
        if (verb == QLatin1String("update")) {
            lines->edit();
            lines->fieldByName(QStringLiteral("Importe")).setValue(-5.0);
            lines->post();
        } else {
            lines->deleteRecord();
            // The second invoice's key is taken: the master update fails after the delete ran.
            inv.cds.edit();
            inv.cds.fieldByName(QStringLiteral("ID_FACTURAS")).setValue(QStringLiteral("F2"));
            inv.cds.post();
        }
    }
    const int changes = inv.cds.changeCount();
    // The packet holds rows, row states and provisional keys, so comparing it whole after the
    // failure shows a change in any of them.
    const QString packet = inv.cds.xmlData();
    try {
        inv.cds.applyUpdates();
        QFAIL("the apply succeeded");
    } catch (const DatabaseError &e) {
        QVERIFY(!e.message().isEmpty());
    }
    // The failed apply has to close the transaction it opened, or later statements on this
    // connection would run inside it.
    QVERIFY(!c->inTransaction());
    QCOMPARE(linesOf(*c, QStringLiteral("F1")) + linesOf(*c, QStringLiteral("F2")), before);
    QCOMPARE(count(*c, QStringLiteral("SELECT COUNT(*) FROM FACTURAS")), 2);
    // The change log is intact, provisional identities included, so the user can retry.
    QCOMPARE(inv.cds.changeCount(), changes);
    QCOMPARE(inv.cds.xmlData(), packet);

    if (verb == QLatin1String("insert")) {
        ClientDataSet *l = inv.detail();
        l->last();
        // The bad line was the second one added, so it still has -2 and can be inserted again as a
        // new row.
        QCOMPARE(l->fieldByName(QStringLiteral("ID_FACTURAS_DATOS")).asInteger(), -2);
        l->edit();
        l->fieldByName(QStringLiteral("Importe")).setValue(1.0);
        l->post();
        inv.cds.applyUpdates();
        QCOMPARE(linesOf(*c, QStringLiteral("F9")), (QStringList{"Buena=1", "Mala=1"}));
    }
}

void tst_ClientDataSet::changedByAnotherUser()
{
    QFETCH(QString, backend);
    QV_REQUIRE_BACKEND(backend);
    DataBackend db(backend);
    auto c = db.connect();
    createTables(*c);
    Invoice inv(c.get());
    inv.load(QStringLiteral("F1"));
    // Runs behind the dataset's back: cds still holds the invoice it loaded before.
    c->execSQL(QStringLiteral("DELETE FROM FACTURAS_DATOS WHERE ID_FACTURAS = 'F1'"));
    c->execSQL(QStringLiteral("DELETE FROM FACTURAS WHERE ID_FACTURAS = 'F1'"));
    inv.cds.edit();
    inv.cds.fieldByName(QStringLiteral("Cliente")).setValue(QStringLiteral("Otro"));
    inv.cds.post();
    try {
        // An UPDATE that matches no row is no error to the database, so the dataset has to notice
        // by itself that nothing was written and throw.
        inv.cds.applyUpdates();
        QFAIL("a vanished row was updated");
    } catch (const DatabaseError &e) {
        QVERIFY(e.message().contains(QLatin1String("FACTURAS")));
    }
    // The edit stays pending after the refusal.
    QCOMPARE(inv.cds.changeCount(), 1);
}

void tst_ClientDataSet::applyInsideOuterTransaction()
{
    QFETCH(QString, backend);
    QV_REQUIRE_BACKEND(backend);
    DataBackend db(backend);
    auto c = db.connect();
    createTables(*c);
    Invoice inv(c.get());
    inv.load(QStringLiteral("F1"));
    {
        // There is no commit() in this block, so leaving it rolls back everything done since, the
        // dataset's own writes included.
        Transaction t(*c);
        c->execSQL(QStringLiteral("UPDATE FACTURAS SET Cliente = 'Marca' WHERE ID_FACTURAS = 'F2'"));
        inv.cds.edit();
        inv.cds.fieldByName(QStringLiteral("Cliente")).setValue(QStringLiteral("Dentro"));
        inv.cds.post();
        inv.cds.applyUpdates();
        // applyUpdates() found a transaction already open and must leave it to the caller: a
        // commit here would make the rollback below impossible.
        QVERIFY(c->inTransaction());
        // A later step of the same save fails: the caller rolls everything back.
    }
    // Both updates are gone, the direct one and the dataset's. The dataset applied "Dentro" with
    // success and knows nothing of the rollback, so it is loaded again before the next step.
    QCOMPARE(c->selectValue(QStringLiteral("SELECT Cliente FROM FACTURAS WHERE ID_FACTURAS = 'F1'")).toString(), QStringLiteral("Ana"));
    QCOMPARE(c->selectValue(QStringLiteral("SELECT Cliente FROM FACTURAS WHERE ID_FACTURAS = 'F2'")).toString(), QStringLiteral("Ana"));
    // A failing apply inside the caller's transaction undoes only its own statements.
    inv.load(QStringLiteral("F1"));
    Transaction t(*c);
    c->execSQL(QStringLiteral("UPDATE FACTURAS SET Cliente = 'Marca' WHERE ID_FACTURAS = 'F2'"));
    inv.addLine(QStringLiteral("Mala"), -1);
    // After an error PostgreSQL refuses further work in a transaction until it is rolled back, in
    // full or to a savepoint. The update to 'Marca' can be committed below only if the apply undid
    // just its own part.
    QVERIFY_THROWS_EXCEPTION(DatabaseError, inv.cds.applyUpdates());
    QVERIFY(c->inTransaction());
    t.commit();
    QCOMPARE(c->selectValue(QStringLiteral("SELECT Cliente FROM FACTURAS WHERE ID_FACTURAS = 'F2'")).toString(), QStringLiteral("Marca"));
    QCOMPARE(linesOf(*c, QStringLiteral("F1")).size(), 3);
}

void tst_ClientDataSet::copyRecordUnderNewKey()
{
    QFETCH(QString, backend);
    QV_REQUIRE_BACKEND(backend);
    DataBackend db(backend);
    auto c = db.connect();
    createTables(*c);
    Invoice inv(c.get());
    inv.load(QStringLiteral("F1"));
    ClientDataSet copy;
    // The copy has rows and nested lines of its own, which it needs because the source is emptied
    // next.
    copy.copyFrom(inv.cds);
    QCOMPARE(copy.recordCount(), 1);
    QCOMPARE(copy.nestedDataSet(QStringLiteral("QLineas"))->recordCount(), 3);
    // Drops the rows without logging deletions: the last check finds F1 still complete in the
    // database after the apply.
    inv.cds.emptyDataSet();
    // The key passed here replaces the old one in the invoice and also in its lines.
    copyDataSetRecords(&copy, &inv.cds, QStringLiteral("ID_FACTURAS"), QStringLiteral("F3"));
    QCOMPARE(inv.cds.recordCount(), 1);
    QCOMPARE(inv.cds.fieldByName(QStringLiteral("ID_FACTURAS")).asString(), QStringLiteral("F3"));
    QCOMPARE(inv.cds.fieldByName(QStringLiteral("Cliente")).asString(), QStringLiteral("Ana"));
    ClientDataSet *lines = inv.detail();
    QCOMPARE(lines->recordCount(), 3);
    for (lines->first(); !lines->eof(); lines->next()) {
        QCOMPARE(lines->fieldByName(QStringLiteral("ID_FACTURAS")).asString(), QStringLiteral("F3"));
        // Auto-increment keys are not copied: the new lines got provisional values.
        QVERIFY(lines->fieldByName(QStringLiteral("ID_FACTURAS_DATOS")).asInteger() < 0);
    }
    inv.cds.applyUpdates();
    QCOMPARE(linesOf(*c, QStringLiteral("F3")),
             (QStringList{QString::fromUtf8("F1 línea 1=1"), QString::fromUtf8("F1 línea 2=2"), QString::fromUtf8("F1 línea 3=3")}));
    QCOMPARE(linesOf(*c, QStringLiteral("F1")).size(), 3);
}

void tst_ClientDataSet::copyNeedsBothDataSets()
{
    ClientDataSet d;
    try {
        copyDataSetRecords(nullptr, &d, QStringLiteral("K"), 1);
        QFAIL("no error");
    } catch (const DatabaseError &e) {
        // The message is compared word for word, so changing its wording breaks this test.
        QCOMPARE(e.message(), QStringLiteral("Los datasets de origen y destino no pueden ser nulos."));
    }
}

// Without cached updates a Query writes to the table on each post() and deleteRecord(), with no
// applyUpdates() in between.
void tst_ClientDataSet::queryWritesAsItPosts()
{
    QFETCH(QString, backend);
    QV_REQUIRE_BACKEND(backend);
    DataBackend db(backend);
    auto c = db.connect();
    createTables(*c);
    Query q(c.get());
    q.setSQL(QStringLiteral("SELECT * FROM FACTURAS_DATOS ORDER BY ID_FACTURAS_DATOS"));
    q.open();
    q.edit();
    q.fieldByName(QStringLiteral("Importe")).setValue(7.0);
    q.post();
    QCOMPARE(c->selectValue(QStringLiteral("SELECT Importe FROM FACTURAS_DATOS WHERE ID_FACTURAS_DATOS = 1")).toDouble(), 7.0);
    q.append();
    q.fieldByName(QStringLiteral("ID_FACTURAS")).setValue(QStringLiteral("F2"));
    q.fieldByName(QStringLiteral("Descripcion")).setValue(QStringLiteral("Añadida"));
    q.post();
    // Six lines were seeded, so the generated key is 7, and it is read back into the current
    // record straight away.
    QCOMPARE(q.fieldByName(QStringLiteral("ID_FACTURAS_DATOS")).asInteger(), 7);
    QCOMPARE(q.changeCount(), 0);
    q.first();
    q.deleteRecord();
    // Six seeded lines plus one added, less the one deleted.
    QCOMPARE(count(*c, QStringLiteral("SELECT COUNT(*) FROM FACTURAS_DATOS")), 6);
    // A refused post leaves the record in edit state with its values.
    q.edit();
    q.fieldByName(QStringLiteral("Importe")).setValue(-1.0);
    QVERIFY_THROWS_EXCEPTION(DatabaseError, q.post());
    QCOMPARE(q.state(), DataSetState::Edit);
    QCOMPARE(q.fieldByName(QStringLiteral("Importe")).asFloat(), -1.0);
    q.cancel();
    QVERIFY(q.fieldByName(QStringLiteral("Importe")).asFloat() >= 0);
}

void tst_ClientDataSet::queryCachedUpdates()
{
    QFETCH(QString, backend);
    QV_REQUIRE_BACKEND(backend);
    DataBackend db(backend);
    auto c = db.connect();
    createTables(*c);
    Query q(c.get());
    // From here post() and deleteRecord() fill the change log, and the table stays as it is until
    // applyUpdates().
    q.setCachedUpdates(true);
    q.setSQL(QStringLiteral("SELECT * FROM FACTURAS ORDER BY ID_FACTURAS"));
    q.open();
    q.edit();
    q.fieldByName(QStringLiteral("Cliente")).setValue(QStringLiteral("Cambio"));
    q.post();
    q.next();
    q.deleteRecord();
    // One edited row and one deleted row, while the table below still counts both invoices.
    QCOMPARE(q.changeCount(), 2);
    QCOMPARE(count(*c, QStringLiteral("SELECT COUNT(*) FROM FACTURAS")), 2);
    q.applyUpdates();
    QCOMPARE(q.changeCount(), 0);
    QCOMPARE(count(*c, QStringLiteral("SELECT COUNT(*) FROM FACTURAS")), 1);
    QCOMPARE(c->selectValue(QStringLiteral("SELECT Cliente FROM FACTURAS WHERE ID_FACTURAS = 'F1'")).toString(),
             QStringLiteral("Cambio"));
    // The apply emptied the log, so there is nothing left to cancel: the deleted invoice does not
    // come back.
    q.cancelUpdates();
    QCOMPARE(q.recordCount(), 1);
    q.edit();
    q.fieldByName(QStringLiteral("Cliente")).setValue(QStringLiteral("Deshecho"));
    q.post();
    q.cancelUpdates();
    // Cancelling returns to the last applied value, "Cambio", and not to the "Ana" first read from
    // the table.
    QCOMPARE(q.fieldByName(QStringLiteral("Cliente")).asString(), QStringLiteral("Cambio"));
    QCOMPARE(q.changeCount(), 0);
}

void tst_ClientDataSet::xmlDataRoundTrip()
{
    QFETCH(QString, backend);
    QV_REQUIRE_BACKEND(backend);
    DataBackend db(backend);
    auto c = db.connect();
    createTables(*c);
    Invoice inv(c.get());
    inv.load(QStringLiteral("F1"));
    inv.cds.edit();
    // Covers the characters that XML reserves and an emoji, which takes two UTF-16 units in a
    // QString.
    inv.cds.fieldByName(QStringLiteral("Cliente")).setValue(QString::fromUtf8("Ñandú & <Cía> \"€\" 😀"));
    inv.cds.fieldByName(QStringLiteral("Fecha")).setValue(QDateTime(QDate(2024, 2, 29), QTime(23, 59, 58, 7)));
    inv.cds.post();
    inv.detail()->first();
    inv.detail()->deleteRecord();
    inv.addLine(QStringLiteral("Nueva"), 0.1);
    inv.cds.setPacketParam(QStringLiteral("OldKeyValue"), QStringLiteral("F0"));
    const QString xml = inv.cds.xmlData();
    QVERIFY(xml.startsWith(QLatin1String("<?xml version=\"1.0\" standalone=\"yes\"?><DATAPACKET Version=\"2.0\"><METADATA><FIELDS>")));
    QVERIFY(xml.contains(QLatin1String("<FIELD attrname=\"QLineas\" fieldtype=\"nested\">")));
    QVERIFY(xml.contains(QLatin1String("RowState=\"8\"")));
    // The milliseconds follow the seconds with no separator and are padded to three digits: 58
    // seconds and 7 milliseconds give 58007.
    QVERIFY(xml.contains(QLatin1String("Fecha=\"20240229T23:59:58007\"")));

    ClientDataSet back;
    back.setXmlData(xml);
    // Reading the packet and writing it again must give the same text, so whatever the reader
    // dropped would show up here.
    QCOMPARE(back.xmlData(), xml);
    QCOMPARE(back.packetParams().value(QStringLiteral("OldKeyValue")).toString(), QStringLiteral("F0"));
    QCOMPARE(back.fieldByName(QStringLiteral("Cliente")).asString(), QString::fromUtf8("Ñandú & <Cía> \"€\" 😀"));
    // The value before the edit travels with the packet, so the copy knows what changed as well as
    // what the row holds now.
    QCOMPARE(back.fieldByName(QStringLiteral("Cliente")).oldValue().toString(), QStringLiteral("Ana"));
    QCOMPARE(back.fieldByName(QStringLiteral("Fecha")).asDateTime(), QDateTime(QDate(2024, 2, 29), QTime(23, 59, 58, 7)));
    QCOMPARE(back.updateStatus(), RowStatus::Modified);
    QCOMPARE(back.changeCount(), inv.cds.changeCount());
    ClientDataSet *lines = back.nestedDataSet(QStringLiteral("QLineas"));
    // Three lines loaded, one deleted and one added. The deleted line stays in the change log but
    // is not counted as a record.
    QCOMPARE(lines->recordCount(), 3);
    lines->last();
    QCOMPARE(lines->fieldByName(QStringLiteral("Importe")).asFloat(), 0.1);
    QCOMPARE(lines->updateStatus(), RowStatus::Inserted);
    // Makes the current values the new starting point without any database, so no row state is
    // left to write.
    back.mergeChangeLog();
    QCOMPARE(back.changeCount(), 0);
    QVERIFY(!back.xmlData().contains(QLatin1String("RowState")));
}

// The tests defined below run as well: Qt Test finds them through the slots declared in the class,
// wherever their bodies stand.
QTEST_GUILESS_MAIN(tst_ClientDataSet)

void tst_ClientDataSet::xmlMemoWithControlCharacters()
{
    // Text pasted from word processors brings vertical tabs and other control characters.
    const QString text = QString::fromUtf8("línea\x0b" "salto\x01x\x1f\ttab\r\nfin\x0c");
    ClientDataSet d;
    d.addFieldDef(FieldDef{QStringLiteral("Notas"), FieldType::Memo});
    d.addFieldDef(FieldDef{QStringLiteral("Nombre"), FieldType::String, 50});
    d.createDataSet();
    d.append();
    d.fieldByName(QStringLiteral("Notas")).setValue(text);
    // The literal is split because a hex escape takes in each hex digit that follows: written
    // together, the b would become part of the character code.
    d.fieldByName(QStringLiteral("Nombre")).setValue(QStringLiteral("a\x02" "b"));
    d.post();
    ClientDataSet back;
    // XML 1.0 does not allow most control characters, not even as character references, and
    // parsers turn a raw \r\n into \n. The text can only come back unchanged if xmlData() escapes
    // it and setXmlData() reverses that.
    back.setXmlData(d.xmlData());
    QCOMPARE(back.fieldByName(QStringLiteral("Notas")).asString(), text);
    QCOMPARE(back.fieldByName(QStringLiteral("Nombre")).asString(), QStringLiteral("a\x02" "b"));
}

void tst_ClientDataSet::explicitIdentityValueKeepsGeneratorAhead()
{
    QFETCH(QString, backend);
    QV_REQUIRE_BACKEND(backend);
    DataBackend db(backend);
    auto c = db.connect();
    createTables(*c);
    Invoice inv(c.get());
    inv.load(QStringLiteral("F1"));
    ClientDataSet *d = inv.detail();
    d->append();
    // Replaces the provisional key with a positive one, which is written as given instead of being
    // generated.
    d->fieldByName(QStringLiteral("ID_FACTURAS_DATOS")).setValue(100);
    d->fieldByName(QStringLiteral("Descripcion")).setValue(QStringLiteral("Importada"));
    d->post();
    inv.cds.applyUpdates();
    inv.addLine(QStringLiteral("Siguiente"), 1);
    inv.cds.applyUpdates();
    // In PostgreSQL an explicit value does not move the sequence, which here would go on with 7.
    // The apply has to push it past 100 for the next line to land above.
    QVERIFY(d->fieldByName(QStringLiteral("ID_FACTURAS_DATOS")).asInteger() > 100);
    QCOMPARE(count(*c, QStringLiteral("SELECT COUNT(*) FROM FACTURAS_DATOS")), 8);
}

namespace {

// A list of notes with an identity key and, on every insert, a trigger that writes a line of
// its own, with its own identity, into a journal.
void createNotesWithJournal(Connection &c)
{
    const Dialect &d = c.dialect();
    c.addCanonicalNames({"NOTAS", "ID_NOTAS", "Texto", "DIARIO", "ID_DIARIO"});
    c.execSQL(QStringLiteral("CREATE TABLE NOTAS (ID_NOTAS %1, Texto %2)").arg(d.identityColumn(), d.typeName(FieldType::String, 40)));
    c.execSQL(QStringLiteral("CREATE TABLE DIARIO (ID_DIARIO %1, Texto %2)").arg(d.identityColumn(), d.typeName(FieldType::String, 40)));
    // Starting at 1000 keeps journal keys well apart from note keys, so a mix-up shows at once.
    c.execSQL(QStringLiteral("INSERT INTO DIARIO (ID_DIARIO, Texto) VALUES (1000, 'inicio')"));
    if (c.driver() == Driver::PostgreSQL) {
        // The explicit 1000 did not move the sequence, so it is set by hand and the next journal
        // line gets 1001. The column is in lower case because that is how PostgreSQL stored the
        // unquoted name.
        c.execSQL(QStringLiteral("SELECT setval(pg_get_serial_sequence('diario', 'id_diario'), 1000)"));
        c.execSQL(QStringLiteral("CREATE FUNCTION anota() RETURNS trigger AS $$ BEGIN "
                                 "INSERT INTO DIARIO (Texto) VALUES (NEW.Texto); RETURN NEW; END $$ LANGUAGE plpgsql"));
        c.execSQL(QStringLiteral("CREATE TRIGGER NOTAS_DIARIO AFTER INSERT ON NOTAS FOR EACH ROW EXECUTE FUNCTION anota()"));
    } else {
        // SQLite takes the trigger's statements inline, where PostgreSQL needs a function.
        c.execSQL(QStringLiteral("CREATE TRIGGER NOTAS_DIARIO AFTER INSERT ON NOTAS BEGIN "
                                 "INSERT INTO DIARIO (Texto) VALUES (NEW.Texto); END"));
    }
}

// The notes as a list window edits them: record query, provider, client dataset, open.
struct Notes
{
    // Opens the dataset at once, so the NOTAS table has to exist before a Notes is built. The
    // parameter is left unset, as the tests using this only append notes and need no loaded row.
    explicit Notes(Connection *c)
        : query(c)
    {
        query.setSQL(QStringLiteral("SELECT * FROM NOTAS WHERE ID_NOTAS = :ID_NOTAS"));
        provider.setDataSet(&query);
        cds.setProvider(&provider);
        cds.open();
    }

    Query query;
    DataSetProvider provider;
    ClientDataSet cds;
};

} // namespace

void tst_ClientDataSet::identitiesReadBackRowByRow()
{
    QFETCH(QString, backend);
    QV_REQUIRE_BACKEND(backend);
    DataBackend db(backend);
    auto c = db.connect();
    createNotesWithJournal(*c);
    Notes notes(c.get());
    ClientDataSet &cds = notes.cds;
    int provisional = 0;
    cds.onNewRecord = [&provisional](DataSet &d) { d.fieldByName(QStringLiteral("ID_NOTAS")).setValue(--provisional); };
    const QStringList texts{"uno", "dos", "tres", "cuatro", "cinco"};
    for (const QString &t : texts) {
        cds.append();
        cds.fieldByName(QStringLiteral("Texto")).setValue(t);
        cds.post();
    }
    // Each insert also fires the trigger, which generates a key in DIARIO. On PostgreSQL, asking
    // the session for its last sequence value would then give 1001 for the first note instead of
    // 1.
    cds.applyUpdates();
    // Each row has the key the database gave it, not the journal line its trigger wrote.
    QList<int> ids;
    for (cds.first(); !cds.eof(); cds.next()) {
        const int id = cds.fieldByName(QStringLiteral("ID_NOTAS")).asInteger();
        // Finds the text by the key read back, so two keys swapped between rows would fail even
        // though both exist.
        QCOMPARE(c->selectValue(QStringLiteral("SELECT Texto FROM NOTAS WHERE ID_NOTAS = :id"), {{"id", id}}).toString(),
                 cds.fieldByName(QStringLiteral("Texto")).asString());
        ids << id;
    }
    QCOMPARE(ids, (QList<int>{1, 2, 3, 4, 5}));
    // The journal started at 1000 and the trigger added one line for each of the five notes.
    QCOMPARE(count(*c, QStringLiteral("SELECT MAX(ID_DIARIO) FROM DIARIO")), 1005);
    // A table without identity: the key given is the key written, nothing read back.
    Invoice inv(c.get());
    // The tables can be created after the Invoice is built, because it opens nothing before
    // load().
    createTables(*c);
    inv.load(QStringLiteral("NULL"));
    for (const char *key : {"F7", "F8"}) {
        inv.cds.append();
        inv.cds.fieldByName(QStringLiteral("ID_FACTURAS")).setValue(QString::fromLatin1(key));
        inv.cds.post();
    }
    inv.cds.applyUpdates();
    inv.cds.first();
    QCOMPARE(inv.cds.fieldByName(QStringLiteral("ID_FACTURAS")).asString(), QStringLiteral("F7"));
    QCOMPARE(count(*c, QStringLiteral("SELECT COUNT(*) FROM FACTURAS WHERE ID_FACTURAS IN ('F7', 'F8')")), 2);
}

// Runs on SQLite alone, because it rests on how SQLite picks row ids.
void tst_ClientDataSet::sqliteRowIdZeroReadBack()
{
    DataBackend db(QStringLiteral("sqlite"));
    auto c = db.connect();
    // A column declared INTEGER PRIMARY KEY is the row id itself in SQLite, so a missing key is
    // filled with the largest one plus one: here -1 + 1 = 0.
    c->execSQL(QStringLiteral("CREATE TABLE NOTAS (ID_NOTAS INTEGER PRIMARY KEY, Texto VARCHAR(40))"));
    // A row written by another program below zero: the next row id SQLite gives is 0.
    c->execSQL(QStringLiteral("INSERT INTO NOTAS (ID_NOTAS, Texto) VALUES (-1, 'ajena')"));
    Notes notes(c.get());
    ClientDataSet &cds = notes.cds;
    cds.append();
    // A negative key counts as provisional and is replaced by the database's own, unlike the
    // positive 100 in explicitIdentityValueKeepsGeneratorAhead.
    cds.fieldByName(QStringLiteral("ID_NOTAS")).setValue(-5);
    cds.fieldByName(QStringLiteral("Texto")).setValue(QStringLiteral("nueva"));
    cds.post();
    cds.applyUpdates();
    // Zero is a valid key, so reading it back must not treat it as no value.
    QVERIFY(!cds.fieldByName(QStringLiteral("ID_NOTAS")).isNull());
    QCOMPARE(cds.fieldByName(QStringLiteral("ID_NOTAS")).asInteger(), 0);
    QCOMPARE(c->selectValue(QStringLiteral("SELECT Texto FROM NOTAS WHERE ID_NOTAS = 0")).toString(), QStringLiteral("nueva"));
}

void tst_ClientDataSet::writesAfterSchemaChange()
{
    QFETCH(QString, backend);
    QV_REQUIRE_BACKEND(backend);
    DataBackend db(backend);
    auto c = db.connect();
    createTables(*c);
    Invoice inv(c.get());
    inv.load(QStringLiteral("F1"));
    // This first apply writes a line before the table changes, so whatever the dataset or
    // connection keeps about the table dates from the old layout.
    inv.addLine(QStringLiteral("Antes"), 1);
    inv.cds.applyUpdates();
    // Another installation adds a column the program knows nothing of yet.
    {
        auto other = db.connect();
        // PostgreSQL makes ALTER TABLE wait for open transactions that have used the table. It
        // gets through because applyUpdates() left none open on the first connection.
        other->execSQL(QStringLiteral("ALTER TABLE FACTURAS_DATOS ADD Unidades %1").arg(other->dialect().typeName(FieldType::Integer)));
    }
    // The dataset still has the old field list, so this line is written without the new column,
    // which stays null.
    inv.addLine(QStringLiteral("Después"), 2);
    inv.cds.applyUpdates();
    // Read again, the lines carry the new column, and it is written like any other.
    inv.load(QStringLiteral("F1"));
    ClientDataSet *lines = inv.detail();
    // Loading again has to extend the field list when the query returns a new column, and not just
    // reuse the fields it had.
    QVERIFY(lines->findField(QStringLiteral("Unidades")));
    lines->last();
    QCOMPARE(lines->fieldByName(QStringLiteral("Descripcion")).asString(), QString::fromUtf8("Después"));
    lines->edit();
    lines->fieldByName(QStringLiteral("Unidades")).setValue(3);
    lines->post();
    inv.cds.applyUpdates();
    QCOMPARE(c->selectValue(QStringLiteral("SELECT Unidades FROM FACTURAS_DATOS WHERE Descripcion = :d"), {{"d", QString::fromUtf8("Después")}})
                 .toInt(),
             3);
    // Three seeded lines plus the two added here.
    QCOMPARE(linesOf(*c, QStringLiteral("F1")).size(), 5);
}

void tst_ClientDataSet::refreshKeepsPendingChanges()
{
    QFETCH(QString, backend);
    QV_REQUIRE_BACKEND(backend);
    DataBackend db(backend);
    auto c = db.connect();
    createTables(*c);
    Invoice inv(c.get());
    inv.load(QStringLiteral("F1"));
    inv.addLine(QStringLiteral("Pendiente"), 2);
    try {
        // Reading the rows again would discard the pending line, so refresh() has to throw first.
        inv.cds.refresh();
        QFAIL("the pending line was thrown away");
    } catch (const DatabaseError &e) {
        QVERIFY(e.message().contains(QStringLiteral("cambios sin guardar")));
    }
    // The refusal leaves the dataset open and usable, with three loaded lines and the pending one.
    QCOMPARE(inv.cds.state(), DataSetState::Browse);
    QCOMPARE(inv.detail()->recordCount(), 4);
    inv.cds.applyUpdates();
    // With nothing pending the refresh goes through, and the fourth line now comes from the
    // database.
    inv.cds.refresh();
    QCOMPARE(inv.detail()->recordCount(), 4);
}

void tst_ClientDataSet::refreshWithoutProviderKeepsRows()
{
    ClientDataSet d;
    d.addFieldDef(FieldDef{QStringLiteral("Nombre"), FieldType::String, 20});
    d.createDataSet();
    d.append();
    d.fieldByName(QStringLiteral("Nombre")).setValue(QStringLiteral("Ana"));
    d.post();
    // With no provider there is nowhere to read the rows from again, and those in memory are the
    // only copy, so refresh() must keep them.
    d.refresh();
    QCOMPARE(d.recordCount(), 1);
    QCOMPARE(d.fieldByName(QStringLiteral("Nombre")).asString(), QStringLiteral("Ana"));
}

#include "tst_clientdataset.moc"
