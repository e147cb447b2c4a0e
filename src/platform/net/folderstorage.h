#pragma once

#include "platform/net/blobstorage.h"

namespace qv::net {

// Keeps containers and tables in a local folder, for installations without a storage account:
// blobs under <root>/blobs/<container>/<name>, their metadata under <root>/meta, entities under
// <root>/tables/<table>/<partition>/<row>.json. Every name is percent-encoded segment by segment,
// so no name from outside can reach a file outside the root. Files are replaced atomically.
class FolderStorage : public BlobStorage
{
public:
    explicit FolderStorage(QString rootFolder);

    bool createContainer(const QString &container) override;
    bool putBlob(const QString &container, const QString &name, const QByteArray &data,
                 const QMap<QString, QString> &metadata = {}) override;
    std::optional<StoredBlob> getBlob(const QString &container, const QString &name) override;
    bool deleteBlob(const QString &container, const QString &name) override;
    bool insertEntity(const QString &table, const TableEntity &entity) override;
    bool updateEntity(const QString &table, const TableEntity &entity) override;
    std::optional<TableEntity> getEntity(const QString &table, const QString &partitionKey,
                                         const QString &rowKey) override;

private:
    std::optional<QString> blobPath(const QString &area, const QString &container, const QString &name);
    std::optional<QString> entityPath(const QString &table, const QString &partitionKey, const QString &rowKey);
    bool writeFile(const QString &path, const QByteArray &data);

    QString m_root;
};

} // namespace qv::net
