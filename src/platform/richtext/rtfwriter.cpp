/*
 * Turns a QTextDocument into RTF bytes in one walk over its blocks. The body is built first, and
 * fonts and colours get their table numbers as fragments and list markers ask for them. Only after
 * that walk are the header tables put together and set in front of the body. Text and font names
 * go through one escaping function, which keeps the output ASCII.
 */
#include "platform/richtext/rtfwriter.h"

#include "platform/text/ansicodepage.h"

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QUrl>
#include <QList>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextList>

namespace qv::richtext {

namespace {

// Also compared by name in write(), so a document font called this gets the symbol character set
// too.
const QString kSymbolFont = QStringLiteral("Symbol");
constexpr qreal kTwipsPerPixel = 15; // 1440 twips an inch, 96 pixels an inch

// Styles not named here, letters and Roman numerals included, are written by listMarker() as
// decimal numbers.
bool isBullet(const QTextList *list)
{
    const auto style = list->format().style();
    return style == QTextListFormat::ListDisc || style == QTextListFormat::ListCircle ||
           style == QTextListFormat::ListSquare;
}

// A picture of the document's resources (or a file or data the name points at) as PNG.
QImage pictureOf(const QTextDocument &document, const QString &name)
{
    const QVariant resource = document.resource(QTextDocument::ImageResource, QUrl(name));
    if (resource.canConvert<QImage>() && !resource.value<QImage>().isNull())
        return resource.value<QImage>();
    if (resource.canConvert<QPixmap>())
        return resource.value<QPixmap>().toImage();
    // The resource may still be encoded file bytes; empty or unreadable ones give a null image, on
    // which picture() writes nothing.
    return QImage::fromData(resource.toByteArray());
}

// Works on single UTF-16 units. The object replacement character, which stands for an embedded
// object, is dropped.
QByteArray escaped(const QString &text)
{
    QByteArray out;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'\\' || u == u'{' || u == u'}') {
            out += '\\';
            out += char(u);
        } else if (u == u'\t') {
            // The blank ends the control word and is not text; without it, a tab before "le" would
            // read as the word "\table".
            out += "\\tab ";
        } else if (u == QChar::LineSeparator || u == u'\n') {
            out += "\\line ";
        } else if (u >= 0x20 && u < 0x7F) {
            out += char(u);
        } else if (const auto ansi = u >= 0xA0 ? qv::text::toAnsi(QString(c)) : std::nullopt) {
            // Exactly two hex digits belong to \', so no blank follows. Units without a byte fall
            // through to the signed form below: U+FF01 (65281) becomes -255.
            out += "\\'" + ansi->toHex();
        } else if (u != QChar::ObjectReplacementCharacter) {
            // Signed 16-bit, as the format defines; "?" for readers without Unicode.
            out += "\\u" + QByteArray::number(u > 0x7FFF ? int(u) - 0x10000 : int(u)) + '?';
        }
    }
    return out;
}


// Good for one write() only, as the body and tables grow and are not cleared. The document is held
// by reference and must outlive the writer.
class RtfWriter
{
public:
    explicit RtfWriter(const QTextDocument &document) : m_document(document) {}
    QByteArray write();

private:
    void block(const QTextBlock &block);
    void listMarker(const QTextBlock &block, const QTextList *list);
    void fragment(const QTextFragment &fragment);
    void picture(const QTextImageFormat &format);
    int fontNumber(const QString &family);
    int colourNumber(const QColor &colour);
    QString family(const QTextCharFormat &format) const;
    qreal pointSize(const QTextCharFormat &format) const;

    const QTextDocument &m_document;
    // The position is the number in \f. Entries are only appended, since the body already refers
    // to earlier ones.
    QStringList m_fonts;
    QList<QColor> m_colours;
    QByteArray m_body;
};

QString RtfWriter::family(const QTextCharFormat &format) const
{
    const QStringList families = format.fontFamilies().toStringList();
    if (!families.isEmpty() && !families.first().isEmpty())
        return families.first();
    return m_document.defaultFont().family();
}

// The default font reports -1 when its size was set in pixels; 10 points then stand in.
qreal RtfWriter::pointSize(const QTextCharFormat &format) const
{
    if (format.fontPointSize() > 0)
        return format.fontPointSize();
    const qreal size = m_document.defaultFont().pointSizeF();
    return size > 0 ? size : 10;
}

int RtfWriter::fontNumber(const QString &family)
{
    qsizetype index = m_fonts.indexOf(family);
    if (index < 0) {
        m_fonts.append(family);
        index = m_fonts.size() - 1;
    }
    return int(index);
}

// Colour 0 of the table is the automatic one, so written colours start at 1.
int RtfWriter::colourNumber(const QColor &colour)
{
    // QColor's comparison takes in the colour model, so without this the same colour given as HSV
    // and as RGB would fill two entries.
    const QColor rgb = colour.toRgb();
    qsizetype index = m_colours.indexOf(rgb);
    if (index < 0) {
        m_colours.append(rgb);
        index = m_colours.size() - 1;
    }
    return int(index) + 1;
}

