/*
 * Carries out one HTTP request and turns its JSON answer into table rows. The request checks the
 * client's address, sends, and stores status and body in the response, which then calls update on
 * each bound adapter still alive. The adapter empties its table, goes down to its root element,
 * and passes over the rows twice: first to settle names and types of the columns, then to fill
 * them. The objects hold each other through guarded pointers, so any of them may be freed first.
 */
#include "core/script/restobjects.h"

#include "platform/data/memtable.h"
#include "platform/i18n/translate.h"
#include "platform/ini/deploysettings.h"
#include "platform/script/scripterror.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using qv::script::ScriptError;

namespace {

// A missing, unreadable, zero or negative setting gives 30000 ms.
int timeoutMs()
{
    const int ms = qv::ini::DeploySettings::value(QStringLiteral("Scripts"), QStringLiteral("HttpTimeoutMs")).toInt();
    return ms > 0 ? ms : 30000;
}

// Objects, arrays and null fall to Memo; update never asks for the type of a null.
qv::data::FieldType typeOf(const QJsonValue &v)
{
    switch (v.type()) {
    case QJsonValue::Bool:
        return qv::data::FieldType::Boolean;
    case QJsonValue::Double:
        return qv::data::FieldType::Float;
    case QJsonValue::String:
        return qv::data::FieldType::String;
    default:
        return qv::data::FieldType::Memo;
    }
}

// The column's type decides the form of a plain value. In a text column a number is written with
// 17 significant digits, enough to read the same double back: 5 gives "5", 0.1 gives
// "0.10000000000000001". Objects and arrays become compact JSON.
QVariant valueOf(const QJsonValue &v, qv::data::FieldType type)
{
    if (v.isNull() || v.isUndefined())
        return {};
    if (v.isObject())
        return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
    if (v.isArray())
        return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
    if (type == qv::data::FieldType::String || type == qv::data::FieldType::Memo)
        return v.isDouble() ? QString::number(v.toDouble(), 'g', 17) : v.toVariant().toString();
    return v.toVariant();
}

// The rows under a dotted path ("data.items"); the document itself for an empty path.
QJsonValue underRoot(const QJsonDocument &doc, const QString &root)
{
    // For "data.items" the loop takes the member data, then items in it. A missing last member
    // gives undefined and a step into something that is no object gives null; update treats both
    // as no rows.
    QJsonValue v = doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
    if (root.isEmpty())
        return v;
    for (const QString &part : root.split(QLatin1Char('.'))) {
        if (!v.isObject())
            return {};
        v = v.toObject().value(part);
    }
    return v;
}

} // namespace

void RestResponse::reset()
{
    // The adapters stay bound and are not called, so their tables keep the old rows until the next
    // answer.
    m_status = 0;
    m_body.clear();
}

void RestResponse::setAnswer(int status, const QByteArray &body)
{
    // Status and body are stored before the loop because update reads both. An exception from one
    // adapter leaves those after it without their update.
    m_status = status;
    m_body = body;
    for (const auto &adapter : std::as_const(m_adapters)) {
        if (adapter)
            adapter->update();
    }
}

RestRequest::RestRequest(RestClient *client, RestResponse *response, QObject *parent)
    : QObject(parent)
    , m_client(client)
    , m_response(response)
{
}

void RestRequest::reset()
{
    m_method = "GET";
    m_body.clear();
    m_hasBody = false;
}

void RestRequest::setJsonBody(const QByteArray &body)
{
    m_body = body;
    m_hasBody = true;
}

void RestRequest::execute()
{
    // A client that is gone counts as an empty address and ends in the same error.
    const QUrl url(m_client ? m_client->baseUrl() : QString(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != u"http" && scheme != u"https"))
        throw ScriptError(qv::i18n::tr("La dirección «%1» no es una dirección http(s) válida.")
                              .arg(m_client ? m_client->baseUrl() : QString()));
    qv::net::HttpRequest request;
    request.method = m_method;
    request.url = url;
    request.timeoutMs = timeoutMs();
    request.headers.append(qMakePair(QByteArray("Accept"), QByteArray("application/json")));
    if (m_hasBody) {
        request.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
        request.body = m_body;
    }
    const qv::net::HttpResponse answer = qv::net::HttpClient::send(request);
    // This concerns the transfer alone; the HTTP status is stored for the caller to judge.
    if (!answer.ok)
        throw ScriptError(qv::i18n::tr("No se pudo completar la petición a %1: %2").arg(url.host(), answer.error));
    if (m_response)
        m_response->setAnswer(answer.status, answer.body);
}

RestResponseDataSetAdapter::RestResponseDataSetAdapter(RestResponse *response, qv::data::MemTable *table,
                                                       QObject *parent)
    : QObject(parent)
    , m_response(response)
    , m_table(table)
{
    if (response)
        response->bind(this);
}

void RestResponseDataSetAdapter::update()
{
    if (!m_table)
        return;
    // Done before any early return, so that an empty or unreadable answer does not leave the
    // columns of the previous one defined.
    m_table->close();
    m_table->clearFieldDefs();
    if (!m_response || m_response->body().trimmed().isEmpty())
        return;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(m_response->body(), &error);
    if (doc.isNull()) {
        // Other statuses often come with an HTML or text page, so there a body that is no JSON
        // just means no rows.
        if (m_response->statusCode() == 200)
            throw ScriptError(qv::i18n::tr("La respuesta no es JSON válido: %1.").arg(error.errorString()));
        return;
    }
    const QJsonValue rows = underRoot(doc, m_root);
    // A single object or plain value counts as a list of one.
    QJsonArray list = rows.isArray() ? rows.toArray() : QJsonArray{rows};
    if (rows.isUndefined() || rows.isNull())
        list = {};
    // Columns in the order keys first appear; a key whose values disagree in type becomes text.
    QStringList names;
    QHash<QString, qv::data::FieldType> types;
    for (const QJsonValue &row : list) {
        // A row that is no object gets one column: [1, 2] gives two rows with Value 1 and 2.
        const QJsonObject object = row.isObject() ? row.toObject() : QJsonObject{{QStringLiteral("Value"), row}};
        for (auto it = object.begin(); it != object.end(); ++it) {
            // A null says nothing about the type: null followed by 5 still makes a Float column.
            // With nulls alone the column becomes String below.
            if (it->isNull())
                continue;
            const auto type = typeOf(*it);
            if (!types.contains(it.key())) {
                types.insert(it.key(), type);
            } else if (types.value(it.key()) != type) {
                types[it.key()] = qv::data::FieldType::Memo;
            }
        }
        // A separate pass, so that keys with only nulls get their column too. QJsonObject iterates
        // its keys sorted, so {"b":1,"a":2} gives a before b.
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (!names.contains(it.key()))
                names << it.key();
        }
    }
    for (const QString &name : names)
        m_table->addFieldDef({name, types.value(name, qv::data::FieldType::String)});
    m_table->createDataSet();
    for (const QJsonValue &row : list) {
        const QJsonObject object = row.isObject() ? row.toObject() : QJsonObject{{QStringLiteral("Value"), row}};
        m_table->append();
        // Keys a row lacks are not set. The same types are used as for the field definitions, so
        // value and column agree.
        for (auto it = object.begin(); it != object.end(); ++it)
            m_table->setValue(it.key(), valueOf(*it, types.value(it.key(), qv::data::FieldType::String)));
        m_table->post();
    }
    m_table->mergeChangeLog();
    m_table->first();
}
