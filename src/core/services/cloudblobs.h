#pragma once

#include "core/services/azureconnectioninfo.h"

#include <QBuffer>
#include <QIODevice>
#include <QString>

#include <memory>

// The data module's blob operations. Downloads and deletions address the account container,
// named after the account user `sWLUser` (the settings' embedded user when it is empty); an
// upload with a base folder goes to the container of that name, under that user + "/" + the blob
// name. Every call makes its own client and is bounded by the settings' timeout; a refusal or an
// unreachable account gives the empty result.

// Creates the container without public access; an existing container is left as it is. Always
// empty; a refusal leaves the storage's reason in `error`.
QString CreateContainer(const AzureConnectionInfo &aci, const QString &sContainerName, QString *error = nullptr);

// `sFileName` when stored, empty otherwise, with the reason in `error`: a local file that cannot
// be read, or the storage's refusal or why it could not be reached.
QString UploadBlob(const AzureConnectionInfo &aci, const QString &sWLUser, const QString &sFile,
                   const QString &sFileName, const QString &sBaseFolder, QString *error = nullptr);
// As UploadBlob, from the whole content of `stream` (read from position 0); a null stream gives empty.
QString UploadBlobStream(const AzureConnectionInfo &aci, const QString &sWLUser, QIODevice *stream,
                         const QString &sFileName, const QString &sBaseFolder);
// As UploadBlob, from bytes in memory.
QString UploadBlobData(const AzureConnectionInfo &aci, const QString &sWLUser, const QByteArray &data,
                       const QString &sFileName, const QString &sBaseFolder, QString *error = nullptr);

// `sFileName` when the blob was read and saved there (replacing the file); empty otherwise, and
// then no file is touched. A file that cannot be written gives empty with the reason in `error`.
QString DownloadBlob(const AzureConnectionInfo &aci, const QString &sWLUser, const QString &sBlobId,
                     const QString &sFileName, QString *error = nullptr);
// The blob in a new in-memory stream positioned at 0, or null when it could not be read.
std::unique_ptr<QBuffer> DownloadBlobStream(const AzureConnectionInfo &aci, const QString &sWLUser,
                                            const QString &sBlobId);
// `sBlobId` when deleted, empty otherwise.
QString DeleteBlob(const AzureConnectionInfo &aci, const QString &sWLUser, const QString &sBlobId);
