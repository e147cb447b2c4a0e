/*
 * Drives TQVeriFactu from issuing an invoice to storing the agency's answer, using a test database
 * and a fake agency. init makes a new database, agency and folder for each test and passes them to
 * the engine through environment variables and its constructor. A test then issues records,
 * scripts the answer with setScenario, calls EnviarRegistros and checks RF, INGRESOS,
 * CONFIGURACION and the requests received. Most time passes by moving m_now, which the
 * connection's server clock reads. The certificates outlive the single test, so a test that swaps
 * the client's must put it back.
 */
#include "taxregister/aeatformat.h"
#include "taxregister/tqverifactu.h"

#include "platform/data/connection.h"
#include "platform/data/madridclock.h"
#include "platform/data/query.h"
#include "platform/data/transaction.h"

#include "platform/data/databackend.h"
#include "baseprueba.h"
#include "taxregistertestutil.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMutex>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimeZone>

using namespace Qt::StringLiterals;
using namespace verifactu;
using qv::test::MapaConfiguracion;
using qv::test::MapaDocumento;

namespace {

using Certificado = qv::test::CertificadoPrueba;
using qv::test::wall;

// Builds one scripted answer line, which tests file under the invoice number in "lineas". A zero
// code or an empty description leaves its key out altogether, so the agency sees it as not given.
QVariantMap linea(const QString &estado, int codigo = 0, const QString &descripcion = {})
{
    QVariantMap l{{u"estado"_s, estado}};
    if (codigo)
        l.insert(u"codigo"_s, codigo);
    if (!descripcion.isEmpty())
        l.insert(u"descripcion"_s, descripcion);
    return l;
}

// How the engine keeps an instant given as Madrid wall time: its UTC digits.
QDateTime enColumna(const QDateTime &madrid)
{
    // In winter Madrid is one hour ahead, so 2026-01-15 10:30:05 becomes 09:30:05.
    const QDateTime utc = qv::data::madridInstant(madrid);
    // Rebuilding from date and time drops the UTC mark, so the value is bound as plain digits,
    // like those the engine stores.
    return QDateTime(utc.date(), utc.time());
}

// Lists the record references of one request in the order they were sent. Tests compare them with
// ID_RF values, which start at 1 because each test has a new database.
QStringList refs(const QVariantMap &request)
{
    QStringList list;
    for (const QVariant &r : request.value(u"registros"_s).toList())
        list << r.toMap().value(u"ref"_s).toString();
    return list;
}

} // namespace

// Runs on SQLite and on the PostgreSQL test cluster, against a local agency over TLS that
// demands the client certificate.
class tst_EnviarRegistros : public QObject
{
    Q_OBJECT

public:
    // The constructor needs a backend name, so the usual QTest main macros cannot create this
    // class; main at the end does it.
    explicit tst_EnviarRegistros(const QString &backend) : m_backendName(backend) {}

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void allCorrect();
    void mixedAnswer();
    void correctiveUpdatesCorrectedInvoice();
    void duplicates_data();
    void duplicates();
    void unknownRefExterna();
    void soapFault();
    void hangPastTimeout();
    void waitingTimeFromAnswer_data();
    void waitingTimeFromAnswer();
    void waitingTimeRefusal();
    void leaseHeldElsewhere();
    void nothingPending();
    void registerOff();
    void firstThousandByIdRf();
    void lateRecordsIncidencia_data();
    void lateRecordsIncidencia();
    void recordTheAgencyCannotAcceptRefusedLocally();
    void headerCarriesRecordsIssuer();
    void substitutionSendsCreditNoteDate();
    void twoInstallationsSendEachRecordOnce();
    void waitAndLeaseAcrossAutumnClockChange();
    void clientCertificateRefusedOrMissing_data();
    void clientCertificateRefusedOrMissing();

private:
    std::unique_ptr<TQVeriFactu> engine(const QString &folder = {});
    void issue(TQVeriFactu &vf, const QString &id, const QString &corrected = {}, bool corrective = false);
    QVariantMap rf(const QString &numero) const;
    QString estadoFactura(const QString &id) const;
    QVariant config(const QString &column) const;
    void expectSchemaValid();

    QString m_backendName;
    // Made once per backend run. The agency is built from it, so it has to outlive m_agency:
    // cleanup drops the agency after each test and cleanupTestCase drops this last.
    std::unique_ptr<qv::test::TestCertificates> m_certs;
    std::unique_ptr<qv::test::FakeSubmissionAgency> m_agency;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<qv::test::DataBackend> m_backend;
    std::unique_ptr<qv::data::Connection> m_db;
    // Engines receive a pointer to this, so tests that change a setting do so before they create
    // the engine that should see it.
    MapaConfiguracion m_config;
    Certificado m_cert;
    // The server time that the engine sees. The clock callback reads it on each call, so moving it
    // also takes effect for engines that already exist.
    QDateTime m_now;
    int m_requestsBefore = 0;
};

void tst_EnviarRegistros::initTestCase()
{
    m_certs = std::make_unique<qv::test::TestCertificates>();
    QVERIFY2(m_certs->ok(), qPrintable(m_certs->error()));
    m_cert.pkcs12 = m_certs->clientPkcs12();
    m_cert.password = m_certs->clientPassword();
}

void tst_EnviarRegistros::cleanupTestCase()
{
    m_certs.reset();
}

