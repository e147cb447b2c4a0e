/*
 * Checks the messages exchanged with the tax agency and the NIF and VAT number services, in both
 * directions. On the way out, a row of plain columns becomes a record through
 * CrearRegistroFactura, request() wraps the records, and the XML written from them is validated
 * against the schema. On the way in, answers are read into structures whose optional members tell
 * an absent element from an empty one. contexto() and fila() supply a valid baseline, and a test
 * changes just the columns it is about. The tests share no state and can run in any order.
 */
#include "taxregister/aeatformat.h"
#include "taxregister/checkvatservice.h"
#include "taxregister/consultalr.h"
#include "taxregister/registroalta.h"
#include "taxregister/sistemafacturacion.h"
#include "taxregister/soapxml.h"
#include "taxregister/taxregistererror.h"
#include "taxregister/vnifv2.h"

#include "taxregistertestutil.h"

#include <QFile>
#include <QTest>
#include <QXmlStreamReader>

using namespace Qt::StringLiterals;
using namespace verifactu;

class tst_SistemaFacturacion : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs a slot with the one of the same name ending in _data and runs it once per row,
    // so the two names must change together.
    void requestsValidate_data();
    void requestsValidate();
    void fullBatchValidates();
    void optionalElementsOnlyWhenSet();
    void foreignRecipient();
    void correctiveBySubstitution();
    void codesOutsideTheSchema_data();
    void codesOutsideTheSchema();
    void igicCodesKept();
    void substitutionWithoutCreditNote();
    void fingerprintRebuiltFromRow();
    void bothQualificationAndExemptionRefused();
    void answerRead();
    void answerWithoutOptionalElements();
    void notAnAnswer();
    void nifCheckMessages();
    void checkVatMessages();
    void checkVatApproxMessages();
    void cancellationRecord();
    void recordQuery();
    void recordQueryAnswer();
    void recordQueryAnswerReadWhole();
};

namespace {

// The issuer and the software description that the records are built with. The issuer's NIF is the
// one fila() uses. Each call makes a new SistemaInformaticoType, so a test that altered it would
// not affect the others.
ContextoRegistro contexto()
{
    auto sistema = std::make_shared<SistemaInformaticoType>();
    sistema->NombreRazon = u"MORVANE INGENIERIA INFORMATICA SL"_s;
    sistema->NIF = u"B00000000"_s;
    sistema->NombreSistemaInformatico = u"Quorvel Cloud"_s;
    sistema->IdSistemaInformatico = u"QV"_s;
    sistema->Version = u"2026.1"_s;
    sistema->NumeroInstalacion = u"B12345674QVE1736935805"_s;
    sistema->TipoUsoPosibleSoloVerifactu = u"S"_s;
    sistema->TipoUsoPosibleMultiOT = u"S"_s;
    sistema->IndicadorMultiplesOT = u"N"_s;
    // Filled by position, so the values must stay in the order in which ContextoRegistro declares
    // its members.
    return {u"B12345674"_s, u"Empresa de Prueba SL"_s, u"1"_s, sistema};
}

// A pending row of RF as GenerarRegistro leaves it.
QVariantMap fila(int id = 1)
{
    // The amounts agree with each other: 100.00 at 21 % gives 21.00, in total 121.00. The
    // ampersand in the invoice number is there to exercise XML escaping. An empty EncaHuella makes
    // this the first record of a chain, and the digit at the end of columns such as Base1 is the
    // breakdown slot. Dates are ISO text with a time, while the messages carry them as 15-01-2026.
    return {
        {u"ID_RF"_s, id},
        {u"FechaGeneracion"_s, u"2026-01-15 10:30:05"_s},
        {u"NIFEmisor"_s, u"B12345674"_s},
        {u"NumSerieFactura"_s, u"26/0001&A"_s},
        {u"FechaExpedicionFactura"_s, u"2026-01-15 00:00:00"_s},
        {u"Destinatario"_s, u"Cliente Nacional SA"_s},
        {u"DestinatarioNIF"_s, u"A12345674"_s},
        {u"DestinatarioPais"_s, u"ES"_s},
        {u"DestinatarioTipo"_s, u"02"_s},
        {u"CuotaTotal"_s, 21.0},
        {u"ImporteTotal"_s, 121.0},
        {u"TipoFactura"_s, u"F1"_s},
        {u"DescripcionOperacion"_s, u"VENTAS F1"_s},
        {u"EncaHuella"_s, QString()},
        {u"Huella"_s, QString(64, u'A')},
        {u"Impuesto1"_s, u"1"_s},
        {u"Clave1"_s, u"01"_s},
        {u"CalificacionOperacion1"_s, u"S1"_s},
        {u"Tipo1"_s, 21.0},
        {u"Base1"_s, 100.0},
        {u"CuotaTipo1"_s, 21.0},
        {u"RE1"_s, 0.0},
        {u"CuotaRE1"_s, 0.0},
    };
}

// Takes rows through the complete outgoing path and returns the XML. A row that
// CrearRegistroFactura refuses makes it throw, so tests of refusals call that function directly.
QByteArray request(const QList<QVariantMap> &rows)
{
    RegFactuSistemaFacturacion r;
    r.Cabecera.ObligadoEmision = {u"Empresa de Prueba SL"_s, u"B12345674"_s};
    r.Cabecera.Representante = PersonaFisicaJuridicaESType{u"MORVANE INGENIERIA INFORMATICA SL"_s, u"B00000000"_s};
    // Only the first member is given, the invoice record; the second one, for a cancellation,
    // stays empty. cancellationRecord() fills them the other way round.
    for (const QVariantMap &row : rows)
        r.RegistroFactura << RegistroFacturaType{CrearRegistroFactura(row, contexto())};
    return EscribirRegFactuSistemaFacturacion(r);
}

// A file that cannot be read gives an empty text, not a failure, so callers have to notice it
// themselves, as answerRead() does with its first check.
QString readFixture(const QString &name)
{
    QFile file(QStringLiteral(SRCDIR "/") + name);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The names of the elements that the named complex types of a schema declare (all its complex
// types when none is named).
QStringList declaredElements(const QString &schema, const QStringList &types = {})
{
    QFile file(QStringLiteral(SRCDIR "/schemas/") + schema);
    // An unreadable schema yields one made-up name instead of an empty list, so it cannot pass for
    // a schema that declares nothing.
    if (!file.open(QIODevice::ReadOnly))
        return {u"(no "_s + schema + u")"_s};
    QXmlStreamReader xml(&file);
    QStringList names;
    // depth counts the open elements and typeDepth is the depth of the wanted type being read, or
    // -1 outside one. The schema element is at 1 and a top-level type at 2, so typeDepth becomes 2
    // there and every element found further in belongs to that type.
    int depth = 0, typeDepth = -1;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            ++depth;
            const QString name = xml.attributes().value(u"name"_s).toString();
            // Depth 2 limits this to the named types at the top of the schema. An anonymous type
            // nested inside a wanted one does not start a new search; its elements are collected
            // with those of the type around it.
            if (typeDepth < 0 && depth == 2 && xml.name() == u"complexType" && (types.isEmpty() || types.contains(name)))
                typeDepth = depth;
            else if (typeDepth > 0 && xml.name() == u"element")
                names << name;
        } else if (xml.isEndElement()) {
            // Compared before depth is lowered, because at this point it still counts the element
            // that is closing. Swapping the two steps would end the type when one of its direct
            // children closes.
            if (depth == typeDepth)
                typeDepth = -1;
            --depth;
        }
    }
    return names;
}

} // namespace

