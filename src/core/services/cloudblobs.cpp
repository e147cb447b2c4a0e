/*
 * Moves blobs between the storage account and local files, streams or memory. The three uploads
 * meet in UploadBlobData, which picks the container and name and makes the client; the file and
 * stream forms only gather the bytes first. Whole contents are held in memory on both ways.
 * Success is told by returning the name that was passed in, and an error text, where one is
 * offered, is written only on failure, so callers test the result and not the text.
 */
#include "core/services/cloudblobs.h"

#include "platform/i18n/translate.h"

#include <QFile>
#include <QSaveFile>

namespace {

// The container and the path inside it for an upload.
std::pair<QString, QString> uploadTarget(const QString &sWLUser, const QString &sFileName, const QString &sBaseFolder)
{
    if (sBaseFolder.isEmpty())
        return {sWLUser, sFileName};
    // Trailing slashes are cut because the base becomes a container name: base "copies/", user
    // "local" and file "a.txt" give container "copies" and path "local/a.txt".
    QString base = sBaseFolder;
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return {base, sWLUser + QLatin1Char('/') + sFileName};
}

} // namespace

QString CreateContainer(const AzureConnectionInfo &aci, const QString &sContainerName, QString *error)
{
    auto storage = aci.createClient();
    // The request comes first in the condition, so it is made even when the caller wants no error
    // text.
    if (!storage->createContainer(sContainerName) && error)
        *error = storage->lastError();
    return {};
}

QString UploadBlobData(const AzureConnectionInfo &aci, const QString &sWLUser, const QByteArray &data,
                       const QString &sFileName, const QString &sBaseFolder, QString *error)
{
    // Without a name nothing is sent, and the error text stays untouched.
    if (sFileName.isEmpty())
        return {};
    const auto [container, name] = uploadTarget(aci.storageUser(sWLUser), sFileName, sBaseFolder);
    // The client is kept in a variable because the reason for a refusal is read from the same
    // object afterwards.
    auto storage = aci.createClient();
    if (storage->putBlob(container, name, data))
        return sFileName;
    if (error)
        *error = storage->lastError();
    return {};
}

QString UploadBlob(const AzureConnectionInfo &aci, const QString &sWLUser, const QString &sFile,
                   const QString &sFileName, const QString &sBaseFolder, QString *error)
{
    QByteArray data;
    // An empty local path is not an error: it stores a blob of no bytes.
    if (!sFile.isEmpty()) {
        QFile file(sFile);
        if (!file.open(QIODevice::ReadOnly)) {
            if (error)
                *error = qv::i18n::tr("No se puede abrir %1: %2").arg(sFile, file.errorString());
            return {};
        }
        data = file.readAll();
    }
    return UploadBlobData(aci, sWLUser, data, sFileName, sBaseFolder, error);
}

QString UploadBlobStream(const AzureConnectionInfo &aci, const QString &sWLUser, QIODevice *stream,
                         const QString &sFileName, const QString &sBaseFolder)
{
    // A closed stream is opened here and left open for its owner. One that cannot go back to the
    // start, such as a sequential device, is refused.
    if (!stream || (!stream->isOpen() && !stream->open(QIODevice::ReadOnly)) || !stream->seek(0))
        return {};
    return UploadBlobData(aci, sWLUser, stream->readAll(), sFileName, sBaseFolder);
}

QString DownloadBlob(const AzureConnectionInfo &aci, const QString &sWLUser, const QString &sBlobId,
                     const QString &sFileName, QString *error)
{
    const auto blob = aci.createClient()->getBlob(aci.storageUser(sWLUser), sBlobId);
    if (!blob)
        return {};
    QSaveFile file(sFileName);
    // QSaveFile writes to a temporary file and replaces the target only in commit(), so a failed
    // or short write leaves the earlier file whole.
    if (!file.open(QIODevice::WriteOnly) || file.write(blob->data) != blob->data.size() || !file.commit()) {
        if (error)
            *error = qv::i18n::tr("No se puede escribir %1: %2").arg(sFileName, file.errorString());
        return {};
    }
    return sFileName;
}

std::unique_ptr<QBuffer> DownloadBlobStream(const AzureConnectionInfo &aci, const QString &sWLUser,
                                            const QString &sBlobId)
{
    const auto blob = aci.createClient()->getBlob(aci.storageUser(sWLUser), sBlobId);
    if (!blob)
        return nullptr;
    auto buffer = std::make_unique<QBuffer>();
    // The data goes in before opening, since QBuffer ignores setData once it is open.
    buffer->setData(blob->data);
    buffer->open(QIODevice::ReadWrite);
    return buffer;
}

QString DeleteBlob(const AzureConnectionInfo &aci, const QString &sWLUser, const QString &sBlobId)
{
    return aci.createClient()->deleteBlob(aci.storageUser(sWLUser), sBlobId) ? sBlobId : QString();
}
