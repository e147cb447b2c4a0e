/*
 * Loads the signing library at run time and drives its two entry points, one taking file paths and
 * one taking streams, with certificates created for the run. Signed results go to the external
 * xmlsec1 tool, so a signature is judged from outside the library, while other checks read the XML
 * itself. initTestCase() must succeed first, because it fills the certificates, the folder and the
 * function pointers that the other tests share. File names in that folder are reused between tests
 * and rows, so inputs are written anew before signing and stale outputs are removed where they
 * could hide a failure.
 */
#include "signing/xml/qxades.h"
#include "signingtestkit.h"

#include <QDateTime>
#include <QFile>
#include <QLibrary>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QXmlStreamReader>
#include <QtTest>

using namespace qv::test;

namespace {

// The accented letters reveal a wrong decoding: "ó" is one byte in ISO-8859-1 but two in UTF-8.
// The text must stay within ISO-8859-1, since one test row encodes it that way.
const QString kInvoiceText = QStringLiteral("Camión año, señal de 1.210,00 EUR");

// The encoding name goes into both the XML declaration and the encoder, so the two agree. Apart
// from "UTF-16", it must be a name that encodingForName() knows, because the result is
// dereferenced without a check.
QByteArray invoice(const char *encoding = "UTF-8")
{
    const QString text = QStringLiteral("<?xml version=\"1.0\" encoding=\"%1\"?>\n"
                                        "<fe:Facturae xmlns:fe=\"http://www.facturae.es/Facturae/2014/v3.2.1/Facturae\">\n"
                                        "  <FileHeader><SchemaVersion>3.2.1</SchemaVersion></FileHeader>\n"
                                        "  <Invoices><Invoice><Concepto>%2</Concepto></Invoice></Invoices>\n"
                                        "</fe:Facturae>\n")
                             .arg(QString::fromLatin1(encoding), kInvoiceText);
    // UTF-16 is handled apart because its name does not fix a byte order: the bytes are written
    // little-endian with a byte order mark that tells the reader so.
    const bool utf16 = qstrcmp(encoding, "UTF-16") == 0;
    QStringEncoder encoder(utf16 ? QStringConverter::Utf16LE : *QStringConverter::encodingForName(encoding),
                           utf16 ? QStringConverter::Flag::WriteBom : QStringConverter::Flag::Default);
    return encoder.encode(text);
}

// A document whose UTF-8 form, even signed, is shorter than itself.
QByteArray longUtf16Invoice()
{
    QByteArray document = invoice("UTF-16");
    // This second encoder writes no byte order mark, as one is valid only at the very start of the
    // document.
    QStringEncoder encoder(QStringConverter::Utf16LE);
    // The filler goes after the root's end tag, where XML still allows comments. Each one is 17
    // characters, 34 bytes here but 17 in UTF-8, so 1000 of them leave 17,000 bytes of slack for
    // the signature to fit in.
    for (int i = 0; i < 1000; ++i)
        document.append(encoder.encode(QStringLiteral("<!-- relleno -->\n")));
    return document;
}

// Element texts and attribute values ("Element@Attribute") of the signed document, in document order.
class ElementTexts
{
public:
    explicit ElementTexts(const QByteArray &xml)
    {
        // Names are stored without their prefix, so ds:KeyInfo is found as "KeyInfo". Malformed
        // XML ends the loop early and keeps what was read up to then.
        QXmlStreamReader reader(xml);
        QString current;
        while (!reader.atEnd()) {
            reader.readNext();
            if (reader.isStartElement()) {
                current = reader.name().toString();
                const auto attributes = reader.attributes();
                for (const auto &attribute : attributes)
                    m_items.append({current + u'@' + attribute.name().toString(), attribute.value().toString()});
            } else if (reader.isCharacters() && !reader.isWhitespace() && !current.isEmpty()) {
                // Text belongs to the element opened last, and only until some element ends:
                // <a>x<b>y</b>z</a> yields a=x and b=y, and drops z.
                m_items.append({current, reader.text().toString()});
            } else if (reader.isEndElement()) {
                current.clear();
            }
        }
    }
    // Returns an empty list for an unknown key. Repeated elements keep their document order, which
    // the checks on the references rely on.
    QStringList values(const QString &key) const
    {
        QStringList found;
        for (const auto &item : m_items)
            if (item.first == key)
                found.append(item.second);
        return found;
    }
    // Takes the first match, or a null string when there is none.
    QString value(const QString &key) const { return values(key).value(0); }
    bool contains(const QString &key) const { return !values(key).isEmpty(); }

private:
    // A list of pairs and not a map, because keys repeat and their order matters.
    QList<QPair<QString, QString>> m_items;
};

} // namespace

