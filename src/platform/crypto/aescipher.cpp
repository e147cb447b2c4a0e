/*
 * Encrypts and decrypts byte arrays with AES-256 through OpenSSL's EVP interface, in CBC or GCM
 * mode, and draws random bytes. Both CBC directions share one routine steered by a flag, while the
 * GCM ones are written out separately because the tag is fetched after the final step or supplied
 * before it. Each cipher call checks its sizes, builds its own context and keeps nothing
 * afterwards. An OpenSSL failure comes back as no value, or as an empty array for random bytes.
 */
#include "platform/crypto/aescipher.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>

namespace qv::crypto {

namespace {

// The EVP init calls take bare pointers without lengths, so key, IV and nonce sizes must be
// compared with these before any pointer is handed over.
constexpr int KeySize = 32;
constexpr int BlockSize = 16;
constexpr int GcmNonceSize = 12;
constexpr int GcmTagSize = 16;

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

CipherContext newContext()
{
    return CipherContext(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
}

const unsigned char *bytes(const QByteArray &a)
{
    return reinterpret_cast<const unsigned char *>(a.constData());
}

std::optional<QByteArray> runCbc(bool encrypt, const QByteArray &key, const QByteArray &iv, const QByteArray &in)
{
    if (key.size() != KeySize || iv.size() != BlockSize)
        return std::nullopt;
    CipherContext ctx = newContext();
    if (!ctx || EVP_CipherInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, bytes(key), bytes(iv), encrypt ? 1 : 0) != 1)
        return std::nullopt;
    // Padding adds 1 to 16 bytes: 16 plain bytes become 32 and an empty input becomes 16, so one
    // spare block is enough.
    QByteArray out(in.size() + BlockSize, Qt::Uninitialized);
    int written = 0;
    int last = 0;
    auto *o = reinterpret_cast<unsigned char *>(out.data());
    // The final step appends after what the update wrote; when decrypting it also checks and
    // strips the padding, so malformed padding fails here.
    if (EVP_CipherUpdate(ctx.get(), o, &written, bytes(in), int(in.size())) != 1
        || EVP_CipherFinal_ex(ctx.get(), o + written, &last) != 1)
        return std::nullopt;
    out.truncate(written + last);
    return out;
}

} // namespace

std::optional<QByteArray> AesCipher::encryptCbc(const QByteArray &key, const QByteArray &iv, const QByteArray &plain)
{
    return runCbc(true, key, iv, plain);
}

std::optional<QByteArray> AesCipher::decryptCbc(const QByteArray &key, const QByteArray &iv, const QByteArray &cipher)
{
    // Encryption pads even an empty input, so a ciphertext has at least one whole block; 0 or 20
    // bytes stop here.
    if (cipher.isEmpty() || cipher.size() % BlockSize != 0)
        return std::nullopt;
    return runCbc(false, key, iv, cipher);
}

std::optional<QByteArray> AesCipher::encryptGcm(const QByteArray &key, const QByteArray &nonce, const QByteArray &plain)
{
    if (key.size() != KeySize || nonce.size() != GcmNonceSize)
        return std::nullopt;
    CipherContext ctx = newContext();
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, bytes(key), bytes(nonce)) != 1)
        return std::nullopt;
    QByteArray out(plain.size() + GcmTagSize, Qt::Uninitialized);
    auto *o = reinterpret_cast<unsigned char *>(out.data());
    int written = 0;
    int last = 0;
    // The tag exists only once the final step has run, hence the order. GCM does not pad, so 100
    // plain bytes give 116 bytes out.
    if (EVP_EncryptUpdate(ctx.get(), o, &written, bytes(plain), int(plain.size())) != 1
        || EVP_EncryptFinal_ex(ctx.get(), o + written, &last) != 1
        || EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, GcmTagSize, o + written + last) != 1)
        return std::nullopt;
    out.truncate(written + last + GcmTagSize);
    return out;
}

std::optional<QByteArray> AesCipher::decryptGcm(const QByteArray &key, const QByteArray &nonce, const QByteArray &cipherAndTag)
{
    // Exactly 16 bytes is valid input: a tag alone, from an empty plaintext.
    if (key.size() != KeySize || nonce.size() != GcmNonceSize || cipherAndTag.size() < GcmTagSize)
        return std::nullopt;
    const QByteArray cipher = cipherAndTag.left(cipherAndTag.size() - GcmTagSize);
    QByteArray tag = cipherAndTag.right(GcmTagSize);
    CipherContext ctx = newContext();
    if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, bytes(key), bytes(nonce)) != 1)
        return std::nullopt;
    QByteArray out(cipher.size() + BlockSize, Qt::Uninitialized);
    auto *o = reinterpret_cast<unsigned char *>(out.data());
    int written = 0;
    int last = 0;
    // The final step compares the tag, so it must be set first. The update has already written
    // unverified plaintext to the buffer, which must not be returned unless the final step
    // succeeds.
    if (EVP_DecryptUpdate(ctx.get(), o, &written, bytes(cipher), int(cipher.size())) != 1
        || EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, GcmTagSize, tag.data()) != 1
        || EVP_DecryptFinal_ex(ctx.get(), o + written, &last) != 1)
        return std::nullopt;
    out.truncate(written + last);
    return out;
}

QByteArray AesCipher::randomBytes(int count)
{
    QByteArray out(count, Qt::Uninitialized);
    if (RAND_bytes(reinterpret_cast<unsigned char *>(out.data()), count) != 1)
        return {};
    return out;
}

} // namespace qv::crypto
