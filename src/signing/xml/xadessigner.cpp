/*
 * Builds an enveloped XAdES signature inside an XML document and returns the signed text. The sign
 * method parses the input, loads the credentials, hangs an unsigned ds:Signature template under
 * the root, fills in the key information and the qualifying properties, and only then computes
 * digests and signature value. That order matters: the references cover the document, the key
 * information and the signed properties, so a later change to these parts breaks the signature.
 * Nodes are raw pointers into the one document tree, which the DocPtr in sign owns. Failures leave
 * through fail and require as a SigningError with a result code.
 */
#include "signing/xml/xadessigner.h"

#include "signing/common/credentials.h"
#include "signing/xml/qxades.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/valid.h>
#include <xmlsec/crypto.h>
#include <xmlsec/errors.h>
#include <xmlsec/keyinfo.h>
#include <xmlsec/keys.h>
#include <xmlsec/openssl/evp.h>
#include <xmlsec/openssl/x509.h>
#include <xmlsec/templates.h>
#include <xmlsec/transforms.h>
#include <xmlsec/xmldsig.h>
#include <xmlsec/xmlsec.h>
#include <xmlsec/xmltree.h>

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/sha.h>

#include <QDateTime>
#include <QRandomGenerator>

#include <memory>
#include <mutex>