// Each row copies the baseline and changes the columns of one kind of invoice. An empty QVariant
// stands for a null column, which must lead to an element being left out and not written empty.
void tst_SistemaFacturacion::requestsValidate_data()
{
    QTest::addColumn<QVariantMap>("row");
    QVariantMap first = fila();
    QTest::newRow("first record") << first;

    // The three Enca columns describe the previous record and belong together: its fingerprint,
    // its number and its date. With them the record refers to a predecessor instead of declaring
    // itself the first.
    QVariantMap chained = fila(2);
    chained[u"EncaHuella"_s] = QString(64, u'B');
    chained[u"EncaNumSerieFactura"_s] = u"26/0000"_s;
    chained[u"EncaFechaExpedicionFactura"_s] = u"2026-01-14 00:00:00"_s;
    QTest::newRow("chained record") << chained;

    QVariantMap foreign = fila();
    foreign[u"DestinatarioPais"_s] = u"US"_s;
    foreign[u"DestinatarioTipo"_s] = u"06"_s;
    foreign[u"DestinatarioNIF"_s] = u"98-7654321"_s;
    QTest::newRow("foreign recipient") << foreign;

    // An exempt line has an exemption code in place of the qualification, since having both is
    // refused. Without rate or tax the total equals the base: 100.00.
    QVariantMap eu = fila();
    eu[u"DestinatarioPais"_s] = u"FR"_s;
    eu[u"DestinatarioTipo"_s] = u"04"_s;
    eu[u"DestinatarioNIF"_s] = u"FR12345678901"_s;
    eu[u"CalificacionOperacion1"_s] = QVariant();
    eu[u"OperacionExenta1"_s] = u"E5"_s;
    eu[u"Tipo1"_s] = QVariant();
    eu[u"CuotaTipo1"_s] = QVariant();
    eu[u"CuotaTotal"_s] = 0.0;
    eu[u"ImporteTotal"_s] = 100.0;
    QTest::newRow("exempt EU recipient") << eu;

    // A correction by differences carries only the change, here the complete reversal of the
    // baseline: -100.00 and -21.00, in total -121.00.
    QVariantMap r1 = fila();
    r1[u"TipoFactura"_s] = u"R1"_s;
    r1[u"RectificaFactura"_s] = u"26/0000"_s;
    r1[u"RectificaFacturaFecha"_s] = u"2026-01-02 00:00:00"_s;
    r1[u"TipoRectificativa"_s] = u"I"_s;
    r1[u"CuotaTotal"_s] = -21.0;
    r1[u"ImporteTotal"_s] = -121.0;
    r1[u"Base1"_s] = -100.0;
    r1[u"CuotaTipo1"_s] = -21.0;
    QTest::newRow("corrective by differences") << r1;

    // A correction by substitution keeps the new amounts as they are, positive, and names both the
    // original invoice and the credit note that cancelled it.
    QVariantMap r4 = fila();
    r4[u"TipoFactura"_s] = u"R4"_s;
    r4[u"RectificaFactura"_s] = u"26/0000"_s;
    r4[u"RectificaFacturaFecha"_s] = u"2026-01-02 00:00:00"_s;
    r4[u"RectificaAbono"_s] = u"26/0003"_s;
    r4[u"TipoRectificativa"_s] = u"S"_s;
    QTest::newRow("corrective by substitution") << r4;

    // All four recipient columns are null, as for a simplified invoice issued to nobody in
    // particular.
    QVariantMap ticket = fila();
    ticket[u"TipoFactura"_s] = u"F2"_s;
    ticket[u"Destinatario"_s] = QVariant();
    ticket[u"DestinatarioNIF"_s] = QVariant();
    ticket[u"DestinatarioPais"_s] = QVariant();
    ticket[u"DestinatarioTipo"_s] = QVariant();
    QTest::newRow("ticket without recipient") << ticket;

    // Slots 1 and 3 are filled and slot 2 is not, so a gap must not end the breakdown. The
    // surcharge in slot 1 is 5.2 % of 100.00, which is 5.20.
    QVariantMap surcharge = fila();
    surcharge[u"Clave1"_s] = u"18"_s;
    surcharge[u"RE1"_s] = 5.2;
    surcharge[u"CuotaRE1"_s] = 5.2;
    surcharge[u"CuotaTotal"_s] = 26.2;
    surcharge[u"ImporteTotal"_s] = 126.2;
    surcharge[u"Base3"_s] = 50.0;
    surcharge[u"Clave3"_s] = u"01"_s;
    surcharge[u"CalificacionOperacion3"_s] = u"S1"_s;
    surcharge[u"Tipo3"_s] = 10.0;
    surcharge[u"CuotaTipo3"_s] = 5.0;
    QTest::newRow("surcharge and two slots") << surcharge;

    // With reverse charge the recipient accounts for the tax, so the total tax is 0 and the
    // invoice total is the base alone.
    QVariantMap reverse = fila();
    reverse[u"CalificacionOperacion1"_s] = u"S2"_s;
    reverse[u"CuotaTotal"_s] = 0.0;
    reverse[u"ImporteTotal"_s] = 100.0;
    QTest::newRow("reverse charge") << reverse;

    // Sets the optional markers that the baseline leaves out, together with an operation date
    // earlier than the issue date.
    QVariantMap correction = fila();
    correction[u"Subsanacion"_s] = u"S"_s;
    correction[u"RechazoPrevio"_s] = u"X"_s;
    correction[u"FechaOperacion"_s] = u"2026-01-10 00:00:00"_s;
    QTest::newRow("correction after rejection") << correction;
}

void tst_SistemaFacturacion::requestsValidate()
{
    QFETCH(QVariantMap, row);
    const QByteArray xml = request({row});
    // The validator returns its complaints as text, and an empty text means valid. The XML is
    // added to the failure message because a complaint is hard to place without it.
    const QString complaints = qv::test::validarConEsquema(xml);
    QVERIFY2(complaints.isEmpty(), qPrintable(complaints + QString::fromUtf8(xml)));
}

// Sends 1000 chained records in one request, which checks that the schema accepts a batch of that
// size and that no record is lost in writing.
void tst_SistemaFacturacion::fullBatchValidates()
{
    QList<QVariantMap> rows;
    for (int i = 1; i <= 1000; ++i) {
        QVariantMap row = fila(i);
        // The counter is padded to five digits, so record 1 is 2600001 and record 1000 is 2601000.
        row[u"NumSerieFactura"_s] = u"26%1"_s.arg(i, 5, 10, QChar(u'0'));
        // The first record has no predecessor. From the second on each refers to the number before
        // it: record 2 names 2600001.
        if (i > 1) {
            row[u"EncaHuella"_s] = QString(64, u'C');
            row[u"EncaNumSerieFactura"_s] = u"26%1"_s.arg(i - 1, 5, 10, QChar(u'0'));
            row[u"EncaFechaExpedicionFactura"_s] = u"2026-01-15 00:00:00"_s;
        }
        rows << row;
    }
    const QByteArray xml = request(rows);
    QCOMPARE(xml.count("<sum:RegistroFactura>"), 1000);
    const QString complaints = qv::test::validarConEsquema(xml);
    // One mistake could be repeated for all the records, so the message is cut to stay readable.
    QVERIFY2(complaints.isEmpty(), qPrintable(complaints.left(2000)));
}

void tst_SistemaFacturacion::optionalElementsOnlyWhenSet()
{
    const QString xml = QString::fromUtf8(request({fila()}));
    // Searching for the name between a colon and a closing bracket finds the tag under whatever
    // prefix it has and avoids longer names with the same ending. TipoRecargoEquivalencia is in
    // the list although RE1 is 0.0 in the row: a surcharge of zero counts as none.
    for (const QString &absent : {u"Subsanacion"_s, u"RechazoPrevio"_s, u"FechaOperacion"_s, u"FacturasRectificadas"_s,
                                  u"TipoRectificativa"_s, u"Macrodato"_s, u"Cupon"_s, u"RemisionVoluntaria"_s,
                                  u"FacturaSinIdentifDestinatarioArt61d"_s, u"TipoRecargoEquivalencia"_s, u"RegistroAnterior"_s})
        QVERIFY2(!xml.contains(u":"_s + absent + u">"_s), qPrintable(absent));
    QVERIFY(xml.contains(u"<sum1:PrimerRegistro>S</sum1:PrimerRegistro>"_s));
    QVERIFY(xml.contains(u"<sum1:IDVersion>1.0</sum1:IDVersion>"_s));
    QVERIFY(xml.contains(u"<sum1:TipoHuella>01</sum1:TipoHuella>"_s));
    // The row holds the tax as 1, while the message needs the two-digit code 01.
    QVERIFY(xml.contains(u"<sum1:Impuesto>01</sum1:Impuesto><sum1:ClaveRegimen>01</sum1:ClaveRegimen>"_s));
    QVERIFY(xml.contains(u"<sum1:NumSerieFactura>26/0001&amp;A</sum1:NumSerieFactura>"_s));
    // The row's ID_RF travels as the external reference. The agency returns it, so an answer line
    // can be matched to its row.
    QVERIFY(xml.contains(u"<sum1:RefExterna>1</sum1:RefExterna>"_s));
    // The row's time has no zone. The record adds the offset, which is +01:00 on this January
    // date.
    QVERIFY(xml.contains(u"<sum1:FechaHoraHusoGenRegistro>2026-01-15T10:30:05+01:00</sum1:FechaHoraHusoGenRegistro>"_s));
}