void tst_EnviarRegistros::init()
{
    QV_REQUIRE_BACKEND(m_backendName);
    m_agency = std::make_unique<qv::test::FakeSubmissionAgency>(*m_certs);
    QVERIFY(m_agency->ok());
    qputenv("QUORVEL_TAXREGISTER_SUBMISSIONHOST", m_agency->baseUrl().toUtf8());
    qputenv("QUORVEL_TAXREGISTER_CAFILE", m_certs->caFile().toUtf8());
    // Twenty seconds leave room for slow runs; hangPastTimeout lowers the value for itself.
    qputenv("QUORVEL_TAXREGISTER_TIMEOUTMS", "20000");
    m_dir = std::make_unique<QTemporaryDir>();
    QFile cfg(m_dir->filePath(u"cfg.ini"_s));
    QVERIFY(cfg.open(QIODevice::WriteOnly));
    cfg.write("[Server]\r\nDatabase=quorvel\r\n");
    // Closed before an engine is made, so that the buffered text is on disk when the folder is
    // read.
    cfg.close();
    m_backend = std::make_unique<qv::test::DataBackend>(m_backendName);
    m_db = m_backend->connect();
    qv::test::crearBaseRegistro(*m_db);
    m_now = wall(2026, 1, 15, 10, 30, 5);
    // The callback captures this and not a copy of the time, which is what lets a test move the
    // clock by assigning m_now.
    m_db->setServerClock([this] { return m_now; });
    m_config.values = {{u"Nombre"_s, u"Empresa de Prueba SL"_s}, {u"NIF"_s, u"B12345674"_s}, {u"EtiquetaIVA"_s, u"IVA"_s},
                       {u"RRSIF"_s, u"VERI*FACTU"_s}, {u"VeriFactuActivo"_s, u"2026-01-01 00:00:00"_s}};
}

void tst_EnviarRegistros::cleanup()
{
    // The connection goes before the backend that created it. This also runs after a failed test,
    // so neither the database nor the environment variables reach the next one.
    m_db.reset();
    m_backend.reset();
    m_dir.reset();
    m_agency.reset();
    qunsetenv("QUORVEL_TAXREGISTER_SUBMISSIONHOST");
    qunsetenv("QUORVEL_TAXREGISTER_CAFILE");
    qunsetenv("QUORVEL_TAXREGISTER_TIMEOUTMS");
}

std::unique_ptr<TQVeriFactu> tst_EnviarRegistros::engine(const QString &folder)
{
    Entorno entorno;
    entorno.mostrarMensaje = [](const QString &text) { qWarning("%s", qPrintable(text)); };
    // This clock is a year behind m_now. The expected waits and leases are counted from m_now, so
    // an engine that used the local clock for them would fail.
    entorno.horaLocal = [] { return QDateTime(QDate(2025, 1, 15), QTime(10, 10, 5)); };
    // The engine gets pointers to the certificate and settings and a reference to the connection.
    // Tests keep it in a local variable, so it is destroyed before cleanup drops the connection.
    return std::make_unique<TQVeriFactu>(u"QV"_s, u"Quorvel Cloud"_s, u"2026.1"_s, &m_cert, &m_config,
                                         folder.isEmpty() ? m_dir->path() : folder, *m_db, entorno);
}

// The invoice row and its record, as the save that issues it writes them.
void tst_EnviarRegistros::issue(TQVeriFactu &vf, const QString &id, const QString &corrected, bool corrective)
{
    // An invoice that corrects nothing gets NULL in ID_INGRESOSRectificacion, not an empty string,
    // so it is linked to no other invoice.
    m_db->execSQL(u"INSERT INTO INGRESOS (ID_INGRESOS, Fecha, ID_INGRESOSRectificacion, Rectificativa) "
                  "VALUES (:id, :fecha, :corrected, :corrective)"_s,
                  {{u"id"_s, id}, {u"fecha"_s, wall(2026, 1, 15)}, {u"corrected"_s, corrected.isEmpty() ? QVariant() : corrected},
                   {u"corrective"_s, corrective}});
    MapaDocumento doc = qv::test::facturaPrueba(id);
    if (corrective) {
        doc.values[u"Rectificativa"_s] = true;
        doc.values[u"ID_INGRESOSRectificacion"_s] = corrected;
        doc.values[u"FechaRectificacion"_s] = QDate(2026, 1, 2);
        // "I" is the correction by differences of list L3; substitutionSendsCreditNoteDate covers
        // "S".
        doc.values[u"TipoRectificativa"_s] = u"I"_s;
    }
    // A failed check here returns from this helper only. The test is marked as failed, but its
    // body goes on.
    QVERIFY(vf.GenerarRegistro(doc, false, QString(), QString(), 0));
}

QVariantMap tst_EnviarRegistros::rf(const QString &numero) const
{
    qv::data::Query query(m_db.get());
    // Newest first, because one invoice number may have several records and the tests want the
    // latest.
    query.setSQL(u"SELECT * FROM RF WHERE NumSerieFactura = :n ORDER BY ID_RF DESC"_s);
    query.setParam(u"n"_s, numero);
    query.open();
    // With no matching record the map stays empty, and its values read as empty strings or zero.
    QVariantMap row;
    if (!query.eof())
        for (const QString &name : query.fieldNames())
            row.insert(name, query.value(name));
    return row;
}

QString tst_EnviarRegistros::estadoFactura(const QString &id) const
{
    return m_db->selectValue(u"SELECT Estado FROM INGRESOS WHERE ID_INGRESOS = :id"_s, {{u"id"_s, id}}).toString();
}

QVariant tst_EnviarRegistros::config(const QString &column) const
{
    // A column name cannot be bound as a parameter, so it is put into the SQL text; callers pass
    // literals only.
    return m_db->selectValue(u"SELECT %1 FROM CONFIGURACION"_s.arg(column));
}

