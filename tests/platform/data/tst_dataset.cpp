/*
 * Exercises the in-memory datasets through their public calls: editing states and the order of
 * events, refused values, signals sent through a data source, the change log, conversion to and
 * from text, and XML packets. A slot that needs a dataset builds its own on the stack, so the
 * cases share no state, only the helpers that define a three-field table and append rows to it.
 * Slots ending in _data supply rows that QtTest feeds one at a time to the slot of the same name.
 * Expected texts use a decimal comma and day-first dates, so these cases fix the display format
 * too.
 */
#include "platform/data/clientdataset.h"
#include "platform/data/databaseerror.h"
#include "platform/data/datasource.h"
#include "platform/data/memtable.h"

#include <QSignalSpy>
#include <QTest>

using namespace qv::data;

namespace {

// Sets name, type and size only; anything else in the definition keeps its default. The name is
// read as Latin-1, so it has to stay ASCII: an accented letter in UTF-8 source would turn into two
// characters.
FieldDef def(const char *name, FieldType type, int size = 0)
{
    FieldDef d;
    d.name = QString::fromLatin1(name);
    d.type = type;
    d.size = size;
    return d;
}

// Old definitions are cleared first, so that a dataset which already has fields ends up with these
// three alone. A MemTable can be passed as well, which lets both kinds of table be tested on the
// same structure.
void createPeople(ClientDataSet &t)
{
    t.clearFieldDefs();
    t.addFieldDef(def("Id", FieldType::Integer));
    t.addFieldDef(def("Nombre", FieldType::String, 50));
    t.addFieldDef(def("Alta", FieldType::Date));
    t.createDataSet();
}

// Alta is left unset unless an onNewRecord handler fills it. The new record is current afterwards,
// and callers rely on that when they edit or delete straight away.
void addPerson(DataSet &t, int id, const QString &name)
{
    t.append();
    t.fieldByName(QStringLiteral("Id")).setValue(id);
    t.fieldByName(QStringLiteral("Nombre")).setValue(name);
    t.post();
}

} // namespace

// QtTest runs the private slots in the order declared here, whatever the order of the definitions
// below, and pairs each _data slot with its test by name.
class tst_DataSet : public QObject
{
    Q_OBJECT
private slots:
    void statesAndEvents();
    void postErrorAbort();
    void beforeDeleteAbortKeepsRecord();
    void readOnlyAndRequired();
    void dataSourceSignals();
    void disableControlsSilences();
    void changeLog();
    void memTableKeepsNoLog();
    void fieldConversions_data();
    void fieldConversions();
    void numbersNeverInExponentForm_data();
    void numbersNeverInExponentForm();
    void packetFromTemplate();
    void malformedPacket_data();
    void malformedPacket();
};