// A recipient is identified by NIF or by IDOtro, and the other one must stay unset. The optionals
// are checked before they are dereferenced, so a missing one fails the test instead of crashing
// it.
void tst_SistemaFacturacion::foreignRecipient()
{
    QVariantMap row = fila();
    row[u"DestinatarioPais"_s] = u"US"_s;
    row[u"DestinatarioTipo"_s] = u"06"_s;
    row[u"DestinatarioNIF"_s] = u"98-7654321"_s;
    const RegistroFacturacionAltaType r = CrearRegistroFactura(row, contexto());
    QVERIFY(r.Destinatarios);
    const PersonaFisicaJuridicaType &d = r.Destinatarios->first();
    QVERIFY(!d.NIF);
    QVERIFY(d.IDOtro);
    QCOMPARE(d.IDOtro->CodigoPais.value(), u"US"_s);
    QCOMPARE(d.IDOtro->IDType, u"06"_s);
    QCOMPARE(d.IDOtro->ID, u"98-7654321"_s);

    // The country alone does not decide: a Spanish recipient with identification type 07 still
    // goes out through IDOtro.
    row[u"DestinatarioPais"_s] = u"ES"_s;
    row[u"DestinatarioTipo"_s] = u"07"_s;
    const RegistroFacturacionAltaType unregistered = CrearRegistroFactura(row, contexto());
    QVERIFY(unregistered.Destinatarios->first().IDOtro);
    QCOMPARE(unregistered.Destinatarios->first().IDOtro->IDType, u"07"_s);
}

void tst_SistemaFacturacion::correctiveBySubstitution()
{
    QVariantMap row = fila();
    row[u"TipoFactura"_s] = u"R4"_s;
    row[u"RectificaFactura"_s] = u"26/0000"_s;
    row[u"RectificaFacturaFecha"_s] = u"2026-01-02 00:00:00"_s;
    row[u"RectificaAbono"_s] = u"26/0003"_s;
    row[u"TipoRectificativa"_s] = u"S"_s;
    const RegistroFacturacionAltaType r = CrearRegistroFactura(row, contexto());
    QCOMPARE(r.TipoRectificativa.value(), u"S"_s);
    // The original invoice comes first and the credit note second. RectificaFacturaFecha belongs
    // to the original; the credit note takes the date of the new invoice, 15-01-2026.
    QCOMPARE(r.FacturasRectificadas->size(), 2);
    QCOMPARE(r.FacturasRectificadas->at(0).NumSerieFactura, u"26/0000"_s);
    QCOMPARE(r.FacturasRectificadas->at(0).FechaExpedicionFactura, u"02-01-2026"_s);
    QCOMPARE(r.FacturasRectificadas->at(1).NumSerieFactura, u"26/0003"_s);
    QCOMPARE(r.FacturasRectificadas->at(1).FechaExpedicionFactura, u"15-01-2026"_s);
    // The baseline has no columns for corrected amounts, and a substitution must still carry the
    // block, so the values are written as zeros with two decimals.
    QCOMPARE(r.ImporteRectificacion->BaseRectificada, u"0.00"_s);
    QCOMPARE(r.ImporteRectificacion->CuotaRecargoRectificado.value(), u"0.00"_s);
}

// The last column is only the beginning of the expected message, which is enough to tell which
// field was rejected and with what value.
void tst_SistemaFacturacion::codesOutsideTheSchema_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("message");
    QTest::newRow("regime key") << u"Clave1"_s << QVariant(u"16"_s) << u"La clave de régimen \"16\""_s;
    QTest::newRow("qualification") << u"CalificacionOperacion1"_s << QVariant(u"XX"_s) << u"La calificación de la operación \"XX\""_s;
    QTest::newRow("invoice type") << u"TipoFactura"_s << QVariant(u"Z9"_s) << u"El tipo de factura \"Z9\""_s;
    QTest::newRow("country") << u"DestinatarioPais"_s << QVariant(u"QQ"_s) << u"El país del destinatario \"QQ\""_s;
    QTest::newRow("identifier type") << u"DestinatarioTipo"_s << QVariant(u"99"_s) << u"El tipo de identificación del destinatario \"99\""_s;
    QTest::newRow("exemption") << u"OperacionExenta1"_s << QVariant(u"E9"_s) << u"La operación exenta \"E9\""_s;
}

// Replacing a code would declare another operation than the invoice's: the record is refused.
void tst_SistemaFacturacion::codesOutsideTheSchema()
{
    QFETCH(QString, column);
    QFETCH(QVariant, value);
    QFETCH(QString, message);
    QVariantMap row = fila();
    // A foreign recipient with a valid type is the starting point, so that the rows for country
    // and identification type replace one good value and leave the other intact.
    row[u"DestinatarioPais"_s] = u"FR"_s;
    row[u"DestinatarioTipo"_s] = u"04"_s;
    // Without this the row would have a qualification and an exemption at once and be refused for
    // that, before or instead of the unknown code.
    if (column == u"OperacionExenta1"_s)
        row[u"CalificacionOperacion1"_s] = QVariant();
    row[column] = value;
    // QFAIL leaves the test, so a record that gets built counts as a failure. Only
    // TaxRegisterError is caught; a different exception is reported by Qt Test as an error.
    try {
        CrearRegistroFactura(row, contexto());
        QFAIL("the record was built");
    } catch (const TaxRegisterError &e) {
        QVERIFY2(e.message().startsWith(message), qPrintable(e.message()));
    }
}

void tst_SistemaFacturacion::igicCodesKept()
{
    // The IGIC simplified regime and the IGIC exemptions are in the agency's schema: sent as they are.
    QVariantMap taxed = fila();
    taxed[u"Clave1"_s] = u"21"_s;
    QVariantMap exempt = fila(2);
    exempt[u"CalificacionOperacion1"_s] = QVariant();
    exempt[u"OperacionExenta1"_s] = u"E7"_s;
    QVariantMap exempt8 = fila(3);
    exempt8[u"CalificacionOperacion1"_s] = QVariant();
    exempt8[u"OperacionExenta1"_s] = u"E8"_s;
    // The codes are checked in the records first, to show that they were not replaced, and then in
    // a request, to show that the schema takes them.
    QCOMPARE(CrearRegistroFactura(taxed, contexto()).Desglose.first().ClaveRegimen.value(), u"21"_s);
    QCOMPARE(CrearRegistroFactura(exempt, contexto()).Desglose.first().OperacionExenta.value(), u"E7"_s);
    QCOMPARE(CrearRegistroFactura(exempt8, contexto()).Desglose.first().OperacionExenta.value(), u"E8"_s);
    const QByteArray xml = request({taxed, exempt, exempt8});
    const QString complaints = qv::test::validarConEsquema(xml);
    QVERIFY2(complaints.isEmpty(), qPrintable(complaints));
}

void tst_SistemaFacturacion::substitutionWithoutCreditNote()
{
    QVariantMap row = fila();
    row[u"TipoFactura"_s] = u"R4"_s;
    row[u"RectificaFactura"_s] = u"26/0000"_s;
    row[u"RectificaFacturaFecha"_s] = u"2026-01-02 00:00:00"_s;
    // An empty number must not produce a second corrected invoice. Compared with
    // correctiveBySubstitution(), where the credit note is 26/0003, the list has one entry instead
    // of two.
    row[u"RectificaAbono"_s] = QString();
    row[u"TipoRectificativa"_s] = u"S"_s;
    const RegistroFacturacionAltaType r = CrearRegistroFactura(row, contexto());
    QCOMPARE(r.FacturasRectificadas->size(), 1);
    QCOMPARE(r.FacturasRectificadas->first().NumSerieFactura, u"26/0000"_s);
    QCOMPARE(r.TipoRectificativa.value(), u"S"_s);
    const QByteArray xml = request({row});
    const QString complaints = qv::test::validarConEsquema(xml);
    QVERIFY2(complaints.isEmpty(), qPrintable(complaints));
}

