#pragma once

#include <QByteArray>
#include <QString>

namespace qsign {

// A failed signature, carrying the export's result code.
struct SigningError {
    int code;
};

// Adds the enveloped XAdES-EPES signature of the invoice format to an XML document.
class XadesSigner
{
public:
    // Signs the document with the certificate (PKCS#12 or PEM with its key) and returns the
    // signed document serialised as UTF-8. Throws SigningError.
    static QByteArray sign(const QByteArray &document, const QByteArray &certificate,
                           const QString &password);
};

} // namespace qsign
