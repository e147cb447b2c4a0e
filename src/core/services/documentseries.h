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
// wins, so "AB" is never read as "A".
QString serieOfKey(const QString &key, const QStringList &lines, const QStringList &prefixes);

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
