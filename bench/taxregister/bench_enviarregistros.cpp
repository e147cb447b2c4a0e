// A submission of 1,000 pending records to the local fake agency over TLS with a client
// certificate, on SQLite. Per round, after one warm-up: the engine's whole submission
// (EnviarRegistros), the request alone built through the same public pieces (the pending rows read,
// each record built, the envelope written), and the agency's own round trip for that envelope
// posted bare. Storing the answer is the submission less the other two. The side that goes first
// alternates each round; the figures are medians. Usage: bench_enviarregistros [rounds]

#include "platform/data/connection.h"
#include "platform/data/query.h"
#include "platform/data/transaction.h"
#include "platform/net/soapclient.h"
#include "taxregister/tqverifactu.h"

#include "baseprueba.h"
#include "taxregistertestutil.h"
#include "benchstats.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

using namespace Qt::StringLiterals;

using qv::bench::median;

namespace {

// Splits the cost of a submission by timing the whole and two of its parts, and taking the rest by
// subtraction. main first generates the records once through the engine, then works on those same
// rows in every round. The lambdas timeBuild and timeWhole leave their results in variables local
// to the round, so both must have run before the storing time and the ratios are worked out.
// Medians are taken only at the end, over the recorded rounds.
constexpr int Records = 1000;

// Only reads from RF itself and leaves the state columns as they are. Each row is copied into a
// map by field name, the form in which CrearRegistroFactura takes it, and ID_RF order keeps the
// records in sequence.
QByteArray buildRequest(qv::data::Connection &db, const TQVeriFactu &engine)
{
    qv::data::Query rows(&db);
    rows.setSQL(u"SELECT * FROM RF WHERE EstadoAEAT = '' OR EstadoAEAT IS NULL ORDER BY ID_RF"_s + db.dialect().limitClause(Records));
    rows.open();
    verifactu::RegFactuSistemaFacturacion request;
    request.Cabecera = engine.Cabecera();
    for (rows.first(); !rows.eof(); rows.next()) {
        QVariantMap row;
        for (const QString &name : rows.fieldNames())
            row.insert(name, rows.value(name));
        request.RegistroFactura << verifactu::RegistroFacturaType{engine.CrearRegistroFactura(row), std::nullopt};
    }
    return verifactu::EscribirRegFactuSistemaFacturacion(request);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 9;
    qv::test::TestCertificates certs;
    if (!certs.ok()) {
        std::fprintf(stderr, "%s\n", qPrintable(certs.error()));
        return 1;
    }
    qv::test::FakeSubmissionAgency agency(certs);
    agency.setScenario({{u"validar"_s, false}, {u"espera"_s, u"0"_s}});
    // Both variables are set before the engine exists, so they are in place whenever it reads
    // them.
    qputenv("QUORVEL_TAXREGISTER_SUBMISSIONHOST", agency.baseUrl().toUtf8());
    qputenv("QUORVEL_TAXREGISTER_CAFILE", certs.caFile().toUtf8());

    QTemporaryDir dir;
    qv::data::Connection db;
    qv::test::abrirBaseRegistroSQLite(dir.path(), db);
    qv::test::MapaConfiguracion config;
    config.values = {{u"Nombre"_s, u"Empresa de Prueba SL"_s}, {u"NIF"_s, u"B12345674"_s}, {u"EtiquetaIVA"_s, u"IVA"_s},
                     {u"RRSIF"_s, u"VERI*FACTU"_s}, {u"VeriFactuActivo"_s, u"2020-01-01 00:00:00"_s}};
    // The engine receives pointers to cert and config, so both are declared before it and outlive
    // it. The bare request uses the same certificate and password.
    qv::test::CertificadoPrueba cert;
    cert.pkcs12 = certs.clientPkcs12();
    cert.password = certs.clientPassword();
    TQVeriFactu engine(u"QV"_s, u"Quorvel Cloud"_s, u"2026.1"_s, &cert, &config, dir.path(), db);
    // The numbers run from 2600000 to 2600999, so no two invoices share one. Each record is
    // committed before the next is generated.
    for (int i = 0; i < Records; ++i) {
        qv::data::Transaction t(db);
        engine.GenerarRegistro(qv::test::facturaPrueba(u"26%1"_s.arg(i, 5, 10, QChar(u'0'))), false, QString(), QString(), 0);
        t.commit();
    }
    // Clears both state columns in every row, so that the whole table matches the condition in
    // buildRequest's query again.
    const auto pending = [&db] { db.execSQL(u"UPDATE RF SET EstadoAEAT = NULL, Estado = NULL"_s); };

    std::vector<double> buildMs, roundTripMs, storeMs, buildRatio, storeRatio;
    // The bound is inclusive to make room for the warm-up: 9 rounds make ten passes, 0 to 9, and
    // pass 0 isn't recorded.
    for (int round = 0; round <= rounds; ++round) {
        pending();
        double build = 0;
        double roundTrip = 0;
        double whole = 0;
        const auto timeBuild = [&] {
            QElapsedTimer t;
            t.start();
            const QByteArray envelope = buildRequest(db, engine);
            build = t.nsecsElapsed() / 1e6;
            qv::net::SoapRequest request;
            request.url = QUrl(agency.baseUrl() + u"/wlpl/TIKE-CONT/ws/SistemaFacturacion/VerifactuSOAP"_s);
            request.envelope = envelope;
            request.clientCertPkcs12 = cert.pkcs12;
            request.clientCertPassword = cert.password;
            request.caFile = certs.caFile();
            // Restarted once the request is filled in, so the round trip covers the call alone.
            t.restart();
            const qv::net::SoapResponse answer = qv::net::SoapClient::call(request);
            roundTrip = t.nsecsElapsed() / 1e6;
            if (!answer.ok())
                std::fprintf(stderr, "round trip failed: %s\n", qPrintable(answer.message));
        };
        const auto timeWhole = [&] {
            // The reset comes before the timer starts, so the UPDATE isn't charged to the
            // submission.
            pending();
            QElapsedTimer t;
            t.start();
            const QString result = engine.EnviarRegistros(true);
            whole = t.nsecsElapsed() / 1e6;
            if (!result.isEmpty())
                std::fprintf(stderr, "submission: %s\n", qPrintable(result));
        };
        if (round % 2) {
            timeBuild();
            timeWhole();
        } else {
            timeWhole();
            timeBuild();
        }
        if (round == 0)
            continue;   // warm-up
        // With 500 ms for the whole, 120 for the build and 300 for the round trip, storing gets
        // 80. The three come from separate runs, so noise can push the parts above the whole; the
        // result is then held at 0.
        const double store = std::max(0.0, whole - build - roundTrip);
        buildMs.push_back(build);
        roundTripMs.push_back(roundTrip);
        storeMs.push_back(store);
        // Ratios are taken within a round and their median afterwards, so a printed ratio can
        // differ from the quotient of the printed medians.
        buildRatio.push_back(build / roundTrip);
        storeRatio.push_back(store / roundTrip);
    }
    std::printf("%d records, %d rounds (medians)\n", Records, rounds);
    // Milliseconds times 1000 are microseconds: 120 ms over 1,000 records is 120 us each.
    std::printf("building the request: %.1f ms (%.1f us per record), %.2f times the round trip\n", median(buildMs),
                median(buildMs) * 1000 / Records, median(buildRatio));
    std::printf("storing the answer:   %.1f ms (%.1f us per record), %.2f times the round trip\n", median(storeMs),
                median(storeMs) * 1000 / Records, median(storeRatio));
    std::printf("fake agency round trip: %.1f ms\n", median(roundTripMs));
    return 0;
}