// Takes one dataset through insert, post, scroll, edit and cancel while the handlers append their
// names to one list, so that a missing, extra or misplaced event shows up in a single comparison.
void tst_DataSet::statesAndEvents()
{
    ClientDataSet t;
    createPeople(t);
    QStringList log;
    // Makes a handler for each event name. The pointer is captured by value, which holds because
    // the names are string literals that live as long as the program.
    auto record = [&log](const char *what) { return [&log, what](DataSet &) { log << QString::fromLatin1(what); }; };
    t.onBeforeInsert = record("beforeInsert");
    t.onNewRecord = [&log](DataSet &d) {
        log << QStringLiteral("newRecord");
        d.fieldByName(QStringLiteral("Alta")).setValue(QDate(2025, 1, 1));
    };
    t.onAfterInsert = record("afterInsert");
    t.onBeforePost = record("beforePost");
    t.onAfterPost = record("afterPost");
    t.onBeforeScroll = record("beforeScroll");
    t.onAfterScroll = record("afterScroll");
    QCOMPARE(t.state(), DataSetState::Browse);
    t.insert();
    QCOMPARE(t.state(), DataSetState::Insert);
    // The onNewRecord handler has already filled Alta, yet the record must not count as modified:
    // defaults are not changes. Only the assignment of Id below turns the flag.
    QVERIFY(!t.modified());
    t.fieldByName(QStringLiteral("Id")).setValue(1);
    QVERIFY(t.modified());
    t.post();
    QCOMPARE(t.state(), DataSetState::Browse);
    // No scroll entry appears: inserting into an empty table and posting there must not be
    // announced as a move.
    QCOMPARE(log, (QStringList{"beforeInsert", "newRecord", "afterInsert", "beforePost", "afterPost"}));
    QCOMPARE(t.fieldByName(QStringLiteral("Alta")).asDate(), QDate(2025, 1, 1));
    addPerson(t, 2, QStringLiteral("Dos"));
    // The same handlers ran for the second person, so the list is emptied to observe the scroll
    // alone.
    log.clear();
    t.first();
    QCOMPARE(log, (QStringList{"beforeScroll", "afterScroll"}));
    // Scrolling while editing posts the record first.
    t.edit();
    t.fieldByName(QStringLiteral("Nombre")).setValue(QStringLiteral("Uno"));
    t.next();
    QCOMPARE(t.state(), DataSetState::Browse);
    // The move went on to record 2 after posting, so go back to see what was stored in record 1.
    t.first();
    QCOMPARE(t.fieldByName(QStringLiteral("Nombre")).asString(), QStringLiteral("Uno"));
    t.setTag(3);
    QCOMPARE(t.tag(), 3);
    // Cancel throws the edit away.
    t.edit();
    t.fieldByName(QStringLiteral("Nombre")).setValue(QStringLiteral("Nada"));
    t.cancel();
    QCOMPARE(t.fieldByName(QStringLiteral("Nombre")).asString(), QStringLiteral("Uno"));
    // Cancelling has returned the dataset to Browse, where assigning to a field must raise an
    // error instead of starting an edit by itself.
    QVERIFY_THROWS_EXCEPTION(DatabaseError, t.fieldByName(QStringLiteral("Nombre")).setValue(QStringLiteral("x")));
}

// A handler that answers Abort turns the failure of post() into an Abort exception; without a
// handler the DatabaseError itself comes out. Either way the record stays pending in Insert, so it
// can be completed and posted.
void tst_DataSet::postErrorAbort()
{
    ClientDataSet t;
    createPeople(t);
    // The rule is set on a field of the dataset already created, and post() must still honour it.
    t.fieldByName(QStringLiteral("Nombre")).required = true;
    QString shown;
    t.onPostError = [&shown](DataSet &, const DatabaseError &e, PostErrorAction &action) {
        shown = e.message();
        action = PostErrorAction::Abort;
    };
    t.insert();
    t.fieldByName(QStringLiteral("Id")).setValue(1);
    QVERIFY_THROWS_EXCEPTION(Abort, t.post());
    QCOMPARE(shown, QStringLiteral("El campo 'Nombre' debe tener un valor."));
    QCOMPARE(t.state(), DataSetState::Insert);
    t.onPostError = nullptr;
    QVERIFY_THROWS_EXCEPTION(DatabaseError, t.post());
    // Filling in the name is enough, as the record begun by insert() is still open. Three calls of
    // post() therefore leave exactly one row.
    t.fieldByName(QStringLiteral("Nombre")).setValue(QStringLiteral("Ya"));
    t.post();
    QCOMPARE(t.recordCount(), 1);
}

void tst_DataSet::beforeDeleteAbortKeepsRecord()
{
    ClientDataSet t;
    createPeople(t);
    addPerson(t, 1, QStringLiteral("Uno"));
    // The exception has to leave deleteRecord() before the row is removed; the count of 1 below
    // shows that the handler runs ahead of the deletion.
    t.onBeforeDelete = [](DataSet &) { throw Abort(); };
    QVERIFY_THROWS_EXCEPTION(Abort, t.deleteRecord());
    QCOMPARE(t.recordCount(), 1);
    t.onBeforeDelete = nullptr;
    t.deleteRecord();
    QVERIFY(t.isEmpty());
    // With no record left, deleting is an error and not a silent no-op.
    QVERIFY_THROWS_EXCEPTION(DatabaseError, t.deleteRecord());
}