void tst_SistemaFacturacion::fingerprintRebuiltFromRow()
{
    // The text of the fingerprint rebuilt from what is sent equals what was hashed.
    const RegistroFacturacionAltaType r = CrearRegistroFactura(fila(), contexto());
    // The members are given by position in the order of the hashed text. The empty one is the
    // previous fingerprint, since the baseline row starts a chain.
    HuellaRegistroAlta h{r.IDFactura.IDEmisorFactura, r.IDFactura.NumSerieFactura, r.IDFactura.FechaExpedicionFactura,
                         r.TipoFactura, r.CuotaTotal, r.ImporteTotal, QString(), r.FechaHoraHusoGenRegistro};
    // The ampersand of the invoice number stands as it is in the hashed text, whereas the XML has
    // it escaped. Hashing the escaped form would give another fingerprint. Amounts have two
    // decimals and the date is day first, as in the message.
    QCOMPARE(h.cadena(), u"IDEmisorFactura=B12345674&NumSerieFactura=26/0001&A&FechaExpedicionFactura=15-01-2026"
                         "&TipoFactura=F1&CuotaTotal=21.00&ImporteTotal=121.00&Huella=&FechaHoraHusoGenRegistro=2026-01-15T10:30:05+01:00"_s);
}

// Two rows that cannot be turned into a record without guessing: one with a qualification and an
// exemption for the same slot, and one whose issue date is not a date. Both must throw and not go
// out incomplete.
void tst_SistemaFacturacion::bothQualificationAndExemptionRefused()
{
    QVariantMap row = fila();
    row[u"OperacionExenta1"_s] = u"E1"_s;
    QVERIFY_THROWS_EXCEPTION(TaxRegisterError, CrearRegistroFactura(row, contexto()));
    QVariantMap badDate = fila();
    badDate[u"FechaExpedicionFactura"_s] = u"no es fecha"_s;
    QVERIFY_THROWS_EXCEPTION(TaxRegisterError, CrearRegistroFactura(badDate, contexto()));
}

void tst_SistemaFacturacion::answerRead()
{
    const QString xml = readFixture(u"respuesta.xml"_s);
    QVERIFY(!xml.isEmpty());
    // The fixture itself is validated first, so a failure further down points to the reader and
    // not to a bad sample.
    const QString complaints = qv::test::validarConEsquema(xml.toUtf8());
    QVERIFY2(complaints.isEmpty(), qPrintable(complaints));
    QString error;
    const auto answer = LeerRespuestaRegFactuSistemaFacturacion(xml.toUtf8(), &error);
    QVERIFY2(answer, qPrintable(error));
    QCOMPARE(answer->CSV.value(), u"A-YDSW8NLFLANWPM"_s);
    QCOMPARE(answer->TiempoEsperaEnvio, u"60"_s);
    QCOMPARE(answer->EstadoEnvio, u"ParcialmenteCorrecto"_s);
    QCOMPARE(answer->Cabecera.ObligadoEmision.NIF, u"B12345674"_s);
    QCOMPARE(answer->RespuestaLinea.size(), 2);
    const RespuestaExpedidaType &ok = answer->RespuestaLinea.at(0);
    QCOMPARE(ok.IDFactura.NumSerieFactura, u"2600001"_s);
    QCOMPARE(ok.RefExterna.value(), u"1"_s);
    QCOMPARE(ok.EstadoRegistro, u"Correcto"_s);
    // An accepted line has no error code at all. The optional is empty instead of holding 0, and
    // callers that want a number use value_or(0).
    QVERIFY(!ok.CodigoErrorRegistro);
    QCOMPARE(ok.CodigoErrorRegistro.value_or(0), 0);
    const RespuestaExpedidaType &bad = answer->RespuestaLinea.at(1);
    QCOMPARE(bad.EstadoRegistro, u"Incorrecto"_s);
    QCOMPARE(bad.CodigoErrorRegistro.value(), 1110);
    QCOMPARE(bad.DescripcionErrorRegistro.value(), u"El NIF no está identificado en el censo."_s);
    QCOMPARE(bad.Operacion.TipoOperacion, u"Alta"_s);
}

void tst_SistemaFacturacion::answerWithoutOptionalElements()
{
    // The smallest answer to a rejected submission: no CSV, no presentation data and no lines.
    // Reading must succeed and leave those members empty, because their absence is a normal answer
    // and not a read error.
    const QByteArray xml = R"(<?xml version="1.0"?>
<env:Envelope xmlns:env="http://schemas.xmlsoap.org/soap/envelope/"><env:Body>
<tikR:RespuestaRegFactuSistemaFacturacion xmlns:tikR="https://www2.agenciatributaria.gob.es/static_files/common/internet/dep/aplicaciones/es/aeat/tike/cont/ws/RespuestaSuministro.xsd"
  xmlns:tik="https://www2.agenciatributaria.gob.es/static_files/common/internet/dep/aplicaciones/es/aeat/tike/cont/ws/SuministroInformacion.xsd">
<tikR:Cabecera><tik:ObligadoEmision><tik:NombreRazon>X</tik:NombreRazon><tik:NIF>B12345674</tik:NIF></tik:ObligadoEmision></tikR:Cabecera>
<tikR:TiempoEsperaEnvio>60</tikR:TiempoEsperaEnvio><tikR:EstadoEnvio>Incorrecto</tikR:EstadoEnvio>
</tikR:RespuestaRegFactuSistemaFacturacion></env:Body></env:Envelope>)";
    QString error;
    const auto answer = LeerRespuestaRegFactuSistemaFacturacion(xml, &error);
    QVERIFY2(answer, qPrintable(error));
    QVERIFY(!answer->CSV);
    QVERIFY(!answer->DatosPresentacion);
    QVERIFY(answer->RespuestaLinea.isEmpty());
}

// Two ways of not being an answer: text that is not well-formed XML, and well-formed XML of
// another kind, such as a maintenance page served in place of the service. Both return nothing and
// explain why.
void tst_SistemaFacturacion::notAnAnswer()
{
    QString error;
    QVERIFY(!LeerRespuestaRegFactuSistemaFacturacion("<a><b>", &error));
    QVERIFY(!error.isEmpty());
    // Emptied so that the text of the first failure cannot satisfy the check on the second.
    error.clear();
    QVERIFY(!LeerRespuestaRegFactuSistemaFacturacion("<html><body>Mantenimiento</body></html>", &error));
    QVERIFY(!error.isEmpty());
}

void tst_SistemaFacturacion::nifCheckMessages()
{
    VNifV2Ent request;
    request.items << Contribuyente{u"12345678Z"_s, u"García & Hijos"_s};
    const QByteArray xml = EscribirVNifV2Ent(request);
    QString error;
    // The written message is parsed again and inspected as a tree, so the test depends on names,
    // namespaces and contents but not on prefixes or spacing.
    const auto doc = ParseXml(xml, &error);
    QVERIFY2(doc, qPrintable(error));
    const XmlNode *ent = doc->find(u"VNifV2Ent"_s);
    QVERIFY(ent);
    QCOMPARE(ent->ns, ns::VNifV2Ent);
    QCOMPARE(ent->all(u"Contribuyente"_s).size(), 1);
    // The ampersand must come back as it went in, which shows that it was escaped once and only
    // once.
    QCOMPARE(ent->child(u"Contribuyente"_s)->childText(u"Nombre"_s), u"García & Hijos"_s);
    // The Body must hold the request and nothing beside it.
    QCOMPARE(doc->child(u"Body"_s)->children.size(), 1);

    const QByteArray answer = R"(<s:Envelope xmlns:s="http://schemas.xmlsoap.org/soap/envelope/"><s:Body>
<VNifV2Sal:VNifV2Sal xmlns:VNifV2Sal="http://www2.agenciatributaria.gob.es/static_files/common/internet/dep/aplicaciones/es/aeat/burt/jdit/ws/VNifV2Sal.xsd">
<VNifV2Sal:Contribuyente><VNifV2Sal:Nif>12345678Z</VNifV2Sal:Nif><VNifV2Sal:Nombre>GARCIA</VNifV2Sal:Nombre>
<VNifV2Sal:Resultado>Identificado</VNifV2Sal:Resultado></VNifV2Sal:Contribuyente></VNifV2Sal:VNifV2Sal></s:Body></s:Envelope>)";
    const auto sal = LeerVNifV2Sal(answer, &error);
    QVERIFY2(sal, qPrintable(error));
    QCOMPARE(sal->items.size(), 1);
    QCOMPARE(sal->items.first().Resultado, u"Identificado"_s);
    QCOMPARE(sal->items.first().Nombre, u"GARCIA"_s);
    // An answer element without contributors, and even without its namespace, is still read: the
    // result exists and its list is empty. That differs from a failed reading, which returns
    // nothing.
    const auto empty = LeerVNifV2Sal(R"(<s:Envelope xmlns:s="http://schemas.xmlsoap.org/soap/envelope/"><s:Body><VNifV2Sal/></s:Body></s:Envelope>)", &error);
    QVERIFY(empty);
    QVERIFY(empty->items.isEmpty());
}