void tst_EnviarRegistros::expectSchemaValid()
{
    const QList<QVariantMap> requests = m_agency->requests();
    // Without this check a test that sent nothing would pass, as the loop would have nothing to
    // look at.
    QVERIFY(!requests.isEmpty());
    for (const QVariantMap &r : requests)
        QVERIFY2(r.value(u"xmllint"_s).toString().isEmpty(), qPrintable(r.value(u"xmllint"_s).toString()));
}

void tst_EnviarRegistros::allCorrect()
{
    const auto vf = engine();
    issue(*vf, u"2600001"_s);
    issue(*vf, u"2600002"_s);
    // EnviarRegistros returns the text meant for the user, so an empty string means there was
    // nothing to report.
    QCOMPARE(vf->EnviarRegistros(false), QString());
    QVERIFY(vf->EnvioOk);
    for (const QString &id : {u"2600001"_s, u"2600002"_s}) {
        QCOMPARE(rf(id).value(u"EstadoAEAT"_s).toString(), u"Correcto"_s);
        QCOMPARE(rf(id).value(u"Estado"_s).toString(), u"Correcto"_s);
        QCOMPARE(estadoFactura(id), u"Aceptada"_s);
    }
    QCOMPARE(vf->ObtenerPendientes(), 0);
    const QList<QVariantMap> requests = m_agency->requests();
    QCOMPARE(requests.size(), 1);
    // Both records travel in one request, in ID_RF order.
    QCOMPARE(refs(requests.first()), (QStringList{u"1"_s, u"2"_s}));
    QCOMPARE(requests.first().value(u"nif"_s).toString(), u"B12345674"_s);
    expectSchemaValid();
    // The answer is kept, and the lease is free again.
    QCOMPARE(QDir(m_dir->filePath(u"respuestas-verifactu"_s)).entryList(QDir::Files).size(), 1);
    QVERIFY(!vf->EstaEnviando());
    QVERIFY(!HoraMuro(config(u"VeriFactuEnviando"_s)).isValid());
    // With no time scripted the wait is 60 seconds: sent at 10:30:05 in Madrid, the column holds
    // 09:31:05, the UTC digits of 10:31:05.
    QCOMPARE(HoraMuro(config(u"VeriFactuEspera"_s)), HoraMuro(enColumna(m_now.addSecs(60))));
}

void tst_EnviarRegistros::mixedAnswer()
{
    const auto vf = engine();
    for (const QString &id : {u"2600001"_s, u"2600002"_s, u"2600003"_s})
        issue(*vf, id);
    m_agency->setScenario({{u"lineas"_s, QVariantMap{
        {u"2600002"_s, linea(u"AceptadoConErrores"_s, 2004, u"Fecha de operación incoherente"_s)},
        {u"2600003"_s, linea(u"Incorrecto"_s, 1105, u"NIF del destinatario no identificado"_s)}}}});
    // Only lines with an error are reported, one per invoice and each ended by a line break. An
    // invoice accepted with errors is listed too, although it counts as accepted; 2600001 is not
    // mentioned.
    QCOMPARE(vf->EnviarRegistros(false),
             u"2600002 con error 2004 Fecha de operación incoherente\r\n2600003 con error 1105 NIF del destinatario no identificado\r\n"_s);
    QCOMPARE(estadoFactura(u"2600001"_s), u"Aceptada"_s);
    QCOMPARE(estadoFactura(u"2600002"_s), u"Aceptada con errores"_s);
    QCOMPARE(estadoFactura(u"2600003"_s), u"Rechazada"_s);
    QCOMPARE(rf(u"2600003"_s).value(u"EstadoAEAT"_s).toString(), u"Incorrecto"_s);
    QCOMPARE(rf(u"2600003"_s).value(u"ErrorID"_s).toInt(), 1105);
    QCOMPARE(rf(u"2600003"_s).value(u"ErrorDetalle"_s).toString(), u"NIF del destinatario no identificado"_s);
    // Joins the code and detail stored in RF with the advice from the error table, so the
    // explanation can still be given after the answer has been handled.
    QCOMPARE(vf->ObtenerInformacionError(u"2600003"_s),
             u"Error recibido: 1105\r\nNIF del destinatario no identificado\r\n\r\nRecomendaciones:\r\n"
             "Generalmente se requiere de emisión de factura rectificativa\r\n"_s);
    QVERIFY(vf->pSLErrores.last().contains(u"2600003 con error 1105"_s));
}

void tst_EnviarRegistros::correctiveUpdatesCorrectedInvoice()
{
    const auto vf = engine();
    issue(*vf, u"2600001"_s);
    // This invoice points to 2600001 without being marked as corrective. The link alone must be
    // enough for it to share the state.
    m_db->execSQL(u"INSERT INTO INGRESOS (ID_INGRESOS, ID_INGRESOSRectificacion, Rectificativa) VALUES ('2600002', '2600001', :f)"_s,
                  {{u"f"_s, false}});
    // An unrelated invoice, there to show that the update reaches no further than the linked ones.
    m_db->execSQL(u"INSERT INTO INGRESOS (ID_INGRESOS, Estado) VALUES ('2600009', 'Aceptada')"_s);
    QCOMPARE(vf->EnviarRegistros(true), QString());
    issue(*vf, u"2600003"_s, u"2600001"_s, true);
    m_agency->setScenario({{u"lineas"_s, QVariantMap{{u"2600003"_s, linea(u"AceptadoConErrores"_s, 2000, u"Aviso"_s)}}}});
    // Forced, because the clock has not moved and the 60 seconds set by the first submission are
    // still running.
    QCOMPARE(vf->EnviarRegistros(true), u"2600003 con error 2000 Aviso\r\n"_s);
    // The corrected invoice and every document correcting it share the newest answer's state.
    QCOMPARE(estadoFactura(u"2600001"_s), u"Aceptada con errores"_s);
    QCOMPARE(estadoFactura(u"2600002"_s), u"Aceptada con errores"_s);
    QCOMPARE(estadoFactura(u"2600003"_s), u"Aceptada con errores"_s);
    QCOMPARE(estadoFactura(u"2600009"_s), u"Aceptada"_s);
    expectSchemaValid();
}

