#pragma once

#include <QString>

namespace qv::text {

// The text of a cell as every CSV file the program writes holds it. A spreadsheet opening the
// file takes a cell that starts with = + - @ (or a tab or a carriage return) for a formula, which
// may run commands or send other cells away; such text gets a leading apostrophe, the usual mark
// for "this is text". A plain number ("-12,5", "+3.5", "-1.234,56") stays as it is so it still
// adds up; a number with blanks ("+34 600 123 456") is text.
QString csvSafeText(const QString &text);

} // namespace qv::text
