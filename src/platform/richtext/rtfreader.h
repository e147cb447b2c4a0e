#pragma once

#include <QByteArray>
#include <QString>

class QTextDocument;

namespace qv::richtext {

// True when the text is an RTF document (starts with "{\rtf", leading blanks allowed).
bool isRtf(const QByteArray &data);
bool isRtf(const QString &text);

// Replaces the document's content with the RTF's text and formatting: fonts, sizes, colours,
// bold, italic, underline, strike-out, highlight, alignment, bulleted and numbered paragraphs,
// tabs, line breaks and PNG or JPEG pictures. Control words and destinations it does not know
// are skipped, as are metafiles and objects. Text that is not RTF is loaded as plain text, one paragraph per line.
// Malformed RTF (unbalanced braces, cut off, absurd numbers) never fails: what can be read is
// loaded and the result is false.
bool readRtf(const QByteArray &rtf, QTextDocument *document);

// The same for RTF kept in a text column. Characters up to U+00FF stand for the bytes of the
// document's code page; characters beyond it are taken as themselves.
bool readRtf(const QString &rtf, QTextDocument *document);

// The text without markup, paragraphs and line breaks as CR LF, as a rich-text control reads it
// back. Text that is not RTF is returned unchanged (bytes read as UTF-8 when valid, else in the
// system code page, as they are for readRtf).
QString plainTextFromRtf(const QByteArray &rtf);
QString plainTextFromRtf(const QString &rtf);

} // namespace qv::richtext
