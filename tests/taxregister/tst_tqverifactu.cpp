/*
 * Checks TQVeriFactu against real databases: main runs the whole class once for each backend.
 * Before each test, and each data row, init makes a new folder with cfg.ini, a new register
 * database, the configuration and a fixed server clock, and engine() builds the object under test
 * from them. A typical test changes a sample document, calls GenerarRegistro and reads the row
 * back from RF. Several go on to turn that row into a submission record with CrearRegistroFactura,
 * recompute its fingerprint and validate the XML against the schemas.
 */
#include "taxregister/aeatformat.h"
#include "taxregister/taxregistererror.h"
#include "taxregister/tqverifactu.h"

#include "platform/data/connection.h"
#include "platform/data/databaseerror.h"
#include "platform/data/query.h"

#include "platform/data/databackend.h"
#include "baseprueba.h"
#include "taxregistertestutil.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <QUrlQuery>

using namespace Qt::StringLiterals;
using namespace verifactu;
using qv::test::MapaConfiguracion;
using qv::test::MapaDocumento;

namespace {

using Certificado = qv::test::CertificadoPrueba;
using qv::test::wall;

MapaDocumento factura(const QString &id)
{
    return qv::test::facturaPrueba(id);
}

// What xmllint says of a submission carrying these records; empty when the agency's schemas
// take it.
QString complaintsAbout(const TQVeriFactu &vf, const QList<RegistroFacturacionAltaType> &altas)
{
    // The header comes from the engine under test, so Cabecera() is validated together with the
    // records.
    RegFactuSistemaFacturacion request;
    request.Cabecera = vf.Cabecera();
    for (const RegistroFacturacionAltaType &alta : altas)
        request.RegistroFactura << RegistroFacturaType{alta};
    return qv::test::validarConEsquema(EscribirRegFactuSistemaFacturacion(request));
}

} // namespace

// Runs on SQLite and on the PostgreSQL test cluster.
class tst_TQVeriFactu : public QObject
{
    Q_OBJECT

public:
    explicit tst_TQVeriFactu(const QString &backend) : m_backendName(backend) {}

private slots:
    void init();
    void cleanup();

    void construction_data();
    void construction();
    void missingTableRefused();
    void activation_data();
    void activation();
    void installationKeyWrittenOnce();
    void missingCfgIniCreated();

    void firstRecord();
    void chainOfRecords();
    void twoInstallationsTwoChains();
    void installationsOfOneSecondTakeTheirOwnKeys();
    void insideCallersTransaction();
    void inactiveOrNoRow();
    void recipientCountry_data();
    void recipientCountry();
    void unknownCountryRefused();
    void spanishNifOfWrongLengthRefused_data();
    void spanishNifOfWrongLengthRefused();
    void correctiveWithoutDateRefused();
    void correctiveWithoutNumberRefused_data();
    void correctiveWithoutNumberRefused();
    void longInvoiceNumbers();
    void nonSubjectOperations_data();
    void nonSubjectOperations();
    void nonSubjectWithTaxRefused();
    void qualificationAndExemptionRefused_data();
    void qualificationAndExemptionRefused();
    void breakdown_data();
    void breakdown();
    void correctiveInvoices();
    void ticket();
    void summerTimeAndRebuiltFingerprint();
    void repeatedAutumnHour();
    void correctionRecord();
    void generatedRecordsValidate();

    void qrAddress();
    void pendientesAndErrorInformation();
    void onlineChecks();
    void viesWithoutAnswerRaises();
    void saveMsg();

private:
    // An empty dataFolder stands for the folder made by init. Another folder plays the part of a
    // second installation on the same database.
    std::unique_ptr<TQVeriFactu> engine(const QString &dataFolder = {});
    QVariantMap lastRecord() const;
    QVariantMap record(int id) const;
    int recordCount() const;
    void addDocument(const QString &table, const QString &id, const QString &corrected, bool corrective);

    QString m_backendName;
    // cleanup releases these three in reverse order: the connection before the backend it came
    // from, and the folder last.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<qv::test::DataBackend> m_backend;
    std::unique_ptr<qv::data::Connection> m_db;
    // The engine holds a pointer to this object, so a change made after engine() is seen by calls
    // that read the configuration again, such as VeriFactuActivado. The NIF and the tax label are
    // set before engine() in the tests that vary them.
    MapaConfiguracion m_config;
    Certificado m_cert;
    QDateTime m_now;
    // Collects the texts the engine would show to the user. Tests check that it is empty, or that
    // it holds exactly the expected message.
    QStringList m_messages;
};

void tst_TQVeriFactu::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QFile cfg(m_dir->filePath(u"cfg.ini"_s));
    QVERIFY(cfg.open(QIODevice::WriteOnly));
    // There is a Server section but no Instalacion key, so the first engine has to make one. The
    // Database line is there to be found again afterwards, see installationKeyWrittenOnce.
    cfg.write("[Server]\r\nDatabase=quorvel\r\n");
    cfg.close();
    QV_REQUIRE_BACKEND(m_backendName);
    m_backend = std::make_unique<qv::test::DataBackend>(m_backendName);
    m_db = m_backend->connect();
    qv::test::crearBaseRegistro(*m_db);
    // The lambda reads m_now when the clock is asked, not when it is installed. A test therefore
    // moves server time by assigning m_now, even after the engine is built.
    m_db->setServerClock([this] { return m_now; });
    // The hyphen in B-12345674 does not reach the register: records and installation numbers carry
    // B12345674. The activation date lies before m_now, so GenerarRegistro writes records unless a
    // test changes the mode or the date.
    m_config.values = {{u"Nombre"_s, u"Empresa de Prueba SL"_s}, {u"NIF"_s, u"B-12345674"_s}, {u"EtiquetaIVA"_s, u"IVA"_s},
                       {u"RRSIF"_s, u"VERI*FACTU"_s}, {u"VeriFactuActivo"_s, u"2026-01-01 00:00:00"_s}};
    m_now = wall(2026, 1, 15, 10, 30, 5);
    m_messages.clear();
}

void tst_TQVeriFactu::cleanup()
{
    m_db.reset();
    m_backend.reset();
    m_dir.reset();
}

std::unique_ptr<TQVeriFactu> tst_TQVeriFactu::engine(const QString &dataFolder)
{
    Entorno entorno;
    entorno.mostrarMensaje = [this](const QString &text) { m_messages << text; };
    // This is the computer's clock, a year behind the server clock in m_now, so a test can tell
    // which of the two was used. The installation key is made from it: read as UTC, the date gives
    // 20103 days or 1736899200 seconds since 1970, and 10:10:05 adds 36605, hence E1736935805.
    entorno.horaLocal = [] { return QDateTime(QDate(2025, 1, 15), QTime(10, 10, 5)); };
    // The certificate and the configuration are passed by address and the connection by reference,
    // and the message lambda captures this. An engine must therefore go before cleanup runs, which
    // holds as long as tests keep it in a local variable.
    return std::make_unique<TQVeriFactu>(u"QV"_s, u"Quorvel Cloud"_s, u"2026.1"_s, &m_cert, &m_config,
                                         dataFolder.isEmpty() ? m_dir->path() : dataFolder, *m_db, entorno);
}

// Copies one row of RF into a map keyed by column name. An id without a row gives an empty map, in
// which each lookup is a null QVariant.
QVariantMap tst_TQVeriFactu::record(int id) const
{
    qv::data::Query query(m_db.get());
    query.setSQL(u"SELECT * FROM RF WHERE ID_RF = :id"_s);
    query.setParam(u"id"_s, id);
    query.open();
    QVariantMap row;
    if (!query.eof())
        for (const QString &name : query.fieldNames())
            row.insert(name, query.value(name));
    return row;
}

QVariantMap tst_TQVeriFactu::lastRecord() const
{
    // Relies on ID_RF growing with each insert. Several tests also ask for record(1), record(2)
    // and so on directly, which works because each test starts with a new database.
    return record(m_db->selectValue(u"SELECT MAX(ID_RF) FROM RF"_s).toInt());
}

void tst_TQVeriFactu::addDocument(const QString &table, const QString &id, const QString &corrected, bool corrective)
{
    // A bound parameter cannot stand for a table or column name, so the table is put in as text
    // and only the values are bound. The marker occurs three times: INGRESOS gives the table,
    // ID_INGRESOS and ID_INGRESOSRectificacion. An empty corrected number is stored as NULL,
    // meaning that the document corrects nothing.
    m_db->execSQL(u"INSERT INTO %1 (ID_%1, ID_%1Rectificacion, Rectificativa) VALUES (:id, :corrected, :corrective)"_s.arg(table),
                  {{u"id"_s, id}, {u"corrected"_s, corrected.isEmpty() ? QVariant() : QVariant(corrected)},
                   {u"corrective"_s, corrective}});
}

int tst_TQVeriFactu::recordCount() const
{
    return m_db->selectValue(u"SELECT COUNT(*) FROM RF"_s).toInt();
}

