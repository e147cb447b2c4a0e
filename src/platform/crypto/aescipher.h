#pragma once

#include <QByteArray>

#include <optional>

namespace qv::crypto {

// AES-256 over OpenSSL. Keys are 32 bytes; a wrong key or IV size, or a ciphertext that does
// not decrypt, gives no value rather than an exception.
class AesCipher
{
public:
    // CBC with PKCS#7 padding: the same bytes as `openssl enc -aes-256-cbc -K <key> -iv <iv>`.
    static std::optional<QByteArray> encryptCbc(const QByteArray &key, const QByteArray &iv, const QByteArray &plain);
    static std::optional<QByteArray> decryptCbc(const QByteArray &key, const QByteArray &iv, const QByteArray &cipher);

    // GCM with a 12-byte nonce; the 16-byte tag is appended to the ciphertext, so any change
    // to the stored bytes, or the wrong key, makes decryption fail.
    static std::optional<QByteArray> encryptGcm(const QByteArray &key, const QByteArray &nonce, const QByteArray &plain);
    static std::optional<QByteArray> decryptGcm(const QByteArray &key, const QByteArray &nonce, const QByteArray &cipherAndTag);

    static QByteArray randomBytes(int count);
};

} // namespace qv::crypto
