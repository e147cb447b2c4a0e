/*
 * Checks how ListSql joins a base statement, the own-records clause, a search, shown records and
 * an order into one SELECT with named values. Most tests compare the text and the value map
 * without a database; the last one runs the joined statement on each backend and compares the
 * rows. The parts can be set again one by one, and sql() and values() have to match each other
 * after each change, because the parameter names in the text are the keys of the map.
 */
#include "databackend.h"

#include "forms/base/listsql.h"
#include "platform/data/query.h"

#include <QTest>

using qv::forms::ListSql;
using qv::forms::SqlCondition;
using qv::test::DataBackend;

// Lets SqlCondition travel in a QVariant, which addColumn and QFETCH need for the own and search
// columns.
Q_DECLARE_METATYPE(SqlCondition)

class tst_ListSql : public QObject
{
    Q_OBJECT
private slots:
    void parts_data();
    void parts();
    void settingAPartAgainReplacesIt();
    void partsNeverShareAParameter();
    void shownRecordsNeverLiftTheOwnRecordsClause();
    void orderOverridesTheBaseOrder();
    void rowsOnTheServer_data();
    void rowsOnTheServer();
};

void tst_ListSql::parts_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<SqlCondition>("own");
    QTest::addColumn<SqlCondition>("search");
    QTest::addColumn<QString>("sql");

    const SqlCondition none;
    const SqlCondition own{"IdUsuario = :u", {{"u", "ana"}}};
    // The text uses :t twice for a single value, so renaming the parameter has to change both
    // places.
    const SqlCondition search{"Nombre LIKE :t OR NIF LIKE :t", {{"t", "%a%"}}};
    QTest::newRow("base alone") << "SELECT * FROM CLIENTES" << none << none << "SELECT * FROM CLIENTES";
    QTest::newRow("trailing semicolon") << "SELECT * FROM CLIENTES ;" << none << none << "SELECT * FROM CLIENTES";
    // A condition that stands alone gets no brackets; they come in as soon as a second one is
    // joined with AND.
    QTest::newRow("own records") << "SELECT * FROM CLIENTES" << own << none
                                 << "SELECT * FROM CLIENTES WHERE IdUsuario = :own_u";
    QTest::newRow("search") << "SELECT * FROM CLIENTES" << none << search
                            << "SELECT * FROM CLIENTES WHERE Nombre LIKE :search_t OR NIF LIKE :search_t";
    // AND binds tighter than OR. Without the brackets, rows with Baja = 0 would pass whatever the
    // search says.
    QTest::newRow("base where and search")
        << "SELECT * FROM CLIENTES WHERE Baja = 0 OR Baja IS NULL" << none << search
        << "SELECT * FROM CLIENTES WHERE (Baja = 0 OR Baja IS NULL) AND (Nombre LIKE :search_t OR NIF LIKE :search_t)";
    // The own-records clause is the outermost AND, with base and search bracketed together inside
    // it, so an OR further in cannot widen it.
    QTest::newRow("all three and order")
        << "SELECT * FROM CLIENTES WHERE Baja = 0 ORDER BY Nombre" << own << search
        << "SELECT * FROM CLIENTES WHERE (IdUsuario = :own_u) AND ((Baja = 0) AND (Nombre LIKE :search_t OR NIF LIKE "
           ":search_t)) ORDER BY Nombre";
    // The WHERE inside the brackets belongs to the count. The list's statement has none at its own
    // level, so one is added at the end.
    QTest::newRow("subquery's where is not the list's")
        << "SELECT C.*, (SELECT COUNT(*) FROM INGRESOS I WHERE I.ID_CLIENTES = C.ID_CLIENTES) AS N FROM CLIENTES C"
        << own << none
        << "SELECT C.*, (SELECT COUNT(*) FROM INGRESOS I WHERE I.ID_CLIENTES = C.ID_CLIENTES) AS N FROM CLIENTES C "
           "WHERE IdUsuario = :own_u";
    // Quoted text and comments come through unchanged, including ':no', which looks like a
    // parameter. The real keywords are recognised in lower case and written back in capitals.
    QTest::newRow("keywords in quotes and comments")
        << "SELECT 'x WHERE y' AS A /* ORDER BY z */ FROM T where B = ':no' order by A" << own << none
        << "SELECT 'x WHERE y' AS A /* ORDER BY z */ FROM T WHERE (IdUsuario = :own_u) AND (B = ':no') ORDER BY A";
    // The condition goes in before GROUP BY; placed after HAVING or LIMIT it would not be valid
    // SQL.
    QTest::newRow("group by and limit stay after the where")
        << "SELECT Pais, COUNT(*) AS N FROM CLIENTES GROUP BY Pais HAVING COUNT(*) > 1 ORDER BY Pais LIMIT 10" << own
        << none
        << "SELECT Pais, COUNT(*) AS N FROM CLIENTES WHERE IdUsuario = :own_u GROUP BY Pais HAVING COUNT(*) > 1 ORDER BY "
           "Pais LIMIT 10";
    // A WHERE added at the end would filter the second SELECT alone, so the union becomes a
    // derived table and the condition is put on its result.
    QTest::newRow("union filtered as a whole")
        << "SELECT ID FROM A UNION SELECT ID FROM B" << none << SqlCondition{"ID = :id", {{"id", 1}}}
        << "SELECT * FROM (SELECT ID FROM A UNION SELECT ID FROM B) qv_list WHERE ID = :search_id";
}

