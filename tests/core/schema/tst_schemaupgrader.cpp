#include "core/schema/configuracioncolumns.h"
#include "core/schema/schemacatalogue.h"
#include "core/schema/schemaupgrader.h"
#include "platform/data/connection.h"
#include "platform/data/databaseerror.h"
#include "platform/data/dialect.h"
#include "platform/data/query.h"
#include "schemaversions.h"
#include "core/schema/schemaseeds.h"
#include "support/pgserver.h"

#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <QTest>

#include <algorithm>
#include <memory>

using qv::data::Connection;
using qv::data::Driver;
using namespace qv::schema;
using namespace Qt::StringLiterals;

namespace {

// One empty database per test on the chosen backend.
class TestDatabase
{
public:
    explicit TestDatabase(Driver driver)
        : m_driver(driver)
    {
        qv::data::ConnectionParams params;
        params.driver = driver;
        if (driver == Driver::SQLite) {
            params.databaseFile = m_dir.filePath(QStringLiteral("test.db"));
        } else {
            m_pgDatabase = qv::test::PgServer::createDatabase(QStringLiteral("schema"));
            params.host = qv::test::PgServer::host();
            params.port = qv::test::PgServer::port();
            params.user = qv::test::PgServer::user();
            params.password = qv::test::PgServer::password();
            params.caFile = qv::test::PgServer::sslRootCert();
            params.database = m_pgDatabase;
            params.schema = QStringLiteral("quorvel_prueba");
        }
        m_params = params;
        connection.open(params);
    }
    ~TestDatabase()
    {
        connection.close();
        if (!m_pgDatabase.isEmpty())
            qv::test::PgServer::dropDatabase(m_pgDatabase);
    }

    // Another connection to the same database, as a second installation would open it.
    std::unique_ptr<Connection> openAnother() const
    {
        auto other = std::make_unique<Connection>();
        other->open(m_params);
        return other;
    }

    Connection connection;

private:
    Driver m_driver;
    QTemporaryDir m_dir;
    QString m_pgDatabase;
    qv::data::ConnectionParams m_params;
};

// Tables → "column type size" lines, as the database's catalogue reports them.
QMap<QString, QStringList> catalogueOf(Connection &connection)
{
    QMap<QString, QStringList> result;
    for (const QString &table : connection.dialect().tables(connection)) {
        QStringList columns;
        for (const auto &c : connection.dialect().columns(connection, table))
            columns << QStringLiteral("%1 %2 %3").arg(c.name).arg(int(c.type)).arg(c.size);
        columns.sort(Qt::CaseInsensitive);
        result.insert(table.toUpper(), columns);
    }
    return result;
}

int intValue(Connection &connection, const QString &sql)
{
    return connection.selectValue(sql).toInt();
}

void bringTo(Connection &connection, int version)
{
    SchemaUpgrader upgrader(connection, UpgradeTable::forBackend(connection.driver()).upTo(version));
    upgrader.createBaseline();
    upgrader.upgrade();
    QCOMPARE(upgrader.storedVersion(), version);
}

} // namespace

class tst_SchemaUpgrader : public QObject
{
    Q_OBJECT

private slots:
    void versionRules_data();
    void versionRules();
    void missingVersionColumnRunsNothing_data();
    void missingVersionColumnRunsNothing();
    void failedVersionLeavesThePreviousOne_data();
    void failedVersionLeavesThePreviousOne();
    void freshEqualsUpgradedFromBaseline_data();
    void freshEqualsUpgradedFromBaseline();
    void sameCatalogueOnBothBackends();
    void seedData_data();
    void seedData();
    void configuracionRowHoldsTheDefaults_data();
    void configuracionRowHoldsTheDefaults();
    void twoInstallationsUpgradeOnce();
    void configuracionRowSavesThroughItsQuery_data() { addBackends(); }
    void configuracionRowSavesThroughItsQuery();
    void registerNumbersWidened_data();
    void registerNumbersWidened();
    void shippedTemplatesReachUntouchedRowsOnly_data();
    void shippedTemplatesReachUntouchedRowsOnly();
    void reshippedInvoiceTemplateReachesUntouchedRowsOnly_data();
    void reshippedInvoiceTemplateReachesUntouchedRowsOnly();
    void shippedScriptsReachUntouchedRowsOnly_data();
    void shippedScriptsReachUntouchedRowsOnly();
    void loginNamesBecomeUnique_data();
    void loginNamesBecomeUnique();
    void passwordColumnHoldsAHash_data();
    void passwordColumnHoldsAHash();
    void searchCopiesFollowTheRows_data() { addBackends(); }
    void searchCopiesFollowTheRows();

private:
    void addBackends();
};

