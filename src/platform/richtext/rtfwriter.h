#pragma once

#include <QByteArray>

class QTextDocument;

namespace qv::richtext {

// The document as RTF in the Windows-1252 code page: fonts, sizes, colours, bold, italic,
// underline, strike-out, highlight, alignment, bullets and numbering, tabs, line breaks and
// images (as PNG).
// Characters outside the code page are written as Unicode escapes with "?" for older readers.
// The result is plain ASCII, so it can be stored in a text column as it is.
QByteArray writeRtf(const QTextDocument &document);

} // namespace qv::richtext
