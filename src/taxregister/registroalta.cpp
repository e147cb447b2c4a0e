/*
 * Turns one stored invoice row into the record sent to the agency. CrearRegistroFactura wraps the
 * row in a Fila, which looks up and formats columns, and fills the record in steps: identity
 * first, then recipient, tax breakdown, corrected invoices, link to the previous record and
 * generation time. The helpers write into that same record, and rectificacion may read the issue
 * date set at the start, so the identity has to come first. Codes outside their list stop the
 * conversion with TaxRegisterError, except the tax code, which falls back to 5.
 */
#include "taxregister/registroalta.h"

#include "platform/i18n/translate.h"
#include "taxregister/aeatformat.h"
#include "taxregister/codelists.h"
#include "taxregister/taxregistererror.h"

using namespace Qt::StringLiterals;

namespace verifactu {

namespace {

// Keeps a reference to the row, not a copy, so the map must outlive the Fila.
class Fila
{
public:
    explicit Fila(const QVariantMap &rf) : m_rf(rf) {}

    QVariant value(const QString &column) const
    {
        // The exact name is tried first because it is a direct lookup; the scan runs only on a
        // miss. A column found neither way gives an invalid QVariant, which text() turns into an
        // empty string and number() into 0, so callers cannot tell a missing column from an empty
        // one.
        const auto it = m_rf.constFind(column);
        if (it != m_rf.constEnd())
            return *it;
        // Some servers fold column names to lower case.
        for (auto i = m_rf.constBegin(); i != m_rf.constEnd(); ++i)
            if (i.key().compare(column, Qt::CaseInsensitive) == 0)
                return i.value();
        return {};
    }
    QString text(const QString &column) const { return value(column).toString(); }
    double number(const QString &column) const { return value(column).toDouble(); }
    QString importe(const QString &column) const { return ImporteAEAT(DiezMilesimas(number(column))); }
    QString fecha(const QString &column) const { return FechaAEAT(value(column).typeId() == QMetaType::QString
                                                                      ? QVariant(TextoFecha(column)) : value(column)); }
    bool hasDate(const QString &column) const { return HoraMuro(value(column)).isValid(); }

private:
    // A stored date-time text, reduced to its date so FechaAEAT reads it.
    QString TextoFecha(const QString &column) const
    {
        const QDateTime wall = HoraMuro(value(column));
        // A text that HoraMuro cannot read goes on unchanged, which leaves its handling to
        // FechaAEAT.
        return wall.isValid() ? wall.date().toString(Qt::ISODate) : text(column);
    }