void tst_SchemaUpgrader::addBackends()
{
    QTest::addColumn<Driver>("driver");
    QTest::newRow("SQLite") << Driver::SQLite;
    QTest::newRow("PostgreSQL") << Driver::PostgreSQL;
}

#define REQUIRE_BACKEND(driver)            \
    do {                                   \
        if ((driver) == Driver::PostgreSQL) \
            QV_REQUIRE_PG();               \
    } while (false)

void tst_SchemaUpgrader::versionRules_data()
{
    QTest::addColumn<Driver>("driver");
    QTest::addColumn<int>("stored");
    QTest::addColumn<QList<int>>("ran");
    QTest::addColumn<int>("after");

    for (Driver d : {Driver::SQLite, Driver::PostgreSQL}) {
        const char *name = d == Driver::SQLite ? "SQLite" : "PostgreSQL";
        const int last = qv::test::schema::lastVersion();
        QTest::addRow("%s 62 runs 63 to the last", name) << d << 62 << qv::test::schema::versionsAfter(62) << last;
        QTest::addRow("%s 58 runs 59 to the last", name) << d << 58 << qv::test::schema::versionsAfter(58) << last;
        for (int v : {last, 0, 12, 17, last + 1})
            QTest::addRow("%s %d runs nothing", name, v) << d << v << QList<int>{} << v;
    }
}

void tst_SchemaUpgrader::versionRules()
{
    QFETCH(Driver, driver);
    QFETCH(int, stored);
    QFETCH(QList<int>, ran);
    QFETCH(int, after);
    REQUIRE_BACKEND(driver);
    TestDatabase db(driver);
    const bool real = qv::test::schema::upgradeVersions().contains(stored);
    bringTo(db.connection, real ? stored : qv::test::schema::lastVersion());
    if (!real)
        db.connection.execSQL(QStringLiteral("UPDATE CONFIGURACION SET DBVersion = :v"), {{QStringLiteral("v"), stored}});
    const auto before = catalogueOf(db.connection);

    SchemaUpgrader upgrader(db.connection);
    QCOMPARE(upgrader.upgrade(), ran);
    QCOMPARE(upgrader.storedVersion(), after);
    QCOMPARE(intValue(db.connection, QStringLiteral("SELECT DBVersion FROM CONFIGURACION")), after);
    if (ran.isEmpty())
        QCOMPARE(catalogueOf(db.connection), before);
    else
        QVERIFY(catalogueOf(db.connection).value(QStringLiteral("INGRESOS")).join(' ').contains(u"FechaRectificacion"));
}

void tst_SchemaUpgrader::missingVersionColumnRunsNothing_data()
{
    addBackends();
}

void tst_SchemaUpgrader::missingVersionColumnRunsNothing()
{
    QFETCH(Driver, driver);
    REQUIRE_BACKEND(driver);
    TestDatabase db(driver);
    bringTo(db.connection, 62);
    db.connection.execSQL(QStringLiteral("ALTER TABLE CONFIGURACION DROP COLUMN DBVersion"));
    SchemaUpgrader upgrader(db.connection);
    QCOMPARE(upgrader.storedVersion(), 0);
    QCOMPARE(upgrader.upgrade(), QList<int>{});
    QVERIFY(!catalogueOf(db.connection).value(QStringLiteral("INGRESOS")).join(' ').contains(u"FechaRectificacion"));
}

void tst_SchemaUpgrader::failedVersionLeavesThePreviousOne_data()
{
    addBackends();
}

void tst_SchemaUpgrader::failedVersionLeavesThePreviousOne()
{
    QFETCH(Driver, driver);
    REQUIRE_BACKEND(driver);
    TestDatabase db(driver);
    bringTo(db.connection, 61);

    // Version 63 fails at its second statement, after its first one has run.
    QList<UpgradeRow> rows = UpgradeTable::forBackend(driver).upTo(63).rows();
    rows.last().sql += QStringLiteral("\nUPDATE TABLA_QUE_NO_EXISTE SET A = 1;");
    SchemaUpgrader failing(db.connection, UpgradeTable(rows));
    try {
        failing.upgrade();
        QFAIL("the failing version reported success");
    } catch (const qv::data::DatabaseError &e) {
        QVERIFY2(e.message().contains(u"versión 63"), qPrintable(e.message()));
    }
    QVERIFY(!db.connection.inTransaction());
    QCOMPARE(failing.storedVersion(), 62);
    QVERIFY(!catalogueOf(db.connection).value(QStringLiteral("INGRESOS")).join(' ').contains(u"FechaRectificacion"));

    // The next start runs version 63 whole.
    SchemaUpgrader next(db.connection);
    QCOMPARE(next.upgrade(), qv::test::schema::versionsAfter(62));
    QCOMPARE(next.storedVersion(), qv::test::schema::lastVersion());
    QVERIFY(catalogueOf(db.connection).value(QStringLiteral("INGRESOS")).join(' ').contains(u"FechaRectificacion"));
}

