/*
 * Tests ValidarDocumento, which checks an invoice or ticket and returns an empty string or the
 * text to show the user. Header and lines are built in memory, while the database holds the
 * documents that correctives refer to and a local fake agency answers the NIF queries.
 * initTestCase() starts the agency once per backend, and init() builds a new database before each
 * test and each table row. checks() lays a row's header values over a set of defaults, so a row
 * lists only what matters to it. main() repeats the whole class for each backend.
 */
#include "taxregister/tqverifactu.h"
#include "taxregister/validardocumento.h"

#include "platform/data/connection.h"
#include "platform/data/field.h"
#include "platform/data/memtable.h"

#include "platform/data/databackend.h"
#include "baseprueba.h"
#include "taxregistertestutil.h"

#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using qv::data::FieldType;

namespace {

// A document header with every column the checks read, or a ticket's.
std::unique_ptr<qv::data::MemTable> cabecera(bool ticket)
{
    auto ds = std::make_unique<qv::data::MemTable>();
    // Only string columns get a length, 120; the other types pass 0.
    const auto add = [&](const QString &name, FieldType type = FieldType::String) {
        ds->addFieldDef(qv::data::FieldDef{name, type, type == FieldType::String ? 120 : 0});
    };
    // Invoices and tickets differ in the name of the key column and of the column for the
    // corrected document. fieldByName() is called with these names, so the flag given here must
    // match the header values a test sets.
    add(ticket ? u"ID_TPV"_s : u"ID_INGRESOS"_s);
    for (const QString &c : {u"Pais"_s, u"Nombre"_s, u"Direccion"_s, u"CodigoPostal"_s, u"Ciudad"_s, u"Provincia"_s, u"NIF"_s,
                             u"ClaveRegimen"_s, u"CalificacionOperacion"_s, u"OperacionExenta"_s, u"MotivoRectificacion"_s,
                             u"TipoRectificativa"_s})
        add(c);
    add(ticket ? u"ID_TPVRectificacion"_s : u"ID_INGRESOSRectificacion"_s);
    for (const QString &c : {u"SinIVA"_s, u"ConRE"_s, u"Rectificativa"_s})
        add(c, FieldType::Boolean);
    add(u"TOTAL"_s, FieldType::Float);
    for (const QString &c : {u"Fecha"_s, u"FechaOperacion"_s, u"FechaRectificacion"_s})
        add(c, FieldType::DateTime);
    // The columns are all defined before the set is created. It is returned without a record, and
    // the caller appends the one to be checked.
    ds->createDataSet();
    return ds;
}

// Builds the lines from short texts of the form "class:rate": "servicio:10" becomes Clase
// "servicio" with IVA 10.0.
std::unique_ptr<qv::data::MemTable> lineas(const QStringList &lines)
{
    auto ds = std::make_unique<qv::data::MemTable>();
    ds->addFieldDef(qv::data::FieldDef{u"Clase"_s, FieldType::String, 20});
    ds->addFieldDef(qv::data::FieldDef{u"IVA"_s, FieldType::Float});
    ds->createDataSet();
    for (const QString &line : lines) {
        // split() keeps empty parts, so ":4" gives a line with a blank class and rate 4. The colon
        // is required because parts.at(1) is read without a check, and a rate that is not a number
        // becomes 0.
        const QStringList parts = line.split(u':');
        ds->append();
        ds->fieldByName(u"Clase"_s).setValue(parts.at(0));
        ds->fieldByName(u"IVA"_s).setValue(parts.at(1).toDouble());
        ds->post();
    }
    return ds;
}

} // namespace

