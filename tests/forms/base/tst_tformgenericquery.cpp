/*
 * Runs the search dialog against customers in a real database on each backend and checks which
 * keys the list shows afterwards. The dialog gets a small list source from PrepareQuery;
 * ExecuteQuery turns the typed text into a condition in the source's ListSql and has the list read
 * again, after which the test reads the keys from the model. Further tests search through a
 * prebuilt copy of the texts and through looked-up names, and expect the same rows as the plain
 * search. The rest covers refused and cancelled searches, uncommitted rows, and the window's
 * fields, heights and Escape key.
 */
#include "databackend.h"

#include "forms/base/tformgenericquery.h"
#include "platform/data/pagedtablemodel.h"
#include "platform/data/searchcopybuilder.h"
#include "platform/data/searchindex.h"
#include "support/scripteddialogs.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QTest>
#include <QTimer>

using namespace qv::data;
using qv::forms::ListSql;
using qv::forms::SearchField;
using qv::test::DataBackend;

namespace {

// A list window's part the dialog needs, over the paged grid model as the list has it.
class ModelListSource : public qv::forms::ListSource
{
public:
    explicit ModelListSource(Connection &c)
        : m_connection(c)
        , m_model(&c)
    {
        m_model.setKeyFields({QStringLiteral("ID_CLIENTES")});
    }
    // Handed out by reference: the dialog puts its condition into the same object that both ways
    // of reopening read from.
    ListSql &listSql() override { return m_sql; }
    QList<SearchField> searchFields() const override
    {
        QList<SearchField> fields;
        // The fields come from the model's columns, so the list is opened before a test asks for
        // them. The column name doubles as caption, and each field starts visible with its type
        // known.
        for (int col = 0; col < m_model.columnCount(); ++col)
            fields << SearchField{m_model.fieldNames().at(col), m_model.fieldNames().at(col), true, m_model.fieldType(col)};
        return fields;
    }
    void reopen() override
    {
        // The old result is closed before the new statement is set. The order is left out, so the
        // rows come in no promised order and tests with several keys sort them.
        m_model.close();
        m_model.setSQL(m_sql.sqlWithoutOrder(), m_sql.values());
        m_model.open();
    }
    quint64 reopenInBackground(BackgroundReader::Done done) override
    {
        // Takes the same text and values as reopen(), so a search in the background and one in the
        // foreground ask for the same rows.
        return m_model.reopenInBackground(m_sql.sqlWithoutOrder(), m_sql.values(), std::move(done));
    }
    Connection &connection() override { return m_connection; }
    QString searchTable() const override { return table; }
    QList<qv::forms::LookedUpName> lookedUpNames() const override { return lookedUp; }
    // Tests set these two directly. While they are unset the dialog searches the list's columns; a
    // table name offers it the search copy, and a looked-up name the other table's keys.
    QString table;
    QList<qv::forms::LookedUpName> lookedUp;

