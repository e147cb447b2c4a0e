/*
 * Posts a SOAP envelope through HttpClient and sorts the answer into one of the error kinds of
 * SoapResponse. The checks run in a fixed order: transport first, then a fault in the body, then
 * the HTTP status, and last whether the body was an envelope. The first check that matches decides
 * the error. The status and the raw body are stored before the checks, so a caller finds them on
 * every path.
 */
#include "platform/net/soapclient.h"

#include "platform/i18n/translate.h"
#include "platform/net/httpclient.h"

#include <QXmlStreamReader>

using namespace Qt::StringLiterals;

namespace qv::net {

namespace {

const QString envelopeNamespace = u"http://schemas.xmlsoap.org/soap/envelope/"_s;

// Reads a SOAP 1.1 Fault from the answer. False when the answer is no well-formed envelope.
bool readFault(const QByteArray &body, bool *isFault, QString *code, QString *text)
{
    QXmlStreamReader xml(body);
    bool inFault = false;
    bool sawEnvelope = false;
    *isFault = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            // The namespace is compared as well as the local name, so the prefix the server picks
            // (soap:, s:) makes no difference.
            if (xml.name() == u"Envelope"_s && xml.namespaceUri() == envelopeNamespace)
                sawEnvelope = true;
            if (xml.name() == u"Fault"_s && xml.namespaceUri() == envelopeNamespace) {
                inFault = true;
                *isFault = true;
            } else if (inFault && xml.name() == u"faultcode"_s) {
                *code = xml.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
            } else if (inFault && xml.name() == u"faultstring"_s) {
                *text = xml.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
            }
        } else if (xml.isEndElement() && xml.name() == u"Fault"_s) {
            inFault = false;
        }
    }
    // A parse error also ends the loop through atEnd(), so a body cut off half way arrives here
    // with hasError() set. A fault seen before the error stays in the out parameters.
    return sawEnvelope && !xml.hasError();
}

} // namespace

QString SoapResponse::errorClass() const
{
    switch (error) {
    case Error::None:
        return {};
    case Error::Transport:
        return u"SoapTransportError"_s;
    case Error::Http:
        return u"SoapHttpError"_s;
    case Error::Fault:
        return u"SoapFault"_s;
    case Error::Malformed:
        return u"SoapMalformedAnswer"_s;
    }
    return {};
}

SoapResponse SoapClient::call(const SoapRequest &request)
{
    HttpRequest http;
    http.method = "POST";
    http.url = request.url;
    http.body = request.envelope;
    http.timeoutMs = request.timeoutMs;
    http.clientCertPkcs12 = request.clientCertPkcs12;
    http.clientCertPassword = request.clientCertPassword;
    http.caFile = request.caFile;
    http.headers = {{"Content-Type", "text/xml; charset=utf-8"},
                    {"SOAPAction", '"' + request.soapAction + '"'}};
    const HttpResponse answer = HttpClient::send(http);

    SoapResponse response;
    response.httpStatus = answer.status;
    response.envelope = answer.body;
    if (!answer.ok) {
        response.error = SoapResponse::Error::Transport;
        response.message = answer.error;
        return response;
    }
    bool isFault = false;
    const bool wellFormed = readFault(answer.body, &isFault, &response.faultCode, &response.faultString);
    // Tested before the HTTP status because SOAP 1.1 servers send a fault with status 500. In the
    // other order call() would report "HTTP 500" and lose the server's own explanation.
    if (isFault) {
        response.error = SoapResponse::Error::Fault;
        response.message = response.faultString.isEmpty() ? response.faultCode : response.faultString;
        return response;
    }
    if (!answer.success()) {
        response.error = SoapResponse::Error::Http;
        response.message = u"HTTP %1"_s.arg(answer.status);
        return response;
    }
    if (!wellFormed) {
        response.error = SoapResponse::Error::Malformed;
        response.message = qv::i18n::tr(u"La respuesta no es un sobre SOAP válido"_s);
    }
    return response;
}

} // namespace qv::net
