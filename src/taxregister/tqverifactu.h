#pragma once

#include "taxregister/codelists.h"
#include "taxregister/sistemafacturacion.h"
#include "taxregister/validarclaves.h"
#include "taxregister/verifactuentorno.h"

#include <QDateTime>
#include <QStringList>

#include <memory>

namespace qv::data {
class Connection;
class DataSet;
}

// The tax-register engine: turns issued sales invoices into chained records of table RF, builds
// the QR check address and the installation number, checks tax identifiers and explains the
// agency's error codes. One instance per program, created when the configuration row opens.
class TQVeriFactu
{
public:
    struct Pais
    {
        QString ID_PAISES;
        QString Nombre;
    };

    // A party of ValidarListaNIF.
    struct Tercero
    {
        QString Pais;
        QString NIF;
        QString Nombre;
    };

    // pCrypt, pDS and pConnection are not owned and must outlive the engine. pConnection is the
    // connection of the configuration row: records are written through it, inside the caller's
    // transaction, and its server clock is the time of every record. Database failures raise
    // qv::data::DatabaseError (a missing PAISES or RF table here).
    TQVeriFactu(const QString &sSIFId, const QString &sSIFNombre, const QString &sSIFVersion,
                verifactu::CertificadoSource *pCrypt, const verifactu::ConfiguracionSource *pDS,
                const QString &sPath, qv::data::Connection &pConnection, verifactu::Entorno entorno = {});
    ~TQVeriFactu();

    TQVeriFactu(const TQVeriFactu &) = delete;
    TQVeriFactu &operator=(const TQVeriFactu &) = delete;

    bool VeriFactuActivado() const;
    // The installation number: issuer's NIF, software identifier and the data folder's key. A
    // missing key is made from the local clock's seconds and taken in QV_INSTALACIONES, so no
    // other installation of the database has it; a key in use is kept.
    QString ObtenerIdInstalacion();
    // The database server's clock: Madrid's wall-clock time, without a zone as every date-time
    // of the data layer.
    QDateTime GetServerDateTime() const;
    QDate GetServerDate() const;

    // Appends the record of the document at the current row of pDataSet. False when the register
    // is off or there is no row. Throws TaxRegisterError when the record cannot be made (a date
    // that is not a date, a country not in PAISES, a breakdown the agency would refuse) and
    // qv::data::DatabaseError when the database fails, so the caller's transaction rolls back
    // the document with it.
    bool GenerarRegistro(const verifactu::DocumentoSource &pDataSet, bool bTicket, const QString &sSubsano,
                         const QString &sRechazo, int nErrorId);

    bool ValidarPais(const QString &pais) const;
    void Paises(QStringList &aPaises) const;
    void PaisesEU(QStringList &aPaises) const;
    void PaisesEXPORT(QStringList &aPaises) const;

    void ShowMsg(const QString &sText) const;
    // Writes the text to "verifactu.txt" in the data folder, replacing it.
    void SaveMsg(const QString &sText) const;

    QString FormatNIF(const QString &s) const;
    // A null Fecha takes date and amount from the invoice's record.
    QString ObtenerQR(const QString &sIDFT, const QDateTime &Fecha, double Importe, bool bJSON) const;
    bool ValidarSintaxisNIF(const QString &sNIF) const;
    // "NIF erróneo", the agency's verdict and name, or, when its service does not answer, a
    // text saying the NIF could not be checked (never a verdict on the NIF).
    QString ValidarNIF(const QString &sNIF, const QString &sNombre);

    // The check an editor runs when its NIF field is left or its check button pressed. The form
    // is checked here; the agency is asked only when a certificate is there to ask it with, and a
    // question that could not be asked never makes a well-formed NIF wrong. Nothing is shown.
    struct ComprobacionNIF
    {
        // SinCertificado: not asked, there is no certificate; SinRespuesta: asked, no answer came.
        enum class Estado { Erroneo, Identificado, NoIdentificado, SinCertificado, SinRespuesta };
        Estado estado = Estado::SinCertificado;
        QString texto;   // for the user, in Spanish
        bool erroneo() const { return estado == Estado::Erroneo || estado == Estado::NoIdentificado; }
    };
    ComprobacionNIF ComprobarNIF(const QString &sNIF, const QString &sNombre);
    QString ValidarListaNIF(const QList<Tercero> &pDS, const QString &sFiltrarResultado, bool bExcluir);
    // Throws TaxRegisterError when the service does not answer.
    bool ValidarVIES(const QString &sVAT, const QString &sPais);
    int ObtenerPendientes();
    QString ObtenerInformacionError(const QString &sIDFT) const;

    // The checks before a sales document (pDSM header, pDSD lines) is issued: empty when it may be
    // issued, "Advertencia: ..." for a warning, any other text is the error to show. A Spanish
    // customer's NIF is checked online.
    QString ValidarDocumento(qv::data::DataSet &pDSM, qv::data::DataSet &pDSD);

