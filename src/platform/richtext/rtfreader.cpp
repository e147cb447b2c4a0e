/*
 * Turns RTF into a QTextDocument or plain text, and takes input without the RTF signature as plain
 * text. RtfParser scans the input once, keeping format and destination in a state that an opening
 * brace saves and its closing brace restores. Text and pictures gather as runs, a paragraph end
 * moves the runs into a Paragraph, and buildDocument or plainText renders the finished list.
 * Code-page bytes wait in a buffer and must be decoded before the state changes, because the
 * current font decides their code page. The parser has to live until the document is built, since
 * its font and colour tables are looked up then.
 */
#include "platform/richtext/rtfreader.h"

#include "platform/text/ansicodepage.h"
#include "platform/text/textconversion.h"

#include <QColor>
#include <QImage>
#include <QHash>
#include <QList>
#include <QSet>
#include <QStringDecoder>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <QUrl>

#include <limits>
#include <optional>
#include <utility>

namespace qv::richtext {

namespace {

// Deeper nesting than this is read with the state of the last level kept, so a file of nothing
// but opening braces cannot exhaust memory.
constexpr int kMaxDepth = 512;
// Longer words are consumed whole but cut to this length. The words the parser knows are all
// shorter, so a cut word matches none of them.
constexpr int kMaxWordLength = 32;
constexpr int kDefaultCodePage = 1252;
// Turns the shown size of a picture into document pixels.
constexpr qreal kTwipsPerPixel = 15; // 1440 twips an inch, 96 pixels an inch
// Hex digits of one picture beyond this are not kept (the picture is then dropped).
constexpr qsizetype kMaxPictureHex = 64 * 1024 * 1024;

// Where the characters of the current group go. Only Text reaches the paragraphs directly; the
// tables, the list marker and the picture collect their own data, and Skip drops its content until
// the group closes.
enum class Destination { Text, Skip, FontTable, ColourTable, ListMarker, Picture };
enum class ListKind { None, Bullet, Numbered };

// Compared as a whole in appendText, where equal states let new text join the last run. A new
// member takes part in the comparison by itself, but charFormat has to be taught to show it.
struct CharState
{
    int font = -1;
    int halfPoints = 24; // RTF's default size, 12 points
    int colour = 0;      // 0: the automatic colour
    int highlight = 0;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;

