/*
 * Checks the RTF that writeRtf produces from three sides: its raw bytes, what the separate program
 * unrtf makes of it, and what the project's own readRtf gets back. The round trips compare
 * sketches of the document before and after, so they cover text, alignment, lists and character
 * marks. Pictures, fonts and sizes are compared separately, because the sketch leaves them out.
 * The small format helpers build on one another, and buildSample assembles from them the document
 * that several tests share.
 */
#include "documentsketch.h"
#include "platform/richtext/rtfreader.h"
#include "platform/richtext/rtfwriter.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <QUrl>

using namespace qv::richtext;

namespace {

// The common starting format. Font and size are set explicitly so that the tests do not depend on
// the default font of the machine.
QTextCharFormat plain()
{
    QTextCharFormat f;
    f.setFontFamilies({QStringLiteral("Arial")});
    f.setFontPointSize(10);
    return f;
}

// Takes any on/off setter of QTextCharFormat by member pointer and switches it on. As the starting
// format is a parameter, calls can be nested: with(&QTextCharFormat::setFontStrikeOut, bold())
// gives text both bold and struck out.
QTextCharFormat with(void (QTextCharFormat::*set)(bool), QTextCharFormat f = plain())
{
    (f.*set)(true);
    return f;
}

// Weight is a number and not a switch, so this cannot go through with(). Bold lies above Medium,
// the limit beyond which sketch() writes asterisks.
QTextCharFormat bold(QTextCharFormat f = plain())
{
    f.setFontWeight(QFont::Bold);
    return f;
}

QTextCharFormat coloured(const QColor &colour, QTextCharFormat f = plain())
{
    f.setForeground(colour);
    return f;
}

// A document with every kind of formatting the program's rich-text fields carry.
void buildSample(QTextDocument &document)
{
    QTextCursor cursor(&document);
    QTextBlockFormat centred;
    centred.setAlignment(Qt::AlignHCenter);
    // A new document already holds one empty paragraph, so the first one is formatted in place and
    // the later ones are inserted.
    cursor.setBlockFormat(centred);
    cursor.insertText(QStringLiteral("Hola "), plain());
    cursor.insertText(QStringLiteral("negrita"), bold());
    cursor.insertText(QStringLiteral(" y "), plain());
    cursor.insertText(QStringLiteral("cursiva"), with(&QTextCharFormat::setFontItalic));
    cursor.insertText(QStringLiteral(" "), plain());
    cursor.insertText(QStringLiteral("subrayado"), with(&QTextCharFormat::setFontUnderline));
    cursor.insertText(QStringLiteral(" "), plain());
    cursor.insertText(QStringLiteral("rojo"), coloured(QColor(255, 0, 0)));
    QTextBlockFormat right;
    right.setAlignment(Qt::AlignRight);
    cursor.insertBlock(right);
    // None of the accented letters, the euro sign, the dash or the guillemets is ASCII, so each
    // needs an escape in the output.
    cursor.insertText(QStringLiteral("Año ñandú: 12,50 € — «fin»"), plain());
    // A fresh block format is passed because insertBlock() without one would copy the right
    // alignment of the paragraph before.
    cursor.insertBlock(QTextBlockFormat());
    // Braces and the backslash are RTF syntax and come back as text only if the writer escapes
    // them.
    cursor.insertText(QStringLiteral("Marcas {llaves} y \\barra"), plain());
}

// The default value doubles as the failure result: ok stays false if the input file could not be
// written.
struct Unrtf
{
    bool ok = false;
    QString output;
};

// Writes the RTF to a temporary directory, which is deleted on return, and runs unrtf on it with
// the given output mode. The result is ok if the program exits with code 0, and its output is read
// as UTF-8.
Unrtf unrtf(const QByteArray &rtf, const QString &mode)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("doc.rtf"));
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly) || f.write(rtf) != rtf.size())
        return {};
    // Closing flushes the data to disk before the other process opens the file.
    f.close();
    QProcess process;
    process.start(QStringLiteral("unrtf"), {mode, file});
    // A missing program aborts the whole test run instead of letting the tests pass without having
    // compared anything.
    if (!process.waitForStarted(10000))
        qFatal("unrtf not found (Debian package unrtf)");
    process.waitForFinished(30000);
    return {process.exitCode() == 0, QString::fromUtf8(process.readAllStandardOutput())};
}

} // namespace

