/*
 * Counts up the digits inside identifiers, builds draft codes from a time, and finds the
 * configured series an identifier contains. IncrementId isolates the last run of digits and hands
 * it to IncrementDigits, which adds one through plusOne and restores the width. DraftCode appends
 * a random letter to the stem that DraftCodeStem derives from the time.
 */
#include "core/services/identifiers.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QtEndian>

namespace {

// Decimal increment on the text itself: no 64-bit limit on the length of a counter.
QString plusOne(const QString &digits)
{
    QString out = digits;
    // From the right, each 9 turns to 0 and carries on; the first other digit takes the one and
    // ends the walk ("0199" gives "0200").
    for (qsizetype i = out.size() - 1; i >= 0; --i) {
        if (out[i] != QLatin1Char('9')) {
            out[i] = QChar(out[i].unicode() + 1);
            return out;
        }
        out[i] = QLatin1Char('0');
    }
    // Reached when every digit was 9: "999" has become "000" and gives "1000".
    return QLatin1Char('1') + out;
}

} // namespace

bool AllDigits(QStringView text)
{
    for (QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    // The loop lets an empty text through, so it is turned down here.
    return !text.isEmpty();
}

QString IncrementDigits(const QString &digits, int width)
{
    if (!AllDigits(digits))
        return {};
    QString value = plusOne(digits);
    // Leading zeros of the input are not part of the number ("0009" + 1 = "10", padded to "0010").
    while (value.size() > 1 && value.startsWith(QLatin1Char('0')))
        value.remove(0, 1);
    return value.rightJustified(width, QLatin1Char('0'));
}

QString IncrementId(const QString &value)
{
    if (value.isEmpty())
        return {};
    if (AllDigits(value))
        return IncrementDigits(value, int(value.size()));

    // The counter is the last run of digits; what stands before it (a year, a series) is never
    // carried into.
    auto isDigit = [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); };
    // In "F-0007-B", end stops at 6 and start at 2, so "0007" is counted up between "F-" and "-B".
    qsizetype end = value.size();
    while (end > 0 && !isDigit(value.at(end - 1)))
        --end;
    if (end == 0)
        return {};
    qsizetype start = end;
    while (start > 0 && isDigit(value.at(start - 1)))
        --start;
    const QString counter = value.mid(start, end - start);
    return value.left(start) + IncrementDigits(counter, int(counter.size())) + value.mid(end);
}

QString DraftCodeStem(int width, const QDateTime &date)
{
    const QByteArray text = date.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")).toUtf8();
    const QByteArray digest = QCryptographicHash::hash(text, QCryptographicHash::Md5);
    // Takes the first eight bytes of the digest in a fixed byte order, so the same time gives the
    // same stem on every platform.
    quint64 n = qFromLittleEndian<quint64>(digest.constData());
    QString code;
    // Letters come out lowest base-26 digit first, hence the prepend; what is left of n once the
    // width is reached is dropped.
    do {
        code.prepend(QChar(QLatin1Char('a').unicode() + int(n % 26)));
        n /= 26;
    } while (n != 0 && code.size() < width);
    return code.rightJustified(width, QLatin1Char('a'));
}

QString DraftCode(int width, const QDateTime &date)
{
    return DraftCodeStem(width, date) + QChar(QLatin1Char('a').unicode() + int(QRandomGenerator::global()->bounded(26)));
}

bool IsDraftSeries(const QString &sSerie)
{
    return sSerie.startsWith(QLatin1String("Borr"));
}

QString GetSerie(const QString &series, const QString &sIDP)
{
    QString found;
    for (QString line : series.split(QLatin1Char('\n'))) {
        // Splitting at "\n" leaves the "\r" of Windows line ends, which would keep the line from
        // being found in an identifier.
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (!line.isEmpty() && sIDP.contains(line) && line.size() >= found.size())
            found = line;
    }
    return found;
}
