/*
 * Tests Query and its Connection by creating small tables, running SQL on them and comparing what
 * comes back. All tests but updateTableIsTheOuterFrom run once per backend: the data slot supplies
 * a backend name, and the body checks it with QV_REQUIRE_BACKEND, builds a DataBackend, connects
 * and creates its own tables. A second route to the data, through the connection's execSQL and
 * selectValue, changes or reads rows behind the Query's back, so that a check doesn't rest on what
 * the Query itself holds. Steps within a test build on the cursor, field values and rows left by
 * the steps before them, so their order matters.
 */
#include "databackend.h"

#include "platform/data/databaseerror.h"
#include "platform/data/datasource.h"
#include "platform/data/dialect.h"
#include "platform/data/query.h"

#include <QSignalSpy>
#include <QTest>

using namespace qv::data;
using qv::test::DataBackend;

// addColumn and QFETCH carry test values by metatype, so the enum has to be known to Qt's type
// system to be a column of roundTrip_data.
Q_DECLARE_METATYPE(qv::data::FieldType)

class tst_Query : public QObject
{
    Q_OBJECT
private slots:
    void roundTrip_data();
    void roundTrip();
    void backend_data();
    // Qt Test finds the data for a slot by the suffix _data on its name, so each test that runs
    // per backend needs a slot of its own even though all of these forward to backend_data.
    void fieldsByNameIgnoreCase_data() { backend_data(); }
    void fieldsByNameIgnoreCase();
    void navigation_data() { backend_data(); }
    void navigation();
    void params_data() { backend_data(); }
    void params();
    void refreshKeepsFields_data() { backend_data(); }
    void refreshKeepsFields();
    void masterDetail_data() { backend_data(); }
    void masterDetail();
    void execSQLRowsAffected_data() { backend_data(); }
    void execSQLRowsAffected();
    void badSqlRaises_data() { backend_data(); }
    void badSqlRaises();
    void accentedColumnWrites_data() { backend_data(); }
    void accentedColumnWrites();
    void locate_data() { backend_data(); }
    void locate();
    void updateTableIsTheOuterFrom_data();
    void updateTableIsTheOuterFrom();
    void keylessSingleRowUpdates_data() { backend_data(); }
    void keylessSingleRowUpdates();
    void keylessTableOfManyRowsIsNotUpdated_data() { backend_data(); }
    void keylessTableOfManyRowsIsNotUpdated();
    void keyMissingFromTheQueryIsRefused_data() { backend_data(); }
    void keyMissingFromTheQueryIsRefused();

private:
    static void createLines(Connection &c);
};

// Gives one row per backend, tagged with the backend's name. The column has to be added before the
// first newRow.
void tst_Query::backend_data()
{
    qv::test::addBackendColumn();
    for (const QString &b : qv::test::backends())
        QTest::newRow(qPrintable(b)) << b;
}

