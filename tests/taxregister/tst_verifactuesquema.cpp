/*
 * Runs the billing-record engine on a database built by the schema upgrader, once per backend. An
 * invoice and a corrective one that replaces it are registered through GenerarRegistro, read back
 * from RF, rebuilt by CrearRegistroFactura and gathered into one request that is validated against
 * the schema. The schema must be in place before the engine is built, and the records must be read
 * in the order they were made, because each hash takes in the one before it.
 */
#include "core/schema/schemaupgrader.h"
#include "platform/data/connection.h"
#include "platform/data/query.h"
#include "taxregister/aeatformat.h"
#include "taxregister/tqverifactu.h"

#include "platform/data/databackend.h"
#include "taxregistertestutil.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace verifactu;

// The engine on a database made by the program's own schema and upgrades, on both backends.
class tst_VeriFactuEsquema : public QObject
{
    Q_OBJECT

private slots:
    void recordsOnTheProgramSchema_data();
    void recordsOnTheProgramSchema();
};

void tst_VeriFactuEsquema::recordsOnTheProgramSchema_data()
{
    // Qt Test wants the columns declared before the first row is added.
    qv::test::addBackendColumn();
    for (const QString &backend : qv::test::backends())
        QTest::newRow(qPrintable(backend)) << backend;
}