void tst_EnviarRegistros::duplicates_data()
{
    QTest::addColumn<QString>("stateAtAgency");
    QTest::addColumn<int>("codeAtAgency");
    QTest::addColumn<QString>("estadoAEAT");
    QTest::addColumn<QString>("estadoFactura");
    QTest::addColumn<int>("errorId");
    QTest::addColumn<QString>("errorDetalle");
    QTest::addColumn<QString>("reported");
    // The agency already holds the record as correct, so the duplicate counts as accepted: no
    // error is stored and nothing is reported. This is how a submission whose answer was lost ends
    // well.
    QTest::newRow("accepted there") << u"Correcta"_s << 0 << u"Correcto"_s << u"Aceptada"_s << 0 << QString() << QString();
    // The stored error is 2004, the one on the record the agency holds, and not the 3000 that
    // answered this submission.
    QTest::newRow("accepted with errors there")
        << u"AceptadaConErrores"_s << 2004 << u"AceptadoConErrores"_s << u"Aceptada con errores"_s << 2004
        << u"Fecha de operación incoherente"_s << u"2600001 con error 2004 Fecha de operación incoherente\r\n"_s;
    // A cancelled record at the agency does not make the invoice accepted. The duplicate error
    // itself is kept and reported, and the invoice's state stays empty.
    QTest::newRow("cancelled there") << u"Anulada"_s << 0 << u"Incorrecto"_s << QString() << 3000
                                     << u"Registro de facturación duplicado."_s
                                     << u"2600001 con error 3000 Registro de facturación duplicado.\r\n"_s;
}

// A record answered as a duplicate is never pending again, so it is never resent in a loop; it
// keeps the state and the error the agency gave the record it already holds.
void tst_EnviarRegistros::duplicates()
{
    QFETCH(QString, stateAtAgency);
    QFETCH(int, codeAtAgency);
    QFETCH(QString, estadoAEAT);
    QFETCH(QString, estadoFactura);
    QFETCH(int, errorId);
    QFETCH(QString, errorDetalle);
    QFETCH(QString, reported);
    const auto vf = engine();
    issue(*vf, u"2600001"_s);
    // The line itself is the same refusal in each row; only the state under "duplicado" tells the
    // cases apart.
    QVariantMap l = linea(u"Incorrecto"_s, 3000, u"Registro de facturación duplicado."_s);
    l.insert(u"duplicado"_s, stateAtAgency);
    if (codeAtAgency) {
        l.insert(u"duplicado_codigo"_s, codeAtAgency);
        l.insert(u"duplicado_descripcion"_s, u"Fecha de operación incoherente"_s);
    }
    m_agency->setScenario({{u"lineas"_s, QVariantMap{{u"2600001"_s, l}}}});
    QCOMPARE(vf->EnviarRegistros(false), reported);
    QCOMPARE(rf(u"2600001"_s).value(u"EstadoAEAT"_s).toString(), estadoAEAT);
    QCOMPARE(rf(u"2600001"_s).value(u"ErrorID"_s).toInt(), errorId);
    QCOMPARE(rf(u"2600001"_s).value(u"ErrorDetalle"_s).toString(), errorDetalle);
    // The fetched variable hides the method of the same name, hence this->.
    QCOMPARE(this->estadoFactura(u"2600001"_s), estadoFactura);
    QCOMPARE(vf->ObtenerPendientes(), 0);
    // Forced, so the waiting time cannot be the reason why nothing goes; the request count stays
    // at one because no record is pending.
    QCOMPARE(vf->EnviarRegistros(true), QString());
    QCOMPARE(m_agency->requests().size(), 1);
}

void tst_EnviarRegistros::unknownRefExterna()
{
    const auto vf = engine();
    issue(*vf, u"2600001"_s);
    issue(*vf, u"2600002"_s);
    QVariantMap l = linea(u"Correcto"_s);
    // The answer names a reference that was not in the request. It must not be matched by invoice
    // number or position: record 1 stays unanswered and pending, while record 2 is stored as
    // usual.
    l.insert(u"ref"_s, u"999"_s);
    m_agency->setScenario({{u"lineas"_s, QVariantMap{{u"2600001"_s, l}}}});
    QCOMPARE(vf->EnviarRegistros(false), u"2600001 sin respuesta de la AEAT: se enviará de nuevo\r\n"_s);
    QCOMPARE(rf(u"2600001"_s).value(u"EstadoAEAT"_s).toString(), QString());
    QCOMPARE(rf(u"2600002"_s).value(u"EstadoAEAT"_s).toString(), u"Correcto"_s);
    QCOMPARE(vf->ObtenerPendientes(), 1);
}

void tst_EnviarRegistros::soapFault()
{
    const auto vf = engine();
    issue(*vf, u"2600001"_s);
    m_agency->setScenario({{u"modo"_s, u"fault"_s}});
    const QString result = vf->EnviarRegistros(false);
    QVERIFY2(result.startsWith(u"Error al enviar (SoapFault)-Codigo[4102]"_s), qPrintable(result));
    QVERIFY(!vf->EnvioOk);
    // A fault answers no single record, so the record stays pending for the next attempt.
    QCOMPARE(vf->ObtenerPendientes(), 1);
    // No waiting time came with the fault, so none is stored and a retry is not held back.
    QVERIFY(config(u"VeriFactuEspera"_s).isNull());
    QVERIFY(!vf->EstaEnviando());
    expectSchemaValid();
}