void tst_ListSql::parts()
{
    QFETCH(QString, base);
    QFETCH(SqlCondition, own);
    QFETCH(SqlCondition, search);
    ListSql list;
    list.setBase(base);
    list.setOwnRecordsClause(own);
    list.setSearchCondition(search);
    QTEST(list.sql(), "sql");
}

void tst_ListSql::settingAPartAgainReplacesIt()
{
    ListSql list;
    // The base's own parameters keep their names: baja stays baja, while the other parts get a
    // prefix.
    list.setBase(QStringLiteral("SELECT * FROM CLIENTES WHERE Baja = :baja"), {{"baja", false}});
    const SqlCondition own{QStringLiteral("IdUsuario = :u"), {{"u", "ana"}}};
    list.setOwnRecordsClause(own);
    list.setOwnRecordsClause(own); // a second show of the window
    list.setSearchCondition({QStringLiteral("Nombre = :n"), {{"n", "x"}}});
    list.setSearchCondition({QStringLiteral("Nombre = :n"), {{"n", "y"}}});
    QCOMPARE(list.sql(), QStringLiteral("SELECT * FROM CLIENTES WHERE (IdUsuario = :own_u) AND ((Baja = :baja) AND "
                                        "(Nombre = :search_n))"));
    // Three values for three parts: the second search replaced "x" by "y", and setting the own
    // clause twice left a single own_u.
    QCOMPARE(list.values(), (QVariantMap{{"baja", false}, {"own_u", "ana"}, {"search_n", "y"}}));
    QCOMPARE(list.searchCondition().text, QStringLiteral("Nombre = :n")); // as given, so it can be put back

    // An empty condition removes the search from the text together with its value, so no value is
    // left without a parameter.
    list.setSearchCondition({});
    QCOMPARE(list.sql(), QStringLiteral("SELECT * FROM CLIENTES WHERE (IdUsuario = :own_u) AND (Baja = :baja)"));
    QCOMPARE(list.values().size(), 2);
}

void tst_ListSql::partsNeverShareAParameter()
{
    ListSql list;
    list.setBase(QStringLiteral("SELECT * FROM T"));
    // Both conditions use :v with different values. The prefixes keep them apart, and neither the
    // ::text cast nor the quoted ':v' may be taken for a parameter.
    list.setOwnRecordsClause({QStringLiteral("U = :v AND X::text = ':v'"), {{"v", 1}}});
    list.setSearchCondition({QStringLiteral("S = :v"), {{"v", 2}}});
    QCOMPARE(list.sql(), QStringLiteral("SELECT * FROM T WHERE (U = :own_v AND X::text = ':v') AND (S = :search_v)"));
    QCOMPARE(list.values(), (QVariantMap{{"own_v", 1}, {"search_v", 2}}));
}

void tst_ListSql::shownRecordsNeverLiftTheOwnRecordsClause()
{
    ListSql list;
    list.setBase(QStringLiteral("SELECT * FROM T"));
    list.addShownRecord({QStringLiteral("ID = :k"), {{"k", 7}}});
    QCOMPARE(list.sql(), QStringLiteral("SELECT * FROM T")); // nothing hidden: nothing to add

    list.setOwnRecordsClause({QStringLiteral("U = :u"), {{"u", "ana"}}});
    list.setSearchCondition({QStringLiteral("N = :n"), {{"n", "x"}}});
    // The record added before the search is gone, as setting a search clears the shown records.
    // Numbering therefore starts again, with 7 as shown1_k and 8 as shown2_k.
    list.addShownRecord({QStringLiteral("ID = :k"), {{"k", 7}}});
    list.addShownRecord({QStringLiteral("ID = :k"), {{"k", 8}}});
    // Shown records are joined to the search with OR, inside the bracket that the own-records
    // clause is ANDed with. They can bring back a row the search hides, but not another user's
    // row.
    QCOMPARE(list.sql(),
             QStringLiteral("SELECT * FROM T WHERE (U = :own_u) AND ((N = :search_n) OR (ID = :shown1_k) OR (ID = :shown2_k))"));
    QCOMPARE(list.values().value(QStringLiteral("shown2_k")), QVariant(8));

    list.setSearchCondition({QStringLiteral("N = :n"), {{"n", "y"}}}); // a new search forgets them
    QCOMPARE(list.sql(), QStringLiteral("SELECT * FROM T WHERE (U = :own_u) AND (N = :search_n)"));
}

