#pragma once

#include <QString>

class QObject;
namespace qv::data {
class MemTable;
}

// The REST definitions scripts use by name: "RESTClient" + D, "RESTRequest" + D,
// "RESTResponse" + D, "RESTTable" + D and "RESTResponseDataSetAdapter" + D, children of `owner`
// (the data module), made on first use and reset before every request. Failures throw ScriptError.
namespace RestAccess {

// The table "RESTTable" + D when the answer's status is 200, else null. POST, PUT, DELETE and PATCH
// (any case) choose that method, anything else GET; the JSON body is always sent.
qv::data::MemTable *qREST(QObject *owner, const QString &sURI, const QString &sDefName, const QString &sMethod,
                          const QString &sParams);
// As qREST, a GET without body.
qv::data::MemTable *qRESTGet(QObject *owner, const QString &sURI, const QString &sDefName);
// A new table with the rows under sNode of the definition's last answer.
qv::data::MemTable *qRESTGetRoot(QObject *owner, const QString &sNode, const QString &sDefName);
// Frees the definition (the client first, with the tables qRESTGetRoot made); an unknown name does nothing.
void qRESTFree(QObject *owner, const QString &sDefName);

} // namespace RestAccess
