/*
 * Tests the PDF signing library through its two exported functions, one working on files and one
 * on streams. The library is loaded at run time, and the tests start from a fresh copy of a
 * generated three-page PDF in a work folder that is emptied between them. Results are judged from
 * outside: pdfsig validates signatures, qpdf checks structure and dumps dictionaries, and cmp
 * confirms that the original bytes still lead the signed file. Failure cases check the return code
 * and that the document is left byte for byte as it was.
 */
#include "signing/pdf/qpdf.h"
#include "signingtestkit.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLibrary>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QtTest>

#include <unistd.h>

using namespace qv::test;

namespace {

// Returns false when the painter can't start on the writer, for example because the path can't be
// written.
bool makePdf(const QString &path, int pages)
{
    QPdfWriter writer(path);
    writer.setTitle(QStringLiteral("Factura de prueba"));
    QPainter painter;
    if (!painter.begin(&writer))
        return false;
    for (int page = 1; page <= pages; ++page) {
        // The writer already stands on its first page after begin(), so a new page is wanted only
        // from the second on. Otherwise the file would open with a blank one.
        if (page > 1)
            writer.newPage();
        painter.drawText(QPointF(200, 400), QStringLiteral("Factura F-%1, página %2").arg(2026).arg(page));
    }
    return painter.end();
}

// A one-page PDF written by hand, with extra entries in its catalog and page dictionaries and
// extra objects numbered from 5 on.
QByteArray handWrittenPdf(const QByteArray &catalogExtra = {}, const QByteArray &pageExtra = {},
                          const QByteArray &kids = "[3 0 R]", const QList<QByteArray> &extraObjects = {})
{
    const QByteArray content = "BT /F1 12 Tf 72 720 Td (Factura) Tj ET";
    // An object's number is its place in this list plus one, so the order is fixed by the
    // references in the text: 1 catalog, 2 page tree, 3 page, 4 content. The first extra object
    // becomes 5.
    const QList<QByteArray> objects = QList<QByteArray>{
        "<< /Type /Catalog /Pages 2 0 R " + catalogExtra + ">>",
        "<< /Type /Pages /Kids " + kids + " /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R " + pageExtra + ">>",
        "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream",
    } + extraObjects;
    QByteArray pdf = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        // The offset is taken before the object is appended, so it points at the "N 0 obj" line.
        // The header is 9 bytes long, which puts object 1 at offset 9.
        offsets.append(pdf.size());
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects.at(i) + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    // The count includes the free entry 0, so four objects give "0 5".
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    // Cross-reference entries must be exactly 20 bytes: ten digits of offset, then the ten
    // characters appended here, with the space before the newline included. Offset 9 becomes
    // 0000000009.
    for (qsizetype offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n"
           + QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

// The signature dictionaries of a PDF as qpdf reads them, keyed by entry name.
QList<QJsonObject> signatureDictionaries(const QString &path)
{
    // In this JSON format the "qpdf" array holds a header first and the map of objects second.
    // Error text is merged into the output, so a warning from qpdf would spoil the JSON. Parsing
    // then fails, at(1) gives an undefined value and the list comes back empty.
    const ToolRun run = runTool(QStringLiteral(QPDF_TOOL), {"--json=2", "--json-key=qpdf", path});
    const QJsonArray parts = QJsonDocument::fromJson(run.output).object().value("qpdf").toArray();
    QList<QJsonObject> found;
    const QJsonObject objects = parts.at(1).toObject();
    for (auto it = objects.begin(); it != objects.end(); ++it) {
        // Stream objects carry "stream" instead of "value", so they turn into an empty object here
        // and are passed over.
        const QJsonObject value = it.value().toObject().value("value").toObject();
        if (value.value("/Type").toString() == "/Sig")
            found.append(value);
    }
    return found;
}

// Gives the names in report order. The text after the line's first colon is taken, so a name that
// contains a colon itself stays whole.
QStringList fieldNames(const QByteArray &pdfsigOutput)
{
    QStringList names;
    for (const QByteArray &line : pdfsigOutput.split('\n'))
        if (line.contains("Signature Field Name:"))
            names.append(QString::fromUtf8(line.mid(line.indexOf(':') + 1).trimmed()));
    return names;
}

} // namespace

// Qt Test runs initTestCase() once and init() before every test function and data row. The tests
// rely on the members these two prepare and on nothing left over from one another.
class tst_QPdf : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void signsInPlace_data();
    void signsInPlace();
    void signatureDictionary();
    void emptyTexts();
    void secondSignatureKeepsFirst();
    void olderSha1SignatureStaysValid();
    void generatedFieldNameIsUnused();
    void crossReferenceStreams();
    void handWritten();
    void indirectFormFields();
    void failures_data();
    void failures();
    void missingPdfIsAnError();
    void streamSigning();
    void streamFailureLeavesDocument();

private:
    // The defaults fill in the texts a test doesn't care about. Passing {} is different: it hands
    // the library an empty string.
    int32_t signFile(const QString &certificate, const QString &password, const QString &pdf,
                     const QString &field = QStringLiteral("FirmaFactura"),
                     const QString &reason = QStringLiteral("Conformidad"),
                     const QString &location = QStringLiteral("Madrid"),
                     const QString &signer = QStringLiteral("Juan Pérez"));
    // `olderSha1` of the signatures were made with SHA-1 before it was retired.
    void checkValid(const QString &path, int signatures, int olderSha1 = 0);
    // Checks that signedFile starts with all the bytes of original and goes on after them.
    void checkPrefix(const QString &original, const QString &signedFile);

    // Owns the temporary folder that also holds the original PDF and the work folder, so they all
    // go when the test object is destroyed.
    TestCertificates m_certificates;
    QLibrary m_library;
    QSignFileFunction m_signFile = nullptr;
    QSignFileStreamFunction m_signFileStream = nullptr;
    // Emptied before each test; m_pdf lies inside it, while m_original lies outside and so
    // survives.
    QString m_work;
    QString m_pdf;
    QString m_original;
};

// If a check fails here, Qt Test skips the test functions, so they can count on both function
// pointers being set.
void tst_QPdf::initTestCase()
{
    QVERIFY(m_certificates.create());
    m_library.setFileName(QStringLiteral(PROGRAMDIR "/libqPDF.so"));
    QVERIFY2(m_library.load(), qPrintable(m_library.errorString()));
    m_signFile = reinterpret_cast<QSignFileFunction>(m_library.resolve("QSignFile"));
    m_signFileStream = reinterpret_cast<QSignFileStreamFunction>(m_library.resolve("QSignFileStream"));
    QVERIFY(m_signFile && m_signFileStream);
    m_original = m_certificates.path("original.pdf");
    QVERIFY(makePdf(m_original, 3));
    QVERIFY(QDir(m_certificates.folder()).mkpath("work"));
    m_work = m_certificates.path("work");
    m_pdf = m_work + "/factura.pdf";
}

// Brings the work folder back to a single writable factura.pdf, whatever the test before left in
// it.
void tst_QPdf::init()
{
    QDir work(m_work);
    for (const QString &name : work.entryList(QDir::Files))
        work.remove(name);
    QVERIFY(QFile::copy(m_original, m_pdf));
    // QFile::copy carries over the permissions of the source, so write access is set explicitly.
    QFile::setPermissions(m_pdf, QFile::ReadOwner | QFile::WriteOwner);
}

int32_t tst_QPdf::signFile(const QString &certificate, const QString &password, const QString &pdf,
                           const QString &field, const QString &reason, const QString &location, const QString &signer)
{
    // The temporary UTF-16 strings live until the end of the full expression, so the pointers hold
    // for the whole call. The third argument is a scratch path inside the work folder, where tests
    // that list the folder would notice a leftover.
    return m_signFile(utf16(certificate).c_str(), utf16(password).c_str(), utf16(m_work + "/temp.pdf.t").c_str(),
                      utf16(pdf).c_str(), utf16(field).c_str(), utf16(reason).c_str(), utf16(location).c_str(),
                      utf16(signer).c_str());
}

// A failing check in this helper marks the test as failed but returns only from the helper, so the
// caller's next lines still run.
void tst_QPdf::checkValid(const QString &path, int signatures, int olderSha1)
{
    const ToolRun pdfsig = runTool(QStringLiteral(PDFSIG_TOOL), {path});
    QVERIFY2(pdfsig.output.count("Signature Validation: Signature is Valid.") == signatures, pdfsig.output.constData());
    QCOMPARE(pdfsig.output.count("Signature Type: adbe.pkcs7.detached"), signatures);
    // The two hash counts must add up to the signatures. With two signatures, one of them older,
    // pdfsig has to report SHA-256 once and SHA1 once.
    QCOMPARE(pdfsig.output.count("Signing Hash Algorithm: SHA-256"), signatures - olderSha1);
    QCOMPARE(pdfsig.output.count("Signing Hash Algorithm: SHA1"), olderSha1);
    const ToolRun check = runTool(QStringLiteral(QPDF_TOOL), {"--check", path});
    // qpdf also exits with a non-zero code for mere warnings, so the file has to pass without
    // them.
    QVERIFY2(check.exitCode == 0, check.output.constData());
}

// Signing must append to the file. A rewrite would move or change bytes that an earlier signature
// covers and so break it.
void tst_QPdf::checkPrefix(const QString &original, const QString &signedFile)
{
    const qint64 size = QFileInfo(original).size();
    QVERIFY(QFileInfo(signedFile).size() > size);
    // The -n limit keeps cmp to the length of the original, since the signed file is longer and
    // would otherwise always differ.
    const ToolRun cmp = runTool(QStringLiteral(CMP_TOOL), {"-n", QString::number(size), original, signedFile});
    QVERIFY2(cmp.exitCode == 0, cmp.output.constData());
}

// The rows hold the same key and certificate in different containers, so only the reading of the
// container varies.
void tst_QPdf::signsInPlace_data()
{
    QTest::addColumn<QString>("certificate");
    QTest::newRow("pkcs12") << m_certificates.pkcs12();
    QTest::newRow("legacy pkcs12") << m_certificates.legacyPkcs12();
    QTest::newRow("pem with encrypted key") << m_certificates.pemWithKey();
}

void tst_QPdf::signsInPlace()
{
    QFETCH(QString, certificate);
    QCOMPARE(signFile(certificate, QString::fromUtf8(TestCertificates::password), m_pdf), int(QPdfSigned));
    checkValid(m_pdf, 1);
    checkPrefix(m_original, m_pdf);
    const ToolRun pdfsig = runTool(QStringLiteral(PDFSIG_TOOL), {m_pdf});
    QCOMPARE(fieldNames(pdfsig.output), QStringList{"FirmaFactura"});
    QVERIFY(pdfsig.output.contains("Total document signed"));
    // Nothing but the PDF may remain, which means the scratch file temp.pdf.t is gone after a
    // successful signing.
    QCOMPARE(QDir(m_work).entryList(QDir::Files), QStringList{"factura.pdf"});
}

void tst_QPdf::signatureDictionary()
{
    // The margin of one second on either side allows for a stamp that counts in whole seconds.
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
    QCOMPARE(signFile(m_certificates.pkcs12(), QString::fromUtf8(TestCertificates::password), m_pdf), 1);
    const QDateTime after = QDateTime::currentDateTimeUtc().addSecs(1);
    const QList<QJsonObject> signatures = signatureDictionaries(m_pdf);
    QCOMPARE(signatures.size(), 1);
    const QJsonObject signature = signatures.first();
    QCOMPARE(signature.value("/Filter").toString(), QStringLiteral("/Adobe.PPKMS"));
    QCOMPARE(signature.value("/SubFilter").toString(), QStringLiteral("/adbe.pkcs7.detached"));
    // The "u:" in front is qpdf's JSON mark for a text string and not part of the PDF entry.
    QCOMPARE(signature.value("/Reason").toString(), QStringLiteral("u:Conformidad"));
    QCOMPARE(signature.value("/Location").toString(), QStringLiteral("u:Madrid"));
    QCOMPARE(signature.value("/Name").toString(), QStringLiteral("u:Juan Pérez"));
    const QString stamp = signature.value("/M").toString();
    QVERIFY2(stamp.startsWith("u:D:") && stamp.endsWith("+00'00'"), qPrintable(stamp));
    // Skips "u:D:" and takes the 14 digits of date and time: "u:D:20260102030405+00'00'" gives
    // "20260102030405". The offset has been checked to be zero, so the digits can be read as UTC
    // below.
    const QDateTime signedAt = QDateTime::fromString(stamp.mid(4, 14), QStringLiteral("yyyyMMddHHmmss"));
    // The lower bound is cut to its whole second, as the stamp is. A bound of 12:00:04.700 becomes
    // 12:00:04.000, so a stamp of 12:00:04 still passes.
    QVERIFY(QDateTime(signedAt.date(), signedAt.time(), Qt::UTC) >= before.addMSecs(-before.time().msec()));
    QVERIFY(QDateTime(signedAt.date(), signedAt.time(), Qt::UTC) <= after);
}

void tst_QPdf::emptyTexts()
{
    // The four {} are the field, reason, location and signer, given as empty strings in place of
    // the defaults.
    QCOMPARE(signFile(m_certificates.pkcs12(), QString::fromUtf8(TestCertificates::password), m_pdf, {}, {}, {}, {}), 1);
    checkValid(m_pdf, 1);
    // value(0) gives an empty object if no signature was found. The two checks for absent entries
    // would then pass, but the name check after them fails.
    const QJsonObject signature = signatureDictionaries(m_pdf).value(0);
    QVERIFY(!signature.contains("/Reason"));
    QVERIFY(!signature.contains("/Location"));
    // The signer's name comes from the certificate when none is given.
    QCOMPARE(signature.value("/Name").toString(), QStringLiteral("u:Firmante de Pruebas"));
    const QStringList names = fieldNames(runTool(QStringLiteral(PDFSIG_TOOL), {m_pdf}).output);
    QCOMPARE(names.size(), 1);
    // A signature field still needs a name, so an empty one has to be replaced by the library.
    QVERIFY(!names.first().isEmpty());
}

void tst_QPdf::secondSignatureKeepsFirst()
{
    const QString pass = QString::fromUtf8(TestCertificates::password);
    QCOMPARE(signFile(m_certificates.pkcs12(), pass, m_pdf, "Primera"), 1);
    const QString firstRevision = m_work + "/first.pdf";
    // Signing works in place, so the state after the first signature is kept aside for the prefix
    // check.
    QVERIFY(QFile::copy(m_pdf, firstRevision));
    // The second signature uses the PEM file, so both kinds of container end up in one document.
    QCOMPARE(signFile(m_certificates.pemWithKey(), pass, m_pdf, "Segunda"), 1);
    checkValid(m_pdf, 2);
    checkPrefix(firstRevision, m_pdf);
    QCOMPARE(fieldNames(runTool(QStringLiteral(PDFSIG_TOOL), {m_pdf}).output), (QStringList{"Primera", "Segunda"}));
}

void tst_QPdf::olderSha1SignatureStaysValid()
{
    // An invoice signed with SHA-1 by an earlier version, signed again today.
    const QString older = QStringLiteral(SIGNING_FIXTURES "/sha1-signed.pdf");
    // QFile::copy doesn't overwrite, so the copy made by init() has to go first.
    QFile::remove(m_pdf);
    QVERIFY(QFile::copy(older, m_pdf));
    QFile::setPermissions(m_pdf, QFile::ReadOwner | QFile::WriteOwner);
    // Confirms the starting point, one valid SHA-1 signature, so that a later failure can be put
    // down to the new signing.
    checkValid(m_pdf, 1, 1);
    QCOMPARE(signFile(m_certificates.pkcs12(), QString::fromUtf8(TestCertificates::password), m_pdf, "Nueva"), 1);
    checkValid(m_pdf, 2, 1);
    checkPrefix(older, m_pdf);
    const QByteArray report = runTool(QStringLiteral(PDFSIG_TOOL), {m_pdf}).output;
    QCOMPARE(fieldNames(report), (QStringList{"FirmaAnterior", "Nueva"}));
    // The new signature, the last in the report, covers the whole file.
    const QByteArray newest = report.mid(report.indexOf("Signature #2"));
    QVERIFY2(newest.contains("Signing Hash Algorithm: SHA-256") && newest.contains("Total document signed"),
             newest.constData());
}

void tst_QPdf::generatedFieldNameIsUnused()
{
    // A field name that the document layer would count its way to must not be taken twice.
    const QString pass = QString::fromUtf8(TestCertificates::password);
    QCOMPARE(signFile(m_certificates.pkcs12(), pass, m_pdf, "Signature2"), 1);
    // With one signature present, a name made by simply counting on would be "Signature2", which
    // the first call has just used. The empty field name asks the library to choose another.
    QCOMPARE(signFile(m_certificates.pkcs12(), pass, m_pdf, {}), 1);
    checkValid(m_pdf, 2);
    const QStringList names = fieldNames(runTool(QStringLiteral(PDFSIG_TOOL), {m_pdf}).output);
    QCOMPARE(names.size(), 2);
    QCOMPARE(names.first(), QStringLiteral("Signature2"));
    QVERIFY2(!names.last().isEmpty() && names.last() != names.first(), qPrintable(names.join(',')));
}

void tst_QPdf::crossReferenceStreams()
{
    const QString compact = m_work + "/compact.pdf";
    // Generating object streams makes qpdf write a cross-reference stream in place of the classic
    // table, which the other generated PDF doesn't exercise.
    QCOMPARE(runTool(QStringLiteral(QPDF_TOOL), {"--object-streams=generate", m_original, compact}).exitCode, 0);
    const QString before = m_work + "/compact-original.pdf";
    QVERIFY(QFile::copy(compact, before));
    QCOMPARE(signFile(m_certificates.pkcs12(), QString::fromUtf8(TestCertificates::password), compact), 1);
    checkValid(compact, 1);
    checkPrefix(before, compact);
}

void tst_QPdf::handWritten()
{
    // This PDF has neither /AcroForm nor /Annots, so the signature has no existing form or
    // annotation list to join.
    QVERIFY(writeAll(m_pdf, handWrittenPdf()));
    const QString before = m_work + "/hand.pdf";
    QVERIFY(QFile::copy(m_pdf, before));
    QCOMPARE(signFile(m_certificates.pkcs12(), QString::fromUtf8(TestCertificates::password), m_pdf), 1);
    checkValid(m_pdf, 1);
    checkPrefix(before, m_pdf);
}

// A form whose field list is an object of its own, as qpdf and other writers may leave it: the
// signature joins the list and the field already there stays.
void tst_QPdf::indirectFormFields()
{
    const QString hand = m_work + "/indirect-hand.pdf";
    // The extra objects are numbered from 5: the field list "[6 0 R]" is object 5, and the text
    // field it points at is object 6. The page lists the same object 6 among its annotations.
    QVERIFY(writeAll(hand, handWrittenPdf("/AcroForm << /Fields 5 0 R >> ", "/Annots [6 0 R] ", "[3 0 R]",
                                          {"[6 0 R]", "<< /Type /Annot /Subtype /Widget /FT /Tx /T (Cliente) /V (Juan) "
                                                      "/Rect [72 700 300 720] /P 3 0 R >>"})));
    QFile::remove(m_pdf);
    QCOMPARE(runTool(QStringLiteral(QPDF_TOOL), {"--object-streams=disable", hand, m_pdf}).exitCode, 0);
    // Makes sure qpdf left the field list as a reference when it rewrote the file. With an inline
    // array the test would pass without touching the case it is for.
    QVERIFY(QRegularExpression(QStringLiteral("/Fields \\d+ 0 R")).match(QString::fromLatin1(readAll(m_pdf))).hasMatch());
    const QString before = m_work + "/indirect.pdf";
    QVERIFY(QFile::copy(m_pdf, before));

    QCOMPARE(signFile(m_certificates.pkcs12(), QString::fromUtf8(TestCertificates::password), m_pdf), int(QPdfSigned));
    checkValid(m_pdf, 1);
    checkPrefix(before, m_pdf);
    // pdfsig lists signature fields only, so the text field "Cliente" is looked up through qpdf
    // below.
    QCOMPARE(fieldNames(runTool(QStringLiteral(PDFSIG_TOOL), {m_pdf}).output), QStringList{"FirmaFactura"});
    const ToolRun json = runTool(QStringLiteral(QPDF_TOOL), {"--json=2", "--json-key=acroform", m_pdf});
    QStringList names;
    for (const QJsonValue &field : QJsonDocument::fromJson(json.output).object().value("acroform").toObject().value("fields").toArray())
        names << field.toObject().value("fullname").toString();
    // The order counts too: the existing field stays first and the signature is added after it.
    QCOMPARE(names, (QStringList{"Cliente", "FirmaFactura"}));
}

// Each row spoils one thing, either the certificate, its password or the PDF, and leaves the rest
// usable, so the refusal can be traced to that one cause.
void tst_QPdf::failures_data()
{
    QTest::addColumn<QString>("certificate");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QStringList>("qpdfArguments"); // how the PDF is prepared, empty: as made
    QTest::addColumn<QByteArray>("replacement");    // replaces the PDF's bytes when not null
    const QString pass = QString::fromUtf8(TestCertificates::password);
    const QString p12 = m_certificates.pkcs12();
    QTest::newRow("wrong password") << p12 << "wrong" << QStringList() << QByteArray();
    QTest::newRow("wrong pem password") << m_certificates.pemWithKey() << "wrong" << QStringList() << QByteArray();
    // The DER, PKCS#7 and plain PEM files hold the certificate without its private key, so there
    // is nothing to sign with.
    QTest::newRow("der certificate") << m_certificates.der() << pass << QStringList() << QByteArray();
    QTest::newRow("pkcs7 certificate") << m_certificates.pkcs7() << pass << QStringList() << QByteArray();
    QTest::newRow("pem without key") << m_certificates.pem() << pass << QStringList() << QByteArray();
    QTest::newRow("missing certificate") << m_work + "/none.p12" << pass << QStringList() << QByteArray();
    // The arguments after --encrypt are the user password, the owner password and the key length;
    // "--" closes the group. failures() appends the input and output paths.
    QTest::newRow("encrypted pdf") << p12 << pass << QStringList{"--encrypt", "usuario", "propietario", "256", "--"}
                                   << QByteArray();
    // A PDF with an empty user password opens without asking for one, yet it is still encrypted
    // and must be refused as well.
    QTest::newRow("encrypted pdf, empty user password")
        << p12 << pass << QStringList{"--encrypt", "", "propietario", "256", "--"} << QByteArray();
    QTest::newRow("not a pdf") << p12 << pass << QStringList() << QByteArray("esto no es un PDF\n");
    // The 5 is a plain number and not a reference, so /Annots has the wrong type.
    QTest::newRow("annotations not an array") << p12 << pass << QStringList() << handWrittenPdf({}, "/Annots 5 ");
    QTest::newRow("form not a dictionary") << p12 << pass << QStringList() << handWrittenPdf("/AcroForm 7 ");
    QTest::newRow("form fields not an array")
        << p12 << pass << QStringList() << handWrittenPdf("/AcroForm << /Fields 3 >> ");
    // Object 2 is the page tree, so the reference resolves, but to a dictionary where an array is
    // expected.
    QTest::newRow("form fields a reference to a dictionary")
        << p12 << pass << QStringList() << handWrittenPdf("/AcroForm << /Fields 2 0 R >> ");
    // The file has only objects 1 to 4, so 9 0 R resolves to null.
    QTest::newRow("form fields a reference to nothing")
        << p12 << pass << QStringList() << handWrittenPdf("/AcroForm << /Fields 9 0 R >> ");
    // /Count still says 1 while /Kids is empty, so the two contradict each other.
    QTest::newRow("page tree without pages") << p12 << pass << QStringList() << handWrittenPdf({}, {}, "[]");
    // The only kid is object 1, the catalog, which is not a page.
    QTest::newRow("page tree pointing at the catalog")
        << p12 << pass << QStringList() << handWrittenPdf({}, {}, "[1 0 R]");
    // Keeps the first 200 bytes, which drops the cross-reference data and trailer at the end of
    // the file.
    QTest::newRow("truncated pdf") << p12 << pass << QStringList() << readAll(m_original).left(200);
}

void tst_QPdf::failures()
{
    QFETCH(QString, certificate);
    QFETCH(QString, password);
    QFETCH(QStringList, qpdfArguments);
    QFETCH(QByteArray, replacement);
    if (!qpdfArguments.isEmpty()) {
        QFile::remove(m_pdf);
        // Qt's << appends to the row's list, so the original is qpdf's input and m_pdf its output.
        QCOMPARE(runTool(QStringLiteral(QPDF_TOOL), qpdfArguments << m_original << m_pdf).exitCode, 0);
    }
    // A null array means the PDF stays as prepared, so rows that pass QByteArray() skip this step.
    if (!replacement.isNull())
        QVERIFY(writeAll(m_pdf, replacement));
    // Read after the preparation, since the refusal has to preserve the prepared bytes and not
    // those of the original.
    const QByteArray before = readAll(m_pdf);

    QCOMPARE(signFile(certificate, password, m_pdf), int(QPdfNotSigned));
    QCOMPARE(readAll(m_pdf), before);
    QCOMPARE(QDir(m_work).entryList(QDir::Files), QStringList{"factura.pdf"});
}

// A PDF that can't be opened or written gives QPdfFileError, a different code from the
// QPdfNotSigned of failures().
void tst_QPdf::missingPdfIsAnError()
{
    const QString pass = QString::fromUtf8(TestCertificates::password);
    QCOMPARE(signFile(m_certificates.pkcs12(), pass, m_work + "/none.pdf"), int(QPdfFileError));
    // With only null arguments the file function reports a file error, while the stream function
    // reports that nothing was signed.
    QCOMPARE(m_signFile(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), int(QPdfFileError));
    QCOMPARE(m_signFileStream(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), int(QPdfNotSigned));
    // The failed call must not have created the missing PDF.
    QVERIFY(!QFile::exists(m_work + "/none.pdf"));
    if (geteuid() != 0) { // the superuser writes read-only files all the same
        QFile::setPermissions(m_pdf, QFile::ReadOwner);
        QCOMPARE(signFile(m_certificates.pkcs12(), pass, m_pdf), int(QPdfFileError));
        QCOMPARE(readAll(m_pdf), readAll(m_original));
    }
}

void tst_QPdf::streamSigning()
{
    // The certificate stream is handed over past a header; the PDF is signed from its start.
    const QByteArray original = readAll(m_original);
    // "HEADER" is 6 bytes long, so position 6 is where the PKCS#12 data starts. Reading from 0
    // would hit the header and fail.
    MemoryStream certificate("HEADER" + readAll(m_certificates.pkcs12()), 6);
    // Position 100 lies inside the document; the library has to go back to the start by itself.
    MemoryStream pdf(original, 100);
    const auto pass = utf16(QString::fromUtf8(TestCertificates::password));
    const auto field = utf16(QStringLiteral("Firma")), reason = utf16(QStringLiteral("Conforme"));

    // The location and signer are null here, which the stream function has to accept as not given.
    QCOMPARE(m_signFileStream(certificate.stream(), pass.c_str(), pdf.stream(), field.c_str(), reason.c_str(),
                              nullptr, nullptr),
             int(QPdfSigned));
    QVERIFY(pdf.content().startsWith(original));
    // pdfsig and qpdf work on files, so the signed bytes are written out before they are checked.
    QVERIFY(writeAll(m_pdf, pdf.content()));
    checkValid(m_pdf, 1);
}

void tst_QPdf::streamFailureLeavesDocument()
{
    const QByteArray original = readAll(m_original);
    const auto pass = utf16(QString::fromUtf8(TestCertificates::password));
    MemoryStream der(readAll(m_certificates.der()));
    MemoryStream pdf(original);
    // The DER certificate has no private key, so signing fails although the PDF is sound.
    QCOMPARE(m_signFileStream(der.stream(), pass.c_str(), pdf.stream(), nullptr, nullptr, nullptr, nullptr), 0);
    QCOMPARE(pdf.content(), original);
    MemoryStream p12(readAll(m_certificates.pkcs12()));
    // A missing PDF stream has to be reported as a failure, even with a usable certificate.
    QCOMPARE(m_signFileStream(p12.stream(), pass.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    const auto wrong = utf16(QStringLiteral("wrong"));
    QCOMPARE(m_signFileStream(p12.stream(), wrong.c_str(), pdf.stream(), nullptr, nullptr, nullptr, nullptr), 0);
    QCOMPARE(pdf.content(), original);
}

// Supplies main() with the Qt application object that drawing text into a PDF needs. The moc
// include after it is required because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(tst_QPdf)
#include "tst_qpdf.moc"
