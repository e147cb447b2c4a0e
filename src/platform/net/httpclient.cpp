/*
 * Turns a request into one blocking libcurl transfer and gathers the outcome in a response. send()
 * configures a fresh handle; while curl_easy_perform() runs, libcurl calls writeHeader() and
 * writeBody(), which fill the header list and either the body or the output file. Handles are not
 * reused, so no connection or cookie carries over between calls; what calls share is the one-time
 * library setup. A caller has to look at the status as well as `ok`, since a 404 is still a
 * completed transfer.
 */
#include "platform/net/httpclient.h"

#include "platform/i18n/translate.h"

#include <QFile>
#include <QSaveFile>

#include <curl/curl.h>
#include <openssl/provider.h>

#include <mutex>

namespace qv::net {

namespace {

// call_once makes other threads wait until the setup has finished, so send() may be called from
// several threads at once.
void initialiseOnce()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // Older PKCS#12 files (RC2, 3DES) only open with the legacy provider; loading it
        // explicitly also requires loading the default one again.
        OSSL_PROVIDER_load(nullptr, "legacy");
        OSSL_PROVIDER_load(nullptr, "default");
        curl_global_init(CURL_GLOBAL_DEFAULT);
    });
}

// Where writeBody() puts the data: `file` when it is set, otherwise `buffer`. It owns neither;
// both must outlive the transfer.
struct Sink
{
    QByteArray *buffer = nullptr;
    QSaveFile *file = nullptr;
    bool failed = false;
};

size_t writeBody(char *data, size_t size, size_t count, void *user)
{
    auto *sink = static_cast<Sink *>(user);
    const qint64 n = qint64(size * count);
    if (sink->file) {
        // Returning fewer bytes than were offered makes libcurl abort the transfer, so a full disk
        // ends the download at once.
        if (sink->file->write(data, n) != n) {
            sink->failed = true;
            return 0;
        }
    } else {
        sink->buffer->append(data, n);
    }
    return size_t(n);
}

// libcurl hands over one header line per call, with its line end. The final blank line has no
// colon and is passed over, and a line starting with a colon has no name and is skipped too.
size_t writeHeader(char *data, size_t size, size_t count, void *user)
{
    auto *headers = static_cast<HeaderList *>(user);
    const QByteArray line = QByteArray(data, qsizetype(size * count)).trimmed();
    if (line.startsWith("HTTP/"))
        headers->clear(); // a redirect or 100-continue starts a new header block
    const int colon = line.indexOf(':');
    if (colon > 0)
        headers->append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    return size * count;
}

// Frees the handle and the header list on every return path of send(). libcurl does not copy the
// list, so it has to live until the transfer is over.
struct CurlHandle
{
    CURL *curl = curl_easy_init();
    curl_slist *headers = nullptr;
    ~CurlHandle()
    {
        curl_slist_free_all(headers);
        if (curl)
            curl_easy_cleanup(curl);
    }
};

} // namespace