// Qt Test runs initTestCase() before the data functions, so these can already use the certificate
// paths and m_dir when they build their rows.
class tst_QXades : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void signsVerifiably_data();
    void signsVerifiably();
    void signatureContent();
    void tamperingBreaksTheSignature_data();
    void tamperingBreaksTheSignature();
    void inputAndOutputSameFile();
    void failures_data();
    void failures();
    void failureKeepsSameFileInput();
    void nullArguments();
    void streamSigning();
    void streamShorterResultIsCut();
    void streamThatCannotBeCut();
    void streamFailureLeavesDocument();

private:
    int32_t signFile(const QString &certificate, const QString &password, const QString &input, const QString &output);
    ToolRun verify(const QString &path) const;

    TestCertificates m_certificates;
    QLibrary m_library;
    // Both pointers lead into m_library and are usable only while it stays loaded.
    QSignXMLFunction m_signXml = nullptr;
    QSignXMLStreamFunction m_signXmlStream = nullptr;
    QString m_dir;
};

void tst_QXades::initTestCase()
{
    QVERIFY(m_certificates.create());
    m_dir = m_certificates.folder();
    // The full path makes sure that the library in the program's folder is tested, and not another
    // one found on the search path.
    m_library.setFileName(QStringLiteral(PROGRAMDIR "/libqXades.so"));
    QVERIFY2(m_library.load(), qPrintable(m_library.errorString()));
    // The symbols are looked up by their plain names and cast unchecked, so the types in qxades.h
    // must match the exported functions exactly. A missing symbol gives null, which the check
    // below catches.
    m_signXml = reinterpret_cast<QSignXMLFunction>(m_library.resolve("QSignXML"));
    m_signXmlStream = reinterpret_cast<QSignXMLStreamFunction>(m_library.resolve("QSignXMLStream"));
    QVERIFY(m_signXml && m_signXmlStream);
}

int32_t tst_QXades::signFile(const QString &certificate, const QString &password, const QString &input,
                             const QString &output)
{
    // The temporary strings live until the end of the full expression, so the pointers stay valid
    // for the whole call.
    return m_signXml(utf16(certificate).c_str(), utf16(password).c_str(), utf16(input).c_str(),
                     utf16(output).c_str());
}

ToolRun tst_QXades::verify(const QString &path) const
{
    // Without a DTD, xmlsec1 does not know which attributes are IDs. The two --id-attr options
    // name them, so that the references to the key info and the signed properties can be resolved.
    return runTool(QStringLiteral(XMLSEC1_TOOL),
                   {"--verify", "--id-attr:Id", "http://www.w3.org/2000/09/xmldsig#:KeyInfo", "--id-attr:Id",
                    "http://uri.etsi.org/01903/v1.3.2#:SignedProperties", "--trusted-pem", m_certificates.pem(), path});
}

void tst_QXades::signsVerifiably_data()
{
    // The certificate column holds a path, while the document column holds the bytes to be written
    // to the input file.
    QTest::addColumn<QString>("certificate");
    QTest::addColumn<QByteArray>("document");
    QTest::newRow("pkcs12") << m_certificates.pkcs12() << invoice();
    QTest::newRow("legacy pkcs12") << m_certificates.legacyPkcs12() << invoice();
    QTest::newRow("pem with encrypted key") << m_certificates.pemWithKey() << invoice();
    QTest::newRow("latin-1 document") << m_certificates.pkcs12() << invoice("ISO-8859-1");
    QTest::newRow("utf-16 document") << m_certificates.pkcs12() << invoice("UTF-16");
    // The signature inherits the root's default namespace; canonical XML must carry it along.
    QTest::newRow("default namespace, no declaration")
        << m_certificates.pkcs12()
        << QStringLiteral("<Facturae xmlns=\"urn:facturae\" xmlns:x=\"urn:x\"><x:Texto>%1</x:Texto>"
                          "<!-- nota --></Facturae>").arg(kInvoiceText).toUtf8();
}