    static QString ValidarClavesAEAT(const QString &ClaveRegimen, const QString &CalificacionOperacion,
                                     const QString &OperacionExenta, const QString &TipoFactura,
                                     const QString &PaisDestinatario, const QString &NIFDestinatario,
                                     double CuotaRepercutida, double TipoRecargoEquivalencia,
                                     double CuotaRecargoEquivalencia)
    {
        return verifactu::ValidarClavesAEAT(ClaveRegimen, CalificacionOperacion, OperacionExenta, TipoFactura,
                                            PaisDestinatario, NIFDestinatario, CuotaRepercutida,
                                            TipoRecargoEquivalencia, CuotaRecargoEquivalencia);
    }

    // Sends the pending records of RF (at most 1000, oldest first) and stores the agency's answer.
    // Empty when everything was accepted, nothing was due or the register is off; otherwise the
    // waiting-time or lease refusal, "Error al enviar (Class)-message", or one line per record
    // that the agency or this program refused. Throws qv::data::DatabaseError when the lease or
    // the pending records cannot be read; the lease is released in every case.
    QString EnviarRegistros(bool bForzar);
    // Takes (true) or releases (false) the sending lease of CONFIGURACION. Taking is one
    // conditional update: false when another installation's lease still runs.
    bool ActualizarEstadoEnviando(bool bEnviando);
    // True while a lease runs (VeriFactuEnviando later than the server time). The lease and the
    // waiting time are kept as UTC instants, so a clock change neither blocks nor frees them.
    bool EstaEnviando() const;
    // The stored VeriFactuEspera as a UTC instant; invalid when none.
    QDateTime ObtenerFechaEspera() const;
    // Writes the invoice state for a record state into INGRESOS (or TPV for F2 and R5), on the
    // invoice, and when sFTR is given also on the corrected invoice and every document correcting it.
    void ActualizarEstadoFacturaTicket(const QString &sID, const QString &sTipoFactura, const QString &sEstado,
                                       const QString &sFTR);

    // The record of table RF (column to value) as the agency receives it.
    verifactu::RegistroFacturacionAltaType CrearRegistroFactura(const QVariantMap &rf) const;
    // The header of every submission: issuer, and the representative when there is one.
    verifactu::CabeceraType Cabecera() const;

    QString Impuesto() const { return m_impuesto; }
    // The tax declared to the agency ("1" IVA, "2" IPSI, "3" IGIC, "5" other) for the
    // configuration's caption of the general tax.
    static QString ImpuestoDeEtiqueta(const QString &etiqueta);
    int MaxIVAs() const { return 3; }
    QString URLEndPoint() const { return m_urlEndPoint; }
    QString URLEndPointQR() const { return m_urlEndPointQR; }
    QString sSavePath() const { return m_savePath; }
    const verifactu::TablaCodigos &FDTableL8ClaveRegimen() const { return m_impuesto == u"3" ? FDTableL8B : FDTableL8A; }

    QString ObligadoEmisionNombreRazon;
    QString ObligadoEmisionNIF;
    QString RepresentanteNombreRazon;
    QString RepresentanteNIF;
    int Pendientes = 0;
    std::shared_ptr<const verifactu::SistemaInformaticoType> pSistemaInformatico;
    QDateTime FechaHoy;
    QDateTime FechaHoraEspera;   // UTC
    int SegundosEspera = 0;
    bool EnvioOk = false;
    QString ErrorDetalle;
    QStringList pSLErrores;
    QList<Pais> FDTablePaises;
    verifactu::TablaCodigos FDTableL8A;
    verifactu::TablaCodigos FDTableL8B;
    verifactu::TablaCodigos FDTableL9CalificacionOperacion;
    verifactu::TablaCodigos FDTableL10OperacionExenta;
    verifactu::TablaCodigos FDTableL2TipoFactura;
    verifactu::TablaCodigos FDTableL3TipoRectificativa;
    QList<verifactu::ErrorAEAT> FDTableErroresAEAT;

private:
    struct Envio;
    bool EnviarPendientes();
    void ProcesarRespuesta(const verifactu::RespuestaRegFactuSistemaFacturacion &respuesta, const Envio &envio);
    void GuardarEspera(const QString &tiempoEsperaEnvio);
    QString GuardarRespuesta(const QByteArray &respuesta) const;
    QVariant fechaAbono(const QString &abono) const;
    QString comprobarNIF(const QString &sNIF, const QString &sNombre, bool *sinRespuesta);
    QString validarRectificativa(const qv::data::DataSet &pDSM, bool ticket, const QString &tabla, QString *advertencia);

    struct Private;
    std::unique_ptr<Private> d;
    QString m_impuesto;
    QString m_urlEndPoint;
    QString m_urlEndPointQR;
    QString m_savePath;
};