class tst_RtfWriter : public QObject
{
    Q_OBJECT
private slots:
    void outputIsAscii()
    {
        QTextDocument document;
        buildSample(document);
        const QByteArray rtf = writeRtf(document);
        QVERIFY(rtf.startsWith("{\\rtf1\\ansi\\ansicpg1252"));
        // The cast matters where char is signed: a byte such as 0xE9 would then be negative and
        // would pass the comparison with 0x80.
        for (const char c : rtf)
            QVERIFY2(static_cast<unsigned char>(c) < 0x80, rtf.constData());
    }

    // unrtf, an independent reader, finds the same text and attributes in what we write.
    void unrtfReadsTextAndAttributes()
    {
        QTextDocument document;
        buildSample(document);
        const Unrtf html = unrtf(writeRtf(document), QStringLiteral("--html"));
        QVERIFY(html.ok);

        // The HTML is loaded into a document again, so text and marks can be checked without
        // depending on the exact tags unrtf chooses.
        QTextDocument read;
        read.setHtml(html.output);
        // simplified() turns each run of white space, line breaks included, into one space, so the
        // layout of the HTML does not matter.
        const QString text = read.toPlainText().simplified();
        QVERIFY2(text.contains(QStringLiteral("Hola negrita y cursiva subrayado rojo")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("Año ñandú: 12,50 € — «fin»")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("Marcas {llaves} y \\barra")), qPrintable(text));

        const QString marks = sketch(read);
        QVERIFY2(marks.contains(QStringLiteral("*negrita*")), qPrintable(marks));
        QVERIFY2(marks.contains(QStringLiteral("/cursiva/")), qPrintable(marks));
        QVERIFY2(marks.contains(QStringLiteral("_subrayado_")), qPrintable(marks));
        // The closing brace is left out, so the check does not depend on where the red run ends.
        QVERIFY2(marks.contains(QStringLiteral("{#ff0000:rojo")), qPrintable(marks));
        // Centring and font are looked for in the HTML itself. The sketch has no mark for fonts.
        QVERIFY2(html.output.contains(QStringLiteral("<center>Hola")), qPrintable(html.output));
        QVERIFY2(html.output.contains(QStringLiteral("face=\"Arial\"")), qPrintable(html.output));
    }

    // The two paragraphs must be separated by exactly one line break, and the escaped braces must
    // appear as plain characters.
    void unrtfTextHasTheParagraphs()
    {
        QTextDocument document;
        QTextCursor cursor(&document);
        cursor.insertText(QStringLiteral("Primera linea"), bold());
        cursor.insertBlock();
        cursor.insertText(QStringLiteral("segunda {linea}"), plain());
        const Unrtf text = unrtf(writeRtf(document), QStringLiteral("--text"));
        QVERIFY(text.ok);
        QVERIFY2(text.output.contains(QStringLiteral("Primera linea\nsegunda {linea}")), qPrintable(text.output));
    }

    void unrtfReadsBullets()
    {
        QTextDocument document;
        QTextCursor cursor(&document);
        cursor.insertText(QStringLiteral("uno"), plain());
        // createList turns the current paragraph into the first item. The block inserted next
        // inherits its format and with it the list, so two bullets are expected.
        cursor.createList(QTextListFormat::ListDisc);
        cursor.insertBlock();
        cursor.insertText(QStringLiteral("dos"), plain());
        const Unrtf html = unrtf(writeRtf(document), QStringLiteral("--html"));
        QVERIFY(html.ok);
        QVERIFY2(html.output.count(QStringLiteral("&bull;")) == 2, qPrintable(html.output));
    }

