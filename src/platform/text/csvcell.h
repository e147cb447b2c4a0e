#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace qv::text {

// The text of a cell as every CSV file the program writes holds it. A spreadsheet opening the
// file takes a cell that starts with = + - @ (or a tab or a carriage return) for a formula, which
// may run commands or send other cells away; such text gets a leading apostrophe, the usual mark
// for "this is text". A plain number ("-12,5", "+3.5", "-1.234,56") stays as it is so it still
// adds up; a number with blanks ("+34 600 123 456") is text.
QString csvSafeText(const QString &text);

// Every CSV file the program writes follows one convention, the one a spreadsheet set to Spanish
// reads right: UTF-8 behind a byte-order mark, so the encoding is detected; cells separated by
// semicolons, since the comma is the decimal mark inside numbers; rows ended by CR LF. Numbers are
// written bare so they add up; any other text goes in double quotes (quotes doubled), so line
// breaks stay inside the cell and a code such as "0003" is not taken for the number 3 by a reader
// that keeps quoted cells as text.
inline constexpr char16_t kCsvSeparator = u';';
QByteArray csvFileStart();
// A cell: `text` as shown; `mayBeNumber` where the value is (or may be) a number, which is then
// written bare when its text is a plain number (never one with leading zeros, which is a code).
QString csvCell(const QString &text, bool mayBeNumber);
// The cells of one row, separated and ended.
QString csvRow(const QStringList &cells);

} // namespace qv::text