QByteArray RtfWriter::write()
{
    // Registered first so that it gets number 0, which \deff0 and the numbered list markers rely
    // on.
    fontNumber(m_document.defaultFont().family());
    for (QTextBlock b = m_document.begin(); b.isValid(); b = b.next())
        block(b);

    QByteArray out = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1{\\fonttbl";
    for (qsizetype i = 0; i < m_fonts.size(); ++i) {
        const bool symbol = m_fonts.at(i) == kSymbolFont;
        out += "{\\f" + QByteArray::number(i) + (symbol ? "\\fnil\\fcharset2 " : "\\fnil\\fcharset0 ") +
               escaped(m_fonts.at(i)) + ";}";
    }
    out += "}\n{\\colortbl ;";
    for (const QColor &c : m_colours)
        out += "\\red" + QByteArray::number(c.red()) + "\\green" + QByteArray::number(c.green()) + "\\blue" +
               QByteArray::number(c.blue()) + ';';
    out += "}\n\\viewkind4";
    return out + m_body + "}\n";
}

// As PNG, with the size it is shown at; a picture that cannot be found is left out.
void RtfWriter::picture(const QTextImageFormat &format)
{
    const QImage image = pictureOf(m_document, format.name());
    if (image.isNull())
        return;
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // Nothing has been added to the body yet, so a failed save leaves no half-open group.
    if (!image.save(&buffer, "PNG"))
        return;
    // A size not set in the format falls back to the image's own pixels: 100 pixels wide gives a
    // goal of 1500 twips.
    const qreal width = format.width() > 0 ? format.width() : image.width();
    const qreal height = format.height() > 0 ? format.height() : image.height();
    m_body += "{\\pict\\pngblip\\picw" + QByteArray::number(image.width()) + "\\pich" +
              QByteArray::number(image.height()) + "\\picwgoal" + QByteArray::number(qRound(width * kTwipsPerPixel)) +
              "\\pichgoal" + QByteArray::number(qRound(height * kTwipsPerPixel)) + '\n';
    const QByteArray hex = png.toHex();
    // 128 digits are 64 whole bytes, so no byte is split across lines.
    for (qsizetype at = 0; at < hex.size(); at += 128)
        m_body += hex.mid(at, 128) + '\n';
    m_body += '}';
}

void RtfWriter::block(const QTextBlock &b)
{
    // Clears alignment and indents, which would otherwise carry over from the paragraph before.
    m_body += "\\pard";
    const Qt::Alignment align = b.blockFormat().alignment() & Qt::AlignHorizontal_Mask;
    if (align & Qt::AlignHCenter)
        m_body += "\\qc";
    else if (align & (Qt::AlignRight | Qt::AlignTrailing) && !(align & Qt::AlignLeft))
        m_body += "\\qr";
    else if (align & Qt::AlignJustify)
        m_body += "\\qj";
    else
        m_body += "\\ql";
    // Has to follow \pard, which would wipe the indents set for the list.
    if (const QTextList *list = b.textList())
        listMarker(b, list);
    for (auto it = b.begin(); !it.atEnd(); ++it) {
        if (it.fragment().isValid())
            fragment(it.fragment());
    }
    m_body += "\\par\n";
}

// The rendered marker for readers without lists, then the list definition itself.
void RtfWriter::listMarker(const QTextBlock &b, const QTextList *list)
{
    if (isBullet(list)) {
        const QByteArray symbol = QByteArray::number(fontNumber(kSymbolFont));
        m_body += "{\\pntext\\f" + symbol + "\\'b7\\tab}{\\*\\pn\\pnlvlblt\\pnf" + symbol +
                  "\\pnindent0{\\pntxtb\\'b7}}";
    } else {
        // itemNumber() counts from 0, so the third item is written as "3.".
        const QByteArray number = QByteArray::number(list->itemNumber(b) + 1);
        m_body += "{\\pntext\\f0 " + number + ".\\tab}{\\*\\pn\\pnlvlbody\\pndec\\pnstart1\\pnindent0{\\pntxta .}}";
    }
    // A hanging indent: the first line starts at 360 - 360 = 0 twips, further lines at 360, which
    // is 24 pixels.
    m_body += "\\fi-360\\li360";
}

void RtfWriter::fragment(const QTextFragment &f)
{
    const QTextCharFormat format = f.charFormat();
    if (format.isImageFormat()) {
        // Equal images in a row share one fragment, with one character for each, so the length is
        // the number of pictures.
        for (qsizetype i = 0; i < f.length(); ++i)
            picture(format.toImageFormat());
        return;
    }
    // \plain drops the previous fragment's formatting, so only attributes that are on need
    // writing. \fs counts half points: 10.5 points become 21.
    m_body += "\\plain\\f" + QByteArray::number(fontNumber(family(format))) + "\\fs" +
              QByteArray::number(qRound(pointSize(format) * 2));
    if (format.hasProperty(QTextFormat::ForegroundBrush) && format.foreground().style() != Qt::NoBrush)
        m_body += "\\cf" + QByteArray::number(colourNumber(format.foreground().color()));
    if (format.hasProperty(QTextFormat::BackgroundBrush) && format.background().style() != Qt::NoBrush)
        m_body += "\\highlight" + QByteArray::number(colourNumber(format.background().color()));
    if (format.fontWeight() > QFont::Medium)
        m_body += "\\b";
    if (format.fontItalic())
        m_body += "\\i";
    if (format.fontUnderline())
        m_body += "\\ul";
    if (format.fontStrikeOut())
        m_body += "\\strike";
    // Ends the last control word. Without it, "\fs20" before the text "5" would read as size 205,
    // and a leading blank in the text would be swallowed.
    m_body += ' ';
    m_body += escaped(f.text());
}

} // namespace

QByteArray writeRtf(const QTextDocument &document)
{
    return RtfWriter(document).write();
}

} // namespace qv::richtext