void tst_SistemaFacturacion::checkVatMessages()
{
    // The country goes apart from the number, so the number is written without the FR prefix.
    const QByteArray xml = EscribirCheckVat(checkVat{u"FR"_s, u"12345678901"_s});
    QString error;
    const auto doc = ParseXml(xml, &error);
    QVERIFY(doc);
    const XmlNode *check = doc->find(u"checkVat"_s);
    QVERIFY(check);
    QCOMPARE(check->ns, ns::CheckVatTypes);
    QCOMPARE(check->childText(u"vatNumber"_s), u"12345678901"_s);

    const QByteArray answer = R"(<env:Envelope xmlns:env="http://schemas.xmlsoap.org/soap/envelope/"><env:Body>
<ns2:checkVatResponse xmlns:ns2="urn:ec.europa.eu:taxud:vies:services:checkVat:types"><ns2:countryCode>FR</ns2:countryCode>
<ns2:vatNumber>12345678901</ns2:vatNumber><ns2:requestDate>2026-01-15+01:00</ns2:requestDate><ns2:valid>true</ns2:valid>
</ns2:checkVatResponse></env:Body></env:Envelope>)";
    const auto response = LeerCheckVatResponse(answer, &error);
    QVERIFY2(response, qPrintable(error));
    QVERIFY(response->valid);
    // The sample leaves out name and address, and the reader must show that as absent rather than
    // as empty texts.
    QVERIFY(!response->name_);
    QVERIFY(!response->address);
    // The date stays as text with its offset, exactly as the service sent it.
    QCOMPARE(response->requestDate, u"2026-01-15+01:00"_s);
}

void tst_SistemaFacturacion::checkVatApproxMessages()
{
    checkVatApprox request;
    request.countryCode = u"DE"_s;
    request.vatNumber = u"123456789"_s;
    request.traderName = u"Muster GmbH"_s;
    request.requesterCountryCode = u"ES"_s;
    QString error;
    const auto doc = ParseXml(EscribirCheckVatApprox(request), &error);
    QVERIFY(doc);
    const XmlNode *check = doc->find(u"checkVatApprox"_s);
    QVERIFY(check);
    QCOMPARE(check->ns, ns::CheckVatTypes);
    // Collecting the child names in document order checks two things in one comparison: that unset
    // members are not written and that the sequence is right.
    QStringList names;
    for (const XmlNode &c : check->children)
        names << c.name;
    // Only what was set, in the service's order.
    QCOMPARE(names, (QStringList{u"countryCode"_s, u"vatNumber"_s, u"traderName"_s, u"requesterCountryCode"_s}));

    const QByteArray answer = R"(<env:Envelope xmlns:env="http://schemas.xmlsoap.org/soap/envelope/"><env:Body>
<ns2:checkVatApproxResponse xmlns:ns2="urn:ec.europa.eu:taxud:vies:services:checkVat:types"><ns2:countryCode>DE</ns2:countryCode>
<ns2:vatNumber>123456789</ns2:vatNumber><ns2:requestDate>2026-01-15+01:00</ns2:requestDate><ns2:valid>true</ns2:valid>
<ns2:traderName>MUSTER GMBH</ns2:traderName><ns2:traderNameMatch>1</ns2:traderNameMatch>
<ns2:requestIdentifier>WAPIAAAAXYZ</ns2:requestIdentifier></ns2:checkVatApproxResponse></env:Body></env:Envelope>)";
    const auto response = LeerCheckVatApproxResponse(answer, &error);
    QVERIFY2(response, qPrintable(error));
    QVERIFY(response->valid);
    QCOMPARE(response->traderName.value(), u"MUSTER GMBH"_s);
    QCOMPARE(response->traderNameMatch.value(), u"1"_s);
    // Trader details missing from the answer stay unset, while those present, like the name and
    // its match code, are read one by one.
    QVERIFY(!response->traderStreet);
    QVERIFY(!response->traderCityMatch);
    QCOMPARE(response->requestIdentifier, u"WAPIAAAAXYZ"_s);
    // Well-formed XML with another root is not taken for an answer.
    QVERIFY(!LeerCheckVatApproxResponse(R"(<a/>)", &error));
}

void tst_SistemaFacturacion::cancellationRecord()
{
    const ContextoRegistro c = contexto();
    RegistroFacturacionAnulacionType anulacion;
    anulacion.IDFactura = {u"B12345674"_s, u"26/0001"_s, u"15-01-2026"_s};
    anulacion.RefExterna = u"7"_s;
    // The predecessor's fingerprint appears here and again in the text hashed below. The two must
    // be equal, or the record would contradict its own fingerprint.
    anulacion.Encadenamiento.RegistroAnterior =
        EncadenamientoFacturaAnteriorType{u"B12345674"_s, u"26/0002"_s, u"16-01-2026"_s, QString(64, u'A')};
    anulacion.SistemaInformatico = c.SistemaInformatico;
    anulacion.FechaHoraHusoGenRegistro = u"2026-01-16T10:00:00+01:00"_s;
    // The cancellation has its own hashed text: its field names end in Anulada, and it has neither
    // invoice type nor amounts. The values are given by position.
    const HuellaRegistroAnulacion huella{u"B12345674"_s, u"26/0001"_s, u"15-01-2026"_s, QString(64, u'A'),
                                         u"2026-01-16T10:00:00+01:00"_s};
    QCOMPARE(huella.cadena(), u"IDEmisorFacturaAnulada=B12345674&NumSerieFacturaAnulada=26/0001&FechaExpedicionFacturaAnulada=15-01-2026"
                              "&Huella=AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"
                              "&FechaHoraHusoGenRegistro=2026-01-16T10:00:00+01:00"_s);
    // The fingerprint is computed last, when the fields it covers are settled, and is then
    // compared with one calculated separately by the test helper.
    anulacion.Huella = huella.huella();
    QCOMPARE(anulacion.Huella, qv::test::sha256Python(huella.cadena()));

    RegFactuSistemaFacturacion request;
    request.Cabecera.ObligadoEmision = {u"Empresa de Prueba SL"_s, u"B12345674"_s};
    // A RegistroFacturaType carries either an invoice record or a cancellation, and the other
    // member is nullopt. One request may mix both kinds.
    request.RegistroFactura << RegistroFacturaType{CrearRegistroFactura(fila(), c), std::nullopt};
    request.RegistroFactura << RegistroFacturaType{std::nullopt, anulacion};
    const QByteArray xml = EscribirRegFactuSistemaFacturacion(request);
    const QString complaints = qv::test::validarConEsquema(xml);
    QVERIFY2(complaints.isEmpty(), qPrintable(complaints + QString::fromUtf8(xml)));
    QString error;
    const auto doc = ParseXml(xml, &error);
    const XmlNode *baja = doc->find(u"RegistroAnulacion"_s);
    QVERIFY(baja);
    // Cancellation and invoice use the same IDFactura member in code, but in the XML the
    // cancellation's elements have other names.
    QCOMPARE(baja->child(u"IDFactura"_s)->childText(u"NumSerieFacturaAnulada"_s), u"26/0001"_s);
    QVERIFY(!baja->child(u"Encadenamiento"_s)->child(u"PrimerRegistro"_s));
}