    QStringList keys()
    {
        QStringList keys;
        for (int row = 0; row < m_model.recordCount(); ++row)
            keys << m_model.value(row, QStringLiteral("ID_CLIENTES")).toString();
        return keys;
    }

private:
    // Held by reference, and the model keeps its address, so the connection has to outlive this
    // object.
    Connection &m_connection;
    PagedTableModel m_model;
    ListSql m_sql;
};

void createCustomers(Connection &c)
{
    const Dialect &d = c.dialect();
    // PostgreSQL turns unquoted names into lower case. The connection is given the spellings the
    // tests ask for, such as ID_CLIENTES.
    c.addCanonicalNames({"CLIENTES", "ID_CLIENTES", "Nombre", "Notas", "Importe", "Unidades", "Activo", "Alta", "Creado",
                         "LINEAS", "ID_LINEAS", "Descripcion"});
    // The column types come from the dialect, so the same tables can be made on each backend.
    c.execSQL(QStringLiteral("CREATE TABLE CLIENTES (ID_CLIENTES VARCHAR(10) NOT NULL PRIMARY KEY, Nombre %1, Notas %2, "
                             "Importe %3, Unidades INTEGER, Activo %4, Alta %5, Creado %6)")
                  .arg(d.typeName(FieldType::String, 60), d.typeName(FieldType::Memo), d.typeName(FieldType::Float),
                       d.typeName(FieldType::Boolean), d.typeName(FieldType::Date), d.typeName(FieldType::DateTime)));
    c.execSQL(QStringLiteral("CREATE TABLE LINEAS (ID_LINEAS INTEGER NOT NULL PRIMARY KEY, ID_CLIENTES VARCHAR(10), "
                             "Descripcion %1)")
                  .arg(d.typeName(FieldType::String, 60)));
    const QString insert = QStringLiteral("INSERT INTO CLIENTES VALUES (:id, :nombre, :notas, :importe, :unidades, :activo, "
                                          ":alta, :creado)");
    const QVariant null;
    // The rows are picked so that a search tells them apart: PEÑA in 1 against Pena in 6, the
    // single percent sign in 3, the single underscore in 4. Customer 5 has nothing but key and
    // name, so a NULL in the other columns must not stop its name from being found.
    const QList<QVariantList> rows{
        {"1", "PEÑA HERMANAS", null, 15.5, 5, true, QDate(2024, 12, 31), QDateTime(QDate(2024, 1, 2), QTime(9, 0))},
        {"2", "O'Brien & Co", "Cliente irlandés", 12.0, 12, false, QDate(2025, 1, 2),
         QDateTime(QDate(2024, 12, 31), QTime(23, 59))},
        {"3", "Al 100% natural", null, 7.0, 3, true, null, null},
        {"4", "mi_tienda", null, 0.0, 50, false, null, null},
        {"5", "José Pérez", null, null, null, null, null, null},
        {"6", "Pena Baja", null, 1.0, 1, false, null, null},
    };
    for (const QVariantList &r : rows)
        c.execSQL(insert, {{"id", r[0]}, {"nombre", r[1]}, {"notas", r[2]}, {"importe", r[3]}, {"unidades", r[4]},
                           {"activo", r[5]}, {"alta", r[6]}, {"creado", r[7]}});
    // These texts belong to the customer in the second column, so "tornillo_x" leads to customer
    // 2. The doubled quote is SQL's way of writing one quote inside a literal.
    c.execSQL(QStringLiteral("INSERT INTO LINEAS VALUES (1, '1', 'Tornillo 5%'), (2, '3', 'Tuerca'), (3, '2', 'tornillo_x'), "
                             "(4, '6', 'O''Brien pieza')"));
}

// The customers on a fresh database of one backend, listed.
struct CustomerList
{
    CustomerList(const QString &backend, const QString &base, const qv::forms::SqlCondition &search = {})
        : db(backend)
        , connection(db.connect())
        , list(*connection)
    {
        // The tables have to exist before the list is opened on them. A search condition given
        // here is part of the list's first reading.
        createCustomers(*connection);
        list.listSql().setBase(base);
        list.listSql().setSearchCondition(search);
        list.reopen();
    }
    // The order of these members matters: the connection needs the database, and the list needs
    // the connection. Destruction runs the other way, so the list goes first.
    DataBackend db;
    std::unique_ptr<Connection> connection;
    ModelListSource list;
};

// The customers' search copy as the upgrade builds it for a table, with rows written after it.
void copyCustomers(Connection &c)
{
    c.execSQL(QStringLiteral("CREATE TABLE QV_BUSQUEDA (Tabla VARCHAR(63) NOT NULL PRIMARY KEY, Clave VARCHAR(63), Textos %1, "
                             "Numeros %1, Pendiente %2, CopiadoHasta VARCHAR(63))")
                  .arg(c.dialect().typeName(FieldType::Memo), c.dialect().typeName(FieldType::Boolean)));
    // The columns are given in two groups, those searched as text and those searched as numbers.
    // The date and yes/no columns are in neither.
    for (const QString &statement : SearchIndex::createStatements(
             c.dialect(), {"CLIENTES", "ID_CLIENTES", {"ID_CLIENTES", "Nombre", "Notas"}, {"Importe", "Unidades"}}))
        c.execSQL(statement);
    // Fills the copy from the six customers already there; the function passed in has nothing to
    // do.
    qv::data::SearchCopyBuilder(c).run([] {});
    // Written after the fill, so these changes show whether the copy keeps up: "alvarez" has to
    // find 7, and "pena baja" must no longer find 6.
    c.execSQL(QStringLiteral("INSERT INTO CLIENTES (ID_CLIENTES, Nombre) VALUES ('7', 'ÁLVAREZ Núñez'), ('8', 'Nunez sin tilde')"));
    c.execSQL(QStringLiteral("UPDATE CLIENTES SET Nombre = 'Pena Alta' WHERE ID_CLIENTES = '6'"));
}

// Runs one search with a new dialog, so no state is left from the search before. A refused search
// gives the word "refused", which a test cannot mistake for an empty result.
QStringList searched(ModelListSource &list, const QString &text)
{
    TFormGenericQuery dialog;
    dialog.PrepareQuery(&list, QString(), list.searchFields(), QString(), QString());
    dialog.EditFields->setText(text);
    if (!dialog.ExecuteQuery())
        return {QStringLiteral("refused")};
    QStringList keys = list.keys();
    keys.sort();
    return keys;
}

// A condition whose reading never ends: only a cancel on the server stops it.
const QString Endless = QStringLiteral("EXISTS (WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) "
                                       "SELECT 1 FROM n WHERE i < 0)");

// The typed text takes the marker's place and is found anywhere in Descripcion. Its own % and _
// count as plain characters: "o_" finds "tornillo_x" but not "Tornillo 5%", which a wildcard would
// match too.
const QString Lines = QStringLiteral("ID_CLIENTES IN (SELECT ID_CLIENTES FROM LINEAS WHERE Descripcion LIKE '%szText%')");

} // namespace

