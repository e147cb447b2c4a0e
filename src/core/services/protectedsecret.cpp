/*
 * Encrypts secret settings with AES-GCM into a marked text form and decrypts them again.
 * ProtectSecret lets a value already in that form through and sends the rest to
 * ProtectTypedSecret, which writes the prefix and the Base64 of nonce, ciphertext and tag;
 * UnprotectSecret reverses this. Both directions take their key from protectKey, so a value opens
 * only while the key that sealed it is still the one in use.
 */
#include "core/services/protectedsecret.h"

#include "platform/crypto/aescipher.h"
#include "platform/i18n/translate.h"
#include "platform/ini/deploysettings.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>

#include <mutex>

namespace {

constexpr QLatin1StringView Prefix("qvp1:");
// Stored values do not record these sizes: with another nonce size, UnprotectSecret would split
// existing values in the wrong place.
constexpr int NonceSize = 12;
constexpr int TagSize = 16;
constexpr int KeySize = 32;

QByteArray userKey()
{
    // Without the lock, two threads could both find no key file and create different keys.
    static std::mutex mutex;
    const std::lock_guard lock(mutex);
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/Quorvel");
    const QString path = dir + QStringLiteral("/secret.key");
    QFile existing(path);
    if (existing.open(QIODevice::ReadOnly)) {
        const QByteArray key = QByteArray::fromHex(existing.readAll().trimmed());
        if (key.size() == KeySize)
            return key;
    }
    const QByteArray key = qv::crypto::AesCipher::randomBytes(KeySize);
    QDir().mkpath(dir);
    QSaveFile file(path);
    if (key.size() != KeySize || !file.open(QIODevice::WriteOnly))
        return {};
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(key.toHex());
    // The key is handed out only once it is on disk, since a value sealed with an unsaved key
    // could not be opened in a later run.
    return file.commit() ? key : QByteArray();
}

QByteArray protectKey()
{
    const QByteArray configured =
        QByteArray::fromHex(qv::ini::DeploySettings::value(QStringLiteral("Secrets"), QStringLiteral("ProtectKey")).toLatin1());
    // A configured key counts only if its hex text decodes to exactly 32 bytes; otherwise the
    // user's own key file is used.
    return configured.size() == KeySize ? configured : userKey();
}

// Nonce, ciphertext and tag of a value in the protected form.
std::optional<QByteArray> sealedBytes(const QString &stored)
{
    if (!stored.startsWith(Prefix))
        return std::nullopt;
    const auto decoded = QByteArray::fromBase64Encoding(stored.mid(Prefix.size()).toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() < NonceSize + TagSize)
        return std::nullopt;
    return decoded.decoded;
}

} // namespace

bool IsProtectedSecret(const QString &stored)
{
    return sealedBytes(stored).has_value();
}

QString UnreadableSecretMessage(const QString &column)
{
    return qv::i18n::tr("El valor guardado de %1 está protegido con una clave que este equipo no tiene "
                        "(la clave cambió o falta [Secrets] ProtectKey): vuelva a escribirlo en la configuración.")
        .arg(column);
}

QString ProtectSecret(const QString &clearText, bool *ok)
{
    // Keeps a stored value that is saved again from being encrypted twice. Only the form is
    // checked, not whether the current key opens it.
    if (!clearText.isEmpty() && IsProtectedSecret(clearText)) {
        if (ok)
            *ok = true;
        return clearText;
    }
    return ProtectTypedSecret(clearText, ok);
}

QString ProtectTypedSecret(const QString &clearText, bool *ok)
{
    if (ok)
        *ok = true;
    if (clearText.isEmpty())
        return clearText;
    const QByteArray key = protectKey();
    const QByteArray nonce = qv::crypto::AesCipher::randomBytes(NonceSize);
    const auto sealed = qv::crypto::AesCipher::encryptGcm(key, nonce, clearText.toUtf8());
    // The flag tells a failure from an empty input, as both return an empty string.
    if (!sealed || nonce.size() != NonceSize) {
        if (ok)
            *ok = false;
        return {};
    }
    return Prefix + QString::fromLatin1(QByteArray(nonce + *sealed).toBase64());
}

std::optional<QString> UnprotectSecret(const QString &stored)
{
    const auto raw = sealedBytes(stored);
    // Text not in the protected form comes back unchanged, so settings stored in clear can still
    // be read; no value means that decryption failed.
    if (!raw)
        return stored;
    const auto clear = qv::crypto::AesCipher::decryptGcm(protectKey(), raw->left(NonceSize), raw->mid(NonceSize));
    if (!clear)
        return std::nullopt;
    return QString::fromUtf8(*clear);
}
