/*
 * Turns the bytes of a certificate file into a private key and the certificate that matches it.
 * The format found by detectCertificateFormat goes back in through loadCredentials, which passes
 * the bytes to the PKCS#12 or the PEM loader. Those loaders may leave the credentials half filled;
 * loadCredentials makes the final check of the pair and empties both members on failure. The
 * OpenSSL providers are set up before decoding, and the thread's OpenSSL error queue is cleared
 * before the result is returned.
 */
#include "signing/common/credentials.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/pkcs7.h>
#include <openssl/provider.h>

#include <mutex>

namespace qsign {

namespace {

struct BioFree { void operator()(BIO *bio) const { BIO_free(bio); } };
using BioPtr = std::unique_ptr<BIO, BioFree>;

// The BIO reads directly from the array without copying it, so data must outlive the returned
// pointer.
BioPtr memoryBio(const QByteArray &data)
{
    return BioPtr(BIO_new_mem_buf(data.constData(), int(data.size())));
}

template <typename T, T *(*D2i)(T **, const unsigned char **, long), void (*Free)(T *)>
bool decodesAs(const QByteArray &data)
{
    auto bytes = reinterpret_cast<const unsigned char *>(data.constData());
    T *object = D2i(nullptr, &bytes, long(data.size()));
    if (!object)
        return false;
    Free(object);
    return true;
}

// Passes the password to PEM's decryption; the callback's buffer is OpenSSL's own.
int pemPassword(char *buffer, int size, int, void *userData)
{
    const auto *password = static_cast<const QByteArray *>(userData);
    // The returned count tells OpenSSL the password's length, so no terminator is copied: 8 bytes
    // in a 1024-byte buffer return 8.
    const int length = int(qMin<qsizetype>(password->size(), size));
    memcpy(buffer, password->constData(), size_t(length));
    return length;
}

bool loadPkcs12(const QByteArray &data, const QByteArray &password, Credentials &credentials)
{
    auto bytes = reinterpret_cast<const unsigned char *>(data.constData());
    std::unique_ptr<PKCS12, decltype(&PKCS12_free)> p12(d2i_PKCS12(nullptr, &bytes, long(data.size())),
                                                        &PKCS12_free);
    if (!p12)
        return false;
    EVP_PKEY *key = nullptr;
    X509 *cert = nullptr;
    // An empty password may have been stored as no password at all.
    if (!PKCS12_parse(p12.get(), password.constData(), &key, &cert, nullptr)
        && !(password.isEmpty() && PKCS12_parse(p12.get(), nullptr, &key, &cert, nullptr)))
        return false;
    // PKCS12_parse hands both objects over to the caller. Either can be null when the container
    // lacks it, which loadCredentials checks.
    credentials.key.reset(key);
    credentials.certificate.reset(cert);
    return true;
}

bool loadPem(const QByteArray &data, const QByteArray &password, Credentials &credentials)
{
    auto keyBio = memoryBio(data);
    credentials.key.reset(PEM_read_bio_PrivateKey(keyBio.get(), nullptr, pemPassword,
                                                  const_cast<QByteArray *>(&password)));
    if (!credentials.key)
        return false;
    // The file may carry the chain as well: take the certificate that goes with the key.
    auto certBio = memoryBio(data);
    // The second BIO starts at the first byte again, because reading the key moved the first one
    // past any certificates stored ahead of it.
    while (X509 *cert = PEM_read_bio_X509(certBio.get(), nullptr, nullptr, nullptr)) {
        // Owns the certificate at once, so one that does not match is freed before the next is
        // read.
        X509Ptr candidate(cert);
        if (X509_check_private_key(cert, credentials.key.get()) == 1) {
            credentials.certificate = std::move(candidate);
            return true;
        }
    }
    return false;
}

} // namespace

void ensureLegacyCiphers()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // Loading one provider by hand stops OpenSSL from loading the default one by itself.
        OSSL_PROVIDER_load(nullptr, "default");
        OSSL_PROVIDER_load(nullptr, "legacy");
        // A provider that could not be loaded is tolerated, and the errors it queued must not be
        // taken for those of a later call.
        ERR_clear_error();
    });
}

CertificateFormat detectCertificateFormat(const QByteArray &data)
{
    if (data.contains("-----BEGIN ")) {
        // A PKCS7 block counts as Pkcs7 only without a key beside it: together with "-----BEGIN
        // RSA PRIVATE KEY-----" the data is reported as Pem.
        if (data.contains("-----BEGIN PKCS7-----") && !data.contains("PRIVATE KEY-----"))
            return CertificateFormat::Pkcs7;
        return CertificateFormat::Pem;
    }
    if (decodesAs<PKCS12, d2i_PKCS12, PKCS12_free>(data))
        return CertificateFormat::Pkcs12;
    if (decodesAs<X509, d2i_X509, X509_free>(data))
        return CertificateFormat::Der;
    if (decodesAs<PKCS7, d2i_PKCS7, PKCS7_free>(data))
        return CertificateFormat::Pkcs7;
    return CertificateFormat::Unknown;
}

bool loadCredentials(const QByteArray &data, CertificateFormat format, const QString &password,
                     Credentials &credentials)
{
    ensureLegacyCiphers();
    QByteArray secret = password.toUtf8();
    bool loaded = false;
    if (format == CertificateFormat::Pkcs12)
        loaded = loadPkcs12(data, secret, credentials);
    else if (format == CertificateFormat::Pem)
        loaded = loadPem(data, secret, credentials);
    // Overwrites the UTF-8 copy of the password on success and failure alike, before its memory is
    // released.
    secret.fill('\0');
    ERR_clear_error();
    loaded = loaded && credentials.key && credentials.certificate
             && X509_check_private_key(credentials.certificate.get(), credentials.key.get()) == 1;
    if (!loaded) {
        credentials.key.reset();
        credentials.certificate.reset();
    }
    // Needed a second time, since a failed key check queues errors of its own.
    ERR_clear_error();
    return loaded;
}

QString fromArgument(const char16_t *text)
{
    return text ? QString::fromUtf16(text) : QString();
}

} // namespace qsign