class tst_TFormGenericQuery : public QObject
{
    Q_OBJECT
private slots:
    void search_data();
    void search();
    // Qt Test finds a test's data by the name with _data added, so each of these tests needs its
    // own function even though they share the rows.
    void textThatCannotBeSearchedLeavesTheListAsItWas_data() { backends(); }
    void textThatCannotBeSearchedLeavesTheListAsItWas();
    void searchTheServerRefusesLeavesTheListAsItWas_data() { backends(); }
    void searchTheServerRefusesLeavesTheListAsItWas();
    void foldingIsTheSameOnClientAndServer_data() { backends(); }
    void foldingIsTheSameOnClientAndServer();
    void searchThroughTheCopy_data();
    void searchThroughTheCopy();
    void searchReadsTheCopyNotEveryRow_data() { backends(); }
    void searchReadsTheCopyNotEveryRow();
    void lookedUpNameFoundThroughItsKeys_data() { backends(); }
    void lookedUpNameFoundThroughItsKeys();
    void longSearchLeavesTheWindowAnsweringAndCancels_data() { backends(); }
    void longSearchLeavesTheWindowAnsweringAndCancels();
    void searchInsideATransactionSeesItsOwnRows_data() { backends(); }
    void searchInsideATransactionSeesItsOwnRows();
    void window();
    void advancedViewHeight_data();
    void advancedViewHeight();
    void escapeCloses();

private:
    // Kept out of the slots, because Qt Test would run a private slot as a test of its own.
    void backends();
};

void tst_TFormGenericQuery::backends()
{
    qv::test::addBackendColumn();
    for (const QString &b : qv::test::backends())
        QTest::newRow(qPrintable(b)) << b;
}

void tst_TFormGenericQuery::search_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("condition");
    QTest::addColumn<bool>("fieldsVisible");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<bool>("typesGiven");

    const QString all = QStringLiteral("SELECT * FROM CLIENTES");
    // The OR shows whether the base stays bracketed. "no" matches customers 2, 4 and 6; customer 4
    // has 50 units and has to stay out, which leaves 2 and 6.
    const QString someUnits = QStringLiteral("SELECT * FROM CLIENTES WHERE Unidades < 40 OR Unidades IS NULL");
    struct Case
    {
        const char *name;
        QString base;
        QString condition;
        bool visible;
        QString text;
        QStringList keys;
        bool typesGiven = true; // else the dialog reads them from the server
    };
    // Numbers match by part: "5" finds the 5 units of customer 1, the 50 of customer 4 and key 5,
    // and "5,5" finds 15.5. A lone digit is not compared with dates, or customer 2 would be found
    // by 2025. A full date is read day first and matches the whole day, so 31/12/2024 finds
    // customer 1 by Alta and customer 2 by Creado at 23:59. "Sí" and "no" stand for the values of
    // Activo, with or without the accent.
    const QList<Case> cases{
        {"quote", all, {}, true, "O'Brien", {"2"}},
        {"accents in another case", all, {}, true, "peña", {"1"}},
        {"accents left out", all, {}, true, "jose perez", {"5"}},
        {"memo", all, {}, true, "IRLANDES", {"2"}},
        {"percent typed literally", all, {}, true, "100%", {"3"}},
        {"lone percent", all, {}, true, "%", {"3"}},
        {"underscore typed literally", all, {}, true, "_", {"4"}},
        {"sí", all, {}, true, "sí", {"1", "3"}},
        {"si", all, {}, true, "si", {"1", "3"}},
        {"no", all, {}, true, "no", {"2", "4", "6"}},
        {"number", all, {}, true, "5", {"1", "4", "5"}}, // 5 is also a key
        {"decimal comma", all, {}, true, "5,5", {"1"}},
        {"date", all, {}, true, "31/12/2024", {"1", "2"}},
        {"date with two-digit year", all, {}, true, "2/1/25", {"2"}},
        {"empty text", all, {}, true, "", {"1", "2", "3", "4", "5", "6"}},
        {"nothing found", all, {}, true, "zzz", {}},
        {"base where kept", someUnits, {}, true, "no", {"2", "6"}},
        {"extra condition alone", all, Lines, false, "Tuerca", {"3"}},
        {"extra condition percent", all, Lines, false, "5%", {"1"}},
        {"extra condition underscore", all, Lines, false, "o_", {"2"}},
        {"extra condition quote", all, Lines, false, "O'Brien", {"6"}},
        {"extra condition or fields", someUnits, Lines, true, "Tuerca", {"3"}},
        {"types read: text", all, {}, true, "peña", {"1"}, false},
        {"types read: number", all, {}, true, "5", {"1", "4", "5"}, false},
        {"types read: yes", someUnits, {}, true, "sí", {"1", "3"}, false},
        {"types read: date", all, {}, true, "31/12/2024", {"1", "2"}, false},
    };
    // Each case is repeated for each backend, and the backend's name leads the row name so that a
    // failure shows where it happened.
    for (const QString &backend : qv::test::backends())
        for (const Case &c : cases)
            QTest::addRow("%s %s", qPrintable(backend), c.name)
                << backend << c.base << c.condition << c.visible << c.text << c.keys << c.typesGiven;
}

