#include "taxregister/tqverifactu_p.h"

#include "platform/data/databaseerror.h"
#include "platform/data/transaction.h"
#include "taxregister/aeatformat.h"
#include "taxregister/registroalta.h"

#include <QDir>
#include <QHash>
#include <QSaveFile>

using namespace Qt::StringLiterals;
using namespace verifactu;

namespace {

const QString crlf = u"\r\n"_s;
constexpr qint64 LeaseMs = 60000;
// The call must end while the lease still runs, or a second installation could send the same records.
constexpr int SoapTimeoutMaxMs = 45000;
constexpr int MaxRegistros = 1000;
constexpr qint64 IncidenciaMs = 4 * 60 * 1000;

// The zero date-time that marks a free lease, as older installations sharing the database read it.
QDateTime ceroFechaHora()
{
    return QDateTime(QDate(1899, 12, 30), QTime(0, 0));
}

// Waits and leases are instants: kept as UTC, no clock change lengthens or shortens them.
QDateTime instante(qv::data::Connection &db)
{
    return db.serverInstant().toUTC();
}

// How an instant is written to a date-time column: its UTC digits, without a zone.
QDateTime comoColumna(const QDateTime &utc)
{
    return QDateTime(utc.date(), utc.time());
}

QVariantMap filaComoMapa(const qv::data::Query &query)
{
    QVariantMap row;
    for (const QString &name : query.fieldNames())
        row.insert(name, query.value(name));
    return row;
}

QString texto(const QVariantMap &row, const QString &column)
{
    for (auto it = row.cbegin(); it != row.cend(); ++it)
        if (it.key().compare(column, Qt::CaseInsensitive) == 0)
            return it.value().toString();
    return {};
}

QString estadoDocumento(const QString &estadoRegistro)
{
    if (estadoRegistro == u"Correcto"_s)
        return u"Aceptada"_s;
    if (estadoRegistro == u"Incorrecto"_s)
        return u"Rechazada"_s;
    if (estadoRegistro == u"AceptadoConErrores"_s)
        return u"Aceptada con errores"_s;
    return estadoRegistro;
}

// A duplicate (3000) of a record the agency already holds as accepted: this record's state is
// that one, or it would be sent again and again; its error is the one the agency gave that
// record, not the duplicate's own.
struct Duplicado
{
    QString estado;
    int codigo = 0;
    QString descripcion;
};

std::optional<Duplicado> duplicadoAceptado(const RespuestaExpedidaType &line)
{
    if (line.CodigoErrorRegistro.value_or(0) != 3000 || !line.RegistroDuplicado)
        return std::nullopt;
    const RegistroDuplicadoType &original = *line.RegistroDuplicado;
    Duplicado d;
    if (original.EstadoRegistroDuplicado == u"Correcta"_s)
        d.estado = u"Correcto"_s;
    else if (original.EstadoRegistroDuplicado == u"AceptadaConErrores"_s)
        d.estado = u"AceptadoConErrores"_s;
    else
        return std::nullopt;
    d.codigo = original.CodigoErrorRegistro.value_or(0);
    d.descripcion = original.DescripcionErrorRegistro.value_or(QString());
    if (d.estado == u"AceptadoConErrores"_s && d.codigo <= 0) {
        // Accepted with errors the agency did not repeat: the duplicate's answer is all there is.
        d.codigo = 3000;
        d.descripcion = line.DescripcionErrorRegistro.value_or(QString());
    }
    return d;
}

} // namespace

// The records of one request, by ID_RF as sent in RefExterna.
struct TQVeriFactu::Envio
{
    QHash<QString, QVariantMap> filas;
    QStringList orden;
};

QDateTime TQVeriFactu::ObtenerFechaEspera() const
{
    return HoraMuro(d->db->selectValue(u"SELECT VeriFactuEspera FROM CONFIGURACION"_s));
}

bool TQVeriFactu::EstaEnviando() const
{
    const QDateTime fin = HoraMuro(d->db->selectValue(u"SELECT VeriFactuEnviando FROM CONFIGURACION"_s));
    return fin.isValid() && instante(*d->db) < fin;
}

