#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

// The message types of the agency's record-submission service, document/literal SOAP 1.1.
// Fields follow the schema's elements in schema order under their element names; an optional
// element is a std::optional and is written only when set. Amounts, rates and dates are held
// already in the agency's text form (ImporteAEAT, FechaAEAT).
namespace verifactu {

namespace ns {
inline const QString SuministroLR = QStringLiteral("https://www2.agenciatributaria.gob.es/static_files/common/internet/dep/aplicaciones/es/aeat/tike/cont/ws/SuministroLR.xsd");
inline const QString SuministroInformacion = QStringLiteral("https://www2.agenciatributaria.gob.es/static_files/common/internet/dep/aplicaciones/es/aeat/tike/cont/ws/SuministroInformacion.xsd");
inline const QString RespuestaSuministro = QStringLiteral("https://www2.agenciatributaria.gob.es/static_files/common/internet/dep/aplicaciones/es/aeat/tike/cont/ws/RespuestaSuministro.xsd");
} // namespace ns

struct PersonaFisicaJuridicaESType
{
    QString NombreRazon;
    QString NIF;
};

struct RemisionVoluntaria
{
    std::optional<QString> FechaFinVeriFactu;
    std::optional<QString> Incidencia;
};

struct RemisionRequerimiento
{
    QString RefRequerimiento;
    std::optional<QString> FinRequerimiento;
};

struct CabeceraType
{
    PersonaFisicaJuridicaESType ObligadoEmision;
    std::optional<PersonaFisicaJuridicaESType> Representante;
    std::optional<RemisionVoluntaria> RemisionVoluntaria_;        // element RemisionVoluntaria
    std::optional<RemisionRequerimiento> RemisionRequerimiento_;  // element RemisionRequerimiento
};

struct IDFacturaExpedidaType
{
    QString IDEmisorFactura;
    QString NumSerieFactura;
    QString FechaExpedicionFactura;
};

struct IDFacturaARType
{
    QString IDEmisorFactura;
    QString NumSerieFactura;
    QString FechaExpedicionFactura;
};

struct DesgloseRectificacionType
{
    QString BaseRectificada;
    QString CuotaRectificada;
    std::optional<QString> CuotaRecargoRectificado;
};

struct IDOtroType
{
    std::optional<QString> CodigoPais;
    QString IDType;
    QString ID;
};

struct PersonaFisicaJuridicaType
{
    QString NombreRazon;
    std::optional<QString> NIF;
    std::optional<IDOtroType> IDOtro;
};

// Item DetalleDesglose of Desglose.
struct DetalleType
{
    std::optional<QString> Impuesto;
    std::optional<QString> ClaveRegimen;
    std::optional<QString> CalificacionOperacion;
    std::optional<QString> OperacionExenta;
    std::optional<QString> TipoImpositivo;
    QString BaseImponibleOimporteNoSujeto;
    std::optional<QString> BaseImponibleACoste;
    std::optional<QString> CuotaRepercutida;
    std::optional<QString> TipoRecargoEquivalencia;
    std::optional<QString> CuotaRecargoEquivalencia;
};

struct EncadenamientoFacturaAnteriorType
{
    QString IDEmisorFactura;
    QString NumSerieFactura;
    QString FechaExpedicionFactura;
    QString Huella;
};

// Element Encadenamiento of a RegistroAlta.
struct Encadenamiento3
{
    std::optional<QString> PrimerRegistro;
    std::optional<EncadenamientoFacturaAnteriorType> RegistroAnterior;
};

struct SistemaInformaticoType
{
    QString NombreRazon;
    std::optional<QString> NIF;
    std::optional<IDOtroType> IDOtro;
    QString NombreSistemaInformatico;
    QString IdSistemaInformatico;
    QString Version;
    QString NumeroInstalacion;
    QString TipoUsoPosibleSoloVerifactu;
    QString TipoUsoPosibleMultiOT;
    QString IndicadorMultiplesOT;
};

// Element RegistroAlta.
struct RegistroFacturacionAltaType
{
    QString IDVersion = QStringLiteral("1.0");
    IDFacturaExpedidaType IDFactura;
    std::optional<QString> RefExterna;
    QString NombreRazonEmisor;
    std::optional<QString> Subsanacion;
    std::optional<QString> RechazoPrevio;
    QString TipoFactura;
    std::optional<QString> TipoRectificativa;
    std::optional<QList<IDFacturaARType>> FacturasRectificadas;   // items IDFacturaRectificada
    std::optional<QList<IDFacturaARType>> FacturasSustituidas;    // items IDFacturaSustituida
    std::optional<DesgloseRectificacionType> ImporteRectificacion;
    std::optional<QString> FechaOperacion;
    QString DescripcionOperacion;
    std::optional<QString> FacturaSimplificadaArt7273;
    std::optional<QString> FacturaSinIdentifDestinatarioArt61d;
    std::optional<QString> Macrodato;
    std::optional<QString> EmitidaPorTerceroODestinatario;
    std::optional<PersonaFisicaJuridicaType> Tercero;
    std::optional<QList<PersonaFisicaJuridicaType>> Destinatarios;  // items IDDestinatario
    std::optional<QString> Cupon;
    QList<DetalleType> Desglose;                                    // items DetalleDesglose
    QString CuotaTotal;
    QString ImporteTotal;
    Encadenamiento3 Encadenamiento;
    // Built once by the engine and lent to every record.
    std::shared_ptr<const SistemaInformaticoType> SistemaInformatico;
    QString FechaHoraHusoGenRegistro;
    std::optional<QString> NumRegistroAcuerdoFacturacion;
    std::optional<QString> IdAcuerdoSistemaInformatico;
    QString TipoHuella = QStringLiteral("01");
    QString Huella;
};

struct IDFacturaExpedidaBajaType
{
    QString IDEmisorFacturaAnulada;
    QString NumSerieFacturaAnulada;
    QString FechaExpedicionFacturaAnulada;
};

// Element Encadenamiento of a RegistroAnulacion: the same fields as a RegistroAlta's.
using Encadenamiento2 = Encadenamiento3;

// Element RegistroAnulacion. The program carries it; it sends no cancellations.
struct RegistroFacturacionAnulacionType
{
    QString IDVersion = QStringLiteral("1.0");
    IDFacturaExpedidaBajaType IDFactura;
    std::optional<QString> RefExterna;
    std::optional<QString> SinRegistroPrevio;
    std::optional<QString> RechazoPrevio;
    std::optional<QString> GeneradoPor;
    std::optional<PersonaFisicaJuridicaType> Generador;
    Encadenamiento2 Encadenamiento;
    std::shared_ptr<const SistemaInformaticoType> SistemaInformatico;
    QString FechaHoraHusoGenRegistro;
    QString TipoHuella = QStringLiteral("01");
    QString Huella;
};

// One of the two: the program fills RegistroAlta only.
struct RegistroFacturaType
{
    std::optional<RegistroFacturacionAltaType> RegistroAlta = std::nullopt;
    std::optional<RegistroFacturacionAnulacionType> RegistroAnulacion = std::nullopt;
};

struct RegFactuSistemaFacturacion
{
    CabeceraType Cabecera;
    QList<RegistroFacturaType> RegistroFactura;   // at most 1000
};

// The SOAP 1.1 envelope of a submission request, UTF-8.
QByteArray EscribirRegFactuSistemaFacturacion(const RegFactuSistemaFacturacion &request);

struct DatosPresentacionType
{
    QString NIFPresentador;
    QString TimestampPresentacion;
};

struct OperacionType
{
    QString TipoOperacion;
    std::optional<QString> Subsanacion;
    std::optional<QString> RechazoPrevio;
    std::optional<QString> SinRegistroPrevio;
};

struct RegistroDuplicadoType
{
    QString IdPeticionRegistroDuplicado;
    QString EstadoRegistroDuplicado;
    std::optional<int> CodigoErrorRegistro;
    std::optional<QString> DescripcionErrorRegistro;
};

// Item RespuestaLinea.
struct RespuestaExpedidaType
{
    IDFacturaExpedidaType IDFactura;
    OperacionType Operacion;
    std::optional<QString> RefExterna;
    QString EstadoRegistro;
    std::optional<int> CodigoErrorRegistro;
    std::optional<QString> DescripcionErrorRegistro;
    std::optional<RegistroDuplicadoType> RegistroDuplicado;
};

struct RespuestaRegFactuSistemaFacturacion
{
    std::optional<QString> CSV;
    std::optional<DatosPresentacionType> DatosPresentacion;
    CabeceraType Cabecera;
    QString TiempoEsperaEnvio;
    QString EstadoEnvio;
    QList<RespuestaExpedidaType> RespuestaLinea;
};

// Reads the answer element from a SOAP answer (or the bare element). No value, and the reason
// in *error, when the document is not well-formed or holds no answer.
std::optional<RespuestaRegFactuSistemaFacturacion> LeerRespuestaRegFactuSistemaFacturacion(const QByteArray &xml,
                                                                                          QString *error);

} // namespace verifactu