// Checks refusals at three levels. A read-only field refuses its value but leaves the edit open,
// so Nombre can still be changed and posted; a read-only dataset already refuses edit() and
// append(); a date field refuses text that is no date.
void tst_DataSet::readOnlyAndRequired()
{
    ClientDataSet t;
    createPeople(t);
    addPerson(t, 1, QStringLiteral("Uno"));
    t.fieldByName(QStringLiteral("Id")).readOnly = true;
    t.edit();
    QVERIFY_THROWS_EXCEPTION(DatabaseError, t.fieldByName(QStringLiteral("Id")).setValue(2));
    t.fieldByName(QStringLiteral("Nombre")).setValue(QStringLiteral("Cambiado"));
    t.post();
    t.setReadOnly(true);
    QVERIFY_THROWS_EXCEPTION(DatabaseError, t.edit());
    QVERIFY_THROWS_EXCEPTION(DatabaseError, t.append());
    // A value of the wrong kind is refused, not stored as something else.
    t.setReadOnly(false);
    t.edit();
    QVERIFY_THROWS_EXCEPTION(DatabaseError, t.fieldByName(QStringLiteral("Alta")).setValue(QStringLiteral("no es fecha")));
    t.cancel();
}

void tst_DataSet::dataSourceSignals()
{
    ClientDataSet t;
    createPeople(t);
    DataSource ds;
    ds.setDataSet(&t);
    // The spies are created after the dataset is attached, so whatever that sends is not in the
    // counts.
    QSignalSpy data(&ds, &DataSource::dataChange);
    QSignalSpy state(&ds, &DataSource::stateChange);
    QSignalSpy update(&ds, &DataSource::updateData);
    ds.edit();   // empty dataset: editing means inserting
    QCOMPARE(t.state(), DataSetState::Insert);
    QCOMPARE(state.count(), 1);
    // Entering Insert may send data changes of its own; clearing them makes the next count that of
    // the single assignment.
    data.clear();
    t.fieldByName(QStringLiteral("Nombre")).setValue(QStringLiteral("Ana"));
    QCOMPARE(data.count(), 1);
    // A change to one field carries that Field as argument, while a change of the whole record
    // carries a null pointer, as the last signal after post() shows.
    QCOMPARE(data.at(0).at(0).value<Field *>(), t.findField(QStringLiteral("Nombre")));
    t.post();
    QCOMPARE(update.count(), 1);
    // One change into Insert and one back to Browse make two.
    QCOMPARE(state.count(), 2);
    // At least the field change counted above plus one for the record. The exact number is left
    // open, so extra notifications do not break the test.
    QVERIFY(data.count() >= 2);
    QCOMPARE(data.last().at(0).value<Field *>(), nullptr);
    // The table now holds a record that could be edited; with automatic editing off, the request
    // through the data source must leave it in Browse.
    ds.setAutoEdit(false);
    ds.edit();
    QCOMPARE(t.state(), DataSetState::Browse);
}

// Calls to disable are counted, so two of them need two calls to enable. What happened in between
// is made known by a single dataChange when the last one is undone, however many rows were added.
void tst_DataSet::disableControlsSilences()
{
    ClientDataSet t;
    createPeople(t);
    DataSource ds;
    ds.setDataSet(&t);
    QSignalSpy data(&ds, &DataSource::dataChange);
    t.disableControls();
    t.disableControls();
    QVERIFY(t.controlsDisabled());
    addPerson(t, 1, QStringLiteral("Uno"));
    addPerson(t, 2, QStringLiteral("Dos"));
    QCOMPARE(data.count(), 0);
    t.enableControls();
    // One level is still in force here, so nothing may be sent yet.
    QCOMPARE(data.count(), 0);
    t.enableControls();
    QCOMPARE(data.count(), 1);
    QVERIFY(!t.controlsDisabled());
}