void tst_SchemaUpgrader::freshEqualsUpgradedFromBaseline_data()
{
    addBackends();
}

void tst_SchemaUpgrader::freshEqualsUpgradedFromBaseline()
{
    QFETCH(Driver, driver);
    REQUIRE_BACKEND(driver);
    TestDatabase fresh(driver);
    SchemaUpgrader freshUpgrader(fresh.connection);
    QVERIFY(!freshUpgrader.hasSchema());
    QCOMPARE(freshUpgrader.prepareDatabase(), qv::test::schema::versionsAfter(13));
    QCOMPARE(freshUpgrader.storedVersion(), qv::test::schema::lastVersion());

    // A database that lived at version 13 with data of its own.
    TestDatabase old(driver);
    bringTo(old.connection, 13);
    Connection &c = old.connection;
    c.execSQL(QStringLiteral("INSERT INTO CLIENTES (ID_CLIENTES, Nombre, Pais) VALUES ('0001', 'Cliente', 'Portugal')"));
    c.execSQL(QStringLiteral("INSERT INTO PROVEEDORES (ID_PROVEEDORES, Nombre, Pais) VALUES ('0001', 'Proveedor', 'Francia')"));
    c.execSQL(QStringLiteral("INSERT INTO INGRESOS (ID_INGRESOS, ID_CLIENTES, Nombre) VALUES ('11F0001', '0001', 'Cliente')"));
    c.execSQL(QStringLiteral("INSERT INTO INGRESOS (ID_INGRESOS, ID_CLIENTES, Nombre) VALUES ('11F0002', '9999', 'Sin ficha')"));
    c.execSQL(QStringLiteral("INSERT INTO GASTOS (ID_GASTOS, ID_PROVEEDORES, Nombre) VALUES ('11G0001', '0001', 'Proveedor')"));
    SchemaUpgrader oldUpgrader(c);
    QCOMPARE(oldUpgrader.upgrade(), qv::test::schema::versionsAfter(13));

    QCOMPARE(catalogueOf(c), catalogueOf(fresh.connection));
    QCOMPARE(c.selectValue(QStringLiteral("SELECT Pais FROM INGRESOS WHERE ID_INGRESOS = '11F0001'")).toString(), QString("Portugal"));
    QVERIFY(c.selectValue(QStringLiteral("SELECT Pais FROM INGRESOS WHERE ID_INGRESOS = '11F0002'")).isNull());
    QCOMPARE(c.selectValue(QStringLiteral("SELECT Pais FROM GASTOS")).toString(), QString("Francia"));
    QCOMPARE(c.selectValue(QStringLiteral("SELECT Deducible FROM GASTOS")).toDouble(), 100.0);

    // Every table and column the program carries, and nothing else.
    const auto expected = SchemaCatalogue::instance().tableColumns();
    const auto actual = catalogueOf(fresh.connection);
    QCOMPARE(actual.size(), expected.size());
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        QVERIFY2(actual.contains(it.key()), qPrintable(it.key()));
        QStringList names;
        for (const auto &c : fresh.connection.dialect().columns(fresh.connection, it.key()))
            names << c.name;
        QCOMPARE(names.size(), it.value().size());
        for (const QString &name : it.value())
            QVERIFY2(names.contains(name), qPrintable(it.key() + '.' + name)); // canonical spelling
    }
}

void tst_SchemaUpgrader::sameCatalogueOnBothBackends()
{
    QV_REQUIRE_PG();
    TestDatabase sqlite(Driver::SQLite);
    TestDatabase postgres(Driver::PostgreSQL);
    SchemaUpgrader(sqlite.connection).prepareDatabase();
    SchemaUpgrader(postgres.connection).prepareDatabase();
    const auto a = catalogueOf(sqlite.connection);
    const auto b = catalogueOf(postgres.connection);
    QCOMPARE(a.keys(), b.keys());
    for (const QString &table : a.keys())
        QCOMPARE(a.value(table), b.value(table));
}

void tst_SchemaUpgrader::seedData_data()
{
    addBackends();
}

