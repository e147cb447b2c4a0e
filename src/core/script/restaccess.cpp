/*
 * Gives scripts REST calls through sets of five objects that are found by name among the owner's
 * children. A request goes through prepared, which finds or makes the set and clears what the last
 * call left, and then through run, which sends it and hands out the table only for status 200. The
 * rows arrive on the way: the request fills the response, and the response makes its adapters
 * refill their tables.
 */
#include "core/script/restaccess.h"

#include "core/script/restobjects.h"
#include "platform/data/memtable.h"
#include "platform/i18n/translate.h"
#include "platform/script/scripterror.h"

#include <QRegularExpression>

using qv::script::ScriptError;

namespace {

const QString kClient = QStringLiteral("RESTClient");
const QString kRequest = QStringLiteral("RESTRequest");
const QString kResponse = QStringLiteral("RESTResponse");
const QString kTable = QStringLiteral("RESTTable");
const QString kAdapter = QStringLiteral("RESTResponseDataSetAdapter");

// Looks at direct children only. The first child with the name decides: if it has another type the
// result is null, and the search does not go on.
template<typename T>
T *ownedByName(QObject *owner, const QString &name)
{
    for (QObject *child : owner->children()) {
        if (child->objectName().compare(name, Qt::CaseInsensitive) == 0)
            return qobject_cast<T *>(child);
    }
    return nullptr;
}

void checkName(const QString &sDefName)
{
    // An empty name passes and stands for the definition whose objects carry the bare prefixes.
    static const QRegularExpression valid(QStringLiteral("^[A-Za-z0-9_]*$"));
    if (!valid.match(sDefName).hasMatch())
        throw ScriptError(qv::i18n::tr("«%1» no es un nombre válido para una definición REST.").arg(sDefName));
}

struct Definition
{
    RestClient *client;
    RestRequest *request;
    RestResponse *response;
    qv::data::MemTable *table;
    RestResponseDataSetAdapter *adapter;
};

template<typename T>
T *named(T *object, const QString &name)
{
    object->setObjectName(name);
    return object;
}

Definition definition(QObject *owner, const QString &d)
{
    checkName(d);
    Definition def{ownedByName<RestClient>(owner, kClient + d), ownedByName<RestRequest>(owner, kRequest + d),
                   ownedByName<RestResponse>(owner, kResponse + d), ownedByName<qv::data::MemTable>(owner, kTable + d),
                   ownedByName<RestResponseDataSetAdapter>(owner, kAdapter + d)};
    if (def.client && def.request && def.response && def.table && def.adapter)
        return def;
    // A partly freed definition is made again whole.
    delete def.client;
    delete def.request;
    delete def.response;
    delete def.table;
    delete def.adapter;
    // The order matters: the request takes the client and the response in its constructor, and the
    // adapter takes the response and the table.
    def.client = named(new RestClient(owner), kClient + d);
    def.response = named(new RestResponse(owner), kResponse + d);
    def.request = named(new RestRequest(def.client, def.response, owner), kRequest + d);
    def.table = named(new qv::data::MemTable(owner), kTable + d);
    def.adapter = named(new RestResponseDataSetAdapter(def.response, def.table, owner), kAdapter + d);
    return def;
}

Definition prepared(QObject *owner, const QString &sURI, const QString &d)
{
    Definition def = definition(owner, d);
    // The address is set after the reset, which would clear it. The table is not touched here; the
    // adapter empties it when the answer comes.
    def.client->reset();
    def.request->reset();
    def.response->reset();
    def.adapter->reset();
    def.client->setBaseUrl(sURI);
    return def;
}

qv::data::MemTable *run(const Definition &def)
{
    def.request->execute();
    // The table has already been refilled at this point, whatever the status; another status only
    // keeps it from the caller.
    return def.response->statusCode() == 200 ? def.table : nullptr;
}

} // namespace

namespace RestAccess {

qv::data::MemTable *qREST(QObject *owner, const QString &sURI, const QString &sDefName, const QString &sMethod,
                          const QString &sParams)
{
    const Definition def = prepared(owner, sURI, sDefName);
    const QByteArray method = sMethod.trimmed().toUpper().toLatin1();
    // The reset left GET in place, so any other text keeps it.
    if (method == "POST" || method == "PUT" || method == "DELETE" || method == "PATCH")
        def.request->setMethod(method);
    def.request->setJsonBody(sParams.toUtf8());
    return run(def);
}

qv::data::MemTable *qRESTGet(QObject *owner, const QString &sURI, const QString &sDefName)
{
    return run(prepared(owner, sURI, sDefName));
}

// Makes a new table and adapter at each call. As children of the client they go when it is freed.
// Until then the adapter stays bound to the response, so a later answer refills this table too,
// under the same node.
qv::data::MemTable *qRESTGetRoot(QObject *owner, const QString &sNode, const QString &sDefName)
{
    checkName(sDefName);
    // Without a definition the table still needs a parent to be freed by: the owner itself.
    RestClient *client = ownedByName<RestClient>(owner, kClient + sDefName);
    QObject *parent = client ? static_cast<QObject *>(client) : owner;
    auto *table = new qv::data::MemTable(parent);
    auto *adapter = new RestResponseDataSetAdapter(ownedByName<RestResponse>(owner, kResponse + sDefName), table, parent);
    adapter->setRootElement(sNode);
    // Binding alone reads nothing, so the answer already held is loaded here.
    adapter->update();
    return table;
}

void qRESTFree(QObject *owner, const QString &sDefName)
{
    // Adapters freed along with the client leave null pointers in the response, which setAnswer
    // skips.
    for (const QString &prefix : {kClient, kRequest, kResponse, kAdapter, kTable})
        delete ownedByName<QObject>(owner, prefix + sDefName);
}

} // namespace RestAccess
