/*
 * Runs CamposService against the backends under test and checks that a row of CAMPOS and the
 * column it describes come and go together. The add and delete tests build a backend, an account
 * and a service, call addField or deleteField, and then read the outcome back through the
 * connection. A refusal has to arrive as a DatabaseError and leave the row count as it was.
 * Deleting is the delicate part: a column that addField created is dropped with its row, while a
 * column that stood there before loses just the row.
 */
#include "camposaccount.h"
#include "forms/campos/camposservice.h"
#include "platform/data/databaseerror.h"
#include "platform/data/dialect.h"
#include "platform/data/fieldtype.h"
#include "platform/data/query.h"

#include <QTest>

using qv::campos::CampoRow;
using qv::campos::CamposService;
using qv::data::FieldType;
using qv::test::DataBackend;
using qv::test::camposAccount;

// Lets the enum travel through the QVariant cells of a test table. The macro has to stand outside
// any namespace.
Q_DECLARE_METATYPE(FieldType)

namespace {

// The full text shown for a name the rule refuses. It is compared as a whole, so a change of
// wording in the service has to be repeated here.
const QString kNameRule = QStringLiteral(
    "No se admiten espacios en blanco, comillas dobles o simples. Sólo letras tanto minúsculas como mayúsculas.");

// The defaults make a valid row, so a test names just the part it is about.
CampoRow field(const QString &tabla, const QString &campo, const QString &tipo = QStringLiteral("Texto"),
               const QString &etiqueta = QStringLiteral("Etiqueta"))
{
    CampoRow row;
    row.tabla = tabla;
    row.campo = campo;
    row.tipo = tipo;
    row.etiqueta = etiqueta;
    return row;
}

} // namespace

class tst_CamposService : public QObject
{
    Q_OBJECT

private slots:
    void typesCreateTheirColumns_data();
    void typesCreateTheirColumns();
    void refusedRowsWriteNothing_data();
    void refusedRowsWriteNothing();
    void existingColumnGetsOnlyTheRow_data();
    void existingColumnGetsOnlyTheRow();
    void refusedColumnLeavesNoRow_data();
    void refusedColumnLeavesNoRow();
    void deleteDropsOnlyOwnColumns_data();
    void deleteDropsOnlyOwnColumns();
    void failedDropKeepsTheRow_data();
    void failedDropKeepsTheRow();
    void tableChoices_data();
    void tableChoices();
};

void tst_CamposService::typesCreateTheirColumns_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("tipo");
    QTest::addColumn<FieldType>("type");
    // Matched by position with fieldTypes(): the name at index 1 must give a Boolean column and
    // the one at index 7 a Blob. A type added or moved there has to be added or moved here too.
    const QList<FieldType> expected = {FieldType::String, FieldType::Boolean, FieldType::DateTime,
                                       FieldType::Float, FieldType::String, FieldType::String,
                                       FieldType::Memo, FieldType::Blob, FieldType::String};
    // Stops before the loop indexes fieldTypes() with a range taken from the other list.
    QCOMPARE(qv::campos::fieldTypes().size(), expected.size());
    for (const QString &backend : qv::test::backends()) {
        for (int i = 0; i < expected.size(); ++i) {
            const QString tipo = qv::campos::fieldTypes().at(i);
            QTest::newRow(qPrintable(backend + QLatin1String(": ") + tipo)) << backend << tipo << expected.at(i);
        }
    }
}

void tst_CamposService::typesCreateTheirColumns()
{
    QFETCH(QString, backend);
    QFETCH(QString, tipo);
    QFETCH(FieldType, type);
    QV_REQUIRE_BACKEND(backend);
    // Backend, connection, service and query are declared in this order so that C++ destroys them
    // in reverse, and none outlives the one it was built on.
    DataBackend data(backend);
    auto db = camposAccount(data);
    CamposService campos(*db);
    // The customers' list statement, prepared before the column exists.
    qv::data::Query list(db.get());
    // SELECT * is the point: the statement text stays the same while the set of columns behind it
    // changes. Opening it twice means it has already been reused once when the column arrives, so
    // a field list remembered from an earlier run would show up below as a missing Descuento2.
    list.setSQL(QStringLiteral("SELECT * FROM CLIENTES"));
    list.open();
    list.close();
    list.open();
    list.close();

    const auto added = campos.addField(field(QStringLiteral("CLIENTES"), QStringLiteral("Descuento2"), tipo));
    QVERIFY(added.columnCreated);
    QVERIFY(added.id > 0);
    const auto created = qv::test::tableColumn(*db, QStringLiteral("CLIENTES"), QStringLiteral("Descuento2"));
    QVERIFY(created);
    QCOMPARE(created->type, type);
    // The length is checked on PostgreSQL alone; for the other backends the type check above has
    // to do.
    if (type == FieldType::String && data.isPostgres())
        QCOMPARE(created->size, 255);
    QCOMPARE(qv::test::camposRowCount(*db), 1);
    // CAMPOS keeps the type under the name the user picked, which matters because several names
    // share FieldType::String and could not be told apart from the column.
    QCOMPARE(db->selectValue(QStringLiteral("SELECT Tipo FROM CAMPOS WHERE ID_CAMPOS = :id"), {{"id", added.id}}).toString(), tipo);
    // The list sees the new column at once, in its own spelling.
    list.open();
    QVERIFY2(list.fieldNames().contains(QStringLiteral("Descuento2")), qPrintable(list.fieldNames().join(',')));
    // The customer was there before the column, so its value has to be NULL and not an empty
    // string or a zero.
    QVERIFY(list.fieldByName(QStringLiteral("Descuento2")).isNull());

    // Closed before the delete, so that no open result set is reading the table while its column
    // is dropped.
    list.close();
    campos.deleteField(added.id);
    list.open();
    QVERIFY(!list.findField(QStringLiteral("Descuento2")));
}

