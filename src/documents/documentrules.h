#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <array>

// One line during a reorder of a document's lines: its key and its position.
struct TRowInfo
{
    QVariant key;
    double position = 0;
};

namespace qv::documents {

// The position of a new line: one past the greatest, 1 in a document without lines.
double nextPosition(const QList<double> &positions);

// The positions after the line `dragged` is dropped on the line `target`: the lines between
// them shift by one towards the dragged line's old place and the dragged line takes the
// target's position. Lines are matched by key; unknown keys change nothing.
QList<TRowInfo> dropLine(QList<TRowInfo> rows, const QVariant &dragged, const QVariant &target);

// Whether a document may only be viewed: issued sales invoices and tickets (key not a draft
// code), transferred quotes, orders and delivery notes. `pagadoBloquea` is the configuration's
// column (invalid when the column is absent): a non-null value replaces the lock, except for a
// document that has a tax-register record, which stays locked whatever it says.
bool documentLocked(const QString &table, const QString &key, bool traspasado, const QVariant &pagadoBloquea,
                    bool registered);

// Whether the document is a draft (its key is a draft code).
bool isDraftKey(const QString &key);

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

// The next issue date of a scheduled invoice issued on `current`: the first month after it
// whose flag is set (looking into the following year too), on `day` or the month's last day
// when the month is shorter. Invalid when no month is flagged: the template is not issued again.
QDate nextScheduledDate(const QDate &current, int day, const std::array<bool, 12> &months);

// The Spanish month names of the scheduled-invoice columns, January first.
const QStringList &monthColumns();

} // namespace qv::documents