bool TQVeriFactu::ActualizarEstadoEnviando(bool bEnviando)
{
    if (bEnviando) {
        // Read and write in one statement: two installations can never both see the lease free.
        const QDateTime utc = instante(*d->db);
        const QDateTime ahora = comoColumna(utc);
        const QDateTime fin = comoColumna(utc.addMSecs(LeaseMs));
        const qint64 taken = d->db->execSQL(u"UPDATE CONFIGURACION SET VeriFactuEnviando = :fin "
                                            "WHERE VeriFactuEnviando IS NULL OR VeriFactuEnviando <= :ahora"_s,
                                            {{u"fin"_s, fin}, {u"ahora"_s, ahora}});
        if (taken > 0)
            d->lease = fin;
        return taken > 0;
    }
    if (!d->lease.isValid())
        return false;
    // Only our own lease: once it has lapsed another installation may hold a new one.
    const QDateTime mine = d->lease;
    d->lease = {};
    return d->db->execSQL(u"UPDATE CONFIGURACION SET VeriFactuEnviando = :cero WHERE VeriFactuEnviando = :fin"_s,
                          {{u"cero"_s, ceroFechaHora()}, {u"fin"_s, mine}}) > 0;
}

QString TQVeriFactu::EnviarRegistros(bool bForzar)
{
    if (!VeriFactuActivado())
        return {};
    if (!bForzar) {
        const QDateTime espera = ObtenerFechaEspera();
        const QDateTime ahora = instante(*d->db);
        if (espera.isValid() && espera > ahora) {
            SegundosEspera = int(ahora.msecsTo(espera) / 1000);
            return u"No es posible enviar hasta cumplir con el tiempo de espera de "_s + QString::number(SegundosEspera)
                 + u" segundos"_s;
        }
    }
    if (!ActualizarEstadoEnviando(true))
        return u"Otra instalación está ya enviando."_s;
    ErrorDetalle.clear();
    try {
        EnviarPendientes();
    } catch (...) {
        try {
            ActualizarEstadoEnviando(false);
        } catch (const qv::data::DatabaseError &) {
            // The lease lapses by itself; the first error is the one to report.
        }
        throw;
    }
    ActualizarEstadoEnviando(false);
    if (!ErrorDetalle.isEmpty())
        pSLErrores << ErrorDetalle;
    return ErrorDetalle;
}

// The credit note's issue date as its own record told the agency; from the invoice when it has none.
QVariant TQVeriFactu::fechaAbono(const QString &abono) const
{
    const QVariant registrada = d->db->selectValue(u"SELECT FechaExpedicionFactura FROM RF WHERE NumSerieFactura = :abono "
                                                   "ORDER BY ID_RF"_s + d->limite1(), {{u"abono"_s, abono}});
    if (HoraMuro(registrada).isValid())
        return registrada;
    return d->db->selectValue(u"SELECT Fecha FROM INGRESOS WHERE ID_INGRESOS = :abono"_s, {{u"abono"_s, abono}});
}

