#pragma once

#include <QVariant>

namespace qv::data {

// The kinds of value a field holds. Values travel as QVariant: String and Memo as QString,
// Integer as int, LargeInt as qlonglong, Float as double, Decimal as its exact text
// ("1234.5600"), Boolean as bool, Date as QDate, Time as QTime, DateTime as QDateTime (wall
// clock, no zone), Blob as QByteArray. NULL is an invalid QVariant.
enum class FieldType { String, Memo, Integer, LargeInt, Float, Decimal, Boolean, Date, Time, DateTime, Blob, DataSet };

// Converts a value to the form its field type keeps (text "12" for an Integer field gives 12);
// a value that does not convert gives NULL.
QVariant normalizedValue(FieldType type, const QVariant &value);

// Parses the date-time texts the databases and the data packets use ("2024-05-01 10:20:30.123",
// "2024-05-01T10:20:30", "2024-05-01").
QDateTime parseDateTime(const QString &text);
// "yyyy-MM-dd", the form both databases give dates in; an invalid date for anything else.
QDate dateFromText(const QString &text);

// The texts both databases are given: "2024-05-01", "10:20:30.123", "2024-05-01 10:20:30.123".
// Every date a dataset writes goes through here, so the common years skip the general formatter.
QString databaseText(QDate date);
QString databaseText(QTime time);
QString databaseText(const QDateTime &dateTime);

} // namespace qv::data