void tst_EnviarRegistros::hangPastTimeout()
{
    // Replaces the 20 seconds set by init; cleanup unsets the variable.
    qputenv("QUORVEL_TAXREGISTER_TIMEOUTMS", "1500");
    const auto vf = engine();
    issue(*vf, u"2600001"_s);
    m_agency->setScenario({{u"modo"_s, u"hang"_s}});
    QElapsedTimer clock;
    clock.start();
    const QString result = vf->EnviarRegistros(false);
    QVERIFY2(result.startsWith(u"Error al enviar (SoapTransportError)-"_s), qPrintable(result));
    // The limit is well above the 1.5 seconds asked for and well below the 20 of init, so an
    // engine that ignored the setting would fail here.
    QVERIFY(clock.elapsed() < 10000);
    QCOMPARE(vf->ObtenerPendientes(), 1);
    // The lease is given back after a timeout too, otherwise other installations would be kept out
    // until it lapsed.
    QVERIFY(!vf->EstaEnviando());
}

void tst_EnviarRegistros::waitingTimeFromAnswer_data()
{
    QTest::addColumn<QVariant>("espera");
    QTest::addColumn<int>("seconds");
    // The column is a QVariant so that a row can tell an empty element from a missing one. Both
    // fall back to 60 seconds.
    QTest::newRow("120") << QVariant(u"120"_s) << 120;
    QTest::newRow("empty") << QVariant(u""_s) << 60;
    QTest::newRow("missing") << QVariant() << 60;
}

void tst_EnviarRegistros::waitingTimeFromAnswer()
{
    QFETCH(QVariant, espera);
    QFETCH(int, seconds);
    const auto vf = engine();
    issue(*vf, u"2600001"_s);
    m_agency->setScenario({{u"espera"_s, espera}});
    QCOMPARE(vf->EnviarRegistros(false), QString());
    QCOMPARE(vf->SegundosEspera, seconds);
    QCOMPARE(HoraMuro(config(u"VeriFactuEspera"_s)), HoraMuro(enColumna(m_now.addSecs(seconds))));
    expectSchemaValid();
}

void tst_EnviarRegistros::waitingTimeRefusal()
{
    const auto vf = engine();
    issue(*vf, u"2600001"_s);
    // 30.6 seconds remain and the message says 30: the fraction is dropped, not rounded up.
    m_db->execSQL(u"UPDATE CONFIGURACION SET VeriFactuEspera = :t"_s, {{u"t"_s, enColumna(m_now.addMSecs(30600))}});
    QCOMPARE(vf->EnviarRegistros(false), u"No es posible enviar hasta cumplir con el tiempo de espera de 30 segundos"_s);
    QCOMPARE(vf->SegundosEspera, 30);
    QCOMPARE(m_agency->requests().size(), 0);
    // Forcing skips the waiting time.
    QCOMPARE(vf->EnviarRegistros(true), QString());
    QCOMPARE(m_agency->requests().size(), 1);
    // Once the clock passes the stored time, the next submission goes.
    issue(*vf, u"2600002"_s);
    // The forced submission stored a new wait of 60 seconds from the same m_now, so 61 seconds
    // take the clock just past it.
    m_now = m_now.addSecs(61);
    QCOMPARE(vf->EnviarRegistros(false), QString());
    QCOMPARE(m_agency->requests().size(), 2);
}

void tst_EnviarRegistros::leaseHeldElsewhere()
{
    const auto vf = engine();
    issue(*vf, u"2600001"_s);
    // Written straight into the table, as another installation's lease would look to this engine:
    // it ends 30 seconds from now.
    m_db->execSQL(u"UPDATE CONFIGURACION SET VeriFactuEnviando = :t"_s, {{u"t"_s, enColumna(m_now.addSecs(30))}});
    QVERIFY(vf->EstaEnviando());
    QCOMPARE(vf->EnviarRegistros(false), u"Otra instalación está ya enviando."_s);
    // Forcing skips the waiting time but not the lease, since two installations sending at once
    // could send the same record twice.
    QCOMPARE(vf->EnviarRegistros(true), u"Otra instalación está ya enviando."_s);
    QCOMPARE(m_agency->requests().size(), 0);
    // Releasing never frees a lease this engine does not hold.
    QVERIFY(!vf->ActualizarEstadoEnviando(false));
    QVERIFY(vf->EstaEnviando());
    // A lease that lapsed is taken over.
    m_now = m_now.addSecs(31);
    QCOMPARE(vf->EnviarRegistros(false), QString());
    QCOMPARE(m_agency->requests().size(), 1);
}

void tst_EnviarRegistros::nothingPending()
{
    const auto vf = engine();
    QCOMPARE(vf->EnviarRegistros(false), QString());
    QCOMPARE(m_agency->requests().size(), 0);
    QVERIFY(!vf->EstaEnviando());
    QVERIFY(!config(u"VeriFactuEnviando"_s).isNull());   // taken and released
}

void tst_EnviarRegistros::registerOff()
{
    m_config.values[u"RRSIF"_s] = u"NO VERI*FACTU"_s;
    const auto vf = engine();
    // A lease held elsewhere would bring its own message. The empty result shows that the
    // switched-off register is noticed before the lease is looked at.
    m_db->execSQL(u"UPDATE CONFIGURACION SET VeriFactuEnviando = :t"_s, {{u"t"_s, enColumna(m_now.addSecs(30))}});
    QCOMPARE(vf->EnviarRegistros(false), QString());
}