// Crosses every backend with every case, so the tag holds both parts and a failure names the
// backend and the value at once.
void tst_Query::roundTrip_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<qv::data::FieldType>("type");
    QTest::addColumn<QVariant>("value");
    struct Case { const char *name; FieldType type; QVariant value; };
    // Holds each byte value from 0 to 255, zero included, so a blob that is cut at a zero byte or
    // passed through a text conversion doesn't compare equal.
    QByteArray allBytes;
    for (int i = 0; i < 256; ++i)
        allBytes.append(char(i));
    // Several values sit on a limit. 9007199254740993 is 2^53 + 1, which a double can't represent,
    // so a trip through floating point would give ...992. The empty text is a valid, non-null
    // QString and must stay distinct from the null case, which is an invalid QVariant. Decimals
    // are given as text with four decimals, and "1234.5600" must keep its trailing zeros.
    const QList<Case> cases = {
        {"accents", FieldType::String, QString::fromUtf8("Ñandú, acción, pingüino, ÀÉÍÓÚ")},
        {"euro", FieldType::String, QString::fromUtf8("Total: 12,50 €")},
        {"emoji", FieldType::Memo, QString::fromUtf8("Gracias 😀👍 por todo")},
        {"quotes and backslash", FieldType::Memo, QStringLiteral("it's \"quoted\" \\ and ; -- not a comment")},
        {"empty text", FieldType::String, QString(QLatin1String(""))},
        {"long memo", FieldType::Memo, QString(70000, QLatin1Char('x'))},
        {"null text", FieldType::String, QVariant()},
        {"integer", FieldType::Integer, -2147483647},
        {"large integer", FieldType::LargeInt, qlonglong(9007199254740993LL)},
        {"float tenth", FieldType::Float, 0.1},
        {"float tiny", FieldType::Float, 1e-300},
        {"float negative", FieldType::Float, -123456.789012345},
        {"float third", FieldType::Float, 1.0 / 3.0},
        {"decimal", FieldType::Decimal, QStringLiteral("1234.5600")},
        {"decimal negative", FieldType::Decimal, QStringLiteral("-0.0001")},
        {"true", FieldType::Boolean, true},
        {"false", FieldType::Boolean, false},
        {"date", FieldType::Date, QDate(2024, 2, 29)},
        {"old date", FieldType::Date, QDate(1899, 12, 30)},
        {"date-time", FieldType::DateTime, QDateTime(QDate(2025, 3, 30), QTime(1, 59, 59, 123))},
        {"date-time midnight", FieldType::DateTime, QDateTime(QDate(2024, 12, 31), QTime(0, 0))},
        {"time", FieldType::Time, QTime(23, 5, 7, 250)},
        {"blob", FieldType::Blob, allBytes},
        {"null blob", FieldType::Blob, QVariant()},
    };
    for (const QString &b : qv::test::backends()) {
        for (const Case &c : cases)
            QTest::addRow("%s %s", qPrintable(b), c.name) << b << c.type << c.value;
    }
}

// Writes one value through a parameter into a table of one row, then reads it back and compares
// type, nullness and content. The parameter is set as "v" for :V and as "ID" for :id, so the
// lookup of parameter names has to ignore case as well.
void tst_Query::roundTrip()
{
    QFETCH(QString, backend);
    QFETCH(qv::data::FieldType, type);
    QFETCH(QVariant, value);
    QV_REQUIRE_BACKEND(backend);
    DataBackend db(backend);
    auto c = db.connect();
    // The size is 100 for String and 15 for Decimal; other types get 0. The last argument of
    // typeName is 4 for every type and agrees with the four decimals of the Decimal cases.
    const int size = type == FieldType::String ? 100 : (type == FieldType::Decimal ? 15 : 0);
    c->execSQL(QStringLiteral("CREATE TABLE VALORES (ID INTEGER NOT NULL PRIMARY KEY, V %1)")
                   .arg(c->dialect().typeName(type, size, 4)));
    Query q(c.get());
    q.setSQL(QStringLiteral("INSERT INTO VALORES (ID, V) VALUES (1, :V)"));
    q.setParam(QStringLiteral("v"), value);
    q.execSQL();
    QCOMPARE(q.rowsAffected(), 1);

    // The table holds a single row with ID 1, so the result is one row whether V is null or not.
    q.setSQL(QStringLiteral("SELECT V FROM VALORES WHERE V IS NULL OR ID = :id"));
    q.setParam(QStringLiteral("ID"), 1);
    q.open();
    QCOMPARE(q.recordCount(), 1);
    const Field &f = q.fieldByName(QStringLiteral("v"));
    QCOMPARE(f.dataType(), type);
    // Only the cases with an invalid QVariant may read back as null. The empty text is valid, so a
    // backend layer that turns it into NULL fails here.
    QCOMPARE(f.isNull(), !value.isValid());
    // Compared apart from the value because QVariant treats equal numbers of different types as
    // equal: an int 1 equals a qlonglong 1. For the null cases both sides must be invalid.
    QCOMPARE(f.value().metaType(), value.metaType());
    QCOMPARE(f.value(), value);

    // The value read back finds its row again when bound as a parameter.
    if (value.isValid() && type != FieldType::Blob && type != FieldType::Memo && type != FieldType::Float) {
        // Null cases are left out because V = NULL is true for no row.
        QCOMPARE(c->selectValue(QStringLiteral("SELECT COUNT(*) FROM VALORES WHERE V = :v"), {{"v", f.value()}}).toInt(), 1);
    }
}