void tst_CamposService::refusedRowsWriteNothing_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("tabla");
    QTest::addColumn<QString>("campo");
    QTest::addColumn<QString>("tipo");
    QTest::addColumn<QString>("etiqueta");
    QTest::addColumn<QString>("message");
    const QString c = QStringLiteral("CLIENTES");
    const QString t = QStringLiteral("Texto");
    const QString e = QStringLiteral("Etiqueta");
    // The cases fall into three groups: names against the rule, empty parts, and unknown types or
    // tables. PAISES gets the same answer as a table that does not exist, because it is not among
    // the tables a field may be added to. CLIENTES;X must be refused as an unknown table, before
    // its text can become part of a statement.
    for (const QString &backend : qv::test::backends()) {
        // Returns a pointer because a deduced lambda return type would drop the reference, and the
        // cells must be streamed into the row that Qt Test keeps.
        auto row = [&](const char *name) { return &QTest::newRow(qPrintable(backend + QLatin1String(": ") + QLatin1String(name))); };
        *row("blank") << backend << c << "Mi campo" << t << e << kNameRule;
        *row("double quote") << backend << c << "Mi\"campo" << t << e << kNameRule;
        *row("single quote") << backend << c << "Mi'campo" << t << e << kNameRule;
        *row("bracket") << backend << c << "Mi]campo" << t << e << kNameRule;
        *row("statement") << backend << c << "X;DROP TABLE CLIENTES" << t << e << kNameRule;
        *row("leading digit") << backend << c << "1Campo" << t << e << kNameRule;
        *row("accented letter") << backend << c << "Añadido" << t << e << kNameRule;
        *row("too long") << backend << c << QString(64, QLatin1Char('a')) << t << e << kNameRule;
        *row("empty label") << backend << c << "Campo" << t << "" << "Todos los campos son obligatorios.";
        *row("empty name") << backend << c << "" << t << e << "Todos los campos son obligatorios.";
        *row("empty table") << backend << "" << "Campo" << t << e << "Todos los campos son obligatorios.";
        *row("empty type") << backend << c << "Campo" << "" << e << "Todos los campos son obligatorios.";
        *row("unknown type") << backend << c << "Campo" << "Entero" << e << "El tipo de campo Entero no existe.";
        *row("unknown table") << backend << "NADA" << "Campo" << t << e << "La tabla NADA no existe.";
        *row("closed table") << backend << "PAISES" << "Campo" << t << e << "La tabla PAISES no existe.";
        *row("bad table") << backend << "CLIENTES;X" << "Campo" << t << e << "La tabla CLIENTES;X no existe.";
    }
}

void tst_CamposService::refusedRowsWriteNothing()
{
    QFETCH(QString, backend);
    QFETCH(QString, tabla);
    QFETCH(QString, campo);
    QFETCH(QString, tipo);
    QFETCH(QString, etiqueta);
    QFETCH(QString, message);
    QV_REQUIRE_BACKEND(backend);
    DataBackend data(backend);
    auto db = camposAccount(data);
    CamposService campos(*db);
    // Taken before the call, since the number of built-in columns depends on the schema version.
    const int columnsBefore = db->dialect().columns(*db, QStringLiteral("CLIENTES")).size();

    try {
        campos.addField(field(tabla, campo, tipo, etiqueta));
        // QFAIL returns from the test function and throws nothing, so the catch below sees
        // exceptions from addField alone.
        QFAIL("the row was written");
    } catch (const qv::data::DatabaseError &e) {
        QCOMPARE(e.message(), message);
    }
    QCOMPARE(qv::test::camposRowCount(*db), 0);
    // An empty CAMPOS is not enough: a column added before the refusal would be left behind with
    // no row to delete it by.
    QCOMPARE(db->dialect().columns(*db, QStringLiteral("CLIENTES")).size(), columnsBefore);
}