void tst_ListSql::orderOverridesTheBaseOrder()
{
    ListSql list;
    list.setBase(QStringLiteral("SELECT * FROM T WHERE A = 1 ORDER BY Nombre LIMIT 0"));
    QCOMPARE(list.order(), QStringLiteral("Nombre"));
    // The leading "order by" is accepted in lower case and not doubled. Only the order is
    // replaced; the WHERE and the LIMIT 0 stay.
    list.setOrder(QStringLiteral("order by Fecha DESC"));
    QCOMPARE(list.sql(), QStringLiteral("SELECT * FROM T WHERE A = 1 ORDER BY Fecha DESC LIMIT 0"));
    QCOMPARE(list.sqlWithoutOrder(), QStringLiteral("SELECT * FROM T WHERE A = 1 LIMIT 0"));
    // An empty order does not mean unsorted: it brings back the one written in the base.
    list.setOrder({});
    QCOMPARE(list.sql(), QStringLiteral("SELECT * FROM T WHERE A = 1 ORDER BY Nombre LIMIT 0"));
}

void tst_ListSql::rowsOnTheServer_data()
{
    qv::test::addBackendColumn();
    for (const QString &b : qv::test::backends())
        QTest::newRow(qPrintable(b)) << b;
}

void tst_ListSql::rowsOnTheServer()
{
    QFETCH(QString, backend);
    QV_REQUIRE_BACKEND(backend);
    DataBackend db(backend);
    auto c = db.connect();
    c->execSQL(QStringLiteral("CREATE TABLE CLIENTES (ID INTEGER PRIMARY KEY, Nombre VARCHAR(40), IdUsuario VARCHAR(10), "
                              "Baja BOOLEAN)"));
    // The booleans are bound, not written as literals, so one statement serves each backend.
    c->execSQL(QStringLiteral("INSERT INTO CLIENTES VALUES (1, 'Ana', 'u1', :f), (2, 'Berta', 'u1', :t), "
                              "(3, 'Carla', 'u2', :f), (4, 'Alba', 'u1', :f), (5, 'Amparo', 'u2', :f)"),
               {{"f", false}, {"t", true}});

    ListSql list;
    // The base lets all five rows through: 1, 3, 4 and 5 by Baja, 2 by its ID. The own clause
    // keeps 1, 2 and 4. The search takes Ana (1) and Alba (4), the first shown record adds 2, and
    // the second fails on the user. ID DESC then gives 4, 2, 1.
    list.setBase(QStringLiteral("SELECT ID FROM CLIENTES WHERE Baja = :baja OR ID = 2 ORDER BY ID DESC"),
                 {{"baja", false}});
    list.setOwnRecordsClause({QStringLiteral("IdUsuario = :u"), {{"u", "u1"}}});
    list.setSearchCondition({QStringLiteral("Nombre LIKE :t"), {{"t", "A%"}}});
    list.addShownRecord({QStringLiteral("ID = :id"), {{"id", 2}}});
    list.addShownRecord({QStringLiteral("ID = :id"), {{"id", 3}}}); // another user's: stays hidden

    qv::data::Query q(c.get());
    q.setSQL(list.sql());
    const QVariantMap values = list.values();
    // The map's keys carry the prefixes used in the text, such as own_u and shown1_id, so they can
    // be bound as they are.
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        q.setParam(it.key(), it.value());
    q.open();
    QList<int> ids;
    for (q.first(); !q.eof(); q.next())
        ids << q.value(QStringLiteral("ID")).toInt();
    // Compared unsorted, so the base's ORDER BY is checked as well as the rows.
    QCOMPARE(ids, (QList<int>{4, 2, 1}));
}

// Nothing here opens a window, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(tst_ListSql)
#include "tst_listsql.moc"