void tst_DataSet::changeLog()
{
    ClientDataSet t;
    createPeople(t);
    addPerson(t, 1, QStringLiteral("Uno"));
    addPerson(t, 2, QStringLiteral("Dos"));
    // Makes the two rows the base state that cancelUpdates() later returns to; the counts below
    // are relative to it.
    t.mergeChangeLog();
    QCOMPARE(t.changeCount(), 0);
    t.first();
    t.edit();
    t.fieldByName(QStringLiteral("Nombre")).setValue(QStringLiteral("Uno bis"));
    t.post();
    QCOMPARE(t.updateStatus(), RowStatus::Modified);
    // The value before the edit stays available after posting, because the log keeps it until it
    // is merged or cancelled.
    QCOMPARE(t.fieldByName(QStringLiteral("Nombre")).oldValue().toString(), QStringLiteral("Uno"));
    t.next();
    t.deleteRecord();
    addPerson(t, 3, QStringLiteral("Tres"));
    // One row modified, one deleted and one inserted make three.
    QCOMPARE(t.changeCount(), 3);
    t.cancelUpdates();
    QCOMPARE(t.changeCount(), 0);
    // Undoing brings back the deleted row 2 and takes out the new row 3, so two remain, the first
    // with its old name.
    QCOMPARE(t.recordCount(), 2);
    // The final true asks to ignore case: 'uno' must find 'Uno'.
    QVERIFY(t.locate(QStringLiteral("Nombre"), {QStringLiteral("uno")}, true));
    QVERIFY(t.locate(QStringLiteral("Id"), {2}));
}

// Appends, edits and deletes in turn, and still expects no pending changes and no row marks in the
// saved packet.
void tst_DataSet::memTableKeepsNoLog()
{
    MemTable m;
    createPeople(m);
    addPerson(m, 1, QStringLiteral("Uno"));
    m.edit();
    m.fieldByName(QStringLiteral("Nombre")).setValue(QStringLiteral("Otro"));
    m.post();
    m.deleteRecord();
    addPerson(m, 2, QStringLiteral("Dos"));
    QCOMPARE(m.changeCount(), 0);
    QCOMPARE(m.recordCount(), 1);
    QVERIFY(!m.xmlData().contains(QLatin1String("RowState")));
    MemTable copy;
    // The copy has no field definitions of its own, so structure and rows must both come from the
    // source. Emptying the source afterwards shows that the rows are not shared.
    copy.copyFrom(m);
    QCOMPARE(copy.fieldNames(), m.fieldNames());
    QCOMPARE(copy.fieldByName(QStringLiteral("Nombre")).asString(), QStringLiteral("Dos"));
    m.emptyDataSet();
    QVERIFY(m.isEmpty());
    QCOMPARE(copy.recordCount(), 1);
}

void tst_DataSet::fieldConversions_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("float") << int(FieldType::Float) << QVariant(1234.5) << "1234,5";
    QTest::newRow("float integral") << int(FieldType::Float) << QVariant(3.0) << "3";
    // The written trailing zero of a decimal text is kept, unlike the float 3.0 above, which loses
    // its empty fraction.
    QTest::newRow("decimal") << int(FieldType::Decimal) << QVariant(QStringLiteral("10.50")) << "10,50";
    QTest::newRow("boolean") << int(FieldType::Boolean) << QVariant(true) << "True";
    QTest::newRow("date") << int(FieldType::Date) << QVariant(QDate(2024, 12, 31)) << "31/12/2024";
    QTest::newRow("date-time") << int(FieldType::DateTime) << QVariant(QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5)))
                               << "02/01/2024 03:04:05";
    QTest::newRow("integer from text") << int(FieldType::Integer) << QVariant(QStringLiteral("42")) << "42";
    QTest::newRow("null") << int(FieldType::Integer) << QVariant() << "";
    QTest::newRow("float a million") << int(FieldType::Float) << QVariant(1000000.0) << "1000000";
    QTest::newRow("float tiny") << int(FieldType::Float) << QVariant(0.00001) << "0,00001";
}