void tst_SchemaUpgrader::seedData()
{
    QFETCH(Driver, driver);
    REQUIRE_BACKEND(driver);
    TestDatabase db(driver);
    SchemaUpgrader(db.connection).prepareDatabase();
    Connection &c = db.connection;
    QCOMPARE(intValue(c, QStringLiteral("SELECT COUNT(*) FROM BANCOS")), 257);
    QCOMPARE(intValue(c, QStringLiteral("SELECT COUNT(*) FROM BANCOS WHERE Nombre = '' AND BIC = ''")), 51);
    QCOMPARE(intValue(c, QStringLiteral("SELECT COUNT(*) FROM BANCOS WHERE Nombre IS NULL OR BIC IS NULL")), 0);
    QCOMPARE(c.selectValue(QStringLiteral("SELECT Nombre FROM BANCOS WHERE ID_BANCOS = '0019'")).toString(), QString("DEUTSCHE BANK, S.A.E."));
    QCOMPARE(intValue(c, QStringLiteral("SELECT COUNT(*) FROM PAISES")), 245);
    QCOMPARE(c.selectValue(QStringLiteral("SELECT Nombre FROM PAISES WHERE ID_PAISES = 'ES'")).toString(), QString("España"));
    QCOMPARE(intValue(c, QStringLiteral("SELECT COUNT(*) FROM PROVINCIAS WHERE ID_PAISES = 'ES'")), 52);
    QVERIFY(intValue(c, QStringLiteral("SELECT COUNT(*) FROM FORMAS_PAGO")) >= 3);
    // Seven languages, each with the five styles the upgrades add.
    QCOMPARE(intValue(c, QStringLiteral("SELECT COUNT(*) FROM TEMAS")), 35);
    QCOMPARE(intValue(c, QStringLiteral("SELECT COUNT(*) FROM TEMAS WHERE ID_TEMAS = 'Office2019Verde'")), 7);
    QCOMPARE(intValue(c, QStringLiteral("SELECT COUNT(*) FROM CONFIGURACION")), 1);
}

void tst_SchemaUpgrader::configuracionRowHoldsTheDefaults_data()
{
    addBackends();
}

void tst_SchemaUpgrader::configuracionRowHoldsTheDefaults()
{
    QFETCH(Driver, driver);
    REQUIRE_BACKEND(driver);
    TestDatabase db(driver);
    SchemaUpgrader(db.connection).prepareDatabase();
    for (const ConfigColumn &column : configuracionColumns()) {
        if (column.optional)
            continue;
        const QVariant value = db.connection.selectValue(QStringLiteral("SELECT %1 FROM CONFIGURACION").arg(column.name));
        const QVariant &expected = column.defaultValue;
        const QString what = column.name + QStringLiteral(": ") + value.toString();
        if (expected.isNull()) {
            QVERIFY2(value.isNull(), qPrintable(what));
            continue;
        }
        switch (column.valueType) {
        case QMetaType::Bool:
            QVERIFY2(!value.isNull() && value.toBool() == expected.toBool(), qPrintable(what));
            break;
        case QMetaType::Double:
            QCOMPARE(value.toDouble(), expected.toDouble());
            break;
        case QMetaType::Int:
            QCOMPARE(value.toInt(), expected.toInt());
            break;
        default:
            QCOMPARE(value.toString(), expected.toString());
        }
    }
}

// The table has no key: its one row is still saved through the data module's query, as the
// configuration dialog and the renewed mail token do.
void tst_SchemaUpgrader::configuracionRowSavesThroughItsQuery()
{
    QFETCH(Driver, driver);
    REQUIRE_BACKEND(driver);
    TestDatabase db(driver);
    SchemaUpgrader(db.connection).prepareDatabase();
    addCanonicalNames(db.connection);
    qv::data::Query q(&db.connection);
    q.setSQL(QStringLiteral("SELECT * FROM configuracion"));
    q.open();
    QCOMPARE(q.recordCount(), 1);
    for (int round = 0; round < 2; ++round) {
        const QString name = QStringLiteral("Ferretería Peña %1").arg(round);
        q.edit();
        q.fieldByName(QStringLiteral("Nombre")).setValue(name);
        q.fieldByName(QStringLiteral("IVAGeneral")).setValue(20.0 + round);
        q.fieldByName(QStringLiteral("ConIRPF")).setValue(round == 0);
        q.fieldByName(QStringLiteral("SMTPPassword")).setValue(QStringLiteral("qvp1:token-%1").arg(round));
        q.post();
        QCOMPARE(db.connection.selectValue(QStringLiteral("SELECT Nombre FROM CONFIGURACION")).toString(), name);
        QCOMPARE(db.connection.selectValue(QStringLiteral("SELECT IVAGeneral FROM CONFIGURACION")).toDouble(), 20.0 + round);
        QCOMPARE(db.connection.selectValue(QStringLiteral("SELECT ConIRPF FROM CONFIGURACION")).toBool(), round == 0);
        QCOMPARE(db.connection.selectValue(QStringLiteral("SELECT SMTPPassword FROM CONFIGURACION")).toString(),
                 QStringLiteral("qvp1:token-%1").arg(round));
    }
    q.refresh();
    QCOMPARE(q.fieldByName(QStringLiteral("Nombre")).asString(), QStringLiteral("Ferretería Peña 1"));
}

