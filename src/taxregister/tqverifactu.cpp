/*
 * Ties one installation of the invoicing program to the tax agency's services and to the RF table
 * of records. The constructor takes issuer, tax and service addresses from the configuration,
 * finds or makes the installation number, and fills the country and code tables. The other methods
 * check NIFs and VAT numbers over the network, build the QR address, read record state from RF,
 * and supply the issuer data for headers and invoice records. In the checks of a single number, a
 * service that does not answer is kept apart from a negative answer, by flag, state or exception.
 */
#include "taxregister/tqverifactu_p.h"

#include "platform/data/databaseerror.h"
#include "platform/data/transaction.h"
#include "platform/i18n/translate.h"
#include "platform/ini/inifile.h"
#include "taxregister/aeatformat.h"
#include "taxregister/checkvatservice.h"
#include "taxregister/nif.h"
#include "taxregister/registroalta.h"
#include "taxregister/taxregistererror.h"
#include "taxregister/vnifv2.h"

#include <QLockFile>
#include <QSaveFile>

using namespace Qt::StringLiterals;
using namespace verifactu;
using verifactu::detail::ajuste;

namespace {

const QString crlf = u"\r\n"_s;

QString productorNombre() { return ajuste(u"ProducerName"_s, u"MORVANE INGENIERIA INFORMATICA SL"_s); }
QString productorNIF() { return ajuste(u"ProducerNIF"_s, u"B00000000"_s); }

} // namespace

// The whole caption must match after trimming and upper-casing: " mwst " gives "1", while "IVA
// 21%" matches nothing and gives "5".
QString TQVeriFactu::ImpuestoDeEtiqueta(const QString &etiqueta)
{
    // The caption is display text: the configuration offers the value-added tax under its other
    // languages' names, and a stray blank or letter case must not turn a mainland VAT invoice
    // into "other tax". ITE and free texts are no translation of IVA, IPSI or IGIC: they stay 05.
    const QString e = etiqueta.trimmed().toUpper();
    if (e == u"IVA"_s || e == u"VAT"_s || e == u"TVA"_s || e == u"MWST"_s)
        return u"1"_s;
    if (e == u"IPSI"_s)
        return u"2"_s;
    if (e == u"IGIC"_s)
        return u"3"_s;
    return u"5"_s;
}

// The order of the steps matters. The fields of d come first because the configuration and
// database calls below go through it; the issuer's NIF and m_savePath must be set before
// ObtenerIdInstalacion, and m_impuesto before the exemption table is chosen. The connection is
// kept by address, so it must outlive this object.
TQVeriFactu::TQVeriFactu(const QString &sSIFId, const QString &sSIFNombre, const QString &sSIFVersion,
                         CertificadoSource *pCrypt, const ConfiguracionSource *pDS, const QString &sPath,
                         qv::data::Connection &pConnection, Entorno entorno)
    : d(std::make_unique<Private>())
{
    d->sifId = sSIFId;
    d->sifNombre = sSIFNombre;
    d->sifVersion = sSIFVersion;
    d->cert = pCrypt;
    d->config = pDS;
    d->db = &pConnection;
    d->entorno = std::move(entorno);
    // File names are appended directly to this path later, so it must end in a separator:
    // "C:/data" becomes "C:/data/" and then "C:/data/cfg.ini".
    m_savePath = sPath.endsWith(u'/') || sPath.endsWith(u'\\') ? sPath : sPath + u'/';

    ObligadoEmisionNombreRazon = d->config_(u"Nombre"_s).toString().left(120);
    ObligadoEmisionNIF = verifactu::FormatNIF(d->config_(u"NIF"_s).toString()).left(9);
    // When the issuer is the producer itself, the representative stays empty and Cabecera() leaves
    // that element out.
    if (ObligadoEmisionNIF != productorNIF()) {
        RepresentanteNombreRazon = productorNombre();
        RepresentanteNIF = productorNIF();
    }
    m_impuesto = ImpuestoDeEtiqueta(d->config_(u"EtiquetaIVA"_s).toString());
    FechaHoy = GetServerDateTime();
    m_urlEndPoint = ajuste(u"SubmissionHost"_s, u"https://www1.agenciatributaria.gob.es"_s)
                  + u"/wlpl/TIKE-CONT/ws/SistemaFacturacion/VerifactuSOAP"_s;
    m_urlEndPointQR = ajuste(u"QRHost"_s, u"https://www2.agenciatributaria.gob.es"_s) + u"/wlpl/TIKE-CONT/ValidarQR"_s;

    auto sistema = std::make_shared<SistemaInformaticoType>();
    sistema->NombreRazon = productorNombre();
    sistema->NIF = productorNIF();
    sistema->NombreSistemaInformatico = sSIFNombre;
    sistema->IdSistemaInformatico = sSIFId;
    sistema->Version = sSIFVersion;
    // Can touch cfg.ini, the database and the message callback, all of which are already set up at
    // this point.
    sistema->NumeroInstalacion = ObtenerIdInstalacion();
    sistema->TipoUsoPosibleSoloVerifactu = u"S"_s;
    sistema->TipoUsoPosibleMultiOT = u"S"_s;
    sistema->IndicadorMultiplesOT = u"N"_s;
    pSistemaInformatico = sistema;

    // The chain head must be readable now: a missing RF table is a fault of the start-up.
    d->abrir(u"SELECT ID_RF FROM RF WHERE SISoftwareInstalacion = :Instalacion ORDER BY ID_RF DESC"_s + d->limite1(),
             {{u"Instalacion"_s, sistema->NumeroInstalacion}});

    const auto paises = d->abrir(u"SELECT ID_PAISES, Nombre FROM PAISES"_s);
    for (paises->first(); !paises->eof(); paises->next())
        FDTablePaises << Pais{paises->value(u"ID_PAISES"_s).toString(), paises->value(u"Nombre"_s).toString()};

    FDTableL8A = TablaL8A();
    FDTableL8B = TablaL8B();
    FDTableL9CalificacionOperacion = TablaL9CalificacionOperacion();
    // The list of exemptions depends on whether the tax is IGIC, code "3".
    FDTableL10OperacionExenta = TablaL10OperacionExenta(m_impuesto == u"3"_s);
    FDTableL2TipoFactura = TablaL2TipoFactura();
    FDTableL3TipoRectificativa = TablaL3TipoRectificativa();
    FDTableErroresAEAT = ErroresAEAT();
}

