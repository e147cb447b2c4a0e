#pragma once

#include "taxregister/tqverifactu.h"

#include "platform/ini/deploysettings.h"
#include "platform/net/soapclient.h"
#include "taxregister/taxregistererror.h"
#include "taxregister/vnifv2.h"

#include "platform/data/connection.h"
#include "platform/data/query.h"
#include "platform/i18n/translate.h"

#include <QUrl>

namespace verifactu::detail {

// Deployment settings of the register; the defaults are the agency's production hosts.
inline QString ajuste(const QString &key, const QString &defaultValue = {})
{
    return qv::ini::DeploySettings::value(QStringLiteral("TaxRegister"), key, defaultValue);
}

} // namespace verifactu::detail

struct TQVeriFactu::Private
{
    QString sifId;
    QString sifNombre;
    QString sifVersion;
    verifactu::CertificadoSource *cert = nullptr;
    const verifactu::ConfiguracionSource *config = nullptr;
    qv::data::Connection *db = nullptr;
    verifactu::Entorno entorno;
    QDateTime lease;   // end of the sending lease this engine holds; invalid when none

    // An open query on the connection, every row fetched.
    std::unique_ptr<qv::data::Query> abrir(const QString &sql, const QVariantMap &params = {}) const
    {
        auto query = std::make_unique<qv::data::Query>(db);
        query->setSQL(sql);
        for (auto it = params.cbegin(); it != params.cend(); ++it)
            query->setParam(it.key(), it.value());
        query->open();
        return query;
    }
    QString limite1() const { return db->dialect().limitClause(1); }

    // Takes an installation key for this installation: false when another installation of the
    // database has it, or has records under `numero`, the installation number it makes.
    bool tomarClave(const QString &clave, const QString &numero) const;

    QVariant config_(const QString &column) const { return config ? config->value(column) : QVariant(); }

    // maxTimeoutMs caps the deployment's timeout where a call must end before a lease does.
    qv::net::SoapResponse soap(const QString &url, const QByteArray &envelope, bool withCertificate,
                               int maxTimeoutMs = 300000) const
    {
        qv::net::SoapRequest request;
        request.url = QUrl(url);
        request.envelope = envelope;
        request.timeoutMs = qBound(1000, verifactu::detail::ajuste(QStringLiteral("TimeoutMs"), QStringLiteral("60000")).toInt(),
                                   maxTimeoutMs);
        request.caFile = verifactu::detail::ajuste(QStringLiteral("CAFile"));
        bool presented = false;
        if (withCertificate && cert) {
            if (std::optional<verifactu::CertificadoCliente> c = cert->certificado()) {
                request.clientCertPkcs12 = c->pkcs12;
                request.clientCertPassword = c->password;
                presented = !c->pkcs12.isEmpty();
            }
        }
        qv::net::SoapResponse answer = qv::net::SoapClient::call(request);
        if (withCertificate && answer.error == qv::net::SoapResponse::Error::Transport
            && cortadaEnNegociacion(answer.message)) {
            // The agency ends the secure connection when it does not take the client certificate;
            // the network library only says how the socket ended.
            answer.message = (presented ? qv::i18n::tr("La AEAT no ha aceptado el certificado cliente del representante (%1)")
                                        : qv::i18n::tr("No hay certificado cliente del representante y la AEAT lo exige (%1)"))
                                 .arg(answer.message);
        }
        return answer;
    }

    // A secure connection ended by the other side while or right after agreeing on it.
    static bool cortadaEnNegociacion(const QString &message)
    {
        if (message.contains(QLatin1String("SSL certificate problem")))
            return false;   // the server's own certificate, checked here
        for (const char *mark : {"alert", "getpeername", "SSL_read", "SSL_write", "Connection reset", "certificate required"})
            if (message.contains(QLatin1String(mark), Qt::CaseInsensitive))
                return true;
        return false;
    }

    // Whether the agency's services can be asked at all: they take no request without the
    // representative's certificate.
    bool hayCertificado() const { return cert && cert->certificado().has_value(); }

    // Why a call got no usable answer, in the user's words: the transport's own text is
    // technical English and is not shown.
    static QString motivoSinRespuesta(const qv::net::SoapResponse &answer, const QString &lectura)
    {
        switch (answer.error) {
        case qv::net::SoapResponse::Error::None:
            return lectura;
        case qv::net::SoapResponse::Error::Transport:
            if (cortadaEnNegociacion(answer.message))
                return answer.message;   // already says which certificate was refused
            return qv::i18n::tr("No se ha podido conectar con la Agencia Tributaria (sin conexión a la red o servicio no disponible).");
        case qv::net::SoapResponse::Error::Http:
            return qv::i18n::tr("La Agencia Tributaria ha respondido con el error HTTP %1.").arg(answer.httpStatus);
        case qv::net::SoapResponse::Error::Fault:
        case qv::net::SoapResponse::Error::Malformed:
            return answer.message;
        }
        return answer.message;
    }

    // Asks the agency's NIF-check service; no value when it cannot be asked or does not answer,
    // the reason in *motivo.
    std::optional<verifactu::VNifV2Sal> preguntarNIF(const verifactu::VNifV2Ent &request, QString *motivo,
                                                     bool *sinCertificado = nullptr) const
    {
        if (!hayCertificado()) {
            *motivo = qv::i18n::tr("No hay certificado configurado para consultar a la Agencia Tributaria.");
            if (sinCertificado)
                *sinCertificado = true;
            return std::nullopt;
        }
        const QString url = verifactu::detail::ajuste(QStringLiteral("NIFCheckHost"),
                                                      QStringLiteral("https://www1.agenciatributaria.gob.es"))
            + verifactu::VNifV2Path;
        const qv::net::SoapResponse answer = soap(url, verifactu::EscribirVNifV2Ent(request), true);
        std::optional<verifactu::VNifV2Sal> sal;
        QString lectura;
        if (answer.ok())
            sal = verifactu::LeerVNifV2Sal(answer.envelope, &lectura);
        if (!sal)
            *motivo = motivoSinRespuesta(answer, lectura);
        return sal;
    }

    // As preguntarNIF; the reason goes to fallo when given, else it is shown.
    std::optional<verifactu::VNifV2Sal> consultarNIF(const verifactu::VNifV2Ent &request, const TQVeriFactu &engine,
                                                     QString *fallo = nullptr) const
    {
        QString motivo;
        std::optional<verifactu::VNifV2Sal> sal = preguntarNIF(request, &motivo);
        if (!sal && fallo)
            *fallo = motivo;
        else if (!sal)
            engine.ShowMsg(qv::i18n::tr("Sin respuesta:") + QStringLiteral(" \n\r") + motivo);
        return sal;
    }
};