void tst_QXades::signsVerifiably()
{
    QFETCH(QString, certificate);
    QFETCH(QByteArray, document);
    const QString input = m_dir + "/in.xml", output = m_dir + "/out.xml";
    QVERIFY(writeAll(input, document));
    // Without this, a call that reports success but writes nothing could pass on the file left by
    // an earlier row.
    QFile::remove(output);

    QCOMPARE(signFile(certificate, QString::fromUtf8(TestCertificates::password), input, output), int(QXadesOk));

    const ToolRun run = verify(output);
    QVERIFY2(run.exitCode == 0, run.output.constData());
    QVERIFY(run.output.contains("OK"));
    const QByteArray signedXml = readAll(output);
    // The output is UTF-8 whatever came in, and the row without a declaration gains one.
    QVERIFY(signedXml.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    // Shows that the text was converted and not just relabelled: the ISO-8859-1 and UTF-16 rows
    // must end up with the same UTF-8 bytes.
    QVERIFY(signedXml.contains(kInvoiceText.toUtf8()));
}

// Checks the structure that the XAdES signature must have, which a successful verification alone
// would not prove.
void tst_QXades::signatureContent()
{
    const QString input = m_dir + "/in.xml", output = m_dir + "/out.xml";
    QVERIFY(writeAll(input, invoice()));
    // The signing time is written in whole milliseconds, so the accepted window is one millisecond
    // wider on both sides.
    const QDateTime before = QDateTime::currentDateTimeUtc().addMSecs(-1);
    QCOMPARE(signFile(m_certificates.pkcs12(), QString::fromUtf8(TestCertificates::password), input, output), 0);
    const QDateTime after = QDateTime::currentDateTimeUtc().addMSecs(1);
    const QByteArray xml = readAll(output);
    const ElementTexts texts(xml);

    // The signature is the root's last child.
    QVERIFY(xml.trimmed().endsWith("</ds:Signature></fe:Facturae>"));
    QCOMPARE(texts.values("CanonicalizationMethod@Algorithm"),
             QStringList{"http://www.w3.org/TR/2001/REC-xml-c14n-20010315"});
    QCOMPARE(texts.values("SignatureMethod@Algorithm"), QStringList{"http://www.w3.org/2000/09/xmldsig#rsa-sha1"});
    const QStringList uris = texts.values("Reference@URI");
    // The count is checked first, since at() needs valid indexes. The order expected is the whole
    // document (empty URI), then the key info, then the signed properties.
    QCOMPARE(uris.size(), 3);
    QCOMPARE(uris.at(0), QString());
    QCOMPARE(uris.at(1), QStringLiteral("#Certificate1"));
    QVERIFY(uris.at(2).endsWith("SignedProperties"));
    // Only one reference carries an Id; the DataObjectFormat checked further down points back to
    // it as "#Ref1".
    QCOMPARE(texts.values("Reference@Id"), QStringList{"Ref1"});
    QCOMPARE(texts.values("Reference@Type"), QStringList{"http://uri.etsi.org/01903#SignedProperties"});
    // The signature lies inside the document it signs, so this transform has to take it out before
    // the digest is computed.
    QCOMPARE(texts.values("Transform@Algorithm"),
             QStringList{"http://www.w3.org/2000/09/xmldsig#enveloped-signature"});
    for (const QString &method : texts.values("DigestMethod@Algorithm"))
        QCOMPARE(method, QStringLiteral("http://www.w3.org/2000/09/xmldsig#sha1"));
    QCOMPARE(texts.values("KeyInfo@Id"), QStringList{"Certificate1"});
    QCOMPARE(texts.values("X509Certificate").size(), 1);
    QVERIFY(!texts.contains("X509IssuerSerial") && !texts.contains("X509SubjectName") && !texts.contains("X509SKI"));
    QVERIFY(texts.contains("Modulus"));
    // The key info may publish the modulus and the exponent, but no private part of the key.
    QVERIFY(!xml.contains("PrivateExponent") && !xml.contains("<ds:P>") && !xml.contains("<ds:D>"));

    QVERIFY(xml.contains("xmlns:etsi=\"http://uri.etsi.org/01903/v1.3.2#\""));
    const QString signingTime = texts.value("SigningTime");
    // The form is fixed: UTC with exactly three decimals and a final Z. It is checked before
    // parsing, which would accept other forms too.
    QVERIFY2(QRegularExpression("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z$").match(signingTime).hasMatch(),
             qPrintable(signingTime));
    const QDateTime signedAt = QDateTime::fromString(signingTime, Qt::ISODateWithMs);
    QVERIFY(signedAt >= before && signedAt <= after);
    QCOMPARE(texts.value("Identifier"),
             "http://www.facturae.es/politica_de_firma_formato_facturae/politica_de_firma_formato_facturae_v3_1.pdf");
    QVERIFY(texts.values("Description").contains(QStringLiteral("Política de Firma FacturaE v3.1")));
    QVERIFY(texts.values("Description").contains(QStringLiteral("Factura electrónica")));
    QVERIFY(texts.values("DigestValue").contains(QStringLiteral("Ohixl6upD6av8N7pEvDABhEL6hM=")));
    QCOMPARE(texts.value("ClaimedRole"), QStringLiteral("emisor"));
    QCOMPARE(texts.value("DataObjectFormat@ObjectReference"), QStringLiteral("#Ref1"));
    QCOMPARE(texts.value("MimeType"), QStringLiteral("text/xml"));
    QVERIFY(texts.value("X509IssuerName").contains(QStringLiteral("CN=Firmante de Pruebas")));
    QVERIFY(!texts.value("X509SerialNumber").isEmpty());

    // The certificate digest is the SHA-1 of the DER certificate.
    const QByteArray certDigest = QCryptographicHash::hash(readAll(m_certificates.der()), QCryptographicHash::Sha1);
    // All digests share the key "DigestValue", those of the references included, so the expected
    // one is searched for among them.
    QVERIFY(texts.values("DigestValue").contains(QString::fromLatin1(certDigest.toBase64())));
}

// The rows alter each of the three signed parts: the document, the key info, and the signed
// properties with the signing time and the role.
void tst_QXades::tamperingBreaksTheSignature_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::newRow("document text") << QStringLiteral("<SchemaVersion>3.2.1<") << QStringLiteral("<SchemaVersion>3.2.2<");
    // The line break is part of the search text, so this row depends on how the signer lays out
    // the exponent.
    QTest::newRow("key info") << QStringLiteral("<ds:Exponent>\nAQAB") << QStringLiteral("<ds:Exponent>\nAQAC");
    QTest::newRow("signing time") << QStringLiteral("<etsi:SigningTime>2") << QStringLiteral("<etsi:SigningTime>1");
    QTest::newRow("claimed role") << QStringLiteral(">emisor<") << QStringLiteral(">receptor<");
}