void tst_TQVeriFactu::construction_data()
{
    QTest::addColumn<QString>("nif");
    QTest::addColumn<QString>("etiqueta");
    QTest::addColumn<QString>("obligado");
    QTest::addColumn<QString>("representante");
    QTest::addColumn<QString>("impuesto");
    QTest::addColumn<int>("exenciones");
    // B00000000 is the producer's NIF. It is entered as the representative unless the taxpayer is
    // the producer itself, as in the next row, where no representative is expected.
    QTest::newRow("company with producer as representative") << u"B12345674"_s << u"IVA"_s << u"B12345674"_s << u"B00000000"_s << u"1"_s << 6;
    QTest::newRow("the producer itself") << u"B00000000"_s << u"IVA"_s << u"B00000000"_s << QString() << u"1"_s << 6;
    QTest::newRow("empty NIF") << QString() << u"IVA"_s << QString() << u"B00000000"_s << u"1"_s << 6;
    // The tax label is matched without regard to case or surrounding blanks. IVA, VAT, TVA and
    // MwSt give code 1, IPSI gives 2, IGIC gives 3 and the other labels tried here give 5. IGIC
    // also has 8 exemptions to choose from instead of 6.
    QTest::newRow("IGIC any case") << u"B12345674"_s << u"igic"_s << u"B12345674"_s << u"B00000000"_s << u"3"_s << 8;
    QTest::newRow("IPSI") << u"B12345674"_s << u"Ipsi"_s << u"B12345674"_s << u"B00000000"_s << u"2"_s << 6;
    QTest::newRow("VAT, offered in English") << u"B12345674"_s << u"VAT"_s << u"B12345674"_s << u"B00000000"_s << u"1"_s << 6;
    QTest::newRow("TVA") << u"B12345674"_s << u"TVA"_s << u"B12345674"_s << u"B00000000"_s << u"1"_s << 6;
    QTest::newRow("MwSt") << u"B12345674"_s << u"MwSt"_s << u"B12345674"_s << u"B00000000"_s << u"1"_s << 6;
    QTest::newRow("IVA with a trailing blank") << u"B12345674"_s << u"IVA "_s << u"B12345674"_s << u"B00000000"_s << u"1"_s << 6;
    QTest::newRow("IGIC between blanks") << u"B12345674"_s << u" igic "_s << u"B12345674"_s << u"B00000000"_s << u"3"_s << 8;
    QTest::newRow("ITE is no VAT") << u"B12345674"_s << u"ITE"_s << u"B12345674"_s << u"B00000000"_s << u"5"_s << 6;
    // Separators go first and the cut comes after: b-12.345.674-99 becomes B1234567499, and its
    // first nine characters are B12345674. Cutting first would leave only b-12.345.
    QTest::newRow("other tax, long NIF cut") << u"b-12.345.674-99"_s << u"Otro"_s << u"B12345674"_s << u"B00000000"_s << u"5"_s << 6;
}

void tst_TQVeriFactu::construction()
{
    QFETCH(QString, nif);
    QFETCH(QString, etiqueta);
    QFETCH(QString, obligado);
    QFETCH(QString, representante);
    QFETCH(QString, impuesto);
    QFETCH(int, exenciones);
    // The configuration is changed before engine(), because the constructor already derives the
    // NIF, the name and the tax code from it.
    m_config.values[u"NIF"_s] = nif;
    m_config.values[u"EtiquetaIVA"_s] = etiqueta;
    // Ten characters more than the 120 that the engine keeps of the name.
    m_config.values[u"Nombre"_s] = QString(130, u'N');
    const auto vf = engine();
    QCOMPARE(vf->ObligadoEmisionNIF, obligado);
    QCOMPARE(vf->ObligadoEmisionNombreRazon.size(), 120);
    QCOMPARE(vf->RepresentanteNIF, representante);
    QCOMPARE(vf->RepresentanteNombreRazon.isEmpty(), representante.isEmpty());
    QCOMPARE(vf->Cabecera().Representante.has_value(), !representante.isEmpty());
    QCOMPARE(vf->Impuesto(), impuesto);
    QCOMPARE(vf->FDTableL10OperacionExenta.count(), exenciones);
    // The list of regime keys depends on the tax as well: 18 entries under IGIC and 17 under the
    // others.
    QCOMPARE(vf->FDTableL8ClaveRegimen().count(), impuesto == u"3"_s ? 18 : 17);
    QCOMPARE(vf->FDTablePaises.size(), 245);
    QCOMPARE(vf->FDTableErroresAEAT.size(), 234);
    QCOMPARE(vf->MaxIVAs(), 3);
    QCOMPARE(vf->SegundosEspera, 0);
    // Today's date follows the server clock of 2026. The computer's clock in engine() says 2025
    // and would fail here.
    QCOMPARE(vf->FechaHoy.toString(Qt::ISODate), m_now.toString(Qt::ISODate));
    QVERIFY(vf->URLEndPoint().endsWith(u"/wlpl/TIKE-CONT/ws/SistemaFacturacion/VerifactuSOAP"_s));
    QVERIFY(vf->URLEndPointQR().endsWith(u"/wlpl/TIKE-CONT/ValidarQR"_s));
    const SistemaInformaticoType &si = *vf->pSistemaInformatico;
    QCOMPARE(si.NIF.value(), u"B00000000"_s);
    QCOMPARE(si.IdSistemaInformatico, u"QV"_s);
    QCOMPARE(si.NombreSistemaInformatico, u"Quorvel Cloud"_s);
    QCOMPARE(si.Version, u"2026.1"_s);
    // The installation number is the taxpayer's NIF, the system id QV and the key from cfg.ini,
    // joined without separators. With an empty NIF it simply starts with QV.
    QCOMPARE(si.NumeroInstalacion, obligado + u"QVE1736935805"_s);
    // Joining the three flags checks them in one comparison: S for the first two and N for the
    // last.
    QCOMPARE(si.TipoUsoPosibleSoloVerifactu + si.TipoUsoPosibleMultiOT + si.IndicadorMultiplesOT, u"SSN"_s);
    QVERIFY(!si.IDOtro);
    QStringList list;
    vf->Paises(list);
    QCOMPARE(list.size(), 245);
    // The same list is passed again with 245 names in it. The exact size of 26 shows that each
    // call replaces the contents instead of adding to them.
    vf->PaisesEU(list);
    QCOMPARE(list.size(), 26);
    vf->PaisesEXPORT(list);
    QCOMPARE(list.size(), 218);
    QVERIFY(vf->ValidarPais(u"AW"_s));
    // Country codes are matched by exact case, unlike the country names of documents, see
    // recipientCountry_data.
    QVERIFY(!vf->ValidarPais(u"aw"_s));
}

void tst_TQVeriFactu::missingTableRefused()
{
    // The constructor loads its tables from the database, so a missing one shows up when the
    // engine is built and not at the first invoice.
    m_db->execSQL(u"DROP TABLE PAISES"_s);
    QVERIFY_THROWS_EXCEPTION(qv::data::DatabaseError, engine());
}

void tst_TQVeriFactu::activation_data()
{
    QTest::addColumn<QString>("rrsif");
    QTest::addColumn<QVariant>("activo");
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<bool>("active");
    QTest::newRow("one minute before") << u"VERI*FACTU"_s << QVariant(u"2026-02-01 09:00:00"_s) << wall(2026, 2, 1, 8, 59) << false;
    QTest::newRow("one minute after") << u"VERI*FACTU"_s << QVariant(u"2026-02-01 09:00:00"_s) << wall(2026, 2, 1, 9, 1) << true;
    // The start instant itself counts as active, so the comparison must include equality.
    QTest::newRow("at the instant") << u"VERI*FACTU"_s << QVariant(u"2026-02-01 09:00:00"_s) << wall(2026, 2, 1, 9, 0) << true;
    // The mode must be spelled exactly VERI*FACTU; a similar word leaves the register off even
    // after the date has passed.
    QTest::newRow("other mode") << u"verifactu"_s << QVariant(u"2026-02-01 09:00:00"_s) << wall(2027, 1, 1) << false;
    QTest::newRow("no mode") << QString() << QVariant(u"2026-02-01 09:00:00"_s) << wall(2027, 1, 1) << false;
    QTest::newRow("never") << u"VERI*FACTU"_s << QVariant() << wall(2027, 1, 1) << false;
    // 1899-12-30 is day zero of the OLE and Delphi date types. It means that no date was set, so
    // it must not pass as a start date long gone.
    QTest::newRow("zero date") << u"VERI*FACTU"_s << QVariant(u"1899-12-30 00:00:00"_s) << wall(2027, 1, 1) << false;
}

void tst_TQVeriFactu::activation()
{
    QFETCH(QString, rrsif);
    QFETCH(QVariant, activo);
    QFETCH(QDateTime, now);
    QFETCH(bool, active);
    // The engine is built while the settings are still active and the case is applied afterwards.
    // VeriFactuActivado must therefore read the configuration and the clock on each call and not
    // keep what the constructor saw.
    const auto vf = engine();
    m_config.values[u"RRSIF"_s] = rrsif;
    m_config.values[u"VeriFactuActivo"_s] = activo;
    m_now = now;
    QCOMPARE(vf->VeriFactuActivado(), active);
}

void tst_TQVeriFactu::installationKeyWrittenOnce()
{
    const auto vf = engine();
    const QString first = vf->ObtenerIdInstalacion();
    QCOMPARE(first, u"B12345674QVE1736935805"_s);
    QFile cfg(m_dir->filePath(u"cfg.ini"_s));
    QVERIFY(cfg.open(QIODevice::ReadOnly));
    const QByteArray text = cfg.readAll();
    // The constructor has already needed the key, and ObtenerIdInstalacion asked for it again. One
    // single entry shows that the second request read the key instead of writing another.
    QCOMPARE(text.count("Instalacion=E1736935805"), 1);
    // Adding the key must leave the other settings in the file alone.
    QVERIFY(text.contains("Database=quorvel"));
    cfg.close();
    // A later start, at another time, keeps the key.
    Entorno later;
    // A key made from this clock would be a different number, so equal keys below prove that the
    // stored one was read.
    later.horaLocal = [] { return QDateTime(QDate(2030, 6, 1), QTime(12, 0)); };
    TQVeriFactu second(u"QV"_s, u"Quorvel Cloud"_s, u"2026.1"_s, &m_cert, &m_config, m_dir->path(), *m_db, later);
    QCOMPARE(second.ObtenerIdInstalacion(), first);
    QCOMPARE(second.pSistemaInformatico->NumeroInstalacion, first);
    QVERIFY(m_messages.isEmpty());
}

void tst_TQVeriFactu::missingCfgIniCreated()
{
    QTemporaryDir other;
    // The folder exists but is empty. The engine reports the missing file once, creates it with a
    // key and still comes up usable.
    const auto vf = engine(other.path());
    QCOMPARE(m_messages, QStringList{u"Error de instalación: No se encuentra fichero de inicio"_s});
    QCOMPARE(vf->pSistemaInformatico->NumeroInstalacion, u"B12345674QVE1736935805"_s);
    QFile cfg(other.filePath(u"cfg.ini"_s));
    QVERIFY(cfg.open(QIODevice::ReadOnly));
    QVERIFY(cfg.readAll().contains("Instalacion=E1736935805"));
    QCOMPARE(vf->ObtenerIdInstalacion(), u"B12345674QVE1736935805"_s);
    // By now the file exists, so asking for the key again adds no second message.
    QCOMPARE(m_messages.size(), 1);
}