    bool operator==(const CharState &) const = default;
};

// Stays in force from one paragraph to the next, because endParagraph copies it without resetting
// it; \pard sets it back to these defaults.
struct ParaState
{
    Qt::Alignment alignment = Qt::AlignLeft;
    ListKind list = ListKind::None;
};

// Everything a brace saves and restores. The rest of the parser, such as the font table, the
// document's code page and the runs gathered so far, carries on across groups.
struct GroupState
{
    CharState chars;
    ParaState para;
    int unicodeSkip = 1;
    Destination destination = Destination::Text;
};

struct Run
{
    QString text;
    CharState chars;
    // A null image marks a run of text; appendText, buildDocument and endPicture rely on that.
    QImage image;      // a picture instead of text
    QSizeF pictureSize; // its shown size in twips; empty: its own size
};

// A \pict group being read. Only PNG and JPEG pictures can be shown here; metafiles and
// device-dependent bitmaps are skipped.
struct Picture
{
    bool supported = false;
    QByteArray hex;
    QByteArray binary;
    int goalWidth = 0; // twips
    int goalHeight = 0;
    int scaleX = 100;  // percent
    int scaleY = 100;
};

// Complete once its paragraph mark has been read; an empty list of runs is an empty line.
struct Paragraph
{
    ParaState para;
    QList<Run> runs;
};

struct Font
{
    QString name;
    int codePage = 0; // 0: the document's
};

// Code pages of the \fcharset values a Windows font table uses.
int codePageOfCharset(int charset)
{
    static const QHash<int, int> pages{{0, 1252},   {128, 932},  {129, 949},  {134, 936},
                                       {136, 950},  {161, 1253}, {162, 1254}, {163, 1258},
                                       {177, 1255}, {178, 1256}, {186, 1257}, {204, 1251},
                                       {222, 874},  {238, 1250}};
    // A charset without an entry gives 0, which codePage() takes as no choice and answers with the
    // document's page.
    return pages.value(charset, 0);
}

// Groups whose content would otherwise show up as body text. Here pntext and listtext hold the
// written-out marker of a list item, which QTextList draws itself. Of a field only the instruction
// is listed, so its result is shown, and nonshppict would repeat the picture already taken from
// shppict.
const QSet<QString> &skippedDestinations()
{
    static const QSet<QString> names{
        QStringLiteral("stylesheet"), QStringLiteral("info"), QStringLiteral("object"),
        QStringLiteral("header"), QStringLiteral("headerl"), QStringLiteral("headerr"), QStringLiteral("headerf"),
        QStringLiteral("footer"), QStringLiteral("footerl"), QStringLiteral("footerr"), QStringLiteral("footerf"),
        QStringLiteral("footnote"), QStringLiteral("annotation"), QStringLiteral("filetbl"),
        QStringLiteral("listtable"), QStringLiteral("listoverridetable"), QStringLiteral("revtbl"),
        QStringLiteral("rsidtbl"), QStringLiteral("generator"), QStringLiteral("xmlnstbl"),
        QStringLiteral("themedata"), QStringLiteral("colorschememapping"), QStringLiteral("latentstyles"),
        QStringLiteral("datastore"), QStringLiteral("userprops"), QStringLiteral("fldinst"),
        QStringLiteral("pntext"), QStringLiteral("listtext"), QStringLiteral("author"),
        QStringLiteral("operator"), QStringLiteral("title"), QStringLiteral("subject"),
        QStringLiteral("keywords"), QStringLiteral("comment"), QStringLiteral("doccomm"),
        QStringLiteral("company"), QStringLiteral("nonshppict"), QStringLiteral("shpinst"),
        QStringLiteral("bkmkstart"), QStringLiteral("bkmkend"), QStringLiteral("txe"), QStringLiteral("xe"),
        QStringLiteral("tc"), QStringLiteral("pgdsctbl"), QStringLiteral("docvar"), QStringLiteral("ftnsep"),
        QStringLiteral("ftnsepc"), QStringLiteral("ftncn"), QStringLiteral("aftnsep"),
        QStringLiteral("aftnsepc"), QStringLiteral("aftncn"), QStringLiteral("mmathPr")};
    return names;
}

// A cell end becomes a tab and \row ends a paragraph, so a table row comes out as one line of
// tab-separated cells. \line gives a line separator, which breaks the line without ending the
// paragraph.
const QHash<QString, char16_t> &specialCharacters()
{
    static const QHash<QString, char16_t> chars{
        {QStringLiteral("emdash"), 0x2014},    {QStringLiteral("endash"), 0x2013},
        {QStringLiteral("lquote"), 0x2018},    {QStringLiteral("rquote"), 0x2019},
        {QStringLiteral("ldblquote"), 0x201C}, {QStringLiteral("rdblquote"), 0x201D},
        {QStringLiteral("bullet"), 0x2022},    {QStringLiteral("emspace"), 0x2003},
        {QStringLiteral("enspace"), 0x2002},   {QStringLiteral("qmspace"), 0x2005},
        {QStringLiteral("tab"), u'\t'},        {QStringLiteral("cell"), u'\t'},
        {QStringLiteral("line"), QChar::LineSeparator}};
    return chars;
}

class RtfParser
{
public:
    // Keeps a reference and no copy, so the input string must outlive the parser.
    explicit RtfParser(const QString &input) : m_in(input) {}

    // False when the input was not well formed; what could be read is kept either way.
    bool parse();
    // Moves the list out, so call it once, after parse(); the fonts and colours stay available.
    QList<Paragraph> takeParagraphs();
    // The pointer leads into m_fonts and holds only while that list does not change, which is so
    // once parse() has returned. An unknown number gives null.
    const Font *font(int number) const
    {
        const int index = m_fontIndex.value(number, -1);
        return index >= 0 ? &m_fonts.at(index) : nullptr;
    }
    const QList<std::optional<QColor>> &colours() const { return m_colours; }

private:
    void openGroup();
    void closeGroup();
    void controlWord(const QString &word, bool hasParam, int param);
    void controlSymbol(QChar symbol);
    bool destinationWord(const QString &word);
    void textWord(const QString &word, bool hasParam, int param);
    void characterFormat(const QString &word, bool hasParam, int param);
    void tableText(QChar c);
    void text(QChar c);
    void byte(char b);
    void appendText(const QString &text);
    void flushBytes();
    void endParagraph();
    void pictureWord(const QString &word, int param);
    void pictureText(QChar c);
    void endPicture();
    bool consumeSkip();
    int codePage() const;
    QString readWord();
    std::optional<int> readParameter();

