/*
 * Checks barcode drawing mostly by handing the images to zbarimg, an independent reader, and
 * comparing what it decodes with the value drawn. kindFromText picks a symbology from free text,
 * renderBarcode gives an image or an error, and paintBarcode draws into a rectangle of a painter
 * or reports why it could not. The `_data` slots supply the rows for the slots they are named
 * after. A value or a size that cannot be drawn must be refused with an explanation. The zbarimg
 * program has to be installed.
 */
#include "platform/barcode/barcode.h"

#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace qv::barcode;

// Needed for the kind to be a test-data column, read back with QFETCH.
Q_DECLARE_METATYPE(qv::barcode::BarcodeKind)

namespace {

// What the zbar reader finds in the image: one line per symbol, without the kind prefix.
QString decodeWithZbar(const QImage &image, const QStringList &extraArgs = {})
{
    // zbarimg reads files, so the image goes through a PNG, which is lossless and keeps the bars
    // sharp. The folder and the file go away on return.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("code.png"));
    if (!image.save(file))
        return QStringLiteral("<not saved>");
    QProcess zbar;
    zbar.start(QStringLiteral("zbarimg"), QStringList{QStringLiteral("--raw"), QStringLiteral("-q")} + extraArgs + QStringList{file});
    // Ends the whole run: without the reader each decoding test would fail and look like a drawing
    // fault.
    if (!zbar.waitForStarted(10000))
        qFatal("zbarimg not found (Debian package zbar-tools)");
    zbar.waitForFinished(30000);
    // Empty when nothing was recognised. A second symbol would add a line, so a comparison also
    // fails on stray reads. Trimming drops the final newline, so values with spaces at either end
    // cannot be tested this way.
    return QString::fromUtf8(zbar.readAllStandardOutput()).trimmed();
}

} // namespace

