#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>

namespace qv::net {

struct StoredBlob
{
    QByteArray data;
    QMap<QString, QString> metadata; // names in lower case, without the "x-ms-meta-" prefix
};

// One property of a table entity; an empty type is a plain string. Values are texts in the
// table service's own forms ("true", "12.5", "2031-01-02T03:04:05.006Z").
struct TableProperty
{
    QString name;
    QString type;
    QString value;
};

using TableEntity = QList<TableProperty>;

// Blob containers and entity tables of one storage account. Two backends: the REST client of an
// Azure-compatible account and a folder store. Every call is blocking and bounded in time; a
// failure gives false or no value, with the reason in lastError(). Instances are not shared
// between threads: each thread makes its own.
class BlobStorage
{
public:
    virtual ~BlobStorage() = default;

    // Creates a private container; an existing one counts as success and is left as it is.
    virtual bool createContainer(const QString &container) = 0;
    // Stores a block blob; `name` may hold "/" for folders inside the container.
    virtual bool putBlob(const QString &container, const QString &name, const QByteArray &data,
                         const QMap<QString, QString> &metadata = {}) = 0;
    virtual std::optional<StoredBlob> getBlob(const QString &container, const QString &name) = 0;
    virtual bool deleteBlob(const QString &container, const QString &name) = 0;

    // Inserts a new entity (the table is created when missing); fails when it exists.
    virtual bool insertEntity(const QString &table, const TableEntity &entity) = 0;
    // Replaces an existing entity.
    virtual bool updateEntity(const QString &table, const TableEntity &entity) = 0;
    virtual std::optional<TableEntity> getEntity(const QString &table, const QString &partitionKey,
                                                 const QString &rowKey) = 0;

    QString lastError() const { return m_lastError; }

protected:
    void setLastError(const QString &error) { m_lastError = error; }

private:
    QString m_lastError;
};

// The value of one named property of an entity, empty when it has none.
QString entityValue(const TableEntity &entity, const QString &name);

} // namespace qv::net