// Defined where Private is a complete type, which deleting the object made by make_unique
// requires.
TQVeriFactu::~TQVeriFactu() = default;

// Keeps the server's date and time digits but drops their zone: 10:00 marked as UTC becomes 10:00
// local time, not a converted hour.
QDateTime TQVeriFactu::GetServerDateTime() const
{
    const QDateTime now = d->db->serverNow();
    return QDateTime(now.date(), now.time());
}

QDate TQVeriFactu::GetServerDate() const
{
    return GetServerDateTime().date();
}

// Needs the exact mode text and an activation time that has been reached; the very moment of
// activation already counts. A missing or unreadable time means not active. Both times pass
// through HoraMuro so that they compare on the same footing.
bool TQVeriFactu::VeriFactuActivado() const
{
    if (d->config_(u"RRSIF"_s).toString() != u"VERI*FACTU"_s)
        return false;
    const QDateTime activo = HoraMuro(d->config_(u"VeriFactuActivo"_s));
    return activo.isValid() && HoraMuro(GetServerDateTime()) >= activo;
}

// Reserves an installation key and returns true only when this call inserted it. False means the
// key is already listed or RF already holds records under the full number.
bool TQVeriFactu::Private::tomarClave(const QString &clave, const QString &numero) const
{
    const QVariantMap values{{u"clave"_s, clave}, {u"numero"_s, numero}};
    try {
        // A savepoint inside a caller's transaction: a key taken meanwhile undoes only this.
        qv::data::Transaction t(*db);
        // Check and insert are one statement, and the row count tells the outcome: 1 when the key
        // was free, 0 when either condition found it in use. The look into RF covers installations
        // that have records but no row in QV_INSTALACIONES.
        const int taken = db->execSQL(u"INSERT INTO QV_INSTALACIONES (Clave) SELECT :clave WHERE NOT EXISTS "
                                      "(SELECT 1 FROM QV_INSTALACIONES WHERE Clave = :clave) AND NOT EXISTS "
                                      "(SELECT 1 FROM RF WHERE SISoftwareInstalacion = :numero)"_s,
                                      values);
        t.commit();
        return taken == 1;
    } catch (const qv::data::DatabaseError &) {
        // Another installation took the key between the check and the insert.
        if (db->selectValue(u"SELECT COUNT(*) FROM QV_INSTALACIONES WHERE Clave = :clave"_s, values).toInt() > 0)
            return false;
        // Other database errors must go up. Returning false would make the loop in
        // ObtenerIdInstalacion try the next second again and again on a failing database.
        throw;
    }
}

