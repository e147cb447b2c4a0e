#pragma once

#include "core/services/azureconnectioninfo.h"

#include <QFile>
#include <QTemporaryDir>

// Folder-store settings whose store cannot be written: a file stands where its folder should be.
inline AzureConnectionInfo unwritableFolderStore(const QTemporaryDir &dataFolder)
{
    QFile blocker(dataFolder.filePath(QStringLiteral("storage")));
    if (blocker.open(QIODevice::WriteOnly))
        blocker.close();
    qunsetenv("QUORVEL_STORAGE_ACCOUNTKEY");
    qunsetenv("QUORVEL_STORAGE_FOLDER");
    return AzureConnectionInfo::fromDeploySettings(dataFolder.path());
}