// Runs on SQLite and on the PostgreSQL test cluster (the corrective checks look documents up).
class tst_ValidarDocumento : public QObject
{
    Q_OBJECT

public:
    // The backend name comes in through the constructor, which is why main() is written by hand
    // instead of using a QTEST macro.
    explicit tst_ValidarDocumento(const QString &backend) : m_backendName(backend) {}

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void checks_data();
    void checks();
    void cursorsPutBack();
    void requiredFieldsByTable();
    void nifServiceUnreachable();

private:
    QString m_backendName;
    // Declared before m_agency, which is built from these certificates, so the agency is destroyed
    // first.
    std::unique_ptr<qv::test::TestCertificates> m_certs;
    std::unique_ptr<qv::test::FakeAgency> m_agency;
    QTemporaryDir m_dir;
    // Must stay above m_db: members are destroyed in reverse order, so the connection goes before
    // the backend that opened it.
    std::unique_ptr<qv::test::DataBackend> m_backend;
    std::unique_ptr<qv::data::Connection> m_db;
    // Passed by address to each TQVeriFactu, so a test can change the settings through this map.
    // init() refills it.
    qv::test::MapaConfiguracion m_config;
    qv::test::CertificadoPrueba m_cert;
};

// The order matters: the agency needs the certificates, and its address is known only once it
// exists. Both environment variables are set before any test builds a TQVeriFactu.
void tst_ValidarDocumento::initTestCase()
{
    m_certs = std::make_unique<qv::test::TestCertificates>();
    QVERIFY2(m_certs->ok(), qPrintable(m_certs->error()));
    m_agency = std::make_unique<qv::test::FakeAgency>(*m_certs);
    QVERIFY(m_agency->ok());
    qputenv("QUORVEL_TAXREGISTER_NIFCHECKHOST", m_agency->baseUrl().toUtf8());
    qputenv("QUORVEL_TAXREGISTER_CAFILE", m_certs->caFile().toUtf8());
    m_cert.pkcs12 = m_certs->clientPkcs12();
    m_cert.password = m_certs->clientPassword();
}

// QtTest calls this before every row of checks() too, so no row sees data left by another.
void tst_ValidarDocumento::init()
{
    QV_REQUIRE_BACKEND(m_backendName);
    m_backend = std::make_unique<qv::test::DataBackend>(m_backendName);
    m_db = m_backend->connect();
    qv::test::crearBaseRegistro(*m_db);
    // Fixes "now" at 15 January 2026, 10:30. The rows about future dates count from here: 16
    // January is in the future and 2 January is past.
    m_db->setServerClock([] { return qv::test::wall(2026, 1, 15, 10, 30); });
    // The corrective rows depend on these documents. 2600001 is the invoice being corrected, and
    // 2600002 points back to it, which makes it the credit note a substitution looks for. Ticket
    // T2600001 has no such partner. Number 2500009 is deliberately absent, for the rows about
    // missing documents.
    m_db->execSQL(u"INSERT INTO INGRESOS (ID_INGRESOS, Rectificativa) VALUES ('2600001', :f)"_s, {{u"f"_s, false}});
    m_db->execSQL(u"INSERT INTO INGRESOS (ID_INGRESOS, Rectificativa, ID_INGRESOSRectificacion) VALUES ('2600002', :f, '2600001')"_s,
                  {{u"f"_s, false}});
    m_db->execSQL(u"INSERT INTO TPV (ID_TPV, Rectificativa) VALUES ('T2600001', :f)"_s, {{u"f"_s, false}});
    // Replaces the whole map, which also drops the "Obligatorios" value set by the previous row.
    m_config.values = {{u"Nombre"_s, u"Empresa de Prueba SL"_s}, {u"NIF"_s, u"B12345674"_s}, {u"EtiquetaIVA"_s, u"IVA"_s}};
}

// Closes the connection before its backend is removed.
void tst_ValidarDocumento::cleanup()
{
    m_db.reset();
    m_backend.reset();
}