void tst_SchemaUpgrader::twoInstallationsUpgradeOnce()
{
    QV_REQUIRE_PG();
    TestDatabase db(Driver::PostgreSQL);
    bringTo(db.connection, 13);

    // Two installations start together while a third holds the schema lock, so both are sure
    // to contend for every version once it is released.
    db.connection.startTransaction();
    db.connection.selectValue(QStringLiteral("SELECT pg_advisory_xact_lock(%1, hashtext(current_schema()))").arg(SchemaUpgrader::kAdvisoryLockKey));
    QList<int> ran[2];
    QString errors[2];
    std::unique_ptr<QThread> threads[2];
    for (int i = 0; i < 2; ++i) {
        threads[i].reset(QThread::create([&, i] {
            try {
                auto connection = db.openAnother();
                ran[i] = SchemaUpgrader(*connection).upgrade();
            } catch (const qv::data::DatabaseError &e) {
                errors[i] = e.message();
            }
        }));
        threads[i]->start();
    }
    QVERIFY(!threads[0]->wait(300));
    db.connection.rollback();
    for (auto &thread : threads)
        QVERIFY(thread->wait(60000));

    QCOMPARE(errors[0], QString());
    QCOMPARE(errors[1], QString());
    QList<int> all = ran[0] + ran[1];
    std::sort(all.begin(), all.end());
    QList<int> expected;
    for (const auto &row : UpgradeTable::forBackend(Driver::PostgreSQL).pendingRows(13))
        expected << row.version;
    QCOMPARE(all, expected); // every version once, by one installation or the other
    QCOMPARE(SchemaUpgrader(db.connection).storedVersion(), qv::test::schema::lastVersion());
}

void tst_SchemaUpgrader::registerNumbersWidened_data()
{
    addBackends();
}

// Document keys are 50 characters wide and the agency takes invoice numbers of 60: the register's
// number columns hold them after the upgrade, and the records written before stay as they were.
void tst_SchemaUpgrader::registerNumbersWidened()
{
    QFETCH(Driver, driver);
    REQUIRE_BACKEND(driver);
    TestDatabase db(driver);
    bringTo(db.connection, 63);
    Connection &c = db.connection;
    const QString older(24, u'A');
    c.execSQL(QStringLiteral("INSERT INTO RF (NumSerieFactura, Huella) VALUES (:n, 'H1')"), {{QStringLiteral("n"), older}});
    QCOMPARE(SchemaUpgrader(c).upgrade(), qv::test::schema::versionsAfter(63));

    const QString number = QString(59, u'9') + u'Z';
    c.execSQL(QStringLiteral("INSERT INTO RF (NumSerieFactura, RectificaFactura, EncaNumSerieFactura, RectificaAbono, HusoGeneracion) "
                             "VALUES (:n, :n, :n, :n, '+01:00')"),
              {{QStringLiteral("n"), number}});
    for (const QString &column : {u"NumSerieFactura"_s, u"RectificaFactura"_s, u"EncaNumSerieFactura"_s, u"RectificaAbono"_s})
        QCOMPARE(c.selectValue(QStringLiteral("SELECT %1 FROM RF WHERE Huella IS NULL").arg(column)).toString(), number);
    QCOMPARE(c.selectValue(QStringLiteral("SELECT HusoGeneracion FROM RF WHERE Huella IS NULL")).toString(), u"+01:00"_s);
    QCOMPARE(c.selectValue(QStringLiteral("SELECT NumSerieFactura FROM RF WHERE Huella = 'H1'")).toString(), older);
}

void tst_SchemaUpgrader::shippedTemplatesReachUntouchedRowsOnly_data()
{
    addBackends();
}

