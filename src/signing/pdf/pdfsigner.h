#pragma once

#include "signing/common/credentials.h"

#include <QByteArray>
#include <QString>

namespace qsign {

// What the signature dictionary and its field say about the signature.
struct PdfSignatureInfo {
    QString fieldName;
    QString reason;
    QString location;
    QString signerName;
};

// Adds an invisible approval signature (PKCS#7 detached, SHA-256) to a PDF as an incremental update.
class PdfSigner
{
public:
    // Returns the signed document, whose first bytes are the unchanged original, or an empty
    // array when the document is encrypted, unreadable or cannot be signed.
    static QByteArray sign(const QByteArray &pdf, const Credentials &credentials, const PdfSignatureInfo &info);
};

} // namespace qsign