void tst_EnviarRegistros::firstThousandByIdRf()
{
    const auto vf = engine();
    issue(*vf, u"2600001"_s);
    {
        // 1,499 more pending records, copies of the first under their own numbers.
        qv::data::Transaction t(*m_db);
        const QVariantMap first = rf(u"2600001"_s);
        QStringList columns;
        // ID_RF is left out so that the database numbers the copies, and NumSerieFactura gets its
        // own value. Names are compared without case because PostgreSQL returns unquoted column
        // names in lower case.
        for (const QString &c : first.keys())
            if (c.compare(u"ID_RF"_s, Qt::CaseInsensitive) != 0 && c.compare(u"NumSerieFactura"_s, Qt::CaseInsensitive) != 0)
                columns << c;
        const QString sql = u"INSERT INTO RF (NumSerieFactura, %1) SELECT :n, %1 FROM RF WHERE ID_RF = 1"_s.arg(columns.join(u", "_s));
        // The number is padded to five digits: 2 gives 2600002 and 1500 gives 2601500.
        for (int n = 2; n <= 1500; ++n)
            m_db->execSQL(sql, {{u"n"_s, u"26%1"_s.arg(n, 5, 10, QChar(u'0'))}});
        t.commit();
    }
    // Requests are kept and validated together at the end of the test, not one by one as they
    // arrive.
    m_agency->setScenario({{u"validar"_s, u"despues"_s}});
    QCOMPARE(vf->EnviarRegistros(false), QString());
    // One request carries at most 1,000 records, so 500 of the 1,500 stay pending.
    QCOMPARE(vf->ObtenerPendientes(), 500);
    QStringList expected;
    for (int id = 1; id <= 1000; ++id)
        expected << QString::number(id);
    QCOMPARE(refs(m_agency->requests().at(0)), expected);
    // The lowest unanswered id is 1001, so the first batch was stored in full and without gaps.
    QCOMPARE(m_db->selectValue(u"SELECT MIN(ID_RF) FROM RF WHERE EstadoAEAT IS NULL OR EstadoAEAT = ''"_s).toInt(), 1001);
    // The rest waits for the agency's time; then it goes.
    QVERIFY(vf->EnviarRegistros(false).contains(u"tiempo de espera de 60 segundos"_s));
    // Exactly 60 seconds are enough: the wait is over at the stored instant itself, not one second
    // later.
    m_now = m_now.addSecs(60);
    QCOMPARE(vf->EnviarRegistros(false), QString());
    QCOMPARE(refs(m_agency->requests().at(1)).size(), 500);
    QCOMPARE(vf->ObtenerPendientes(), 0);
    const QString complaints = m_agency->validateKeptRequests();
    QVERIFY2(complaints.isEmpty(), qPrintable(complaints.left(2000)));
}

void tst_EnviarRegistros::lateRecordsIncidencia_data()
{
    QTest::addColumn<int>("minutesLate");
    QTest::addColumn<bool>("incidencia");
    // The limit for marking a request as late lies between the two rows: a record 3 minutes old
    // goes unmarked and one 5 minutes old is marked.
    QTest::newRow("5 minutes") << 5 << true;
    QTest::newRow("3 minutes") << 3 << false;
}

void tst_EnviarRegistros::lateRecordsIncidencia()
{
    QFETCH(int, minutesLate);
    QFETCH(bool, incidencia);
    const auto vf = engine();
    issue(*vf, u"2600001"_s);
    // Only the server clock moves; the record keeps the time at which it was issued.
    m_now = m_now.addSecs(minutesLate * 60);
    QCOMPARE(vf->EnviarRegistros(false), QString());
    QCOMPARE(m_agency->requests().first().value(u"incidencia"_s).toString(), incidencia ? u"S"_s : QString());
    expectSchemaValid();
}

// A record the agency cannot take would make it refuse the whole request: it stays pending,
// named, and the records after it go.
void tst_EnviarRegistros::recordTheAgencyCannotAcceptRefusedLocally()
{
    const auto vf = engine();
    for (const QString &id : {u"2600001"_s, u"2600002"_s, u"2600003"_s})
        issue(*vf, id);
    // Changed after issuing, so the check made when sending has to catch it.
    m_db->execSQL(u"UPDATE RF SET DestinatarioPais = 'QQ', DestinatarioTipo = '04' WHERE NumSerieFactura = '2600002'"_s);
    const QString result = vf->EnviarRegistros(false);
    QCOMPARE(result, u"2600002 no enviada: El país del destinatario \"QQ\" no es un código de la AEAT\r\n"_s);
    // The request skips record 2 and still carries record 3, so one bad record does not hold up
    // those behind it.
    QCOMPARE(refs(m_agency->requests().first()), (QStringList{u"1"_s, u"3"_s}));
    QCOMPARE(rf(u"2600003"_s).value(u"EstadoAEAT"_s).toString(), u"Correcto"_s);
    QCOMPARE(rf(u"2600002"_s).value(u"EstadoAEAT"_s).toString(), QString());
    expectSchemaValid();
}

void tst_EnviarRegistros::headerCarriesRecordsIssuer()
{
    {
        // The inner block destroys this engine before the settings change, so the second one
        // starts with the new NIF.
        const auto before = engine();
        issue(*before, u"2600001"_s);
    }
    // The company's NIF changed after the record was made.
    m_config.values[u"NIF"_s] = u"A58818501"_s;
    const auto vf = engine();
    issue(*vf, u"2600002"_s);
    QCOMPARE(vf->EnviarRegistros(false), QString());
    // The header takes the NIF stored with the record, not the current one. A request names one
    // issuer, so record 2, made under the new NIF, has to wait for a request of its own.
    QCOMPARE(m_agency->requests().at(0).value(u"nif"_s).toString(), u"B12345674"_s);
    QCOMPARE(refs(m_agency->requests().at(0)), QStringList{u"1"_s});
    // Moves past the wait that the first request left behind.
    m_now = m_now.addSecs(60);
    QCOMPARE(vf->EnviarRegistros(false), QString());
    QCOMPARE(m_agency->requests().at(1).value(u"nif"_s).toString(), u"A58818501"_s);
    QCOMPARE(refs(m_agency->requests().at(1)), QStringList{u"2"_s});
}

