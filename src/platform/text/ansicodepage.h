#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace qv::text {

// The system's "ANSI" code page: Windows-1252, byte for byte.
// The five bytes the code page leaves unassigned (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the
// control characters of the same value, as the Windows conversion does, so every byte
// survives a round trip.
QString fromAnsi(const QByteArray &bytes);

// No value when the text holds a character the code page cannot represent.
std::optional<QByteArray> toAnsi(const QString &text);

} // namespace qv::text
