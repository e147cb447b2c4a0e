/*
 * Converts between the request and answer types of the invoice register service and their SOAP
 * XML. EscribirRegFactuSistemaFacturacion drives one SoapEnvelopeWriter through the header and
 * then each record; the write helpers share that writer and nest elements by pairing start and end
 * calls. LeerRespuestaRegFactuSistemaFacturacion parses the reply into a tree, and the read
 * helpers carry its nodes over into the answer types. The writers check no codes or amounts, so a
 * record has to be complete and valid before it gets here.
 */
#include "taxregister/sistemafacturacion.h"

#include "platform/i18n/translate.h"
#include "taxregister/soapxml.h"

using namespace Qt::StringLiterals;

namespace verifactu {

namespace {

// Short name for the namespace of nearly all elements below. Only the request root, Cabecera and
// the RegistroFactura wrapper belong to SuministroLR; an element written under the wrong one would
// not be recognised by a namespace-aware reader.
const QString &SF = ns::SuministroInformacion;

// The caller names the element because the same name and NIF pair serves both the issuer and the
// representative. Here the NIF is mandatory, unlike in writePersona.
void writePersonaES(SoapEnvelopeWriter &w, const QString &element, const PersonaFisicaJuridicaESType &p)
{
    w.start(SF, element);
    w.text(SF, u"NombreRazon"_s, p.NombreRazon);
    w.text(SF, u"NIF"_s, p.NIF);
    w.end();
}

// Opens its own element inside whatever the caller has open, so it must be called between the
// caller's start and end.
void writeIDOtro(SoapEnvelopeWriter &w, const IDOtroType &o)
{
    w.start(SF, u"IDOtro"_s);
    w.optional(SF, u"CodigoPais"_s, o.CodigoPais);
    w.text(SF, u"IDType"_s, o.IDType);
    w.text(SF, u"ID"_s, o.ID);
    w.end();
}

// Serves recipients, third parties and the generator of a cancellation. NIF and IDOtro are both
// written if both are set; keeping to one of them is up to whoever fills the person, as
// destinatario does when it builds a recipient.
void writePersona(SoapEnvelopeWriter &w, const QString &element, const PersonaFisicaJuridicaType &p)
{
    w.start(SF, element);
    w.text(SF, u"NombreRazon"_s, p.NombreRazon);
    w.optional(SF, u"NIF"_s, p.NIF);
    if (p.IDOtro)
        writeIDOtro(w, *p.IDOtro);
    w.end();
}

void writeCabecera(SoapEnvelopeWriter &w, const CabeceraType &c)
{
    // Only the wrapper is in SuministroLR; its children go back to SF.
    w.start(ns::SuministroLR, u"Cabecera"_s);
    writePersonaES(w, u"ObligadoEmision"_s, c.ObligadoEmision);
    if (c.Representante)
        writePersonaES(w, u"Representante"_s, *c.Representante);
    // The two remission blocks are tested independently, so a header with both set would send
    // both, and one with neither sends just the parties.
    if (c.RemisionVoluntaria_) {
        w.start(SF, u"RemisionVoluntaria"_s);
        w.optional(SF, u"FechaFinVeriFactu"_s, c.RemisionVoluntaria_->FechaFinVeriFactu);
        w.optional(SF, u"Incidencia"_s, c.RemisionVoluntaria_->Incidencia);
        w.end();
    }
    if (c.RemisionRequerimiento_) {
        w.start(SF, u"RemisionRequerimiento"_s);
        w.text(SF, u"RefRequerimiento"_s, c.RemisionRequerimiento_->RefRequerimiento);
        w.optional(SF, u"FinRequerimiento"_s, c.RemisionRequerimiento_->FinRequerimiento);
        w.end();
    }
    w.end();
}

void writeFacturasAR(SoapEnvelopeWriter &w, const QString &element, const QString &item,
                     const std::optional<QList<IDFacturaARType>> &list)
{
    // An unset list writes nothing, but a set and empty one would still write an empty container
    // element. Callers with no invoices to name should leave the optional unset, as rectificacion
    // does.
    if (!list)
        return;
    w.start(SF, element);
    for (const IDFacturaARType &f : *list) {
        w.start(SF, item);
        w.text(SF, u"IDEmisorFactura"_s, f.IDEmisorFactura);
        w.text(SF, u"NumSerieFactura"_s, f.NumSerieFactura);
        w.text(SF, u"FechaExpedicionFactura"_s, f.FechaExpedicionFactura);
        w.end();
    }
    w.end();
}

// The set of optional fields tells the kinds of line apart. A line that desglose builds for an
// exempt operation has OperacionExenta and a base but no rate or tax; an S1 line has
// CalificacionOperacion, rate and tax, plus the surcharge pair when there is one. The base is the
// only amount each line must state, and it sits between the rate and the tax because the order of
// calls is the order in the XML.
void writeDetalle(SoapEnvelopeWriter &w, const DetalleType &d)
{
    w.start(SF, u"DetalleDesglose"_s);
    w.optional(SF, u"Impuesto"_s, d.Impuesto);
    w.optional(SF, u"ClaveRegimen"_s, d.ClaveRegimen);
    w.optional(SF, u"CalificacionOperacion"_s, d.CalificacionOperacion);
    w.optional(SF, u"OperacionExenta"_s, d.OperacionExenta);
    w.optional(SF, u"TipoImpositivo"_s, d.TipoImpositivo);
    w.text(SF, u"BaseImponibleOimporteNoSujeto"_s, d.BaseImponibleOimporteNoSujeto);
    w.optional(SF, u"BaseImponibleACoste"_s, d.BaseImponibleACoste);
    w.optional(SF, u"CuotaRepercutida"_s, d.CuotaRepercutida);
    w.optional(SF, u"TipoRecargoEquivalencia"_s, d.TipoRecargoEquivalencia);
    w.optional(SF, u"CuotaRecargoEquivalencia"_s, d.CuotaRecargoEquivalencia);
    w.end();
}

void writeSistemaInformatico(SoapEnvelopeWriter &w, const SistemaInformaticoType &s)
{
    w.start(SF, u"SistemaInformatico"_s);
    w.text(SF, u"NombreRazon"_s, s.NombreRazon);
    w.optional(SF, u"NIF"_s, s.NIF);
    // Either form of identification of the producer may be present, and as in writePersona neither
    // is enforced.
    if (s.IDOtro)
        writeIDOtro(w, *s.IDOtro);
    w.text(SF, u"NombreSistemaInformatico"_s, s.NombreSistemaInformatico);
    w.text(SF, u"IdSistemaInformatico"_s, s.IdSistemaInformatico);
    w.text(SF, u"Version"_s, s.Version);
    w.text(SF, u"NumeroInstalacion"_s, s.NumeroInstalacion);
    w.text(SF, u"TipoUsoPosibleSoloVerifactu"_s, s.TipoUsoPosibleSoloVerifactu);
    w.text(SF, u"TipoUsoPosibleMultiOT"_s, s.TipoUsoPosibleMultiOT);
    w.text(SF, u"IndicadorMultiplesOT"_s, s.IndicadorMultiplesOT);
    w.end();
}

void writeEncadenamiento(SoapEnvelopeWriter &w, const Encadenamiento3 &e)
{
    w.start(SF, u"Encadenamiento"_s);
    w.optional(SF, u"PrimerRegistro"_s, e.PrimerRegistro);
    // The optional itself is bound and tested, so the previous record's block is written only when
    // one is set. CrearRegistroFactura sets either this or PrimerRegistro, and nothing here would
    // stop both from going out.
    if (const auto &a = e.RegistroAnterior) {
        w.start(SF, u"RegistroAnterior"_s);
        w.text(SF, u"IDEmisorFactura"_s, a->IDEmisorFactura);
        w.text(SF, u"NumSerieFactura"_s, a->NumSerieFactura);
        w.text(SF, u"FechaExpedicionFactura"_s, a->FechaExpedicionFactura);
        w.text(SF, u"Huella"_s, a->Huella);
        w.end();
    }
    w.end();
}

// Mirrors writeAlta for a cancelled invoice. The identifying elements carry the suffix Anulada, so
// the IDFactura block cannot be shared with writeAlta even though it holds the same three kinds of
// value.
void writeAnulacion(SoapEnvelopeWriter &w, const RegistroFacturacionAnulacionType &r)
{
    w.start(SF, u"RegistroAnulacion"_s);
    w.text(SF, u"IDVersion"_s, r.IDVersion);
    w.start(SF, u"IDFactura"_s);
    w.text(SF, u"IDEmisorFacturaAnulada"_s, r.IDFactura.IDEmisorFacturaAnulada);
    w.text(SF, u"NumSerieFacturaAnulada"_s, r.IDFactura.NumSerieFacturaAnulada);
    w.text(SF, u"FechaExpedicionFacturaAnulada"_s, r.IDFactura.FechaExpedicionFacturaAnulada);
    w.end();
    w.optional(SF, u"RefExterna"_s, r.RefExterna);
    w.optional(SF, u"SinRegistroPrevio"_s, r.SinRegistroPrevio);
    w.optional(SF, u"RechazoPrevio"_s, r.RechazoPrevio);
    w.optional(SF, u"GeneradoPor"_s, r.GeneradoPor);
    if (r.Generador)
        writePersona(w, u"Generador"_s, *r.Generador);
    writeEncadenamiento(w, r.Encadenamiento);
    // Without a system description a default one is written, which keeps the element present and
    // avoids dereferencing a null pointer. The temporary lives until the call returns, so passing
    // it by reference is fine.
    writeSistemaInformatico(w, r.SistemaInformatico ? *r.SistemaInformatico : SistemaInformaticoType{});
    w.text(SF, u"FechaHoraHusoGenRegistro"_s, r.FechaHoraHusoGenRegistro);
    w.text(SF, u"TipoHuella"_s, r.TipoHuella);
    w.text(SF, u"Huella"_s, r.Huella);
    w.end();
}

void writeAlta(SoapEnvelopeWriter &w, const RegistroFacturacionAltaType &r)
{
    w.start(SF, u"RegistroAlta"_s);
    // CrearRegistroFactura does not set IDVersion or TipoHuella, so unless its caller does, both
    // come from the initial values of the record type.
    w.text(SF, u"IDVersion"_s, r.IDVersion);
    w.start(SF, u"IDFactura"_s);
    w.text(SF, u"IDEmisorFactura"_s, r.IDFactura.IDEmisorFactura);
    w.text(SF, u"NumSerieFactura"_s, r.IDFactura.NumSerieFactura);
    w.text(SF, u"FechaExpedicionFactura"_s, r.IDFactura.FechaExpedicionFactura);
    w.end();
    w.optional(SF, u"RefExterna"_s, r.RefExterna);
    w.text(SF, u"NombreRazonEmisor"_s, r.NombreRazonEmisor);
    w.optional(SF, u"Subsanacion"_s, r.Subsanacion);
    w.optional(SF, u"RechazoPrevio"_s, r.RechazoPrevio);
    w.text(SF, u"TipoFactura"_s, r.TipoFactura);
    w.optional(SF, u"TipoRectificativa"_s, r.TipoRectificativa);
    // The two lists share one layout and differ only in their container and item names. Either may
    // be unset, and for an ordinary invoice built by CrearRegistroFactura both are.
    writeFacturasAR(w, u"FacturasRectificadas"_s, u"IDFacturaRectificada"_s, r.FacturasRectificadas);
    writeFacturasAR(w, u"FacturasSustituidas"_s, u"IDFacturaSustituida"_s, r.FacturasSustituidas);
    // Present for corrections of type S: rectificacion fills it there and leaves it unset for type
    // I.
    if (r.ImporteRectificacion) {
        w.start(SF, u"ImporteRectificacion"_s);
        w.text(SF, u"BaseRectificada"_s, r.ImporteRectificacion->BaseRectificada);
        w.text(SF, u"CuotaRectificada"_s, r.ImporteRectificacion->CuotaRectificada);
        w.optional(SF, u"CuotaRecargoRectificado"_s, r.ImporteRectificacion->CuotaRecargoRectificado);
        w.end();
    }
    w.optional(SF, u"FechaOperacion"_s, r.FechaOperacion);
    w.text(SF, u"DescripcionOperacion"_s, r.DescripcionOperacion);
    w.optional(SF, u"FacturaSimplificadaArt7273"_s, r.FacturaSimplificadaArt7273);
    w.optional(SF, u"FacturaSinIdentifDestinatarioArt61d"_s, r.FacturaSinIdentifDestinatarioArt61d);
    w.optional(SF, u"Macrodato"_s, r.Macrodato);
    w.optional(SF, u"EmitidaPorTerceroODestinatario"_s, r.EmitidaPorTerceroODestinatario);
    if (r.Tercero)
        writePersona(w, u"Tercero"_s, *r.Tercero);
    // Unset when the recipient has no identifier; FacturaSinIdentifDestinatarioArt61d above is
    // then S. For records from CrearRegistroFactura the two exclude each other.
    if (r.Destinatarios) {
        w.start(SF, u"Destinatarios"_s);
        for (const PersonaFisicaJuridicaType &d : *r.Destinatarios)
            writePersona(w, u"IDDestinatario"_s, d);
        w.end();
    }
    w.optional(SF, u"Cupon"_s, r.Cupon);
    // The container is opened even for an empty list. desglose prevents that case by adding a zero
    // line when no base is used.
    w.start(SF, u"Desglose"_s);
    for (const DetalleType &d : r.Desglose)
        writeDetalle(w, d);
    w.end();
    w.text(SF, u"CuotaTotal"_s, r.CuotaTotal);
    w.text(SF, u"ImporteTotal"_s, r.ImporteTotal);
    writeEncadenamiento(w, r.Encadenamiento);
    // A null pointer is handled as in writeAnulacion, by writing a default description.
    writeSistemaInformatico(w, r.SistemaInformatico ? *r.SistemaInformatico : SistemaInformaticoType{});
    w.text(SF, u"FechaHoraHusoGenRegistro"_s, r.FechaHoraHusoGenRegistro);
    w.optional(SF, u"NumRegistroAcuerdoFacturacion"_s, r.NumRegistroAcuerdoFacturacion);
    w.optional(SF, u"IdAcuerdoSistemaInformatico"_s, r.IdAcuerdoSistemaInformatico);
    w.text(SF, u"TipoHuella"_s, r.TipoHuella);
    w.text(SF, u"Huella"_s, r.Huella);
    w.end();
}

// Accepts null so that callers can pass the result of child() unchecked; a missing block gives an
// identity with empty fields, not an error.
IDFacturaExpedidaType readIDFactura(const XmlNode *node)
{
    if (!node)
        return {};
    return {node->childText(u"IDEmisorFactura"_s), node->childText(u"NumSerieFactura"_s),
            node->childText(u"FechaExpedicionFactura"_s)};
}

PersonaFisicaJuridicaESType readPersonaES(const XmlNode *node)
{
    if (!node)
        return {};
    return {node->childText(u"NombreRazon"_s), node->childText(u"NIF"_s)};
}

// A missing header gives a default one. Inside it, Representante and the remission blocks are set
// only if their element is there, so a caller can tell an absent block from one with empty
// content.
CabeceraType readCabecera(const XmlNode *node)
{
    CabeceraType c;
    if (!node)
        return c;
    c.ObligadoEmision = readPersonaES(node->child(u"ObligadoEmision"_s));
    if (const XmlNode *r = node->child(u"Representante"_s))
        c.Representante = readPersonaES(r);
    if (const XmlNode *r = node->child(u"RemisionVoluntaria"_s))
        c.RemisionVoluntaria_ = RemisionVoluntaria{r->optionalText(u"FechaFinVeriFactu"_s), r->optionalText(u"Incidencia"_s)};
    if (const XmlNode *r = node->child(u"RemisionRequerimiento"_s))
        c.RemisionRequerimiento_ = RemisionRequerimiento{r->childText(u"RefRequerimiento"_s), r->optionalText(u"FinRequerimiento"_s)};
    return c;
}

RespuestaExpedidaType readLinea(const XmlNode &node)
{
    RespuestaExpedidaType line;
    line.IDFactura = readIDFactura(node.child(u"IDFactura"_s));
    // Without an Operacion block the line keeps the default values of that member.
    if (const XmlNode *op = node.child(u"Operacion"_s)) {
        line.Operacion.TipoOperacion = op->childText(u"TipoOperacion"_s);
        line.Operacion.Subsanacion = op->optionalText(u"Subsanacion"_s);
        line.Operacion.RechazoPrevio = op->optionalText(u"RechazoPrevio"_s);
        line.Operacion.SinRegistroPrevio = op->optionalText(u"SinRegistroPrevio"_s);
    }
    line.RefExterna = node.optionalText(u"RefExterna"_s);
    line.EstadoRegistro = node.childText(u"EstadoRegistro"_s);
    line.CodigoErrorRegistro = node.optionalInt(u"CodigoErrorRegistro"_s);
    line.DescripcionErrorRegistro = node.optionalText(u"DescripcionErrorRegistro"_s);
    // The duplicate block has its own CodigoErrorRegistro and DescripcionErrorRegistro under the
    // same names as the line's. They are read from d, not node, so the error of the earlier record
    // is kept apart from that of this line.
    if (const XmlNode *d = node.child(u"RegistroDuplicado"_s)) {
        line.RegistroDuplicado = RegistroDuplicadoType{d->childText(u"IdPeticionRegistroDuplicado"_s),
                                                       d->childText(u"EstadoRegistroDuplicado"_s),
                                                       d->optionalInt(u"CodigoErrorRegistro"_s),
                                                       d->optionalText(u"DescripcionErrorRegistro"_s)};
    }
    return line;
}

} // namespace

QByteArray EscribirRegFactuSistemaFacturacion(const RegFactuSistemaFacturacion &request)
{
    // Both prefixes are declared up front for the two namespaces the helpers use. Code that writes
    // elements of a third namespace would have to add it here.
    SoapEnvelopeWriter w({{u"sum"_s, ns::SuministroLR}, {u"sum1"_s, ns::SuministroInformacion}});
    w.start(ns::SuministroLR, u"RegFactuSistemaFacturacion"_s);
    writeCabecera(w, request.Cabecera);
    for (const RegistroFacturaType &r : request.RegistroFactura) {
        // Each record gets its own wrapper, in the order of the request. The type allows a
        // registration and a cancellation side by side, and both would be written into the same
        // wrapper, so callers should set just one.
        w.start(ns::SuministroLR, u"RegistroFactura"_s);
        if (r.RegistroAlta)
            writeAlta(w, *r.RegistroAlta);
        if (r.RegistroAnulacion)
            writeAnulacion(w, *r.RegistroAnulacion);
        w.end();
    }
    w.end();
    return w.finish();
}

std::optional<RespuestaRegFactuSistemaFacturacion> LeerRespuestaRegFactuSistemaFacturacion(const QByteArray &xml,
                                                                                          QString *error)
{
    // Keeps the parsed tree alive for the whole function: root and the nodes reached from it are
    // pointers obtained from doc.
    const std::optional<XmlNode> doc = ParseXml(xml, error);
    if (!doc)
        return std::nullopt;
    const XmlNode *root = doc->find(u"RespuestaRegFactuSistemaFacturacion"_s);
    // XML that parses but lacks the answer element, such as a SOAP fault, is a failure too. The
    // caller gets nullopt, and a message if it passed a non-null error; the content of the reply
    // itself is not reported.
    if (!root) {
        if (error)
            *error = qv::i18n::tr(u"La respuesta no contiene RespuestaRegFactuSistemaFacturacion"_s);
        return std::nullopt;
    }
    RespuestaRegFactuSistemaFacturacion answer;
    answer.CSV = root->optionalText(u"CSV"_s);
    if (const XmlNode *d = root->child(u"DatosPresentacion"_s))
        answer.DatosPresentacion = DatosPresentacionType{d->childText(u"NIFPresentador"_s), d->childText(u"TimestampPresentacion"_s)};
    answer.Cabecera = readCabecera(root->child(u"Cabecera"_s));
    answer.TiempoEsperaEnvio = root->childText(u"TiempoEsperaEnvio"_s);
    answer.EstadoEnvio = root->childText(u"EstadoEnvio"_s);
    // A reply without lines is still a valid answer with an empty list. Refused records do not
    // make this function fail either: their state and error code are in each line, so callers must
    // look there as well as at EstadoEnvio.
    for (const XmlNode *line : root->all(u"RespuestaLinea"_s))
        answer.RespuestaLinea << readLinea(*line);
    return answer;
}

} // namespace verifactu