void tst_QXades::tamperingBreaksTheSignature()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    const QString input = m_dir + "/in.xml", output = m_dir + "/out.xml", tampered = m_dir + "/tampered.xml";
    QVERIFY(writeAll(input, invoice()));
    QCOMPARE(signFile(m_certificates.pkcs12(), QString::fromUtf8(TestCertificates::password), input, output), 0);
    // The untouched file has to verify first; otherwise the failure below would not prove that the
    // change caused it.
    QCOMPARE(verify(output).exitCode, 0);

    QString xml = QString::fromUtf8(readAll(output));
    // Exactly one match is required: with none the file would stay intact, and with several more
    // than the intended part would change.
    QCOMPARE(xml.count(from), 1);
    xml.replace(from, to);
    QVERIFY(writeAll(tampered, xml.toUtf8()));
    QVERIFY(verify(tampered).exitCode != 0);
}

// The result must replace its own source, so the input has to be read completely before the output
// overwrites it.
void tst_QXades::inputAndOutputSameFile()
{
    const QString file = m_dir + "/same.xml";
    QVERIFY(writeAll(file, invoice()));
    QCOMPARE(signFile(m_certificates.pkcs12(), QString::fromUtf8(TestCertificates::password), file, file), 0);
    QCOMPARE(verify(file).exitCode, 0);
}

