/*
 * Exports PDF signing for files and for streams, with the same steps behind both. The PDF and the
 * certificate are read into memory, the credentials are decoded, and PdfSigner returns the whole
 * signed document or an empty array. Only then is the target touched: a file is replaced as a
 * whole, while a stream gets just the appended part. Exceptions end as QPdfNotSigned in guarded.
 */
#include "signing/pdf/qpdf.h"

#include "signing/common/credentials.h"
#include "signing/common/export.h"
#include "signing/common/streamio.h"
#include "signing/pdf/pdfsigner.h"

#include <QFile>
#include <QSaveFile>

namespace {

using qsign::CertificateFormat;

qsign::PdfSignatureInfo signatureInfo(const char16_t *fieldName, const char16_t *reason,
                                      const char16_t *location, const char16_t *signerName)
{
    return {qsign::fromArgument(fieldName), qsign::fromArgument(reason), qsign::fromArgument(location),
            qsign::fromArgument(signerName)};
}

// Only PKCS#12 and PEM carry the private key a signature needs.
bool credentialsFrom(const QByteArray &certificate, const char16_t *password, qsign::Credentials &credentials)
{
    const CertificateFormat format = qsign::detectCertificateFormat(certificate);
    if (format != CertificateFormat::Pkcs12 && format != CertificateFormat::Pem)
        return false;
    return qsign::loadCredentials(certificate, format, qsign::fromArgument(password), credentials);
}

bool readCertificateFile(const QString &path, QByteArray &data)
{
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return false;
    data = file.readAll();
    // readAll returns what it could read even after an error, so only the error state tells a
    // truncated certificate from a complete one.
    return file.error() == QFileDevice::NoError;
}

// The signed file replaces the original only once it is complete on disk.
bool replaceFile(const QString &path, const QByteArray &data)
{
    QSaveFile file(path);
    // If a step fails, commit is not reached and QSaveFile drops its temporary file, leaving the
    // original in place.
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size() && file.commit();
}

int32_t signFile(const QString &certificatePath, const char16_t *password, const QString &pdfPath,
                 const qsign::PdfSignatureInfo &info)
{
    QFile pdfFile(pdfPath);
    // ExistingOnly matters because ReadWrite alone would create a missing PDF. Asking for write
    // access here also reports a read-only file before any signing: that gives -1, whereas a wrong
    // password further down gives 0.
    if (pdfPath.isEmpty() || !pdfFile.open(QIODevice::ReadWrite | QIODevice::ExistingOnly))
        return QPdfFileError;
    const QByteArray pdf = pdfFile.readAll();
    QByteArray certificate;
    qsign::Credentials credentials;
    if (pdfFile.error() != QFileDevice::NoError || !readCertificateFile(certificatePath, certificate)
        || !credentialsFrom(certificate, password, credentials))
        return QPdfNotSigned;
    const QByteArray signedPdf = qsign::PdfSigner::sign(pdf, credentials, info);
    if (signedPdf.isEmpty() || !replaceFile(pdfPath, signedPdf))
        return QPdfNotSigned;
    return QPdfSigned;
}

int32_t signStream(const QStream *certificateStream, const char16_t *password, const QStream *pdfStream,
                   const qsign::PdfSignatureInfo &info)
{
    qsign::StreamSnapshot original;
    QByteArray certificate;
    qsign::Credentials credentials;
    // The PDF is taken from its first byte whatever its position, but the certificate from its
    // stream's current position. The certificate stream must have write, seek and size set too,
    // although only read is called on it.
    if (!qsign::snapshot(pdfStream, original) || !qsign::usableStream(certificateStream)
        || !qsign::readToEnd(certificateStream, certificate) || !credentialsFrom(certificate, password, credentials))
        return QPdfNotSigned;
    const QByteArray signedPdf = qsign::PdfSigner::sign(original.content, credentials, info);
    if (signedPdf.isEmpty())
        return QPdfNotSigned;
    // Only the update is written, after the untouched original bytes.
    const QByteArray update = signedPdf.mid(original.content.size());
    // PdfSigner returns only results that begin with the original and are longer, so the update is
    // never empty. For a PDF of 50000 bytes and a signed one of 64000, 14000 bytes go to offset
    // 50000.
    if (!qsign::writeAt(pdfStream, original.content.size(), update)) {
        // A failed write may have added part of the update; cutting at the old length removes it,
        // as the original bytes were not overwritten.
        if (pdfStream->setSize)
            pdfStream->setSize(pdfStream->context, original.content.size());
        return QPdfNotSigned;
    }
    return QPdfSigned;
}

// The exports have C linkage and may be called from C, so no exception may leave them.
template <typename Work>
int32_t guarded(Work work)
{
    try {
        return work();
    } catch (...) {
        return QPdfNotSigned;
    }
}

} // namespace

// The unnamed third text keeps its place so that the parameters match QSignFileFunction.
QSIGN_EXPORT int32_t QSignFile(const char16_t *certificatePath, const char16_t *password, const char16_t *,
                               const char16_t *pdfPath, const char16_t *fieldName, const char16_t *reason,
                               const char16_t *location, const char16_t *signerName)
{
    return guarded([&] {
        return signFile(qsign::fromArgument(certificatePath), password, qsign::fromArgument(pdfPath),
                        signatureInfo(fieldName, reason, location, signerName));
    });
}

QSIGN_EXPORT int32_t QSignFileStream(const QStream *certificate, const char16_t *password, const QStream *pdf,
                                     const char16_t *fieldName, const char16_t *reason, const char16_t *location,
                                     const char16_t *signerName)
{
    return guarded([&] {
        return signStream(certificate, password, pdf, signatureInfo(fieldName, reason, location, signerName));
    });
}
