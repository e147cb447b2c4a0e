/*
 * Exports XML signing for files and for streams. Both read the document first and the certificate
 * second, let XadesSigner produce the signed document in memory, and write it last, so a failure
 * before that leaves the target's content unchanged. Helpers report trouble by throwing a
 * SigningError, whose code guarded turns into the export's result.
 */
#include "signing/xml/qxades.h"

#include "signing/common/credentials.h"
#include "signing/common/export.h"
#include "signing/common/streamio.h"
#include "signing/xml/xadessigner.h"

#include <QFile>
#include <QSaveFile>

#include <new>

namespace {

using qsign::SigningError;

// The caller chooses the code to throw, so the same failure gives -1 for the document and -2 for
// the certificate.
QByteArray readFile(const QString &path, int errorCode)
{
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        throw SigningError{errorCode};
    QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw SigningError{errorCode};
    return data;
}

// Written beside the target and renamed over it, so a failure never leaves a half-written
// output and, when input and output are one file, leaves the input as it was.
void writeFile(const QString &path, const QByteArray &data)
{
    QSaveFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit())
        throw SigningError{QXadesOutputError};
}

template <typename Work>
int32_t guarded(Work work)
{
    try {
        work();
        return QXadesOk;
    } catch (const SigningError &error) {
        return error.code;
    } catch (...) {
        return QXadesSignError;
    }
}

} // namespace

QSIGN_EXPORT int32_t QSignXML(const char16_t *certificatePath, const char16_t *password,
                              const char16_t *inputPath, const char16_t *outputPath)
{
    return guarded([&] {
        // With both files missing the result is QXadesInputError, because the document is read
        // first.
        const QByteArray document = readFile(qsign::fromArgument(inputPath), QXadesInputError);
        const QByteArray certificate = readFile(qsign::fromArgument(certificatePath), QXadesCertificateError);
        const QByteArray signedDocument = qsign::XadesSigner::sign(document, certificate,
                                                                   qsign::fromArgument(password));
        writeFile(qsign::fromArgument(outputPath), signedDocument);
    });
}

QSIGN_EXPORT int32_t QSignXMLStream(const QStream *certificate, const char16_t *password, const QStream *document)
{
    return guarded([&] {
        qsign::StreamSnapshot original;
        if (!qsign::snapshot(document, original))
            throw SigningError{QXadesInputError};
        QByteArray certificateData;
        if (!qsign::usableStream(certificate) || !qsign::readToEnd(certificate, certificateData))
            throw SigningError{QXadesCertificateError};
        // Signing starts at the position the stream was handed over at: at position 3 of 1003
        // bytes, the last 1000 are signed. The snapshot has ensured that the position lies within
        // the content.
        const QByteArray signedDocument = qsign::XadesSigner::sign(original.content.mid(original.position),
                                                                   certificateData, qsign::fromArgument(password));
        // The snapshot is kept until here because replaceContent needs it to put the old content
        // back when writing fails.
        if (!qsign::replaceContent(document, signedDocument, original))
            throw SigningError{QXadesOutputError};
    });
}