void tst_QXades::failures_data()
{
    QTest::addColumn<QString>("certificate");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<QString>("output");
    QTest::addColumn<int>("result");
    const QString pass = QString::fromUtf8(TestCertificates::password);
    const QByteArray good = invoice();
    const QString out = m_dir + "/failed.xml";
    QTest::newRow("wrong password") << m_certificates.pkcs12() << "wrong" << good << out << int(QXadesSignError);
    QTest::newRow("wrong pem password") << m_certificates.pemWithKey() << "wrong" << good << out << int(QXadesSignError);
    // A certificate file that exists but cannot be used for signing gives the signing error; the
    // certificate error is expected where the file is missing.
    QTest::newRow("der certificate") << m_certificates.der() << pass << good << out << int(QXadesSignError);
    QTest::newRow("pkcs7 certificate") << m_certificates.pkcs7() << pass << good << out << int(QXadesSignError);
    QTest::newRow("pem without key") << m_certificates.pem() << pass << good << out << int(QXadesSignError);
    QTest::newRow("missing certificate") << m_dir + "/none.p12" << pass << good << out << int(QXadesCertificateError);
    QTest::newRow("malformed document") << m_certificates.pkcs12() << pass << QByteArray("<a><b></a>") << out
                                        << int(QXadesInputError);
    // A null byte array tells failures() to write no input file at all, unlike an empty one, which
    // would be written.
    QTest::newRow("missing document") << m_certificates.pkcs12() << pass << QByteArray() << out << int(QXadesInputError);
    QTest::newRow("output folder missing") << m_certificates.pkcs12() << pass << good << m_dir + "/no/such/out.xml"
                                           << int(QXadesOutputError);
}

void tst_QXades::failures()
{
    QFETCH(QString, certificate);
    QFETCH(QString, password);
    QFETCH(QByteArray, document);
    QFETCH(QString, output);
    QFETCH(int, result);
    const QString input = m_dir + "/failing.xml";
    QFile::remove(input);
    QFile::remove(output);
    if (!document.isNull())
        QVERIFY(writeAll(input, document));
    // Taken after the input is written, so that the comparison at the end also catches temporary
    // files left behind by a failed call.
    const QStringList before = QDir(m_dir).entryList(QDir::Files);

    QCOMPARE(signFile(certificate, password, input, output), result);
    QVERIFY(!QFile::exists(output));
    QCOMPARE(QDir(m_dir).entryList(QDir::Files), before);
}

// When source and target are one file, a failed signing must leave the user's only copy unchanged,
// byte for byte.
void tst_QXades::failureKeepsSameFileInput()
{
    const QString file = m_dir + "/kept.xml";
    const QByteArray original = invoice();
    QVERIFY(writeAll(file, original));
    QCOMPARE(signFile(m_certificates.pkcs12(), "wrong", file, file), int(QXadesSignError));
    QCOMPARE(readAll(file), original);
}

void tst_QXades::nullArguments()
{
    // With several arguments missing, the input error is the one reported.
    QCOMPARE(m_signXml(nullptr, nullptr, nullptr, nullptr), int(QXadesInputError));
    const QString input = m_dir + "/null.xml";
    QVERIFY(writeAll(input, invoice()));
    // Everything but the output path is good here, so the result must be the output error.
    QCOMPARE(signFile(m_certificates.pkcs12(), QString::fromUtf8(TestCertificates::password), input, QString()),
             int(QXadesOutputError));
    QCOMPARE(m_signXmlStream(nullptr, nullptr, nullptr), int(QXadesInputError));
}

