#pragma once

#include "platform/net/blobstorage.h"
#include "platform/net/httpclient.h"

#include <QDateTime>
#include <QUrl>

namespace qv::net {

struct AzureStorageSettings
{
    QString account;
    QByteArray key;          // the account key, already decoded from Base64
    QUrl blobEndpoint;       // e.g. https://<account>.blob.<host> or http://127.0.0.1:10000/<account>
    QUrl tableEndpoint;
    int timeoutMs = 30000;   // each request, connection included
    QString caFile;
};

// REST client of an Azure-compatible storage account, every request signed with the account's
// shared key.
class AzureStorage : public BlobStorage
{
public:
    explicit AzureStorage(AzureStorageSettings settings);

    bool createContainer(const QString &container) override;
    bool putBlob(const QString &container, const QString &name, const QByteArray &data,
                 const QMap<QString, QString> &metadata = {}) override;
    std::optional<StoredBlob> getBlob(const QString &container, const QString &name) override;
    bool deleteBlob(const QString &container, const QString &name) override;
    bool insertEntity(const QString &table, const TableEntity &entity) override;
    bool updateEntity(const QString &table, const TableEntity &entity) override;
    std::optional<TableEntity> getEntity(const QString &table, const QString &partitionKey,
                                         const QString &rowKey) override;

    // The shared-key signature text of a blob request and of a table request (exposed for tests).
    static QByteArray blobStringToSign(const QByteArray &method, const QByteArray &account, const QByteArray &encodedPath,
                                       const QByteArray &query, const HeaderList &headers,
                                       qsizetype contentLength);
    static QByteArray tableStringToSign(const QByteArray &method, const QByteArray &account, const QByteArray &encodedPath,
                                        const QByteArray &contentType, const QByteArray &date);

private:
    HttpResponse blobRequest(const QByteArray &method, const QString &container, const QString &name,
                         const QByteArray &query, HeaderList headers,
                         const QByteArray &body);
    HttpResponse tableRequest(const QByteArray &method, const QByteArray &resource, const QByteArray &body,
                          const HeaderList &extraHeaders = {});
    bool createTable(const QString &table);
    bool writeEntity(const QString &table, const TableEntity &entity, bool insert);

    AzureStorageSettings m_settings;
};

} // namespace qv::net