void tst_TQVeriFactu::firstRecord()
{
    const auto vf = engine();
    // The second argument is true for a ticket, see ticket(), and the third is the Subsanacion
    // mark, see correctionRecord(). An ordinary invoice leaves the mark empty.
    QVERIFY(vf->GenerarRegistro(factura(u"2600001"_s), false, QString(), QString(), 0));
    // Pendientes is the engine's own counter, updated by GenerarRegistro. ObtenerPendientes at the
    // end of this test must agree with it.
    QCOMPARE(vf->Pendientes, 1);
    const QVariantMap rf = lastRecord();
    QCOMPARE(rf.value(u"NumSerieFactura"_s).toString(), u"2600001"_s);
    QCOMPARE(rf.value(u"NIFEmisor"_s).toString(), u"B12345674"_s);
    QCOMPARE(rf.value(u"FechaGeneracion"_s).toDateTime(), wall(2026, 1, 15, 10, 30, 5));
    QCOMPARE(rf.value(u"FechaExpedicionFactura"_s).toDateTime(), wall(2026, 1, 15));
    QCOMPARE(rf.value(u"TipoFactura"_s).toString(), u"F1"_s);
    // The sample document holds the NIF as a-12345674. For a Spanish recipient it is stored
    // without separators and in capitals.
    QCOMPARE(rf.value(u"DestinatarioNIF"_s).toString(), u"A12345674"_s);
    QCOMPARE(rf.value(u"DestinatarioTipo"_s).toString(), u"02"_s);
    QCOMPARE(rf.value(u"DestinatarioPais"_s).toString(), u"ES"_s);
    QCOMPARE(rf.value(u"DescripcionOperacion"_s).toString(), u"VENTAS F1"_s);
    QCOMPARE(rf.value(u"CuotaTotal"_s).toDouble(), 21.0);
    QCOMPARE(rf.value(u"ImporteTotal"_s).toDouble(), 121.0);
    // The first record of a chain has no predecessor: an empty fingerprint and a NULL date.
    QCOMPARE(rf.value(u"EncaHuella"_s).toString(), QString());
    QVERIFY(rf.value(u"EncaFechaExpedicionFactura"_s).isNull());
    QCOMPARE(rf.value(u"SISoftwareInstalacion"_s).toString(), u"B12345674QVE1736935805"_s);
    QCOMPARE(rf.value(u"SIRazon"_s).toString(), u"MORVANE INGENIERIA INFORMATICA SL"_s);
    QVERIFY(rf.value(u"EstadoAEAT"_s).isNull());
    // The text that is hashed, field by field in this fixed order. Dates are written day first,
    // amounts with two decimals, and Huella= stays in place without a value when there is no
    // earlier record. Any change of order or format gives another fingerprint.
    const QString text = u"IDEmisorFactura=B12345674&NumSerieFactura=2600001&FechaExpedicionFactura=15-01-2026&TipoFactura=F1"
                         "&CuotaTotal=21.00&ImporteTotal=121.00&Huella=&FechaHoraHusoGenRegistro=2026-01-15T10:30:05+01:00"_s;
    // The expected hash comes from a test helper and not from the engine's own hashing, so both
    // would have to be wrong in the same way to agree.
    QCOMPARE(rf.value(u"Huella"_s).toString(), qv::test::sha256Python(text));
    QCOMPARE(vf->ObtenerPendientes(), 1);
}

void tst_TQVeriFactu::chainOfRecords()
{
    const auto vf = engine();
    QVERIFY(vf->GenerarRegistro(factura(u"2600001"_s), false, QString(), QString(), 0));
    const QVariantMap first = lastRecord();
    // 65 seconds take the clock from 10:30:05 to 10:31:10, the time expected in the hashed text
    // below.
    m_now = m_now.addSecs(65);
    MapaDocumento second = factura(u"2600002"_s);
    // The invoice is dated a day after the record is made. The two dates are separate: one goes
    // into FechaExpedicionFactura, the other into FechaHoraHusoGenRegistro.
    second.values[u"Fecha"_s] = QDate(2026, 1, 16);
    second.values[u"BaseImponible1"_s] = 1234.5;
    // 21 percent of 1234.5 is 259.245, and the total is 1493.745. Both end in a half cent that has
    // no exact binary form, yet the text must show 259.25 and 1493.75, so the rounding must not
    // depend on the binary error.
    second.values[u"TotalIVA1"_s] = 259.245;
    QVERIFY(vf->GenerarRegistro(second, false, QString(), QString(), 0));
    const QVariantMap rf = lastRecord();
    // The link consists of the earlier record's fingerprint, number and issue date, and the
    // fingerprint also enters the new hash. Changing an earlier record would break each one after
    // it.
    QCOMPARE(rf.value(u"EncaHuella"_s).toString(), first.value(u"Huella"_s).toString());
    QCOMPARE(rf.value(u"EncaNumSerieFactura"_s).toString(), u"2600001"_s);
    QCOMPARE(rf.value(u"EncaFechaExpedicionFactura"_s).toDateTime(), wall(2026, 1, 15));
    const QString text = u"IDEmisorFactura=B12345674&NumSerieFactura=2600002&FechaExpedicionFactura=16-01-2026&TipoFactura=F1"
                         "&CuotaTotal=259.25&ImporteTotal=1493.75&Huella="_s + first.value(u"Huella"_s).toString()
                       + u"&FechaHoraHusoGenRegistro=2026-01-15T10:31:10+01:00"_s;
    QCOMPARE(rf.value(u"Huella"_s).toString(), qv::test::sha256Python(text));
    QCOMPARE(vf->ObtenerPendientes(), 2);
}

// Two data folders first started in the same second: the second installation takes the next
// free second's key, and a key with records on the database is never taken again.
void tst_TQVeriFactu::installationsOfOneSecondTakeTheirOwnKeys()
{
    // Plants a record under the key ending in 806 that belongs to none of the folders below, so
    // only the database can tell that this key is taken.
    m_db->execSQL(u"INSERT INTO RF (NumSerieFactura, SISoftwareInstalacion) VALUES ('X1', 'B12345674QVE1736935806')"_s);
    QTemporaryDir second, third;
    for (const QTemporaryDir *dir : {&second, &third}) {
        // An empty cfg.ini is enough to avoid the missing-file message, which the last check of
        // this test would otherwise find.
        QFile cfg(dir->filePath(u"cfg.ini"_s));
        QVERIFY(cfg.open(QIODevice::WriteOnly));
        cfg.close();
    }
    // The order of these three lines decides the keys. All start from 805: a takes it, b finds 805
    // held by a and 806 used in RF and takes 807, and c goes on to 808. At this point a has no
    // records, so a key counts as taken before its first invoice.
    const auto a = engine();
    const auto b = engine(second.path());
    const auto c = engine(third.path());
    QCOMPARE(a->pSistemaInformatico->NumeroInstalacion, u"B12345674QVE1736935805"_s);
    QCOMPARE(b->pSistemaInformatico->NumeroInstalacion, u"B12345674QVE1736935807"_s);
    QCOMPARE(c->pSistemaInformatico->NumeroInstalacion, u"B12345674QVE1736935808"_s);
    // A new engine on the second folder must read 807 back from cfg.ini instead of searching for a
    // free key again.
    QCOMPARE(engine(second.path())->ObtenerIdInstalacion(), u"B12345674QVE1736935807"_s);
    QVERIFY(m_messages.isEmpty());
}

void tst_TQVeriFactu::twoInstallationsTwoChains()
{
    QTemporaryDir otherFolder;
    QFile cfg(otherFolder.filePath(u"cfg.ini"_s));
    QVERIFY(cfg.open(QIODevice::WriteOnly));
    // A key already in the file, different from the one that a will make, so the two engines are
    // separate installations.
    cfg.write("[Server]\r\nInstalacion=E1700000000\r\n");
    cfg.close();
    const auto a = engine();
    const auto b = engine(otherFolder.path());
    QVERIFY(a->pSistemaInformatico->NumeroInstalacion != b->pSistemaInformatico->NumeroInstalacion);
    // The records are written in turn, which gives ids 1 and 3 to a and ids 2 and 4 to b. Linking
    // to the newest row of the table instead of the newest of the installation would join A2 to
    // B1.
    QVERIFY(a->GenerarRegistro(factura(u"A1"_s), false, QString(), QString(), 0));
    QVERIFY(b->GenerarRegistro(factura(u"B1"_s), false, QString(), QString(), 0));
    QVERIFY(a->GenerarRegistro(factura(u"A2"_s), false, QString(), QString(), 0));
    QVERIFY(b->GenerarRegistro(factura(u"B2"_s), false, QString(), QString(), 0));
    // B1 is the second row of the table but the first of its installation, so it has no
    // predecessor.
    QCOMPARE(record(2).value(u"EncaHuella"_s).toString(), QString());
    QCOMPARE(record(3).value(u"EncaHuella"_s).toString(), record(1).value(u"Huella"_s).toString());
    QCOMPARE(record(3).value(u"EncaNumSerieFactura"_s).toString(), u"A1"_s);
    QCOMPARE(record(4).value(u"EncaHuella"_s).toString(), record(2).value(u"Huella"_s).toString());
    QCOMPARE(record(4).value(u"EncaNumSerieFactura"_s).toString(), u"B1"_s);
}

void tst_TQVeriFactu::insideCallersTransaction()
{
    const auto vf = engine();
    // The caller owns the transaction. GenerarRegistro must neither commit nor end it, since the
    // rollback below has to remove the record together with the caller's other work.
    m_db->startTransaction();
    QVERIFY(vf->GenerarRegistro(factura(u"2600001"_s), false, QString(), QString(), 0));
    QCOMPARE(recordCount(), 1);
    m_db->rollback();
    QCOMPARE(recordCount(), 0);

    m_db->startTransaction();
    MapaDocumento bad = factura(u"2600001"_s);
    // This is text where a date belongs. It must raise an error instead of recording an empty or
    // guessed date.
    bad.values[u"Fecha"_s] = u"no es una fecha"_s;
    try {
        vf->GenerarRegistro(bad, false, QString(), QString(), 0);
        QFAIL("a document without a date made a record");
    } catch (const TaxRegisterError &e) {
        QCOMPARE(e.message(), u"Fecha inválida"_s);
    }
    // The failed call leaves the transaction open, and ending it remains the caller's task.
    m_db->rollback();
    QCOMPARE(recordCount(), 0);
}