    const QVariantMap &m_rf;
};

// A code the agency's schema does not know is refused, never replaced: another code would
// declare another operation than the invoice's. The schema knows the IGIC keys and exemptions too.
QString codigoAEAT(const QString &code, const QStringList &known, const QString &what)
{
    if (!known.contains(code))
        throw TaxRegisterError(qv::i18n::tr(u"%1 \"%2\" no es un código de la AEAT"_s).arg(what, code));
    return code;
}

QString claveRegimen(const QString &key)
{
    static const QStringList known{u"01"_s, u"02"_s, u"03"_s, u"04"_s, u"05"_s, u"06"_s, u"07"_s, u"08"_s, u"09"_s,
                                   u"10"_s, u"11"_s, u"14"_s, u"15"_s, u"17"_s, u"18"_s, u"19"_s, u"20"_s, u"21"_s};
    return codigoAEAT(key, known, qv::i18n::tr(u"La clave de régimen"_s));
}

QString calificacion(const QString &code)
{
    static const QStringList known{u"S1"_s, u"S2"_s, u"N1"_s, u"N2"_s};
    return codigoAEAT(code, known, qv::i18n::tr(u"La calificación de la operación"_s));
}

QString exenta(const QString &code)
{
    static const QStringList known{u"E1"_s, u"E2"_s, u"E3"_s, u"E4"_s, u"E5"_s, u"E6"_s, u"E7"_s, u"E8"_s};
    return codigoAEAT(code, known, qv::i18n::tr(u"La operación exenta"_s));
}

QString impuesto(const QString &code)
{
    static const QStringList known{u"1"_s, u"2"_s, u"3"_s, u"5"_s};
    // Unlike the other code lists this one does not throw: "1" gives "01", while "7" or an empty
    // setting gives "05".
    return u'0' + (known.contains(code) ? code : u"5"_s);
}

QString tipoFactura(const QString &type)
{
    static const QStringList known{u"F1"_s, u"F2"_s, u"F3"_s, u"R1"_s, u"R2"_s, u"R3"_s, u"R4"_s, u"R5"_s};
    return codigoAEAT(type, known, qv::i18n::tr(u"El tipo de factura"_s));
}

void destinatario(const Fila &f, RegistroFacturacionAltaType &r)
{
    const QString nif = f.text(u"DestinatarioNIF"_s);
    if (nif.isEmpty()) {
        // Without an identifier the record carries this flag instead of a Destinatarios block, and
        // the name, country and type columns are not read.
        r.FacturaSinIdentifDestinatarioArt61d = u"S"_s;
        return;
    }
    PersonaFisicaJuridicaType d;
    d.NombreRazon = f.text(u"Destinatario"_s);
    const QString pais = f.text(u"DestinatarioPais"_s);
    const QString tipo = f.text(u"DestinatarioTipo"_s);
    // Only a Spanish recipient whose type is not 07 goes out under NIF. A Spanish one with type 07
    // takes the other branch, where both country and type must be on their lists or the record is
    // refused.
    if (pais == u"ES"_s && tipo != u"07"_s) {
        d.NIF = nif;
    } else {
        static const QStringList tipos{u"02"_s, u"03"_s, u"04"_s, u"05"_s, u"06"_s, u"07"_s};
        d.IDOtro = IDOtroType{codigoAEAT(pais, PaisesAEAT(), qv::i18n::tr(u"El país del destinatario"_s)),
                              codigoAEAT(tipo, tipos, qv::i18n::tr(u"El tipo de identificación del destinatario"_s)), nif};
    }
    r.Destinatarios = QList<PersonaFisicaJuridicaType>{d};
}

// Returns true for a reverse-charge record.
bool desglose(const Fila &f, const QString &tax, RegistroFacturacionAltaType &r)
{
    bool inversion = false;
    const QString exenta1 = f.text(u"OperacionExenta1"_s);
    // An exempt record gets a single line built from the columns ending in 1; slots 2 and 3 are
    // not read. The regime key may be empty here, whereas in the loop below an empty key makes
    // claveRegimen throw.
    if (!exenta1.isEmpty()) {
        if (!f.text(u"CalificacionOperacion1"_s).isEmpty())
            throw TaxRegisterError(qv::i18n::tr(u"El registro de la factura %1 indica a la vez calificación de la operación y operación exenta; la agencia solo admite una de las dos."_s)
                                       .arg(f.text(u"NumSerieFactura"_s)));
        DetalleType d;
        d.Impuesto = tax;
        if (const QString key = f.text(u"Clave1"_s); !key.isEmpty())
            d.ClaveRegimen = claveRegimen(key);
        d.OperacionExenta = exenta(exenta1);
        d.BaseImponibleOimporteNoSujeto = f.importe(u"Base1"_s);
        r.Desglose << d;
        return false;
    }
    for (int n = 1; n <= 3; ++n) {
        const QString s = QString::number(n);
        // A slot counts as used when its base is not zero: negative bases stay, and the codes of
        // an unused slot are not checked.
        if (DiezMilesimas(f.number(u"Base"_s + s)) == 0)
            continue;
        DetalleType d;
        d.Impuesto = tax;
        d.ClaveRegimen = claveRegimen(f.text(u"Clave"_s + s));
        d.CalificacionOperacion = calificacion(f.text(u"CalificacionOperacion"_s + s));
        // A non-subject operation (N1, N2) states no rate or tax: the agency refuses them there.
        if (*d.CalificacionOperacion == u"S1"_s) {
            d.TipoImpositivo = f.importe(u"Tipo"_s + s);
            d.CuotaRepercutida = f.importe(u"CuotaTipo"_s + s);
            if (DiezMilesimas(f.number(u"RE"_s + s)) != 0) {
                d.TipoRecargoEquivalencia = f.importe(u"RE"_s + s);
                d.CuotaRecargoEquivalencia = f.importe(u"CuotaRE"_s + s);
            }
        } else if (*d.CalificacionOperacion == u"S2"_s) {
            d.TipoImpositivo = u"0.00"_s;
            d.CuotaRepercutida = u"0.00"_s;
            // The line itself states zero tax; the flag makes CrearRegistroFactura send a zero
            // CuotaTotal as well, whatever that column holds.
            inversion = true;
        }
        d.BaseImponibleOimporteNoSujeto = f.importe(u"Base"_s + s);
        r.Desglose << d;
    }
    // When all three bases are zero the breakdown would be empty, so one S1 line with regime 01
    // and zero amounts stands in.
    if (r.Desglose.isEmpty()) {
        DetalleType d;
        d.Impuesto = tax;
        d.ClaveRegimen = u"01"_s;
        d.CalificacionOperacion = u"S1"_s;
        d.TipoImpositivo = u"0.00"_s;
        d.BaseImponibleOimporteNoSujeto = u"0.00"_s;
        d.CuotaRepercutida = u"0.00"_s;
        r.Desglose << d;
    }
    return inversion;
}

void rectificacion(const Fila &f, const QString &nif, RegistroFacturacionAltaType &r)
{
    const QString corrected = f.text(u"RectificaFactura"_s);
    if (corrected.isEmpty())
        return;
    QList<IDFacturaARType> list{{nif, corrected, f.fecha(u"RectificaFacturaFecha"_s)}};
    if (f.text(u"TipoRectificativa"_s) != u"S"_s) {
        r.TipoRectificativa = u"I"_s;
    } else {
        // No credit note was found: an empty invoice number breaks the schema, and the agency
        // would refuse the whole submission with every record in it.
        if (const QString abono = f.text(u"RectificaAbono"_s); !abono.isEmpty())
            list << IDFacturaARType{nif, abono, f.hasDate(u"RectificaAbonoFecha"_s) ? f.fecha(u"RectificaAbonoFecha"_s)
                                                                                  : r.IDFactura.FechaExpedicionFactura};
        r.TipoRectificativa = u"S"_s;
        r.ImporteRectificacion = DesgloseRectificacionType{u"0.00"_s, u"0.00"_s, u"0.00"_s};
    }
    r.FacturasRectificadas = list;
}

} // namespace

RegistroFacturacionAltaType CrearRegistroFactura(const QVariantMap &rf, const ContextoRegistro &contexto)
{
    const Fila f(rf);
    RegistroFacturacionAltaType r;
    r.IDFactura = {contexto.ObligadoEmisionNIF, f.text(u"NumSerieFactura"_s), f.fecha(u"FechaExpedicionFactura"_s)};
    r.NombreRazonEmisor = contexto.ObligadoEmisionNombreRazon;
    r.DescripcionOperacion = f.text(u"DescripcionOperacion"_s);
    if (f.hasDate(u"FechaOperacion"_s))
        r.FechaOperacion = f.fecha(u"FechaOperacion"_s);
    r.RefExterna = f.text(u"ID_RF"_s);
    // An empty column leaves the field unset, while any text other than S becomes N.
    if (const QString s = f.text(u"Subsanacion"_s); !s.isEmpty())
        r.Subsanacion = s == u"S"_s ? u"S"_s : u"N"_s;
    // X is kept as well as S here; other non-empty text becomes N.
    if (const QString s = f.text(u"RechazoPrevio"_s); !s.isEmpty())
        r.RechazoPrevio = s == u"S"_s || s == u"X"_s ? s : u"N"_s;
    r.TipoFactura = tipoFactura(f.text(u"TipoFactura"_s));
    destinatario(f, r);
    const bool inversion = desglose(f, impuesto(contexto.Impuesto), r);
    r.CuotaTotal = inversion ? u"0.00"_s : f.importe(u"CuotaTotal"_s);
    r.ImporteTotal = f.importe(u"ImporteTotal"_s);
    rectificacion(f, contexto.ObligadoEmisionNIF, r);
    const QString previous = f.text(u"EncaHuella"_s);
    // Exactly one of the two chain fields is set: an empty previous fingerprint marks the first
    // record, any other value links to the record it belongs to.
    if (previous.isEmpty()) {
        r.Encadenamiento.PrimerRegistro = u"S"_s;
    } else {
        r.Encadenamiento.RegistroAnterior = EncadenamientoFacturaAnteriorType{
            contexto.ObligadoEmisionNIF, f.text(u"EncaNumSerieFactura"_s), f.fecha(u"EncaFechaExpedicionFactura"_s), previous};
    }
    // The record shares ownership of the context's object, so it stays valid after contexto is
    // gone.
    r.SistemaInformatico = contexto.SistemaInformatico;
    const QDateTime generated = HoraMuro(f.value(u"FechaGeneracion"_s));
    if (!generated.isValid())
        throw TaxRegisterError(qv::i18n::tr(u"Fecha inválida"_s));
    const QString huso = f.text(u"HusoGeneracion"_s);
    r.FechaHoraHusoGenRegistro = huso.isEmpty() ? FechaHoraHusoGenRegistro(generated) : FechaHoraHusoGenRegistro(generated, huso);
    // Copied from the row, not computed here. A change to the formatting of a hashed field above
    // could therefore send values that no longer match this fingerprint.
    r.Huella = f.text(u"Huella"_s);
    return r;
}

} // namespace verifactu
