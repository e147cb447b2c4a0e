#include "signing/pdf/pdfsigner.h"

#include <podofo/podofo.h>

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/err.h>

#include <QDateTime>
#include <QFile>
#include <QSet>
#include <QTemporaryFile>

#include <memory>
#include <mutex>

namespace qsign {

namespace {

using namespace PoDoFo;

// Bytes kept free in the file for the PKCS#7 object: the signer's certificate, the signed
// attributes and the signature value of a key of up to 8192 bits fit with room to spare.
constexpr size_t kReservedSignatureBytes = 12288;

struct BioFree { void operator()(BIO *bio) const { BIO_free(bio); } };
struct CmsFree { void operator()(CMS_ContentInfo *cms) const { CMS_ContentInfo_free(cms); } };

PdfString pdfText(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    return PdfString(reinterpret_cast<const pdf_utf8 *>(utf8.constData()));
}

QString commonName(X509 *certificate)
{
    char name[256] = {};
    if (X509_NAME_get_text_by_NID(X509_get_subject_name(certificate), NID_commonName, name, sizeof name) < 0)
        return {};
    return QString::fromUtf8(name);
}

// PDF date of the signing moment, in UTC.
PdfString signingTime()
{
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddHHmmss"));
    return PdfString((QStringLiteral("D:") + stamp + QStringLiteral("+00'00'")).toLatin1().constData());
}

// SHA-256: SHA-1 is no longer fit for new signatures (its collisions can be made). Signatures made
// earlier with SHA-1 stay as they are: a new one is appended and leaves their bytes untouched.
QByteArray detachedPkcs7(const QByteArray &content, const Credentials &credentials)
{
    std::unique_ptr<BIO, BioFree> input(BIO_new_mem_buf(content.constData(), int(content.size())));
    const unsigned flags = CMS_DETACHED | CMS_BINARY | CMS_PARTIAL | CMS_NOSMIMECAP;
    std::unique_ptr<CMS_ContentInfo, CmsFree> cms(CMS_sign(nullptr, nullptr, nullptr, nullptr, flags));
    if (!input || !cms
        || !CMS_add1_signer(cms.get(), credentials.certificate.get(), credentials.key.get(), EVP_sha256(), flags)
        || CMS_final(cms.get(), input.get(), nullptr, flags) != 1)
        return {};
    unsigned char *der = nullptr;
    const int length = i2d_CMS_ContentInfo(cms.get(), &der);
    if (length <= 0)
        return {};
    QByteArray result(reinterpret_cast<const char *>(der), length);
    OPENSSL_free(der);
    return result;
}

bool isDictionary(const PdfObject *object)
{
    return object && object->IsDictionary();
}

// The names of the form's top-level fields.
QSet<QString> fieldNames(PdfAcroForm *form)
{
    QSet<QString> names;
    PdfObject *formObject = form->GetObject();
    const PdfObject *fields = formObject->GetIndirectKey(PdfName("Fields"));
    if (!fields || !fields->IsArray())
        return names;
    for (const PdfObject &entry : fields->GetArray()) {
        const PdfObject *field = entry.IsReference() && formObject->GetOwner()
                                     ? formObject->GetOwner()->GetObject(entry.GetReference())
                                     : &entry;
        const PdfObject *name = isDictionary(field) ? field->GetDictionary().GetKey(PdfName("T")) : nullptr;
        if (name && name->IsString())
            names.insert(QString::fromStdString(name->GetString().GetStringUtf8()));
    }
    return names;
}

// A field name no other field of the form has: two fields of one name would be one field.
QString unusedFieldName(PdfAcroForm *form)
{
    const QSet<QString> taken = fieldNames(form);
    for (qsizetype number = taken.size() + 1;; ++number) {
        const QString name = QStringLiteral("Signature") + QString::number(number);
        if (!taken.contains(name))
            return name;
    }
}

void quietPodofo()
{
    static std::once_flag once;
    std::call_once(once, [] {
        PdfError::EnableLogging(false);
        PdfError::EnableDebug(false);
    });
}

void describe(PdfSignatureField &field, const QString &fieldName, const Credentials &credentials,
              const PdfSignatureInfo &info)
{
    field.SetFieldName(pdfText(fieldName));
    if (!info.reason.isEmpty())
        field.SetSignatureReason(pdfText(info.reason));
    if (!info.location.isEmpty())
        field.SetSignatureLocation(pdfText(info.location));
    PdfDictionary &signature = field.GetSignatureObject()->GetDictionary();
    signature.AddKey(PdfName("Filter"), PdfName("Adobe.PPKMS"));
    signature.AddKey(PdfName("SubFilter"), PdfName("adbe.pkcs7.detached"));
    signature.AddKey(PdfName("M"), signingTime());
    const QString signer = info.signerName.isEmpty() ? commonName(credentials.certificate.get()) : info.signerName;
    if (!signer.isEmpty())
        signature.AddKey(PdfName("Name"), pdfText(signer));
}

// The document layer trusts the page tree and the form dictionary it finds; a damaged one must be
// turned away here, before it is dereferenced.
bool hasSoundStructure(PdfMemDocument &document, PdfPage *&firstPage)
{
    firstPage = document.GetPageCount() > 0 ? document.GetPage(0) : nullptr;
    if (!firstPage || !isDictionary(firstPage->GetObject()))
        return false;
    const PdfObject *page = firstPage->GetObject();
    if (page->GetDictionary().HasKey(PdfName("Annots"))) {
        const PdfObject *annotations = page->GetIndirectKey(PdfName("Annots"));
        if (!annotations || !annotations->IsArray())
            return false;
    }
    const PdfObject *catalog = document.GetCatalog();
    if (!isDictionary(catalog))
        return false;
    if (catalog->GetDictionary().HasKey(PdfName("AcroForm"))) {
        const PdfObject *form = catalog->GetIndirectKey(PdfName("AcroForm"));
        if (!isDictionary(form))
            return false;
        // The field list may be an object of its own; a reference to nothing is no list.
        if (form->GetDictionary().HasKey(PdfName("Fields"))) {
            const PdfObject *fields = form->GetIndirectKey(PdfName("Fields"));
            if (!fields || !fields->IsArray())
                return false;
        }
    }
    return true;
}

QByteArray signDocument(const QByteArray &pdf, const Credentials &credentials, const PdfSignatureInfo &info)
{
    PdfMemDocument document;
    document.LoadFromBuffer(pdf.constData(), long(pdf.size()), true);
    PdfPage *firstPage = nullptr;
    if (document.GetEncrypted() || !hasSoundStructure(document, firstPage))
        return {};

    PdfAcroForm *form = document.GetAcroForm(true, ePdfAcroFormDefaultAppearance_None);
    PdfDictionary &formDictionary = form->GetObject()->GetDictionary();
    // Signatures exist, and the file is to be changed by appending only.
    formDictionary.AddKey(PdfName("SigFlags"), PdfObject(pdf_int64(3)));
    // The new field is added to the form's list, which the document layer takes only as an
    // array held in the form itself: a list kept in an object of its own is copied into the
    // form, which the update writes again anyway.
    if (const PdfObject *fields = formDictionary.GetKey(PdfName("Fields")); fields && fields->IsReference()) {
        const PdfArray list = form->GetObject()->GetIndirectKey(PdfName("Fields"))->GetArray();
        formDictionary.AddKey(PdfName("Fields"), PdfObject(list));
    }

    // The signing device reads back what it wrote; of podofo's devices only files allow that.
    QTemporaryFile scratch;
    if (!scratch.open())
        return {};
    const QByteArray scratchPath = QFile::encodeName(scratch.fileName());
    PdfOutputDevice output(scratchPath.constData(), true);
    PdfSignOutputDevice signedOutput(&output);
    signedOutput.SetSignatureSize(kReservedSignatureBytes);

    const QString fieldName = info.fieldName.isEmpty() ? unusedFieldName(form) : info.fieldName;
    // A field with an empty rectangle: the signature has no appearance on the page.
    PdfSignatureField field(firstPage, PdfRect(0, 0, 0, 0), &document);
    field.SetSignature(*signedOutput.GetSignatureBeacon());
    describe(field, fieldName, credentials, info);

    document.WriteUpdate(&signedOutput, true);
    if (!signedOutput.HasSignaturePosition())
        return {};
    signedOutput.AdjustByteRange();
    signedOutput.Seek(0);
    QByteArray signedBytes;
    char chunk[65536];
    while (const size_t count = signedOutput.ReadForSignature(chunk, sizeof chunk))
        signedBytes.append(chunk, qsizetype(count));
    const QByteArray pkcs7 = detachedPkcs7(signedBytes, credentials);
    if (pkcs7.isEmpty() || size_t(pkcs7.size()) > kReservedSignatureBytes)
        return {};
    signedOutput.SetSignature(PdfData(pkcs7.constData(), size_t(pkcs7.size())));
    signedOutput.Flush();
    output.Flush();
    return scratch.readAll();
}

} // namespace

QByteArray PdfSigner::sign(const QByteArray &pdf, const Credentials &credentials, const PdfSignatureInfo &info)
{
    quietPodofo();
    QByteArray result;
    try {
        result = signDocument(pdf, credentials, info);
    } catch (...) {
        result.clear();
    }
    ERR_clear_error();
    // The update is appended: anything that rewrote the original bytes is not a signature of it.
    if (result.size() <= pdf.size() || !result.startsWith(pdf))
        return {};
    return result;
}

} // namespace qsign
