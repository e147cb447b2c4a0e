#include "core/services/protectedsecret.h"

#include "platform/crypto/aescipher.h"
#include "platform/ini/deploysettings.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>

#include <mutex>

namespace {

constexpr QLatin1StringView Prefix("qvp1:");
constexpr int NonceSize = 12;
constexpr int KeySize = 32;

QByteArray userKey()
{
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
    return file.commit() ? key : QByteArray();
}

QByteArray protectKey()
{
    const QByteArray configured =
        QByteArray::fromHex(qv::ini::DeploySettings::value(QStringLiteral("Secrets"), QStringLiteral("ProtectKey")).toLatin1());
    return configured.size() == KeySize ? configured : userKey();
}

} // namespace

bool IsProtectedSecret(const QString &stored)
{
    return stored.startsWith(Prefix);
}

QString ProtectSecret(const QString &clearText, bool *ok)
{
    if (ok)
        *ok = true;
    if (clearText.isEmpty())
        return {};
    const QByteArray key = protectKey();
    const QByteArray nonce = qv::crypto::AesCipher::randomBytes(NonceSize);
    const auto sealed = qv::crypto::AesCipher::encryptGcm(key, nonce, clearText.toUtf8());
    if (!sealed || nonce.size() != NonceSize) {
        if (ok)
            *ok = false;
        return {};
    }
    return Prefix + QString::fromLatin1(QByteArray(nonce + *sealed).toBase64());
}

QString UnprotectSecret(const QString &stored)
{
    if (!IsProtectedSecret(stored))
        return stored;
    const QByteArray raw = QByteArray::fromBase64(stored.mid(Prefix.size()).toLatin1());
    const auto clear = qv::crypto::AesCipher::decryptGcm(protectKey(), raw.left(NonceSize), raw.mid(NonceSize));
    return clear ? QString::fromUtf8(*clear) : stored;
}
