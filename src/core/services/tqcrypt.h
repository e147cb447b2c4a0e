#pragma once

#include "core/services/azureconnectioninfo.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

class ConfigurationRow;

// The text cipher (AES-256-CBC, PKCS#7, hexadecimal text) and the representative's certificate,
// kept as the only entry of a password-protected zip in blob "1.zip" of container "certs", with
// its password encrypted in the blob's metadata item "C". The archive is fetched once per run.
//
// Deployment settings, section [Crypt]: Key (64 hexadecimal digits), IV (32), CertZipPassword.
class TQCrypt
{
public:
    TQCrypt(const AzureConnectionInfo *pACI, ConfigurationRow *pDS, const QString &sPath);

    // The representative's PKCS#12 bytes, or no value when the archive could not be had.
    std::optional<QByteArray> GetRepCertStream(int nId = 1);

    QString DecodeAESText(const QString &pKey) const;
    QString EncodeAESText(const QString &pKey) const;
    // Empty when the key or IV settings are missing or malformed, or the text does not decrypt.
    QString EncodeDecodeAESText(const QString &pKey, bool bDecode) const;

    // Where the cipher's messages go ("error abriendo zip", ...); the data module shows them.
    void setMessageHandler(std::function<void(const QString &)> handler) { m_showMsg = std::move(handler); }
    void ShowMsg(const QString &sText) const;

    ConfigurationRow *pDSConfig = nullptr;
    QString sRepCertPass;
    QString sSavePath;

private:
    std::optional<QByteArray> pRepCertStream;
    const AzureConnectionInfo *pAzureConnectionInfo = nullptr;
    std::function<void(const QString &)> m_showMsg;
};