void tst_Query::createLines(Connection &c)
{
    const Dialect &d = c.dialect();
    // Registers the spelling that field names should be reported in, since a server may return
    // unquoted names in a case of its own. fieldsByNameIgnoreCase relies on it when it expects
    // "Cliente" from a SELECT *.
    c.addCanonicalNames({"FACTURAS", "ID_FACTURAS", "Cliente", "LINEAS", "ID_LINEAS", "Descripcion", "Importe"});
    c.execSQL(QStringLiteral("CREATE TABLE FACTURAS (ID_FACTURAS %1 NOT NULL PRIMARY KEY, Cliente %2)")
                  .arg(d.typeName(FieldType::String, 20), d.typeName(FieldType::String, 100)));
    c.execSQL(QStringLiteral("CREATE TABLE LINEAS (ID_LINEAS %1, ID_FACTURAS %2, Descripcion %3, Importe %4)")
                  .arg(d.identityColumn(), d.typeName(FieldType::String, 20), d.typeName(FieldType::String, 100),
                       d.typeName(FieldType::Float)));
    const QStringList ids{"F1", "F2", "F3"};
    for (const QString &id : ids)
        c.execSQL(QStringLiteral("INSERT INTO FACTURAS (ID_FACTURAS, Cliente) VALUES (:id, :c)"), {{"id", id}, {"c", QString(QStringLiteral("Cliente ") + id)}});
    // Importe becomes 1.5, 3, 4.5, 6 and 7.5. ID_LINEAS is left to the identity column, so the
    // order of insertion decides the order that masterDetail and locate see.
    for (int i = 1; i <= 5; ++i)
        c.execSQL(QStringLiteral("INSERT INTO LINEAS (ID_FACTURAS, Descripcion, Importe) VALUES (:f, :d, :i)"),
                  {{"f", QString::fromLatin1(i <= 3 ? "F1" : "F2")}, {"d", QStringLiteral("Línea %1").arg(i)}, {"i", i * 1.5}});
}

void tst_Query::fieldsByNameIgnoreCase()
{
    QFETCH(QString, backend);
    QV_REQUIRE_BACKEND(backend);
    DataBackend db(backend);
    auto c = db.connect();
    createLines(*c);
    Query q(c.get());
    // The object name is set because the error for a missing field must mention it, as checked
    // below.
    q.setObjectName(QStringLiteral("QMaster"));
    q.setSQL(QStringLiteral("SELECT * FROM facturas ORDER BY id_facturas"));
    q.open();
    QCOMPARE(q.fieldNames(), (QStringList{"ID_FACTURAS", "Cliente"}));
    QCOMPARE(q.fieldByName(QStringLiteral("cliente")).asString(), QStringLiteral("Cliente F1"));
    QCOMPARE(q.fieldByName(QStringLiteral("CLIENTE")).asString(), QStringLiteral("Cliente F1"));
    QCOMPARE(q.value(QStringLiteral("Id_Facturas")).toString(), QStringLiteral("F1"));
    // The two lookups differ on a missing name: findField returns null, while fieldByName throws
    // an error that names both the field and the query.
    QVERIFY(!q.findField(QStringLiteral("Nada")));
    try {
        q.fieldByName(QStringLiteral("Nada"));
        QFAIL("missing field found");
    } catch (const DatabaseError &e) {
        QVERIFY(e.message().contains(QLatin1String("Nada")));
        QVERIFY(e.message().contains(QLatin1String("QMaster")));
    }
}

