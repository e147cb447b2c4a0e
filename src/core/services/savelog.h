#pragma once

#include "core/services/azureconnectioninfo.h"
#include "platform/data/fieldtype.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>

#include <functional>

namespace qv::data {
class DataSet;
}
namespace qv::net {
class BlobStorage;
}

// What the audit log needs from the data module; read-only while the program runs.
struct AuditLogContext
{
    AzureConnectionInfo aci;
    QString sWLUser;  // the account user: partition of the records, folder of the oversized copies
                      // (empty: the storage settings' embedded user)
    QString userNif;  // NIF of the logged-in user; empty without a login ("Administrador")
};

// One record of a dataset, detached from it so another thread may own it.
struct RecordValue
{
    QString name;
    qv::data::FieldType type = qv::data::FieldType::String;
    QVariant value;
};
using RecordValues = QList<RecordValue>;

// The current record of a dataset.
RecordValues CurrentRecord(const qv::data::DataSet &D);

// A 54-character row key that sorts newest first: 17 digits counted down from `dNow` (invalid:
// now) to the millisecond, then "-" and a new GUID, so keys of the same millisecond differ.
QString GenRowOrderedDesc(const QDateTime &dNow = {});

// Writes `D` as one entity of table `sTable`: "INSERT", "UPDATE", or "DELETE" (which keeps the
// entity and marks it Deleted = true), compared without regard to case. An empty PartitionKey
// becomes `sWLUser`, an empty RowKey a new row key; date-times are written as UTC (an empty one is
// left out). False when the operation is unknown or the storage refused.
bool SaveEntities(qv::net::BlobStorage &storage, const RecordValues &D, const QString &sTable,
                  const QString &sOperation, const QString &sWLUser);

// Columns never copied into the audit log: passwords (the users' "Clave" included), tokens,
// secrets, certificate blobs.
bool IsSecretColumn(const QString &name);
// An XML data packet without the secret columns: their FIELD definitions and their values in
// every row, nested rows included. Text that is not XML comes back empty.
QString RedactDataPacket(const QString &xml);

// The largest data copy kept inside the record; a longer one goes to a blob under "logs".
constexpr int AuditCopyInlineLimit = 30000;

// Builds one audit record and hands it to a short-lived writer thread; returns at once.
// `rowKey`, when given, receives the record's row key. False when an oversized copy could not be
// stored (the record is still written, with an empty DataSet); a record the writer cannot store
// goes to the failure handler.
bool SaveLogRecord(const AuditLogContext &context, const QString &sOper, const QString &sText, const QString &id,
                   const QString &ida, const QString &dataCopy, QString *rowKey = nullptr);

// The audit record of a save: ID is the first column of the master's current record, IDA the
// master's "OldKeyValue" packet parameter (a client dataset whose key changed), and the copy the
// XML data packets of the master and of up to two details (copies of their rows, without change
// log), each followed by CR LF, secrets left out. A null master writes nothing and gives false; otherwise as SaveLogRecord.
bool SaveLog(const AuditLogContext &context, const QString &sOper, const QString &sText, const qv::data::DataSet *dDSM,
             const qv::data::DataSet *dDSD1 = nullptr, const qv::data::DataSet *dDSD2 = nullptr,
             QString *rowKey = nullptr);

// Waits for every audit writer thread still running; the data module calls it before the
// program ends, so no record is cut off half-written. False when a record written since the
// previous wait could not be stored.
bool WaitForAuditLogWriters();

// Told the storage's reason each time a writer could not store its record. Called on the
// writer's thread: a handler that shows something queues it to its own thread.
using AuditLogFailureHandler = std::function<void(const QString &reason)>;
void SetAuditLogFailureHandler(AuditLogFailureHandler handler);