namespace qsign {

namespace {

// The namespace carries a version but the reference type below does not; they are two separate
// identifiers and cannot be derived from each other.
const char kEtsiNs[] = "http://uri.etsi.org/01903/v1.3.2#";
const char kSignedPropertiesType[] = "http://uri.etsi.org/01903#SignedProperties";
// Names the algorithm that certificateDigest computes and that kPolicyHash is declared with, so it
// can't change without them. The references pick their digest separately, through
// xmlSecTransformSha1Id.
const char kSha1[] = "http://www.w3.org/2000/09/xmldsig#sha1";
const char kPolicyIdentifier[] =
    "http://www.facturae.es/politica_de_firma_formato_facturae/politica_de_firma_formato_facturae_v3_1.pdf";
const char kPolicyDescription[] = "Política de Firma FacturaE v3.1";
// Already in base64, so it goes into DigestValue as it stands. It belongs to the policy document
// named by kPolicyIdentifier: the two change together.
const char kPolicyHash[] = "Ohixl6upD6av8N7pEvDABhEL6hM=";
// Serves both as the Id of the KeyInfo element and, with "#" in front, as the URI of the reference
// that signs it.
const char kKeyInfoId[] = "Certificate1";
// Id of the reference to the whole document; DataObjectFormat points back to it as "#Ref1".
const char kDocumentReferenceId[] = "Ref1";

// The deleters let a throw from require at any step release the C objects. Freeing the document
// also frees every node linked into it, so nodes already in the tree must not be freed on their
// own.
struct DocFree { void operator()(xmlDoc *doc) const { xmlFreeDoc(doc); } };
struct KeyFree { void operator()(xmlSecKey *key) const { xmlSecKeyDestroy(key); } };
struct KeyInfoCtxFree { void operator()(xmlSecKeyInfoCtx *ctx) const { xmlSecKeyInfoCtxDestroy(ctx); } };
struct DSigCtxFree { void operator()(xmlSecDSigCtx *ctx) const { xmlSecDSigCtxDestroy(ctx); } };
struct BioFree { void operator()(BIO *bio) const { BIO_free(bio); } };
using DocPtr = std::unique_ptr<xmlDoc, DocFree>;
using KeyPtr = std::unique_ptr<xmlSecKey, KeyFree>;

[[noreturn]] void fail(int code)
{
    throw SigningError{code};
}

// Turns a null or negative result from the C libraries into an exception. It has a single code,
// QXadesSignError; parse and serialise call fail directly because they report input and output
// errors.
void require(bool condition)
{
    if (!condition)
        fail(QXadesSignError);
}

// Only the pointer type changes, not the bytes: libxml2 expects UTF-8, so the text must be in
// UTF-8 already.
const xmlChar *xml(const char *text)
{
    return reinterpret_cast<const xmlChar *>(text);
}

void setUpXmlSec()
{
    // Sets up the XML library before xmlsec, which is built on it.
    xmlInitParser();
    // The host may use the same libraries and have set them up already.
    if (xmlSecTransformIdsGet()->use == 0) {
        // An empty transform list means that nobody has initialised xmlsec yet. Error output is
        // switched off only in this branch, so a host that did its own set-up keeps its setting.
        require(xmlSecInit() >= 0 && xmlSecCheckVersion() == 1);
        xmlSecErrorsDefaultCallbackEnableOutput(0);
    }
    // The core library and its crypto back end are initialised separately. Looking for RSA-SHA1,
    // the method sign uses, tells whether a back end has registered its transforms, even when the
    // host set up only the core.
    if (xmlSecTransformIdListFindByHref(xmlSecTransformIdsGet(), xmlSecHrefRsaSha1,
                                        xmlSecTransformUsageSignatureMethod)
        == xmlSecTransformIdUnknown) {
        require(xmlSecCryptoAppInit(nullptr) >= 0 && xmlSecCryptoInit() >= 0);
    }
}

void ensureXmlSec()
{
    static std::once_flag once;
    // Concurrent first calls wait here until one has finished the set-up. If setUpXmlSec throws,
    // the flag stays unset and the next call tries again.
    std::call_once(once, setUpXmlSec);
}

DocPtr parse(const QByteArray &document)
{
    // The parser may not fetch anything from the network and prints no messages. Blank text
    // between elements is kept, since it is part of what gets digested.
    DocPtr doc(xmlReadMemory(document.constData(), int(document.size()), nullptr, nullptr,
                             XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    // Text that can't be parsed and a document without a root element both give QXadesInputError;
    // the signature needs a root to hang from.
    if (!doc || !xmlDocGetRootElement(doc.get()))
        fail(QXadesInputError);
    return doc;
}

xmlNodePtr addElement(xmlNodePtr parent, xmlNsPtr ns, const char *name, const QByteArray &text = {})
{
    // xmlNewTextChild escapes characters such as "&", which xmlNewChild would take as the start of
    // an entity; an issuer name may contain them. A null text, the default, creates an element
    // without content.
    xmlNodePtr node = xmlNewTextChild(parent, ns, xml(name), text.isNull() ? nullptr : xml(text.constData()));
    require(node != nullptr);
    return node;
}

// Expects the digest already in base64 and made with SHA-1, because the algorithm is written as a
// constant. DigestMethod goes before DigestValue, as the schema orders them.
void addDigest(xmlNodePtr parent, xmlNsPtr ds, const QByteArray &digestBase64)
{
    xmlNodePtr method = addElement(parent, ds, "DigestMethod");
    xmlSetProp(method, xml("Algorithm"), xml(kSha1));
    addElement(parent, ds, "DigestValue", digestBase64);
}

QByteArray certificateDigest(X509 *certificate)
{
    unsigned char *der = nullptr;
    // With a null output pointer, i2d_X509 allocates the buffer itself, and the caller has to
    // release it with OPENSSL_free.
    const int length = i2d_X509(certificate, &der);
    require(length > 0);
    unsigned char digest[SHA_DIGEST_LENGTH];
    SHA1(der, size_t(length), digest);
    OPENSSL_free(der);
    // The size is passed explicitly because a digest may contain zero bytes. The 20 bytes become
    // 28 base64 characters.
    return QByteArray(reinterpret_cast<const char *>(digest), sizeof digest).toBase64();
}

QByteArray issuerName(X509 *certificate)
{
    std::unique_ptr<BIO, BioFree> bio(BIO_new(BIO_s_mem()));
    // RFC 2253 form, but with UTF-8 characters kept as they are rather than escaped.
    require(X509_NAME_print_ex(bio.get(), X509_get_issuer_name(certificate), 0,
                               XN_FLAG_RFC2253 & ~ASN1_STRFLGS_ESC_MSB) >= 0);
    char *data = nullptr;
    // The pointer leads into the BIO's own memory and the text is not zero-terminated. It is
    // copied with its length before the BIO is freed on return.
    const long length = BIO_get_mem_data(bio.get(), &data);
    return QByteArray(data, qsizetype(length));
}

QByteArray serialNumber(X509 *certificate)
{
    // XML Signature wants the serial number in decimal, and it may exceed any built-in integer
    // type, hence the big number. Serial bytes 01 00 give "256".
    BIGNUM *number = ASN1_INTEGER_to_BN(X509_get_serialNumber(certificate), nullptr);
    require(number != nullptr);
    char *text = BN_bn2dec(number);
    BN_free(number);
    require(text != nullptr);
    const QByteArray serial(text);
    OPENSSL_free(text);
    return serial;
}

// The signed XAdES properties: signing time, certificate, policy, role and data format.
xmlNodePtr addQualifyingProperties(xmlNodePtr object, xmlNsPtr ds, const QByteArray &signatureId,
                                   const QByteArray &signedPropertiesId, X509 *certificate)
{
    // The element has to exist before the etsi prefix can be declared on it; until xmlSetNs it
    // carries the namespace inherited from its parent. The descendants then share this one
    // declaration.
    xmlNodePtr qualifying = xmlNewChild(object, nullptr, xml("QualifyingProperties"), nullptr);
    require(qualifying != nullptr);
    xmlNsPtr etsi = xmlNewNs(qualifying, xml(kEtsiNs), xml("etsi"));
    require(etsi != nullptr);
    xmlSetNs(qualifying, etsi);
    // Ties the properties to their signature, so the value must equal the Id given to the
    // Signature element. xmlSetProp copies the text, so the temporary may go at the end of the
    // statement.
    xmlSetProp(qualifying, xml("Target"), xml(QByteArray('#' + signatureId).constData()));

    xmlNodePtr signedProperties = addElement(qualifying, etsi, "SignedProperties");
    xmlSetProp(signedProperties, xml("Id"), xml(signedPropertiesId.constData()));
    // Children appear in the order of these calls, and the XAdES schema prescribes that sequence:
    // time, certificate, policy, role. Moving a block would make the output invalid against the
    // schema.
    xmlNodePtr signatureProperties = addElement(signedProperties, etsi, "SignedSignatureProperties");
    // UTC time with milliseconds, ending in "Z", as in 2026-01-15T09:30:05.123Z.
    addElement(signatureProperties, etsi, "SigningTime",
               QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toUtf8());

    xmlNodePtr cert = addElement(addElement(signatureProperties, etsi, "SigningCertificate"), etsi, "Cert");
    // Digest and issuer with serial number both identify the signing certificate, so the signature
    // covers which certificate was used. The digest elements take the ds namespace although their
    // parent is in etsi.
    addDigest(addElement(cert, etsi, "CertDigest"), ds, certificateDigest(certificate));
    xmlNodePtr issuerSerial = addElement(cert, etsi, "IssuerSerial");
    addElement(issuerSerial, ds, "X509IssuerName", issuerName(certificate));
    addElement(issuerSerial, ds, "X509SerialNumber", serialNumber(certificate));

    xmlNodePtr policy = addElement(addElement(signatureProperties, etsi, "SignaturePolicyIdentifier"), etsi,
                                   "SignaturePolicyId");
    xmlNodePtr policyId = addElement(policy, etsi, "SigPolicyId");
    addElement(policyId, etsi, "Identifier", kPolicyIdentifier);
    addElement(policyId, etsi, "Description", kPolicyDescription);
    addDigest(addElement(policy, etsi, "SigPolicyHash"), ds, kPolicyHash);

    xmlNodePtr roles = addElement(addElement(signatureProperties, etsi, "SignerRole"), etsi, "ClaimedRoles");
    addElement(roles, etsi, "ClaimedRole", "emisor");

    xmlNodePtr format = addElement(addElement(signedProperties, etsi, "SignedDataObjectProperties"), etsi,
                                   "DataObjectFormat");
    // Must match the Id of the document reference, since the description and MIME type below speak
    // of that reference.
    xmlSetProp(format, xml("ObjectReference"), xml(QByteArray(QByteArray("#") + kDocumentReferenceId).constData()));
    addElement(format, etsi, "Description", "Factura electrónica");
    addElement(format, etsi, "MimeType", "text/xml");
    // Returned so that sign can register its Id; this is the element that the third reference
    // digests.
    return signedProperties;
}

// References by "#Id" are resolved through the document's ID table; without a DTD it is empty.
void registerId(xmlDocPtr doc, xmlNodePtr node)
{
    xmlAttrPtr attribute = xmlHasProp(node, xml("Id"));
    require(attribute != nullptr);
    xmlChar *value = xmlNodeListGetString(doc, attribute->children, 1);
    require(value != nullptr);
    // The table entry is tied to the attribute. The value is only a temporary string from libxml2,
    // so it is released here with xmlFree.
    xmlAddID(nullptr, doc, value, attribute);
    xmlFree(value);
}

KeyPtr signingKey(Credentials &credentials)
{
    KeyPtr key(xmlSecKeyCreate());
    require(key != nullptr);
    // On success the key data takes over the private key, so the credentials must let go of it at
    // once or it would be freed twice. On failure they still own it. Afterwards credentials.key is
    // empty and can't be used for a second key.
    xmlSecKeyDataPtr value = xmlSecOpenSSLEvpKeyAdopt(credentials.key.get());
    require(value != nullptr);
    credentials.key.release();
    // Until this call succeeds nobody else owns the key data, so a failure has to destroy it by
    // hand. The X.509 data below follows the same pattern.
    if (xmlSecKeySetValue(key.get(), value) < 0) {
        xmlSecKeyDataDestroy(value);
        fail(QXadesSignError);
    }
    xmlSecKeyDataPtr x509 = xmlSecKeyDataCreate(xmlSecOpenSSLKeyDataX509Id);
    require(x509 != nullptr);
    if (xmlSecKeyAdoptData(key.get(), x509) < 0) {
        xmlSecKeyDataDestroy(x509);
        fail(QXadesSignError);
    }
    // Each call takes ownership of the certificate it receives, so each gets a duplicate of its
    // own. The credentials keep theirs.
    for (auto adopt : {xmlSecOpenSSLKeyDataX509AdoptKeyCert, xmlSecOpenSSLKeyDataX509AdoptCert}) {
        X509 *copy = X509_dup(credentials.certificate.get());
        require(copy != nullptr);
        if (adopt(x509, copy) < 0) {
            X509_free(copy);
            fail(QXadesSignError);
        }
    }
    return key;
}

// The key-information element is itself signed, so it must hold its final content before the
// references are digested; the signing context, which writes it only after the digests, is
// then kept away from it.
void writeKeyInfo(xmlNodePtr keyInfo, xmlSecKeyPtr key)
{
    std::unique_ptr<xmlSecKeyInfoCtx, KeyInfoCtxFree> ctx(xmlSecKeyInfoCtxCreate(nullptr));
    require(ctx != nullptr);
    // Write mode fills the empty KeyValue and X509Data elements that sign put into the template.
    // Asking for the public key type keeps the private part out of the document.
    ctx->mode = xmlSecKeyInfoModeWrite;
    ctx->keyReq.keyType = xmlSecKeyDataTypePublic;
    require(xmlSecKeyInfoNodeWrite(keyInfo, key, ctx.get()) >= 0);
}

QByteArray newSignatureId()
{
    // A random number in hexadecimal, so 255 would give "Signature-ff". The letters in front
    // matter too: an XML Id may not begin with a digit. The other Ids of the signature, except the
    // fixed ones, are derived from this.
    return "Signature-" + QByteArray::number(QRandomGenerator::global()->generate64(), 16);
}

QByteArray serialise(xmlDocPtr doc)
{
    xmlChar *buffer = nullptr;
    int size = 0;
    // Writes the tree without indenting it. Added white space would alter the signed content and
    // break the digests.
    xmlDocDumpMemoryEnc(doc, &buffer, &size, "UTF-8");
    if (!buffer)
        fail(QXadesOutputError);
    const QByteArray result(reinterpret_cast<const char *>(buffer), size);
    xmlFree(buffer);
    return result;
}

} // namespace

QByteArray XadesSigner::sign(const QByteArray &document, const QByteArray &certificate,
                             const QString &password)
{
    ensureXmlSec();
    DocPtr doc = parse(document);

    Credentials credentials;
    // Any failure to load gives the same code, so the caller can't tell a wrong password from an
    // unusable certificate.
    if (!loadCredentials(certificate, detectCertificateFormat(certificate), password, credentials))
        fail(QXadesSignError);

    const QByteArray signatureId = newSignatureId();
    xmlNodePtr signature = xmlSecTmplSignatureCreateNsPref(doc.get(), xmlSecTransformInclC14NId,
                                                           xmlSecTransformRsaSha1Id,
                                                           xml(signatureId.constData()), xml("ds"));
    require(signature != nullptr);
    // Until it is linked the template belongs to nobody and has to be freed here; from then on the
    // document owns it.
    if (!xmlAddChild(xmlDocGetRootElement(doc.get()), signature)) {
        xmlFreeNode(signature);
        fail(QXadesSignError);
    }
    xmlNodePtr signatureValue = xmlSecFindChild(signature, xmlSecNodeSignatureValue, xmlSecDSigNs);
    require(signatureValue != nullptr);
    xmlSetProp(signatureValue, xml("Id"), xml(QByteArray(signatureId + "-SignatureValue").constData()));

    // An empty URI means the whole document. The enveloped transform leaves the signature itself
    // out of that digest, which could otherwise never match once the signature value is written.
    xmlNodePtr documentReference = xmlSecTmplSignatureAddReference(signature, xmlSecTransformSha1Id,
                                                                   xml(kDocumentReferenceId), xml(""), nullptr);
    require(documentReference != nullptr);
    require(xmlSecTmplReferenceAddTransform(documentReference, xmlSecTransformEnvelopedId) != nullptr);
    const QByteArray keyInfoUri = QByteArray("#") + kKeyInfoId;
    require(xmlSecTmplSignatureAddReference(signature, xmlSecTransformSha1Id, nullptr,
                                            xml(keyInfoUri.constData()), nullptr) != nullptr);
    const QByteArray signedPropertiesId = signatureId + "-SignedProperties";
    const QByteArray signedPropertiesUri = '#' + signedPropertiesId;
    require(xmlSecTmplSignatureAddReference(signature, xmlSecTransformSha1Id, nullptr,
                                            xml(signedPropertiesUri.constData()), xml(kSignedPropertiesType))
            != nullptr);

    xmlNodePtr keyInfo = xmlSecTmplSignatureEnsureKeyInfo(signature, xml(kKeyInfoId));
    require(keyInfo != nullptr);
    // These empty elements choose what writeKeyInfo puts in: the bare public key and the
    // certificate.
    require(xmlSecTmplKeyInfoAddKeyValue(keyInfo) != nullptr);
    xmlNodePtr x509Data = xmlSecTmplKeyInfoAddX509Data(keyInfo);
    require(x509Data != nullptr && xmlSecTmplX509DataAddCertificate(x509Data) != nullptr);

    xmlNodePtr object = xmlSecTmplSignatureAddObject(
        signature, xml(QByteArray(signatureId + "-Object").constData()), nullptr, nullptr);
    require(object != nullptr);
    // The signature's own namespace is passed on so that the ds elements within the properties
    // reuse its declaration.
    xmlNodePtr signedProperties = addQualifyingProperties(object, signature->ns, signatureId, signedPropertiesId,
                                                          credentials.certificate.get());
    // Only these two are the target of a "#Id" reference, so the Ids of the Object and of
    // SignatureValue need no entry. This has to come before signing, when the references are
    // resolved.
    registerId(doc.get(), keyInfo);
    registerId(doc.get(), signedProperties);

    KeyPtr key = signingKey(credentials);
    writeKeyInfo(keyInfo, key.get());

    std::unique_ptr<xmlSecDSigCtx, DSigCtxFree> ctx(xmlSecDSigCtxCreate(nullptr));
    require(ctx != nullptr);
    // An empty list would allow every kind of key data. With key names as the only kind allowed,
    // and no KeyName in the template, the context has nothing to write into KeyInfo.
    require(xmlSecPtrListAdd(&ctx->keyInfoWriteCtx.enabledKeyData, const_cast<void *>(
                                 static_cast<const void *>(xmlSecKeyDataNameId))) >= 0);
    // The context destroys its signKey when it is freed, so the KeyPtr must give up the key.
    ctx->signKey = key.release();
    // The call can return without an error although the signature was not completed, hence the
    // test of the status as well.
    require(xmlSecDSigCtxSign(ctx.get(), signature) >= 0 && ctx->status == xmlSecDSigStatusSucceeded);
    return serialise(doc.get());
}

} // namespace qsign
