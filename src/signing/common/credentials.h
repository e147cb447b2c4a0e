#pragma once

#include <QByteArray>
#include <QString>

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>

namespace qsign {

enum class CertificateFormat { Unknown, Der, Pem, Pkcs12, Pkcs7 };

struct EvpKeyFree { void operator()(EVP_PKEY *key) const { EVP_PKEY_free(key); } };
struct X509Free { void operator()(X509 *cert) const { X509_free(cert); } };
using EvpKeyPtr = std::unique_ptr<EVP_PKEY, EvpKeyFree>;
using X509Ptr = std::unique_ptr<X509, X509Free>;

// A signing key with the certificate that carries its public half.
struct Credentials {
    EvpKeyPtr key;
    X509Ptr certificate;
};

// Makes the older PKCS#12 encryptions (RC2, 3DES) available; harmless when done before.
void ensureLegacyCiphers();

// Tells the certificate encodings apart by their content.
CertificateFormat detectCertificateFormat(const QByteArray &data);

// Loads key and certificate from PKCS#12 or PEM with the password; false when either is
// missing, the password is wrong or the key does not belong to the certificate.
bool loadCredentials(const QByteArray &data, CertificateFormat format, const QString &password,
                     Credentials &credentials);

// A UTF-16 text argument of the exports; null reads as empty.
QString fromArgument(const char16_t *text);

} // namespace qsign