// The number is issuer NIF, program id and key joined together. A key stored in cfg.ini wins;
// otherwise a new one is taken in the database first and written to the file afterwards.
QString TQVeriFactu::ObtenerIdInstalacion()
{
    const QString numero = ObligadoEmisionNIF + d->sifId;
    // Two programs started on one data folder at once: the first makes the key, the second reads
    // it. Without the lock (a folder where none can be made) each goes on as before.
    QLockFile lock(m_savePath + u"cfg.ini.lock"_s);
    // Waits up to ten seconds. The lock is held until the method returns, so it spans reading the
    // key, taking it and writing it back.
    lock.tryLock(10000);
    qv::ini::IniFile ini(m_savePath + u"cfg.ini"_s, qv::ini::IniFile::Access::OwnerOnly);
    if (!ini.fileExists())
        ShowMsg(qv::i18n::tr(u"Error de instalación: No se encuentra fichero de inicio"_s));
    QString clave = ini.readString(u"Server"_s, u"Instalacion"_s);
    if (!clave.isEmpty()) {
        // A key in use before keys were taken in the database stays as it is; taken now, no new
        // installation gets it.
        d->tomarClave(clave, numero + clave);
        return numero + clave;
    }
    // Seconds since 1970 of the local wall clock, taken without any zone conversion; the first
    // second from then on whose key no other installation of the database has.
    const QDateTime local = d->entorno.horaLocal ? d->entorno.horaLocal() : QDateTime::currentDateTime();
    const qint64 segundos = QDateTime(local.date(), local.time(), Qt::UTC).toSecsSinceEpoch();
    // If "E1000" is taken, "E1001" is tried next, and so on until an insert succeeds.
    for (qint64 s = segundos;; ++s) {
        clave = u"E"_s + QString::number(s);
        if (d->tomarClave(clave, numero + clave))
            break;
    }
    // A failed write is only reported: the key is already reserved in the database and serves this
    // run.
    if (!ini.writeString(u"Server"_s, u"Instalacion"_s, clave))
        ShowMsg(qv::i18n::tr(u"No se pudo guardar el número de instalación en %1: %2"_s).arg(ini.fileName(), ini.errorString()));
    return numero + clave;
}

bool TQVeriFactu::ValidarPais(const QString &pais) const
{
    return PaisEnLista(pais);
}

// Replaces the contents of the caller's list rather than adding to it, as do the two methods
// below.
void TQVeriFactu::Paises(QStringList &aPaises) const
{
    aPaises = ListaPaises(TipoListaPaises::Todos);
}

void TQVeriFactu::PaisesEU(QStringList &aPaises) const
{
    aPaises = ListaPaises(TipoListaPaises::UE);
}

void TQVeriFactu::PaisesEXPORT(QStringList &aPaises) const
{
    aPaises = ListaPaises(TipoListaPaises::Exportacion);
}

void TQVeriFactu::ShowMsg(const QString &sText) const
{
    // Without a callback the text goes to the log, passed as an argument to "%s" so that percent
    // signs in it are not read as format codes.
    if (d->entorno.mostrarMensaje)
        d->entorno.mostrarMensaje(sText);
    else
        qWarning("%s", qPrintable(sText));
}

// Each call replaces the whole file with the new text. QSaveFile writes to a temporary file and
// swaps it in at commit(), so a failure leaves the earlier file intact; write errors also surface
// there.
void TQVeriFactu::SaveMsg(const QString &sText) const
{
    QSaveFile file(m_savePath + u"verifactu.txt"_s);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        ShowMsg(file.errorString());
        return;
    }
    file.write(sText.toUtf8());
    if (!file.commit())
        ShowMsg(file.errorString());
}

QString TQVeriFactu::FormatNIF(const QString &s) const
{
    return verifactu::FormatNIF(s);
}

bool TQVeriFactu::ValidarSintaxisNIF(const QString &sNIF) const
{
    return verifactu::ValidarSintaxisNIF(sNIF);
}

