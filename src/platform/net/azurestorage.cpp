/*
 * Stores blobs and table entities in an Azure-compatible account over HTTP. The public operations
 * prepare a path, headers and body and pass them to blobRequest() or tableRequest(), which add the
 * date, sign with HMAC-SHA256 and send. The service rebuilds the signed text from what it
 * receives, so the encoded path, the date and the signed headers must be the same bytes in the
 * signature and in the request. Failures are turned into text by errorText() and left in the last
 * error.
 */
#include "platform/net/azurestorage.h"

#include "platform/i18n/translate.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QMessageAuthenticationCode>
#include <QTimeZone>
#include <QXmlStreamReader>

#include <algorithm>

namespace qv::net {

namespace {

constexpr QByteArrayView ApiVersion = "2021-08-06";
constexpr QByteArrayView MetaPrefix = "x-ms-meta-";

// The C locale gives English day and month names whatever language the system uses, as an HTTP
// date requires.
QByteArray httpDate()
{
    return QLocale::c()
        .toString(QDateTime::currentDateTimeUtc(), QStringLiteral("ddd, dd MMM yyyy hh:mm:ss"))
        .toLatin1() + " GMT";
}

// Names are percent-encoded segment by segment; "/" keeps separating folders of a blob name.
QByteArray encodePath(const QString &text, bool keepSlashes)
{
    // With keepSlashes "a b/c" becomes "a%20b/c"; without it, "a%20b%2Fc".
    return QUrl::toPercentEncoding(text, keepSlashes ? QByteArray("/") : QByteArray());
}

// Trailing slashes go because callers add their own: "/acct/" gives "/acct", and "/" gives an
// empty path.
QByteArray endpointPath(const QUrl &endpoint)
{
    QByteArray path = endpoint.path(QUrl::FullyEncoded).toUtf8();
    while (path.endsWith('/'))
        path.chop(1);
    return path;
}

// encodedPath already starts with the endpoint's own path, so that path is removed from the base
// first. Parsing the result as encoded keeps the percent signs from being encoded a second time.
QUrl makeUrl(const QUrl &endpoint, const QByteArray &encodedPath, const QByteArray &query)
{
    QByteArray base = endpoint.toEncoded(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment);
    while (base.endsWith('/'))
        base.chop(1);
    return QUrl::fromEncoded(base + encodedPath + (query.isEmpty() ? QByteArray() : "?" + query));
}

QString errorText(const HttpResponse &r)
{
    // Without a completed exchange there is no status or service code to show, only the client's
    // own error.
    if (!r.ok)
        return r.error;
    QByteArray code = r.header("x-ms-error-code");
    return qv::i18n::tr("El almacenamiento respondió %1 %2").arg(r.status).arg(QString::fromUtf8(code));
}

// A quote inside a key is doubled, then encoded, while the enclosing quotes stay plain: a'b
// becomes 'a%27%27b'.
QByteArray quoteKey(const QString &key)
{
    QString doubled = key;
    doubled.replace(QLatin1Char('\''), QLatin1String("''"));
    return "'" + QUrl::toPercentEncoding(doubled) + "'";
}

// Types other than these three travel as JSON strings, with writeEntity() naming the type beside
// them. A 64-bit integer needs this, since a JSON number held as a double is exact only up to
// 2^53. Text that does not parse as a number is sent as 0.
QJsonValue jsonValue(const TableProperty &p)
{
    if (p.type == QLatin1String("Edm.Boolean"))
        return p.value.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
    if (p.type == QLatin1String("Edm.Double"))
        return p.value.toDouble();
    if (p.type == QLatin1String("Edm.Int32"))
        return p.value.toInt();
    return p.value;
}

QString jsonText(const QJsonValue &v)
{
    if (v.isBool())
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    // Seventeen significant digits let any double survive the trip through text and back; a whole
    // number such as 5 comes out as "5".
    if (v.isDouble())
        return QString::number(v.toDouble(), 'g', 17);
    return v.toString();
}

} // namespace

// Names are compared with regard to case, and a missing property gives a null string.
QString entityValue(const TableEntity &entity, const QString &name)
{
    for (const TableProperty &p : entity)
        if (p.name == name)
            return p.value;
    return {};
}

AzureStorage::AzureStorage(AzureStorageSettings settings)
    : m_settings(std::move(settings))
{
}

QByteArray AzureStorage::blobStringToSign(const QByteArray &method, const QByteArray &account,
                                          const QByteArray &encodedPath, const QByteArray &query,
                                          const HeaderList &headers, qsizetype contentLength)
{
    // An absent header yields an empty value, which still takes up its own line in the signed
    // text.
    auto header = [&](QByteArrayView name) {
        for (const auto &h : headers)
            if (h.first.compare(name, Qt::CaseInsensitive) == 0)
                return h.second;
        return QByteArray();
    };
    QList<QPair<QByteArray, QByteArray>> msHeaders;
    // The service signs these names in lower case and in sorted order, so the order in which
    // callers append headers does not matter.
    for (const auto &h : headers)
        if (h.first.toLower().startsWith("x-ms-"))
            msHeaders.append({h.first.toLower(), h.second.trimmed()});
    std::sort(msHeaders.begin(), msHeaders.end());
    QByteArray canonicalHeaders;
    for (const auto &h : msHeaders)
        canonicalHeaders += h.first + ":" + h.second + "\n";

    // When the endpoint path itself holds the account, the account appears twice: account "acct"
    // with path "/acct/c/b" gives "/acct/acct/c/b".
    QByteArray resource = "/" + account + encodedPath;
    QList<QPair<QByteArray, QByteArray>> params;
    for (const QByteArray &pair : query.split('&')) {
        if (pair.isEmpty())
            continue;
        const int eq = pair.indexOf('=');
        // Parameters are signed decoded, one to a line, so "restype=container" adds the line
        // "restype:container".
        params.append({QByteArray::fromPercentEncoding(pair.left(eq)).toLower(),
                       eq < 0 ? QByteArray() : QByteArray::fromPercentEncoding(pair.mid(eq + 1))});
    }
    std::sort(params.begin(), params.end());
    for (const auto &p : params)
        resource += "\n" + p.first + ":" + p.second;

    // The position of each line is fixed, so a value may be empty but its line break must stay. A
    // length of zero is signed as an empty line, not as "0". canonicalHeaders ends with its own
    // line break, hence none before resource.
    return method + "\n" + header("Content-Encoding") + "\n" + header("Content-Language") + "\n"
        + (contentLength > 0 ? QByteArray::number(contentLength) : QByteArray()) + "\n"
        + header("Content-MD5") + "\n" + header("Content-Type") + "\n" + header("Date") + "\n"
        + header("If-Modified-Since") + "\n" + header("If-Match") + "\n" + header("If-None-Match") + "\n"
        + header("If-Unmodified-Since") + "\n" + header("Range") + "\n" + canonicalHeaders + resource;
}

QByteArray AzureStorage::tableStringToSign(const QByteArray &method, const QByteArray &account,
                                           const QByteArray &encodedPath, const QByteArray &contentType,
                                           const QByteArray &date)
{
    // The empty second line is the place of Content-MD5, which table requests here do not send.
    // Unlike the blob form, this text covers no x-ms- headers apart from the date.
    return method + "\n\n" + contentType + "\n" + date + "\n/" + account + encodedPath;
}

// An empty name addresses the container itself. The headers come by value because the method
// extends them, and each x-ms- header must be in the list before the text to sign is built.
HttpResponse AzureStorage::blobRequest(const QByteArray &method, const QString &container, const QString &name,
                                       const QByteArray &query, HeaderList headers, const QByteArray &body)
{
    QByteArray path = endpointPath(m_settings.blobEndpoint) + "/" + encodePath(container, false);
    if (!name.isEmpty())
        path += "/" + encodePath(name, true);
    headers.append({"x-ms-date", httpDate()});
    headers.append({QByteArray("x-ms-version"), ApiVersion.toByteArray()});
    // libcurl would add a form content type to any request with a body; ours is signed instead.
    if (method != "GET" && method != "HEAD")
        headers.append({QByteArray("Content-Type"), QByteArray("application/octet-stream")});
    // Only PUT signs a body length; the GET and DELETE calls here pass an empty body.
    const QByteArray toSign = blobStringToSign(method, m_settings.account.toUtf8(), path, query, headers,
                                               method == "PUT" ? body.size() : 0);
    const QByteArray signature =
        QMessageAuthenticationCode::hash(toSign, m_settings.key, QCryptographicHash::Sha256).toBase64();
    // Added after signing, because it carries the signature.
    headers.append({"Authorization", "SharedKey " + m_settings.account.toUtf8() + ":" + signature});

    HttpRequest request;
    request.method = method;
    request.url = makeUrl(m_settings.blobEndpoint, path, query);
    request.headers = headers;
    request.body = body;
    request.timeoutMs = m_settings.timeoutMs;
    request.caFile = m_settings.caFile;
    return HttpClient::send(request);
}

// The resource must arrive already percent-encoded, since it goes unchanged into both the signed
// text and the URL.
HttpResponse AzureStorage::tableRequest(const QByteArray &method, const QByteArray &resource, const QByteArray &body,
                                        const HeaderList &extraHeaders)
{
    const QByteArray path = endpointPath(m_settings.tableEndpoint) + "/" + resource;
    // Taken once, so that the header and the signed text cannot fall in different seconds.
    const QByteArray date = httpDate();
    const QByteArray contentType = body.isEmpty() ? QByteArray() : QByteArray("application/json");
    HeaderList headers = extraHeaders;
    headers.append({"x-ms-date", date});
    headers.append({QByteArray("x-ms-version"), ApiVersion.toByteArray()});
    headers.append({QByteArray("DataServiceVersion"), QByteArray("3.0;NetFx")});
    headers.append({QByteArray("MaxDataServiceVersion"), QByteArray("3.0;NetFx")});
    // Full metadata makes the service send the "@odata.type" entries from which getEntity() takes
    // property types.
    headers.append({QByteArray("Accept"), QByteArray("application/json;odata=fullmetadata")});
    if (!contentType.isEmpty())
        headers.append({"Content-Type", contentType});
    const QByteArray toSign = tableStringToSign(method, m_settings.account.toUtf8(), path, contentType, date);
    const QByteArray signature =
        QMessageAuthenticationCode::hash(toSign, m_settings.key, QCryptographicHash::Sha256).toBase64();
    headers.append({"Authorization", "SharedKey " + m_settings.account.toUtf8() + ":" + signature});

    HttpRequest request;
    request.method = method;
    request.url = makeUrl(m_settings.tableEndpoint, path, {});
    request.headers = headers;
    request.body = body;
    request.timeoutMs = m_settings.timeoutMs;
    request.caFile = m_settings.caFile;
    return HttpClient::send(request);
}

bool AzureStorage::createContainer(const QString &container)
{
    const HttpResponse r = blobRequest("PUT", container, {}, "restype=container", {}, {});
    // 409 is the answer for a container that already exists, so the call can be repeated.
    if (r.success() || (r.ok && r.status == 409))
        return true;
    setLastError(errorText(r));
    return false;
}

bool AzureStorage::putBlob(const QString &container, const QString &name, const QByteArray &data,
                           const QMap<QString, QString> &metadata)
{
    HeaderList headers{{"x-ms-blob-type", "BlockBlob"}};
    for (auto it = metadata.cbegin(); it != metadata.cend(); ++it) {
        QString value = it.value();
        // A line break would end the header in the middle of the value.
        value.remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
        // Metadata names are stored in lower case, so "FileName" comes back from getBlob() as
        // "filename".
        headers.append({MetaPrefix.toByteArray() + it.key().toLower().toLatin1(), value.toUtf8()});
    }
    const HttpResponse r = blobRequest("PUT", container, name, {}, headers, data);
    if (r.success())
        return true;
    setLastError(errorText(r));
    return false;
}

std::optional<StoredBlob> AzureStorage::getBlob(const QString &container, const QString &name)
{
    const HttpResponse r = blobRequest("GET", container, name, {}, {}, {});
    if (!r.success()) {
        setLastError(errorText(r));
        return std::nullopt;
    }
    StoredBlob blob;
    blob.data = r.body;
    for (const auto &h : r.headers) {
        // Header names carry no fixed case, so they are lowered before the prefix is compared and
        // cut off.
        const QByteArray lower = h.first.toLower();
        if (lower.startsWith(MetaPrefix))
            blob.metadata.insert(QString::fromLatin1(lower.mid(MetaPrefix.size())), QString::fromUtf8(h.second));
    }
    return blob;
}

bool AzureStorage::deleteBlob(const QString &container, const QString &name)
{
    const HttpResponse r = blobRequest("DELETE", container, name, {}, {}, {});
    if (r.success())
        return true;
    setLastError(errorText(r));
    return false;
}

bool AzureStorage::createTable(const QString &table)
{
    const QByteArray body = QJsonDocument(QJsonObject{{QStringLiteral("TableName"), table}}).toJson(QJsonDocument::Compact);
    const HttpResponse r = tableRequest("POST", "Tables", body, {{"Prefer", "return-no-content"}});
    if (r.success() || (r.ok && r.status == 409))
        return true;
    setLastError(errorText(r));
    return false;
}

// An insert posts to the table, while an update puts to the address of the entity's two keys. The
// put replaces the whole entity, so properties left out of the argument are lost, and If-Match "*"
// makes it apply whatever version is stored.
bool AzureStorage::writeEntity(const QString &table, const TableEntity &entity, bool insert)
{
    QJsonObject object;
    for (const TableProperty &p : entity) {
        object.insert(p.name, jsonValue(p));
        if (!p.type.isEmpty() && p.type != QLatin1String("Edm.String"))
            object.insert(p.name + QLatin1String("@odata.type"), p.type);
    }
    const QByteArray body = QJsonDocument(object).toJson(QJsonDocument::Compact);
    const QByteArray tableName = encodePath(table, false);
    const QByteArray keyed = tableName + "(PartitionKey=" + quoteKey(entityValue(entity, QStringLiteral("PartitionKey")))
        + ",RowKey=" + quoteKey(entityValue(entity, QStringLiteral("RowKey"))) + ")";
    // Wrapped so that a second attempt gets its own date and signature.
    auto send = [&] {
        return insert ? tableRequest("POST", tableName, body, {{"Prefer", "return-no-content"}})
                      : tableRequest("PUT", keyed, body, {{"If-Match", "*"}});
    };
    HttpResponse r = send();
    // A 404 on insert is taken as a missing table: it is created and the insert is tried once
    // more. If the creation fails, the error reported is the one from the insert.
    if (insert && r.ok && r.status == 404 && createTable(table))
        r = send();
    if (r.success())
        return true;
    setLastError(errorText(r));
    return false;
}

bool AzureStorage::insertEntity(const QString &table, const TableEntity &entity)
{
    return writeEntity(table, entity, true);
}

bool AzureStorage::updateEntity(const QString &table, const TableEntity &entity)
{
    return writeEntity(table, entity, false);
}

std::optional<TableEntity> AzureStorage::getEntity(const QString &table, const QString &partitionKey,
                                                   const QString &rowKey)
{
    const QByteArray resource = encodePath(table, false) + "(PartitionKey=" + quoteKey(partitionKey)
        + ",RowKey=" + quoteKey(rowKey) + ")";
    const HttpResponse r = tableRequest("GET", resource, {});
    if (!r.success()) {
        setLastError(errorText(r));
        return std::nullopt;
    }
    const QJsonObject object = QJsonDocument::fromJson(r.body).object();
    TableEntity entity;
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        // Annotations and service metadata such as "odata.etag" are not properties of the entity.
        if (it.key().contains(QLatin1Char('@')) || it.key().startsWith(QLatin1String("odata.")))
            continue;
        // The annotation wins; without one, the type follows from the JSON value. Plain text keeps
        // an empty type, which writeEntity() sends back as a string without annotation.
        QString type = object.value(it.key() + QLatin1String("@odata.type")).toString();
        if (type.isEmpty() && it.value().isBool())
            type = QStringLiteral("Edm.Boolean");
        else if (type.isEmpty() && it.value().isDouble())
            type = QStringLiteral("Edm.Double");
        entity.append({it.key(), type, jsonText(it.value())});
    }
    return entity;
}

} // namespace qv::net