void tst_EnviarRegistros::substitutionSendsCreditNoteDate()
{
    const auto vf = engine();
    issue(*vf, u"2600001"_s);
    // Turns the record into a correction by substitution that also names the credit note 2600000.
    // The corrected invoice's date, 1 December, differs from the credit note's, 10 January, so a
    // mix-up would show.
    m_db->execSQL(u"UPDATE RF SET TipoFactura = 'R4', RectificaFactura = '2500007', RectificaFacturaFecha = :f, "
                  "TipoRectificativa = 'S', RectificaAbono = '2600000' WHERE ID_RF = 1"_s,
                  {{u"f"_s, wall(2025, 12, 1)}});
    m_db->execSQL(u"INSERT INTO INGRESOS (ID_INGRESOS, Fecha) VALUES ('2600000', :f)"_s, {{u"f"_s, wall(2026, 1, 10)}});
    // Read before sending, so the row is as it was when the request was built from it.
    const QVariantMap row = rf(u"2600001"_s);
    QCOMPARE(vf->EnviarRegistros(false), QString());
    expectSchemaValid();
    // What the request carried: the credit note with its own date, not the corrective's.
    const QStringList answers = QDir(m_dir->filePath(u"respuestas-verifactu"_s)).entryList(QDir::Files);
    QCOMPARE(answers.size(), 1);
    QVariantMap withDate = row;
    // The row comes from RF alone, so the credit note's date, which is in INGRESOS, is added by
    // hand.
    withDate.insert(u"RectificaAbonoFecha"_s, wall(2026, 1, 10));
    const RegistroFacturacionAltaType alta = vf->CrearRegistroFactura(withDate);
    // The credit note is second in the list. Its date is written day first: 10 January 2026
    // becomes 10-01-2026.
    QCOMPARE(alta.FacturasRectificadas->at(1).NumSerieFactura, u"2600000"_s);
    QCOMPARE(alta.FacturasRectificadas->at(1).FechaExpedicionFactura, u"10-01-2026"_s);
    QCOMPARE(m_agency->requests().first().value(u"registros"_s).toList().size(), 1);
}

// Two installations on one database, each issuing and submitting at once from its own thread
// and connection: every record reaches the agency exactly once and both chains stay whole.
void tst_EnviarRegistros::twoInstallationsSendEachRecordOnce()
{
    if (!m_backend->isPostgres())
        QSKIP("Two programs share a database on the server only");
    m_agency->setScenario({{u"validar"_s, u"despues"_s}, {u"espera"_s, u"0"_s}});
    const qv::data::ConnectionParams params = m_backend->params();
    QStringList failures;
    QMutex mutex;
    // Runs in a worker thread, where the QtTest checks would only leave the lambda. Failures are
    // therefore gathered under the mutex and checked by the test once both threads have ended.
    auto installation = [&](const QString &series) {
        try {
            QTemporaryDir folder;
            QFile cfg(folder.filePath(u"cfg.ini"_s));
            cfg.open(QIODevice::WriteOnly);
            // Series A becomes installation EA and series B becomes EB, which gives each its own
            // chain in RF.
            cfg.write(u"[Server]\r\nInstalacion=E%1\r\n"_s.arg(series).toUtf8());
            cfg.close();
            // Each thread opens its own connection, as a database connection must not be shared
            // between threads. m_now is not hooked to it, so this test does not use the simulated
            // clock.
            qv::data::Connection db;
            db.open(params);
            // Copies, so the two threads share no settings or certificate object.
            MapaConfiguracion config = m_config;
            Certificado cert = m_cert;
            TQVeriFactu vf(u"QV"_s, u"Quorvel Cloud"_s, u"2026.1"_s, &cert, &config, folder.path(), db);
            for (int n = 1; n <= 15; ++n) {
                qv::data::Transaction t(db);
                vf.GenerarRegistro(qv::test::facturaPrueba(series + QString::number(n)), false, QString(), QString(), 0);
                // Committed before the submission, so the record is visible to the other
                // connection and either installation may be the one that sends it.
                t.commit();
                vf.EnviarRegistros(true);
            }
            // Records may be left over when the other installation held the lease. Up to 200
            // attempts, 20 ms apart, give it time to finish without looping for ever.
            for (int tries = 0; tries < 200 && vf.ObtenerPendientes() > 0; ++tries) {
                vf.EnviarRegistros(true);
                QThread::msleep(20);
            }
        } catch (const std::exception &e) {
            QMutexLocker lock(&mutex);
            failures << QString::fromUtf8(e.what());
        }
    };
    std::unique_ptr<QThread> a(QThread::create(installation, u"A"_s));
    std::unique_ptr<QThread> b(QThread::create(installation, u"B"_s));
    a->start();
    b->start();
    QVERIFY(a->wait(120000));
    QVERIFY(b->wait(120000));
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(u"\n"_s)));

    QStringList sent;
    for (const QVariantMap &request : m_agency->requests())
        sent << refs(request);
    // Two installations with 15 records each make 30. Together with the 30 distinct references
    // below, this shows that no record was lost and none went twice.
    QCOMPARE(sent.size(), 30);
    QCOMPARE(QSet<QString>(sent.cbegin(), sent.cend()).size(), 30);
    QCOMPARE(m_db->selectValue(u"SELECT COUNT(*) FROM RF WHERE EstadoAEAT = 'Correcto'"_s).toInt(), 30);
    qv::data::Query chain(m_db.get());
    chain.setSQL(u"SELECT SISoftwareInstalacion, EncaHuella, Huella FROM RF ORDER BY ID_RF"_s);
    chain.open();
    // Holds the latest Huella of each installation while the records are read in ID_RF order. An
    // installation not yet seen gives an empty string, so the first record of a chain must have an
    // empty EncaHuella.
    QHash<QString, QString> last;
    for (chain.first(); !chain.eof(); chain.next()) {
        const QString inst = chain.value(u"SISoftwareInstalacion"_s).toString();
        QCOMPARE(chain.value(u"EncaHuella"_s).toString(), last.value(inst));
        last[inst] = chain.value(u"Huella"_s).toString();
    }
    QCOMPARE(last.size(), 2);
    const QString complaints = m_agency->validateKeptRequests();
    QVERIFY2(complaints.isEmpty(), qPrintable(complaints.left(2000)));
}

