/*
 * Fetches a certificate from blob storage and converts texts to and from AES-CBC hex, with key, IV
 * and archive password read from the [Crypt] deployment settings. The certificate is downloaded
 * once per object and then served from memory, while the AES settings are read on each call.
 * Failures come back as no value or an empty string, and archive errors also go to the message
 * handler.
 */
#include "core/services/tqcrypt.h"

#include "platform/archive/zipreader.h"
#include "platform/crypto/aescipher.h"
#include "platform/i18n/translate.h"
#include "platform/ini/deploysettings.h"

namespace {

QByteArray hexSetting(const char *key, int bytes)
{
    // QByteArray::fromHex skips characters that are not hexadecimal, so the text length is checked
    // as well: 32 bytes need exactly 64 digits and no separators.
    const QString text = qv::ini::DeploySettings::value(QStringLiteral("Crypt"), QString::fromLatin1(key)).trimmed();
    const QByteArray value = QByteArray::fromHex(text.toLatin1());
    return value.size() == bytes && text.size() == bytes * 2 ? value : QByteArray();
}

// Checked before decoding because fromHex would silently drop bad characters. An odd length fails;
// empty text passes.
bool isHex(const QString &text)
{
    for (QChar c : text)
        if (!c.isDigit() && !(c.toLower() >= QLatin1Char('a') && c.toLower() <= QLatin1Char('f')))
            return false;
    return text.size() % 2 == 0;
}

} // namespace

// The connection info is held by pointer, so it must outlive this object.
TQCrypt::TQCrypt(const AzureConnectionInfo *pACI, ConfigurationRow *pDS, const QString &sPath)
    : pDSConfig(pDS)
    , sSavePath(sPath.endsWith(QLatin1Char('/')) ? sPath : sPath + QLatin1Char('/'))
    , pAzureConnectionInfo(pACI)
{
}

void TQCrypt::ShowMsg(const QString &sText) const
{
    if (m_showMsg)
        m_showMsg(sText);
}

std::optional<QByteArray> TQCrypt::GetRepCertStream(int)
{
    // Only success is remembered; after a failure the next call downloads again.
    if (pRepCertStream)
        return pRepCertStream;
    if (!pAzureConnectionInfo)
        return std::nullopt;
    const auto blob = pAzureConnectionInfo->createClient()->getBlob(QStringLiteral("certs"), QStringLiteral("1.zip"));
    if (!blob)
        return std::nullopt;
    // Set before the archive is opened, so it stays set even when a later step fails.
    sRepCertPass = blob->metadata.value(QStringLiteral("c"));

    QString error;
    auto zip = qv::archive::ZipReader::openData(blob->data, &error);
    if (!zip) {
        ShowMsg(qv::i18n::tr("error abriendo zip"));
        return std::nullopt;
    }
    zip->setPassword(qv::ini::DeploySettings::value(QStringLiteral("Crypt"), QStringLiteral("CertZipPassword")));
    const QList<qv::archive::ZipEntry> entries = zip->entries();
    if (entries.isEmpty()) {
        ShowMsg(qv::i18n::tr("error abriendo certificado"));
        return std::nullopt;
    }
    // A wrong password only shows when the entry is read.
    const auto data = zip->read(entries.first().name, &error);
    if (!data) {
        ShowMsg(qv::i18n::tr("error abriendo zip"));
        return std::nullopt;
    }
    pRepCertStream = *data;
    return pRepCertStream;
}

QString TQCrypt::DecodeAESText(const QString &pKey) const
{
    return EncodeDecodeAESText(pKey, true);
}

QString TQCrypt::EncodeAESText(const QString &pKey) const
{
    return EncodeDecodeAESText(pKey, false);
}

// An empty result means a missing or malformed setting, bad input or a cipher failure, and the
// caller cannot tell which. Encoding writes upper-case hex; decoding takes either case and ignores
// surrounding blanks.
QString TQCrypt::EncodeDecodeAESText(const QString &pKey, bool bDecode) const
{
    const QByteArray key = hexSetting("Key", 32);
    const QByteArray iv = hexSetting("IV", 16);
    if (key.isEmpty() || iv.isEmpty())
        return {};
    if (bDecode) {
        const QString hex = pKey.trimmed();
        if (!isHex(hex))
            return {};
        const auto plain = qv::crypto::AesCipher::decryptCbc(key, iv, QByteArray::fromHex(hex.toLatin1()));
        return plain ? QString::fromUtf8(*plain) : QString();
    }
    const auto cipher = qv::crypto::AesCipher::encryptCbc(key, iv, pKey.toUtf8());
    return cipher ? QString::fromLatin1(cipher->toHex().toUpper()) : QString();
}