void tst_TFormGenericQuery::search()
{
    QFETCH(QString, backend);
    QFETCH(QString, base);
    QFETCH(QString, condition);
    QFETCH(bool, fieldsVisible);
    QFETCH(QString, text);
    QFETCH(bool, typesGiven);
    QV_REQUIRE_BACKEND(backend);
    CustomerList customers(backend, base);
    ModelListSource &list = customers.list;

    QList<SearchField> fields = list.searchFields();
    for (SearchField &f : fields) {
        // With the fields hidden, a row can be found through the extra condition alone.
        f.visible = fieldsVisible;
        // Without a type the dialog has to ask the server for it. The "types read" cases expect
        // the same keys as their counterparts with types given.
        if (!typesGiven)
            f.type.reset();
    }
    TFormGenericQuery dialog;
    dialog.PrepareQuery(&list, base, fields, QString(), condition);
    dialog.EditFields->setText(text);
    // The keys are read straight after this call, so ExecuteQuery may return true only when the
    // list already has its new rows.
    QVERIFY(dialog.ExecuteQuery());
    QStringList keys = list.keys();
    keys.sort();
    QTEST(keys, "keys");
}

void tst_TFormGenericQuery::textThatCannotBeSearchedLeavesTheListAsItWas()
{
    QFETCH(QString, backend);
    QV_REQUIRE_BACKEND(backend);
    // The list starts with a search of its own that leaves customer 3, so a lost or replaced
    // condition would show in the keys.
    CustomerList customers(backend, QStringLiteral("SELECT * FROM CLIENTES"), {QStringLiteral("Unidades = :u"), {{"u", 3}}});
    ModelListSource &list = customers.list;

    QList<SearchField> fields;
    // "abc" is not a date, so with date fields alone there is nothing left to compare it with.
    // Creado has another type and is left out too.
    for (const SearchField &f : list.searchFields())
        if (f.type == FieldType::Date)
            fields << f;
    TFormGenericQuery dialog;
    dialog.PrepareQuery(&list, QString(), fields, QString(), QString());
    dialog.EditFields->setText(QStringLiteral("abc"));
    qv::test::ScriptedDialogs dialogs;
    // Set before the click, because the message is shown inside it and would otherwise wait for a
    // user.
    dialogs.answerMessage(QMessageBox::Ok);
    dialog.ButtonBuscar->click();
    QCOMPARE(dialogs.asked(), QStringList{"Buscar...: Ha introducido valores incorrectos.\nPruebe con otros valores."});
    // An accepted dialog would have the result 1.
    QCOMPARE(dialog.result(), 0);
    QCOMPARE(list.keys(), QStringList{"3"});
    // The condition is checked as well as the rows: a changed one would show up at the next
    // reopening, even if the rows on screen still looked right.
    QCOMPARE(list.listSql().searchCondition().text, QStringLiteral("Unidades = :u"));
}

void tst_TFormGenericQuery::searchTheServerRefusesLeavesTheListAsItWas()
{
    QFETCH(QString, backend);
    QV_REQUIRE_BACKEND(backend);
    // LIMIT 0 gives no rows but still gives the columns, so searchFields() works on the empty
    // list.
    CustomerList customers(backend, QStringLiteral("SELECT * FROM CLIENTES LIMIT 0"));
    ModelListSource &list = customers.list;
    QCOMPARE(list.keys(), QStringList());

    TFormGenericQuery dialog;
    // The table has no such column. The text itself can be searched, so the failure comes from the
    // server and not from the check of the typed value.
    dialog.PrepareQuery(&list, QString(), {SearchField{"NoExiste", "No existe", true, FieldType::String}}, QString(), QString());
    dialog.EditFields->setText(QStringLiteral("a"));
    qv::test::ScriptedDialogs dialogs;
    dialogs.answerMessage(QMessageBox::Ok);
    QVERIFY(!dialog.ExecuteQuery());
    QCOMPARE(dialogs.asked().size(), 1);
    // A search that succeeds drops the limit, so a failed one has to leave it in the base or put
    // it back. Otherwise the next reopening would read the whole table.
    QCOMPARE(list.listSql().base(), QStringLiteral("SELECT * FROM CLIENTES LIMIT 0"));
    QVERIFY(list.listSql().searchCondition().isEmpty());

    // A search that runs lifts the list's "show nothing yet" limit.
    dialog.PrepareQuery(&list, QString(), list.searchFields(), QString(), QString());
    dialog.EditFields->setText(QStringLiteral("mi_"));
    // Finds mi_tienda by its literal underscore, on the same dialog and list that have just seen a
    // failure.
    QVERIFY(dialog.ExecuteQuery());
    QCOMPARE(list.keys(), QStringList{"4"});
}

