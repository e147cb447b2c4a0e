/*
 * Plain value structs for both directions of the query, with members named after the XML elements
 * they stand for. The request tree starts at ConsultaFactuSistemaFacturacion and the answer tree
 * at RespuestaConsultaFactuSistemaFacturacion; header, period and page key types serve both. A
 * std::optional member keeps an absent element apart from an empty one, while a plain member just
 * keeps its default. A caller fills the request, gets its bytes from the first function, and gives
 * the reply's bytes to the second. To go on to a further page it copies the answer's
 * ClavePaginacion into the filter of the next request.
 */
#pragma once

#include "taxregister/sistemafacturacion.h"

// The record query of the agency's service (operation ConsultaFactuSistemaFacturacion) and its
// answer, document/literal SOAP 1.1. The program carries them; it sends no query.
namespace verifactu {

namespace ns {
// A namespace name is compared as a string, character by character, and is not fetched, so it must
// not be tidied or shortened.
inline const QString ConsultaLR = QStringLiteral("https://www2.agenciatributaria.gob.es/static_files/common/internet/dep/aplicaciones/es/aeat/tike/cont/ws/ConsultaLR.xsd");
inline const QString RespuestaConsultaLR = QStringLiteral("https://www2.agenciatributaria.gob.es/static_files/common/internet/dep/aplicaciones/es/aeat/tike/cont/ws/RespuestaConsultaLR.xsd");
} // namespace ns

// The reader fills this by position, with two texts: swapping the members would still compile and
// would exchange name and NIF.
struct ObligadoEmisionConsultaType
{
    QString NombreRazon;
    QString NIF;
};

// ObligadoEmision or Destinatario, one of the two.
struct CabeceraConsultaSf
{
    // Meant for requests. An answer without a header also keeps this default, so "1.0" there does
    // not prove that the agency sent it.
    QString IDVersion = QStringLiteral("1.0");
    std::optional<ObligadoEmisionConsultaType> ObligadoEmision;
    std::optional<PersonaFisicaJuridicaESType> Destinatario;
    std::optional<QString> IndicadorRepresentante;
};

// Filled by position from the answer, so Ejercicio has to stay first.
struct PeriodoImputacionType
{
    QString Ejercicio;
    QString Periodo;   // "01" to "12"
};

struct ContraparteConsultaType
{
    QString NombreRazon;
    std::optional<QString> NIF;
    std::optional<IDOtroType> IDOtro;
};

// The two ends are independent: with only Desde set, the range is sent without a Hasta.
struct RangoFechaExpedicionType
{
    std::optional<QString> Desde;
    std::optional<QString> Hasta;
};

// FechaExpedicionFactura or RangoFechaExpedicion, one of the two.
struct FechaExpedicionConsultaType
{
    std::optional<QString> FechaExpedicionFactura;
    std::optional<RangoFechaExpedicionType> RangoFechaExpedicion;
};

// Identifies an invoice by issuer, number and date, and serves as the page key. All three are
// texts filled by position, so their order matters.
struct IDFacturaExpedidaBCType
{
    QString IDEmisorFactura;
    QString NumSerieFactura;
    QString FechaExpedicionFactura;
};

struct LRFiltroRegFacturacionType
{
    // Not optional, unlike the other conditions: the period is written in every query and must be
    // filled.
    PeriodoImputacionType PeriodoImputacion;
    std::optional<QString> NumSerieFactura;
    std::optional<ContraparteConsultaType> Contraparte;
    std::optional<FechaExpedicionConsultaType> FechaExpedicionFactura;
    std::optional<QString> RefExterna;
    std::optional<IDFacturaExpedidaBCType> ClavePaginacion;
};

struct DatosAdicionalesRespuestaType
{
    // Text rather than bool, so that a flag left unset differs from one set to a negative answer.
    std::optional<QString> MostrarNombreRazonEmisor;
    std::optional<QString> MostrarSistemaInformatico;
};

struct ConsultaFactuSistemaFacturacion
{
    CabeceraConsultaSf Cabecera;
    LRFiltroRegFacturacionType FiltroConsulta;
    std::optional<DatosAdicionalesRespuestaType> DatosAdicionalesRespuesta;
};

// Returns the whole envelope. Values are passed to the writer as they stand, so formats and the
// either-or choices above are the caller's responsibility.
QByteArray EscribirConsultaFactuSistemaFacturacion(const ConsultaFactuSistemaFacturacion &request);

// The record as the agency holds it, every element of it.
struct RespuestaDatosRegistroFacturacionType
{
    // Every member is optional, so a caller must test each before use; a record whose data element
    // is absent has none of them set.
    std::optional<QString> NombreRazonEmisor;
    std::optional<QString> RefExterna;
    std::optional<QString> Subsanacion;
    std::optional<QString> RechazoPrevio;
    std::optional<QString> SinRegistroPrevio;
    std::optional<QString> GeneradoPor;
    std::optional<PersonaFisicaJuridicaType> Generador;
    std::optional<QString> TipoFactura;
    std::optional<QString> TipoRectificativa;
    std::optional<QList<IDFacturaARType>> FacturasRectificadas;   // items IDFacturaRectificada
    std::optional<QList<IDFacturaARType>> FacturasSustituidas;    // items IDFacturaSustituida
    std::optional<DesgloseRectificacionType> ImporteRectificacion;
    std::optional<QString> FechaOperacion;
    std::optional<QString> DescripcionOperacion;
    std::optional<QString> FacturaSimplificadaArt7273;
    std::optional<QString> FacturaSinIdentifDestinatarioArt61d;
    std::optional<QString> Macrodato;
    std::optional<QString> EmitidaPorTerceroODestinatario;
    std::optional<PersonaFisicaJuridicaType> Tercero;
    std::optional<QList<PersonaFisicaJuridicaType>> Destinatarios;  // items IDDestinatario
    std::optional<QString> Cupon;
    std::optional<QList<DetalleType>> Desglose;                     // items DetalleDesglose
    std::optional<QString> CuotaTotal;
    std::optional<QString> ImporteTotal;
    std::optional<Encadenamiento3> Encadenamiento;
    // The agency's copy, owned by the answer (a record's own is lent by the engine).
    std::optional<SistemaInformaticoType> SistemaInformatico;
    std::optional<QString> FechaHoraHusoGenRegistro;
    std::optional<QString> NumRegistroAcuerdoFacturacion;
    std::optional<QString> IdAcuerdoSistemaInformatico;
    std::optional<QString> TipoHuella;
    std::optional<QString> Huella;
    std::optional<QString> NifRepresentante;
    std::optional<QString> FechaFinVeriFactu;
    std::optional<QString> Incidencia;
};

// Filled by position: exchanging the first two members would compile and put the time in place of
// the NIF.
struct DatosPresentacion2Type
{
    QString NIFPresentador;
    QString TimestampPresentacion;
    std::optional<QString> IdPeticion;
};

struct EstadoRegFactuType
{
    QString TimestampUltimaModificacion;
    QString EstadoRegistro;   // Correcto, AceptadoConErrores or Anulado
    // No value when the record carries no code, so test for that rather than comparing with 0.
    std::optional<int> CodigoErrorRegistro;
    std::optional<QString> DescripcionErrorRegistro;
};

struct RegistroRespuestaConsultaRegFacturacionType
{
    IDFacturaExpedidaType IDFactura;
    // Present even if the answer had no such element; it is then a struct with nothing set.
    RespuestaDatosRegistroFacturacionType DatosRegistroFacturacion;
    std::optional<DatosPresentacion2Type> DatosPresentacion;
    EstadoRegFactuType EstadoRegistro;
};

struct RespuestaConsultaFactuSistemaFacturacion
{
    CabeceraConsultaSf Cabecera;
    PeriodoImputacionType PeriodoImputacion;
    QString IndicadorPaginacion;
    QString ResultadoConsulta;   // ConDatos or SinDatos
    QList<RegistroRespuestaConsultaRegFacturacionType> RegistroRespuestaConsultaFactuSistemaFacturacion;
    // Set when the answer carried a key; it is read independently of IndicadorPaginacion.
    std::optional<IDFacturaExpedidaBCType> ClavePaginacion;
};

// No value, and the reason in *error, when the document is not well-formed or holds no answer.
std::optional<RespuestaConsultaFactuSistemaFacturacion> LeerRespuestaConsultaFactuSistemaFacturacion(const QByteArray &xml,
                                                                                                    QString *error);

} // namespace verifactu