// A database seeded with the earlier invoice templates takes today's ones where its users left
// them as shipped; a template the users changed, and their own models, stay theirs.
void tst_SchemaUpgrader::shippedTemplatesReachUntouchedRowsOnly()
{
    QFETCH(Driver, driver);
    REQUIRE_BACKEND(driver);
    TestDatabase db(driver);
    bringTo(db.connection, 67);
    Connection &c = db.connection;
    QHash<QString, QByteArray> earlier, today;
    for (const QVariantList &row : earlierShippedReports())
        earlier.insert(row.at(0).toString(), row.at(1).toByteArray());
    for (const QVariantList &row : shippedReports())
        today.insert(row.at(0).toString(), row.at(1).toByteArray());
    QVERIFY(earlier.contains(u"2.fr3"_s) && earlier.value(u"2.fr3"_s) != today.value(u"2.fr3"_s));
    const QString setTemplate = QStringLiteral("UPDATE INFORMES SET Informe = :b WHERE Nombre = :n");
    for (const QString &name : earlier.keys())
        c.execSQL(setTemplate, {{QStringLiteral("b"), earlier.value(name)}, {QStringLiteral("n"), name}});
    QByteArray changed = earlier.value(u"3.fr3"_s);
    changed.replace("FACTURA", "FACTURA RECTIFICATIVA PROPIA");
    c.execSQL(setTemplate, {{QStringLiteral("b"), changed}, {QStringLiteral("n"), u"3.fr3"_s}});
    c.execSQL(QStringLiteral("INSERT INTO INFORMES (Idioma, Nombre, Informe) VALUES ('Español', '2.Clasico.fr3', :b)"),
              {{QStringLiteral("b"), earlier.value(u"2.fr3"_s)}});

    QCOMPARE(SchemaUpgrader(c).upgrade(), qv::test::schema::versionsAfter(67));

    const QString read = QStringLiteral("SELECT Informe FROM INFORMES WHERE Nombre = :n");
    for (const char *name : {"1.fr3", "2.fr3", "10.fr3"})
        QVERIFY2(c.selectValue(read, {{QStringLiteral("n"), QString::fromLatin1(name)}}).toByteArray()
                     == today.value(QString::fromLatin1(name)),
                 name);
    QCOMPARE(c.selectValue(read, {{QStringLiteral("n"), u"3.fr3"_s}}).toByteArray(), changed);
    QCOMPARE(c.selectValue(read, {{QStringLiteral("n"), u"2.Clasico.fr3"_s}}).toByteArray(), earlier.value(u"2.fr3"_s));
}

void tst_SchemaUpgrader::reshippedInvoiceTemplateReachesUntouchedRowsOnly_data()
{
    QTest::addColumn<Driver>("driver");
    QTest::addColumn<bool>("edited");
    for (Driver d : {Driver::SQLite, Driver::PostgreSQL}) {
        const char *name = d == Driver::SQLite ? "SQLite" : "PostgreSQL";
        QTest::addRow("%s as shipped", name) << d << false;
        QTest::addRow("%s edited", name) << d << true;
    }
}

// A template shipped again replaces the one a database took from the version before, as long as
// its users left that one as it came.
void tst_SchemaUpgrader::reshippedInvoiceTemplateReachesUntouchedRowsOnly()
{
    QFETCH(Driver, driver);
    QFETCH(bool, edited);
    REQUIRE_BACKEND(driver);
    TestDatabase db(driver);
    const int before = qv::test::schema::lastVersion() - 1;
    bringTo(db.connection, before);
    Connection &c = db.connection;
    QByteArray today;
    for (const QVariantList &row : shippedReports())
        if (row.at(0).toString() == u"2.fr3")
            today = row.at(1).toByteArray();
    QList<QByteArray> earlier;
    for (const QVariantList &row : earlierShippedReports())
        if (row.at(0).toString() == u"2.fr3")
            earlier << row.at(1).toByteArray();
    // Each form shipped before, the last one included.
    QCOMPARE(earlier.size(), 2);
    QByteArray stored = earlier.last();
    QVERIFY(stored != today && stored != earlier.first());
    if (edited)
        stored.replace("Forma de pago: ", "Pago: ");
    c.execSQL(QStringLiteral("UPDATE INFORMES SET Informe = :b WHERE Nombre = '2.fr3'"), {{QStringLiteral("b"), stored}});

    QCOMPARE(SchemaUpgrader(c).upgrade(), qv::test::schema::versionsAfter(before));

    QCOMPARE(c.selectValue(QStringLiteral("SELECT Informe FROM INFORMES WHERE Nombre = '2.fr3'")).toByteArray(),
             edited ? stored : today);
}

void tst_SchemaUpgrader::shippedScriptsReachUntouchedRowsOnly_data()
{
    addBackends();
}