void tst_Query::navigation()
{
    QFETCH(QString, backend);
    QV_REQUIRE_BACKEND(backend);
    DataBackend db(backend);
    auto c = db.connect();
    createLines(*c);
    Query q(c.get());
    q.setSQL(QStringLiteral("SELECT ID_FACTURAS FROM FACTURAS ORDER BY ID_FACTURAS"));
    QVERIFY(!q.isActive());
    q.open();
    QCOMPARE(q.recordCount(), 3);
    // A freshly opened query with rows stands on the first one, with bof already true.
    QVERIFY(q.bof());
    QVERIFY(!q.eof());
    QStringList seen;
    // eof turns true only when next is called on the last row, not on arriving there; otherwise
    // the loop would end before reading F3. The cursor then stays on row 3, which is why prior
    // leads to F2.
    while (!q.eof()) {
        seen << q.fieldByName(QStringLiteral("ID_FACTURAS")).asString();
        q.next();
    }
    QCOMPARE(seen, (QStringList{"F1", "F2", "F3"}));
    QCOMPARE(q.recNo(), 3);
    q.prior();
    QCOMPARE(q.value(QStringLiteral("ID_FACTURAS")).toString(), QStringLiteral("F2"));
    q.first();
    QVERIFY(q.bof());
    q.prior();
    QVERIFY(q.bof());
    // Unlike arriving at the last row with next, last sets eof by itself.
    q.last();
    QVERIFY(q.eof());
    QCOMPARE(q.recNo(), 3);
    // Record numbers start at 1, so 2 is F2.
    q.setRecNo(2);
    QCOMPARE(q.value(QStringLiteral("ID_FACTURAS")).toString(), QStringLiteral("F2"));
    q.close();
    QVERIFY(!q.isActive());
    QCOMPARE(q.recordCount(), 0);

    q.setSQL(QStringLiteral("SELECT * FROM FACTURAS WHERE ID_FACTURAS = 'none'"));
    q.open();
    QVERIFY(q.isEmpty());
    QVERIFY(q.eof());
    QVERIFY(q.bof());
    // An empty result still has its fields, and they read as null instead of raising an error.
    QVERIFY(q.fieldByName(QStringLiteral("Cliente")).isNull());
}

void tst_Query::params()
{
    QFETCH(QString, backend);
    QV_REQUIRE_BACKEND(backend);
    DataBackend db(backend);
    auto c = db.connect();
    createLines(*c);
    Query q(c.get());
    // :F and :f are one parameter, listed under its first spelling, and the ':f' inside the quoted
    // literal is not a parameter at all. With F1 the first half of the condition alone matches its
    // three lines.
    q.setSQL(QStringLiteral("SELECT COUNT(*) AS N FROM LINEAS WHERE ID_FACTURAS = :F OR (ID_FACTURAS = :f AND Descripcion <> ':f')"));
    QCOMPARE(q.paramNames(), QStringList{"F"});
    q.setParam(QStringLiteral("f"), QStringLiteral("F1"));
    q.open();
    QCOMPARE(q.field(0)->asInteger(), 3);
    // Changing the SQL keeps the values of parameters that remain.
    q.setSQL(QStringLiteral("SELECT COUNT(*) AS N FROM LINEAS WHERE ID_FACTURAS = :F AND Importe > :minimo"));
    QCOMPARE(q.param(QStringLiteral("F")).toString(), QStringLiteral("F1"));
    q.setParam(QStringLiteral("MINIMO"), 2.0);
    q.open();
    // F1 has the amounts 1.5, 3 and 4.5, and two of them are above 2.0. The value set as "MINIMO"
    // must have reached :minimo.
    QCOMPARE(q.fieldByName(QStringLiteral("n")).asInteger(), 2);
    // Setting a name that the current SQL doesn't contain is an error, so a misspelt parameter
    // doesn't pass unnoticed.
    QVERIFY_THROWS_EXCEPTION(DatabaseError, q.setParam(QStringLiteral("otro"), 1));
    // An unset parameter is NULL.
    q.close();
    q.clearParams();
    q.open();
    // ID_FACTURAS = NULL matches nothing, yet COUNT still returns one row, holding 0.
    QCOMPARE(q.fieldByName(QStringLiteral("n")).asInteger(), 0);
}