    void roundTrip_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("sample") << "sample";
        QTest::newRow("empty") << "empty";
        QTest::newRow("lists") << "lists";
        QTest::newRow("characters") << "characters";
        QTest::newRow("trailing empty paragraph") << "trailing";
    }

    // The kind selects how the document is filled. "empty" has no branch and leaves the single
    // blank paragraph of a new document.
    void roundTrip()
    {
        QFETCH(QString, kind);
        QTextDocument document;
        QTextCursor cursor(&document);
        if (kind == u"sample") {
            buildSample(document);
        } else if (kind == u"lists") {
            cursor.insertText(QStringLiteral("punto"), plain());
            cursor.createList(QTextListFormat::ListDisc);
            cursor.insertBlock();
            cursor.insertText(QStringLiteral("otro"), plain());
            // The fresh block format takes the new paragraph out of the bulleted list. Without it
            // the numbered list would begin on a paragraph still belonging to the bullets. The
            // same step later puts "fuera" outside both lists.
            cursor.insertBlock(QTextBlockFormat());
            cursor.insertText(QStringLiteral("uno"), plain());
            cursor.createList(QTextListFormat::ListDecimal);
            cursor.insertBlock();
            cursor.insertText(QStringLiteral("dos"), plain());
            cursor.insertBlock(QTextBlockFormat());
            cursor.insertText(QStringLiteral("fuera"), plain());
        } else if (kind == u"characters") {
            // Bold, struck out and highlighted at once, to show that marks survive in combination.
            QTextCharFormat marked = with(&QTextCharFormat::setFontStrikeOut, bold());
            marked.setBackground(QColor(255, 255, 0));
            // Each character is a different case: a tab, a line break within the paragraph,
            // characters outside code page 1252, an emoji that takes two UTF-16 units, a control
            // character and a no-break space.
            cursor.insertText(QStringLiteral("a\tb") + QChar(QChar::LineSeparator) + QStringLiteral("日本 😀 \u0081 \u00A0"), marked);
        } else if (kind == u"trailing") {
            cursor.insertText(QStringLiteral("a"), plain());
            // Ends the document with a blank paragraph, which must not be lost: the sketch is "a"
            // followed by a line break.
            cursor.insertBlock();
        }
        const QByteArray rtf = writeRtf(document);
        QTextDocument read;
        QVERIFY(readRtf(rtf, &read));
        QCOMPARE(sketch(read), sketch(document));
        // toRawText is used because toPlainText would turn the no-break space into an ordinary
        // one. Paragraph ends and line breaks both become CR LF in the extracted text.
        QCOMPARE(plainTextFromRtf(rtf), document.toRawText().replace(QChar::ParagraphSeparator, QLatin1String("\r\n"))
                                            .replace(QChar::LineSeparator, QLatin1String("\r\n")));
    }

    // The image has 3 by 5 pixels but is shown at 30 by 50, so the test tells the display size
    // from the pixel size. The one yellow pixel off the centre would reveal a flipped or shifted
    // image.
    void picturesKept()
    {
        QImage image(3, 5, QImage::Format_ARGB32);
        image.fill(QColor(10, 120, 240, 255));
        image.setPixel(1, 1, qRgba(255, 255, 0, 255));
        QTextDocument document;
        document.addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("logo")), image);
        QTextCursor cursor(&document);
        cursor.insertText(QStringLiteral("antes "), plain());
        QTextImageFormat shown;
        shown.setName(QStringLiteral("logo"));
        shown.setWidth(30);
        shown.setHeight(50);
        cursor.insertImage(shown);
        cursor.insertText(QStringLiteral(" después"), plain());

        QTextDocument read;
        QVERIFY(readRtf(writeRtf(document), &read));
        QCOMPARE(read.toPlainText(), document.toPlainText());
        QTextCursor at(&read);
        // "antes " takes indexes 0 to 5 and the image index 6, so position 7 lies just behind it
        // and reports its format.
        at.setPosition(7);
        const QTextImageFormat format = at.charFormat().toImageFormat();
        QCOMPARE(format.width(), 30.0);
        QCOMPARE(format.height(), 50.0);
        const QImage back = read.resource(QTextDocument::ImageResource, QUrl(format.name())).value<QImage>();
        QCOMPARE(back.convertToFormat(QImage::Format_ARGB32), image);
    }

    void fontsAndSizesKept()
    {
        QTextDocument document;
        QTextCursor cursor(&document);
        QTextCharFormat big = plain();
        big.setFontFamilies({QStringLiteral("Times New Roman")});
        // RTF counts sizes in half points, so 14.5 pt can be written exactly, as 29.
        big.setFontPointSize(14.5);
        cursor.insertText(QStringLiteral("a"), plain());
        cursor.insertText(QStringLiteral("b"), big);
        QTextDocument read;
        QVERIFY(readRtf(writeRtf(document), &read));
        QTextCursor at(&read);
        // Position 1 reads the format of "a" and position 2 that of "b".
        at.setPosition(1);
        QCOMPARE(at.charFormat().fontFamilies().toStringList(), QStringList{QStringLiteral("Arial")});
        QCOMPARE(at.charFormat().fontPointSize(), 10.0);
        at.setPosition(2);
        QCOMPARE(at.charFormat().fontFamilies().toStringList(), QStringList{QStringLiteral("Times New Roman")});
        QCOMPARE(at.charFormat().fontPointSize(), 14.5);
    }
};

QTEST_MAIN(tst_RtfWriter)
#include "tst_rtfwriter.moc"