// Uses the caller's date and amount when the date is valid and later than 1899. Otherwise both
// come from the oldest RF record with that number, and the amount passed in is ignored. With no
// such record the result is empty.
QString TQVeriFactu::ObtenerQR(const QString &sIDFT, const QDateTime &Fecha, double Importe, bool bJSON) const
{
    QString fecha;
    QString importe;
    if (Fecha.isValid() && Fecha.date().year() > 1899) {
        fecha = FechaAEAT(Fecha.date());
        importe = ImporteAEAT(DiezMilesimas(Importe));
    } else {
        const auto query = d->abrir(u"SELECT FechaExpedicionFactura, ImporteTotal FROM RF WHERE NumSerieFactura = :IDFT ORDER BY ID_RF"_s
                                        + d->limite1(), {{u"IDFT"_s, sIDFT}});
        if (query->eof())
            return {};
        const QVariant stored = query->value(u"FechaExpedicionFactura"_s);
        const QDateTime wall = HoraMuro(stored);
        // Only the day goes into the address. A stored value that HoraMuro cannot read is handed
        // to FechaAEAT as it is.
        fecha = FechaAEAT(wall.isValid() ? QVariant(wall.date()) : stored);
        importe = ImporteAEAT(DiezMilesimas(query->value(u"ImporteTotal"_s).toDouble()));
    }
    // Invoice numbers may hold characters that would split the query string: "A/25&1" becomes
    // "A%2F25%261".
    const auto enc = [](const QString &value) { return QString::fromLatin1(QUrl::toPercentEncoding(value)); };
    QString url = m_urlEndPointQR + u"?nif="_s + enc(ObligadoEmisionNIF) + u"&numserie="_s + enc(sIDFT)
                + u"&fecha="_s + enc(fecha) + u"&importe="_s + enc(importe);
    if (bJSON)
        url += u"&formato=json"_s;
    return url;
}

// Passes no flag, so callers see a silent service only through the returned text.
QString TQVeriFactu::ValidarNIF(const QString &sNIF, const QString &sNombre)
{
    return comprobarNIF(sNIF, sNombre, nullptr);
}

// A NIF with bad syntax is turned down without calling the service. The optional flag is cleared
// first and set only when no answer came, so it is defined on each return.
QString TQVeriFactu::comprobarNIF(const QString &sNIF, const QString &sNombre, bool *sinRespuesta)
{
    if (sinRespuesta)
        *sinRespuesta = false;
    if (!ValidarSintaxisNIF(sNIF))
        return u"NIF erróneo"_s;
    VNifV2Ent request;
    request.items << Contribuyente{verifactu::FormatNIF(sNIF), sNombre};
    QString fallo;
    const std::optional<VNifV2Sal> sal = d->consultarNIF(request, *this, &fallo);
    if (!sal) {
        // A service that does not answer says nothing about the NIF: never "NO IDENTIFICADO".
        if (sinRespuesta)
            *sinRespuesta = true;
        return qv::i18n::tr(u"No se ha podido comprobar el NIF: el servicio de la AEAT no responde (%1)"_s).arg(fallo);
    }
    if (sal->items.isEmpty())
        return u"NO IDENTIFICADO"_s;
    // One taxpayer was asked about, so the first item is the answer: result, line break, name.
    return sal->items.first().Resultado.toUpper() + crlf + sal->items.first().Nombre.toUpper();
}

// Asks the same question as comprobarNIF but returns a state beside the text, and tells a missing
// certificate from a service that gave no answer.
TQVeriFactu::ComprobacionNIF TQVeriFactu::ComprobarNIF(const QString &sNIF, const QString &sNombre)
{
    using Estado = ComprobacionNIF::Estado;
    if (!ValidarSintaxisNIF(sNIF))
        return {Estado::Erroneo, u"NIF erróneo"_s};
    VNifV2Ent request;
    request.items << Contribuyente{verifactu::FormatNIF(sNIF), sNombre};
    QString motivo;
    bool sinCertificado = false;
    const std::optional<VNifV2Sal> sal = d->preguntarNIF(request, &motivo, &sinCertificado);
    if (!sal)
        return {sinCertificado ? Estado::SinCertificado : Estado::SinRespuesta,
                qv::i18n::tr("El NIF tiene un formato válido, pero no se ha podido comprobar en la Agencia Tributaria.")
                    + u'\n' + motivo};
    if (sal->items.isEmpty())
        return {Estado::NoIdentificado, u"NO IDENTIFICADO"_s};
    const QString texto = sal->items.first().Resultado.toUpper() + crlf + sal->items.first().Nombre.toUpper();
    // The test is on the start of the text because "NO IDENTIFICADO" also contains "IDENTIFICADO".
    // A result with a suffix after that word still counts as identified.
    return {texto.startsWith(u"IDENTIFICADO"_s) ? Estado::Identificado : Estado::NoIdentificado, texto};
}