// The header column holds only the values that differ from the defaults in checks(). The expected
// column is the complete returned text, and an empty one means the document passes.
void tst_ValidarDocumento::checks_data()
{
    QTest::addColumn<bool>("ticket");
    QTest::addColumn<QVariantMap>("header");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("obligatorios");
    QTest::addColumn<QString>("expected");

    const QStringList one{u"bien:21"_s};
    const QVariantMap fr{{u"Pais"_s, u"Francia"_s}};
    // Takes the map by value, so fr and corrective stay unchanged for later rows. A key given
    // twice takes the new value: with(fr, {Pais: Narnia}) ends up with Narnia.
    const auto with = [](QVariantMap m, const QVariantMap &more) {
        for (auto it = more.cbegin(); it != more.cend(); ++it)
            m.insert(it.key(), it.value());
        return m;
    };
    // A complete corrective: existing invoice, reason given, past date. The rows based on it
    // change only the fields they are about.
    const QVariantMap corrective = with(fr, {{u"Rectificativa"_s, true}, {u"ID_INGRESOSRectificacion"_s, u"2600001"_s},
                                            {u"MotivoRectificacion"_s, u"Error en precio"_s},
                                            {u"FechaRectificacion"_s, qv::test::wall(2026, 1, 2)}});

    QTest::newRow("French customer valid") << false << fr << one << QString() << QString();
    // Direccion is filled by the defaults, so the check moves on to NIF, and "ingresos.nif"
    // matches despite its case. Narnia is also wrong but goes unreported, which shows that
    // required fields are checked before the country.
    QTest::newRow("required field first") << false << with(fr, {{u"NIF"_s, QString()}, {u"Pais"_s, u"Narnia"_s}}) << one
                                          << u"INGRESOS.Direccion\r\ningresos.nif"_s << u"NIF es obligatorio"_s;
    QTest::newRow("unknown country") << false << with(fr, {{u"Pais"_s, u"Narnia"_s}}) << one << QString()
                                     << u"El país no está definido correctamente: Narnia"_s;
    // Missing fields are gathered into one message, shown by their accented labels and separated
    // by commas.
    QTest::newRow("Spanish billing data missing")
        << false << QVariantMap{{u"Pais"_s, u"España"_s}, {u"Direccion"_s, QString()}, {u"NIF"_s, QString()}} << one << QString()
        << u"El cliente no tiene asignados los datos de facturación obligatorios: Dirección, NIF. "
           "Reasigne el cliente de nuevo al documento para recargar todos los datos"_s;
    QTest::newRow("Spanish province missing") << false << QVariantMap{{u"Pais"_s, u"España"_s}, {u"Provincia"_s, QString()}}
                                              << one << QString()
                                              << u"El cliente no tiene asignados los datos de facturación obligatorios: Provincia. "
                                                 "Reasigne el cliente de nuevo al documento para recargar todos los datos"_s;
    // The address is blank here too, but the header names a corrected document and no message is
    // expected.
    QTest::newRow("credit note without billing data")
        << false << with(fr, {{u"Direccion"_s, QString()}, {u"ID_INGRESOSRectificacion"_s, u"2600001"_s}}) << one << QString() << QString();
    QTest::newRow("no lines") << false << fr << QStringList{} << QString() << u"No hay conceptos o productos en este documento"_s;
    QTest::newRow("three rates") << false << fr << QStringList{u"bien:21"_s, u"servicio:10"_s, u":4"_s} << QString() << QString();
    // A rate of 0 on an ordinary line counts as a fourth rate beside 21, 10 and 4. The next row
    // has the same four rates, but its 0 is on a suplido line, which is left out of the count.
    QTest::newRow("four rates") << false << fr << QStringList{u"bien:21"_s, u"servicio:10"_s, u":4"_s, u"bien:0"_s} << QString()
                                << u"Hay más de 3 tipos de IVA"_s;
    QTest::newRow("disbursement without rate") << false << fr << QStringList{u"bien:21"_s, u"servicio:10"_s, u":4"_s, u"suplido:0"_s}
                                               << QString() << QString();
    // "Suplido" is recognised with a capital as well as in the lower case used above.
    QTest::newRow("disbursement with rate") << false << fr << QStringList{u"bien:21"_s, u"Suplido:21"_s} << QString()
                                            << u"No se permiten suplidos/tasas/recargos/etc con IVA"_s;
    QTest::newRow("exempt with rate") << false << with(fr, {{u"SinIVA"_s, true}}) << one << QString()
                                      << u"No pueden existir conceptos con IVA para facturas exentas"_s;
    QTest::newRow("surcharge outside 18") << false << with(fr, {{u"ConRE"_s, true}, {u"ClaveRegimen"_s, u"01"_s}}) << one << QString()
                                          << u"Recargo equivalencia no puede informarse con clave de régimen que no sea 18"_s;
    QTest::newRow("surcharge with 18") << false << with(fr, {{u"ConRE"_s, true}, {u"ClaveRegimen"_s, u"18"_s}}) << one << QString()
                                       << QString();
    // The limit itself is allowed: 3000.00 passes and one cent more is refused.
    QTest::newRow("ticket of 3000.00") << true << QVariantMap{{u"TOTAL"_s, 3000.00}} << one << QString() << QString();
    QTest::newRow("ticket of 3000.01") << true << QVariantMap{{u"TOTAL"_s, 3000.01}} << one << QString()
                                       << u"Una factura simplificada no puede superar los 3.000 €"_s;
    // 16 January is later than both the issue date and the server clock, yet only the first
    // message appears, so the issue date is compared first.
    QTest::newRow("operation after issue") << false << with(fr, {{u"FechaOperacion"_s, qv::test::wall(2026, 1, 16)}}) << one
                                           << QString() << u"La fecha de operación no puede ser mayor que la fecha de expedición"_s;
    // Moving the issue date to 1 February lets 20 January pass that first comparison, leaving the
    // clock at 15 January to refuse it.
    QTest::newRow("operation in the future")
        << false << with(fr, {{u"Fecha"_s, qv::test::wall(2026, 2, 1)}, {u"FechaOperacion"_s, qv::test::wall(2026, 1, 20)}}) << one
        << QString() << u"La fecha de operación no puede ser futura"_s;
    QTest::newRow("corrective without reason") << false << with(corrective, {{u"MotivoRectificacion"_s, QString()}}) << one
                                               << QString() << u"Debe indicar el número de factura que desea rectificar y el motivo"_s;
    QTest::newRow("corrective without date") << false << with(corrective, {{u"FechaRectificacion"_s, QVariant()}}) << one << QString()
                                             << u"Debe indicar la fecha de expedición de la factura que va a rectificar"_s;
    QTest::newRow("corrective of a future invoice")
        << false << with(corrective, {{u"FechaRectificacion"_s, qv::test::wall(2026, 1, 16)}}) << one << QString()
        << u"La fecha de expedición de la factura a rectificar no puede ser futura"_s;
    // Numbers starting with "Borr" are drafts. Borr0001 is not in the database either, but the
    // draft error is returned rather than the warning about a missing invoice.
    QTest::newRow("corrective of a draft") << false << with(corrective, {{u"ID_INGRESOSRectificacion"_s, u"Borr0001"_s}}) << one
                                           << QString() << u"No se puede rectificar un borrador"_s;
    // Passes because init() stored 2600002 as the credit note of 2600001.
    QTest::newRow("substitution with credit note") << false << with(corrective, {{u"TipoRectificativa"_s, u"S"_s}}) << one
                                                   << QString() << QString();
    // 2500009 does not exist at all, but under substitution the missing credit note is an error
    // and is returned without the warning used in the next row.
    QTest::newRow("substitution without credit note")
        << false << with(corrective, {{u"TipoRectificativa"_s, u"S"_s}, {u"ID_INGRESOSRectificacion"_s, u"2500009"_s}}) << one
        << QString() << u"No existe factura de abono previo para rectificar por sustitución"_s;
    QTest::newRow("corrected invoice missing") << false << with(corrective, {{u"ID_INGRESOSRectificacion"_s, u"2500009"_s}}) << one
                                               << QString() << u"Advertencia: No existe el número de factura a rectificar"_s;
    // The missing invoice only gives a warning, so checking goes on. S2 with a line at 21 is then
    // an error, and it is returned alone.
    QTest::newRow("warning does not hide a later error")
        << false << with(corrective, {{u"ID_INGRESOSRectificacion"_s, u"2500009"_s}, {u"CalificacionOperacion"_s, u"S2"_s}}) << one
        << QString() << u"No pueden existir conceptos con IVA para una operación de inversión de sujeto pasivo"_s;
    QTest::newRow("ticket corrective missing") << true << QVariantMap{{u"Rectificativa"_s, true}, {u"FechaRectificacion"_s, qv::test::wall(2026, 1, 2)}}
                                               << one << QString() << u"Debe indicar el número de factura a rectificar"_s;
    // T2600001 exists, but no ticket in the database refers to it as the one it corrects.
    QTest::newRow("ticket substitution without credit ticket")
        << true << QVariantMap{{u"Rectificativa"_s, true}, {u"ID_TPVRectificacion"_s, u"T2600001"_s}, {u"TipoRectificativa"_s, u"S"_s},
                               {u"FechaRectificacion"_s, qv::test::wall(2026, 1, 2)}}
        << one << QString() << u"No existe ticket de abono previo para rectificar por sustitución"_s;
    // The line has rate 0 so that the rule against taxed lines on exempt documents stays quiet and
    // the clash of S2 with SinIVA is reported.
    QTest::newRow("reverse charge exempt") << false << with(fr, {{u"CalificacionOperacion"_s, u"S2"_s}, {u"SinIVA"_s, true}})
                                           << QStringList{u"bien:0"_s} << QString()
                                           << u"No se puede marcar la operación como exenta (sin IVA) y al mismo tiempo inversión de sujeto pasivo"_s;
    QTest::newRow("not subject exempt") << false << with(fr, {{u"CalificacionOperacion"_s, u"N1"_s}, {u"SinIVA"_s, true}})
                                        << QStringList{u"bien:0"_s} << QString() << u"No puede ser exenta y no sujeta"_s;
    QTest::newRow("not subject with rate") << false << with(fr, {{u"CalificacionOperacion"_s, u"N2"_s}}) << one << QString()
                                           << u"No pueden existir conceptos con IVA para operaciones no sujetas"_s;
    QTest::newRow("exempt with a qualification") << false << with(fr, {{u"CalificacionOperacion"_s, u"S1"_s}, {u"SinIVA"_s, true}})
                                                 << QStringList{u"bien:0"_s} << QString()
                                                 << u"No se puede marcar la operación como exenta (sin IVA) y al mismo tiempo con la calificación S1"_s;
    // An exemption key does not make the document exempt by itself: SinIVA must be set and the
    // lines must carry no tax, as in the next row.
    QTest::newRow("exemption without exempt flag") << false << with(fr, {{u"OperacionExenta"_s, u"E5"_s}}) << one << QString()
                                                   << u"No se puede aplicar IVA con operaciones exentas"_s;
    QTest::newRow("exemption with exempt flag") << false << with(fr, {{u"OperacionExenta"_s, u"E5"_s}, {u"SinIVA"_s, true}})
                                                << QStringList{u"bien:0"_s} << QString() << QString();
    QTest::newRow("Spanish NIF identified") << false << QVariantMap{{u"Pais"_s, u"España"_s}} << one << QString() << QString();
    // 00000000T has a correct control letter (0 mod 23 gives T), so the refusal comes from the
    // agency's answer, returned with the name in capitals.
    QTest::newRow("Spanish NIF not identified") << false << QVariantMap{{u"Pais"_s, u"España"_s}, {u"NIF"_s, u"00000000T"_s}} << one
                                                << QString() << u"NO IDENTIFICADO\r\nCLIENTE NACIONAL SA"_s;
    // A fault from the service counts as being unable to check, not as a bad NIF, so it produces a
    // warning.
    QTest::newRow("NIF service answers with a fault")
        << false << QVariantMap{{u"Pais"_s, u"España"_s}, {u"NIF"_s, u"X1234567L"_s}} << one << QString()
        << u"Advertencia: No se ha podido comprobar el NIF: el servicio de la AEAT no responde "
           "(Codigo[4102].El XML no cumple el esquema.)"_s;
    // Two warnings are joined by CR LF and share a single "Advertencia: " at the start.
    QTest::newRow("NIF service down after a warning")
        << false << with(corrective, {{u"ID_INGRESOSRectificacion"_s, u"2500009"_s}, {u"Pais"_s, u"España"_s}, {u"NIF"_s, u"X1234567L"_s}})
        << one << QString()
        << u"Advertencia: No existe el número de factura a rectificar\r\nNo se ha podido comprobar el NIF: el servicio de la AEAT "
           "no responde (Codigo[4102].El XML no cumple el esquema.)"_s;
    // 12345678 mod 23 is 14, which calls for the letter Z, so A is wrong.
    QTest::newRow("Spanish NIF wrong") << false << QVariantMap{{u"Pais"_s, u"España"_s}, {u"NIF"_s, u"12345678A"_s}} << one
                                       << QString() << u"NIF erróneo"_s;
}

