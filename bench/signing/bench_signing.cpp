// Signs a 1 MB invoice and a 100-page PDF 100 times each through the file exports and prints the
// milliseconds per signature; for XML also the ratio to xmlsec1 signing the same document with the
// same key (xmlsec1's time includes starting the process, as a caller of the tool would pay it).

#include "signing/pdf/qpdf.h"
#include "signing/xml/qxades.h"
#include "signingtestkit.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QLibrary>
#include <QPainter>
#include <QPdfWriter>

#include <cstdio>

using namespace qv::test;

namespace {

// Resolves the signing functions from the built shared libraries at run time and times them as an
// outside caller would use them. main writes the input files, then passes each signing call as a
// lambda to millisecondsPer, which repeats it kRounds times and returns the mean, or -1 at the
// first failure. The XML runs read one unchanged input and name a separate output, while the PDF
// is signed in place and so has to be restored between rounds. A failed measurement doesn't stop
// the later ones, but it makes the exit code 1.
constexpr int kRounds = 100;

// Adds whole lines until the UTF-8 byte count reaches size, so the result overshoots by less than
// one line; a size of 0 gives an empty array.
QByteArray invoiceLines(qsizetype size)
{
    QByteArray lines;
    for (int line = 1; lines.size() < size; ++line)
        lines += QStringLiteral("<InvoiceLine><ItemDescription>Artículo de prueba número %1</ItemDescription>"
                                "<Quantity>3.00</Quantity><UnitPriceWithoutTax>12.50</UnitPriceWithoutTax>"
                                "<TotalCost>37.50</TotalCost></InvoiceLine>\n")
                     .arg(line)
                     .toUtf8();
    return lines;
}

// The signature template goes inside the root element, because an enveloped signature has to be
// part of the document it signs. The invoice lines are the same with or without it, which keeps
// the two tools' inputs comparable.
QByteArray invoice(const QByteArray &signatureTemplate = {})
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<fe:Facturae xmlns:fe=\"http://www.facturae.es/Facturae/2014/v3.2.1/Facturae\">\n<Items>\n"
           + invoiceLines(1024 * 1024) + "</Items>" + signatureTemplate + "</fe:Facturae>\n";
}

// The empty value elements are places for xmlsec1 to fill in. The empty URI refers to the whole
// document, and the enveloped-signature transform leaves the Signature element out of the digest,
// which would otherwise depend on its own value.
const QByteArray kXmlsecTemplate =
    "<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><SignedInfo>"
    "<CanonicalizationMethod Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"/>"
    "<SignatureMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#rsa-sha1\"/>"
    "<Reference URI=\"\"><Transforms><Transform Algorithm=\"http://www.w3.org/2000/09/xmldsig#enveloped-signature\"/>"
    "</Transforms><DigestMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#sha1\"/><DigestValue/></Reference>"
    "</SignedInfo><SignatureValue/><KeyInfo><KeyValue/><X509Data><X509Certificate/></X509Data></KeyInfo></Signature>";

bool makePdf(const QString &path, int pages)
{
    QPdfWriter writer(path);
    QPainter painter;
    if (!painter.begin(&writer))
        return false;
    for (int page = 1; page <= pages; ++page) {
        // begin() already opens the first page, so 100 pages take 99 calls to newPage().
        if (page > 1)
            writer.newPage();
        for (int line = 0; line < 40; ++line)
            painter.drawText(QPointF(200, 300 + line * 220), QStringLiteral("Página %1, línea %2 del informe").arg(page).arg(line));
    }
    return painter.end();
}

// prepare runs before the timer starts, so its cost stays out of the result. A real mean can't be
// negative, which lets callers tell -1 from a time.
template <typename Step, typename Prepare>
double millisecondsPer(Step step, const char *what, Prepare prepare)
{
    QElapsedTimer timer;
    qint64 elapsed = 0;
    for (int round = 0; round < kRounds; ++round) {
        if (!prepare()) {
            std::fprintf(stderr, "%s: preparing round %d failed\n", what, round + 1);
            return -1;
        }
        timer.start();
        if (!step()) {
            std::fprintf(stderr, "%s failed in round %d\n", what, round + 1);
            return -1;
        }
        elapsed += timer.nsecsElapsed();
    }
    // The sum is in nanoseconds: 2,500,000,000 ns over 100 rounds gives 25 ms.
    return double(elapsed) / kRounds / 1e6;
}