QString TQVeriFactu::ValidarListaNIF(const QList<Tercero> &pDS, const QString &sFiltrarResultado, bool bExcluir)
{
    VNifV2Ent request;
    // Only parties whose country is "España", in any letter case, and who have a NIF are sent.
    for (const Tercero &t : pDS)
        if (t.Pais.toLower() == u"españa"_s && !t.NIF.isEmpty())
            request.items << Contribuyente{verifactu::FormatNIF(t.NIF), t.Nombre};
    const std::optional<VNifV2Sal> sal = d->consultarNIF(request, *this);
    // No answer gives the same empty text as an answer whose lines were all filtered out.
    if (!sal)
        return {};
    QString result;
    for (const Contribuyente2 &c : sal->items) {
        // The filter is compared exactly, before upper-casing. With the filter "IDENTIFICADO", a
        // "NO IDENTIFICADO" line is unequal: it is kept when bExcluir is true and skipped when it
        // is false. An empty filter keeps every line.
        if (!sFiltrarResultado.isEmpty() && (c.Resultado == sFiltrarResultado) == bExcluir)
            continue;
        result += c.Resultado.toUpper() + u' ' + c.Nif.toUpper() + u' ' + c.Nombre.toUpper() + crlf;
    }
    return result;
}

// False means the service answered that the number is not valid; the lack of a usable answer
// throws instead.
bool TQVeriFactu::ValidarVIES(const QString &sVAT, const QString &sPais)
{
    const QString url = ajuste(u"VIESHost"_s, u"https://ec.europa.eu"_s) + CheckVatPath;
    const qv::net::SoapResponse answer = d->soap(url, EscribirCheckVat(checkVat{sPais, sVAT}), false);
    // Starts with the transport's message, and the reader can replace it with its own reason when
    // an answer came but could not be read.
    QString error = answer.message;
    std::optional<checkVatResponse> response;
    if (answer.ok())
        response = LeerCheckVatResponse(answer.envelope, &error);
    if (!response)
        throw TaxRegisterError(qv::i18n::tr(u"Sin respuesta del servicio VIES: %1"_s).arg(error));
    return response->valid;
}

// Counts the records with no agency state yet, stored as either empty text or NULL, across all
// installations in RF.
int TQVeriFactu::ObtenerPendientes()
{
    Pendientes = d->db->selectValue(u"SELECT COUNT(*) FROM RF WHERE EstadoAEAT = '' OR EstadoAEAT IS NULL "_s).toInt();
    return Pendientes;
}

// Takes the newest record of the invoice, since one number can have several; ObtenerQR reads the
// oldest.
QString TQVeriFactu::ObtenerInformacionError(const QString &sIDFT) const
{
    const auto query = d->abrir(u"SELECT ErrorID, ErrorDetalle FROM RF WHERE NumSerieFactura = :IDFT ORDER BY ID_RF DESC"_s
                                    + d->limite1(), {{u"IDFT"_s, sIDFT}});
    if (query->eof())
        return {};
    const QVariant code = query->value(u"ErrorID"_s);
    std::optional<int> errorId;
    // NULL and 0 both mean that there is no error code, so only other values are passed on.
    if (!code.isNull() && code.toInt() != 0)
        errorId = code.toInt();
    return InformacionError(errorId, query->value(u"ErrorDetalle"_s).toString());
}

verifactu::RegistroFacturacionAltaType TQVeriFactu::CrearRegistroFactura(const QVariantMap &rf) const
{
    return verifactu::CrearRegistroFactura(rf, {ObligadoEmisionNIF, ObligadoEmisionNombreRazon, m_impuesto, pSistemaInformatico});
}

// A representative appears only when the constructor set one. The two optional remission elements
// are left unset here.
verifactu::CabeceraType TQVeriFactu::Cabecera() const
{
    CabeceraType cabecera;
    cabecera.ObligadoEmision = {ObligadoEmisionNombreRazon, ObligadoEmisionNIF};
    if (!RepresentanteNIF.isEmpty())
        cabecera.Representante = PersonaFisicaJuridicaESType{RepresentanteNombreRazon, RepresentanteNIF};
    return cabecera;
}