class tst_Barcode : public QObject
{
    Q_OBJECT
private slots:
    void kindFromText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<BarcodeKind>("kind");
        QTest::newRow("code 128") << "Code128" << BarcodeKind::Code128;
        // "39Ext" also contains "39", so the extended kind has to be looked for first; the same
        // goes for 93.
        QTest::newRow("39Ext before 39") << "39Ext" << BarcodeKind::Code39Extended;
        QTest::newRow("39") << "Code39" << BarcodeKind::Code39;
        QTest::newRow("93Ext before 93") << "93Ext" << BarcodeKind::Code93Extended;
        QTest::newRow("93") << "93" << BarcodeKind::Code93;
        QTest::newRow("ean13") << "EAN13" << BarcodeKind::Ean13;
        QTest::newRow("ean8") << "EAN8" << BarcodeKind::Ean8;
        QTest::newRow("msi") << "MSI" << BarcodeKind::Msi;
        QTest::newRow("2 of 5") << "Interleaved2Of5" << BarcodeKind::Interleaved2of5;
        QTest::newRow("upca") << "UPCA" << BarcodeKind::UpcA;
        QTest::newRow("upce") << "UPCE" << BarcodeKind::UpcE;
        // Rows with two names fix the precedence: 128 wins over 39, UPCA over 128, and UPCE over
        // UPCA.
        QTest::newRow("128 found first") << "128 39" << BarcodeKind::Code128;
        QTest::newRow("upca over earlier kinds") << "128 UPCA" << BarcodeKind::UpcA;
        QTest::newRow("upce over upca") << "UPCA UPCE" << BarcodeKind::UpcE;
        // Text that names no known kind is not an error: it gives Qr, as do the empty text and a
        // name in the wrong case.
        QTest::newRow("names no kind") << "Barras" << BarcodeKind::Qr;
        QTest::newRow("empty") << "" << BarcodeKind::Qr;
        QTest::newRow("case matters") << "ean13" << BarcodeKind::Qr;
    }

    void kindFromText()
    {
        QFETCH(QString, text);
        QFETCH(BarcodeKind, kind);
        // The qualified name is needed: inside the class, plain kindFromText is this test slot and
        // hides the function.
        QCOMPARE(qv::barcode::kindFromText(text), kind);
    }

    void zbarReadsWhatWasDrawn_data()
    {
        // `value` is what gets drawn and `decoded` what zbar must answer; they differ where a
        // check digit is added or the reader reports the symbol in another form.
        QTest::addColumn<BarcodeKind>("kind");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("decoded");
        QTest::addColumn<QStringList>("zbarArgs");
        QTest::newRow("code 128") << BarcodeKind::Code128 << "Ref-2024/ab 7" << "Ref-2024/ab 7" << QStringList();
        QTest::newRow("code 39") << BarcodeKind::Code39 << "ART-0042" << "ART-0042" << QStringList();
        // zbar gives the extended symbol's character pairs: "+" and the capital for a small letter.
        QTest::newRow("code 39 extended") << BarcodeKind::Code39Extended << "art-42a" << "+A+R+T-42+A" << QStringList();
        QTest::newRow("code 93") << BarcodeKind::Code93 << "CODE 93" << "CODE 93" << QStringList();
        QTest::newRow("code 93 extended") << BarcodeKind::Code93Extended << "Code93x" << "Code93x" << QStringList();
        // The digits are weighted 1, 3, 1, 3 and so on: 841234567890 sums to 105, and 5 more reach
        // the next multiple of ten, so 5 is added. The next row already brings that digit and must
        // not get another.
        QTest::newRow("ean-13 check digit added") << BarcodeKind::Ean13 << "841234567890" << "8412345678905" << QStringList();
        QTest::newRow("ean-13 with check digit") << BarcodeKind::Ean13 << "8412345678905" << "8412345678905" << QStringList();
        // EAN-8 weights start with 3: 9638507 sums to 86, so the check digit is 4.
        QTest::newRow("ean-8") << BarcodeKind::Ean8 << "9638507" << "96385074" << QStringList();
        QTest::newRow("ean-8 with check digit") << BarcodeKind::Ean8 << "96385074" << "96385074" << QStringList();
        // UPC-A is an EAN-13 with a leading zero, and zbar reports it as such unless UPC-A is
        // enabled.
        QTest::newRow("upc-a") << BarcodeKind::UpcA << "03600029145" << "036000291452"
                               << QStringList{QStringLiteral("-Supca.enable")};
        // The check digit comes from the expanded UPC-A number: 0123456 stands for 01234500006,
        // whose weighted sum is 45, so 5 is added.
        QTest::newRow("upc-e") << BarcodeKind::UpcE << "0123456" << "01234565"
                               << QStringList{QStringLiteral("-Supce.enable")};
        QTest::newRow("interleaved 2 of 5") << BarcodeKind::Interleaved2of5 << "12345670" << "12345670" << QStringList();
        QTest::newRow("qr latin-1") << BarcodeKind::Qr << QStringLiteral("Año: Peña") << QStringLiteral("Año: Peña") << QStringList();
        // The euro sign and the long dash do not exist in Latin-1, so this row needs another
        // encoding than the one above.
        QTest::newRow("qr with accents and euro") << BarcodeKind::Qr << QStringLiteral("Factura nº 7 — 12,50 €")
                                                  << QStringLiteral("Factura nº 7 — 12,50 €") << QStringList();
    }

    void zbarReadsWhatWasDrawn()
    {
        QFETCH(BarcodeKind, kind);
        QFETCH(QString, value);
        QFETCH(QString, decoded);
        QFETCH(QStringList, zbarArgs);
        const BarcodeImage rendered = renderBarcode(value, kind);
        QVERIFY2(bool(rendered), qPrintable(rendered.error));
        QCOMPARE(decodeWithZbar(rendered.image, zbarArgs), decoded);
    }

    // zbar has no MSI reader: the symbol is checked to be drawn, bars and spaces alike.
    void msiDrawn()
    {
        const BarcodeImage rendered = renderBarcode(QStringLiteral("123456"), BarcodeKind::Msi);
        QVERIFY2(bool(rendered), qPrintable(rendered.error));
        QVERIFY(rendered.image.width() > 50);
        // One row of pixels at half height crosses the bars. Requiring more than 10 dark pixels
        // and more than 10 light ones rules out both a blank image and a solid block.
        const int middle = rendered.image.height() / 2;
        int dark = 0;
        for (int x = 0; x < rendered.image.width(); ++x)
            dark += qGray(rendered.image.pixel(x, middle)) < 128 ? 1 : 0;
        QVERIFY(dark > 10 && dark < rendered.image.width() - 10);
    }

    void invalidValueExplained_data()
    {
        QTest::addColumn<BarcodeKind>("kind");
        QTest::addColumn<QString>("value");
        QTest::newRow("empty") << BarcodeKind::Code128 << QString();
        QTest::newRow("letters in ean-13") << BarcodeKind::Ean13 << "84123456789A";
        // The right digit is 5: a wrong one must be refused, not silently corrected.
        QTest::newRow("wrong ean-13 check digit") << BarcodeKind::Ean13 << "8412345678903";
        // Seven digits are valid for EAN-8 but must not be padded to fill an EAN-13; the next row
        // is the reverse case.
        QTest::newRow("ean-8 value in ean-13") << BarcodeKind::Ean13 << "9638507";
        QTest::newRow("ean-13 value in ean-8") << BarcodeKind::Ean8 << "841234567890";
        QTest::newRow("wrong ean-8 check digit") << BarcodeKind::Ean8 << "96385075";
        // Plain Code 39 has no small letters; the extended kind is the one that takes them.
        QTest::newRow("lower case in plain code 39") << BarcodeKind::Code39 << "abc";
        QTest::newRow("lower case in plain code 93") << BarcodeKind::Code93 << "abc";
        QTest::newRow("letters in 2 of 5") << BarcodeKind::Interleaved2of5 << "12AB";
        QTest::newRow("letters in msi") << BarcodeKind::Msi << "12AB";
        // The largest QR code holds 2953 bytes, and small letters need byte mode, so 8000 cannot
        // fit.
        QTest::newRow("too long for qr") << BarcodeKind::Qr << QString(8000, QLatin1Char('x'));
    }

    void invalidValueExplained()
    {
        QFETCH(BarcodeKind, kind);
        QFETCH(QString, value);
        const BarcodeImage rendered = renderBarcode(value, kind);
        QVERIFY(!rendered);
        // A refusal must carry no image along with its error, so a caller cannot show a half-made
        // symbol.
        QVERIFY(rendered.image.isNull());
        QVERIFY(!rendered.error.isEmpty());
    }

    void paintsIntoRectangle()
    {
        QImage canvas(400, 200, QImage::Format_RGB32);
        canvas.fill(Qt::white);
        QPainter painter(&canvas);
        QString error;
        QVERIFY(paintBarcode(painter, QRectF(0, 0, 400, 200), QStringLiteral("8412345678905"), BarcodeKind::Ean13, &error));
        // Refused on the same painter after a good drawing; the decode at the end shows that the
        // first symbol is still readable.
        QVERIFY(!paintBarcode(painter, QRectF(0, 0, 400, 200), QStringLiteral("x"), BarcodeKind::Ean13, &error));
        QVERIFY(!error.isEmpty());
        // Painting must be finished before the canvas is saved for the reader.
        painter.end();
        QCOMPARE(decodeWithZbar(canvas), QStringLiteral("8412345678905"));
    }

    // Small controls: every module a whole number of pixels, as many as fit, and a reader
    // decodes what was drawn; a control too small for that says so and draws nothing.
    void narrowControls_data()
    {
        QTest::addColumn<BarcodeKind>("kind");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QSize>("control");
        QTest::addColumn<QString>("decoded"); // empty: too small
        QTest::addColumn<QStringList>("zbarArgs");
        QTest::newRow("code 128, low") << BarcodeKind::Code128 << "A-123" << QSize(360, 40) << "A-123" << QStringList();
        // Five characters take 7 x 11 + 13 = 90 modules with start, check and stop, so 230 pixels
        // allow two whole pixels for each; three would need 270.
        QTest::newRow("code 128, narrow") << BarcodeKind::Code128 << "A-123" << QSize(230, 60) << "A-123" << QStringList();
        QTest::newRow("ean-8, low") << BarcodeKind::Ean8 << "96385074" << QSize(200, 30) << "96385074" << QStringList();
        QTest::newRow("upc-a, 360 wide") << BarcodeKind::UpcA << "036000291452" << QSize(360, 50) << "036000291452"
                                         << QStringList{QStringLiteral("-Supca.enable")};
        QTest::newRow("qr, 60 high") << BarcodeKind::Qr << "F-7" << QSize(300, 60) << "F-7" << QStringList();
        QTest::newRow("qr, too small") << BarcodeKind::Qr << "Factura 2024/000123 de 12,50 EUR" << QSize(300, 40) << QString()
                                       << QStringList();
        // Thirteen characters take 15 x 11 + 13 = 178 modules, more than 150 pixels even at one
        // pixel each.
        QTest::newRow("code 128, too narrow") << BarcodeKind::Code128 << "Ref-2024/ab 7" << QSize(150, 60) << QString()
                                              << QStringList();
        // Wide enough for the 67 modules of an EAN-8: here the height alone is what refuses it.
        QTest::newRow("ean-8, too low") << BarcodeKind::Ean8 << "96385074" << QSize(200, 8) << QString() << QStringList();
    }
    void narrowControls()
    {
        QFETCH(BarcodeKind, kind);
        QFETCH(QString, value);
        QFETCH(QSize, control);
        QFETCH(QString, decoded);
        QFETCH(QStringList, zbarArgs);
        // The control on a page, with room around it as a reader gets from the window.
        QImage canvas(control + QSize(40, 40), QImage::Format_RGB32);
        // A new QImage has undefined pixels, and the reader needs a light margin around the
        // symbol.
        canvas.fill(Qt::white);
        QPainter painter(&canvas);
        QString error;
        const bool drawn = paintBarcode(painter, QRectF(QPointF(20, 20), QSizeF(control)), value, kind, &error);
        painter.end();
        // An empty `decoded` marks the rows that must be refused, so they end here without calling
        // the reader.
        if (decoded.isEmpty()) {
            QVERIFY(!drawn);
            QVERIFY2(error.contains(QStringLiteral("demasiado pequeño")), qPrintable(error));
            return;
        }
        QVERIFY2(drawn, qPrintable(error));
        QCOMPARE(decodeWithZbar(canvas, zbarArgs), decoded);
    }
};

// Everything is drawn into QImages, so a core application without a display is enough.
QTEST_GUILESS_MAIN(tst_Barcode)
#include "tst_barcode.moc"