// The typed text is folded on the client, the column on the server: both must agree.
void tst_TFormGenericQuery::foldingIsTheSameOnClientAndServer()
{
    QFETCH(QString, backend);
    QV_REQUIRE_BACKEND(backend);
    DataBackend db(backend);
    auto c = db.connect();
    // Accented capitals and small letters are mixed with characters that are easy to treat
    // differently on the two sides, such as ß, Ω and Ø. If the two foldings differed, a text could
    // miss the very row it was copied from.
    const QStringList texts{"PEÑA", "Ángel ÉXITO Índice Óscar Úrsula", "àèìòù âêîôû äëïöü", "Çedilla ç", "O'Brien 100%_x",
                            "ß Ω Ø"};
    for (const QString &text : texts) {
        // foldedText takes an SQL expression and not a value. The cast gives the parameter a type,
        // which PostgreSQL could not tell from its place here.
        const QVariant folded = c->selectValue(QStringLiteral("SELECT ") + c->dialect().foldedText(QStringLiteral("CAST(:t AS TEXT)")),
                                               {{"t", text}});
        QCOMPARE(folded.toString(), Dialect::foldText(text));
    }
    // Agreement alone would also pass if both sides were wrong in the same way, so one result is
    // fixed: á and Ç lose their marks, while ñ keeps its tilde.
    QCOMPARE(Dialect::foldText(QStringLiteral("PEÑA Ángel Çà")), QStringLiteral("peña angel ca"));
}

void tst_TFormGenericQuery::searchThroughTheCopy_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("keys");
    // Quotes and SQL words in the typed text are searched for as they stand and find nothing here.
    // "al" finds 3 by "Al", 7 by "ÁLVAREZ" and 6 by its new name "Pena Alta", so the way around
    // the copy has to see the later changes too.
    const QList<std::pair<QString, QStringList>> cases{
        {"jose", {"5"}},
        {"JOSÉ PÉREZ", {"5"}},
        {"alvarez", {"7"}},
        {"núñez", {"7"}},
        {"nunez", {"8"}},
        {"peña", {"1"}},
        {"pena", {"6"}},          // Ñ is a letter of its own
        {"pena alta", {"6"}},     // changed after the copy was built
        {"pena baja", {}},        // its text before the change
        {"o'brien", {"2"}},
        {"100%", {"3"}},
        {"mi_t", {"4"}},
        {"mixt", {}},
        {"irlandés", {"2"}},      // a memo column
        {"15,5", {"1"}},          // a number column
        {"o\"brien", {}},
        {"'); DROP TABLE CLIENTES; --", {}},
        {"\" OR \"a", {}},
        {"al", {"3", "6", "7"}},  // too short for the copy: read the slow way
    };
    for (const QString &backend : qv::test::backends())
        for (const auto &[text, keys] : cases)
            QTest::addRow("%s %s", qPrintable(backend), qPrintable(text)) << backend << text << keys;
}

// The copy finds what the search over every row finds: accents and case ignored, Ñ apart, the
// typed text taken literally; rows written after the copy was built included.
void tst_TFormGenericQuery::searchThroughTheCopy()
{
    QFETCH(QString, backend);
    QFETCH(QString, text);
    QV_REQUIRE_BACKEND(backend);
    CustomerList customers(backend, QStringLiteral("SELECT * FROM CLIENTES"));
    copyCustomers(*customers.connection);
    ModelListSource &list = customers.list;
    // The first pass has no table name and reads the columns themselves; the second differs only
    // in naming the table, which brings in the copy. Both are held to the same expected keys.
    QTEST(searched(list, text), "keys");
    list.table = QStringLiteral("CLIENTES");
    QTEST(searched(list, text), "keys");
    // Six customers from createCustomers and two from copyCustomers: searching has neither removed
    // nor added any.
    QCOMPARE(customers.connection->selectValue(QStringLiteral("SELECT COUNT(*) FROM CLIENTES")).toInt(), 8);
}

