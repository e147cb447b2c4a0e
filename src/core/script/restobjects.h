#pragma once

#include "platform/net/httpclient.h"

#include <QObject>
#include <QPointer>
#include <QUrl>

namespace qv::data {
class MemTable;
}

// The objects of one REST definition of the scripts: client, request, response and the adapter
// that turns the response's JSON into rows of a memory table. Each is a named child of the data
// module, found again by name.

class RestClient : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString BaseURL READ baseUrl WRITE setBaseUrl)
public:
    using QObject::QObject;
    QString baseUrl() const { return m_baseUrl; }
    void setBaseUrl(const QString &url) { m_baseUrl = url; }
    void reset() { m_baseUrl.clear(); }

private:
    QString m_baseUrl;
};

class RestResponseDataSetAdapter;

class RestResponse : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int StatusCode READ statusCode)
    Q_PROPERTY(QString Content READ content)
public:
    using QObject::QObject;
    int statusCode() const { return m_status; }
    QString content() const { return QString::fromUtf8(m_body); }
    const QByteArray &body() const { return m_body; }
    void reset();
    // Keeps the answer and refreshes every adapter bound to this response.
    void setAnswer(int status, const QByteArray &body);
    void bind(RestResponseDataSetAdapter *adapter) { m_adapters.append(adapter); }

private:
    int m_status = 0;
    QByteArray m_body;
    QList<QPointer<RestResponseDataSetAdapter>> m_adapters;
};

class RestRequest : public QObject
{
    Q_OBJECT
public:
    RestRequest(RestClient *client, RestResponse *response, QObject *parent);
    void reset();
    void setMethod(const QByteArray &method) { m_method = method; }
    void setJsonBody(const QByteArray &body);
    // Sends to the client's address and fills the response; throws ScriptError when the address is
    // not http(s) or the transfer fails.
    void execute();

private:
    QPointer<RestClient> m_client;
    QPointer<RestResponse> m_response;
    QByteArray m_method = "GET";
    QByteArray m_body;
    bool m_hasBody = false;
};

// Fills its table from the response's JSON whenever the response changes: an array of objects
// gives a row per object and a column per key; the root element, when set, names the member
// (a dotted path) whose value becomes the rows.
class RestResponseDataSetAdapter : public QObject
{
    Q_OBJECT
public:
    RestResponseDataSetAdapter(RestResponse *response, qv::data::MemTable *table, QObject *parent);
    void reset() { m_root.clear(); }
    void setRootElement(const QString &root) { m_root = root; }
    // Throws ScriptError when a 200 answer is not JSON.
    void update();

private:
    QPointer<RestResponse> m_response;
    QPointer<qv::data::MemTable> m_table;
    QString m_root;
};
