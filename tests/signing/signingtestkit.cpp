/*
 * Runs command-line tools, moves whole files in and out of byte arrays, generates throwaway
 * certificates and presents a memory buffer as a QStream. The certificate set is built by a chain
 * of openssl calls, which all go through the same tool runner and report failure by exit code. The
 * stream adapter routes C-style callbacks through an opaque context pointer to one QBuffer, so
 * reads, writes and seeks share a single position.
 */
#include "signingtestkit.h"

#include <QFile>
#include <QProcess>

namespace qv::test {

ToolRun runTool(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    ToolRun run;
    // A tool that can't start within 10 seconds or finish within 120 is killed and reaped.
    // exitCode then keeps its default of -1, so a check against 0 fails.
    if (!process.waitForStarted(10000) || !process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        run.output = "did not finish: " + program.toUtf8();
        return run;
    }
    run.output = process.readAll();
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return run;
}

std::u16string utf16(const QString &text)
{
    // size() leaves out the terminator, which the std::u16string supplies itself.
    return std::u16string(reinterpret_cast<const char16_t *>(text.utf16()), size_t(text.size()));
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeAll(const QString &path, const QByteArray &data)
{
    QFile file(path);
    // A short write counts as failure.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
}

bool TestCertificates::openssl(const QStringList &arguments)
{
    const ToolRun run = runTool(QStringLiteral(OPENSSL_TOOL), arguments);
    if (run.exitCode != 0)
        qWarning("openssl %s: %s", qPrintable(arguments.join(u' ')), run.output.constData());
    return run.exitCode == 0;
}

bool TestCertificates::create()
{
    const QString pass = QStringLiteral("pass:") + QString::fromUtf8(password);
    // The && chain stops at the first failing step, and the order matters: key.pem and cert.pem
    // come first because the later steps read them, and enckey.pem must exist before it is joined
    // into signer.pem.
    return m_dir.isValid()
           && openssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", path("key.pem"), "-out", pem(),
                       "-days", "30", "-utf8", "-subj", QStringLiteral("/CN=Firmante de Pruebas/O=Quorvel Pruebas/C=ES")})
           && openssl({"pkey", "-in", path("key.pem"), "-aes256", "-passout", pass, "-out", path("enckey.pem")})
           && writeAll(pemWithKey(), readAll(path("enckey.pem")) + readAll(pem()))
           && openssl({"pkcs12", "-export", "-inkey", path("key.pem"), "-in", pem(), "-out", pkcs12(), "-passout", pass})
           && openssl({"pkcs12", "-export", "-legacy", "-inkey", path("key.pem"), "-in", pem(), "-out",
                       legacyPkcs12(), "-passout", pass})
           && openssl({"x509", "-in", pem(), "-outform", "DER", "-out", der()})
           && openssl({"crl2pkcs7", "-nocrl", "-certfile", pem(), "-outform", "DER", "-out", pkcs7()});
}

namespace {

QBuffer *bufferOf(void *context)
{
    return static_cast<QBuffer *>(context);
}

} // namespace

MemoryStream::MemoryStream(const QByteArray &content, qint64 position, bool resizable)
    : m_data(content), m_buffer(&m_data)
{
    m_buffer.open(QIODevice::ReadWrite);
    m_buffer.seek(position);
    // The context points into this object, so the stream is usable only while the MemoryStream
    // lives.
    m_stream.context = &m_buffer;
    m_stream.read = [](void *context, void *data, int64_t size) -> int64_t {
        return bufferOf(context)->read(static_cast<char *>(data), size);
    };
    m_stream.write = [](void *context, const void *data, int64_t size) -> int64_t {
        return bufferOf(context)->write(static_cast<const char *>(data), size);
    };
    m_stream.seek = [](void *context, int64_t offset, int origin) -> int64_t {
        QBuffer *buffer = bufferOf(context);
        // An origin other than begin or current counts from the end: offset -10 in a 100-byte
        // buffer lands on 90.
        const qint64 base = origin == QStreamBegin ? 0 : origin == QStreamCurrent ? buffer->pos() : buffer->size();
        return buffer->seek(base + offset) ? buffer->pos() : -1;
    };
    m_stream.size = [](void *context) -> int64_t { return bufferOf(context)->size(); };
    // A null setSize is how a stream that can't be resized is presented.
    m_stream.setSize = nullptr;
    if (resizable) {
        m_stream.setSize = [](void *context, int64_t size) -> int {
            bufferOf(context)->buffer().resize(size);
            return 0;
        };
    }
}

} // namespace qv::test
