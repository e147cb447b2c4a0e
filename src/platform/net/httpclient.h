#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

namespace qv::net {

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

struct HttpRequest
{
    QByteArray method = "GET";
    QUrl url;
    HeaderList headers;
    QByteArray body;                // sent with every method but HEAD (a GET too, when not empty)
    int timeoutMs = 30000;          // whole transfer, connection included
    QByteArray clientCertPkcs12;    // a PKCS#12 client certificate held in memory, if any
    QString clientCertPassword;
    QString caFile;                 // extra trusted roots (tests' own CA); the system store otherwise
    bool verifyPeer = true;
    QString outputFile;             // when set, the body is written there instead of into the response
};

struct HttpResponse
{
    bool ok = false;                // the transfer completed (any HTTP status)
    int status = 0;
    QByteArray body;
    HeaderList headers;
    QString error;                  // why the transfer failed, when !ok

    bool success() const { return ok && status >= 200 && status < 300; }
    QByteArray header(const QByteArray &name) const;
};

// Blocking HTTP(S) over libcurl. Every call is bounded by the request's timeout and reports
// failure in the response; it never throws.
class HttpClient
{
public:
    static HttpResponse send(const HttpRequest &request);
    static HttpResponse get(const QUrl &url, int timeoutMs = 30000);
};

} // namespace qv::net
