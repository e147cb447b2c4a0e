#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace qv::crypto {

// Salted password hashes for storing in a text column:
//   "pbkdf2-sha256$<iterations>$<salt, base64>$<hash, base64>"
// Any other stored text is an older clear password (see isHashed()).
class PasswordHash
{
public:
    static constexpr int kIterations = 210000;
    static constexpr int kSaltBytes = 16;
    static constexpr int kHashBytes = 32;

    // PBKDF2 with HMAC-SHA-256; no value when OpenSSL refuses (zero iterations or length).
    static std::optional<QByteArray> pbkdf2Sha256(const QByteArray &password, const QByteArray &salt,
                                                  int iterations, int length);

    // The stored form of `password` under a fresh random salt; empty when no random bytes or
    // no hash could be had.
    static QString hash(const QString &password, int iterations = kIterations);

    // Whether `stored` is in the hashed form (its prefix); a malformed one still counts as hashed,
    // so it never falls back to a clear comparison.
    static bool isHashed(const QString &stored);

    // True when `password` matches `stored`: hashes are recomputed with their own salt and
    // iterations; a clear stored value is compared as it is (an empty one matches the empty
    // password, as it always has). Comparisons take the same time
    // whatever the first differing byte. A malformed hash matches nothing.
    static bool verify(const QString &password, const QString &stored);

    // Compares in time that depends only on the lengths.
    static bool equalBytes(const QByteArray &a, const QByteArray &b);
};

} // namespace qv::crypto
