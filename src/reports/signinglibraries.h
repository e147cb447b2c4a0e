#pragma once

#include <QByteArray>
#include <QString>

namespace qv::reports {

// What a PDF signature needs from the configuration row.
struct PdfSignatureSettings
{
    QByteArray certificate; // PKCS#12 bytes
    QString password;
    QString field, reason, location, contact;
};

struct SignResult
{
    bool signedOk = false;
    QString error; // why not, in the user's language

    explicit operator bool() const { return signedOk; }
};

// The signing libraries, loaded for each call from the program's own folder (never the data
// folder, which the database can fill). The certificate reaches them as a stream from memory,
// so it never lies on disk; the document is signed in a temporary copy beside the output that
// replaces the output only once it is signed. The same path for input and output signs in place.
// A missing library or export, an unreadable input or a refused signature is an error the
// caller sees, and the output is then left as it was.
class SigningLibraries
{
public:
    explicit SigningLibraries(QString programFolder);

    SignResult signPdf(const QString &fileIn, const QString &fileOut, const PdfSignatureSettings &settings) const;
    SignResult signXml(const QString &fileIn, const QString &fileOut, const QByteArray &certificate,
                       const QString &password) const;

    static QString pdfLibraryName();
    static QString xmlLibraryName();

private:
    QString m_folder;
};

} // namespace qv::reports
