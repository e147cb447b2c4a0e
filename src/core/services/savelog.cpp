/*
 * Turns a save into one audit row without making the caller wait for the table insert. SaveLog
 * takes the XML packets of master and details, strips the secret columns from each and passes the
 * joined text to SaveLogRecord, which moves an oversized copy to a blob and builds the record.
 * AuditLogWriters then starts a thread that opens its own storage client and writes the values
 * through SaveEntities. The threads share a failure flag and a handler; WaitForAuditLogWriters
 * joins them and reports, then clears, that flag.
 */
#include "core/services/savelog.h"

#include "core/services/cloudblobs.h"
#include "platform/data/clientdataset.h"
#include "platform/data/dataset.h"
#include "platform/data/field.h"
#include "platform/net/blobstorage.h"

#include <QLocale>
#include <QUuid>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <atomic>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// A bare date counts as local midnight and a value not marked UTC as local wall-clock time, so the
// day can shift: the date 2024-01-15 in a UTC+1 zone gives 2024-01-14T23:00:00.000Z. An invalid
// value gives an empty string, which property() uses to leave the column out.
QString isoUtc(const QVariant &value)
{
    QDateTime when = value.typeId() == QMetaType::QDate ? QDateTime(value.toDate(), QTime(0, 0)) : value.toDateTime();
    if (!when.isValid())
        return {};
    if (when.timeSpec() != Qt::UTC)
        when.setTimeSpec(Qt::LocalTime);
    return when.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QLatin1Char('Z');
}

// The shortest C-locale text that reads back as the same double, so the user's decimal comma never
// gets in. A whole number gains a fraction (5 becomes "5.0") and an exponent form stays as it is;
// null is written as "0.0".
QString doubleText(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return QStringLiteral("0.0");
    QString text = QLocale::c().toString(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QStringLiteral(".0");
    return text;
}

// Null and invalid values become an empty string, which SaveEntities treats as a missing key.
QString plainText(const RecordValue &v)
{
    if (!v.value.isValid() || v.value.isNull())
        return {};
    return v.value.toString();
}

// Maps one value to its table property, or to nothing when the column has to be left out: blobs,
// nested datasets and empty dates. A null number or Boolean is still written, as 0.0 or False, so
// a reader of the table cannot tell it from a real zero or false.
std::optional<qv::net::TableProperty> property(const RecordValue &v)
{
    using qv::data::FieldType;
    switch (v.type) {
    case FieldType::Blob:
    case FieldType::DataSet:
        return std::nullopt;
    case FieldType::Date:
    case FieldType::DateTime: {
        // An empty date has no Edm.DateTime form: the service would refuse the whole entity.
        const QString when = isoUtc(v.value);
        if (when.isEmpty())
            return std::nullopt;
        return qv::net::TableProperty{v.name, QStringLiteral("Edm.DateTime"), when};
    }
    case FieldType::Float:
        return qv::net::TableProperty{v.name, QStringLiteral("Edm.Double"), doubleText(v.value)};
    case FieldType::Boolean:
        return qv::net::TableProperty{v.name, QStringLiteral("Edm.Boolean"),
                                      v.value.isValid() && v.value.toBool() ? QStringLiteral("True") : QStringLiteral("False")};
    default:
        return qv::net::TableProperty{v.name, {}, plainText(v)};
    }
}

// Owns the writer threads of the process. m_mutex guards only the thread list and m_handlerMutex
// only the handler; a writer never takes m_mutex, so starting a record does not wait for one being
// stored.
class AuditLogWriters
{
public:
    static AuditLogWriters &instance()
    {
        static AuditLogWriters writers;
        return writers;
    }

    // Destroying a std::thread that is still joinable terminates the program, so the remaining
    // writers are joined before the members go.
    ~AuditLogWriters() { waitForAll(); }

    void start(AzureConnectionInfo aci, QString user, RecordValues record)
    {
        // Shared by the thread and its list entry, so reapFinished can tell that a join will
        // return almost at once.
        auto done = std::make_shared<std::atomic_bool>(false);
        std::thread thread([this, aci = std::move(aci), user = std::move(user), record = std::move(record), done] {
            // The save the record documents has gone through; a lost record is still told.
            auto storage = aci.createClient();
            if (!SaveEntities(*storage, record, QStringLiteral("LOGS"), QStringLiteral("INSERT"), user))
                failed(storage->lastError());
            // Set last, after any call of the failure handler, so reaping never waits for storage
            // or for the handler.
            done->store(true);
        });
        const std::lock_guard lock(m_mutex);
        reapFinished();
        m_threads.push_back({std::move(thread), std::move(done)});
    }

    bool waitForAll()
    {
        // The list is swapped out under the lock and joined outside it, so start() is not blocked
        // meanwhile. Must not be called from the failure handler: that runs on a writer thread,
        // which would then join itself.
        std::list<Entry> running;
        {
            const std::lock_guard lock(m_mutex);
            running.swap(m_threads);
        }
        for (Entry &entry : running)
            entry.thread.join();
        // Reading and clearing in one step means each failure is reported by one wait only.
        return !m_anyFailed.exchange(false);
    }

    void setFailureHandler(AuditLogFailureHandler handler)
    {
        // failed() holds this same mutex during the call, so once this returns the old handler is
        // neither running nor called again. For the same reason a handler must not set a new one
        // from inside itself: the mutex is not recursive.
        const std::lock_guard lock(m_handlerMutex);
        m_handler = std::move(handler);
    }

private:
    struct Entry
    {
        std::thread thread;
        std::shared_ptr<std::atomic_bool> done;
    };

    // Keeps the list from growing with every save. The caller must hold m_mutex.
    void reapFinished()
    {
        for (auto it = m_threads.begin(); it != m_threads.end();) {
            if (it->done->load()) {
                it->thread.join();
                it = m_threads.erase(it);
            } else {
                ++it;
            }
        }
    }

    void failed(const QString &reason)
    {
        // The flag is set even without a handler, so the next waitForAll still reports the loss.
        m_anyFailed = true;
        const std::lock_guard lock(m_handlerMutex);
        if (m_handler)
            m_handler(reason);
    }

    std::mutex m_mutex;
    std::list<Entry> m_threads;
    std::atomic_bool m_anyFailed = false;
    std::mutex m_handlerMutex;
    AuditLogFailureHandler m_handler;
};

} // namespace