void tst_TQVeriFactu::inactiveOrNoRow()
{
    const auto vf = engine();
    MapaDocumento doc = factura(u"2600001"_s);
    // A document positioned past its last row has nothing to record. That gives false and no
    // exception, the same as a register that is switched off.
    doc.end = true;
    QVERIFY(!vf->GenerarRegistro(doc, false, QString(), QString(), 0));
    // The engine already exists, so this also shows that GenerarRegistro checks the mode on each
    // call.
    m_config.values[u"RRSIF"_s] = u"NO VERI*FACTU"_s;
    QVERIFY(!vf->GenerarRegistro(factura(u"2600001"_s), false, QString(), QString(), 0));
    QCOMPARE(recordCount(), 0);
    QCOMPARE(vf->Pendientes, 0);
}

void tst_TQVeriFactu::recipientCountry_data()
{
    QTest::addColumn<QString>("pais");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("tipo");
    QTest::addColumn<QString>("nif");
    // No country means Spain. Recipients in Spain get type 02 and a cleaned NIF: a-12345674
    // becomes A12345674.
    QTest::newRow("empty is Spain") << QString() << u"ES"_s << u"02"_s << u"A12345674"_s;
    QTest::newRow("Spain") << u"España"_s << u"ES"_s << u"02"_s << u"A12345674"_s;
    // Outside Spain the number is kept as typed, with its hyphen and small letter. The type
    // depends on the country: 04 for France, 06 for the United States.
    QTest::newRow("France keeps NIF as typed") << u"Francia"_s << u"FR"_s << u"04"_s << u"a-12345674"_s;
    QTest::newRow("United States") << u"Estados Unidos"_s << u"US"_s << u"06"_s << u"a-12345674"_s;
    // The name is looked up without regard to case or surrounding blanks, including the ñ in
    // España.
    QTest::newRow("upper case") << u"FRANCIA"_s << u"FR"_s << u"04"_s << u"a-12345674"_s;
    QTest::newRow("trailing blank") << u"Francia "_s << u"FR"_s << u"04"_s << u"a-12345674"_s;
    QTest::newRow("blanks and lower case") << u" españa "_s << u"ES"_s << u"02"_s << u"A12345674"_s;
}

void tst_TQVeriFactu::recipientCountry()
{
    QFETCH(QString, pais);
    QFETCH(QString, code);
    QFETCH(QString, tipo);
    QFETCH(QString, nif);
    const auto vf = engine();
    MapaDocumento doc = factura(u"2600001"_s);
    doc.values[u"Pais"_s] = pais;
    QVERIFY(vf->GenerarRegistro(doc, false, QString(), QString(), 0));
    const QVariantMap rf = lastRecord();
    QCOMPARE(rf.value(u"DestinatarioPais"_s).toString(), code);
    QCOMPARE(rf.value(u"DestinatarioTipo"_s).toString(), tipo);
    QCOMPARE(rf.value(u"DestinatarioNIF"_s).toString(), nif);
}

void tst_TQVeriFactu::unknownCountryRefused()
{
    const auto vf = engine();
    MapaDocumento doc = factura(u"2600001"_s);
    doc.values[u"Pais"_s] = u"Atlántida"_s;
    try {
        vf->GenerarRegistro(doc, false, QString(), QString(), 0);
        QFAIL("a country outside the table was taken");
    } catch (const TaxRegisterError &e) {
        // The message must name both the country and the invoice, so that the user can find the
        // document to mend.
        QVERIFY(e.message().contains(u"\"Atlántida\""_s));
        QVERIFY(e.message().contains(u"2600001"_s));
    }
    // The refusal comes before anything is stored or counted: no row and no pending record.
    QCOMPARE(recordCount(), 0);
    QCOMPARE(vf->Pendientes, 0);
}

void tst_TQVeriFactu::spanishNifOfWrongLengthRefused_data()
{
    QTest::addColumn<QString>("nif");
    QTest::addColumn<bool>("refused");
    // A Spanish NIF must have nine characters once the separators are gone. 1234567Z has eight and
    // ES12345678Z has eleven, while 12.345.678-z becomes 12345678Z and passes.
    QTest::newRow("eight characters") << u"1234567Z"_s << true;
    QTest::newRow("country prefix") << u"ES12345678Z"_s << true;
    QTest::newRow("nine after separators") << u"12.345.678-z"_s << false;
    // An absent NIF is allowed, as opposed to one of the wrong length.
    QTest::newRow("none: unidentified recipient") << QString() << false;
}

void tst_TQVeriFactu::spanishNifOfWrongLengthRefused()
{
    QFETCH(QString, nif);
    QFETCH(bool, refused);
    const auto vf = engine();
    MapaDocumento doc = factura(u"2600001"_s);
    doc.values[u"NIF"_s] = nif;
    if (!refused) {
        QVERIFY(vf->GenerarRegistro(doc, false, QString(), QString(), 0));
        // For an accepted NIF a stored row is not enough: the record must also pass the schemas,
        // above all the one without any NIF.
        const QString complaints = complaintsAbout(*vf, {vf->CrearRegistroFactura(lastRecord())});
        QVERIFY2(complaints.isEmpty(), qPrintable(complaints));
        return;
    }
    try {
        vf->GenerarRegistro(doc, false, QString(), QString(), 0);
        QFAIL("a Spanish NIF the agency cannot take was recorded");
    } catch (const TaxRegisterError &e) {
        QVERIFY(e.message().contains(nif));
        QVERIFY(e.message().contains(u"2600001"_s));
    }
    QCOMPARE(recordCount(), 0);
    QCOMPARE(vf->Pendientes, 0);
}

void tst_TQVeriFactu::correctiveWithoutDateRefused()
{
    // The corrected invoice exists, so the missing date is the only reason left for a refusal.
    addDocument(u"INGRESOS"_s, u"2600001"_s, QString(), false);
    const auto vf = engine();
    MapaDocumento doc = factura(u"2600002"_s);
    doc.values[u"Rectificativa"_s] = true;
    doc.values[u"ID_INGRESOSRectificacion"_s] = u"2600001"_s;
    doc.values[u"TipoRectificativa"_s] = u"I"_s;
    // A NULL and an empty string both mean that no date was given.
    for (const QVariant &none : {QVariant(), QVariant(QString())}) {
        doc.values[u"FechaRectificacion"_s] = none;
        QVERIFY_THROWS_EXCEPTION(TaxRegisterError, vf->GenerarRegistro(doc, false, QString(), QString(), 0));
    }
    QCOMPARE(recordCount(), 0);
    // The same document is accepted once the date is there, which proves that nothing else in it
    // caused the refusals above.
    doc.values[u"FechaRectificacion"_s] = QDate(2026, 1, 2);
    QVERIFY(vf->GenerarRegistro(doc, false, QString(), QString(), 0));
    const RegistroFacturacionAltaType alta = vf->CrearRegistroFactura(lastRecord());
    QCOMPARE(alta.FacturasRectificadas->first().FechaExpedicionFactura, u"02-01-2026"_s);
}

void tst_TQVeriFactu::correctiveWithoutNumberRefused_data()
{
    QTest::addColumn<bool>("ticket");
    QTest::addColumn<QVariant>("corrected");
    QTest::newRow("invoice, no number") << false << QVariant();
    QTest::newRow("invoice, empty number") << false << QVariant(QString());
    // Blanks count as no number, so the value must be trimmed before it is tested.
    QTest::newRow("invoice, blanks") << false << QVariant(u"  "_s);
    QTest::newRow("ticket, no number") << true << QVariant();
}

// The agency refuses a corrective record without the kind of correction, which only the
// corrected invoice gives it: it is refused when issued, naming the invoice.
void tst_TQVeriFactu::correctiveWithoutNumberRefused()
{
    QFETCH(bool, ticket);
    QFETCH(QVariant, corrected);
    const auto vf = engine();
    MapaDocumento doc = factura(u"2600002"_s);
    // A ticket is identified by ID_TPV and has no ID_INGRESOS. The name of the column for the
    // corrected document follows the same pattern, which is why it is chosen by the ticket flag
    // below.
    if (ticket) {
        doc.values.remove(u"ID_INGRESOS"_s);
        doc.values[u"ID_TPV"_s] = u"2600002"_s;
    }
    doc.values[u"Rectificativa"_s] = true;
    doc.values[ticket ? u"ID_TPVRectificacion"_s : u"ID_INGRESOSRectificacion"_s] = corrected;
    doc.values[u"FechaRectificacion"_s] = QDate(2026, 1, 2);
    doc.values[u"TipoRectificativa"_s] = u"I"_s;
    try {
        vf->GenerarRegistro(doc, ticket, QString(), QString(), 0);
        QFAIL("a corrective invoice without the corrected one was recorded");
    } catch (const TaxRegisterError &e) {
        // 2600002 is the number of the corrective document itself, as the corrected one is just
        // what is missing.
        QVERIFY2(e.message().contains(u"2600002"_s), qPrintable(e.message()));
        QVERIFY2(e.message().contains(u"no indica el número de la factura que rectifica"_s), qPrintable(e.message()));
    }
    QCOMPARE(recordCount(), 0);
    QCOMPARE(vf->Pendientes, 0);
}

// Document keys are up to 50 characters: the register stores them on both databases and the
// agency's schema takes them.
void tst_TQVeriFactu::longInvoiceNumbers()
{
    // The prefix has 23 characters, so 27 digits bring it to 50. The other number has 28 and 22.
    const QString corrected = u"FACTURA-SERIE-ORIGINAL-"_s + QString(27, u'1');
    const QString id = u"FACTURA-SERIE-RECTIFICATIVA-"_s + QString(22, u'2');
    QCOMPARE(id.size(), 50);
    addDocument(u"INGRESOS"_s, corrected, QString(), false);
    const auto vf = engine();
    QVERIFY(vf->GenerarRegistro(factura(corrected), false, QString(), QString(), 0));
    MapaDocumento doc = factura(id);
    doc.values[u"Rectificativa"_s] = true;
    doc.values[u"ID_INGRESOSRectificacion"_s] = corrected;
    doc.values[u"FechaRectificacion"_s] = QDate(2026, 1, 2);
    doc.values[u"TipoRectificativa"_s] = u"I"_s;
    // Gives the second record a later time than the one it links to.
    m_now = m_now.addSecs(1);
    QVERIFY(vf->GenerarRegistro(doc, false, QString(), QString(), 0));
    const QVariantMap rf = lastRecord();
    // Numbers of 50 characters must fit three columns: the invoice itself, the one it corrects and
    // the one before it in the chain. Here the last two are the same invoice.
    QCOMPARE(rf.value(u"NumSerieFactura"_s).toString(), id);
    QCOMPARE(rf.value(u"RectificaFactura"_s).toString(), corrected);
    QCOMPARE(rf.value(u"EncaNumSerieFactura"_s).toString(), corrected);
    const QString complaints = complaintsAbout(*vf, {vf->CrearRegistroFactura(record(1)), vf->CrearRegistroFactura(rf)});
    QVERIFY2(complaints.isEmpty(), qPrintable(complaints));
}

