/*
 * Checks the regime, qualification and exemption keys of one operation against each other and
 * against the invoice type, the recipient and the tax amounts. ValidarClavesAEAT packs its
 * arguments into one Claves, runs the general checks on the keys, then hands over to a single rule
 * function chosen by the regime. Broken rules append their messages to one Mensajes, so a caller
 * sees several faults at once and not just the first. Nothing is kept between calls.
 */
#include "taxregister/validarclaves.h"

#include "taxregister/aeatformat.h"

#include <QStringList>

using namespace Qt::StringLiterals;

namespace verifactu {

namespace {

// Holds references, not copies, to four of the caller's texts, so it must not outlive the
// ValidarClavesAEAT call that builds it.
struct Claves
{
    const QString &clave;
    const QString &calificacion;
    const QString &exenta;
    const QString &tipoFactura;
    // True for an EU recipient country other than Spain; set once by ValidarClavesAEAT so that
    // regimes 01 and 02 judge by the same test.
    bool intracomunitaria;
};

class Mensajes
{
public:
    void add(const QString &text) { m_text += text + u"\r\n"_s; }
    void addIf(bool fails, const QString &text)
    {
        if (fails)
            add(text);
    }
    QString text() const { return m_text; }

private:
    QString m_text;
};

bool oneOf(const QString &value, const QStringList &list)
{
    return list.contains(value);
}

// Example: recipient country DE with S1 and no exemption passes the first test but breaks the E5
// one; with E5, no qualification and the NIF DE123456789 nothing is added. For other recipients
// only the first test counts.
void reglaClave01(const Claves &k, const QString &pais, const QString &nif, Mensajes &m)
{
    // An exempt operation carries no qualification (both at once are refused above), so any
    // exemption stands in for it: an intra-EU delivery is 01 with E5, as rules 01 and 02 ask.
    m.addIf(k.exenta.isEmpty() && !oneOf(k.calificacion, {u"S1"_s, u"S2"_s}),
            u"ClaveRegimen 01 requiere CalificaciónOperacion S1 o S2."_s);
    if (!k.intracomunitaria)
        return;
    m.addIf(k.exenta != u"E5"_s, u"Operaciones intracomunitarias con ClaveRegimen 01 requieren OperacionExenta \"E5\"."_s);
    m.addIf(!NIFConPrefijoPais(pais, nif), u"El NIF del destinatario intracomunitario debe comenzar por el código del país."_s);
}

// The two branches exclude each other: an intra-EU recipient is pointed to 01 with E5 and is not
// also told that E2 is missing. The amount tests run in both cases, so a sale to FR with a tax
// amount of 21 yields two messages.
void reglaClave02(const Claves &k, double cuota, double tipoRE, double cuotaRE, Mensajes &m)
{
    if (k.intracomunitaria)
        m.add(u"ClaveRegimen 02 no corresponde a operaciones intracomunitarias. Usa ClaveRegimen \"01\" y OperacionExenta \"E5\"."_s);
    else
        m.addIf(k.exenta != u"E2"_s, u"La OperacionExenta para ClaveRegimen 02 debe ser \"E2\" (Exportaciones, art. 21 LIVA)."_s);
    m.addIf(cuota > 0, u"ClaveRegimen 02 no debe incluir Cuota Repercutida de IVA."_s);
    m.addIf(tipoRE > 0 || cuotaRE > 0, u"ClaveRegimen 02 no debe incluir Recargo de Equivalencia."_s);
}

// Keys 03 to 20, whose rules depend on the keys and the invoice type only.
void reglasClaveEspecial(const Claves &k, Mensajes &m)
{
    // At most one branch runs; a regime without a branch, an empty one included, adds nothing
    // here.
    const QString &c = k.clave;
    const bool exenta = !k.exenta.isEmpty();
    if (c == u"03"_s) {
        // An empty qualification passes, here and under 04, since the operation may carry an
        // exemption instead; the general checks have already refused having neither.
        m.addIf(!k.calificacion.isEmpty() && k.calificacion != u"S1"_s,
                u"ClaveRegimen 03 (REBU) sólo admite CalificaciónOperacion \"S1\"."_s);
    } else if (c == u"04"_s) {
        m.addIf(!k.calificacion.isEmpty() && k.calificacion != u"S2"_s,
                u"ClaveRegimen 04 (Oro de inversión) requiere CalificaciónOperacion \"S2\" o que la operación esté exenta."_s);
    } else if (c == u"05"_s) {
        // Unlike 03, an empty qualification fails too, so an exempt operation cannot pass under
        // 05: without a qualification this test objects, and with S1 beside the exemption the
        // general check does.
        m.addIf(k.calificacion != u"S1"_s, u"La clave de régimen 05 solo permite operaciones sujetas y no exentas (S1)."_s);
    } else if (c == u"06"_s) {
        m.addIf(k.calificacion != u"S1"_s, u"La clave de régimen 06 solo permite operaciones sujetas y no exentas (S1)."_s);
        m.addIf(oneOf(k.tipoFactura, {u"F2"_s, u"F3"_s, u"R5"_s}),
                u"ClaveRegimen 06: TipoFactura \""_s + k.tipoFactura + u"\" no permitido (sólo F1, R1, R2, R3, R4)."_s);
    } else if (c == u"07"_s) {
        // Names what is refused, so empty keys and values outside the two lists pass: E1 alone is
        // accepted, E2 alone is not.
        m.addIf(oneOf(k.calificacion, {u"S2"_s, u"N1"_s, u"N2"_s}),
                u"ClaveRegimen 07 (IVA de Caja) no admite CalificaciónOperacion \""_s + k.calificacion + u"\"."_s);
        m.addIf(oneOf(k.exenta, {u"E2"_s, u"E3"_s, u"E4"_s, u"E5"_s}),
                u"ClaveRegimen 07 (IVA de Caja) no admite OperacionExenta \""_s + k.exenta + u"\"."_s);
    } else if (c == u"08"_s) {
        m.addIf(k.calificacion != u"N2"_s, u"ClaveRegimen 08 requiere CalificacionOperacion \"N2\"."_s);
    } else if (c == u"09"_s) {
        m.addIf(k.calificacion != u"N1"_s, u"ClaveRegimen 09 requiere Calificación de operación N1."_s);
    } else if (c == u"10"_s) {
        m.addIf(k.calificacion != u"N1"_s, u"ClaveRegimen 10 requiere CalificacionOperacion \"N1\"."_s);
        m.addIf(k.tipoFactura != u"F1"_s, u"ClaveRegimen 10 requiere TipoFactura \"F1\"."_s);
    } else if (c == u"14"_s) {
        m.addIf(exenta, u"La ClaveRegimen 14 no permite operación exenta."_s);
        m.addIf(!oneOf(k.tipoFactura, {u"F1"_s, u"R1"_s, u"R2"_s, u"R3"_s, u"R4"_s}),
                u"ClaveRegimen 14 requiere TipoFactura \"F1\", \"R1\", \"R2\", \"R3\" o \"R4\"."_s);
    } else if (c == u"15"_s || c == u"17"_s) {
        m.addIf(k.calificacion != u"S1"_s, u"La ClaveRegimen "_s + c + u" requiere Calificación de operación S1 (sujeta y no exenta)."_s);
        m.addIf(exenta, u"La ClaveRegimen "_s + c + u" no permite operación exenta."_s);
    } else if (c == u"18"_s) {
        m.addIf(k.calificacion != u"S1"_s, u"ClaveRegimen 18 requiere CalificacionOperacion \"S1\"."_s);
        m.addIf(exenta, u"La ClaveRegimen 18 no permite operación exenta. Es un régimen especial para comerciantes minoristas."_s);
    } else if (c == u"19"_s) {
        m.addIf(exenta, u"La ClaveRegimen 19 no permite operación exenta. Es un régimen especial para agricultores, ganaderos y pescadores."_s);
    } else if (c == u"20"_s) {
        m.addIf(exenta, u"La ClaveRegimen 20 no permite operación exenta. Es Régimen simplificado (módulos)."_s);
    }
}

} // namespace

// Case counts: DE matches DE123456789 but not de123456789.
bool NIFConPrefijoPais(const QString &pais, const QString &nif)
{
    return nif.startsWith(pais);
}

QString ValidarClavesAEAT(const QString &ClaveRegimen, const QString &CalificacionOperacion,
                          const QString &OperacionExenta, const QString &TipoFactura, const QString &PaisDestinatario,
                          const QString &NIFDestinatario, double CuotaRepercutida, double TipoRecargoEquivalencia,
                          double CuotaRecargoEquivalencia)
{
    const Claves k{ClaveRegimen, CalificacionOperacion, OperacionExenta, TipoFactura,
                   EsPaisUE(PaisDestinatario) && PaisDestinatario.toUpper() != u"ES"_s};
    Mensajes m;
    // With all three keys empty none is demanded and the result is empty. One key is enough to
    // start the checks: regime 01 alone yields the first message here and the S1 or S2 message of
    // reglaClave01.
    if (!ClaveRegimen.isEmpty() || !CalificacionOperacion.isEmpty() || !OperacionExenta.isEmpty()) {
        m.addIf(CalificacionOperacion.isEmpty() && OperacionExenta.isEmpty(),
                u"Debe informarse la Calificación de la Operación o la Operación Exenta."_s);
        m.addIf(!CalificacionOperacion.isEmpty() && !OperacionExenta.isEmpty(),
                u"No debe informarse simultáneamente la Calificación de la Operación y la Operación Exenta."_s);
    }
    if (ClaveRegimen == u"01"_s)
        reglaClave01(k, PaisDestinatario, NIFDestinatario, m);
    else if (ClaveRegimen == u"02"_s)
        reglaClave02(k, CuotaRepercutida, TipoRecargoEquivalencia, CuotaRecargoEquivalencia, m);
    else
        reglasClaveEspecial(k, m);
    return m.text();
}

} // namespace verifactu