void tst_CamposService::existingColumnGetsOnlyTheRow_data()
{
    qv::test::addBackendColumn();
    QTest::addColumn<QString>("tabla");
    QTest::addColumn<QString>("campo");
    for (const QString &backend : qv::test::backends()) {
        QTest::newRow(qPrintable(backend + ": same spelling")) << backend << "CLIENTES" << "Web";
        QTest::newRow(qPrintable(backend + ": other case")) << backend << "CLIENTES" << "WEB";
        QTest::newRow(qPrintable(backend + ": table in lower case")) << backend << "clientes" << "Web";
    }
}

void tst_CamposService::existingColumnGetsOnlyTheRow()
{
    QFETCH(QString, backend);
    QFETCH(QString, tabla);
    QFETCH(QString, campo);
    QV_REQUIRE_BACKEND(backend);
    DataBackend data(backend);
    auto db = camposAccount(data);
    CamposService campos(*db);

    // Web is part of the schema, so the service has to find it in each of the three spellings and
    // write the row without altering the table.
    const auto added = campos.addField(field(tabla, campo));
    QVERIFY(!added.columnCreated);
    QCOMPARE(qv::test::camposRowCount(*db), 1);
    // Holds for the "clientes" case too: the row is stored with the table's own spelling, not the
    // caller's.
    QCOMPARE(db->selectValue(QStringLiteral("SELECT Tabla FROM CAMPOS")).toString(), QStringLiteral("CLIENTES"));
    QCOMPARE(qv::campos::existingFieldMessage(QStringLiteral("CLIENTES"), QStringLiteral("Web")),
             QStringLiteral("CLIENTES.Web ya existe."));

    // A second row for the same column is refused: deleting either must not take the other's column.
    try {
        campos.addField(field(QStringLiteral("clientes"), QStringLiteral("web")));
        QFAIL("a second row was written");
    } catch (const qv::data::DatabaseError &e) {
        // The refusal repeats the names as the caller typed them, here in lower case, although the
        // match itself ignores case.
        QCOMPARE(e.message(), QStringLiteral("clientes.web ya existe."));
    }
    QCOMPARE(qv::test::camposRowCount(*db), 1);
}

void tst_CamposService::refusedColumnLeavesNoRow_data()
{
    qv::test::addBackendColumn();
    for (const QString &backend : qv::test::backends())
        QTest::newRow(qPrintable(backend)) << backend;
}

void tst_CamposService::refusedColumnLeavesNoRow()
{
    QFETCH(QString, backend);
    QV_REQUIRE_BACKEND(backend);
    DataBackend data(backend);
    auto db = camposAccount(data);
    CamposService campos(*db);

    // A reserved word passes the name rule; the database refuses the column, and the row goes too.
    QVERIFY_THROWS_EXCEPTION(qv::data::DatabaseError,
                             campos.addField(field(QStringLiteral("CLIENTES"), QStringLiteral("select"))));
    QCOMPARE(qv::test::camposRowCount(*db), 0);
    // A second add on the same connection shows that the failure was rolled back completely.
    // PostgreSQL refuses further statements while a failed transaction is still open, so this call
    // would throw there.
    QVERIFY(campos.addField(field(QStringLiteral("CLIENTES"), QStringLiteral("Seleccion"))).columnCreated);
    QCOMPARE(qv::test::camposRowCount(*db), 1);
}

void tst_CamposService::deleteDropsOnlyOwnColumns_data()
{
    qv::test::addBackendColumn();
    QTest::addColumn<QString>("tabla");
    QTest::addColumn<QString>("campo");
    QTest::addColumn<bool>("dropped");
    // The last column tells whether the delete takes the column along. Web and ID_VISITAS exist
    // before addField runs, so they must survive; Descuento2 and Motivo are created by it, so they
    // must go.
    for (const QString &backend : qv::test::backends()) {
        auto row = [&](const char *name) { return &QTest::newRow(qPrintable(backend + QLatin1String(": ") + QLatin1String(name))); };
        *row("own column") << backend << "CLIENTES" << "Descuento2" << true;
        *row("built-in column") << backend << "CLIENTES" << "Web" << false;
        *row("built-in column, other case") << backend << "CLIENTES" << "web" << false;
        *row("key of a user table") << backend << "VISITAS" << "ID_VISITAS" << false;
        *row("column of a user table") << backend << "VISITAS" << "Motivo" << true;
    }
}