// A search of a few letters asks the copy for its rows: the plan names the copy, where the search
// used to fold the text of every row of the table.
void tst_TFormGenericQuery::searchReadsTheCopyNotEveryRow()
{
    QFETCH(QString, backend);
    QV_REQUIRE_BACKEND(backend);
    CustomerList customers(backend, QStringLiteral("SELECT * FROM CLIENTES"));
    Connection &c = *customers.connection;
    copyCustomers(c);
    ModelListSource &list = customers.list;
    list.table = QStringLiteral("CLIENTES");
    TFormGenericQuery dialog;
    dialog.PrepareQuery(&list, QString(), list.searchFields(), QString(), QString());
    dialog.EditFields->setText(QStringLiteral("álvarez"));
    QVERIFY(dialog.ExecuteQuery());
    // The right row alone proves little, since the slow way would find it too. The plan read below
    // shows which way was taken.
    QCOMPARE(list.keys(), QStringList{"7"});

    const bool pg = c.driver() == Driver::PostgreSQL;
    // The settings last for the session, so the plan has to be asked for on this same connection,
    // and they are reset further down.
    if (pg)
        c.execSQL(QStringLiteral("SET enable_seqscan = off; SET enable_indexscan = off")); // a few rows: the server would read them all
    // The values written in, longest names first: the server prepares no EXPLAIN.
    QString sql = list.listSql().sql();
    const QVariantMap values = list.listSql().values();
    QStringList names = values.keys();
    // A short name can be the start of a longer one. If :a1 were replaced first, it would also eat
    // the beginning of :a10 and leave a stray 0 behind its value.
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) { return a.size() > b.size(); });
    for (const QString &name : names) {
        // The field carries the value's type, so the driver quotes and escapes text and writes
        // numbers bare, each in its own server's way.
        QSqlField field(name, values.value(name).metaType());
        field.setValue(values.value(name));
        sql.replace(QLatin1Char(':') + name, c.database().driver()->formatValue(field));
    }
    QSqlQuery q(c.database());
    // PostgreSQL gives the plan as one text column. SQLite's EXPLAIN QUERY PLAN gives four, with
    // the description in the last, hence column 0 or 3 below.
    QVERIFY2(q.exec((pg ? QStringLiteral("EXPLAIN ") : QStringLiteral("EXPLAIN QUERY PLAN ")) + sql), qPrintable(q.lastError().text()));
    QString plan;
    while (q.next())
        plan += q.value(pg ? 0 : 3).toString() + QLatin1Char('\n');
    // Ends the reading of the plan before the connection is used for the next statement.
    q.finish();
    if (pg)
        c.execSQL(QStringLiteral("RESET enable_seqscan; RESET enable_indexscan"));
    QVERIFY2(plan.contains(QStringLiteral("qvb_clientes"), Qt::CaseInsensitive), qPrintable(plan));
    // SQLite writes these words where it reads a virtual table, so they show that the copy is read
    // as one.
    if (!pg)
        QVERIFY2(plan.contains(QStringLiteral("VIRTUAL TABLE INDEX")), qPrintable(plan));
}

// A name the list looks up in another table is searched there, and the rows with the keys found
// are kept: the same rows as folding the joined name of every row.
void tst_TFormGenericQuery::lookedUpNameFoundThroughItsKeys()
{
    QFETCH(QString, backend);
    QV_REQUIRE_BACKEND(backend);
    // The join sits in a derived table that is again called CLIENTES, so a condition can use
    // NombreForma like a column of the table.
    const QString base = QStringLiteral("SELECT * FROM (SELECT qv_own.*, f.Nombre AS NombreForma FROM CLIENTES qv_own "
                                        "LEFT JOIN FORMAS f ON f.ID_FORMAS = qv_own.ID_FORMAS) CLIENTES");
    DataBackend db(backend);
    auto c = db.connect();
    createCustomers(*c);
    c->addCanonicalNames({"FORMAS", "ID_FORMAS", "NombreForma"});
    c->execSQL(QStringLiteral("ALTER TABLE CLIENTES ADD ID_FORMAS VARCHAR(10)"));
    c->execSQL(QStringLiteral("CREATE TABLE FORMAS (ID_FORMAS VARCHAR(10) NOT NULL PRIMARY KEY, Nombre VARCHAR(60))"));
    c->execSQL(QStringLiteral("INSERT INTO FORMAS VALUES ('F1', 'Transferencia BANCARIA'), ('F2', 'Recibo domiciliado'), ('F3', 'O''Brien 5%')"));
    // The CASE has no ELSE, so customers 5 and 6 get NULL. The LEFT JOIN keeps them in the list
    // without a name.
    c->execSQL(QStringLiteral("UPDATE CLIENTES SET ID_FORMAS = CASE ID_CLIENTES WHEN '1' THEN 'F1' WHEN '2' THEN 'F2' "
                              "WHEN '3' THEN 'F1' WHEN '4' THEN 'F3' END"));
    ModelListSource list(*c);
    list.listSql().setBase(base);
    list.reopen();
    // F1 belongs to customers 1 and 3, so "bancária" finds both. "o'brien" finds 2 by the
    // customer's own name and 4 through F3, which shows that looked-up keys are added to the other
    // fields' matches and do not replace them.
    for (const auto &[text, keys] : QList<std::pair<QString, QStringList>>{
             {"bancária", {"1", "3"}}, {"recibo", {"2"}}, {"o'brien", {"2", "4"}}, {"5%", {"4"}}, {"zzz", {}}}) {
        list.lookedUp = {};
        QCOMPARE(searched(list, text), keys);
        // In order: the column shown in the list, the key column in the list, the other table, and
        // the name column there. The key column has the same name in both tables.
        list.lookedUp = {{"NombreForma", "ID_FORMAS", "FORMAS", "Nombre"}};
        QCOMPARE(searched(list, text), keys);
        // Equal rows could also come from the joined column, so the condition itself is checked:
        // it must not mention NombreForma.
        QVERIFY2(!list.listSql().searchCondition().text.contains(u"NombreForma"), qPrintable(list.listSql().searchCondition().text));
    }
}