void tst_TQVeriFactu::nonSubjectOperations_data()
{
    QTest::addColumn<QString>("calificacion");
    QTest::addColumn<bool>("sinIVA");
    QTest::addColumn<QString>("pais");
    QTest::newRow("N1 exempt document") << u"N1"_s << true << u"España"_s;
    QTest::newRow("N2 exempt document to France") << u"N2"_s << true << u"Francia"_s;
    QTest::newRow("N2 document without tax") << u"N2"_s << false << u"Estados Unidos"_s;
}

// A non-subject operation is neither exempt nor taxed: no exemption of its own, no rate, no tax.
void tst_TQVeriFactu::nonSubjectOperations()
{
    QFETCH(QString, calificacion);
    QFETCH(bool, sinIVA);
    QFETCH(QString, pais);
    const auto vf = engine();
    MapaDocumento doc = factura(u"2600001"_s);
    doc.values[u"CalificacionOperacion"_s] = calificacion;
    doc.values[u"SinIVA"_s] = sinIVA;
    doc.values[u"Pais"_s] = pais;
    // The sample document has 21.00 of tax. It must be cleared, or the operation is refused as in
    // nonSubjectWithTaxRefused. The rate in IVA1 stays at 21 on purpose of the check below, which
    // expects Tipo1 to be NULL all the same.
    doc.values[u"TotalIVA1"_s] = 0.0;
    // A second base without tax: 100 and 40 give the total of 140 expected in the row and in the
    // submission.
    doc.values[u"BaseImponible2"_s] = 40.0;
    QVERIFY(vf->GenerarRegistro(doc, false, QString(), QString(), 0));
    const QVariantMap rf = lastRecord();
    QCOMPARE(rf.value(u"CalificacionOperacion1"_s).toString(), calificacion);
    for (const QString &column : {u"OperacionExenta1"_s, u"Tipo1"_s, u"CuotaTipo1"_s, u"RE1"_s, u"CuotaRE1"_s})
        QVERIFY2(rf.value(column).isNull(), qPrintable(column + u" = "_s + rf.value(column).toString()));
    QCOMPARE(rf.value(u"ImporteTotal"_s).toDouble(), 140.0);

    const RegistroFacturacionAltaType alta = vf->CrearRegistroFactura(rf);
    // The bases are added over all lines, so the check holds whether the engine writes one line or
    // two.
    double bases = 0;
    for (const DetalleType &d : alta.Desglose) {
        QCOMPARE(d.CalificacionOperacion.value_or(QString()), calificacion);
        QVERIFY(!d.OperacionExenta && !d.TipoImpositivo && !d.CuotaRepercutida && !d.TipoRecargoEquivalencia);
        bases += d.BaseImponibleOimporteNoSujeto.toDouble();
    }
    QCOMPARE(bases, 140.0);
    // The total tax is written as 0.00 and not left out, because it is also a field of the
    // fingerprint text.
    QCOMPARE(alta.CuotaTotal, u"0.00"_s);
    const QString complaints = complaintsAbout(*vf, {alta});
    QVERIFY2(complaints.isEmpty(), qPrintable(complaints));
}

void tst_TQVeriFactu::nonSubjectWithTaxRefused()
{
    const auto vf = engine();
    MapaDocumento doc = factura(u"2600001"_s);
    // The document keeps its 21.00 of tax, which contradicts N1. The engine refuses it instead of
    // dropping the tax without a word.
    doc.values[u"CalificacionOperacion"_s] = u"N1"_s;
    try {
        vf->GenerarRegistro(doc, false, QString(), QString(), 0);
        QFAIL("a non-subject operation with tax was recorded");
    } catch (const TaxRegisterError &e) {
        QVERIFY2(e.message().contains(u"2600001"_s) && e.message().contains(u"no sujeta"_s), qPrintable(e.message()));
    }
    QCOMPARE(recordCount(), 0);
}

void tst_TQVeriFactu::qualificationAndExemptionRefused_data()
{
    QTest::addColumn<bool>("sinIVA");
    QTest::addColumn<QString>("calificacion");
    QTest::addColumn<QString>("exenta");
    // An operation has either a qualification or an exemption. SinIVA already implies an
    // exemption, so S1 contradicts it, whereas N1 and N2 are accepted with SinIVA in
    // nonSubjectOperations. The next row shows the reverse: a taxed document that names an
    // exemption.
    QTest::newRow("exempt with a qualification") << true << u"S1"_s << QString();
    QTest::newRow("taxed with an exemption") << false << QString() << u"E1"_s;
    QTest::newRow("both given") << false << u"S1"_s << u"E5"_s;
}

void tst_TQVeriFactu::qualificationAndExemptionRefused()
{
    QFETCH(bool, sinIVA);
    QFETCH(QString, calificacion);
    QFETCH(QString, exenta);
    const auto vf = engine();
    MapaDocumento doc = factura(u"2600001"_s);
    doc.values[u"SinIVA"_s] = sinIVA;
    doc.values[u"CalificacionOperacion"_s] = calificacion;
    doc.values[u"OperacionExenta"_s] = exenta;
    try {
        vf->GenerarRegistro(doc, false, QString(), QString(), 0);
        QFAIL("a slot with a qualification and an exemption was written");
    } catch (const TaxRegisterError &e) {
        QVERIFY(e.message().contains(u"solo admite una de las dos"_s));
    }
    QCOMPARE(recordCount(), 0);
}

void tst_TQVeriFactu::breakdown_data()
{
    QTest::addColumn<QString>("etiqueta");
    // The changes are laid over the sample invoice, which has a base of 100 at 21 percent in slot
    // 1. Only the columns listed in expected are compared.
    QTest::addColumn<QVariantMap>("changes");
    QTest::addColumn<QVariantMap>("expected");
    // In the expected values a null variant means that the column must be NULL, not zero or empty.
    const QVariant none;
    // Slots keep their position: slot 2 stays NULL and slot 3 does not move up. Tax is 21 + 5 =
    // 26, and the total is 100 + 50 + 26 = 176.
    QTest::newRow("slots 1 and 3") << u"IVA"_s
        << QVariantMap{{u"BaseImponible3"_s, 50.0}, {u"IVA3"_s, 10.0}, {u"TotalIVA3"_s, 5.0}}
        << QVariantMap{{u"Clave1"_s, u"01"_s}, {u"CalificacionOperacion1"_s, u"S1"_s}, {u"Tipo1"_s, 21.0}, {u"Base1"_s, 100.0},
                       {u"Impuesto2"_s, none}, {u"Base2"_s, none}, {u"Impuesto3"_s, u"1"_s}, {u"Tipo3"_s, 10.0},
                       {u"Base3"_s, 50.0}, {u"CuotaTipo3"_s, 5.0}, {u"CuotaTotal"_s, 26.0}, {u"ImporteTotal"_s, 176.0}};
    // The equivalence surcharge counts as tax: 21 + 5.2 = 26.2. It also changes the regime key to
    // 18, unless the document brings its own key as in the next row.
    QTest::newRow("surcharge gives key 18") << u"IVA"_s
        << QVariantMap{{u"RE1"_s, 5.2}, {u"TotalRE1"_s, 5.2}}
        << QVariantMap{{u"Clave1"_s, u"18"_s}, {u"RE1"_s, 5.2}, {u"CuotaRE1"_s, 5.2}, {u"CuotaTotal"_s, 26.2}};
    QTest::newRow("surcharge with key 01 kept") << u"IVA"_s
        << QVariantMap{{u"RE1"_s, 5.2}, {u"TotalRE1"_s, 5.2}, {u"ClaveRegimen"_s, u"01"_s}}
        << QVariantMap{{u"Clave1"_s, u"01"_s}};
    // The same customer is treated according to the company's tax. For an IVA company an exempt
    // sale to Tenerife gets key 02 and exemption E2; for an IGIC company it is a home sale with 01
    // and E1.
    QTest::newRow("Tenerife customer of an IVA company") << u"IVA"_s
        << QVariantMap{{u"SinIVA"_s, true}, {u"Provincia"_s, u"Santa Cruz de Tenerife"_s}, {u"TotalIVA1"_s, 0.0}}
        << QVariantMap{{u"Clave1"_s, u"02"_s}, {u"OperacionExenta1"_s, u"E2"_s}, {u"CalificacionOperacion1"_s, none},
                       {u"Base1"_s, 100.0}, {u"Tipo1"_s, none}, {u"CuotaTotal"_s, 0.0}};
    QTest::newRow("Tenerife customer of an IGIC company") << u"IGIC"_s
        << QVariantMap{{u"SinIVA"_s, true}, {u"Provincia"_s, u"Santa Cruz de Tenerife"_s}, {u"TotalIVA1"_s, 0.0}}
        << QVariantMap{{u"Impuesto1"_s, u"3"_s}, {u"Clave1"_s, u"01"_s}, {u"OperacionExenta1"_s, u"E1"_s}};
    // The default exemption follows the country too: France gives E5 with key 01.
    QTest::newRow("exempt French customer") << u"IVA"_s
        << QVariantMap{{u"SinIVA"_s, true}, {u"Pais"_s, u"Francia"_s}, {u"TotalIVA1"_s, 0.0}}
        << QVariantMap{{u"Clave1"_s, u"01"_s}, {u"OperacionExenta1"_s, u"E5"_s}};
    // Each key is settled on its own: the document's E6 replaces the default exemption, while the
    // regime key 02 still comes from the country.
    QTest::newRow("exempt US customer with own keys") << u"IVA"_s
        << QVariantMap{{u"SinIVA"_s, true}, {u"Pais"_s, u"Estados Unidos"_s}, {u"TotalIVA1"_s, 0.0}, {u"OperacionExenta"_s, u"E6"_s}}
        << QVariantMap{{u"Clave1"_s, u"02"_s}, {u"OperacionExenta1"_s, u"E6"_s}};
    // Under S2 the rate and the tax are left NULL, although the document still has a rate of 21.
    // The base remains.
    QTest::newRow("reverse charge") << u"IVA"_s
        << QVariantMap{{u"CalificacionOperacion"_s, u"S2"_s}, {u"TotalIVA1"_s, 0.0}}
        << QVariantMap{{u"CalificacionOperacion1"_s, u"S2"_s}, {u"Tipo1"_s, none}, {u"CuotaTipo1"_s, none}, {u"Base1"_s, 100.0}};
    QTest::newRow("document keys override") << u"IVA"_s
        << QVariantMap{{u"ClaveRegimen"_s, u"08"_s}, {u"CalificacionOperacion"_s, u"N2"_s}, {u"TotalIVA1"_s, 0.0}}
        << QVariantMap{{u"Clave1"_s, u"08"_s}, {u"CalificacionOperacion1"_s, u"N2"_s}};
    // An exempt document has no rates to keep apart, so its bases are joined in slot 1: 100 + 50 =
    // 150, and slot 2 stays NULL.
    QTest::newRow("exempt with bases in two slots") << u"IVA"_s
        << QVariantMap{{u"SinIVA"_s, true}, {u"TotalIVA1"_s, 0.0}, {u"BaseImponible2"_s, 50.0}}
        << QVariantMap{{u"Base1"_s, 150.0}, {u"Base2"_s, none}, {u"OperacionExenta1"_s, u"E1"_s}, {u"ImporteTotal"_s, 150.0}};
}

