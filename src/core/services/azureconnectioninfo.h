#pragma once

#include "platform/net/blobstorage.h"

#include <QString>
#include <QUrl>

#include <memory>

// The storage account settings of the data module, read once from the deployment settings
// (section [Storage]). Without an account key the folder store inside the data folder serves
// attachments, log copies and the audit table, so an installation works with no account.
struct AzureConnectionInfo
{
    enum class Backend { Cloud, Folder };

    Backend backend = Backend::Folder;
    QString accountName = QStringLiteral("quorvel");
    QByteArray accountKey;     // decoded; never logged
    QUrl blobEndpoint;
    QUrl tableEndpoint;
    QString folderRoot;        // the folder store's root
    // The account name storage uses when the database has no account user (SQLite): the
    // account container, the audit log's partition and its copies' folder need a name.
    QString embeddedUser = QStringLiteral("local");
    QString caFile;
    int timeoutMs = 30000;

    // [Storage] AccountName, AccountKey (Base64), Protocol, BlobEndpoint, TableEndpoint,
    // TimeoutMs, CAFile, Folder, EmbeddedUser; `dataFolder` places the folder store when no
    // folder is set.
    static AzureConnectionInfo fromDeploySettings(const QString &dataFolder);

    // The name storage files the account under: `sWLUser`, or `embeddedUser` when it is empty.
    QString storageUser(const QString &sWLUser) const;

    // A new client on these settings; each caller (and each thread) uses its own.
    std::unique_ptr<qv::net::BlobStorage> createClient() const;
};