void tst_ValidarDocumento::checks()
{
    QFETCH(bool, ticket);
    QFETCH(QVariantMap, header);
    QFETCH(QStringList, lines);
    QFETCH(QString, obligatorios);
    QFETCH(QString, expected);
    // Set on every row, even when empty, before the validator is built.
    m_config.values[u"Obligatorios"_s] = obligatorios;
    TQVeriFactu vf(u"QV"_s, u"Quorvel Cloud"_s, u"2026.1"_s, &m_cert, &m_config, m_dir.path(), *m_db);
    const auto h = cabecera(ticket);
    h->append();
    // Pais, the key columns and the fields describing a correction are not given here, so they
    // stay unset unless the row supplies them.
    const QVariantMap defaults{{ticket ? u"ID_TPV"_s : u"ID_INGRESOS"_s, ticket ? u"T2600009"_s : u"Borr0009"_s},
                               {u"Nombre"_s, u"Cliente Nacional SA"_s}, {u"Direccion"_s, u"Calle Mayor 1"_s},
                               {u"CodigoPostal"_s, u"28001"_s}, {u"Ciudad"_s, u"Madrid"_s}, {u"Provincia"_s, u"Madrid"_s},
                               {u"NIF"_s, u"12345678Z"_s}, {u"SinIVA"_s, false}, {u"ConRE"_s, false},
                               {u"Rectificativa"_s, false}, {u"Fecha"_s, qv::test::wall(2026, 1, 15)}, {u"TOTAL"_s, 121.0}};
    for (auto it = defaults.cbegin(); it != defaults.cend(); ++it)
        h->fieldByName(it.key()).setValue(it.value());
    // Must come after the defaults, since the later value wins: the NIF starts as 12345678Z and a
    // row can turn it into 00000000T.
    for (auto it = header.cbegin(); it != header.cend(); ++it)
        h->fieldByName(it.key()).setValue(it.value());
    h->post();
    const auto l = lineas(lines);
    QCOMPARE(vf.ValidarDocumento(*h, *l), expected);
}