bool TQVeriFactu::EnviarPendientes()
{
    EnvioOk = false;
    const auto query = d->abrir(u"SELECT * FROM RF WHERE EstadoAEAT = '' OR EstadoAEAT IS NULL ORDER BY ID_RF"_s
                                + d->db->dialect().limitClause(MaxRegistros));
    if (query->eof())
        return false;

    // One request carries one issuer; records of an earlier NIF of the company go first, in
    // their own request, and the others wait for the next submission.
    QString nifEmisor = query->value(u"NIFEmisor"_s).toString();
    if (nifEmisor.isEmpty())
        nifEmisor = ObligadoEmisionNIF;
    const ContextoRegistro contexto{nifEmisor, ObligadoEmisionNombreRazon, m_impuesto, pSistemaInformatico};
    const QDateTime ahora = HoraMuro(GetServerDateTime());

    RegFactuSistemaFacturacion request;
    request.Cabecera = Cabecera();
    request.Cabecera.ObligadoEmision.NIF = nifEmisor;
    Envio envio;
    bool incidencia = false;
    for (query->first(); !query->eof(); query->next()) {
        QVariantMap fila = filaComoMapa(*query);
        if (texto(fila, u"TipoRectificativa"_s) == u"S"_s && !texto(fila, u"RectificaAbono"_s).isEmpty())
            fila.insert(u"RectificaAbonoFecha"_s, fechaAbono(texto(fila, u"RectificaAbono"_s)));
        const QString nif = texto(fila, u"NIFEmisor"_s);
        if (!nif.isEmpty() && nif != nifEmisor)
            continue;
        try {
            request.RegistroFactura << RegistroFacturaType{verifactu::CrearRegistroFactura(fila, contexto)};
        } catch (const TaxRegisterError &e) {
            // The agency would refuse the whole request for it: this record stays pending, named,
            // and the others go.
            ErrorDetalle += texto(fila, u"NumSerieFactura"_s) + u" no enviada: "_s + e.message() + crlf;
            continue;
        }
        const QDateTime generada = HoraMuro(fila.value(u"FechaGeneracion"_s));
        if (generada.isValid() && qAbs(generada.msecsTo(ahora)) > IncidenciaMs)
            incidencia = true;
        const QString id = texto(fila, u"ID_RF"_s);
        envio.filas.insert(id, fila);
        envio.orden << id;
    }
    if (request.RegistroFactura.isEmpty())
        return false;
    if (incidencia)
        request.Cabecera.RemisionVoluntaria_ = RemisionVoluntaria{std::nullopt, u"S"_s};

    const qv::net::SoapResponse answer = d->soap(m_urlEndPoint, EscribirRegFactuSistemaFacturacion(request), true,
                                                 SoapTimeoutMaxMs);
    if (!answer.ok()) {
        ErrorDetalle += u"Error al enviar "_s + u"(%1)-%2"_s.arg(answer.errorClass(), answer.message);
        return false;
    }
    // Kept before anything is read from it: whatever happens next, what the agency said is on disk.
    if (const QString fallo = GuardarRespuesta(answer.envelope); !fallo.isEmpty())
        ErrorDetalle += qv::i18n::tr(u"No se pudo guardar la respuesta de la AEAT: %1"_s).arg(fallo) + crlf;
    QString parseError;
    const std::optional<RespuestaRegFactuSistemaFacturacion> respuesta =
        LeerRespuestaRegFactuSistemaFacturacion(answer.envelope, &parseError);
    if (!respuesta) {
        ErrorDetalle += u"Error al enviar "_s + u"(%1)-%2"_s.arg(u"SoapMalformedAnswer"_s, parseError);
        return false;
    }
    EnvioOk = true;
    Pendientes = 0;
    ProcesarRespuesta(*respuesta, envio);
    return EnvioOk;
}

QString TQVeriFactu::GuardarRespuesta(const QByteArray &respuesta) const
{
    const QString folder = m_savePath + u"respuestas-verifactu"_s;
    if (!QDir().mkpath(folder))
        return qv::i18n::tr(u"no se puede crear la carpeta %1"_s).arg(folder);
    const QString stem = folder + u"/"_s + GetServerDateTime().toString(u"yyyyMMdd-HHmmss-zzz"_s);
    QString name = stem + u".xml"_s;
    for (int n = 2; QFile::exists(name); ++n)
        name = stem + u"-"_s + QString::number(n) + u".xml"_s;
    QSaveFile file(name);
    if (!file.open(QIODevice::WriteOnly) || file.write(respuesta) != respuesta.size() || !file.commit())
        return file.errorString();
    return {};
}