void tst_VeriFactuEsquema::recordsOnTheProgramSchema()
{
    QFETCH(QString, backend);
    QV_REQUIRE_BACKEND(backend);
    qv::test::DataBackend data(backend);
    const auto db = data.connect();
    qv::schema::SchemaUpgrader(*db).prepareDatabase();
    qv::schema::addCanonicalNames(*db);
    QDateTime now(QDate(2026, 3, 29), QTime(3, 15, 42));
    // The lambda holds a reference to now, so changing that variable later moves the server's time
    // without setting the clock again.
    db->setServerClock([&now] { return now; });

    QTemporaryDir folder;
    QFile cfg(folder.filePath(u"cfg.ini"_s));
    QVERIFY(cfg.open(QIODevice::WriteOnly));
    cfg.close();
    qv::test::MapaConfiguracion config;
    config.values = QVariantMap{{u"Nombre"_s, u"Empresa de Prueba SL"_s}, {u"NIF"_s, u"B12345674"_s}, {u"EtiquetaIVA"_s, u"IVA"_s},
                       {u"RRSIF"_s, u"VERI*FACTU"_s}, {u"VeriFactuActivo"_s, QDateTime(QDate(2026, 1, 1), QTime(0, 0))}};
    // The database, configuration and folder are declared earlier, so they outlive the engine. The
    // activation date, 1 January 2026, lies before the clock's 29 March.
    TQVeriFactu vf(u"QV"_s, u"Quorvel Cloud"_s, u"2026.1"_s, nullptr, &config, folder.path(), *db);
    QCOMPARE(vf.FDTablePaises.size(), 245);
    QVERIFY(vf.VeriFactuActivado());

    // 2600002 points to 2600001 without being marked corrective. That link alone is what later
    // brings it into the second record's list of corrected invoices.
    for (const auto &[id, corrected, corrective] : QList<std::tuple<QString, QString, bool>>{
             {u"2600001"_s, QString(), false}, {u"2600002"_s, u"2600001"_s, false}}) {
        db->execSQL(u"INSERT INTO INGRESOS (ID_INGRESOS, ID_INGRESOSRectificacion, Rectificativa) VALUES (:id, :c, :r)"_s,
                    {{u"id"_s, id}, {u"c"_s, corrected.isEmpty() ? QVariant() : QVariant(corrected)}, {u"r"_s, corrective}});
    }
    qv::test::MapaDocumento invoice;
    invoice.values = {{u"ID_INGRESOS"_s, u"2600001"_s}, {u"Fecha"_s, QDateTime(QDate(2026, 3, 28), QTime(0, 0))},
                      {u"Nombre"_s, u"Client SARL"_s}, {u"NIF"_s, u"FR12345678901"_s}, {u"Pais"_s, u"Francia"_s},
                      {u"Rectificativa"_s, false}, {u"BaseImponible1"_s, 100.0}, {u"IVA1"_s, 21.0}, {u"TotalIVA1"_s, 21.0},
                      {u"DescripcionOperacion"_s, QVariant()}};
    QVERIFY(vf.GenerarRegistro(invoice, false, QString(), QString(), 0));
    // 03:15:42 becomes 03:16:12, the time expected in the second record.
    now = now.addSecs(30);
    qv::test::MapaDocumento substitution;
    substitution.values = invoice.values;
    substitution.values[u"ID_INGRESOS"_s] = u"2600003"_s;
    substitution.values[u"Rectificativa"_s] = true;
    substitution.values[u"ID_INGRESOSRectificacion"_s] = u"2600001"_s;
    substitution.values[u"FechaRectificacion"_s] = QDateTime(QDate(2026, 3, 28), QTime(0, 0));
    substitution.values[u"TipoRectificativa"_s] = u"S"_s;
    QVERIFY(vf.GenerarRegistro(substitution, false, QString(), QString(), 0));
    QCOMPARE(vf.ObtenerPendientes(), 2);

    qv::data::Query rows(db.get());
    // Order of creation matters: read the other way round, the hashes recomputed below would not
    // match.
    rows.setSQL(u"SELECT * FROM RF ORDER BY ID_RF"_s);
    rows.open();
    RegFactuSistemaFacturacion request;
    request.Cabecera = vf.Cabecera();
    QString previous;
    for (rows.first(); !rows.eof(); rows.next()) {
        QVariantMap row;
        for (const QString &name : rows.fieldNames())
            row.insert(name, rows.value(name));
        QCOMPARE(row.value(u"DestinatarioPais"_s).toString(), u"FR"_s);
        QCOMPARE(row.value(u"DestinatarioTipo"_s).toString(), u"04"_s);
        const RegistroFacturacionAltaType alta = vf.CrearRegistroFactura(row);
        // The hashed text is rebuilt from the record's own fields plus the previous hash, then
        // hashed by a test helper and compared with the stored value.
        const HuellaRegistroAlta text{alta.IDFactura.IDEmisorFactura, alta.IDFactura.NumSerieFactura,
                                      alta.IDFactura.FechaExpedicionFactura, alta.TipoFactura, alta.CuotaTotal,
                                      alta.ImporteTotal, previous, alta.FechaHoraHusoGenRegistro};
        QCOMPARE(qv::test::sha256Python(text.cadena()), row.value(u"Huella"_s).toString());
        previous = alta.Huella;
        request.RegistroFactura << RegistroFacturaType{alta};
    }
    QCOMPARE(request.RegistroFactura.size(), 2);
    // The reference points into the request's list, so nothing may be appended while it is in use.
    const RegistroFacturacionAltaType &second = *request.RegistroFactura.last().RegistroAlta;
    QCOMPARE(second.TipoFactura, u"R4"_s);
    QCOMPARE(second.FacturasRectificadas->at(1).NumSerieFactura, u"2600002"_s);
    // Just after the spring change: summer time.
    QCOMPARE(second.FechaHoraHusoGenRegistro, u"2026-03-29T03:16:12+02:00"_s);
    const QString complaints = qv::test::validarConEsquema(EscribirRegFactuSistemaFacturacion(request));
    QVERIFY2(complaints.isEmpty(), qPrintable(complaints));
    // An invalid date and a zero are passed, yet the invoice's day and 100 + 21 = 121.00 are
    // expected, so neither argument shows in the result.
    QVERIFY(vf.ObtenerQR(u"2600003"_s, QDateTime(), 0, false).endsWith(u"&numserie=2600003&fecha=28-03-2026&importe=121.00"_s));
}

QTEST_GUILESS_MAIN(tst_VeriFactuEsquema)
#include "tst_verifactuesquema.moc"