// The helpers receive the caller's own line set, so any scan must leave it on the record where it
// was. The cursor starts on the middle of three lines, where a stop at either end would show up.
// The rates 21, 10 and 4 are exactly three, so MasDeTresTipos is false, and with no suplido line
// HayCargosConImpuesto is false too.
void tst_ValidarDocumento::cursorsPutBack()
{
    TQVeriFactu vf(u"QV"_s, u"Quorvel Cloud"_s, u"2026.1"_s, &m_cert, &m_config, m_dir.path(), *m_db);
    const auto l = lineas({u"bien:21"_s, u"servicio:10"_s, u"bien:4"_s});
    l->setRecNo(2);
    QVERIFY(!verifactu::MasDeTresTipos(*l));
    QVERIFY(verifactu::HayConceptosConImpuesto(*l));
    QVERIFY(!verifactu::HayCargosConImpuesto(*l));
    QCOMPARE(l->recNo(), 2);
}

void tst_ValidarDocumento::requiredFieldsByTable()
{
    const auto h = cabecera(false);
    h->append();
    h->fieldByName(u"ID_INGRESOS"_s).setValue(u"Borr0001"_s);
    h->fieldByName(u"NIF"_s).setValue(u"B12345674"_s);
    h->post();
    // Ciudad was never set, so it is reported, while NIF is filled. The list is split by a bare
    // line feed here, where the checks() row uses CR LF.
    QCOMPARE(verifactu::CamposObligatoriosVacios(*h, u"INGRESOS.NIF\nINGRESOS.Ciudad"_s), u"Ciudad es obligatorio"_s);
    // Ciudad is still blank, but an entry for another table does not apply to this header.
    QCOMPARE(verifactu::CamposObligatoriosVacios(*h, u"GASTOS.Ciudad"_s), QString());
}