void tst_Query::refreshKeepsFields()
{
    QFETCH(QString, backend);
    QV_REQUIRE_BACKEND(backend);
    DataBackend db(backend);
    auto c = db.connect();
    createLines(*c);
    Query q(c.get());
    q.setSQL(QStringLiteral("SELECT * FROM FACTURAS ORDER BY ID_FACTURAS"));
    q.open();
    // Keeps the raw pointer across the refresh. Code that holds a Field or has set its attributes
    // depends on refresh reusing the same object.
    Field *cliente = q.findField(QStringLiteral("Cliente"));
    cliente->readOnly = true;
    q.next();
    c->execSQL(QStringLiteral("INSERT INTO FACTURAS (ID_FACTURAS, Cliente) VALUES ('F4', 'Nuevo')"));
    q.refresh();
    QCOMPARE(q.recordCount(), 4);
    QCOMPARE(q.findField(QStringLiteral("Cliente")), cliente);
    QVERIFY(cliente->readOnly);
    // F4 sorts after the others, so row 2 is F2 both before and after the refresh.
    QCOMPARE(q.recNo(), 2);

    // A failed re-read keeps the dataset open on the rows it had.
    c->execSQL(QStringLiteral("DROP TABLE FACTURAS"));
    try {
        q.refresh();
        QFAIL("no error");
    } catch (const DatabaseError &) {
    }
    QVERIFY(q.isActive());
    QCOMPARE(q.recordCount(), 4);
}

// The detail's parameter :ID_FACTURAS has the name of a master field and is never set here: its
// value comes from the master's current row. Each move of the master must therefore run the detail
// again, giving 3 lines for F1, 2 for F2 and 0 for F3.
void tst_Query::masterDetail()
{
    QFETCH(QString, backend);
    QV_REQUIRE_BACKEND(backend);
    DataBackend db(backend);
    auto c = db.connect();
    createLines(*c);
    Query master(c.get());
    master.setSQL(QStringLiteral("SELECT * FROM FACTURAS ORDER BY ID_FACTURAS"));
    DataSource ds;
    ds.setDataSet(&master);
    // Declared after master and ds, so it is destroyed before the objects it refers to.
    Query detail(c.get());
    detail.setSQL(QStringLiteral("SELECT * FROM LINEAS WHERE ID_FACTURAS = :ID_FACTURAS ORDER BY ID_LINEAS"));
    detail.setMasterSource(&ds);
    QCOMPARE(master.detailQueries(), QList<Query *>{&detail});
    master.open();
    detail.open();
    QCOMPARE(detail.recordCount(), 3);
    master.next();
    QCOMPARE(detail.recordCount(), 2);
    QCOMPARE(detail.value(QStringLiteral("descripcion")).toString(), QStringLiteral("Línea 4"));
    master.next();
    QCOMPARE(detail.recordCount(), 0);
    // Closing the master closes the detail too, as there is no longer a row to take the parameter
    // from.
    master.close();
    QVERIFY(!detail.isActive());
}

void tst_Query::execSQLRowsAffected()
{
    QFETCH(QString, backend);
    QV_REQUIRE_BACKEND(backend);
    DataBackend db(backend);
    auto c = db.connect();
    createLines(*c);
    Query q(c.get());
    q.setSQL(QStringLiteral("UPDATE LINEAS SET Importe = Importe * 2 WHERE ID_FACTURAS = :f"));
    q.setParam(QStringLiteral("f"), QStringLiteral("F1"));
    q.execSQL();
    QCOMPARE(q.rowsAffected(), 3);
    // The same statement runs again with only the parameter changed. Matching no row is a normal
    // result of 0, not an error, and the earlier count of 3 must not linger.
    q.setParam(QStringLiteral("f"), QStringLiteral("nada"));
    q.execSQL();
    QCOMPARE(q.rowsAffected(), 0);
}