void TQVeriFactu::ProcesarRespuesta(const RespuestaRegFactuSistemaFacturacion &respuesta, const Envio &envio)
{
    QString errores;
    QSet<QString> respondidos;
    try {
        qv::data::Transaction transaction(*d->db);
        for (const RespuestaExpedidaType &line : respuesta.RespuestaLinea) {
            const QString id = line.RefExterna.value_or(QString());
            const auto it = envio.filas.constFind(id);
            if (it == envio.filas.cend() || respondidos.contains(id))
                continue;
            respondidos.insert(id);
            const std::optional<Duplicado> duplicado = duplicadoAceptado(line);
            const QString estado = duplicado ? duplicado->estado : line.EstadoRegistro;
            const int codigo = duplicado ? duplicado->codigo : line.CodigoErrorRegistro.value_or(0);
            const QString descripcion = duplicado ? duplicado->descripcion : line.DescripcionErrorRegistro.value_or(QString());
            QString sql = u"UPDATE RF SET EstadoAEAT = :estado, ErrorDetalle = :detalle, "
                          "Estado = CASE WHEN Estado IS NULL OR Estado = '' THEN CAST(:estado2 AS VARCHAR(30)) ELSE Estado END"_s;
            QVariantMap values{{u"estado"_s, estado}, {u"estado2"_s, estado}, {u"detalle"_s, descripcion.left(500)},
                               {u"id"_s, id.toLongLong()}};
            if (codigo > 0) {
                sql += u", ErrorID = :codigo"_s;
                values.insert(u"codigo"_s, codigo);
            }
            d->db->execSQL(sql + u" WHERE ID_RF = :id"_s, values);
            const QString numero = line.IDFactura.NumSerieFactura.isEmpty() ? texto(*it, u"NumSerieFactura"_s)
                                                                            : line.IDFactura.NumSerieFactura;
            if (codigo > 0)
                errores += numero + u" con error "_s + QString::number(codigo) + u" "_s + descripcion + crlf;
            if (estado == u"Correcto"_s)
                d->db->execSQL(u"UPDATE RF SET Estado = 'Correcto' WHERE NumSerieFactura = :numero AND ID_RF <> :id"_s,
                               {{u"numero"_s, texto(*it, u"NumSerieFactura"_s)}, {u"id"_s, id.toLongLong()}});
            if (codigo < 3000 || duplicado)
                ActualizarEstadoFacturaTicket(texto(*it, u"NumSerieFactura"_s), texto(*it, u"TipoFactura"_s), estado,
                                              texto(*it, u"RectificaFactura"_s));
        }
        transaction.commit();
    } catch (const qv::data::DatabaseError &e) {
        // Rolled back: the records stay pending and go again; the agency then answers them as
        // duplicates, which count as accepted.
        EnvioOk = false;
        errores = qv::i18n::tr(u"No se pudo guardar la respuesta de la AEAT: %1"_s).arg(e.message()) + crlf;
        respondidos.clear();
    }
    ErrorDetalle += errores;
    for (const QString &id : envio.orden)
        if (!respondidos.contains(id) && EnvioOk)
            ErrorDetalle += texto(envio.filas.value(id), u"NumSerieFactura"_s)
                          + qv::i18n::tr(u" sin respuesta de la AEAT: se enviará de nuevo"_s) + crlf;
    try {
        GuardarEspera(respuesta.TiempoEsperaEnvio);
    } catch (const qv::data::DatabaseError &e) {
        ErrorDetalle += qv::i18n::tr(u"No se pudo guardar el tiempo de espera de la AEAT: %1"_s).arg(e.message()) + crlf;
    }
}

void TQVeriFactu::GuardarEspera(const QString &tiempoEsperaEnvio)
{
    bool ok = false;
    const int segundos = tiempoEsperaEnvio.trimmed().toInt(&ok);
    SegundosEspera = ok ? segundos : 60;
    FechaHoraEspera = instante(*d->db).addMSecs(qint64(SegundosEspera) * 1000);
    d->db->execSQL(u"UPDATE CONFIGURACION SET VeriFactuEspera = :espera"_s, {{u"espera"_s, comoColumna(FechaHoraEspera)}});
}

void TQVeriFactu::ActualizarEstadoFacturaTicket(const QString &sID, const QString &sTipoFactura, const QString &sEstado,
                                                const QString &sFTR)
{
    const bool ticket = sTipoFactura == u"F2"_s || sTipoFactura == u"R5"_s;
    const QString tabla = ticket ? u"TPV"_s : u"INGRESOS"_s;
    const QString clave = u"ID_"_s + tabla;
    QString sql = u"UPDATE %1 SET Estado = :estado WHERE %2 = :id"_s.arg(tabla, clave);
    QVariantMap values{{u"estado"_s, estadoDocumento(sEstado)}, {u"id"_s, sID}};
    if (!sFTR.isEmpty()) {
        sql += u" OR %1 = :ftr OR %1Rectificacion = :ftr2"_s.arg(clave);
        values.insert(u"ftr"_s, sFTR);
        values.insert(u"ftr2"_s, sFTR);
    }
    d->db->execSQL(sql, values);
}
