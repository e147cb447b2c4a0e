#pragma once

#include "signing/common/qstream.h"

#include <QBuffer>
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace qv::test {

// Result of a tool run.
struct ToolRun {
    int exitCode = -1;
    QByteArray output; // stdout and stderr together
};

ToolRun runTool(const QString &program, const QStringList &arguments);

// A zero-terminated UTF-16 copy of a text, as the exports take it.
std::u16string utf16(const QString &text);

QByteArray readAll(const QString &path);
bool writeAll(const QString &path, const QByteArray &data);

// Certificates made with openssl in a temporary folder: one RSA key and its self-signed
// certificate in every encoding the libraries meet.
class TestCertificates
{
public:
    static constexpr const char *password = "s3creto-Ñ";

    bool create();
    QString folder() const { return m_dir.path(); }
    QString pem() const { return path("cert.pem"); }           // certificate only
    QString pemWithKey() const { return path("signer.pem"); }  // encrypted key + certificate
    QString pkcs12() const { return path("signer.p12"); }
    QString legacyPkcs12() const { return path("legacy.p12"); } // RC2/3DES, as older tools write
    QString der() const { return path("cert.der"); }
    QString pkcs7() const { return path("cert.p7b"); }
    QString path(const QString &name) const { return m_dir.filePath(name); }

private:
    bool openssl(const QStringList &arguments);
    QTemporaryDir m_dir;
};

// A QStream over an in-memory buffer, standing in for the caller's stream.
class MemoryStream
{
public:
    explicit MemoryStream(const QByteArray &content, qint64 position = 0, bool resizable = true);
    const QStream *stream() const { return &m_stream; }
    QByteArray content() const { return m_buffer.data(); }
    qint64 position() const { return m_buffer.pos(); }

private:
    QByteArray m_data;
    QBuffer m_buffer;
    QStream m_stream;
};

} // namespace qv::test