// No NIF service at all: the document may still be issued once the user accepts the warning.
void tst_ValidarDocumento::nifServiceUnreachable()
{
    // Points the NIF check at a loopback port where no service is expected, so the connection
    // fails without leaving the machine.
    qputenv("QUORVEL_TAXREGISTER_NIFCHECKHOST", "https://127.0.0.1:9");
    TQVeriFactu vf(u"QV"_s, u"Quorvel Cloud"_s, u"2026.1"_s, &m_cert, &m_config, m_dir.path(), *m_db);
    const auto h = cabecera(false);
    h->append();
    // The same values as the "Spanish NIF identified" row, which passes when the agency answers,
    // so the warning can come only from the failed connection.
    const QVariantMap values{{u"ID_INGRESOS"_s, u"Borr0009"_s}, {u"Pais"_s, u"España"_s}, {u"Nombre"_s, u"Cliente Nacional SA"_s},
                             {u"Direccion"_s, u"Calle Mayor 1"_s}, {u"CodigoPostal"_s, u"28001"_s}, {u"Ciudad"_s, u"Madrid"_s},
                             {u"Provincia"_s, u"Madrid"_s}, {u"NIF"_s, u"12345678Z"_s}, {u"SinIVA"_s, false},
                             {u"ConRE"_s, false}, {u"Rectificativa"_s, false}, {u"Fecha"_s, qv::test::wall(2026, 1, 15)},
                             {u"TOTAL"_s, 121.0}};
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        h->fieldByName(it.key()).setValue(it.value());
    h->post();
    const auto l = lineas({u"bien:21"_s});
    const QString result = vf.ValidarDocumento(*h, *l);
    // Restored before the checks below, because a failing QVERIFY2 returns from the function at
    // once and would leave later tests with the dead address.
    qputenv("QUORVEL_TAXREGISTER_NIFCHECKHOST", m_agency->baseUrl().toUtf8());
    // Only the start is compared: the text in brackets describes the network failure and may vary
    // by platform.
    QVERIFY2(result.startsWith(u"Advertencia: No se ha podido comprobar el NIF: el servicio de la AEAT no responde ("_s),
             qPrintable(result));
    // A service that cannot be reached must not be shown to the user as a customer who was not
    // identified.
    QVERIFY(!result.contains(u"NO IDENTIFICADO"_s));
}

// Builds a separate test object for each backend and adds up the failures, so the exit code is
// zero only if every run passed. The application object must exist before the first qExec(). Each
// run gets the same arguments, so a test named on the command line runs on every backend.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    int failures = 0;
    for (const QString &backend : qv::test::backends()) {
        tst_ValidarDocumento test(backend);
        failures += QTest::qExec(&test, argc, argv);
    }
    return failures;
}
#include "tst_validardocumento.moc"