void tst_TFormGenericQuery::longSearchLeavesTheWindowAnsweringAndCancels()
{
    QFETCH(QString, backend);
    QV_REQUIRE_BACKEND(backend);
    // Leaves customer 2 alone in the list. That is the state a cancelled search has to return to,
    // and one row is enough to make the server evaluate the endless condition.
    CustomerList customers(backend, QStringLiteral("SELECT * FROM CLIENTES WHERE Unidades = 12"));
    ModelListSource &list = customers.list;
    qv::test::ScriptedDialogs dialogs;

    TFormGenericQuery dialog;
    dialog.PrepareQuery(&list, QString(), list.searchFields(), QString(), Endless);
    // No field matches this text, so the server cannot settle the row by a field and has to work
    // through the endless condition.
    dialog.EditFields->setText(QStringLiteral("zzz"));
    // The window's own timers go on while the search runs; once the progress window shows,
    // its "Cancelar" is pressed.
    int ticks = 0;
    QString shown;
    QTimer tick;
    tick.setInterval(20);
    connect(&tick, &QTimer::timeout, this, [&] {
        ++ticks;
        // The progress window belongs to the dialog and is not handed out, so it is looked for
        // among the open windows by its object name.
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *progress = qobject_cast<QProgressDialog *>(w);
            if (!progress || progress->objectName() != u"SearchProgress" || !progress->isVisible())
                continue;
            QPushButton *cancel = progress->findChild<QPushButton *>();
            // The texts are kept before the click, since cancelling may take the window away.
            shown = progress->labelText() + QLatin1Char('|') + (cancel ? cancel->text() : QString());
            if (cancel)
                cancel->click();
        }
    });
    tick.start();
    // The call blocks here, yet the timer has to fire during it, which works only if the search
    // runs an event loop while it waits. Without that, nobody would press "Cancelar" and the test
    // would hang.
    QVERIFY(!dialog.ExecuteQuery());
    tick.stop();
    QCOMPARE(shown, QStringLiteral("Buscando…|Cancelar"));
    // Ten ticks at 20 ms make about 200 ms in which the window went on answering.
    QVERIFY2(ticks >= 10, qPrintable(QString::number(ticks)));
    // Cancelling is the user's own choice and not an error, so no message may appear.
    QCOMPARE(dialogs.asked(), QStringList());
    QCOMPARE(list.keys(), QStringList{"2"});
    QVERIFY(list.listSql().searchCondition().isEmpty());

    // The statement was stopped on the server: the next search is read at once.
    dialog.PrepareQuery(&list, QString(), list.searchFields(), QString(), QString());
    dialog.EditFields->setText(QStringLiteral("irlandés"));
    QVERIFY(dialog.ExecuteQuery());
    QCOMPARE(list.keys(), QStringList{"2"});
    // A second search on the same dialog without preparing it again: the new text has to replace
    // the condition of the search before.
    dialog.EditFields->setText(QStringLiteral("zzz"));
    QVERIFY(dialog.ExecuteQuery());
    QCOMPARE(list.keys(), QStringList());
}

// Another session would not see a row the list's connection has written and not committed.
void tst_TFormGenericQuery::searchInsideATransactionSeesItsOwnRows()
{
    QFETCH(QString, backend);
    QV_REQUIRE_BACKEND(backend);
    CustomerList customers(backend, QStringLiteral("SELECT * FROM CLIENTES"));
    Connection &c = *customers.connection;
    c.startTransaction();
    c.execSQL(QStringLiteral("INSERT INTO CLIENTES (ID_CLIENTES, Nombre) VALUES ('9', 'Nuevo Sin Guardar')"));
    // Row 9 is still uncommitted, so finding it means that the search was read through the list's
    // own connection and not in another session.
    QCOMPARE(searched(customers.list, QStringLiteral("sin guardar")), QStringList{"9"});
    c.rollback();
}