void tst_TQVeriFactu::breakdown()
{
    QFETCH(QString, etiqueta);
    QFETCH(QVariantMap, changes);
    QFETCH(QVariantMap, expected);
    m_config.values[u"EtiquetaIVA"_s] = etiqueta;
    const auto vf = engine();
    MapaDocumento doc = factura(u"2600001"_s);
    for (auto it = changes.cbegin(); it != changes.cend(); ++it)
        doc.values[it.key()] = it.value();
    QVERIFY(vf->GenerarRegistro(doc, false, QString(), QString(), 0));
    const QVariantMap rf = lastRecord();
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        const QVariant actual = rf.value(it.key());
        // The null case comes first, since a null variant says nothing about how to compare.
        // Numbers are compared with a tolerance because the two databases may return them in
        // different forms. qFuzzyCompare is relative, so an expected 0.0 is met only by an exact
        // zero.
        if (it.value().isNull())
            QVERIFY2(actual.isNull(), qPrintable(it.key() + u" = "_s + actual.toString()));
        else if (it.value().typeId() == QMetaType::Double)
            QVERIFY2(qFuzzyCompare(actual.toDouble(), it.value().toDouble()), qPrintable(it.key() + u" = "_s + actual.toString()));
        else
            QCOMPARE(actual.toString(), it.value().toString());
    }
}

void tst_TQVeriFactu::correctiveInvoices()
{
    // Three documents: the original, one that corrects it and is marked as corrective, and one
    // that refers to it without that mark. Only the third may turn up in RectificaAbono below, so
    // the search has to look at the mark as well as the reference.
    addDocument(u"INGRESOS"_s, u"2600001"_s, QString(), false);
    addDocument(u"INGRESOS"_s, u"2600002"_s, u"2600001"_s, true);
    addDocument(u"INGRESOS"_s, u"2600003"_s, u"2600001"_s, false);
    const auto vf = engine();
    MapaDocumento substitution = factura(u"2600004"_s);
    substitution.values[u"Rectificativa"_s] = true;
    substitution.values[u"ID_INGRESOSRectificacion"_s] = u"2600001"_s;
    substitution.values[u"FechaRectificacion"_s] = QDate(2026, 1, 2);
    // A correction of kind S gives type R4 and looks for the credit note of the original. Kind I,
    // tried next, gives R1 and leaves RectificaAbono empty.
    substitution.values[u"TipoRectificativa"_s] = u"S"_s;
    QVERIFY(vf->GenerarRegistro(substitution, false, QString(), QString(), 0));
    QVariantMap rf = lastRecord();
    QCOMPARE(rf.value(u"TipoFactura"_s).toString(), u"R4"_s);
    QCOMPARE(rf.value(u"RectificaFactura"_s).toString(), u"2600001"_s);
    QCOMPARE(rf.value(u"RectificaFacturaFecha"_s).toDateTime(), wall(2026, 1, 2));
    QCOMPARE(rf.value(u"RectificaAbono"_s).toString(), u"2600003"_s);
    QCOMPARE(rf.value(u"TipoRectificativa"_s).toString(), u"S"_s);
    // Without a description of its own the document gets VENTAS and the invoice type. The next
    // document brings a text, which is kept as it is.
    QCOMPARE(rf.value(u"DescripcionOperacion"_s).toString(), u"VENTAS R4"_s);

    MapaDocumento differences = substitution;
    differences.values[u"ID_INGRESOS"_s] = u"2600005"_s;
    differences.values[u"TipoRectificativa"_s] = u"I"_s;
    differences.values[u"DescripcionOperacion"_s] = u"Abono por devolución"_s;
    QVERIFY(vf->GenerarRegistro(differences, false, QString(), QString(), 0));
    rf = lastRecord();
    QCOMPARE(rf.value(u"TipoFactura"_s).toString(), u"R1"_s);
    QCOMPARE(rf.value(u"RectificaAbono"_s).toString(), QString());
    QCOMPARE(rf.value(u"TipoRectificativa"_s).toString(), u"I"_s);
    QCOMPARE(rf.value(u"DescripcionOperacion"_s).toString(), u"Abono por devolución"_s);

    // Texts longer than the columns and the agency allow are cut, not refused by the database.
    MapaDocumento longTexts = factura(u"2600006"_s);
    longTexts.values[u"Nombre"_s] = QString(150, u'N');
    // A foreign country is needed here, because a Spanish NIF of 30 characters would be refused
    // for its length and never reach the cut.
    longTexts.values[u"Pais"_s] = u"Estados Unidos"_s;
    longTexts.values[u"NIF"_s] = QString(30, u'9');
    longTexts.values[u"DescripcionOperacion"_s] = QString(600, u'D');
    QVERIFY(vf->GenerarRegistro(longTexts, false, QString(), QString(), 0));
    rf = lastRecord();
    // The cuts: 150 characters to 120, 30 to 20 and 600 to 500.
    QCOMPARE(rf.value(u"Destinatario"_s).toString().size(), 120);
    QCOMPARE(rf.value(u"DestinatarioNIF"_s).toString().size(), 20);
    QCOMPARE(rf.value(u"DescripcionOperacion"_s).toString().size(), 500);
}

void tst_TQVeriFactu::ticket()
{
    const auto vf = engine();
    MapaDocumento doc = factura(QString());
    // The sample is made for invoices. Without ID_INGRESOS only ID_TPV can supply the number.
    doc.values.remove(u"ID_INGRESOS"_s);
    doc.values[u"ID_TPV"_s] = u"T2600001"_s;
    doc.values[u"Pais"_s] = u"Desconocido"_s;   // a ticket has no recipient and no country
    QVERIFY(vf->GenerarRegistro(doc, true, QString(), QString(), 0));
    QVariantMap rf = lastRecord();
    QCOMPARE(rf.value(u"NumSerieFactura"_s).toString(), u"T2600001"_s);
    QCOMPARE(rf.value(u"TipoFactura"_s).toString(), u"F2"_s);
    QVERIFY(rf.value(u"DestinatarioNIF"_s).isNull());
    QVERIFY(rf.value(u"Destinatario"_s).isNull());

    doc.values[u"ID_TPV"_s] = u"T2600002"_s;
    // For an exempt invoice the country decides the keys. A ticket ignores its unknown country and
    // gets the home values 01 and E1.
    doc.values[u"SinIVA"_s] = true;
    doc.values[u"TotalIVA1"_s] = 0.0;
    QVERIFY(vf->GenerarRegistro(doc, true, QString(), QString(), 0));
    rf = lastRecord();
    QCOMPARE(rf.value(u"Clave1"_s).toString(), u"01"_s);
    QCOMPARE(rf.value(u"OperacionExenta1"_s).toString(), u"E1"_s);

    // The credit note is sought in the table of the document, TPV for a ticket. Again it refers to
    // the original without being marked as corrective.
    addDocument(u"TPV"_s, u"T2600003"_s, u"T2600001"_s, false);
    doc.values[u"ID_TPV"_s] = u"T2600004"_s;
    doc.values[u"SinIVA"_s] = false;
    doc.values[u"Rectificativa"_s] = true;
    doc.values[u"ID_TPVRectificacion"_s] = u"T2600001"_s;
    doc.values[u"FechaRectificacion"_s] = QDate(2026, 1, 10);
    doc.values[u"TipoRectificativa"_s] = u"S"_s;
    QVERIFY(vf->GenerarRegistro(doc, true, QString(), QString(), 0));
    rf = lastRecord();
    // A corrective ticket is R5, also for kind S, which gives R4 on an invoice.
    QCOMPARE(rf.value(u"TipoFactura"_s).toString(), u"R5"_s);
    QCOMPARE(rf.value(u"RectificaAbono"_s).toString(), u"T2600003"_s);
}