void tst_Query::badSqlRaises()
{
    QFETCH(QString, backend);
    QV_REQUIRE_BACKEND(backend);
    DataBackend db(backend);
    auto c = db.connect();
    Query q(c.get());
    q.setSQL(QStringLiteral("SELEC 1"));
    QVERIFY_THROWS_EXCEPTION(DatabaseError, q.open());
    QVERIFY(!q.isActive());
    // A query built without a connection accepts SQL, and the error comes only when it is opened.
    Query none;
    none.setSQL(QStringLiteral("SELECT 1"));
    QVERIFY_THROWS_EXCEPTION(DatabaseError, none.open());
}

void tst_Query::locate()
{
    QFETCH(QString, backend);
    QV_REQUIRE_BACKEND(backend);
    DataBackend db(backend);
    auto c = db.connect();
    createLines(*c);
    Query q(c.get());
    q.setSQL(QStringLiteral("SELECT * FROM LINEAS ORDER BY ID_LINEAS"));
    q.open();
    // Field names are separated by semicolons and pair up by position with the values. The last
    // argument asks for a match that ignores case: "línea 5" finds the stored "Línea 5" only when
    // it is true, as the next call shows with false.
    QVERIFY(q.locate(QStringLiteral("ID_FACTURAS;Descripcion"), {"F2", QString::fromUtf8("línea 5")}, true));
    QCOMPARE(q.recNo(), 5);
    QVERIFY(!q.locate(QStringLiteral("ID_FACTURAS;Descripcion"), {"F2", QString::fromUtf8("línea 5")}, false));
    QVERIFY(q.locate(QStringLiteral("ID_LINEAS"), {2}));
    QCOMPARE(q.recNo(), 2);
}

// Checks that a column name with a non-ASCII letter survives the whole path: creation, the
// reported field name, lookup and the UPDATE made by post.
void tst_Query::accentedColumnWrites()
{
    QFETCH(QString, backend);
    QV_REQUIRE_BACKEND(backend);
    DataBackend db(backend);
    auto c = db.connect();
    c->addCanonicalNames({QStringLiteral("PRUEBA"), QStringLiteral("ID_PRUEBA"), QString::fromUtf8("Año")});
    c->execSQL(QString::fromUtf8("CREATE TABLE PRUEBA (ID_PRUEBA INTEGER NOT NULL PRIMARY KEY, Año INTEGER)"));
    c->execSQL(QString::fromUtf8("INSERT INTO PRUEBA (ID_PRUEBA, Año) VALUES (1, 2024)"));
    Query q(c.get());
    q.setSQL(QStringLiteral("SELECT * FROM PRUEBA"));
    q.open();
    QCOMPARE(q.fieldNames(), (QStringList{QStringLiteral("ID_PRUEBA"), QString::fromUtf8("Año")}));
    q.edit();
    // "AÑO" has to find "Año", so folding only the ASCII letters would not be enough.
    q.fieldByName(QString::fromUtf8("AÑO")).setValue(2025);
    q.post();
    QCOMPARE(c->selectValue(QString::fromUtf8("SELECT Año FROM PRUEBA WHERE ID_PRUEBA = 1")).toInt(), 2025);
}

namespace {

// A settings table as the configuration row has it: one row, no key.
void createSettings(Connection &c, int rows)
{
    const Dialect &d = c.dialect();
    c.execSQL(QStringLiteral("CREATE TABLE AJUSTES (Codigo %1, Nombre %2, Iva %3, Activo %4, Nota %5)")
                  .arg(d.typeName(FieldType::String, 10), d.typeName(FieldType::String, 50), d.typeName(FieldType::Float),
                       d.typeName(FieldType::Boolean), d.typeName(FieldType::Memo)));
    // Rows beyond the first are equal in every column, which leaves nothing to tell them apart by.
    // Nota is not inserted and starts as NULL.
    for (int i = 0; i < rows; ++i)
        c.execSQL(QStringLiteral("INSERT INTO AJUSTES (Codigo, Nombre, Iva, Activo) VALUES ('1', 'Tienda', 21, :a)"),
                  {{QStringLiteral("a"), false}});
}

} // namespace