// Validates a query that uses many of the filters and then one with only what is needed. The
// second shows that unset filters leave no empty elements behind, which the schema could reject.
void tst_SistemaFacturacion::recordQuery()
{
    ConsultaFactuSistemaFacturacion query;
    query.Cabecera.ObligadoEmision = ObligadoEmisionConsultaType{u"Empresa de Prueba SL"_s, u"B12345674"_s};
    query.FiltroConsulta.PeriodoImputacion = {u"2026"_s, u"01"_s};
    query.FiltroConsulta.NumSerieFactura = u"26/0001"_s;
    // The date filter is a single date or a range. The first member is left empty, so the range
    // for January 2026 is what gets written.
    query.FiltroConsulta.FechaExpedicionFactura = FechaExpedicionConsultaType{std::nullopt,
                                                                              RangoFechaExpedicionType{u"01-01-2026"_s, u"31-01-2026"_s}};
    query.FiltroConsulta.ClavePaginacion = IDFacturaExpedidaBCType{u"B12345674"_s, u"26/0000"_s, u"14-01-2026"_s};
    query.DatosAdicionalesRespuesta = DatosAdicionalesRespuestaType{u"S"_s, std::nullopt};
    const QByteArray xml = EscribirConsultaFactuSistemaFacturacion(query);
    const QString complaints = qv::test::validarConEsquema(xml, u"consulta.xsd"_s);
    QVERIFY2(complaints.isEmpty(), qPrintable(complaints + QString::fromUtf8(xml)));

    ConsultaFactuSistemaFacturacion minimal;
    // This uses the other form of the header, a query made as recipient of the invoices instead of
    // as their issuer.
    minimal.Cabecera.Destinatario = PersonaFisicaJuridicaESType{u"Cliente SA"_s, u"A12345674"_s};
    minimal.FiltroConsulta.PeriodoImputacion = {u"2025"_s, u"12"_s};
    const QString minimalComplaints = qv::test::validarConEsquema(EscribirConsultaFactuSistemaFacturacion(minimal), u"consulta.xsd"_s);
    QVERIFY2(minimalComplaints.isEmpty(), qPrintable(minimalComplaints));
}

void tst_SistemaFacturacion::recordQueryAnswer()
{
    const QByteArray answer = R"(<?xml version="1.0" encoding="UTF-8"?>
<env:Envelope xmlns:env="http://schemas.xmlsoap.org/soap/envelope/"><env:Body>
<r:RespuestaConsultaFactuSistemaFacturacion xmlns:r="https://www2.agenciatributaria.gob.es/static_files/common/internet/dep/aplicaciones/es/aeat/tike/cont/ws/RespuestaConsultaLR.xsd" xmlns:sf="https://www2.agenciatributaria.gob.es/static_files/common/internet/dep/aplicaciones/es/aeat/tike/cont/ws/SuministroInformacion.xsd">
<r:Cabecera><sf:IDVersion>1.0</sf:IDVersion><sf:ObligadoEmision><sf:NombreRazon>Empresa de Prueba SL</sf:NombreRazon><sf:NIF>B12345674</sf:NIF></sf:ObligadoEmision></r:Cabecera>
<r:PeriodoImputacion><r:Ejercicio>2026</r:Ejercicio><r:Periodo>01</r:Periodo></r:PeriodoImputacion>
<r:IndicadorPaginacion>N</r:IndicadorPaginacion><r:ResultadoConsulta>ConDatos</r:ResultadoConsulta>
<r:RegistroRespuestaConsultaFactuSistemaFacturacion>
<r:IDFactura><sf:IDEmisorFactura>B12345674</sf:IDEmisorFactura><sf:NumSerieFactura>26/0001</sf:NumSerieFactura><sf:FechaExpedicionFactura>15-01-2026</sf:FechaExpedicionFactura></r:IDFactura>
<r:DatosRegistroFacturacion><r:RefExterna>1</r:RefExterna><r:TipoFactura>F1</r:TipoFactura><r:DescripcionOperacion>Venta</r:DescripcionOperacion>
<r:Desglose><sf:DetalleDesglose><sf:ClaveRegimen>01</sf:ClaveRegimen><sf:CalificacionOperacion>S1</sf:CalificacionOperacion><sf:TipoImpositivo>21.00</sf:TipoImpositivo><sf:BaseImponibleOimporteNoSujeto>100.00</sf:BaseImponibleOimporteNoSujeto><sf:CuotaRepercutida>21.00</sf:CuotaRepercutida></sf:DetalleDesglose></r:Desglose>
<r:CuotaTotal>21.00</r:CuotaTotal><r:ImporteTotal>121.00</r:ImporteTotal>
<r:Encadenamiento><r:PrimerRegistro>S</r:PrimerRegistro></r:Encadenamiento>
<r:TipoHuella>01</r:TipoHuella><r:Huella>ABC</r:Huella></r:DatosRegistroFacturacion>
<r:EstadoRegistro><r:TimestampUltimaModificacion>2026-01-15T10:31:00+01:00</r:TimestampUltimaModificacion><r:EstadoRegistro>Correcto</r:EstadoRegistro></r:EstadoRegistro>
</r:RegistroRespuestaConsultaFactuSistemaFacturacion>
</r:RespuestaConsultaFactuSistemaFacturacion></env:Body></env:Envelope>)";
    // Validating the handwritten sample first keeps the reading checks honest: they run on an
    // answer that the schema allows.
    const QString complaints = qv::test::validarConEsquema(answer, u"consulta.xsd"_s);
    QVERIFY2(complaints.isEmpty(), qPrintable(complaints));
    QString error;
    const auto r = LeerRespuestaConsultaFactuSistemaFacturacion(answer, &error);
    QVERIFY2(r, qPrintable(error));
    QCOMPARE(r->ResultadoConsulta, u"ConDatos"_s);
    QCOMPARE(r->PeriodoImputacion.Periodo, u"01"_s);
    QCOMPARE(r->Cabecera.ObligadoEmision->NIF, u"B12345674"_s);
    QCOMPARE(r->RegistroRespuestaConsultaFactuSistemaFacturacion.size(), 1);
    const RegistroRespuestaConsultaRegFacturacionType &reg = r->RegistroRespuestaConsultaFactuSistemaFacturacion.first();
    QCOMPARE(reg.IDFactura.NumSerieFactura, u"26/0001"_s);
    QCOMPARE(reg.DatosRegistroFacturacion.RefExterna.value(), u"1"_s);
    QCOMPARE(reg.DatosRegistroFacturacion.Desglose->first().CuotaRepercutida.value(), u"21.00"_s);
    QCOMPARE(reg.DatosRegistroFacturacion.Encadenamiento->PrimerRegistro.value(), u"S"_s);
    // Elements the sample lacks must stay unset: there was no correction, no error code and no key
    // for a further page.
    QVERIFY(!reg.DatosRegistroFacturacion.Subsanacion);
    QCOMPARE(reg.EstadoRegistro.EstadoRegistro, u"Correcto"_s);
    QVERIFY(!reg.EstadoRegistro.CodigoErrorRegistro);
    QVERIFY(!r->ClavePaginacion);
    QVERIFY(!LeerRespuestaConsultaFactuSistemaFacturacion(R"(<a/>)", &error));
}

