/*
 * Signs a PDF or an XML file with a native library that is looked up in the program folder at the
 * moment of the call. Both public methods take the same path: refuse an empty certificate, resolve
 * the exported function, wrap the certificate bytes in a stream and pass signCopy a lambda that
 * does the signing. signCopy owns the file work, and the lambda answers with an empty string for
 * success or the message to show. The library sees files and memory alike through the callbacks of
 * DeviceStream, so it never gets a path.
 */
#include "reports/signinglibraries.h"

#include "platform/i18n/translate.h"
#include "signing/common/qstream.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>
#include <QTemporaryFile>

#include <cstdint>
#include <functional>

namespace qv::reports {

namespace {

using SignPdfStream = std::int32_t (*)(const QStream *, const char16_t *, const QStream *, const char16_t *,
                                       const char16_t *, const char16_t *, const char16_t *);
using SignXmlStream = std::int32_t (*)(const QStream *, const char16_t *, const QStream *);

// A QStream over a Qt device the caller keeps open for the call.
class DeviceStream
{
public:
    // The callbacks get back to the device through `context`, which holds this object's own
    // address. A copied or moved DeviceStream would still point at the first one, so it must stay
    // where it was built while its stream is in use. The lambdas capture nothing, which lets them
    // convert to plain function pointers.
    explicit DeviceStream(QIODevice &device) : m_device(device)
    {
        m_stream.context = this;
        m_stream.read = [](void *c, void *buffer, int64_t size) -> int64_t {
            return static_cast<DeviceStream *>(c)->m_device.read(static_cast<char *>(buffer), size);
        };
        m_stream.write = [](void *c, const void *data, int64_t size) -> int64_t {
            return static_cast<DeviceStream *>(c)->m_device.write(static_cast<const char *>(data), size);
        };
        // An origin that is neither current nor end counts from the start. With a size of 100,
        // offset -10 from the end goes to 90, while offset -101 gives -1 and is refused before the
        // device is moved.
        m_stream.seek = [](void *c, int64_t offset, int origin) -> int64_t {
            QIODevice &d = static_cast<DeviceStream *>(c)->m_device;
            const qint64 base = origin == QStreamCurrent ? d.pos() : origin == QStreamEnd ? d.size() : 0;
            return base + offset >= 0 && d.seek(base + offset) ? d.pos() : -1;
        };
        m_stream.size = [](void *c) -> int64_t { return static_cast<DeviceStream *>(c)->m_device.size(); };
        // Only a file can be resized. For the certificate's QBuffer the cast gives null and the
        // callback answers -1.
        m_stream.setSize = [](void *c, int64_t size) -> int {
            auto *file = qobject_cast<QFileDevice *>(&static_cast<DeviceStream *>(c)->m_device);
            return file && file->resize(size) ? 0 : -1;
        };
    }
    const QStream *stream() const { return &m_stream; }

private:
    QIODevice &m_device;
    QStream m_stream{};
};

// The pointer leads into the string's own zero-terminated buffer, so the string must outlive the
// library call and stay unchanged during it. The callers pass strings that their own caller holds.
const char16_t *u16(const QString &text)
{
    return reinterpret_cast<const char16_t *>(text.utf16());
}

SignResult failure(const QString &message)
{
    return SignResult{false, message};
}

// Copies the input to a temporary file beside the output, lets `sign` work on it and renames it
// over the output when it succeeded.
SignResult signCopy(const QString &fileIn, const QString &fileOut, const std::function<QString(QFile &)> &sign)
{
    // The input is read whole and closed before anything is written, which is what allows fileIn
    // and fileOut to be the same path.
    QFile input(fileIn);
    if (!input.open(QIODevice::ReadOnly))
        return failure(i18n::tr("No se puede leer el archivo %1: %2").arg(fileIn, input.errorString()));
    const QByteArray content = input.readAll();
    input.close();
    // The temporary file is made in the output's folder, so the final rename stays within one
    // directory and does not have to move data between file systems.
    QTemporaryFile work(QFileInfo(fileOut).absoluteDir().filePath(QStringLiteral(".firma-XXXXXX")));
    // The copy is flushed and rewound so that the library starts at byte 0 with the full content
    // on file. A short write counts as a failure too.
    if (!work.open() || work.write(content) != content.size() || !work.flush() || !work.seek(0))
        return failure(i18n::tr("No se puede escribir el archivo %1: %2").arg(fileOut, work.errorString()));
    const QString error = sign(work);
    if (!error.isEmpty())
        return failure(error);
    work.close();
    // QFile::rename does not overwrite an existing file, so the old output has to go first. This
    // point is reached only after `sign` reported success.
    QFile::remove(fileOut);
    if (!work.rename(fileOut))
        return failure(i18n::tr("No se puede escribir el archivo %1: %2").arg(fileOut, work.errorString()));
    // Auto-removal is switched off only after the rename. On each earlier return the destructor of
    // `work` deletes the temporary file.
    work.setAutoRemove(false);
    return SignResult{true, {}};
}

} // namespace

SigningLibraries::SigningLibraries(QString programFolder) : m_folder(std::move(programFolder)) {}

QString SigningLibraries::pdfLibraryName()
{
    return QStringLiteral("libqPDF.so");
}

QString SigningLibraries::xmlLibraryName()
{
    return QStringLiteral("libqXades.so");
}

SignResult SigningLibraries::signPdf(const QString &fileIn, const QString &fileOut,
                                     const PdfSignatureSettings &settings) const
{
    if (settings.certificate.isEmpty())
        return failure(i18n::tr("No hay un certificado configurado para firmar."));
    QLibrary library(QDir(m_folder).filePath(pdfLibraryName()));
    // resolve() loads the library if needed and gives null both when the file cannot be loaded and
    // when it lacks the export, hence one message for the two cases.
    const auto sign = reinterpret_cast<SignPdfStream>(library.resolve("QSignFileStream"));
    if (!sign)
        return failure(i18n::tr("No se encuentra la biblioteca de firma %1.").arg(pdfLibraryName()));
    // QBuffer wants a pointer to a modifiable QByteArray and `settings` is const, so it works on a
    // local copy that lives until the method returns.
    QByteArray certificate = settings.certificate;
    QBuffer certificateBuffer(&certificate);
    certificateBuffer.open(QIODevice::ReadOnly);
    const DeviceStream certificateStream(certificateBuffer);
    // The lambda runs inside signCopy, before this method goes on, so capturing the locals by
    // reference holds.
    const SignResult result = signCopy(fileIn, fileOut, [&](QFile &pdf) {
        const DeviceStream pdfStream(pdf);
        const std::int32_t r = sign(certificateStream.stream(), u16(settings.password), pdfStream.stream(),
                                    u16(settings.field), u16(settings.reason), u16(settings.location),
                                    u16(settings.contact));
        // This export reports success as 1, unlike the XML one, where 0 is success. The two checks
        // must not be merged.
        return r == 1 ? QString()
                      : i18n::tr("No se pudo firmar el PDF: compruebe el certificado y su contraseña.");
    });
    // Unloading makes `sign` a dangling pointer, so it comes after signCopy, the last place that
    // calls it.
    library.unload();
    return result;
}

SignResult SigningLibraries::signXml(const QString &fileIn, const QString &fileOut, const QByteArray &certificate,
                                     const QString &password) const
{
    if (certificate.isEmpty())
        return failure(i18n::tr("No hay un certificado configurado para firmar."));
    QLibrary library(QDir(m_folder).filePath(xmlLibraryName()));
    const auto sign = reinterpret_cast<SignXmlStream>(library.resolve("QSignXMLStream"));
    if (!sign)
        return failure(i18n::tr("No se encuentra la biblioteca de firma %1.").arg(xmlLibraryName()));
    // Same arrangement as in signPdf: a modifiable copy for the buffer, kept alive for the whole
    // call.
    QByteArray bytes = certificate;
    QBuffer certificateBuffer(&bytes);
    certificateBuffer.open(QIODevice::ReadOnly);
    const DeviceStream certificateStream(certificateBuffer);
    const SignResult result = signCopy(fileIn, fileOut, [&](QFile &xml) {
        const DeviceStream xmlStream(xml);
        const std::int32_t r = sign(certificateStream.stream(), u16(password), xmlStream.stream());
        // 0 is success and gives the empty string signCopy expects; -1 gets its own message about
        // the document, and other codes are reported as a certificate or password problem.
        switch (r) {
        case 0:
            return QString();
        case -1:
            return i18n::tr("No se pudo firmar el XML: el documento no es XML válido.");
        default:
            return i18n::tr("No se pudo firmar el XML: compruebe el certificado y su contraseña.");
        }
    });
    library.unload();
    return result;
}

} // namespace qv::reports
