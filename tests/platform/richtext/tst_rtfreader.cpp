/*
 * Feeds RTF to readRtf and plainTextFromRtf and checks the resulting document or text. Sample
 * tables supply most inputs, and their documents are compared through sketch(). Fonts, sizes and
 * pictures, which the sketch does not describe, have tests of their own that look at character
 * formats by cursor position. Malformed and random input check that the reader reports failure,
 * keeps what it could read and comes back in reasonable time.
 */
#include "documentsketch.h"
#include "rtfsamples.h"
#include "platform/richtext/rtfreader.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTest>
#include <QTextCursor>
#include <QUrl>

using namespace qv::richtext;

namespace {

// The column names must match the variable names in the tests' QFETCH lines, which look the data
// up by them.
void addRows(const QList<RtfSample> &samples)
{
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QString>("expected");
    for (const RtfSample &sample : samples)
        QTest::newRow(sample.name) << sample.rtf << sample.expected;
}

} // namespace

class tst_RtfReader : public QObject
{
    Q_OBJECT
private slots:
    void readsSamples_data()
    {
        addRows(wellFormedSamples());
    }

    void readsSamples()
    {
        QFETCH(QByteArray, rtf);
        QFETCH(QString, expected);
        QTextDocument document;
        QVERIFY(readRtf(rtf, &document));
        QCOMPARE(sketch(document), expected);
    }

    // RTF gives sizes in half points, so \fs28 is 14 pt. A bare \fs falls back to 12 pt, and
    // \plain returns to the font named by \deff0, here Arial.
    void fontsAndSizes()
    {
        QTextDocument document;
        QVERIFY(readRtf(QByteArray(R"({\rtf1\deff0{\fonttbl{\f0\fnil Arial;}{\f1\froman{\*\panose 0}Times New Roman;}})"
                                   R"(a\f1\fs28 b\fs c\plain d\par})"),
                        &document));
        QTextCursor cursor(&document);
        // A cursor reports the format of the character before it, so the character at index 0 is
        // read from position 1.
        const auto formatAt = [&](int position) {
            cursor.setPosition(position + 1);
            return cursor.charFormat();
        };
        QCOMPARE(formatAt(0).fontFamilies().toStringList(), QStringList{QStringLiteral("Arial")});
        QCOMPARE(formatAt(0).fontPointSize(), 12.0);
        QCOMPARE(formatAt(1).fontFamilies().toStringList(), QStringList{QStringLiteral("Times New Roman")});
        QCOMPARE(formatAt(1).fontPointSize(), 14.0);
        QCOMPARE(formatAt(2).fontPointSize(), 12.0);
        QCOMPARE(formatAt(3).fontFamilies().toStringList(), QStringList{QStringLiteral("Arial")});
    }

    void pictures()
    {
        QImage image(4, 2, QImage::Format_RGB32);
        image.fill(QColor(200, 10, 30));
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        QVERIFY(image.save(&buffer, "PNG"));
        // The goal sizes in the RTF below are twips, 1440 to the inch: 300 by 150 twips is 20 by
        // 10 pixels at 96 dpi, although the image itself has 4 by 2 pixels.
        const QByteArray hex = png.toHex();

        // Shown PNG with its size; the metafile fallback beside it and a lone metafile left out.
        const QByteArray rtf = "{\\rtf1 a{\\*\\shppict{\\pict\\pngblip\\picwgoal300\\pichgoal150\n" + hex +
                               "}}{\\nonshppict{\\pict\\wmetafile8 0100}}b{\\pict\\wmetafile8\\picw10 0100ff}c"
                               "{\\pict\\pngblip zz}d\\par}";
        QTextDocument document;
        QVERIFY(readRtf(rtf, &document));
        // U+FFFC is the placeholder Qt keeps for an inline image. Just one appears: the two
        // metafiles and the PNG whose data is not hexadecimal leave nothing, and the text after
        // them is still read.
        QCOMPARE(document.toPlainText(), QStringLiteral("a\uFFFCbcd"));
        QTextCursor cursor(&document);
        // The image is the character at index 1, so its format is read from position 2.
        cursor.setPosition(2);
        const QTextImageFormat format = cursor.charFormat().toImageFormat();
        QVERIFY(format.isValid());
        QCOMPARE(format.width(), 20.0);
        QCOMPARE(format.height(), 10.0);
        const QImage read = document.resource(QTextDocument::ImageResource, QUrl(format.name())).value<QImage>();
        // Decoding may yield another pixel format, so the image is converted back before the
        // comparison.
        QCOMPARE(read.convertToFormat(QImage::Format_RGB32), image);
        QCOMPARE(plainTextFromRtf(rtf), QStringLiteral("abcd"));
    }

    // Here the RTF arrives as a QString instead of bytes. U+0080 stands for byte 0x80, which is
    // the euro sign in code page 1252.
    void textColumnForm()
    {
        QTextDocument document;
        // Up to U+00FF a character is a code-page byte; beyond it, itself.
        QVERIFY(readRtf(QStringLiteral("{\\rtf1\\ansicpg1252 \u0080 日本\\par}"), &document));
        QCOMPARE(sketch(document), QStringLiteral("€ 日本"));
    }

    void plainText_data()
    {
        addRows(plainTextSamples());
    }

    void plainText()
    {
        QFETCH(QByteArray, rtf);
        QFETCH(QString, expected);
        QCOMPARE(plainTextFromRtf(rtf), expected);
    }

    void malformedInput_data()
    {
        addRows(malformedInputSamples());
    }

    // readRtf must return false, yet the document still has to hold the expected part of the text.
    void malformedInput()
    {
        QFETCH(QByteArray, rtf);
        QFETCH(QString, expected);
        QTextDocument document;
        QElapsedTimer clock;
        clock.start();
        QVERIFY(!readRtf(rtf, &document));
        QCOMPARE(sketch(document), expected);
        QVERIFY2(clock.elapsed() < 5000, "malformed input must not take long");
    }

    // Random bytes weighted towards the format's own syntax never crash or hang the reader.
    void randomInputSurvives()
    {
        // The backslash is listed three times to make control words and escapes more frequent. The
        // two bytes at the end lie outside ASCII.
        static const char alphabet[] = "{}\\\\\\'*uc0123456789-abfsparlinebdx ;\xe9\x80";
        // The fixed seed gives the same 3000 inputs on each run, so a failure can be repeated.
        QRandomGenerator random(20241217);
        for (int round = 0; round < 3000; ++round) {
            QByteArray rtf = "{\\rtf1 ";
            const int length = random.bounded(400);
            // The size of the array less one leaves out the terminating zero.
            for (int i = 0; i < length; ++i)
                rtf += alphabet[random.bounded(int(sizeof(alphabet) - 1))];
            // The results are not checked, since random input may be either valid or broken.
            // Returning at all is the test.
            QTextDocument document;
            readRtf(rtf, &document);
            plainTextFromRtf(rtf);
        }
    }
};

QTEST_MAIN(tst_RtfReader)
#include "tst_rtfreader.moc"