// Gives the first match when a header occurs more than once. A missing header and one with an
// empty value look the same to the caller.
QByteArray HttpResponse::header(const QByteArray &name) const
{
    for (const auto &h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    return {};
}

HttpResponse HttpClient::get(const QUrl &url, int timeoutMs)
{
    HttpRequest request;
    request.url = url;
    request.timeoutMs = timeoutMs;
    return send(request);
}

HttpResponse HttpClient::send(const HttpRequest &request)
{
    initialiseOnce();
    HttpResponse response;
    CurlHandle h;
    if (!h.curl) {
        response.error = qv::i18n::tr("No se pudo iniciar la conexión HTTP.");
        return response;
    }
    const QByteArray url = request.url.toEncoded();
    curl_easy_setopt(h.curl, CURLOPT_URL, url.constData());
    // Keeps libcurl from using signals for its timeouts, which would be unsuitable in a program
    // with several threads.
    curl_easy_setopt(h.curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h.curl, CURLOPT_TIMEOUT_MS, long(request.timeoutMs));
    // Both limits get the same value, but the total one includes the connection phase: with 30000,
    // a connection that took 10 s leaves 20 s for the rest.
    curl_easy_setopt(h.curl, CURLOPT_CONNECTTIMEOUT_MS, long(request.timeoutMs));
    curl_easy_setopt(h.curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h.curl, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(h.curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // A secure request never follows a redirect down to plain HTTP.
    const bool secure = request.url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
    curl_easy_setopt(h.curl, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
    curl_easy_setopt(h.curl, CURLOPT_SSL_VERIFYPEER, request.verifyPeer ? 1L : 0L);
    // 2 demands that the certificate names the host being called; checking the peer alone would
    // accept a valid certificate issued for another host.
    curl_easy_setopt(h.curl, CURLOPT_SSL_VERIFYHOST, request.verifyPeer ? 2L : 0L);
    const QByteArray caFile = QFile::encodeName(request.caFile);
    if (!caFile.isEmpty())
        curl_easy_setopt(h.curl, CURLOPT_CAINFO, caFile.constData());

    QByteArray password = request.clientCertPassword.toUtf8();
    if (!request.clientCertPkcs12.isEmpty()) {
        // The blob structure ends with this block, so CURL_BLOB_COPY has libcurl take its own copy
        // of the certificate. The const_cast only satisfies the field's type.
        curl_blob blob{const_cast<char *>(request.clientCertPkcs12.constData()),
                       size_t(request.clientCertPkcs12.size()), CURL_BLOB_COPY};
        curl_easy_setopt(h.curl, CURLOPT_SSLCERT_BLOB, &blob);
        curl_easy_setopt(h.curl, CURLOPT_SSLCERTTYPE, "P12");
        curl_easy_setopt(h.curl, CURLOPT_KEYPASSWD, password.constData());
    }

    const QByteArray method = request.method.toUpper();
    // A GET given a body sends it: some services read their query from a GET's JSON body.
    const bool getWithBody = method == "GET" && !request.body.isEmpty();
    // HEAD needs NOBODY and not just the method name; otherwise libcurl would wait for a body that
    // the server never sends.
    if (method == "HEAD")
        curl_easy_setopt(h.curl, CURLOPT_NOBODY, 1L);
    else if (method != "GET" || getWithBody)
        curl_easy_setopt(h.curl, CURLOPT_CUSTOMREQUEST, method.constData());
    if ((method != "GET" && method != "HEAD") || getWithBody) {
        // POSTFIELDS keeps the pointer without copying, so the request's body must stay unchanged
        // until the transfer ends. The explicit size lets a body contain zero bytes. The option
        // alone would send a POST; CUSTOMREQUEST above supplies the real method.
        curl_easy_setopt(h.curl, CURLOPT_POSTFIELDS, request.body.constData());
        curl_easy_setopt(h.curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body.size()));
    }
    bool hasExpect = false;
    for (const auto &header : request.headers) {
        hasExpect |= header.first.compare("Expect", Qt::CaseInsensitive) == 0;
        const QByteArray line = header.first + ": " + header.second;
        h.headers = curl_slist_append(h.headers, line.constData());
    }
    // A name with nothing after the colon removes libcurl's own header. Otherwise a larger upload
    // could pause for a "100 Continue" that some servers never send. A caller's own Expect header
    // is kept.
    if (!hasExpect)
        h.headers = curl_slist_append(h.headers, "Expect:");
    curl_easy_setopt(h.curl, CURLOPT_HTTPHEADER, h.headers);

    Sink sink;
    sink.buffer = &response.body;
    std::unique_ptr<QSaveFile> file;
    // Opened before the transfer, so a path that cannot be written fails without contacting the
    // server.
    if (!request.outputFile.isEmpty()) {
        file = std::make_unique<QSaveFile>(request.outputFile);
        if (!file->open(QIODevice::WriteOnly)) {
            response.error = file->errorString();
            return response;
        }
        sink.file = file.get();
    }
    curl_easy_setopt(h.curl, CURLOPT_WRITEFUNCTION, writeBody);
    curl_easy_setopt(h.curl, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(h.curl, CURLOPT_HEADERFUNCTION, writeHeader);
    curl_easy_setopt(h.curl, CURLOPT_HEADERDATA, &response.headers);
    char errorBuffer[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(h.curl, CURLOPT_ERRORBUFFER, errorBuffer);

    const CURLcode code = curl_easy_perform(h.curl);
    // Overwrites this copy of the password as soon as the transfer no longer needs it, before the
    // result is looked at, so a failed transfer is covered too.
    password.fill('\0');
    long status = 0;
    // Read before the error check: a transfer that broke off midway still reports the status it
    // had received, and 0 means that no response arrived.
    curl_easy_getinfo(h.curl, CURLINFO_RESPONSE_CODE, &status);
    response.status = int(status);
    if (code != CURLE_OK || sink.failed) {
        // The buffer holds the detailed text when libcurl wrote one; otherwise the general text
        // for the code is used.
        response.error = QString::fromUtf8(errorBuffer[0] ? errorBuffer : curl_easy_strerror(code));
        if (file)
            file->cancelWriting();
        return response;
    }
    // A download that ended in an error status leaves no file behind.
    if (file) {
        // commit() moves the finished download into place. If that fails, `ok` stays false
        // although the status may be 200, because the caller has no file.
        if (response.status >= 200 && response.status < 300) {
            if (!file->commit()) {
                response.error = file->errorString();
                return response;
            }
        } else {
            file->cancelWriting();
        }
    }
    response.ok = true;
    return response;
}

} // namespace qv::net