    const QString &m_in;
    qsizetype m_pos = 0;
    GroupState m_state;
    QList<GroupState> m_stack;
    // Opening braces beyond kMaxDepth, which were counted but not saved. As many closing braces
    // are swallowed before the stack is popped again.
    int m_overflow = 0;
    // Set by \* and used up by the next control word, which it marks as one that may be ignored.
    bool m_ignorableNext = false;
    bool m_ended = false;
    bool m_wellFormed = true;
    int m_skipRemaining = 0;
    int m_docCodePage = kDefaultCodePage;
    int m_defaultFont = 0;
    // Bytes of the document's text not yet decoded; flushBytes empties it.
    QByteArray m_pendingBytes;

    QList<Font> m_fonts;
    QHash<int, int> m_fontIndex; // RTF font number -> m_fonts index
    int m_currentFont = -1;      // while reading the font table
    QString m_fontName;
    QList<std::optional<QColor>> m_colours;
    QColor m_colour;
    bool m_colourSet = false;
    ListKind m_markerKind = ListKind::None;
    Picture m_picture;

    QList<Paragraph> m_paragraphs;
    QList<Run> m_runs;
};

bool RtfParser::parse()
{
    // Blanks before the opening brace (a column's leading line break) are not the document's text.
    m_pos = qMax<qsizetype>(m_pos, m_in.indexOf(u'{'));
    while (m_pos < m_in.size() && !m_ended) {
        const QChar c = m_in.at(m_pos++);
        if (c == u'{') {
            openGroup();
        } else if (c == u'}') {
            closeGroup();
        } else if (c == u'\\') {
            if (m_pos >= m_in.size())
                break;
            const QChar next = m_in.at(m_pos);
            if (next.isLetter() && next.unicode() < 0x80) {
                const QString word = readWord();
                const std::optional<int> param = readParameter();
                // One blank after a control word only ends the word and is not text; a second
                // blank is text.
                if (m_pos < m_in.size() && m_in.at(m_pos) == u' ')
                    ++m_pos;
                controlWord(word, param.has_value(), param.value_or(0));
            } else {
                ++m_pos;
                controlSymbol(next);
            }
        } else if (c != u'\r' && c != u'\n') {
            if (m_state.destination == Destination::Text)
                text(c);
            else if (m_state.destination == Destination::Picture)
                pictureText(c);
            else
                tableText(c);
        }
    }
    // Bytes still waiting may form the only run left, so they are decoded before the test for
    // unfinished runs below.
    flushBytes();
    // m_ended is set when a closing brace empties the stack, so an input cut off before its last
    // brace is reported here.
    if (!m_ended || !m_stack.isEmpty())
        m_wellFormed = false;
    // Closing text without a \par still becomes a paragraph, while an input that ends with \par
    // gets no extra empty one.
    if (!m_runs.isEmpty())
        endParagraph();
    return m_wellFormed;
}

QList<Paragraph> RtfParser::takeParagraphs()
{
    return std::move(m_paragraphs);
}

QString RtfParser::readWord()
{
    const qsizetype start = m_pos;
    while (m_pos < m_in.size() && m_in.at(m_pos).isLetter() && m_in.at(m_pos).unicode() < 0x80)
        ++m_pos;
    return m_in.mid(start, qMin<qsizetype>(m_pos - start, kMaxWordLength));
}

// Digits beyond what an int holds are read and saturated, never wrapped.
std::optional<int> RtfParser::readParameter()
{
    const auto digitAt = [this](qsizetype i) {
        return i < m_in.size() && m_in.at(i).unicode() >= u'0' && m_in.at(i).unicode() <= u'9';
    };
    bool negative = false;
    // A hyphen is a sign only when a digit follows. In "\b-x" it is left in place and read as
    // text.
    if (m_pos < m_in.size() && m_in.at(m_pos) == u'-' && digitAt(m_pos + 1)) {
        negative = true;
        ++m_pos;
    }
    if (!digitAt(m_pos))
        return std::nullopt;
    qint64 value = 0;
    while (digitAt(m_pos)) {
        // The value is capped after each digit, so 99999999999 ends as 2147483647 and the product
        // can never outgrow the qint64.
        value = qMin<qint64>(value * 10 + (m_in.at(m_pos).unicode() - u'0'), std::numeric_limits<int>::max());
        ++m_pos;
    }
    return int(negative ? -value : value);
}

void RtfParser::openGroup()
{
    flushBytes();
    m_skipRemaining = 0;
    // Past the limit the brace is only counted. The inner groups then share one state, and
    // closeGroup uses up the count first, so the saved levels still meet their own closing braces.
    if (m_stack.size() >= kMaxDepth) {
        ++m_overflow;
        m_wellFormed = false;
        return;
    }
    m_stack.append(m_state);
}

void RtfParser::closeGroup()
{
    // Must come before the state is restored: the waiting bytes belong to the font and format of
    // the group being closed.
    flushBytes();
    m_skipRemaining = 0;
    m_ignorableNext = false;
    if (m_overflow > 0) {
        --m_overflow;
        return;
    }
    if (m_stack.isEmpty()) {
        m_wellFormed = false;
        return;
    }
    const Destination left = m_state.destination;
    m_state = m_stack.takeLast();
    // Groups nested inside \pn do not end the marker, since the state they return to is still
    // ListMarker. The kind is put into the restored state because the list applies to the
    // paragraph around the \pn group; a marker that named no kind counts as a bullet.
    if (left == Destination::ListMarker && m_state.destination != Destination::ListMarker) {
        m_state.para.list = m_markerKind == ListKind::None ? ListKind::Bullet : m_markerKind;
        m_markerKind = ListKind::None;
    }
    // Runs after the state is restored, so the picture gets the character format of the text
    // around it and not that of its own group.
    if (left == Destination::Picture && m_state.destination != Destination::Picture)
        endPicture();
    if (left == Destination::FontTable && m_state.destination == Destination::FontTable && m_currentFont >= 0)
        tableText(u';'); // a font entry closed without its ";"
    if (m_stack.isEmpty())
        m_ended = true; // text after the document's closing brace is not part of it
}

void RtfParser::controlSymbol(QChar symbol)
{
    switch (symbol.unicode()) {
    case u'*':
        m_ignorableNext = true;
        return;
    case u'\'': {
        // Without two hex digits nothing more is consumed, and what follows the quote is read as
        // ordinary input.
        const QString hex = m_in.mid(m_pos, 2);
        bool ok = false;
        const int value = hex.size() == 2 ? hex.toInt(&ok, 16) : 0;
        if (!ok)
            return;
        m_pos += 2;
        if (m_state.destination == Destination::Text) {
            if (!consumeSkip())
                byte(char(value));
        } else if (m_state.destination == Destination::FontTable && m_currentFont >= 0) {
            m_fontName += qv::text::fromAnsi(QByteArray(1, char(value)));
        }
        return;
    }
    case u'\n':
    case u'\r':
        // A backslash before a line break means \par. Of a CR LF pair only the CR comes here;
        // parse() passes over the LF.
        controlWord(QStringLiteral("par"), false, 0);
        return;
    default:
        break;
    }
    if (m_state.destination != Destination::Text || consumeSkip())
        return;
    switch (symbol.unicode()) {
    case u'\\':
    case u'{':
    case u'}':
        text(symbol);
        break;
    case u'~':
        appendText(QString(QChar(0x00A0)));
        break;
    case u'_':
        appendText(QString(QChar(0x2011)));
        break;
    default: // \- optional hyphen, \: index entry and others leave no text
        break;
    }
}

void RtfParser::controlWord(const QString &word, bool hasParam, int param)
{
    // The word may change the font, and with it the code page, so bytes read before it are decoded
    // first.
    flushBytes();
    // Cleared whatever the word is, so that the mark of \* reaches no further than this one.
    const bool ignorable = std::exchange(m_ignorableNext, false);
    if (word == u"bin") {
        // Binary data is skipped whatever the destination, unless it is a picture's; it may
        // hold braces and backslashes.
        const qsizetype length = qMin(m_in.size() - m_pos, qsizetype(qMax(0, param)));
        if (m_state.destination == Destination::Picture)
            m_picture.binary = m_in.mid(m_pos, length).toLatin1();
        m_pos += length;
        return;
    }
    // Nothing inside a skipped group can choose another destination; the closing brace alone ends
    // the skipping, by restoring the outer state.
    if (m_state.destination == Destination::Skip)
        return;
    // Known destinations are tried before the ignorable mark, so \*\pn and \*\shppict are still
    // read. An unknown word after \* has its whole group dropped by the next test.
    if (destinationWord(word))
        return;
    if (ignorable) {
        m_state.destination = Destination::Skip;
        return;
    }
    switch (m_state.destination) {
    case Destination::FontTable:
        // Starts an entry. It is appended at once, so the later words of the entry can write to
        // m_fonts.last(). The index is pointed at the new entry, so a font number defined twice
        // means its later definition.
        if (word == u"f") {
            m_currentFont = param;
            m_fontName.clear();
            m_fontIndex.remove(param);
            m_fonts.append(Font{});
            m_fontIndex.insert(param, int(m_fonts.size() - 1));
        } else if (word == u"fcharset" && m_currentFont >= 0) {
            m_fonts.last().codePage = codePageOfCharset(param);
        } else if (word == u"cpg" && m_currentFont >= 0) {
            m_fonts.last().codePage = param;
        }
        return;
    case Destination::ColourTable:
        if (word == u"red" || word == u"green" || word == u"blue") {
            const int v = qBound(0, param, 255);
            if (word == u"red")
                m_colour.setRed(v);
            else if (word == u"green")
                m_colour.setGreen(v);
            else
                m_colour.setBlue(v);
            // One component is enough to make the entry a real colour, even \red0. An entry
            // without any stays the automatic colour.
            m_colourSet = true;
        }
        return;
    case Destination::ListMarker:
        if (word == u"pnlvlblt")
            m_markerKind = ListKind::Bullet;
        else if (word == u"pnlvlbody" || word == u"pndec")
            m_markerKind = ListKind::Numbered;
        return;
    case Destination::Text:
        // A control word among the fallback items is dropped whole and counts as one.
        if (!consumeSkip())
            textWord(word, hasParam, param);
        return;
    case Destination::Picture:
        pictureWord(word, param);
        return;
    case Destination::Skip:
        return;
    }
}

// True when the word has been dealt with as a destination, so that controlWord stops there. The
// new destination lasts until the current group closes, being part of the saved state.
bool RtfParser::destinationWord(const QString &word)
{
    if (word == u"fonttbl") {
        m_state.destination = Destination::FontTable;
        m_currentFont = -1;
    } else if (word == u"colortbl") {
        m_state.destination = Destination::ColourTable;
        m_colour = QColor(0, 0, 0);
        m_colourSet = false;
    } else if (word == u"pict") {
        m_state.destination = Destination::Picture;
        m_picture = Picture{};
    } else if (word == u"shppict") {
        // The picture of a drawing shape: shown in place, although it comes marked ignorable.
    } else if (word == u"pn") {
        m_state.destination = Destination::ListMarker;
        m_markerKind = ListKind::None;
    } else if (skippedDestinations().contains(word)) {
        m_state.destination = Destination::Skip;
    } else {
        return false;
    }
    return true;
}

void RtfParser::textWord(const QString &word, bool hasParam, int param)
{
    if (const auto special = specialCharacters().constFind(word); special != specialCharacters().constEnd()) {
        appendText(QString(QChar(*special)));
    } else if (word == u"u") {
        // Signed 16-bit units; a character beyond the basic plane comes as two of them.
        if (param >= -32768 && param <= 65535)
            appendText(QString(QChar(char16_t(param < 0 ? param + 65536 : param))));
        m_skipRemaining = m_state.unicodeSkip;
    } else if (word == u"uc") {
        m_state.unicodeSkip = qMax(0, param);
    } else if (word == u"par" || word == u"sect" || word == u"page" || word == u"row") {
        endParagraph();
    } else if (word == u"pard") {
        m_state.para = ParaState{};
    } else if (word == u"ql" || word == u"qr" || word == u"qc" || word == u"qj") {
        m_state.para.alignment = word == u"qr"   ? Qt::AlignRight
                                 : word == u"qc" ? Qt::AlignHCenter
                                 : word == u"qj" ? Qt::AlignJustify
                                                 : Qt::AlignLeft;
    } else if (word == u"ls") {
        m_state.para.list = ListKind::Bullet;
    } else if (word == u"ansicpg") {
        if (param > 0)
            m_docCodePage = param;
    } else if (word == u"ansi") {
        m_docCodePage = kDefaultCodePage;
    } else if (word == u"pc" || word == u"pca" || word == u"mac") {
        m_docCodePage = word == u"pc" ? 437 : word == u"pca" ? 850 : 10000;
    } else if (word == u"deff") {
        m_defaultFont = param;
        // The default also becomes the current font, so that text before the first \f or \plain
        // already uses it.
        m_state.chars.font = param;
    } else {
        characterFormat(word, hasParam, param);
    }
}

void RtfParser::characterFormat(const QString &word, bool hasParam, int param)
{
    CharState &chars = m_state.chars;
    // \b and \b1 switch on and \b0 switches off. A missing parameter arrives as 0, so hasParam is
    // needed to tell the first from the last.
    const bool on = !hasParam || param != 0;
    if (word == u"plain") {
        chars = CharState{};
        chars.font = m_defaultFont;
    } else if (word == u"f") {
        chars.font = param;
    } else if (word == u"fs") {
        // The unit is half a point: \fs24 is 12 points. The lower bound of 2 keeps the size at one
        // point or more.
        chars.halfPoints = hasParam ? qBound(2, param, 3276) : 24;
    } else if (word == u"cf") {
        chars.colour = qMax(0, param);
    } else if (word == u"highlight" || word == u"cb") {
        chars.highlight = qMax(0, param);
    } else if (word == u"b") {
        chars.bold = on;
    } else if (word == u"i") {
        chars.italic = on;
    } else if (word == u"strike") {
        chars.strike = on;
    } else if (word == u"ulnone") {
        chars.underline = false;
    } else if (word.startsWith(u"ul") && word != u"ulc") {
        chars.underline = on; // \ul and its dotted, double, wave... kinds; \ulc is only its colour
    }
}

// Text of the font and colour tables: a ";" ends each entry.
void RtfParser::tableText(QChar c)
{
    if (m_state.destination == Destination::FontTable && m_currentFont >= 0) {
        if (c == u';') {
            m_fonts.last().name = m_fontName.trimmed();
            m_currentFont = -1;
        } else {
            m_fontName += c;
        }
    } else if (m_state.destination == Destination::ColourTable && c == u';') {
        // Entries are kept in order, so their position is the number \cf uses. In
        // "\colortbl;\red255;" entry 0 is the automatic colour and entry 1 is red.
        m_colours.append(m_colourSet ? std::optional<QColor>(m_colour) : std::nullopt);
        m_colour = QColor(0, 0, 0);
        m_colourSet = false;
    }
}

void RtfParser::text(QChar c)
{
    if (consumeSkip())
        return;
    // Characters from 0x80 to 0xFF stand for bytes of the code page, as they do when readRtf has
    // widened a byte array through Latin-1. They are decoded later with their neighbours, while
    // other characters are already text.
    if (c.unicode() >= 0x80 && c.unicode() <= 0xFF)
        byte(char(c.unicode()));
    else
        appendText(QString(c));
}

void RtfParser::byte(char b)
{
    m_pendingBytes.append(b);
}

// After \uN the next N characters (or \'hh, or control words) are the fallback for readers
// without Unicode and are dropped; a brace ends the fallback early.
bool RtfParser::consumeSkip()
{
    if (m_skipRemaining <= 0)
        return false;
    --m_skipRemaining;
    return true;
}

// Answers for the font in force at the moment of the call, which is why pending bytes are flushed
// before a font change or a closing brace takes effect.
int RtfParser::codePage() const
{
    const int index = m_fontIndex.value(m_state.chars.font, -1);
    if (index >= 0 && m_fonts.at(index).codePage > 0)
        return m_fonts.at(index).codePage;
    return m_docCodePage;
}

// Consecutive code-page bytes are decoded together, so double-byte code pages read right.
void RtfParser::flushBytes()
{
    if (m_pendingBytes.isEmpty())
        return;
    // Emptied before appendText is called, because appendText calls flushBytes again. The inner
    // call finds nothing to do, so the two do not call each other without end.
    const QByteArray bytes = std::exchange(m_pendingBytes, QByteArray());
    const int page = codePage();
    if (page != kDefaultCodePage) {
        // A font with \fcharset204 has page 1251, so the name is "CP1251" and the byte 0xCF
        // becomes a Cyrillic letter. Bytes whose page cannot be decoded go to fromAnsi below, as
        // those of page 1252 do.
        const QByteArray name = "CP" + QByteArray::number(page);
        if (const auto decoded = qv::text::toUnicode(bytes, name.constData())) {
            appendText(*decoded.value);
            return;
        }
    }
    appendText(qv::text::fromAnsi(bytes));
}

// A picture whose group names neither PNG nor JPEG never becomes supported and is dropped in
// endPicture. Sizes and scales are clamped, so extreme values cannot give a negative or boundless
// shown size.
void RtfParser::pictureWord(const QString &word, int param)
{
    if (word == u"pngblip" || word == u"jpegblip")
        m_picture.supported = true;
    else if (word == u"picwgoal")
        m_picture.goalWidth = qBound(0, param, 31680 * 20);
    else if (word == u"pichgoal")
        m_picture.goalHeight = qBound(0, param, 31680 * 20);
    else if (word == u"picscalex")
        m_picture.scaleX = qBound(1, param, 1000);
    else if (word == u"picscaley")
        m_picture.scaleY = qBound(1, param, 1000);
}

// Characters are kept as they come, blanks included; QByteArray::fromHex later passes over
// whatever is not a hex digit.
void RtfParser::pictureText(QChar c)
{
    if (m_picture.hex.size() < kMaxPictureHex)
        m_picture.hex.append(char(c.unicode()));
    else
        m_picture.supported = false; // too big to keep whole
}

void RtfParser::endPicture()
{
    const Picture picture = std::exchange(m_picture, Picture{});
    // The state is already that of the enclosing group, so a picture is shown only where text
    // would be.
    if (!picture.supported || m_state.destination != Destination::Text)
        return;
    const QByteArray data = picture.binary.isEmpty() ? QByteArray::fromHex(picture.hex) : picture.binary;
    const QImage image = QImage::fromData(data);
    if (image.isNull())
        return;
    // Both goals are needed, otherwise the size stays empty and the picture keeps its own. A goal
    // of 1440 twips at 50 percent gives 720 twips, which insertPicture turns into 720 / 15 = 48
    // pixels.
    QSizeF size;
    if (picture.goalWidth > 0 && picture.goalHeight > 0)
        size = QSizeF(picture.goalWidth * picture.scaleX / 100.0, picture.goalHeight * picture.scaleY / 100.0);
    flushBytes();
    m_runs.append(Run{QString(), m_state.chars, image, size});
}

void RtfParser::appendText(const QString &text)
{
    // Bytes read earlier must reach the runs first, or the text would change its order.
    flushBytes();
    // A picture run is never extended, even in the same format, because buildDocument shows only
    // its image and added text would be lost.
    if (!m_runs.isEmpty() && m_runs.last().image.isNull() && m_runs.last().chars == m_state.chars)
        m_runs.last().text += text;
    else
        m_runs.append(Run{text, m_state.chars});
}

// Uses the paragraph format as it stands at the end, so a \qc anywhere before \par centres the
// whole paragraph. The runs are left empty for the next one.
void RtfParser::endParagraph()
{
    m_paragraphs.append(Paragraph{m_state.para, std::exchange(m_runs, {})});
}

QTextCharFormat charFormat(const CharState &chars, const RtfParser &parser)
{
    QTextCharFormat format;
    if (const Font *font = parser.font(chars.font); font && !font->name.isEmpty())
        format.setFontFamilies({font->name});
    format.setFontPointSize(chars.halfPoints / 2.0);
    format.setFontWeight(chars.bold ? QFont::Bold : QFont::Normal);
    format.setFontItalic(chars.italic);
    format.setFontUnderline(chars.underline);
    format.setFontStrikeOut(chars.strike);
    // Colour 0, a number beyond the table and an automatic entry all set no brush, so the text
    // keeps the default colour of whatever displays the document.
    const auto &colours = parser.colours();
    if (chars.colour > 0 && chars.colour < colours.size() && colours.at(chars.colour))
        format.setForeground(*colours.at(chars.colour));
    if (chars.highlight > 0 && chars.highlight < colours.size() && colours.at(chars.highlight))
        format.setBackground(*colours.at(chars.highlight));
    return format;
}

// Pictures live in the document's resources under names of their own.
void insertPicture(QTextCursor &cursor, const Run &run, int number)
{
    // The numbers must differ within a document, since a second image under the same name would
    // replace the first.
    const QString name = QStringLiteral("rtfpicture:%1").arg(number);
    cursor.document()->addResource(QTextDocument::ImageResource, QUrl(name), run.image);
    QTextImageFormat format;
    format.setName(name);
    if (!run.pictureSize.isEmpty()) {
        format.setWidth(run.pictureSize.width() / kTwipsPerPixel);
        format.setHeight(run.pictureSize.height() / kTwipsPerPixel);
    }
    cursor.insertImage(format);
}

void buildDocument(const QList<Paragraph> &paragraphs, const RtfParser &parser, QTextDocument *document)
{
    document->clear();
    QTextCursor cursor(document);
    QTextList *list = nullptr;
    ListKind listKind = ListKind::None;
    int pictures = 0;
    for (qsizetype i = 0; i < paragraphs.size(); ++i) {
        const Paragraph &p = paragraphs.at(i);
        QTextBlockFormat block;
        block.setAlignment(p.para.alignment);
        // A cleared document already holds one block, so the first paragraph formats that block;
        // inserting one would leave an empty line at the top.
        if (i > 0)
            cursor.insertBlock(block);
        else
            cursor.setBlockFormat(block);
        // Neighbouring paragraphs of the same list kind share one QTextList, so their numbers run
        // on. A paragraph outside a list ends it, and the next list starts again from 1.
        if (p.para.list == ListKind::None) {
            list = nullptr;
        } else if (list && listKind == p.para.list) {
            list->add(cursor.block());
        } else {
            list = cursor.createList(p.para.list == ListKind::Bullet ? QTextListFormat::ListDisc
                                                                      : QTextListFormat::ListDecimal);
            listKind = p.para.list;
        }
        for (const Run &run : p.runs) {
            if (run.image.isNull())
                cursor.insertText(run.text, charFormat(run.chars, parser));
            else
                insertPicture(cursor, run, ++pictures);
        }
    }
}

// Pictures add nothing, as their runs hold no text. Paragraph ends and \line both become CR LF,
// and none follows the last paragraph: "a\line b\par c" gives a, b and c on three lines.
QString plainText(const QList<Paragraph> &paragraphs)
{
    QStringList lines;
    lines.reserve(paragraphs.size());
    for (const Paragraph &p : paragraphs) {
        QString line;
        for (const Run &run : p.runs)
            line += run.text;
        lines.append(line.replace(QChar::LineSeparator, QLatin1String("\r\n")));
    }
    return lines.join(QLatin1String("\r\n"));
}

// Text that is not RTF: UTF-8 when it is valid UTF-8, else the system code page.
QString decodePlain(const QByteArray &bytes)
{
    // Stateless makes a sequence cut off at the end count as an error instead of being held back
    // for a next call.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoding happens in this assignment to a QString, so hasError() may only be asked
    // afterwards. A lone byte 0xE9 is not valid UTF-8 and sends the text to fromAnsi.
    const QString text = utf8(bytes);
    return utf8.hasError() ? qv::text::fromAnsi(bytes) : text;
}

void setPlainText(QString text, QTextDocument *document)
{
    // The pairs are replaced first; the other way round, each CR LF would become two line feeds.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(u'\r', u'\n');
    document->setPlainText(text);
}

} // namespace

// Leading blanks are allowed, which fits parse(), where reading starts at the first opening brace.
bool isRtf(const QByteArray &data)
{
    return data.trimmed().startsWith("{\\rtf");
}

bool isRtf(const QString &text)
{
    return text.trimmed().startsWith(QLatin1String("{\\rtf"));
}

// Replaces the document's content in every case. False means the RTF was not well formed, although
// what could be read is still in the document; text that is not RTF counts as success.
bool readRtf(const QString &rtf, QTextDocument *document)
{
    if (!isRtf(rtf)) {
        setPlainText(rtf, document);
        return true;
    }
    RtfParser parser(rtf);
    const bool wellFormed = parser.parse();
    buildDocument(parser.takeParagraphs(), parser, document);
    return wellFormed;
}

bool readRtf(const QByteArray &rtf, QTextDocument *document)
{
    if (!isRtf(rtf)) {
        setPlainText(decodePlain(rtf), document);
        return true;
    }
    // Latin-1 gives each byte the character of the same number. The parser can therefore turn
    // characters back into bytes, and the byte count of \bin matches the character count.
    return readRtf(QString::fromLatin1(rtf), document);
}

// Text that is not RTF comes back unchanged, line ends included. The result of parse() is not
// looked at, so damaged RTF gives whatever text could be read.
QString plainTextFromRtf(const QString &rtf)
{
    if (!isRtf(rtf))
        return rtf;
    RtfParser parser(rtf);
    parser.parse();
    return plainText(parser.takeParagraphs());
}

// Unlike the QString overload, this one also has to decode text that is not RTF, since its
// encoding is not known.
QString plainTextFromRtf(const QByteArray &rtf)
{
    return isRtf(rtf) ? plainTextFromRtf(QString::fromLatin1(rtf)) : decodePlain(rtf);
}

} // namespace qv::richtext