// A database seeded with the earlier document scripts, whose totals could miss a cent, takes
// today's exact ones where its users left them as shipped; a script the users changed, and
// their own scripts, stay theirs.
void tst_SchemaUpgrader::shippedScriptsReachUntouchedRowsOnly()
{
    QFETCH(Driver, driver);
    REQUIRE_BACKEND(driver);
    TestDatabase db(driver);
    bringTo(db.connection, 67);
    Connection &c = db.connection;
    QHash<QString, QString> earlier, today;
    for (const QStringList &row : earlierShippedScripts())
        earlier.insert(row.at(0), row.at(1));
    for (const QStringList &row : shippedScripts())
        today.insert(row.at(0), row.at(1));
    QCOMPARE(earlier.size(), 5);
    for (const QString &name : earlier.keys()) {
        QVERIFY2(earlier.value(name) != today.value(name) && !earlier.value(name).contains(u"qSumar"), qPrintable(name));
        QVERIFY2(today.value(name).contains(u"qSumar"), qPrintable(name));
    }
    const QString setScript = QStringLiteral("UPDATE SCRIPTS SET Script = :s WHERE Nombre = :n");
    for (const QString &name : earlier.keys())
        c.execSQL(setScript, {{QStringLiteral("s"), earlier.value(name)}, {QStringLiteral("n"), name}});
    const QString changed = earlier.value(u"QDBFormListGastos.fs"_s) + u"\n// Proveedor con portes propios.\n"_s;
    c.execSQL(setScript, {{QStringLiteral("s"), changed}, {QStringLiteral("n"), u"QDBFormListGastos.fs"_s}});
    c.execSQL(QStringLiteral("INSERT INTO SCRIPTS (Nombre, Script) VALUES ('Propio.fs', :s)"),
              {{QStringLiteral("s"), earlier.value(u"f.25.fs"_s)}});

    QCOMPARE(SchemaUpgrader(c).upgrade(), qv::test::schema::versionsAfter(67));

    const QString read = QStringLiteral("SELECT Script FROM SCRIPTS WHERE Nombre = :n");
    for (const char *name : {"f.25.fs", "QDBFormListIngresos.fs", "QDBFormListPresupuestos.fs", "QDBFormListIngresosProgramados.fs"})
        QVERIFY2(c.selectValue(read, {{QStringLiteral("n"), QString::fromLatin1(name)}}).toString()
                     == today.value(QString::fromLatin1(name)),
                 name);
    QCOMPARE(c.selectValue(read, {{QStringLiteral("n"), u"QDBFormListGastos.fs"_s}}).toString(), changed);
    QCOMPARE(c.selectValue(read, {{QStringLiteral("n"), u"Propio.fs"_s}}).toString(), earlier.value(u"f.25.fs"_s));
    QCOMPARE(intValue(c, QStringLiteral("SELECT COUNT(*) FROM SCRIPTS")), 6);
}

void tst_SchemaUpgrader::loginNamesBecomeUnique_data()
{
    addBackends();
}

// Two users may no longer share a login name. A name already shared stays with one of them
// (an administrator first, then the lowest code); the others lose it and find it in their notes.
void tst_SchemaUpgrader::loginNamesBecomeUnique()
{
    QFETCH(Driver, driver);
    REQUIRE_BACKEND(driver);
    TestDatabase db(driver);
    bringTo(db.connection, 68);
    Connection &c = db.connection;
    c.execSQL(QStringLiteral("INSERT INTO USUARIOS (ID_USUARIOS, NIF, Clave, ID_GRUPOS, Observaciones) VALUES "
                             "('U1', 'ana', 'a1', '02', NULL), ('U2', 'ana', 'a2', '01', NULL), ('U3', 'ana', 'a3', '02', 'Turno de tarde.'), "
                             "('U4', 'luis', 'l', '02', NULL), ('U5', NULL, 'x', '02', NULL), ('U6', NULL, 'y', '02', NULL)"));
    QCOMPARE(SchemaUpgrader(c).upgrade(), qv::test::schema::versionsAfter(68));
    const auto nif = [&c](const char *id) {
        return c.selectValue(QStringLiteral("SELECT NIF FROM USUARIOS WHERE ID_USUARIOS = :id"), {{QStringLiteral("id"), QString::fromLatin1(id)}});
    };
    const auto notes = [&c](const char *id) {
        return c.selectValue(QStringLiteral("SELECT Observaciones FROM USUARIOS WHERE ID_USUARIOS = :id"), {{QStringLiteral("id"), QString::fromLatin1(id)}})
            .toString();
    };
    QCOMPARE(nif("U2").toString(), u"ana"_s);
    QVERIFY(nif("U1").isNull());
    QVERIFY(nif("U3").isNull());
    QVERIFY2(notes("U1").contains(u"«ana»"_s), qPrintable(notes("U1")));
    QVERIFY2(notes("U3").startsWith(u"Turno de tarde. "_s) && notes("U3").contains(u"«ana»"_s), qPrintable(notes("U3")));
    QCOMPARE(nif("U4").toString(), u"luis"_s);
    QVERIFY(notes("U4").isEmpty());
    QCOMPARE(c.selectValue(QStringLiteral("SELECT COUNT(*) FROM USUARIOS")).toInt(), 6);
    // From now on the database itself refuses a second user of a name; users without one may be many.
    QVERIFY_THROWS_EXCEPTION(qv::data::DatabaseError,
                             c.execSQL(QStringLiteral("INSERT INTO USUARIOS (ID_USUARIOS, NIF) VALUES ('U7', 'luis')")));
    c.execSQL(QStringLiteral("INSERT INTO USUARIOS (ID_USUARIOS, NIF) VALUES ('U8', NULL)"));
}

void tst_SchemaUpgrader::passwordColumnHoldsAHash_data()
{
    addBackends();
}