// A table without a key can still be edited while it has one row. The test goes through plain
// posts, changes made meanwhile through the connection, and cached updates, all on the same row
// and without a refresh, so each part starts from the values the one before it left.
void tst_Query::keylessSingleRowUpdates()
{
    QFETCH(QString, backend);
    QV_REQUIRE_BACKEND(backend);
    DataBackend db(backend);
    auto c = db.connect();
    createSettings(*c, 1);
    Query q(c.get());
    q.setSQL(QStringLiteral("SELECT * FROM AJUSTES"));
    q.open();
    q.edit();
    q.fieldByName(QStringLiteral("Nombre")).setValue(QStringLiteral("Ferretería Peña"));
    q.fieldByName(QStringLiteral("Iva")).setValue(22.5);
    q.fieldByName(QStringLiteral("Activo")).setValue(true);
    q.fieldByName(QStringLiteral("Nota")).setValue(QStringLiteral("línea 1\nlínea 2"));
    q.post();
    QCOMPARE(c->selectValue(QStringLiteral("SELECT Nombre FROM AJUSTES")).toString(), QStringLiteral("Ferretería Peña"));
    QCOMPARE(c->selectValue(QStringLiteral("SELECT Iva FROM AJUSTES")).toDouble(), 22.5);
    QCOMPARE(c->selectValue(QStringLiteral("SELECT Nota FROM AJUSTES")).toString(), QStringLiteral("línea 1\nlínea 2"));

    // Saved again from the values it now holds; a value back to NULL too.
    q.edit();
    q.fieldByName(QStringLiteral("Iva")).setValue(21.0);
    q.fieldByName(QStringLiteral("Nota")).setValue(QVariant());
    q.post();
    QCOMPARE(c->selectValue(QStringLiteral("SELECT Iva FROM AJUSTES")).toDouble(), 21.0);
    QVERIFY(c->selectValue(QStringLiteral("SELECT Nota FROM AJUSTES")).isNull());

    // A column another user changed meanwhile is kept when this user changes another one...
    c->execSQL(QStringLiteral("UPDATE AJUSTES SET Codigo = '2'"));
    // The query still holds Codigo '1' while the table has '2'. The post must succeed all the
    // same, so it can neither write Codigo back nor require its old value.
    q.edit();
    q.fieldByName(QStringLiteral("Nombre")).setValue(QStringLiteral("Otra"));
    q.post();
    QCOMPARE(c->selectValue(QStringLiteral("SELECT Codigo FROM AJUSTES")).toString(), QStringLiteral("2"));
    // ...and not overwritten when both change the same one.
    c->execSQL(QStringLiteral("UPDATE AJUSTES SET Nombre = 'De otro'"));
    // Here the query last read or wrote 'Otra' while the table now has 'De otro'. The edited
    // column no longer has the value the edit started from, so post must refuse.
    q.edit();
    q.fieldByName(QStringLiteral("Nombre")).setValue(QStringLiteral("Mía"));
    QVERIFY_THROWS_EXCEPTION(DatabaseError, q.post());
    // Drops the refused edit before the query is closed and reused.
    q.cancel();
    QCOMPARE(c->selectValue(QStringLiteral("SELECT Nombre FROM AJUSTES")).toString(), QStringLiteral("De otro"));

    // Cached: written by applyUpdates, inside its transaction.
    q.close();
    q.setCachedUpdates(true);
    q.open();
    q.edit();
    q.fieldByName(QStringLiteral("Activo")).setValue(false);
    q.post();
    q.applyUpdates();
    QCOMPARE(c->selectValue(QStringLiteral("SELECT Activo FROM AJUSTES")).toBool(), false);
}