void tst_TQVeriFactu::summerTimeAndRebuiltFingerprint()
{
    // A computer in the Canaries writes Madrid's summer offset, and the submission rebuilds it.
    const QByteArray previous = qgetenv("TZ");
    qputenv("TZ", "Atlantic/Canary");
    // Makes the C library read TZ again; without it the process could go on with the old zone.
    tzset();
    // In July the Canaries are at +01:00 and Madrid at +02:00. The expected +02:00 therefore
    // cannot come from the computer's zone.
    m_now = wall(2026, 7, 1, 8, 0, 0);
    const auto vf = engine();
    MapaDocumento doc = factura(u"2600001"_s);
    doc.values[u"Fecha"_s] = QDate(2026, 7, 1);
    QVERIFY(vf->GenerarRegistro(doc, false, QString(), QString(), 0));
    const QVariantMap rf = lastRecord();
    const RegistroFacturacionAltaType alta = vf->CrearRegistroFactura(rf);
    QCOMPARE(alta.FechaHoraHusoGenRegistro, u"2026-07-01T08:00:00+02:00"_s);
    // The fingerprint is computed anew from the fields that would be sent. The previous one is
    // empty, as this is the first record. A field that is formatted differently when recording and
    // when submitting would show up here.
    const HuellaRegistroAlta rebuilt{alta.IDFactura.IDEmisorFactura, alta.IDFactura.NumSerieFactura,
                                     alta.IDFactura.FechaExpedicionFactura, alta.TipoFactura, alta.CuotaTotal,
                                     alta.ImporteTotal, QString(), alta.FechaHoraHusoGenRegistro};
    QCOMPARE(rebuilt.huella(), alta.Huella);
    QCOMPARE(alta.Huella, rf.value(u"Huella"_s).toString());
    // An empty value is taken to mean that TZ was not set, so it is removed and not set to an
    // empty text.
    if (previous.isEmpty())
        qunsetenv("TZ");
    else
        qputenv("TZ", previous);
    tzset();
}

// The clocks go back at 03:00 on the last Sunday of October: 02:10 comes twice. A record made in
// the second pass states the true instant (+01:00), after the one it chains to, and its
// submission rebuilds exactly the hashed text.
void tst_TQVeriFactu::repeatedAutumnHour()
{
    const auto vf = engine();
    MapaDocumento doc = factura(u"2600001"_s);
    doc.values[u"Fecha"_s] = QDate(2026, 10, 25);
    // The clock is given in UTC, since a wall time of 02:10 could not tell which pass is meant.
    // Between the two records 40 minutes go by, while the wall clock falls back from 02:30 to
    // 02:10.
    m_now = QDateTime(QDate(2026, 10, 25), QTime(0, 30), QTimeZone(0));   // 02:30 summer time
    QVERIFY(vf->GenerarRegistro(doc, false, QString(), QString(), 0));
    doc.values[u"ID_INGRESOS"_s] = u"2600002"_s;
    m_now = QDateTime(QDate(2026, 10, 25), QTime(1, 10), QTimeZone(0));   // 02:10 winter time
    QVERIFY(vf->GenerarRegistro(doc, false, QString(), QString(), 0));

    const RegistroFacturacionAltaType first = vf->CrearRegistroFactura(record(1));
    const RegistroFacturacionAltaType second = vf->CrearRegistroFactura(record(2));
    QCOMPARE(first.FechaHoraHusoGenRegistro, u"2026-10-25T02:30:00+02:00"_s);
    QCOMPARE(second.FechaHoraHusoGenRegistro, u"2026-10-25T02:10:00+01:00"_s);
    // The comparison parses the offsets and so compares instants: 00:30 and 01:10 in UTC. Compared
    // as plain wall times the order would be reversed.
    QVERIFY(QDateTime::fromString(first.FechaHoraHusoGenRegistro, Qt::ISODate)
            < QDateTime::fromString(second.FechaHoraHusoGenRegistro, Qt::ISODate));
    // The column keeps the wall time only. The offset has its own column, HusoGeneracion, and both
    // are needed to rebuild the hashed text.
    QCOMPARE(record(2).value(u"FechaGeneracion"_s).toDateTime(), wall(2026, 10, 25, 2, 10));
    // This time the previous fingerprint is that of the first record, because the second one links
    // to it.
    const HuellaRegistroAlta rebuilt{second.IDFactura.IDEmisorFactura, second.IDFactura.NumSerieFactura,
                                     second.IDFactura.FechaExpedicionFactura, second.TipoFactura, second.CuotaTotal,
                                     second.ImporteTotal, first.Huella, second.FechaHoraHusoGenRegistro};
    QCOMPARE(rebuilt.huella(), record(2).value(u"Huella"_s).toString());
    QCOMPARE(qv::test::sha256Python(rebuilt.cadena()), second.Huella);
    const QString complaints = complaintsAbout(*vf, {first, second});
    QVERIFY2(complaints.isEmpty(), qPrintable(complaints));

    // A record written before the offset was kept falls back on Madrid's rules.
    QVariantMap older = record(1);
    // Without a stored offset 02:30 on this day could belong to either pass; the rebuilt text
    // takes the first, at +02:00.
    older[u"HusoGeneracion"_s] = QVariant();
    QCOMPARE(vf->CrearRegistroFactura(older).FechaHoraHusoGenRegistro, u"2026-10-25T02:30:00+02:00"_s);
    QVariantMap damaged = record(2);
    // An offset that is present but malformed must raise an error. Falling back as for a NULL
    // would give a text that does not match the stored fingerprint.
    damaged[u"HusoGeneracion"_s] = u"+1"_s;
    QVERIFY_THROWS_EXCEPTION(TaxRegisterError, vf->CrearRegistroFactura(damaged));
}

void tst_TQVeriFactu::correctionRecord()
{
    const auto vf = engine();
    MapaDocumento doc = factura(u"2600001"_s);
    QVERIFY(vf->GenerarRegistro(doc, false, QString(), QString(), 0));
    // Puts the row in the state of a record the agency has turned down, by writing the answer
    // straight into the database.
    m_db->execSQL(u"UPDATE RF SET EstadoAEAT = 'Incorrecto', ErrorID = 2001 WHERE ID_RF = 1"_s);
    const QString huella = record(1).value(u"Huella"_s).toString();
    // The same document goes in again, now with the Subsanacion mark. That makes a new row; the
    // rejected one stays.
    QVERIFY(vf->GenerarRegistro(doc, false, u"S"_s, QString(), 0));
    const QVariantMap rf = lastRecord();
    QCOMPARE(rf.value(u"Subsanacion"_s).toString(), u"S"_s);
    // The correction differs from a plain record: RechazoPrevio is X, Estado shows the Incorrecto
    // planted above, and the recipient type is 07 instead of 02.
    QCOMPARE(rf.value(u"RechazoPrevio"_s).toString(), u"X"_s);
    QCOMPARE(rf.value(u"Estado"_s).toString(), u"Incorrecto"_s);
    QCOMPARE(rf.value(u"DestinatarioTipo"_s).toString(), u"07"_s);
    // A rejected record remains a link of the chain, and the correction follows it like any other.
    QCOMPARE(rf.value(u"EncaHuella"_s).toString(), huella);
    // The changes after the fingerprint do not enter it: it is that of a plain record.
    const RegistroFacturacionAltaType alta = vf->CrearRegistroFactura(rf);
    const HuellaRegistroAlta rebuilt{alta.IDFactura.IDEmisorFactura, alta.IDFactura.NumSerieFactura,
                                     alta.IDFactura.FechaExpedicionFactura, alta.TipoFactura, alta.CuotaTotal,
                                     alta.ImporteTotal, huella, alta.FechaHoraHusoGenRegistro};
    QCOMPARE(rebuilt.huella(), rf.value(u"Huella"_s).toString());
}

void tst_TQVeriFactu::generatedRecordsValidate()
{
    // The corrective invoice of kind S below needs its original, and the second document serves as
    // the credit note that it looks for.
    addDocument(u"INGRESOS"_s, u"2600001"_s, QString(), false);
    addDocument(u"INGRESOS"_s, u"2600003"_s, u"2600001"_s, false);
    const auto vf = engine();
    // The slash and the ampersand in the second number test the escaping, since a bare ampersand
    // would make the XML malformed.
    QList<MapaDocumento> docs{factura(u"2600001"_s), factura(u"26/0002&B"_s)};
    MapaDocumento foreign = factura(u"2600003"_s);
    foreign.values[u"Pais"_s] = u"Estados Unidos"_s;
    foreign.values[u"SinIVA"_s] = true;
    foreign.values[u"TotalIVA1"_s] = 0.0;
    docs << foreign;
    MapaDocumento corrective = factura(u"2600004"_s);
    corrective.values[u"Rectificativa"_s] = true;
    corrective.values[u"ID_INGRESOSRectificacion"_s] = u"2600001"_s;
    corrective.values[u"FechaRectificacion"_s] = QDate(2026, 1, 2);
    corrective.values[u"TipoRectificativa"_s] = u"S"_s;
    docs << corrective;
    for (const MapaDocumento &doc : docs) {
        QVERIFY(vf->GenerarRegistro(doc, false, QString(), QString(), 0));
        // One second between records, so that no two share a generation time.
        m_now = m_now.addSecs(1);
    }
    RegFactuSistemaFacturacion request;
    request.Cabecera = vf->Cabecera();
    // Starts empty, as the first record has no predecessor, and then takes the fingerprint of each
    // record in turn.
    QString previous;
    // The four documents were recorded in order into a new database, so their ids are 1 to 4.
    // Adding a document above means raising this limit.
    for (int id = 1; id <= 4; ++id) {
        const RegistroFacturacionAltaType alta = vf->CrearRegistroFactura(record(id));
        // What is sent hashes to what is stored, and chains to the record before.
        const HuellaRegistroAlta rebuilt{alta.IDFactura.IDEmisorFactura, alta.IDFactura.NumSerieFactura,
                                         alta.IDFactura.FechaExpedicionFactura, alta.TipoFactura, alta.CuotaTotal,
                                         alta.ImporteTotal, previous, alta.FechaHoraHusoGenRegistro};
        QCOMPARE(rebuilt.huella(), alta.Huella);
        QCOMPARE(qv::test::sha256Python(rebuilt.cadena()), alta.Huella);
        // Only the first record declares itself the start of the chain; the others must name a
        // predecessor.
        QCOMPARE(alta.Encadenamiento.PrimerRegistro.has_value(), id == 1);
        previous = alta.Huella;
        request.RegistroFactura << RegistroFacturaType{alta};
    }
    const QByteArray xml = EscribirRegFactuSistemaFacturacion(request);
    const QString complaints = qv::test::validarConEsquema(xml);
    // On failure the whole XML is printed after the complaints, which are hard to place without
    // it.
    QVERIFY2(complaints.isEmpty(), qPrintable(complaints + QString::fromUtf8(xml)));
}

