/*
 * Turns the [Storage] section of the deployment settings into one value and makes blob clients
 * from it. fromDeploySettings settles the backend once, by whether an account key was read, and
 * createClient only follows that choice: the folder store gets its root, the cloud client the
 * account, key, endpoints and timeout. Code that changes the key afterwards must set the backend
 * too.
 */
#include "core/services/azureconnectioninfo.h"

#include "platform/ini/deploysettings.h"
#include "platform/net/azurestorage.h"
#include "platform/net/folderstorage.h"

namespace {

QString setting(const char *key, const QString &defaultValue = {})
{
    return qv::ini::DeploySettings::value(QStringLiteral("Storage"), QString::fromLatin1(key), defaultValue);
}

} // namespace

AzureConnectionInfo AzureConnectionInfo::fromDeploySettings(const QString &dataFolder)
{
    AzureConnectionInfo info;
    info.accountName = setting("AccountName", info.accountName);
    info.accountKey = QByteArray::fromBase64(setting("AccountKey").toLatin1());
    const QString protocol = setting("Protocol", QStringLiteral("https"));
    // Both endpoints default to names built from the protocol and the account, so those two must
    // be read first.
    info.blobEndpoint = QUrl(setting("BlobEndpoint",
                                     protocol + QStringLiteral("://") + info.accountName + QStringLiteral(".blob.core.windows.net")));
    info.tableEndpoint = QUrl(setting("TableEndpoint",
                                      protocol + QStringLiteral("://") + info.accountName + QStringLiteral(".table.core.windows.net")));
    info.caFile = setting("CAFile");
    // A text that is not a number reads as 0 and so becomes 1000 ms, not 30000.
    info.timeoutMs = qMax(1000, setting("TimeoutMs", QStringLiteral("30000")).toInt());
    info.folderRoot = setting("Folder", dataFolder + QStringLiteral("/storage"));
    const QString embedded = setting("EmbeddedUser").trimmed();
    if (!embedded.isEmpty())
        info.embeddedUser = embedded;
    info.backend = info.accountKey.isEmpty() ? Backend::Folder : Backend::Cloud;
    return info;
}

QString AzureConnectionInfo::storageUser(const QString &sWLUser) const
{
    return sWLUser.isEmpty() ? embeddedUser : sWLUser;
}

std::unique_ptr<qv::net::BlobStorage> AzureConnectionInfo::createClient() const
{
    if (backend == Backend::Folder)
        return std::make_unique<qv::net::FolderStorage>(folderRoot);
    qv::net::AzureStorageSettings s;
    s.account = accountName;
    s.key = accountKey;
    s.blobEndpoint = blobEndpoint;
    s.tableEndpoint = tableEndpoint;
    s.timeoutMs = timeoutMs;
    s.caFile = caFile;
    return std::make_unique<qv::net::AzureStorage>(s);
}