// Each row goes both ways: the value must give the text, and that text, stored through
// setAsString(), must give itself again. Reading therefore has to accept the same comma, date
// order and 'True' that writing produces, and for the null row an empty text.
void tst_DataSet::fieldConversions()
{
    QFETCH(int, type);
    QFETCH(QVariant, value);
    QFETCH(QString, text);
    MemTable m;
    m.addFieldDef(def("V", FieldType(type)));
    m.createDataSet();
    m.append();
    // The field is defined as 'V' and looked up as 'v': names are matched without regard to case.
    m.fieldByName(QStringLiteral("v")).setValue(value);
    QCOMPARE(m.fieldByName(QStringLiteral("V")).asString(), text);
    m.fieldByName(QStringLiteral("V")).setAsString(text);
    QCOMPARE(m.fieldByName(QStringLiteral("V")).asString(), text);
    m.post();
}

void tst_DataSet::packetFromTemplate()
{
    // A memo field's packet as a template leaves it: parameters as PARAM elements, merged rows.
    const QString xml = QString::fromUtf8(
        "<?xml version=\"1.0\" standalone=\"yes\"?>\n<DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
        "<FIELD attrname=\"Concepto\" fieldtype=\"string\" WIDTH=\"40\"/>"
        "<FIELD attrname=\"Cantidad\" fieldtype=\"r8\"/>"
        "<FIELD attrname=\"Hecho\" fieldtype=\"boolean\"/>"
        "<FIELD attrname=\"Dia\" fieldtype=\"date\"/>"
        "<FIELD attrname=\"Notas\" fieldtype=\"bin.hex\" SUBTYPE=\"Text\"/>"
        "</FIELDS><PARAMS LCID=\"3082\"><PARAM Name=\"morvaneCantidadLabel\" Value=\"Unidades\"/>"
        "<PARAM Name=\"morvaneHechoVisible\" Value=\"True\"/></PARAMS></METADATA>"
        "<ROWDATA><ROW Concepto=\"Revisión\" Cantidad=\"2.5\" Hecho=\"TRUE\" Dia=\"20250314\" Notas=\"línea&#13;&#10;dos\"/>"
        "<ROW Concepto=\"Otra\"/></ROWDATA></DATAPACKET>");
    ClientDataSet t;
    t.setXmlData(xml);
    QCOMPARE(t.fieldNames(), (QStringList{"Concepto", "Cantidad", "Hecho", "Dia", "Notas"}));
    QCOMPARE(t.fieldByName(QStringLiteral("Concepto")).size(), 40);
    QCOMPARE(t.fieldByName(QStringLiteral("Notas")).dataType(), FieldType::Memo);
    QCOMPARE(t.packetParams().value(QStringLiteral("morvaneCantidadLabel")).toString(), QStringLiteral("Unidades"));
    QCOMPARE(t.packetParams().value(QStringLiteral("morvaneHechoVisible")).toString(), QStringLiteral("True"));
    QCOMPARE(t.recordCount(), 2);
    // The rows carry no change marks, so loading them must leave the log empty.
    QCOMPARE(t.changeCount(), 0);
    QCOMPARE(t.fieldByName(QStringLiteral("Concepto")).asString(), QString::fromUtf8("Revisión"));
    QCOMPARE(t.fieldByName(QStringLiteral("Cantidad")).asFloat(), 2.5);
    QVERIFY(t.fieldByName(QStringLiteral("Hecho")).asBoolean());
    QCOMPARE(t.fieldByName(QStringLiteral("Dia")).asDate(), QDate(2025, 3, 14));
    // Line breaks inside an XML attribute survive only as character references, since a parser
    // turns literal ones into spaces.
    QCOMPARE(t.fieldByName(QStringLiteral("Notas")).asString(), QStringLiteral("línea\r\ndos"));
    t.next();
    // The second row has no Cantidad attribute, which must read as null and not as zero.
    QVERIFY(t.fieldByName(QStringLiteral("Cantidad")).isNull());
    // Written back and read again, nothing changes.
    ClientDataSet again;
    again.setXmlData(t.xmlData());
    // Two written packets are compared, not one with the text above, whose spelling need not be
    // reproduced.
    QCOMPARE(again.xmlData(), t.xmlData());
    QCOMPARE(again.recordCount(), 2);
    QCOMPARE(again.fieldByName(QStringLiteral("Notas")).asString(), QStringLiteral("línea\r\ndos"));
}