template <typename Step>
double millisecondsPer(Step step, const char *what)
{
    return millisecondsPer(step, what, [] { return true; });
}

} // namespace

int main(int argc, char **argv)
{
    // Qt chooses its platform plugin while QGuiApplication is constructed, so this has to be set
    // first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    TestCertificates certificates;
    QLibrary xades(QStringLiteral(PROGRAMDIR "/libqXades.so")), pdf(QStringLiteral(PROGRAMDIR "/libqPDF.so"));
    // resolve() gives null when the library or the symbol can't be loaded. The compiler can't
    // check the cast, so the function types must match the exports exactly.
    auto signXml = reinterpret_cast<QSignXMLFunction>(xades.resolve("QSignXML"));
    auto signPdf = reinterpret_cast<QSignFileFunction>(pdf.resolve("QSignFile"));
    if (!certificates.create() || !signXml || !signPdf) {
        std::fprintf(stderr, "set-up failed: %s %s\n", qPrintable(xades.errorString()), qPrintable(pdf.errorString()));
        return 1;
    }
    const QString password = QString::fromUtf8(TestCertificates::password);
    const QString xmlIn = certificates.path("invoice.xml"), xmlOut = certificates.path("signed.xml");
    const QString xmlTemplate = certificates.path("template.xml"), pdfOriginal = certificates.path("report.pdf");
    const QString pdfFile = certificates.path("signed.pdf");
    if (!writeAll(xmlIn, invoice()) || !writeAll(xmlTemplate, invoice(kXmlsecTemplate)) || !makePdf(pdfOriginal, 100))
        return 1;

    // These strings stay in named variables because the lambdas pass their c_str() pointers in
    // every round.
    const auto cert = utf16(certificates.pkcs12()), pass = utf16(password), in = utf16(xmlIn), out = utf16(xmlOut);
    const double ours = millisecondsPer([&] { return signXml(cert.c_str(), pass.c_str(), in.c_str(), out.c_str()) == 0; },
                                        "QSignXML");
    const double tool = millisecondsPer(
        [&] {
            return runTool(QStringLiteral(XMLSEC1_TOOL), {"--sign", "--pkcs12", certificates.pkcs12(), "--pwd", password,
                                                          "--output", certificates.path("xmlsec1.xml"), xmlTemplate})
                       .exitCode
                   == 0;
        },
        "xmlsec1 --sign");
    std::printf("XML  %.1f MB invoice: %.2f ms per signature; xmlsec1 --sign %.2f ms; ratio %.2f\n",
                QFileInfo(xmlIn).size() / 1048576.0, ours, tool, tool > 0 ? ours / tool : 0.0);

    const QByteArray original = readAll(pdfOriginal);
    const auto pdfPath = utf16(pdfFile), field = utf16(QStringLiteral("Firma")), empty = utf16(QString());
    const double pdfMs = millisecondsPer(
        [&] {
            // Success here is QPdfSigned, whereas signXml reports it as 0.
            return signPdf(cert.c_str(), pass.c_str(), empty.c_str(), pdfPath.c_str(), field.c_str(), empty.c_str(),
                           empty.c_str(), empty.c_str())
                   == QPdfSigned;
        },
        "QSignFile",
        // Each round signs the unsigned original, written back before the timed call.
        [&] { return writeAll(pdfFile, original); });
    std::printf("PDF  100 pages, %.1f KB: %.2f ms per signature\n",
                original.size() / 1024.0, pdfMs);
    return ours > 0 && tool > 0 && pdfMs > 0 ? 0 : 1;
}
