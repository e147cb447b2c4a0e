/*
 * Converts between Windows-1252 bytes and Unicode text; one 32-entry table serves both directions,
 * read by index one way and through a hash built from it the other, so the two stay inverse.
 */
#include "platform/text/ansicodepage.h"

#include <QHash>

namespace qv::text {

namespace {

// 0x80..0x9F; the unassigned positions keep their own value.
constexpr char16_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

const QHash<char16_t, char> &reverseHigh()
{
    static const QHash<char16_t, char> table = [] {
        QHash<char16_t, char> t;
        for (int i = 0; i < 32; ++i)
            t.insert(kHigh[i], char(0x80 + i));
        return t;
    }();
    return table;
}

} // namespace

QString fromAnsi(const QByteArray &bytes)
{
    QString text;
    text.reserve(bytes.size());
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        // Byte 0x85 gives index 5, U+2026; bytes outside 0x80..0x9F equal their code point.
        text.append(b >= 0x80 && b < 0xA0 ? QChar(kHigh[b - 0x80]) : QChar(b));
    }
    return text;
}

std::optional<QByteArray> toAnsi(const QString &text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    for (const QChar ch : text) {
        const char16_t u = ch.unicode();
        const auto high = reverseHigh().constFind(u);
        // The table comes first: U+0081 has an entry there, while U+0085 has none, falls outside
        // both ranges below and fails the whole text.
        if (high != reverseHigh().constEnd())
            bytes.append(*high);
        else if (u < 0x80 || (u >= 0xA0 && u <= 0xFF))
            bytes.append(char(u));
        else
            return std::nullopt;
    }
    return bytes;
}

} // namespace qv::text