void tst_TQVeriFactu::qrAddress()
{
    const auto vf = engine();
    const QString base = vf->URLEndPointQR();
    // With a date given, the address is made from the arguments alone; no such invoice has been
    // recorded yet. 121 is written as 121.00 and the date day first.
    QCOMPARE(vf->ObtenerQR(u"2600001"_s, QDateTime(QDate(2026, 1, 15), QTime(0, 0)), 121, false),
             base + u"?nif=B12345674&numserie=2600001&fecha=15-01-2026&importe=121.00"_s);
    QCOMPARE(vf->ObtenerQR(u"2600001"_s, QDateTime(QDate(2026, 1, 15), QTime(0, 0)), 121, true),
             base + u"?nif=B12345674&numserie=2600001&fecha=15-01-2026&importe=121.00&formato=json"_s);
    // Inside the number the slash becomes %2F and the ampersand %26. A bare ampersand would end
    // the number there and start another parameter.
    QCOMPARE(vf->ObtenerQR(u"26/01&B"_s, QDateTime(QDate(2026, 1, 15), QTime(0, 0)), -10.5, false),
             base + u"?nif=B12345674&numserie=26%2F01%26B&fecha=15-01-2026&importe=-10.50"_s);
    // Without a date the invoice is looked up in the register. An unknown number gives an empty
    // text and not a half-filled address.
    QCOMPARE(vf->ObtenerQR(u"2600009"_s, QDateTime(), 0, false), QString());
    QVERIFY(vf->GenerarRegistro(factura(u"26/0002&B"_s), false, QString(), QString(), 0));
    // Now the invoice is recorded, so its date and amount come from the register: 121.00 in spite
    // of the 0 passed in.
    QCOMPARE(vf->ObtenerQR(u"26/0002&B"_s, QDateTime(), 0, false),
             base + u"?nif=B12345674&numserie=26%2F0002%26B&fecha=15-01-2026&importe=121.00"_s);
    // Decoding the parameter must give back the number exactly, which would fail if it were
    // escaped twice.
    QCOMPARE(QUrlQuery(QUrl(vf->ObtenerQR(u"26/0002&B"_s, QDateTime(), 0, false))).queryItemValue(u"numserie"_s, QUrl::FullyDecoded),
             u"26/0002&B"_s);
}

void tst_TQVeriFactu::pendientesAndErrorInformation()
{
    const auto vf = engine();
    QCOMPARE(vf->ObtenerPendientes(), 0);
    QCOMPARE(vf->ObtenerInformacionError(u"2600001"_s), QString());
    QVERIFY(vf->GenerarRegistro(factura(u"2600001"_s), false, QString(), QString(), 0));
    QVERIFY(vf->GenerarRegistro(factura(u"2600002"_s), false, QString(), QString(), 0));
    // An empty state counts as pending just as a NULL does, so both records are still waiting.
    m_db->execSQL(u"UPDATE RF SET EstadoAEAT = '' WHERE ID_RF = 2"_s);
    QCOMPARE(vf->ObtenerPendientes(), 2);
    // A recorded invoice without an error gives the headings with nothing filled in, while an
    // unknown one, as above, gives an empty text.
    QCOMPARE(vf->ObtenerInformacionError(u"2600001"_s), u"Error recibido: \r\n\r\n\r\nRecomendaciones:\r\n"_s);
    m_db->execSQL(u"UPDATE RF SET EstadoAEAT = 'Correcto' WHERE ID_RF = 2"_s);
    m_db->execSQL(u"UPDATE RF SET EstadoAEAT = 'Incorrecto', ErrorID = 1110, ErrorDetalle = 'NIF no censado' WHERE ID_RF = 1"_s);
    // Any answer ends the waiting, Incorrecto as well as Correcto. The states were changed behind
    // the engine's back, so ObtenerPendientes must count in the database and bring the field up to
    // date.
    QCOMPARE(vf->ObtenerPendientes(), 0);
    QCOMPARE(vf->Pendientes, 0);
    // The code and the detail come from the row, and the advice belongs to error 1110.
    QCOMPARE(vf->ObtenerInformacionError(u"2600001"_s),
             u"Error recibido: 1110\r\nNIF no censado\r\n\r\nRecomendaciones:\r\nRevisar nombre y NIF del cliente para emitir rectificativa\r\n"_s);
}

void tst_TQVeriFactu::onlineChecks()
{
    qv::test::TestCertificates certs;
    QVERIFY2(certs.ok(), qPrintable(certs.error()));
    qv::test::FakeAgency agency(certs);
    QVERIFY(agency.ok());
    // These variables send the checks to the fake agency and shorten the timeout to two seconds
    // for the hanging case. They are set before engine() and removed at the end, so that later
    // tests do not inherit them.
    qputenv("QUORVEL_TAXREGISTER_NIFCHECKHOST", agency.baseUrl().toUtf8());
    qputenv("QUORVEL_TAXREGISTER_CAFILE", certs.caFile().toUtf8());
    qputenv("QUORVEL_TAXREGISTER_TIMEOUTMS", "2000");
    m_cert.pkcs12 = certs.clientPkcs12();
    m_cert.password = certs.clientPassword();
    const auto vf = engine();

    // The separators and the small letter are removed before sending, and the result is the
    // verdict and the registered name on two lines.
    QCOMPARE(vf->ValidarNIF(u" 12.345.678-z "_s, u"Pérez López"_s), u"IDENTIFICADO\r\nPÉREZ LÓPEZ"_s);
    QCOMPARE(vf->ValidarNIF(u"00000000T"_s, u"Nadie"_s), u"NO IDENTIFICADO\r\nNADIE"_s);
    QVERIFY(m_messages.isEmpty());
    // Counts how often the certificate was asked for. An unchanged count after the two bad numbers
    // shows that they were refused locally.
    const int calls = m_cert.calls;
    // The check letter is wrong: 12345678 divided by 23 leaves 14, which stands for Z and not A.
    // The next number has only eight characters.
    QCOMPARE(vf->ValidarNIF(u"12345678A"_s, u"Pérez"_s), u"NIF erróneo"_s);
    QCOMPARE(vf->ValidarNIF(u"1234567Z"_s, u"Pérez"_s), u"NIF erróneo"_s);
    QCOMPARE(m_cert.calls, calls);   // no request was prepared

    // A service that does not answer gives no verdict on the NIF: the result says the check
    // could not be made, and why, once (the caller shows it).
    const QString down = u"No se ha podido comprobar el NIF: el servicio de la AEAT no responde ("_s;
    // For this NIF the fake agency sends a SOAP fault, and its code 4102 must appear in the
    // reason.
    QString result = vf->ValidarNIF(u"X1234567L"_s, u"Fallo"_s);
    QVERIFY2(result.startsWith(down) && result.contains(u"4102"_s), qPrintable(result));
    // For this one it does not answer at all, so the call ends at the timeout set above.
    result = vf->ValidarNIF(u"Y1234567X"_s, u"Cuelga"_s);
    QVERIFY2(result.startsWith(down), qPrintable(result));
    // The engine is already built, so the certificate must be fetched anew for each check. It is
    // put back below for the list.
    m_cert.pkcs12.clear();
    result = vf->ValidarNIF(u"12345678Z"_s, u"Sin certificado"_s);
    // Without a certificate the agency is not even asked.
    QVERIFY2(result.startsWith(down + u"No hay certificado configurado"_s), qPrintable(result));
    m_cert.pkcs12 = certs.clientPkcs12();
    QVERIFY(m_messages.isEmpty());

    // Only the first two can be checked: the third is not Spanish and the fourth has no NIF.
    // ESPAÑA in capitals must still count as Spain.
    const QList<TQVeriFactu::Tercero> terceros{{u"España"_s, u"12345678Z"_s, u"Uno"_s},
                                               {u"ESPAÑA"_s, u"00000000T"_s, u"Dos"_s},
                                               {u"Francia"_s, u"FR123"_s, u"Tres"_s},
                                               {u"España"_s, QString(), u"Cuatro"_s}};
    QCOMPARE(vf->ValidarListaNIF(terceros, QString(), false),
             u"IDENTIFICADO 12345678Z UNO\r\nNO IDENTIFICADO 00000000T DOS\r\n"_s);
    // With true the given verdict is left out, and with false, as below, only that verdict is
    // listed. The verdict must match as a whole, because NO IDENTIFICADO contains IDENTIFICADO.
    QCOMPARE(vf->ValidarListaNIF(terceros, u"IDENTIFICADO"_s, true), u"NO IDENTIFICADO 00000000T DOS\r\n"_s);
    QCOMPARE(vf->ValidarListaNIF(terceros, u"IDENTIFICADO"_s, false), u"IDENTIFICADO 12345678Z UNO\r\n"_s);

    qunsetenv("QUORVEL_TAXREGISTER_NIFCHECKHOST");
    qunsetenv("QUORVEL_TAXREGISTER_CAFILE");
    qunsetenv("QUORVEL_TAXREGISTER_TIMEOUTMS");
}

void tst_TQVeriFactu::viesWithoutAnswerRaises()
{
    // Sends the check to a port where nothing is expected to listen, so that it fails without an
    // outside network.
    qputenv("QUORVEL_TAXREGISTER_VIESHOST", "https://127.0.0.1:9");
    const auto vf = engine();
    // Unlike ValidarNIF, which returns a text when the service is down, this check raises an
    // error.
    QVERIFY_THROWS_EXCEPTION(TaxRegisterError, vf->ValidarVIES(u"12345678901"_s, u"FR"_s));
    qunsetenv("QUORVEL_TAXREGISTER_VIESHOST");
}

void tst_TQVeriFactu::saveMsg()
{
    const auto vf = engine();
    vf->SaveMsg(u"línea 1\nlínea 2"_s);
    // The message goes into a file in the data folder as UTF-8. The comparison is exact, so no
    // time stamp or closing line break may be added.
    QFile file(m_dir->filePath(u"verifactu.txt"_s));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(file.readAll()), u"línea 1\nlínea 2"_s);
}

// The class needs the name of a backend, which the ready-made Qt Test main macros cannot pass,
// hence a main of its own.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    int failures = 0;
    for (const QString &backend : qv::test::backends()) {
        // A new test object for each backend, so no members carry over from one database to the
        // next.
        tst_TQVeriFactu test(backend);
        // qExec returns the number of failed tests. The sum is the exit status, so a failure on
        // one backend is not hidden by a good run on another.
        failures += QTest::qExec(&test, argc, argv);
    }
    return failures;
}
#include "tst_tqverifactu.moc"