void tst_TFormGenericQuery::window()
{
    TFormGenericQuery dialog;
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Buscar..."));
    // Looked up by object name as well as used as members below, so renaming a widget in the form
    // breaks this check.
    for (const char *name : {"Label2", "EditFields", "ButtonBuscar", "LabelBusqueda", "Label1", "ListBoxFields"})
        QVERIFY2(dialog.findChild<QWidget *>(QLatin1String(name)), name);
    QCOMPARE(dialog.Label2->text(), QStringLiteral("Introduzca los parámetros de búsqueda:"));
    QVERIFY(dialog.ButtonBuscar->isDefault());

    // No list is needed to fill in the fields. The hidden one is left out of both the names and
    // the box, which keeps their positions in step: entry 1 is Alta in the names and "Fecha de
    // alta" on screen. The fields start out selected.
    dialog.PrepareQuery(nullptr, QString(),
                        {{"Nombre", "Nombre", true, FieldType::String},
                         {"Oculto", "Oculto", false, FieldType::String},
                         {"Alta", "Fecha de alta", true, FieldType::Date}},
                        QString(), QString());
    QCOMPARE(dialog.StringListFieldNames, (QStringList{"Nombre", "Alta"}));
    QCOMPARE(dialog.ListBoxFields->count(), 2);
    QCOMPARE(dialog.ListBoxFields->item(1)->text(), QStringLiteral("Fecha de alta"));
    QCOMPARE(dialog.ListBoxFields->selectedItems().size(), 2);

    // A field named in the fourth argument is left out although it is visible. The count of 0 also
    // shows that preparing again clears the earlier entries.
    dialog.PrepareQuery(nullptr, QString(), {{"Nombre", "Nombre", true, FieldType::String}}, QStringLiteral("Nombre"),
                        QString());
    QCOMPARE(dialog.ListBoxFields->count(), 0);

    dialog.show();
    // Visibility and height are checked on the window as shown, so the test waits until it is on
    // screen.
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(dialog.height(), 120);
    QVERIFY(!dialog.ListBoxFields->isVisible());
    // Switched once by calling the handler and once by a real click, which also checks that the
    // label is connected. The label names the view it leads to: in the advanced view it reads
    // "normal".
    dialog.LabelBusquedaClick();
    QCOMPARE(dialog.LabelBusqueda->text(), QStringLiteral("» Búsqueda normal"));
    QCOMPARE(dialog.height(), 300);
    QVERIFY(dialog.ListBoxFields->isVisible());
    QTest::mouseClick(dialog.LabelBusqueda, Qt::LeftButton);
    QCOMPARE(dialog.LabelBusqueda->text(), QStringLiteral("» Búsqueda avanzada"));
    QCOMPARE(dialog.height(), 120);
}

void tst_TFormGenericQuery::advancedViewHeight_data()
{
    QTest::addColumn<bool>("advanced");
    QTest::addColumn<qreal>("dpi");
    QTest::addColumn<int>("height");
    QTest::newRow("normal 96") << false << 96.0 << 120;
    QTest::newRow("advanced 96") << true << 96.0 << 300;
    // Heights grow in whole steps of 96 dpi: 150 / 96 is about 1.56 and counts as 1, so the height
    // stays 300, while 192 / 96 is 2 and doubles it to 600.
    QTest::newRow("advanced 150") << true << 150.0 << 300;
    QTest::newRow("normal 192") << false << 192.0 << 240;
    QTest::newRow("advanced 192") << true << 192.0 << 600;
}

void tst_TFormGenericQuery::advancedViewHeight()
{
    QFETCH(bool, advanced);
    QFETCH(qreal, dpi);
    // Worked out from the two arguments without a window, so other screen resolutions can be
    // checked on any machine.
    QTEST(TFormGenericQuery::viewHeight(advanced, dpi), "height");
}

void tst_TFormGenericQuery::escapeCloses()
{
    TFormGenericQuery dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // Watches the signal from before the key press, as the dialog closes during it.
    QSignalSpy rejected(&dialog, &QDialog::rejected);
    // The key goes to the text field, where the user would be typing. The field has to let Escape
    // through to the dialog, which rejects itself once and hides.
    QTest::keyClick(dialog.EditFields, Qt::Key_Escape);
    QCOMPARE(rejected.size(), 1);
    QVERIFY(!dialog.isVisible());
}

// The dialogs are widgets and need the full application object that this macro creates.
QTEST_MAIN(tst_TFormGenericQuery)
#include "tst_tformgenericquery.moc"
