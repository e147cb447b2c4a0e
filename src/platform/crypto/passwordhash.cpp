/*
 * Turns passwords into salted PBKDF2 text and checks candidates against stored text. Hashing draws
 * a salt, derives the hash and joins the iteration count, salt and hash behind a prefix; verifying
 * splits that text, repeats the derivation with the stored parameters and compares the results.
 * Text without the prefix skips the derivation and is compared directly as UTF-8.
 */
#include "platform/crypto/passwordhash.h"

#include "platform/crypto/aescipher.h"

#include <QStringList>

#include <openssl/crypto.h>
#include <openssl/evp.h>

namespace qv::crypto {

namespace {

// Ends with the separator, so cutting it off leaves exactly three fields to split.
const QString kPrefix = QStringLiteral("pbkdf2-sha256$");
// Beyond this a stored text could make one login compute for minutes.
constexpr int kMaxIterations = 10000000;

// Bad Base64 comes back as an empty array, which verify() rejects along with fields that are
// really empty.
QByteArray fromBase64(const QString &text)
{
    const auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    return decoded ? *decoded : QByteArray();
}

} // namespace

std::optional<QByteArray> PasswordHash::pbkdf2Sha256(const QByteArray &password, const QByteArray &salt,
                                                     int iterations, int length)
{
    if (iterations <= 0 || length <= 0)
        return std::nullopt;
    QByteArray out(length, Qt::Uninitialized);
    if (PKCS5_PBKDF2_HMAC(password.constData(), int(password.size()),
                          reinterpret_cast<const unsigned char *>(salt.constData()), int(salt.size()), iterations,
                          EVP_sha256(), length, reinterpret_cast<unsigned char *>(out.data()))
        != 1)
        return std::nullopt;
    return out;
}

// The count must not exceed kMaxIterations, or verify() will reject the result.
QString PasswordHash::hash(const QString &password, int iterations)
{
    const QByteArray salt = AesCipher::randomBytes(kSaltBytes);
    if (salt.size() != kSaltBytes)
        return {};
    const auto derived = pbkdf2Sha256(password.toUtf8(), salt, iterations, kHashBytes);
    if (!derived)
        return {};
    // Base64 never contains "$", so the fields split cleanly. Storing the count keeps existing
    // hashes verifiable when the default changes.
    return kPrefix + QString::number(iterations) + QLatin1Char('$') + QString::fromLatin1(salt.toBase64())
        + QLatin1Char('$') + QString::fromLatin1(derived->toBase64());
}

bool PasswordHash::isHashed(const QString &stored)
{
    return stored.startsWith(kPrefix);
}

bool PasswordHash::verify(const QString &password, const QString &stored)
{
    if (!isHashed(stored))
        return equalBytes(password.toUtf8(), stored.toUtf8());
    const QStringList parts = stored.mid(kPrefix.size()).split(QLatin1Char('$'));
    if (parts.size() != 3)
        return false;
    bool ok = false;
    const int iterations = parts[0].toInt(&ok);
    const QByteArray salt = fromBase64(parts[1]);
    const QByteArray expected = fromBase64(parts[2]);
    if (!ok || iterations <= 0 || iterations > kMaxIterations || salt.isEmpty() || expected.isEmpty())
        return false;
    // The length comes from the stored hash rather than kHashBytes, so changing that constant
    // leaves existing hashes verifiable.
    const auto derived = pbkdf2Sha256(password.toUtf8(), salt, iterations, int(expected.size()));
    return derived && equalBytes(*derived, expected);
}

bool PasswordHash::equalBytes(const QByteArray &a, const QByteArray &b)
{
    // Sizes go first because CRYPTO_memcmp reads the same number of bytes from both arrays.
    return a.size() == b.size() && CRYPTO_memcmp(a.constData(), b.constData(), size_t(a.size())) == 0;
}

} // namespace qv::crypto
