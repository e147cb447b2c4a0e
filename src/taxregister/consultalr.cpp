/*
 * Turns a query struct into a SOAP request and the agency's XML answer back into structs. On the
 * way out, EscribirConsultaFactuSistemaFacturacion opens the root element and passes one writer
 * through writeCabecera and writeFiltro, so the order of the calls is the order of the elements.
 * On the way in, LeerRespuestaConsultaFactuSistemaFacturacion parses the bytes, finds the answer
 * element and hands its children to small readers, several of which accept a null node for an
 * absent element. Values stay text as they were received, except the error code of a record, which
 * is read as an integer. Nothing is kept between calls.
 */
#include "taxregister/consultalr.h"

#include "platform/i18n/translate.h"
#include "taxregister/soapxml.h"

using namespace Qt::StringLiterals;

namespace verifactu {

namespace {

// References, not copies: binding them needs no work at start-up, so they do not depend on the
// order in which the strings of other files are built. The writer needs the right one for each
// element, because the same local name occurs in both namespaces.
const QString &SF = ns::SuministroInformacion;
const QString &LRC = ns::ConsultaLR;

// The wrapper belongs to the query namespace and its contents to the shared one. Each start here
// is matched by an end on its own path, which leaves the writer inside the root element for
// writeFiltro.
void writeCabecera(SoapEnvelopeWriter &w, const CabeceraConsultaSf &c)
{
    w.start(LRC, u"Cabecera"_s);
    w.text(SF, u"IDVersion"_s, c.IDVersion);
    // ObligadoEmision is tested first and wins: with both parties set, Destinatario is not
    // written. With neither set, the header goes out without a party, so the caller has to fill
    // one.
    if (c.ObligadoEmision) {
        w.start(SF, u"ObligadoEmision"_s);
        w.text(SF, u"NombreRazon"_s, c.ObligadoEmision->NombreRazon);
        w.text(SF, u"NIF"_s, c.ObligadoEmision->NIF);
        w.end();
    } else if (c.Destinatario) {
        w.start(SF, u"Destinatario"_s);
        w.text(SF, u"NombreRazon"_s, c.Destinatario->NombreRazon);
        w.text(SF, u"NIF"_s, c.Destinatario->NIF);
        w.end();
    }
    w.optional(SF, u"IndicadorRepresentante"_s, c.IndicadorRepresentante);
    w.end();
}

// Writes the search conditions. Only the period is unconditional; the other conditions are
// optional and narrow the search. Keep the sequence of the calls when adding one, since an XML
// schema sequence fixes the order of its elements, and end each block on the same level where it
// was started.
void writeFiltro(SoapEnvelopeWriter &w, const LRFiltroRegFacturacionType &f)
{
    w.start(LRC, u"FiltroConsulta"_s);
    w.start(LRC, u"PeriodoImputacion"_s);
    w.text(SF, u"Ejercicio"_s, f.PeriodoImputacion.Ejercicio);
    w.text(SF, u"Periodo"_s, f.PeriodoImputacion.Periodo);
    w.end();
    w.optional(LRC, u"NumSerieFactura"_s, f.NumSerieFactura);
    if (f.Contraparte) {
        w.start(LRC, u"Contraparte"_s);
        w.text(SF, u"NombreRazon"_s, f.Contraparte->NombreRazon);
        w.optional(SF, u"NIF"_s, f.Contraparte->NIF);
        // NIF and IDOtro are handled independently, so whichever of them is set is written. The
        // caller chooses one way to identify the other party.
        if (const auto &o = f.Contraparte->IDOtro) {
            w.start(SF, u"IDOtro"_s);
            w.optional(SF, u"CodigoPais"_s, o->CodigoPais);
            w.text(SF, u"IDType"_s, o->IDType);
            w.text(SF, u"ID"_s, o->ID);
            w.end();
        }
        w.end();
    }
    if (f.FechaExpedicionFactura) {
        // Two elements of the same name are nested here: the outer one, in the query namespace, is
        // the condition, and the inner one, in the shared namespace, is a single date. A search by
        // range has the same outer element with RangoFechaExpedicion inside it.
        w.start(LRC, u"FechaExpedicionFactura"_s);
        w.optional(SF, u"FechaExpedicionFactura"_s, f.FechaExpedicionFactura->FechaExpedicionFactura);
        if (const auto &r = f.FechaExpedicionFactura->RangoFechaExpedicion) {
            w.start(SF, u"RangoFechaExpedicion"_s);
            w.optional(SF, u"Desde"_s, r->Desde);
            w.optional(SF, u"Hasta"_s, r->Hasta);
            w.end();
        }
        w.end();
    }
    w.optional(LRC, u"RefExterna"_s, f.RefExterna);
    // Asks for the page that follows an earlier answer. The three parts come from that answer's
    // own key and are sent back unchanged; for a first query the key is left unset and the block
    // is not written.
    if (const auto &k = f.ClavePaginacion) {
        w.start(LRC, u"ClavePaginacion"_s);
        w.text(SF, u"IDEmisorFactura"_s, k->IDEmisorFactura);
        w.text(SF, u"NumSerieFactura"_s, k->NumSerieFactura);
        w.text(SF, u"FechaExpedicionFactura"_s, k->FechaExpedicionFactura);
        w.end();
    }
    w.end();
}

// Unlike the writer, this does not choose between the two parties: each is taken if its element is
// there, so the struct shows what the answer held.
CabeceraConsultaSf readCabecera(const XmlNode *node)
{
    CabeceraConsultaSf c;
    if (!node)
        return c;
    c.IDVersion = node->childText(u"IDVersion"_s);
    if (const XmlNode *o = node->child(u"ObligadoEmision"_s))
        c.ObligadoEmision = ObligadoEmisionConsultaType{o->childText(u"NombreRazon"_s), o->childText(u"NIF"_s)};
    if (const XmlNode *d = node->child(u"Destinatario"_s))
        c.Destinatario = PersonaFisicaJuridicaESType{d->childText(u"NombreRazon"_s), d->childText(u"NIF"_s)};
    c.IndicadorRepresentante = node->optionalText(u"IndicadorRepresentante"_s);
    return c;
}

// No value means that the answer carried no key to continue from. Otherwise the result has the
// type that the filter's ClavePaginacion takes, and can be assigned to it for the next query.
std::optional<IDFacturaExpedidaBCType> readClave(const XmlNode *node)
{
    if (!node)
        return std::nullopt;
    return IDFacturaExpedidaBCType{node->childText(u"IDEmisorFactura"_s), node->childText(u"NumSerieFactura"_s),
                                   node->childText(u"FechaExpedicionFactura"_s)};
}

// Reads one line of the breakdown. Only the base is read as plain text; the rest are optional, so
// an absent rate can be told from one of zero. Amounts are not converted, so "21.00" stays "21.00"
// and no rounding can creep in.
DetalleType readDetalle(const XmlNode &n)
{
    DetalleType d;
    d.Impuesto = n.optionalText(u"Impuesto"_s);
    d.ClaveRegimen = n.optionalText(u"ClaveRegimen"_s);
    d.CalificacionOperacion = n.optionalText(u"CalificacionOperacion"_s);
    d.OperacionExenta = n.optionalText(u"OperacionExenta"_s);
    d.TipoImpositivo = n.optionalText(u"TipoImpositivo"_s);
    d.BaseImponibleOimporteNoSujeto = n.childText(u"BaseImponibleOimporteNoSujeto"_s);
    d.BaseImponibleACoste = n.optionalText(u"BaseImponibleACoste"_s);
    d.CuotaRepercutida = n.optionalText(u"CuotaRepercutida"_s);
    d.TipoRecargoEquivalencia = n.optionalText(u"TipoRecargoEquivalencia"_s);
    d.CuotaRecargoEquivalencia = n.optionalText(u"CuotaRecargoEquivalencia"_s);
    return d;
}

IDOtroType readIDOtro(const XmlNode &n)
{
    return IDOtroType{n.optionalText(u"CodigoPais"_s), n.childText(u"IDType"_s), n.childText(u"ID"_s)};
}

// NombreRazon with NIF or IDOtro: Generador, Tercero, IDDestinatario, a software maker.
std::optional<PersonaFisicaJuridicaType> readPersona(const XmlNode *node)
{
    if (!node)
        return std::nullopt;
    PersonaFisicaJuridicaType p;
    p.NombreRazon = node->childText(u"NombreRazon"_s);
    p.NIF = node->optionalText(u"NIF"_s);
    if (const XmlNode *o = node->child(u"IDOtro"_s))
        p.IDOtro = readIDOtro(*o);
    return p;
}

// The item name is a parameter because rectified and substituted invoices differ only in that. An
// absent wrapper gives no value, while a wrapper without items gives an empty list: a missing
// FacturasRectificadas is std::nullopt, an empty one is a list of size 0.
std::optional<QList<IDFacturaARType>> readFacturasAR(const XmlNode *node, const QString &item)
{
    if (!node)
        return std::nullopt;
    QList<IDFacturaARType> list;
    for (const XmlNode *f : node->all(item))
        list << IDFacturaARType{f->childText(u"IDEmisorFactura"_s), f->childText(u"NumSerieFactura"_s),
                                f->childText(u"FechaExpedicionFactura"_s)};
    return list;
}

std::optional<SistemaInformaticoType> readSistemaInformatico(const XmlNode *node)
{
    // This test must stay ahead of the call to readPersona, whose result is dereferenced at once:
    // readPersona returns no value just for a null node, so past this point there is a value to
    // take.
    if (!node)
        return std::nullopt;
    // The maker is named as any party is.
    const PersonaFisicaJuridicaType maker = *readPersona(node);
    SistemaInformaticoType s;
    s.NombreRazon = maker.NombreRazon;
    s.NIF = maker.NIF;
    s.IDOtro = maker.IDOtro;
    s.NombreSistemaInformatico = node->childText(u"NombreSistemaInformatico"_s);
    s.IdSistemaInformatico = node->childText(u"IdSistemaInformatico"_s);
    s.Version = node->childText(u"Version"_s);
    s.NumeroInstalacion = node->childText(u"NumeroInstalacion"_s);
    s.TipoUsoPosibleSoloVerifactu = node->childText(u"TipoUsoPosibleSoloVerifactu"_s);
    s.TipoUsoPosibleMultiOT = node->childText(u"TipoUsoPosibleMultiOT"_s);
    s.IndicadorMultiplesOT = node->childText(u"IndicadorMultiplesOT"_s);
    return s;
}

// A null node gives a record with no member set rather than a failure, so one incomplete record
// does not cost the caller the others in the answer.
RespuestaDatosRegistroFacturacionType readDatos(const XmlNode *node)
{
    RespuestaDatosRegistroFacturacionType r;
    if (!node)
        return r;
    const auto t = [node](const QString &name) { return node->optionalText(name); };
    r.NombreRazonEmisor = t(u"NombreRazonEmisor"_s);
    r.RefExterna = t(u"RefExterna"_s);
    r.Subsanacion = t(u"Subsanacion"_s);
    r.RechazoPrevio = t(u"RechazoPrevio"_s);
    r.SinRegistroPrevio = t(u"SinRegistroPrevio"_s);
    r.GeneradoPor = t(u"GeneradoPor"_s);
    r.Generador = readPersona(node->child(u"Generador"_s));
    r.TipoFactura = t(u"TipoFactura"_s);
    r.TipoRectificativa = t(u"TipoRectificativa"_s);
    r.FacturasRectificadas = readFacturasAR(node->child(u"FacturasRectificadas"_s), u"IDFacturaRectificada"_s);
    r.FacturasSustituidas = readFacturasAR(node->child(u"FacturasSustituidas"_s), u"IDFacturaSustituida"_s);
    if (const XmlNode *i = node->child(u"ImporteRectificacion"_s))
        r.ImporteRectificacion = DesgloseRectificacionType{i->childText(u"BaseRectificada"_s), i->childText(u"CuotaRectificada"_s),
                                                           i->optionalText(u"CuotaRecargoRectificado"_s)};
    r.FechaOperacion = t(u"FechaOperacion"_s);
    r.DescripcionOperacion = t(u"DescripcionOperacion"_s);
    r.FacturaSimplificadaArt7273 = t(u"FacturaSimplificadaArt7273"_s);
    r.FacturaSinIdentifDestinatarioArt61d = t(u"FacturaSinIdentifDestinatarioArt61d"_s);
    r.Macrodato = t(u"Macrodato"_s);
    r.EmitidaPorTerceroODestinatario = t(u"EmitidaPorTerceroODestinatario"_s);
    r.Tercero = readPersona(node->child(u"Tercero"_s));
    // The wrapper and its items are read in two steps, as in readFacturasAR, to keep "no
    // recipients element" apart from "an empty one".
    if (const XmlNode *destinatarios = node->child(u"Destinatarios"_s)) {
        QList<PersonaFisicaJuridicaType> list;
        for (const XmlNode *d : destinatarios->all(u"IDDestinatario"_s))
            list << *readPersona(d);
        r.Destinatarios = list;
    }
    r.Cupon = t(u"Cupon"_s);
    if (const XmlNode *desglose = node->child(u"Desglose"_s)) {
        QList<DetalleType> lines;
        for (const XmlNode *d : desglose->all(u"DetalleDesglose"_s))
            lines << readDetalle(*d);
        r.Desglose = lines;
    }
    r.CuotaTotal = t(u"CuotaTotal"_s);
    r.ImporteTotal = t(u"ImporteTotal"_s);
    // The chain link is set as soon as its element exists, even if neither PrimerRegistro nor
    // RegistroAnterior is in it, so callers must test the inner members too.
    if (const XmlNode *e = node->child(u"Encadenamiento"_s)) {
        Encadenamiento3 enc;
        enc.PrimerRegistro = e->optionalText(u"PrimerRegistro"_s);
        if (const XmlNode *a = e->child(u"RegistroAnterior"_s))
            enc.RegistroAnterior = EncadenamientoFacturaAnteriorType{a->childText(u"IDEmisorFactura"_s), a->childText(u"NumSerieFactura"_s),
                                                                     a->childText(u"FechaExpedicionFactura"_s), a->childText(u"Huella"_s)};
        r.Encadenamiento = enc;
    }
    r.SistemaInformatico = readSistemaInformatico(node->child(u"SistemaInformatico"_s));
    r.FechaHoraHusoGenRegistro = t(u"FechaHoraHusoGenRegistro"_s);
    r.NumRegistroAcuerdoFacturacion = t(u"NumRegistroAcuerdoFacturacion"_s);
    r.IdAcuerdoSistemaInformatico = t(u"IdAcuerdoSistemaInformatico"_s);
    r.TipoHuella = t(u"TipoHuella"_s);
    r.Huella = t(u"Huella"_s);
    r.NifRepresentante = t(u"NifRepresentante"_s);
    r.FechaFinVeriFactu = t(u"FechaFinVeriFactu"_s);
    r.Incidencia = t(u"Incidencia"_s);
    return r;
}

// Parts that are missing are handled in two ways: IDFactura and EstadoRegistro keep their empty
// defaults, whereas DatosPresentacion has no value. The braces fill the structs by position, so
// the order of the texts must follow the order of the members in the header.
RegistroRespuestaConsultaRegFacturacionType readRegistro(const XmlNode &node)
{
    RegistroRespuestaConsultaRegFacturacionType r;
    if (const XmlNode *id = node.child(u"IDFactura"_s))
        r.IDFactura = {id->childText(u"IDEmisorFactura"_s), id->childText(u"NumSerieFactura"_s), id->childText(u"FechaExpedicionFactura"_s)};
    r.DatosRegistroFacturacion = readDatos(node.child(u"DatosRegistroFacturacion"_s));
    if (const XmlNode *p = node.child(u"DatosPresentacion"_s))
        r.DatosPresentacion = DatosPresentacion2Type{p->childText(u"NIFPresentador"_s), p->childText(u"TimestampPresentacion"_s),
                                                     p->optionalText(u"IdPeticion"_s)};
    if (const XmlNode *e = node.child(u"EstadoRegistro"_s))
        r.EstadoRegistro = EstadoRegFactuType{e->childText(u"TimestampUltimaModificacion"_s), e->childText(u"EstadoRegistro"_s),
                                              e->optionalInt(u"CodigoErrorRegistro"_s), e->optionalText(u"DescripcionErrorRegistro"_s)};
    return r;
}

} // namespace

// The prefixes "con" and "sum" are tied to the two namespaces that the elements below use. Both
// helpers close what they open, so the last end closes the root element before finish returns the
// bytes.
QByteArray EscribirConsultaFactuSistemaFacturacion(const ConsultaFactuSistemaFacturacion &request)
{
    SoapEnvelopeWriter w({{u"con"_s, ns::ConsultaLR}, {u"sum"_s, ns::SuministroInformacion}});
    w.start(LRC, u"ConsultaFactuSistemaFacturacion"_s);
    writeCabecera(w, request.Cabecera);
    writeFiltro(w, request.FiltroConsulta);
    if (const auto &d = request.DatosAdicionalesRespuesta) {
        w.start(LRC, u"DatosAdicionalesRespuesta"_s);
        w.optional(LRC, u"MostrarNombreRazonEmisor"_s, d->MostrarNombreRazonEmisor);
        w.optional(LRC, u"MostrarSistemaInformatico"_s, d->MostrarSistemaInformatico);
        w.end();
    }
    w.end();
    return w.finish();
}

std::optional<RespuestaConsultaFactuSistemaFacturacion> LeerRespuestaConsultaFactuSistemaFacturacion(const QByteArray &xml,
                                                                                                    QString *error)
{
    // The nodes used below are reached through this document, so it has to stay alive until the
    // last reader has copied its texts into the answer.
    const std::optional<XmlNode> doc = ParseXml(xml, error);
    if (!doc)
        return std::nullopt;
    const XmlNode *root = doc->find(u"RespuestaConsultaFactuSistemaFacturacion"_s);
    // A well-formed document is not enough: a SOAP fault, for instance, has no such element and
    // ends here with a message naming what was expected.
    if (!root) {
        if (error)
            *error = qv::i18n::tr(u"La respuesta no contiene %1"_s).arg(u"RespuestaConsultaFactuSistemaFacturacion"_s);
        return std::nullopt;
    }
    // From here on a value is returned whatever else is missing, so success means that the answer
    // element was found, not that it was complete.
    RespuestaConsultaFactuSistemaFacturacion answer;
    answer.Cabecera = readCabecera(root->child(u"Cabecera"_s));
    if (const XmlNode *p = root->child(u"PeriodoImputacion"_s))
        answer.PeriodoImputacion = {p->childText(u"Ejercicio"_s), p->childText(u"Periodo"_s)};
    answer.IndicadorPaginacion = root->childText(u"IndicadorPaginacion"_s);
    answer.ResultadoConsulta = root->childText(u"ResultadoConsulta"_s);
    // Records are collected without looking at ResultadoConsulta: an answer without record
    // elements simply leaves the list empty.
    for (const XmlNode *r : root->all(u"RegistroRespuestaConsultaFactuSistemaFacturacion"_s))
        answer.RegistroRespuestaConsultaFactuSistemaFacturacion << readRegistro(*r);
    answer.ClavePaginacion = readClave(root->child(u"ClavePaginacion"_s));
    return answer;
}

} // namespace verifactu