// With two identical rows and no key, an UPDATE or DELETE meant for one row would hit both. Both
// operations must raise an error and leave the table as it was.
void tst_Query::keylessTableOfManyRowsIsNotUpdated()
{
    QFETCH(QString, backend);
    QV_REQUIRE_BACKEND(backend);
    DataBackend db(backend);
    auto c = db.connect();
    createSettings(*c, 2);
    Query q(c.get());
    q.setSQL(QStringLiteral("SELECT * FROM AJUSTES"));
    q.open();
    q.edit();
    q.fieldByName(QStringLiteral("Nombre")).setValue(QStringLiteral("Una sola"));
    QVERIFY_THROWS_EXCEPTION(DatabaseError, q.post());
    q.cancel();
    // Counts the rows that keep the old name: 2 means that neither was changed, so the failed post
    // left no partial effect.
    QCOMPARE(c->selectValue(QStringLiteral("SELECT COUNT(*) FROM AJUSTES WHERE Nombre = 'Tienda'")).toInt(), 2);
    QVERIFY_THROWS_EXCEPTION(DatabaseError, q.deleteRecord());
    QCOMPARE(c->selectValue(QStringLiteral("SELECT COUNT(*) FROM AJUSTES")).toInt(), 2);
}

// The table has a key but the SELECT leaves it out. Posting is refused even though there is just
// one row, unlike in keylessSingleRowUpdates, where the table has no key to miss.
void tst_Query::keyMissingFromTheQueryIsRefused()
{
    QFETCH(QString, backend);
    QV_REQUIRE_BACKEND(backend);
    DataBackend db(backend);
    auto c = db.connect();
    c->execSQL(QStringLiteral("CREATE TABLE PRUEBA (ID_PRUEBA INTEGER NOT NULL PRIMARY KEY, Nombre VARCHAR(20))"));
    c->execSQL(QStringLiteral("INSERT INTO PRUEBA VALUES (1, 'uno')"));
    Query q(c.get());
    q.setSQL(QStringLiteral("SELECT Nombre FROM PRUEBA"));
    q.open();
    q.edit();
    q.fieldByName(QStringLiteral("Nombre")).setValue(QStringLiteral("dos"));
    QVERIFY_THROWS_EXCEPTION(DatabaseError, q.post());
    q.cancel();
    QCOMPARE(c->selectValue(QStringLiteral("SELECT Nombre FROM PRUEBA")).toString(), QStringLiteral("uno"));
}

// Each case places a FROM where a plain text search would go wrong: in a subquery, in EXTRACT, in
// a literal, in a quoted name or in a comment. The expected name keeps the spelling of the SQL, so
// "clientes" stays in lower case, and an alias is not part of it.
void tst_Query::updateTableIsTheOuterFrom_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("table");
    QTest::newRow("plain") << "SELECT * FROM CLIENTES WHERE ID_CLIENTES = :ID_CLIENTES" << "CLIENTES";
    QTest::newRow("lower case, new line") << "select c.*\nfrom\n  clientes c" << "clientes";
    QTest::newRow("subquery in the columns")
        << "SELECT C.*, (SELECT Nombre FROM FORMASPAGO F WHERE F.ID_FORMASPAGO = C.ID_FORMASPAGO) AS Pago FROM CLIENTES C"
        << "CLIENTES";
    QTest::newRow("extract") << "SELECT EXTRACT(YEAR FROM Fecha) AS Anio, * FROM INGRESOS" << "INGRESOS";
    QTest::newRow("literal") << "SELECT 'FROM X' AS t, \"from\" FROM PEDIDOS" << "PEDIDOS";
    QTest::newRow("comment") << "SELECT * -- FROM NOTAS\nFROM TARIFAS" << "TARIFAS";
    QTest::newRow("accented") << QString::fromUtf8("SELECT * FROM AÑOS") << QString::fromUtf8("AÑOS");
    QTest::newRow("none") << "SELECT 1" << "";
}

void tst_Query::updateTableIsTheOuterFrom()
{
    QFETCH(QString, sql);
    QFETCH(QString, table);
    // No connection is given, so the table name has to come from the SQL text alone.
    Query q;
    q.setSQL(sql);
    QCOMPARE(q.updateTableName(), table);
}

// Runs the tests under QCoreApplication, so no display is needed. The moc file is included below
// because the Q_OBJECT class is declared in a source file, not in a header.
QTEST_GUILESS_MAIN(tst_Query)
#include "tst_query.moc"
