#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace qv::text {

// The outcome of a conversion: the converted bytes (or text), or no value and the reason.
template <typename T>
struct Converted
{
    std::optional<T> value;
    QString error;

    explicit operator bool() const { return value.has_value(); }
};

// Converts bytes between two character encodings known to the system's iconv ("UTF-8", "UTF-7",
// "WINDOWS-1252", "ISO-8859-1", "UTF-16", "UTF-16LE", ...). Strict: a byte sequence that is not
// valid in `from`, a character that `to` cannot represent, a character cut off at the end or an
// unknown encoding name gives no value and a message naming the encodings and the byte offset.
Converted<QByteArray> convert(const QByteArray &bytes, const char *from, const char *to);

// The same, with Unicode text on one side.
Converted<QString> toUnicode(const QByteArray &bytes, const char *from);
Converted<QByteArray> fromUnicode(const QString &text, const char *to);

} // namespace qv::text
