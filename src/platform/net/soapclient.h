#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

namespace qv::net {

struct SoapRequest
{
    QUrl url;
    QByteArray envelope;            // a complete SOAP 1.1 envelope, UTF-8
    QByteArray soapAction;          // sent quoted; empty for the services in use
    int timeoutMs = 60000;          // whole exchange, connection included
    QByteArray clientCertPkcs12;    // PKCS#12 client certificate held in memory, if any
    QString clientCertPassword;
    QString caFile;                 // extra trusted roots (tests); the system store otherwise
};

struct SoapResponse
{
    enum class Error { None, Transport, Http, Fault, Malformed };

    Error error = Error::None;
    int httpStatus = 0;
    QByteArray envelope;            // the answer as received
    QString faultCode;              // of a SOAP fault
    QString faultString;
    QString message;                // why the call failed

    bool ok() const { return error == Error::None; }
    // The kind of failure as a short class name for reports ("SoapFault", ...).
    QString errorClass() const;
};

// SOAP 1.1 over HTTPS: posts an envelope and turns transport failures, HTTP errors and SOAP
// faults into errors. Peer verification stays on; every call is bounded by its timeout.
class SoapClient
{
public:
    static SoapResponse call(const SoapRequest &request);
};

} // namespace qv::net