void tst_QXades::streamSigning()
{
    // Both streams are handed over past their start; the document is written back from 0.
    const QByteArray certificate = readAll(m_certificates.pkcs12());
    // "HEADER" is 6 bytes and the text before the document is 27, so both streams stand at the
    // first byte of their real content. Reading must begin there and not at 0.
    MemoryStream certificateStream("HEADER" + certificate, 6);
    MemoryStream documentStream("garbage before the document" + invoice(), 27);
    const auto password = utf16(QString::fromUtf8(TestCertificates::password));

    QCOMPARE(m_signXmlStream(certificateStream.stream(), password.c_str(), documentStream.stream()), 0);

    QCOMPARE(documentStream.position(), 0);
    // The signed document replaces the leading text too, so the content has to start with the XML
    // declaration.
    const QByteArray signedXml = documentStream.content();
    QVERIFY(signedXml.startsWith("<?xml"));
    QVERIFY(writeAll(m_dir + "/stream.xml", signedXml));
    const ToolRun run = verify(m_dir + "/stream.xml");
    QVERIFY2(run.exitCode == 0, run.output.constData());
}

void tst_QXades::streamShorterResultIsCut()
{
    // UTF-16 in, UTF-8 out: the signed document is shorter than what the stream held.
    const QByteArray document = longUtf16Invoice();
    MemoryStream certificateStream(readAll(m_certificates.pkcs12()));
    MemoryStream documentStream(document);
    const auto password = utf16(QString::fromUtf8(TestCertificates::password));

    QCOMPARE(m_signXmlStream(certificateStream.stream(), password.c_str(), documentStream.stream()), 0);

    const QByteArray signedXml = documentStream.content();
    QVERIFY(signedXml.size() < document.size());
    // The filler comments follow the root, so the last of them must end the result. Left-over
    // UTF-16 bytes from the old content would come after it.
    QVERIFY(signedXml.trimmed().endsWith("<!-- relleno -->"));
    QVERIFY(writeAll(m_dir + "/cut.xml", signedXml));
    QCOMPARE(verify(m_dir + "/cut.xml").exitCode, 0);
}

// The same shrinking document as above, on a stream that refuses to be shortened. The call has to
// fail without leaving a mix of new and old bytes.
void tst_QXades::streamThatCannotBeCut()
{
    const QByteArray document = longUtf16Invoice();
    MemoryStream certificateStream(readAll(m_certificates.pkcs12()));
    MemoryStream documentStream(document, 0, false);
    const auto password = utf16(QString::fromUtf8(TestCertificates::password));

    QCOMPARE(m_signXmlStream(certificateStream.stream(), password.c_str(), documentStream.stream()),
             int(QXadesOutputError));
    QCOMPARE(documentStream.content(), document);
}

void tst_QXades::streamFailureLeavesDocument()
{
    const QByteArray document = invoice();
    MemoryStream certificateStream(readAll(m_certificates.der()));
    // Position 5 lies just after "<?xml", so what is read from there is not well-formed. The input
    // error is expected although this certificate cannot sign either.
    MemoryStream documentStream(document, 5);
    const auto password = utf16(QString::fromUtf8(TestCertificates::password));

    QCOMPARE(m_signXmlStream(certificateStream.stream(), password.c_str(), documentStream.stream()),
             int(QXadesInputError));
    QCOMPARE(documentStream.content(), document);

    // From position 0 the same document is valid, so now the unusable certificate decides the
    // result.
    MemoryStream wholeDocument(document);
    QCOMPARE(m_signXmlStream(certificateStream.stream(), password.c_str(), wholeDocument.stream()),
             int(QXadesSignError));
    QCOMPARE(wholeDocument.content(), document);
    QCOMPARE(m_signXmlStream(nullptr, password.c_str(), wholeDocument.stream()), int(QXadesCertificateError));
}

// Runs on a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(tst_QXades)
#include "tst_qxades.moc"
