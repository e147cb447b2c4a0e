#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

#include <array>

// The series of document keys and the dates of scheduled invoices: what numbering, issuing,
// the quote transfer and the scheduled-invoice run read out of a key or a template.
namespace qv::documents {

// The configuration's series, one per line, blanks around them dropped.
QStringList seriesLines(const QString &series);

// The letters that stand between the year and the series in the keys of a table: "F" and "R"
// (corrective) for sales invoices, "G" for purchases, "P" for quotes, "" and "X" for tickets,
// nothing for the other tables.
QStringList keyPrefixes(const QString &table);

// The series line a key was numbered in, read exactly: a number is the two-digit year, one of
// `prefixes`, the series and the counter; a draft code is "Borr", the series, "-" and the code.
// Empty when no line gives exactly that key. With lines such as "A" and "AB" the longer match
// wins, so "AB" is never read as "A"; between "A" and "A1" see seriesOfNumber.
QString serieOfKey(const QString &key, const QStringList &lines, const QStringList &prefixes);

// The shortest counter numbering gives: "00001".
constexpr int kCounterWidth = 5;

// Which of `seriesTexts` (each the letter and the line, "FA", "FA1") a document number (the
// two-digit year, a series text and a counter of digits) belongs to; empty when none gives it.
// Series such as "A" and "A1" share the form of some numbers: "31FA100001" is the fifth-digit
// widening of A's counter or A1's first number. The counter never has fewer than five digits
// when numbering makes it, so a number is the longest series' whose counter then has five
// digits or more ("31FA100001" is A1's, "31FA10001" A's); a counter typed shorter by hand
// ("31FA0099") belongs to the shortest series that reads it.
QString seriesOfNumber(const QString &key, const QStringList &seriesTexts);

// The series texts of a table: each of its `prefixes` followed by each line.
QStringList seriesTexts(const QStringList &lines, const QStringList &prefixes);

// The series text of an issued sales document: "R"/"X" for corrective invoices/tickets, else the
// table's letter, followed by the chosen series.
QString issueSeriesText(const QString &table, const QString &sSerie, bool rectificativa, const QString &serie);

// Whether the document is a draft (its key is a draft code).
bool isDraftKey(const QString &key);

// The next issue date of a scheduled invoice issued on `current`: the first month after it
// whose flag is set (looking into the following year too), on `day` or the month's last day
// when the month is shorter. Invalid when no month is flagged: the template is not issued again.
QDate nextScheduledDate(const QDate &current, int day, const std::array<bool, 12> &months);

// The Spanish month names of the scheduled-invoice columns, January first.
const QStringList &monthColumns();

} // namespace qv::documents