// A user's stored password hash is far longer than the 18 characters of a clear password; the
// users kept from before keep their clear passwords until their next login.
void tst_SchemaUpgrader::passwordColumnHoldsAHash()
{
    QFETCH(Driver, driver);
    REQUIRE_BACKEND(driver);
    TestDatabase db(driver);
    bringTo(db.connection, 64);
    Connection &c = db.connection;
    c.execSQL(QStringLiteral("INSERT INTO USUARIOS (ID_USUARIOS, NIF, Clave) VALUES ('01', 'ana', 'clara')"));
    QCOMPARE(SchemaUpgrader(c).upgrade(), qv::test::schema::versionsAfter(64));

    const QString hash = u"pbkdf2-sha256$210000$"_s + QString(24, u'S') + u'$' + QString(44, u'H');
    c.execSQL(QStringLiteral("INSERT INTO USUARIOS (ID_USUARIOS, NIF, Clave) VALUES ('02', 'luis', :h)"), {{QStringLiteral("h"), hash}});
    QCOMPARE(c.selectValue(QStringLiteral("SELECT Clave FROM USUARIOS WHERE ID_USUARIOS = '02'")).toString(), hash);
    QCOMPARE(c.selectValue(QStringLiteral("SELECT Clave FROM USUARIOS WHERE ID_USUARIOS = '01'")).toString(), u"clara"_s);
}

QTEST_GUILESS_MAIN(tst_SchemaUpgrader)
#include "tst_schemaupgrader.moc"

// A database of the version before gets the search copies of its big tables, filled with the rows
// it has; rows written afterwards reach the copy, the old text of a changed row leaves it.
void tst_SchemaUpgrader::searchCopiesFollowTheRows()
{
    QFETCH(Driver, driver);
    REQUIRE_BACKEND(driver);
    TestDatabase db(driver);
    bringTo(db.connection, 71);
    Connection &c = db.connection;
    c.execSQL(QStringLiteral("INSERT INTO CLIENTES (ID_CLIENTES, Nombre, Descuento) VALUES ('0001', 'José ÁLVAREZ', 2.5)"));
    c.execSQL(QStringLiteral("INSERT INTO PRODUCTOS (ID_PRODUCTOS, Nombre) VALUES ('P1', 'Caña de pescar')"));
    QCOMPARE(SchemaUpgrader(c).upgrade(), qv::test::schema::versionsAfter(71));

    const bool pg = driver == Driver::PostgreSQL;
    QCOMPARE(intValue(c, QStringLiteral("SELECT COUNT(*) FROM QV_BUSQUEDA")), 7);
    if (pg)
        QCOMPARE(intValue(c, QStringLiteral("SELECT COUNT(*) FROM pg_indexes WHERE schemaname = current_schema() "
                                              "AND indexname IN ('qvb_clientes', 'qvb_productos', 'qvb_ingresos')")),
                 3);
    if (pg)
        return; // the server keeps its index itself
    // Whom the copy keeps for a folded text.
    const auto found = [&c](const QString &table, const QString &key, const QString &text) {
        QStringList keys;
        QSqlQuery &q = c.execute(QStringLiteral("SELECT %1 FROM %2 WHERE rowid IN (SELECT rowid FROM QVB_%2 WHERE QVB_%2 MATCH :t) "
                                                "ORDER BY 1").arg(key, table),
                                 {{QStringLiteral("t"), QStringLiteral("\"%1\"").arg(text)}});
        while (q.next())
            keys << q.value(0).toString();
        q.finish();
        return keys;
    };
    {
        QCOMPARE(found("CLIENTES", "ID_CLIENTES", "jose alvarez"), QStringList{"0001"});
        QCOMPARE(found("CLIENTES", "ID_CLIENTES", "2.5"), QStringList{"0001"});
        QCOMPARE(found("PRODUCTOS", "ID_PRODUCTOS", "caña"), QStringList{"P1"});
        QCOMPARE(found("PRODUCTOS", "ID_PRODUCTOS", "cana"), QStringList());
        c.execSQL(QStringLiteral("INSERT INTO CLIENTES (ID_CLIENTES, Nombre) VALUES ('0002', 'Íñigo Muñoz')"));
        c.execSQL(QStringLiteral("UPDATE CLIENTES SET Nombre = 'Óscar Pérez' WHERE ID_CLIENTES = '0001'"));
        QCOMPARE(found("CLIENTES", "ID_CLIENTES", "iñigo"), QStringList{"0002"});
        QCOMPARE(found("CLIENTES", "ID_CLIENTES", "oscar perez"), QStringList{"0001"});
        QCOMPARE(found("CLIENTES", "ID_CLIENTES", "alvarez"), QStringList());
        c.execSQL(QStringLiteral("DELETE FROM CLIENTES WHERE ID_CLIENTES = '0002'"));
        QCOMPARE(found("CLIENTES", "ID_CLIENTES", "iñigo"), QStringList());
    }
}
