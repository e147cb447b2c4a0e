/*
 * Reduces free text to the characters banks take and checks references against the same set.
 * sepaLatin makes two passes: the first swaps characters listed in plainForms and strips accents
 * by Unicode decomposition, the second copies what is in the set, transliterates Greek and
 * Cyrillic and leaves a space for the rest. inLatinSet defines the set for both the rewriting and
 * the check, and only the rewriting also lets "&" through. Cutting is a separate step because a
 * replacement can lengthen the text: "€" becomes "EUR".
 */
#include "documents/sepa/sepatext.h"

#include <QHash>
#include <QList>

namespace qv::documents {

namespace {

// The ranges are spelled out because a general letter test would also accept "é" or "Ω". "&" is
// left out on purpose: references must not hold it, and sepaLatin adds it for itself.
bool inLatinSet(char32_t c)
{
    if ((c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9'))
        return true;
    switch (c) {
    case U'/': case U'-': case U'?': case U':': case U'(': case U')': case U'.': case U',': case U'\'':
    case U'+': case U' ':
        return true;
    default:
        return false;
    }
}

// Characters that keep a meaning a plain letter or sign can carry, looked at before accents are
// taken apart (compatibility decomposition would make "ª" an "a").
const QHash<char32_t, QString> &plainForms()
{
    // Built on the first call and only read afterwards. An empty value makes the character vanish
    // without leaving a space, so "¿Qué" ends as "Que"; a character found in no table becomes a
    // space instead.
    static const QHash<char32_t, QString> forms{
        {U'ª', QStringLiteral(".")},  {U'º', QStringLiteral(".")},  {U'°', QStringLiteral(".")},
        {U'ß', QStringLiteral("ss")}, {U'ẞ', QStringLiteral("SS")}, {U'æ', QStringLiteral("ae")},
        {U'Æ', QStringLiteral("AE")}, {U'œ', QStringLiteral("oe")}, {U'Œ', QStringLiteral("OE")},
        {U'ø', QStringLiteral("o")},  {U'Ø', QStringLiteral("O")},  {U'ł', QStringLiteral("l")},
        {U'Ł', QStringLiteral("L")},  {U'đ', QStringLiteral("d")},  {U'Đ', QStringLiteral("D")},
        {U'ð', QStringLiteral("d")},  {U'Ð', QStringLiteral("D")},  {U'þ', QStringLiteral("th")},
        {U'Þ', QStringLiteral("TH")}, {U'ı', QStringLiteral("i")},  {U'·', QStringLiteral(".")},
        {U'‘', QStringLiteral("'")},  {U'’', QStringLiteral("'")},  {U'‚', QStringLiteral("'")},
        {U'‛', QStringLiteral("'")},  {U'′', QStringLiteral("'")},  {U'´', QStringLiteral("'")},
        {U'`', QStringLiteral("'")},  {U'“', QStringLiteral("'")},  {U'”', QStringLiteral("'")},
        {U'„', QStringLiteral("'")},  {U'‟', QStringLiteral("'")},  {U'″', QStringLiteral("'")},
        {U'«', QStringLiteral("'")},  {U'»', QStringLiteral("'")},  {U'"', QStringLiteral("'")},
        {U'‐', QStringLiteral("-")},  {U'‑', QStringLiteral("-")},  {U'‒', QStringLiteral("-")},
        {U'–', QStringLiteral("-")},  {U'—', QStringLiteral("-")},  {U'―', QStringLiteral("-")},
        {U'−', QStringLiteral("-")},  {U'_', QStringLiteral("-")},  {U'…', QStringLiteral("...")},
        {U'¿', QString()},            {U'¡', QString()},            {U'*', QString()},
        {U'€', QStringLiteral("EUR")}, {U';', QStringLiteral(",")}, {U'!', QStringLiteral(".")},
        {U'\\', QStringLiteral("/")}, {U'⁄', QStringLiteral("/")},  {U'[', QStringLiteral("(")},
        {U']', QStringLiteral(")")},  {U'{', QStringLiteral("(")},  {U'}', QStringLiteral(")")},
    };
    return forms;
}

// Greek (after its accents are gone) and Cyrillic letters in Latin letters, lower case.
const QHash<char32_t, QString> &latinLetters()
{
    // The keys are lower case because the caller lowers a letter before looking it up and restores
    // its case afterwards. Accented letters need no entry: "й" has already come apart into "и" and
    // a mark, and the mark is gone.
    static const QHash<char32_t, QString> letters{
        {U'α', QStringLiteral("a")},  {U'β', QStringLiteral("v")},  {U'γ', QStringLiteral("g")},
        {U'δ', QStringLiteral("d")},  {U'ε', QStringLiteral("e")},  {U'ζ', QStringLiteral("z")},
        {U'η', QStringLiteral("i")},  {U'θ', QStringLiteral("th")}, {U'ι', QStringLiteral("i")},
        {U'κ', QStringLiteral("k")},  {U'λ', QStringLiteral("l")},  {U'μ', QStringLiteral("m")},
        {U'ν', QStringLiteral("n")},  {U'ξ', QStringLiteral("x")},  {U'ο', QStringLiteral("o")},
        {U'π', QStringLiteral("p")},  {U'ρ', QStringLiteral("r")},  {U'σ', QStringLiteral("s")},
        {U'ς', QStringLiteral("s")},  {U'τ', QStringLiteral("t")},  {U'υ', QStringLiteral("y")},
        {U'φ', QStringLiteral("f")},  {U'χ', QStringLiteral("ch")}, {U'ψ', QStringLiteral("ps")},
        {U'ω', QStringLiteral("o")},
        {U'а', QStringLiteral("a")},  {U'б', QStringLiteral("b")},  {U'в', QStringLiteral("v")},
        {U'г', QStringLiteral("g")},  {U'д', QStringLiteral("d")},  {U'е', QStringLiteral("e")},
        {U'ж', QStringLiteral("zh")}, {U'з', QStringLiteral("z")},  {U'и', QStringLiteral("i")},
        {U'к', QStringLiteral("k")},  {U'л', QStringLiteral("l")},  {U'м', QStringLiteral("m")},
        {U'н', QStringLiteral("n")},  {U'о', QStringLiteral("o")},  {U'п', QStringLiteral("p")},
        {U'р', QStringLiteral("r")},  {U'с', QStringLiteral("s")},  {U'т', QStringLiteral("t")},
        {U'у', QStringLiteral("u")},  {U'ф', QStringLiteral("f")},  {U'х', QStringLiteral("kh")},
        {U'ц', QStringLiteral("ts")}, {U'ч', QStringLiteral("ch")}, {U'ш', QStringLiteral("sh")},
        {U'щ', QStringLiteral("shch")}, {U'ъ', QString()},          {U'ы', QStringLiteral("y")},
        {U'ь', QString()},            {U'э', QStringLiteral("e")},  {U'ю', QStringLiteral("yu")},
        {U'я', QStringLiteral("ya")}, {U'і', QStringLiteral("i")},  {U'є', QStringLiteral("ye")},
    };
    return letters;
}

// Greek vowel pairs read as one sound: "ου" is "ou", not "oy".
QString greekPair(char32_t first, char32_t second)
{
    // Each pair handled ends in "υ", so another second letter settles the matter. Both arguments
    // must come lower-cased and without accents; an empty result means the first letter is to be
    // looked up alone.
    if (second != U'υ')
        return {};
    switch (first) {
    case U'ο': return QStringLiteral("ou");
    case U'α': return QStringLiteral("av");
    case U'ε': return QStringLiteral("ev");
    default: return {};
    }
}

bool isUpper(char32_t c)
{
    return QChar::isUpper(c);
}

// A lower-case spelling in the case of the letter it stands for: all capitals inside a word in
// capitals ("ΘΕΟ" → "THEO"), a capital first letter otherwise ("Θεό" → "Theo").
QString inCaseOf(const QString &spelling, bool upper, bool nextUpper)
{
    if (!upper || spelling.isEmpty())
        return spelling;
    // Matters for spellings of several letters: "Щ" gives "SHCH" before a capital and "Shch"
    // before a small letter. A spelling of one letter comes out the same either way.
    if (nextUpper)
        return spelling.toUpper();
    return spelling.left(1).toUpper() + spelling.mid(1);
}

} // namespace

QString sepaLatin(const QString &text)
{
    // First the characters with a meaning of their own, then accents taken apart and dropped.
    QString plain;
    // Walks code points, not UTF-16 units, so a character stored as a surrogate pair is looked up
    // whole.
    for (char32_t c : QStringView(text).toUcs4()) {
        const auto form = plainForms().constFind(c);
        if (form != plainForms().cend())
            plain += *form;
        else
            plain += QString::fromUcs4(&c, 1);
    }
    QList<char32_t> letters;
    // Form KD splits "é" into "e" and a combining accent, which the loop then drops; it also opens
    // compatibility characters, such as the ligature "ﬁ" into "fi". The plain forms must already
    // be in place here.
    for (char32_t c : plain.normalized(QString::NormalizationForm_KD).toUcs4()) {
        if (QChar::category(c) != QChar::Mark_NonSpacing)
            letters.append(c);
    }

    QString out;
    for (qsizetype i = 0; i < letters.size(); ++i) {
        const char32_t c = letters.at(i);
        // The accepted characters are all ASCII, so the narrowing cast loses nothing.
        if (inLatinSet(c) || c == U'&') {
            out += QChar(char16_t(c));
            continue;
        }
        const char32_t lower = QChar::toLower(c);
        // Zero stands for "past the end". It matches no pair and is not upper case, so the last
        // letter needs no branch of its own.
        const char32_t next = i + 1 < letters.size() ? letters.at(i + 1) : 0;
        const char32_t afterNext = i + 2 < letters.size() ? letters.at(i + 2) : 0;
        if (const QString pair = greekPair(lower, QChar::toLower(next)); !pair.isEmpty()) {
            // The pair counts as capitals when its second letter is one and no small letter
            // follows: "ΟΥ" and "ΟΥΡ" begin with "OU", while "Ου" gives "Ou".
            out += inCaseOf(pair, isUpper(c), isUpper(next) && (afterNext == 0 || isUpper(afterNext) || !QChar::isLetter(afterNext)));
            // The pair used up two letters: this step skips the second and the loop's own step
            // moves on from there.
            ++i;
            continue;
        }
        const auto latin = latinLetters().constFind(lower);
        if (latin != latinLetters().cend()) {
            out += inCaseOf(*latin, isUpper(c), isUpper(next));
            continue;
        }
        // A space rather than nothing, so that the words on either side do not run together.
        out += QLatin1Char(' ');
    }
    return out.simplified();
}

bool isSepaIdentifier(const QString &id)
{
    // The length in UTF-16 units equals the length in characters here, because a character needing
    // two units fails the set check below.
    if (id.isEmpty() || id.size() > 35)
        return false;
    for (const QChar c : id) {
        if (!inLatinSet(c.unicode()))
            return false;
    }
    return !id.startsWith(QLatin1Char('/')) && !id.endsWith(QLatin1Char('/')) && !id.contains(QLatin1String("//"))
           && !id.startsWith(QLatin1Char(' ')) && !id.endsWith(QLatin1Char(' '));
}

QString cutCharacters(const QString &text, int size)
{
    // Zero or a negative size means no limit, not an empty result.
    if (size <= 0)
        return text;
    qsizetype end = 0;
    // `count` counts characters while `end` counts UTF-16 units: cutting "a", a surrogate pair and
    // "b" to 2 leaves `end` at 3 and keeps the pair whole. A surrogate without its partner counts
    // as one character.
    for (int count = 0; count < size && end < text.size(); ++count) {
        const bool pair = text.at(end).isHighSurrogate() && end + 1 < text.size() && text.at(end + 1).isLowSurrogate();
        end += pair ? 2 : 1;
    }
    return text.left(end);
}

} // namespace qv::documents