void tst_SistemaFacturacion::recordQueryAnswerReadWhole()
{
    const QString whole = readFixture(u"respuestaconsulta.xml"_s);
    // The other branch of the header's choice: the query made as the invoices' recipient.
    QString asRecipient = whole;
    // If the fixture's header were spelled differently the replacement would change nothing, and
    // the check near the end that ObligadoEmision is absent would fail.
    asRecipient.replace(u"<sf:ObligadoEmision><sf:NombreRazon>Empresa de Prueba SL</sf:NombreRazon><sf:NIF>B12345674</sf:NIF></sf:ObligadoEmision>"_s,
                        u"<sf:Destinatario><sf:NombreRazon>Cliente Nacional SA</sf:NombreRazon><sf:NIF>A12345674</sf:NIF></sf:Destinatario>"_s);
    // Between them the two answers hold every element the agency's schema allows, and are valid.
    const QStringList sfTypes = {u"CabeceraConsultaSf"_s, u"ObligadoEmisionConsultaType"_s, u"PersonaFisicaJuridicaESType"_s,
                                 u"PersonaFisicaJuridicaType"_s, u"IDOtroType"_s, u"IDFacturaExpedidaType"_s,
                                 u"IDFacturaARType"_s, u"DesgloseRectificacionType"_s, u"DesgloseType"_s, u"DetalleType"_s,
                                 u"EncadenamientoFacturaAnteriorType"_s, u"SistemaInformaticoType"_s,
                                 u"DatosPresentacion2Type"_s, u"IDFacturaExpedidaBCType"_s};
    // The first schema is taken whole because it describes this answer. The second one is shared
    // with other messages, so only the types the answer uses are counted.
    const QStringList elements = declaredElements(u"RespuestaConsultaLR.xsd"_s) + declaredElements(u"SuministroInformacion.xsd"_s, sfTypes);
    // A guard against a search that finds little or nothing, in which case the loop below would
    // pass without checking much.
    QVERIFY(elements.size() > 80);
    for (const QString &element : elements) {
        // The leading colon and closing bracket make the match exact: Huella is not satisfied by
        // TipoHuella.
        const QString tag = QLatin1Char(':') + element + QLatin1Char('>');
        QVERIFY2(whole.contains(tag) || asRecipient.contains(tag), qPrintable(element));
    }
    for (const QString &answer : {whole, asRecipient}) {
        const QString complaints = qv::test::validarConEsquema(answer.toUtf8(), u"consulta.xsd"_s);
        QVERIFY2(complaints.isEmpty(), qPrintable(complaints));
    }

    QString error;
    const auto r = LeerRespuestaConsultaFactuSistemaFacturacion(whole.toUtf8(), &error);
    QVERIFY2(r, qPrintable(error));
    QCOMPARE(r->Cabecera.IDVersion, u"1.0"_s);
    QCOMPARE(r->Cabecera.ObligadoEmision->NombreRazon, u"Empresa de Prueba SL"_s);
    QCOMPARE(r->Cabecera.ObligadoEmision->NIF, u"B12345674"_s);
    QVERIFY(!r->Cabecera.Destinatario);
    QCOMPARE(r->Cabecera.IndicadorRepresentante.value(), u"S"_s);
    QCOMPARE(r->PeriodoImputacion.Ejercicio, u"2026"_s);
    QCOMPARE(r->PeriodoImputacion.Periodo, u"02"_s);
    QCOMPARE(r->IndicadorPaginacion, u"S"_s);
    QCOMPARE(r->ResultadoConsulta, u"ConDatos"_s);
    // The pagination indicator is S in this answer, so a key is present. In recordQueryAnswer() it
    // is N and the key is absent.
    QCOMPARE(r->ClavePaginacion->IDEmisorFactura, u"B12345674"_s);
    QCOMPARE(r->ClavePaginacion->NumSerieFactura, u"26/0001"_s);
    QCOMPARE(r->ClavePaginacion->FechaExpedicionFactura, u"02-02-2026"_s);
    QCOMPARE(r->RegistroRespuestaConsultaFactuSistemaFacturacion.size(), 2);

    const RegistroRespuestaConsultaRegFacturacionType &first = r->RegistroRespuestaConsultaFactuSistemaFacturacion.at(0);
    QCOMPARE(first.IDFactura.IDEmisorFactura, u"B12345674"_s);
    QCOMPARE(first.IDFactura.NumSerieFactura, u"26R/0007"_s);
    QCOMPARE(first.IDFactura.FechaExpedicionFactura, u"16-02-2026"_s);
    const RespuestaDatosRegistroFacturacionType &d = first.DatosRegistroFacturacion;
    QCOMPARE(d.NombreRazonEmisor.value(), u"Empresa de Prueba SL"_s);
    QCOMPARE(d.RefExterna.value(), u"41"_s);
    QCOMPARE(d.Subsanacion.value(), u"S"_s);
    QCOMPARE(d.RechazoPrevio.value(), u"X"_s);
    QCOMPARE(d.SinRegistroPrevio.value(), u"N"_s);
    QCOMPARE(d.GeneradoPor.value(), u"T"_s);
    // Generador and Tercero cover the two ways of identifying a person: the first has a foreign
    // IDOtro and no NIF, the second a NIF and no IDOtro.
    QVERIFY(d.Generador);
    QCOMPARE(d.Generador->NombreRazon, u"Gestoría Externa GmbH"_s);
    QVERIFY(!d.Generador->NIF);
    QCOMPARE(d.Generador->IDOtro->CodigoPais.value(), u"DE"_s);
    QCOMPARE(d.Generador->IDOtro->IDType, u"02"_s);
    QCOMPARE(d.Generador->IDOtro->ID, u"DE123456789"_s);
    QCOMPARE(d.TipoFactura.value(), u"R1"_s);
    QCOMPARE(d.TipoRectificativa.value(), u"S"_s);
    QVERIFY(d.FacturasRectificadas);
    QCOMPARE(d.FacturasRectificadas->size(), 2);
    QCOMPARE(d.FacturasRectificadas->at(0).IDEmisorFactura, u"B12345674"_s);
    QCOMPARE(d.FacturasRectificadas->at(0).NumSerieFactura, u"26/0003"_s);
    QCOMPARE(d.FacturasRectificadas->at(0).FechaExpedicionFactura, u"10-01-2026"_s);
    QCOMPARE(d.FacturasRectificadas->at(1).NumSerieFactura, u"26/0004"_s);
    QCOMPARE(d.FacturasRectificadas->at(1).FechaExpedicionFactura, u"11-01-2026"_s);
    QVERIFY(d.FacturasSustituidas);
    QCOMPARE(d.FacturasSustituidas->size(), 1);
    QCOMPARE(d.FacturasSustituidas->at(0).IDEmisorFactura, u"B12345674"_s);
    QCOMPARE(d.FacturasSustituidas->at(0).NumSerieFactura, u"S26/0001"_s);
    QCOMPARE(d.FacturasSustituidas->at(0).FechaExpedicionFactura, u"12-01-2026"_s);
    QVERIFY(d.ImporteRectificacion);
    // Amounts are kept as the text received, with sign and two decimals, so they compare exactly
    // and without rounding.
    QCOMPARE(d.ImporteRectificacion->BaseRectificada, u"-100.00"_s);
    QCOMPARE(d.ImporteRectificacion->CuotaRectificada, u"-21.00"_s);
    QCOMPARE(d.ImporteRectificacion->CuotaRecargoRectificado.value(), u"-5.20"_s);
    QCOMPARE(d.FechaOperacion.value(), u"15-02-2026"_s);
    QCOMPARE(d.DescripcionOperacion.value(), u"Devolución parcial"_s);
    QCOMPARE(d.FacturaSimplificadaArt7273.value(), u"N"_s);
    QCOMPARE(d.FacturaSinIdentifDestinatarioArt61d.value(), u"N"_s);
    QCOMPARE(d.Macrodato.value(), u"S"_s);
    QCOMPARE(d.EmitidaPorTerceroODestinatario.value(), u"T"_s);
    QVERIFY(d.Tercero);
    QCOMPARE(d.Tercero->NombreRazon, u"Facturadora Tercera SL"_s);
    QCOMPARE(d.Tercero->NIF.value(), u"B87654321"_s);
    QVERIFY(!d.Tercero->IDOtro);
    QVERIFY(d.Destinatarios);
    // The two recipients differ in their identification, one by NIF and one by IDOtro, so the
    // reader must not carry anything over from the first to the second.
    QCOMPARE(d.Destinatarios->size(), 2);
    QCOMPARE(d.Destinatarios->at(0).NombreRazon, u"Cliente Nacional SA"_s);
    QCOMPARE(d.Destinatarios->at(0).NIF.value(), u"A12345674"_s);
    QVERIFY(!d.Destinatarios->at(0).IDOtro);
    QCOMPARE(d.Destinatarios->at(1).NombreRazon, u"Client Étranger SARL"_s);
    QVERIFY(!d.Destinatarios->at(1).NIF);
    QCOMPARE(d.Destinatarios->at(1).IDOtro->CodigoPais.value(), u"FR"_s);
    QCOMPARE(d.Destinatarios->at(1).IDOtro->IDType, u"04"_s);
    QCOMPARE(d.Destinatarios->at(1).IDOtro->ID, u"FR99887766"_s);
    QCOMPARE(d.Cupon.value(), u"N"_s);
    QCOMPARE(d.Desglose->size(), 1);
    const DetalleType &line = d.Desglose->first();
    QCOMPARE(line.Impuesto.value(), u"01"_s);
    QCOMPARE(line.ClaveRegimen.value(), u"01"_s);
    QCOMPARE(line.CalificacionOperacion.value(), u"S1"_s);
    QVERIFY(!line.OperacionExenta);
    QCOMPARE(line.TipoImpositivo.value(), u"21.00"_s);
    QCOMPARE(line.BaseImponibleOimporteNoSujeto, u"-100.00"_s);
    QCOMPARE(line.BaseImponibleACoste.value(), u"-80.00"_s);
    QCOMPARE(line.CuotaRepercutida.value(), u"-21.00"_s);
    QCOMPARE(line.TipoRecargoEquivalencia.value(), u"5.20"_s);
    QCOMPARE(line.CuotaRecargoEquivalencia.value(), u"-5.20"_s);
    // The totals follow from the line above: -21.00 and -5.20 make -26.20, and with the base of
    // -100.00 that is -126.20.
    QCOMPARE(d.CuotaTotal.value(), u"-26.20"_s);
    QCOMPARE(d.ImporteTotal.value(), u"-126.20"_s);
    // A record is the first of its chain or refers to the previous one. This is the second case,
    // and the next record shows the first.
    QVERIFY(!d.Encadenamiento->PrimerRegistro);
    QCOMPARE(d.Encadenamiento->RegistroAnterior->IDEmisorFactura, u"B12345674"_s);
    QCOMPARE(d.Encadenamiento->RegistroAnterior->NumSerieFactura, u"26/0006"_s);
    QCOMPARE(d.Encadenamiento->RegistroAnterior->FechaExpedicionFactura, u"15-02-2026"_s);
    QCOMPARE(d.Encadenamiento->RegistroAnterior->Huella, u"3C464DAF61ACB827C65FDA19F352A4E3BDC2C640E9E9FC4CC058073F38F12F60"_s);
    QVERIFY(d.SistemaInformatico);
    QCOMPARE(d.SistemaInformatico->NombreRazon, u"MORVANE INGENIERIA INFORMATICA SL"_s);
    QCOMPARE(d.SistemaInformatico->NIF.value(), u"B00000000"_s);
    QVERIFY(!d.SistemaInformatico->IDOtro);
    QCOMPARE(d.SistemaInformatico->NombreSistemaInformatico, u"Quorvel Cloud"_s);
    QCOMPARE(d.SistemaInformatico->IdSistemaInformatico, u"QV"_s);
    QCOMPARE(d.SistemaInformatico->Version, u"2026.1"_s);
    QCOMPARE(d.SistemaInformatico->NumeroInstalacion, u"B12345674QVE1736935805"_s);
    QCOMPARE(d.SistemaInformatico->TipoUsoPosibleSoloVerifactu, u"S"_s);
    QCOMPARE(d.SistemaInformatico->TipoUsoPosibleMultiOT, u"N"_s);
    QCOMPARE(d.SistemaInformatico->IndicadorMultiplesOT, u"N"_s);
    QCOMPARE(d.FechaHoraHusoGenRegistro.value(), u"2026-02-16T10:31:05+01:00"_s);
    QCOMPARE(d.NumRegistroAcuerdoFacturacion.value(), u"ACU-2026-77"_s);
    QCOMPARE(d.IdAcuerdoSistemaInformatico.value(), u"SIS-0042"_s);
    QCOMPARE(d.TipoHuella.value(), u"01"_s);
    QCOMPARE(d.Huella.value(), u"8F2D0A3A8D1E7E4A6B1B5C9F2A4D6E8F0A1B3C5D7E9F1A2B4C6D8E0F2A4B6C8D"_s);
    QCOMPARE(d.NifRepresentante.value(), u"B00000000"_s);
    QCOMPARE(d.FechaFinVeriFactu.value(), u"31-12-2026"_s);
    QCOMPARE(d.Incidencia.value(), u"S"_s);
    QCOMPARE(first.DatosPresentacion->NIFPresentador, u"B00000000"_s);
    QCOMPARE(first.DatosPresentacion->TimestampPresentacion, u"2026-02-16T10:31:07+01:00"_s);
    QCOMPARE(first.DatosPresentacion->IdPeticion.value(), u"202602161031070001"_s);
    // The three times of this record differ by seconds, 10:31:05 for its generation, 10:31:07 for
    // its presentation and 10:31:08 for the last change, so a reader that mixed them up would be
    // caught.
    QCOMPARE(first.EstadoRegistro.TimestampUltimaModificacion, u"2026-02-16T10:31:08+01:00"_s);
    QCOMPARE(first.EstadoRegistro.EstadoRegistro, u"AceptadoConErrores"_s);
    // A record accepted with errors also carries a code and a description, so the presence of a
    // code does not mean that it was rejected.
    QCOMPARE(first.EstadoRegistro.CodigoErrorRegistro.value(), 1237);
    QCOMPARE(first.EstadoRegistro.DescripcionErrorRegistro.value(), u"El valor del campo CalificacionOperacion es incorrecto"_s);

    // The other branches: an exempt line, the first record of a chain, a foreign software maker,
    // and a record without the optional parts, whose presence flags stay clear.
    const RegistroRespuestaConsultaRegFacturacionType &second = r->RegistroRespuestaConsultaFactuSistemaFacturacion.at(1);
    const RespuestaDatosRegistroFacturacionType &e = second.DatosRegistroFacturacion;
    QCOMPARE(e.Desglose->first().OperacionExenta.value(), u"E2"_s);
    QVERIFY(!e.Desglose->first().CalificacionOperacion);
    QCOMPARE(e.Desglose->first().BaseImponibleOimporteNoSujeto, u"250.00"_s);
    QCOMPARE(e.Encadenamiento->PrimerRegistro.value(), u"S"_s);
    QVERIFY(!e.Encadenamiento->RegistroAnterior);
    // Here the software maker is identified by IDOtro, in contrast to the first record, where it
    // has a NIF.
    QVERIFY(!e.SistemaInformatico->NIF);
    QCOMPARE(e.SistemaInformatico->NombreRazon, u"Software Ausländisch AG"_s);
    QCOMPARE(e.SistemaInformatico->IDOtro->CodigoPais.value(), u"AT"_s);
    QCOMPARE(e.SistemaInformatico->IDOtro->IDType, u"02"_s);
    QCOMPARE(e.SistemaInformatico->IDOtro->ID, u"ATU12345678"_s);
    QCOMPARE(e.SistemaInformatico->NombreSistemaInformatico, u"Fakturierung"_s);
    QCOMPARE(e.SistemaInformatico->IndicadorMultiplesOT, u"S"_s);
    // These blocks were all filled in the first record. Finding them unset here shows that each
    // record starts empty and that absence is reported for whole blocks as well as for single
    // values.
    QVERIFY(!e.Generador && !e.Tercero && !e.Destinatarios && !e.FacturasRectificadas && !e.FacturasSustituidas
            && !e.ImporteRectificacion && !e.NombreRazonEmisor && !e.Incidencia);
    QVERIFY(!second.DatosPresentacion);
    QCOMPARE(second.EstadoRegistro.EstadoRegistro, u"Anulado"_s);
    QVERIFY(!second.EstadoRegistro.CodigoErrorRegistro && !second.EstadoRegistro.DescripcionErrorRegistro);

    // The altered answer is read last: the header must now hold the recipient and leave the issuer
    // unset, the reverse of the first reading.
    const auto recipient = LeerRespuestaConsultaFactuSistemaFacturacion(asRecipient.toUtf8(), &error);
    QVERIFY2(recipient, qPrintable(error));
    QVERIFY(!recipient->Cabecera.ObligadoEmision);
    QCOMPARE(recipient->Cabecera.Destinatario->NombreRazon, u"Cliente Nacional SA"_s);
    QCOMPARE(recipient->Cabecera.Destinatario->NIF, u"A12345674"_s);
}

// Nothing here needs a window, so a QCoreApplication is enough and the test runs without a
// display.
QTEST_GUILESS_MAIN(tst_SistemaFacturacion)
#include "tst_sistemafacturacion.moc"
