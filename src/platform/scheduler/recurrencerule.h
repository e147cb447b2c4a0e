#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace qv::scheduler {

enum class Frequency { Daily, Weekly, Monthly, Yearly };

// A weekday of BYDAY (1 Monday .. 7 Sunday, as Qt numbers them) with its optional position
// (2MO: the second Monday, -1FR: the last Friday; 0: every such weekday).
struct WeekdayNum {
    int weekday = 1;
    int position = 0;
    bool operator==(const WeekdayNum &) const = default;
};

// The recurrence of an appointment as an RFC 5545 RRULE value (FREQ, INTERVAL, COUNT, UNTIL, BYDAY,
// BYMONTHDAY, BYMONTH, BYSETPOS, WKST). Times are the appointment's own local times.
struct RecurrenceRule {
    Frequency frequency = Frequency::Daily;
    int interval = 1;
    int count = 0;          // 0: no count
    QDateTime until;        // invalid: no end date; inclusive
    QList<WeekdayNum> byDay;
    QList<int> byMonthDay;  // 1..31, or -1..-31 from the month's end
    QList<int> byMonth;     // 1..12
    // Which of each period's matching days count: BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-1 is the last
    // weekday of each month (1..366, or -1..-366 from the period's end).
    QList<int> bySetPos;
    int weekStart = 1;      // Monday

    // Parses "FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,WE" (an "RRULE:" prefix is allowed); no value, with
    // the reason in *error, for anything it cannot read exactly.
    static std::optional<RecurrenceRule> parse(const QString &text, QString *error = nullptr);
    QString toString() const;

    // The occurrences of a series starting at dtstart that fall within [from, to], in order, at
    // most maxResults. COUNT and UNTIL are counted from dtstart, not from `from`.
    QList<QDateTime> occurrences(const QDateTime &dtstart, const QDateTime &from, const QDateTime &to,
                                 int maxResults = 5000) const;
    // The last occurrence of a series that ends (COUNT or UNTIL); invalid for an endless one.
    QDateTime lastOccurrence(const QDateTime &dtstart) const;
    bool isEndless() const { return count == 0 && !until.isValid(); }

    bool operator==(const RecurrenceRule &) const = default;
};

// The instant a wall-clock time of `date` names in the time zone of `zoneOf` (local time unless it
// carries a zone or an offset), as RFC 5545 reads it: a time the spring clock change skips is
// moved forward by the gap (02:30 becomes 03:30), and a time the autumn change repeats is its
// first instant (summer time).
QDateTime wallTime(const QDate &date, const QTime &time, const QDateTime &zoneOf);
// A wall-clock time `seconds` later than `from`'s: the same clock reading whatever the clock
// changes in between (an hour-long appointment ends an hour later on the clock).
QDateTime addWallSeconds(const QDateTime &from, qint64 seconds);
// The wall-clock seconds between two times (an all-day appointment lasts 86400 on a clock-change day).
qint64 wallSecondsBetween(const QDateTime &from, const QDateTime &to);

}