// Waits and leases are instants: the hour that the autumn change repeats neither blocks the
// next submission for an hour nor keeps a lapsed lease.
void tst_EnviarRegistros::waitAndLeaseAcrossAutumnClockChange()
{
    // 2026-10-25 01:00 UTC: Madrid's summer 03:00 becomes winter 02:00.
    m_now = QDateTime(QDate(2026, 10, 25), QTime(0, 59, 30), Qt::UTC);
    const auto vf = engine();
    issue(*vf, u"2600001"_s);
    QCOMPARE(vf->EnviarRegistros(false), QString());
    issue(*vf, u"2600002"_s);
    m_now = m_now.addSecs(30);   // 02:00:00 winter time, 30 s before the agency's 60 s end
    QCOMPARE(vf->EnviarRegistros(false), u"No es posible enviar hasta cumplir con el tiempo de espera de 30 segundos"_s);
    // Now 01:00:31 UTC, one second past the end. In wall time it is 02:00:31 against an end of
    // 03:00:30, so comparing wall times would block for another hour.
    m_now = m_now.addSecs(31);
    QCOMPARE(vf->EnviarRegistros(false), QString());
    QCOMPARE(m_agency->requests().size(), 2);

    // An installation takes the lease at 02:59:50 summer time and stops without releasing it.
    m_now = QDateTime(QDate(2026, 10, 25), QTime(0, 59, 50), Qt::UTC);
    // A second engine on the same database plays the other installation, since a lease belongs to
    // the engine that took it.
    const auto other = engine();
    QVERIFY(other->ActualizarEstadoEnviando(true));
    QVERIFY(vf->EstaEnviando());
    m_now = m_now.addSecs(61);   // 02:00:51 winter time: the lease lapsed a second ago
    QVERIFY(!vf->EstaEnviando());
    issue(*vf, u"2600003"_s);
    // Forced, because the second submission, at 01:00:31 UTC, set a wait until 01:01:31 and it is
    // now 01:00:51. Only the lease is being tested here.
    QCOMPARE(vf->EnviarRegistros(true), QString());
    QCOMPARE(m_agency->requests().size(), 3);
    expectSchemaValid();
}

void tst_EnviarRegistros::clientCertificateRefusedOrMissing_data()
{
    QTest::addColumn<bool>("present");
    QTest::addColumn<QString>("expected");
    // The expected texts stop at the opening bracket, because the detail after it is not fixed;
    // the test compares the beginning only.
    QTest::newRow("missing") << false << u"Error al enviar (SoapTransportError)-No hay certificado cliente del representante y la AEAT lo exige ("_s;
    QTest::newRow("from another authority") << true
                                            << u"Error al enviar (SoapTransportError)-La AEAT no ha aceptado el certificado cliente del representante ("_s;
}

// The agency refusing the client certificate, or none being there, says so.
void tst_EnviarRegistros::clientCertificateRefusedOrMissing()
{
    QFETCH(bool, present);
    QFETCH(QString, expected);
    qv::test::TestCertificates foreign;
    QVERIFY(foreign.ok());
    // An empty PKCS#12 stands for having no certificate. The foreign one is well formed but comes
    // from an authority that the agency does not know.
    m_cert.pkcs12 = present ? foreign.clientPkcs12() : QByteArray();
    m_cert.password = foreign.clientPassword();
    const auto vf = engine();
    issue(*vf, u"2600001"_s);
    const QString result = vf->EnviarRegistros(false);
    // Put back before the check, because a failing QVERIFY2 returns at once and m_cert is filled
    // only once, in initTestCase. Otherwise later tests would run with the wrong certificate.
    m_cert.pkcs12 = m_certs->clientPkcs12();
    m_cert.password = m_certs->clientPassword();
    QVERIFY2(result.startsWith(expected), qPrintable(result));
    QCOMPARE(vf->ObtenerPendientes(), 1);
}

int main(int argc, char *argv[])
{
    // Qt's networking needs an application object, and one serves the runs on each backend.
    QCoreApplication app(argc, argv);
    int failures = 0;
    for (const QString &backend : qv::test::backends()) {
        // A new object for each backend, so no member carries over from one database to the next.
        tst_EnviarRegistros test(backend);
        // qExec returns the number of failed tests. The sum becomes the exit code, so a failure on
        // one backend is not hidden by a good run on the other.
        failures += QTest::qExec(&test, argc, argv);
    }
    return failures;
}
#include "tst_enviarregistros.moc"