void tst_CamposService::deleteDropsOnlyOwnColumns()
{
    QFETCH(QString, backend);
    QFETCH(QString, tabla);
    QFETCH(QString, campo);
    QFETCH(bool, dropped);
    QV_REQUIRE_BACKEND(backend);
    DataBackend data(backend);
    auto db = camposAccount(data);
    // A table outside the built-in schema, with nothing but its key. Its key column has to be kept
    // by the service, since no list of built-in columns can know it.
    db->execSQL(QStringLiteral("CREATE TABLE VISITAS (ID_VISITAS VARCHAR(32) NOT NULL PRIMARY KEY)"));
    db->execSQL(QStringLiteral("INSERT INTO VISITAS (ID_VISITAS) VALUES ('v1')"));
    CamposService campos(*db);

    const auto added = campos.addField(field(tabla, campo));
    // Asked while the row still exists, and it must foretell what deleteField does next.
    QCOMPARE(campos.ownsColumn(tabla, campo, added.id), dropped);
    campos.deleteField(added.id);

    QCOMPARE(qv::test::camposRowCount(*db), 0);
    // The negated optional is true when the column is gone, so one comparison covers both
    // outcomes: dropped when expected, still there when not.
    QCOMPARE(!qv::test::tableColumn(*db, tabla, campo), dropped);
    // A column that was dropped and created again would pass the check above but would have lost
    // this value.
    if (!dropped && tabla == QLatin1String("CLIENTES"))
        QCOMPARE(db->selectValue(QStringLiteral("SELECT Web FROM CLIENTES WHERE ID_CLIENTES = '1'")).toString(), QStringLiteral("ana.es"));
    // Both tables hold one row. If dropping the column rebuilt the table without copying its rows,
    // this would read 0.
    QCOMPARE(db->selectValue(QStringLiteral("SELECT COUNT(*) FROM ") + tabla).toInt(), 1);

    // An id whose row is gone changes nothing.
    campos.deleteField(added.id);
    // Repeated after the second delete, which has no row left to tell it the table and column.
    QCOMPARE(!qv::test::tableColumn(*db, tabla, campo), dropped);
}

void tst_CamposService::failedDropKeepsTheRow_data()
{
    qv::test::addBackendColumn();
    for (const QString &backend : qv::test::backends())
        QTest::newRow(qPrintable(backend)) << backend;
}

void tst_CamposService::failedDropKeepsTheRow()
{
    QFETCH(QString, backend);
    QV_REQUIRE_BACKEND(backend);
    DataBackend data(backend);
    auto db = camposAccount(data);
    CamposService campos(*db);
    const auto added = campos.addField(field(QStringLiteral("CLIENTES"), QStringLiteral("Zona")));
    // Gives the column a value, so that the last check can tell a kept column from one that was
    // dropped and recreated empty.
    db->execSQL(QStringLiteral("UPDATE CLIENTES SET Zona = 'Norte'"));
    db->execSQL(QStringLiteral("CREATE VIEW CLIENTES_ZONA AS SELECT ID_CLIENTES, Zona FROM CLIENTES"));

    // The database refuses to drop a column a view reads: the row stays with its column and data.
    QVERIFY_THROWS_EXCEPTION(qv::data::DatabaseError, campos.deleteField(added.id));
    // Row and column must stay together: if the row went while the drop failed, the column would
    // remain with nothing in CAMPOS to remove it by.
    QCOMPARE(qv::test::camposRowCount(*db), 1);
    QCOMPARE(db->selectValue(QStringLiteral("SELECT Zona FROM CLIENTES")).toString(), QStringLiteral("Norte"));
}

void tst_CamposService::tableChoices_data()
{
    qv::test::addBackendColumn();
    for (const QString &backend : qv::test::backends())
        QTest::newRow(qPrintable(backend)) << backend;
}

void tst_CamposService::tableChoices()
{
    QFETCH(QString, backend);
    QV_REQUIRE_BACKEND(backend);
    DataBackend data(backend);
    auto db = camposAccount(data);
    const QStringList choices = CamposService(*db).tableChoices();
    QVERIFY(choices.contains(QStringLiteral("CLIENTES"), Qt::CaseInsensitive));
    QVERIFY(choices.contains(QStringLiteral("CONFIGURACION"), Qt::CaseInsensitive));
    // These tables exist for the program's own use and must not be offered. CAMPOS is one of them,
    // as the table that describes the added columns.
    for (const char *closed : {"CAMPOS", "PAISES", "PROVINCIAS", "TEMAS", "SCRIPTS", "INFORMES", "BANCOS"})
        QVERIFY2(!choices.contains(QLatin1String(closed), Qt::CaseInsensitive), closed);
    // A dot would mean a name qualified with its schema, which is not the form that the tests
    // above pass to addField.
    for (const QString &choice : choices)
        QVERIFY2(!choice.contains(QLatin1Char('.')), qPrintable(choice));
}

QTEST_GUILESS_MAIN(tst_CamposService)
#include "tst_camposservice.moc"