// Each row goes wrong at a different point. 'unclosed' is well formed up to its end, so it is
// caught only if the text is read through before anything is replaced.
void tst_DataSet::malformedPacket_data()
{
    QTest::addColumn<QString>("xml");
    QTest::newRow("empty") << QString();
    QTest::newRow("not xml") << QStringLiteral("hola");
    QTest::newRow("other root") << QStringLiteral("<?xml version=\"1.0\"?><OTRO/>");
    QTest::newRow("unclosed") << QStringLiteral("<DATAPACKET><METADATA><FIELDS><FIELD attrname=\"a\" fieldtype=\"i4\"/>");
    QTest::newRow("nameless field") << QStringLiteral("<DATAPACKET><METADATA><FIELDS><FIELD fieldtype=\"i4\"/></FIELDS></METADATA></DATAPACKET>");
}

void tst_DataSet::malformedPacket()
{
    QFETCH(QString, xml);
    ClientDataSet t;
    createPeople(t);
    addPerson(t, 1, QStringLiteral("Uno"));
    QVERIFY_THROWS_EXCEPTION(DatabaseError, t.setXmlData(xml));
    // What was there stays.
    QCOMPARE(t.recordCount(), 1);
}

void tst_DataSet::numbersNeverInExponentForm_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("text");
    QTest::newRow("float 1e6") << int(FieldType::Float) << QVariant(1e6) << 0 << "1000000";
    QTest::newRow("float 1e-5") << int(FieldType::Float) << QVariant(1e-5) << 0 << "0,00001";
    // A count of 0 decimals means that no scale is given, not that the fraction is cut:
    // 123456789.25 keeps both of its decimals.
    QTest::newRow("float big with cents") << int(FieldType::Float) << QVariant(123456789.25) << 0 << "123456789,25";
    QTest::newRow("float negative million") << int(FieldType::Float) << QVariant(-2500000.5) << 0 << "-2500000,5";
    QTest::newRow("float 1e15") << int(FieldType::Float) << QVariant(1e15) << 0 << "1000000000000000";
    QTest::newRow("decimal number 1e6, 2 places") << int(FieldType::Decimal) << QVariant(1e6) << 2 << "1000000,00";
    QTest::newRow("decimal number 1e-5, 5 places") << int(FieldType::Decimal) << QVariant(1e-5) << 5 << "0,00001";
    QTest::newRow("decimal number no scale") << int(FieldType::Decimal) << QVariant(1e6) << 0 << "1000000";
    QTest::newRow("decimal text padded") << int(FieldType::Decimal) << QVariant(QStringLiteral("1000000")) << 2
                                         << "1000000,00";
    // Sixteen significant digits are more than a double guarantees, so the digits have to be taken
    // from the text itself.
    QTest::newRow("decimal text kept exact") << int(FieldType::Decimal) << QVariant(QStringLiteral("12345678901234.56"))
                                             << 2 << "12345678901234,56";
    QTest::newRow("decimal text in exponent") << int(FieldType::Decimal) << QVariant(QStringLiteral("1E+6")) << 2
                                              << "1000000,00";
    QTest::newRow("float rounded to scale") << int(FieldType::Float) << QVariant(2.345) << 1 << "2,3";
}

void tst_DataSet::numbersNeverInExponentForm()
{
    QFETCH(int, type);
    QFETCH(QVariant, value);
    QFETCH(int, decimals);
    QFETCH(QString, text);
    QCOMPARE(displayText(FieldType(type), value, decimals), text);
}

QTEST_GUILESS_MAIN(tst_DataSet)
#include "tst_dataset.moc"