RecordValues CurrentRecord(const qv::data::DataSet &D)
{
    RecordValues out;
    for (int i = 0; i < D.fieldCount(); ++i) {
        const qv::data::Field *f = D.field(i);
        out.append({f->fieldName(), f->dataType(), f->value()});
    }
    return out;
}

// Each part is subtracted from its maximum and padded to a fixed width, so that text order equals
// numeric order and a later moment sorts first. 2024-03-05 14:07:09.250 gives 7975 09 26 09 52 50
// 749, joined as "79750926095250749".
QString GenRowOrderedDesc(const QDateTime &dNow)
{
    const QDateTime now = dNow.isValid() ? dNow : QDateTime::currentDateTime();
    const QDate d = now.date();
    const QTime t = now.time();
    auto two = [](int n) { return QString::number(n).rightJustified(2, QLatin1Char('0')); };
    const QString digits = QString::number(9999 - d.year()).rightJustified(4, QLatin1Char('0')) + two(12 - d.month())
        + two(31 - d.day()) + two(23 - t.hour()) + two(59 - t.minute()) + two(59 - t.second())
        + QString::number(999 - t.msec()).rightJustified(3, QLatin1Char('0'));
    return digits + QLatin1Char('-') + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

// The first three words match anywhere in the name, so "SmtpPassword" is caught; the last two must
// be the whole name. RedactDataPacket applies this to field definitions and to row attributes
// alike, so one change here covers both.
bool IsSecretColumn(const QString &name)
{
    const QString n = name.toLower();
    // "Clave" of USUARIOS holds the password hash (or an older clear password); "Clave1" and
    // "ClaveRegimen" are tax keys and stay.
    return n.contains(QLatin1String("password")) || n.contains(QLatin1String("token")) || n.contains(QLatin1String("secret"))
        || n == QLatin1String("firmacertificadoblob") || n == QLatin1String("clave");
}

// Copies the packet token by token, leaving out what IsSecretColumn names. Comments and processing
// instructions are not carried over.
QString RedactDataPacket(const QString &xml)
{
    QXmlStreamReader reader(xml);
    QString out;
    QXmlStreamWriter writer(&out);
    int skipping = 0; // depth inside a secret FIELD definition
    while (!reader.atEnd()) {
        const auto token = reader.readNext();
        // Counts nesting, so the whole definition goes with its children: a secret FIELD sets 1, a
        // child element raises it to 2 and back to 1, and the FIELD's own end brings it to 0
        // without being written.
        if (skipping > 0) {
            if (token == QXmlStreamReader::StartElement)
                ++skipping;
            else if (token == QXmlStreamReader::EndElement)
                --skipping;
            continue;
        }
        switch (token) {
        case QXmlStreamReader::StartDocument:
            writer.writeStartDocument(reader.documentVersion().toString(), reader.isStandaloneDocument());
            break;
        case QXmlStreamReader::StartElement: {
            if (reader.name() == QLatin1String("FIELD")
                && IsSecretColumn(reader.attributes().value(QLatin1String("attrname")).toString())) {
                skipping = 1;
                break;
            }
            writer.writeStartElement(reader.name().toString());
            // Rows hold their values as attributes named after the column, so dropping the
            // attribute drops the value.
            for (const QXmlStreamAttribute &a : reader.attributes())
                if (!IsSecretColumn(a.name().toString()))
                    writer.writeAttribute(a.name().toString(), a.value().toString());
            break;
        }
        case QXmlStreamReader::EndElement:
            writer.writeEndElement();
            break;
        case QXmlStreamReader::Characters:
            writer.writeCharacters(reader.text().toString());
            break;
        default:
            break;
        }
    }
    // On malformed input the partial output is discarded rather than returned.
    return reader.hasError() ? QString() : out;
}

bool SaveEntities(qv::net::BlobStorage &storage, const RecordValues &D, const QString &sTable, const QString &sOperation,
                  const QString &sWLUser)
{
    const QString operation = sOperation.toUpper();
    if (operation != QLatin1String("INSERT") && operation != QLatin1String("UPDATE") && operation != QLatin1String("DELETE"))
        return false;
    qv::net::TableEntity entity;
    for (const RecordValue &v : D) {
        // The table service maintains Timestamp itself, so a copied value is not sent.
        if (v.name.compare(QLatin1String("Timestamp"), Qt::CaseInsensitive) == 0)
            continue;
        if (v.name == QLatin1String("PartitionKey") || v.name == QLatin1String("RowKey")) {
            QString key = plainText(v);
            // Only the two key columns get a fallback, because an entity cannot be stored without
            // them. Their names are matched with exact case, unlike Timestamp.
            if (key.isEmpty())
                key = v.name == QLatin1String("PartitionKey") ? sWLUser : GenRowOrderedDesc();
            entity.append({v.name, {}, key});
            continue;
        }
        if (const auto p = property(v))
            entity.append(*p);
    }
    if (operation == QLatin1String("INSERT"))
        return storage.insertEntity(sTable, entity);
    // Nothing is removed from the table: the row is updated with all its values plus the mark.
    if (operation == QLatin1String("DELETE"))
        entity.append({QStringLiteral("Deleted"), QStringLiteral("Edm.Boolean"), QStringLiteral("true")});
    return storage.updateEntity(sTable, entity);
}

bool SaveLogRecord(const AuditLogContext &context, const QString &sOper, const QString &sText, const QString &id,
                   const QString &ida, const QString &dataCopy, QString *rowKey)
{
    using qv::data::FieldType;
    // Resolved first, so that without a partition nothing is uploaded and no thread starts.
    const QString partition = context.aci.storageUser(context.sWLUser);
    if (partition.isEmpty())
        return false;
    bool stored = true;
    QString copy = dataCopy;
    // The size counts UTF-16 units, not bytes; a copy of exactly 30,000 stays inline. The upload
    // runs on the calling thread, because its outcome decides both the DataSet value and the
    // result.
    if (copy.size() > AuditCopyInlineLimit) {
        const QByteArray utf8 = dataCopy.toUtf8();
        const QString blobName = GenRowOrderedDesc();
        copy = UploadBlobData(context.aci, context.sWLUser, utf8, blobName, QStringLiteral("logs"));
        if (copy.isEmpty()) {
            // The shared "logs" container may not exist yet in a new storage.
            CreateContainer(context.aci, QStringLiteral("logs"));
            // The retry reuses the blob name and the same bytes, so both attempts aim at one blob.
            copy = UploadBlobData(context.aci, context.sWLUser, utf8, blobName, QStringLiteral("logs"));
        }
        stored = !copy.isEmpty();
    }
    // A key of its own, separate from the blob's name. The caller receives it before the insert
    // has run, so having a key does not prove that the row exists.
    const QString key = GenRowOrderedDesc();
    if (rowKey)
        *rowKey = key;
    RecordValues record{
        {QStringLiteral("PartitionKey"), FieldType::String, partition},
        {QStringLiteral("RowKey"), FieldType::String, key},
        {QStringLiteral("Fecha"), FieldType::DateTime, QDateTime::currentDateTime()},
        {QStringLiteral("Usuario"), FieldType::String,
         context.userNif.isEmpty() ? QStringLiteral("Administrador") : context.userNif},
        {QStringLiteral("Tipo"), FieldType::String, sOper},
        {QStringLiteral("Texto"), FieldType::String, sText},
        {QStringLiteral("DataSet"), FieldType::Memo, copy},
        {QStringLiteral("ID"), FieldType::String, id},
        {QStringLiteral("IDA"), FieldType::String, ida},
    };
    AuditLogWriters::instance().start(context.aci, partition, std::move(record));
    return stored;
}

namespace {

// The master's own packet when it is a client dataset; every detail, and any other master, as a
// copy of its rows, so pending changes of a detail (its change log) never reach the audit copy.
QString dataPacketOf(const qv::data::DataSet &dataSet, bool master)
{
    if (const auto *client = qobject_cast<const qv::data::ClientDataSet *>(&dataSet); client && master)
        return client->xmlData();
    qv::data::ClientDataSet copy;
    copy.copyFrom(dataSet);
    return copy.xmlData();
}

} // namespace

bool SaveLog(const AuditLogContext &context, const QString &sOper, const QString &sText, const qv::data::DataSet *dDSM,
             const qv::data::DataSet *dDSD1, const qv::data::DataSet *dDSD2, QString *rowKey)
{
    if (!dDSM)
        return false;
    // An empty master has no current record, so its ID stays blank and the log is still written.
    const QString id = dDSM->fieldCount() > 0 && !dDSM->isEmpty() ? dDSM->field(0)->asString() : QString();
    QString ida;
    if (const auto *client = qobject_cast<const qv::data::ClientDataSet *>(dDSM))
        ida = client->packetParams().value(QStringLiteral("OldKeyValue")).toString();
    QString copy;
    // Each packet is redacted by itself, because several joined packets have more than one root
    // element and would not parse as XML. A packet that cannot be parsed adds only its CR LF.
    // Redaction comes before SaveLogRecord measures the size, so a blob copy holds no secret
    // columns either.
    for (const qv::data::DataSet *dataSet : {dDSM, dDSD1, dDSD2})
        if (dataSet)
            copy += RedactDataPacket(dataPacketOf(*dataSet, dataSet == dDSM)) + QStringLiteral("\r\n");
    return SaveLogRecord(context, sOper, sText, id, ida, copy, rowKey);
}

bool WaitForAuditLogWriters()
{
    return AuditLogWriters::instance().waitForAll();
}

void SetAuditLogFailureHandler(AuditLogFailureHandler handler)
{
    AuditLogWriters::instance().setFailureHandler(std::move(handler));
}
