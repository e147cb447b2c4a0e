/*
 * Reads RRULE text into a rule, writes it back, and expands it into the instants of a series. The
 * expansion fills in what the rule leaves to its first date, then steps from period to period
 * (day, week, month or year), tests the days of each against the rule and turns those that remain
 * into instants. Results come in time order, and COUNT runs from the series' start whatever window
 * is asked for. Clock readings become instants through wallTime, so a series keeps its hour across
 * clock changes.
 */
#include "platform/scheduler/recurrencerule.h"

#include <QStringList>
#include <QTimeZone>

#include <algorithm>

namespace qv::scheduler {

namespace {

// The order matters: index + 1 is Qt's weekday number, so MO gives 1 and SU gives 7. Parsing and
// writing both rely on it.
const QStringList &dayCodes()
{
    static const QStringList codes = {QStringLiteral("MO"), QStringLiteral("TU"), QStringLiteral("WE"),
                                      QStringLiteral("TH"), QStringLiteral("FR"), QStringLiteral("SA"),
                                      QStringLiteral("SU")};
    return codes;
}

// Returns false whatever happens; a null `error` just drops the reason.
bool fail(QString *error, const QString &why)
{
    if (error)
        *error = why;
    return false;
}

// Leaves *out alone on failure, so a rejected number never replaces a default.
bool parseInt(const QString &text, int min, int max, int *out)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < min || value > max)
        return false;
    *out = value;
    return true;
}

bool parseUntil(const QString &text, QDateTime *out)
{
    if (text.size() == 8) {
        const QDate date = QDate::fromString(text, QStringLiteral("yyyyMMdd"));
        // A date alone ends the series with that whole day.
        *out = QDateTime(date, QTime(23, 59, 59));
        return date.isValid();
    }
    // A trailing Z marks a UTC time, which is converted to local time. Without it the digits are a
    // local clock reading, and the noon value handed to wallTime only tells it to use the local
    // zone.
    const bool utc = text.endsWith(QLatin1Char('Z'));
    const QString local = utc ? text.chopped(1) : text;
    const QDate date = QDate::fromString(local.left(8), QStringLiteral("yyyyMMdd"));
    const QTime time = QTime::fromString(local.mid(8), QStringLiteral("'T'HHmmss"));
    if (!date.isValid() || !time.isValid())
        return false;
    // A wall time in the spring gap still ends the series there.
    *out = utc ? QDateTime(date, time, Qt::UTC).toLocalTime() : wallTime(date, time, QDateTime(date, QTime(12, 0)));
    return true;
}

bool parseByDay(const QString &text, QList<WeekdayNum> *out)
{
    for (const QString &item : text.split(QLatin1Char(','))) {
        if (item.size() < 2)
            return false;
        // An unknown code gives indexOf -1 and so weekday 0. "-1FR" splits into FR, weekday 5, and
        // the prefix -1, which becomes the position.
        const int weekday = dayCodes().indexOf(item.right(2).toUpper()) + 1;
        if (weekday == 0)
            return false;
        WeekdayNum day{weekday, 0};
        const QString prefix = item.chopped(2);
        if (!prefix.isEmpty()) {
            if (!parseInt(prefix, -53, 53, &day.position) || day.position == 0)
                return false;
        }
        out->append(day);
    }
    return true;
}

// Zero is refused even where the range spans it, because days and positions count from 1 or from
// -1.
bool parseIntList(const QString &text, int min, int max, QList<int> *out)
{
    for (const QString &item : text.split(QLatin1Char(','))) {
        int value = 0;
        if (!parseInt(item, min, max, &value) || value == 0)
            return false;
        out->append(value);
    }
    return true;
}

// Whether `date` is the position-th `weekday` of the span [first, last] (negative: from the end).
bool isNthWeekday(const QDate &date, const WeekdayNum &day, const QDate &first, const QDate &last)
{
    if (date.dayOfWeek() != day.weekday)
        return false;
    // The 8th to the 14th are 7 to 13 days after the 1st, and dividing by 7 and adding 1 gives 2
    // for all of them. The negative branch counts the same way back from `last`.
    if (day.position > 0)
        return (first.daysTo(date) / 7) + 1 == day.position;
    return (date.daysTo(last) / 7) + 1 == -day.position;
}

}

std::optional<RecurrenceRule> RecurrenceRule::parse(const QString &input, QString *error)
{
    QString text = input.trimmed();
    if (text.startsWith(QLatin1String("RRULE:"), Qt::CaseInsensitive))
        text = text.mid(6);
    RecurrenceRule rule;
    bool haveFrequency = false;
    const auto bad = [&](const QString &part) {
        fail(error, QStringLiteral("Periodicidad no válida: ") + part);
        return std::nullopt;
    };
    for (const QString &part : text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const int eq = part.indexOf(QLatin1Char('='));
        if (eq <= 0)
            return bad(part);
        const QString key = part.left(eq).toUpper();
        const QString value = part.mid(eq + 1);
        bool ok = true;
        if (key == QLatin1String("FREQ")) {
            // The names stand in the order of the Frequency enum, since the index is cast straight
            // to it. max() keeps the cast within the enum for an unknown name, which `ok` then
            // rejects.
            static const QStringList names = {QStringLiteral("DAILY"), QStringLiteral("WEEKLY"),
                                              QStringLiteral("MONTHLY"), QStringLiteral("YEARLY")};
            const int index = names.indexOf(value.toUpper());
            ok = index >= 0;
            rule.frequency = static_cast<Frequency>(std::max(index, 0));
            haveFrequency = ok;
        } else if (key == QLatin1String("INTERVAL")) {
            ok = parseInt(value, 1, 9999, &rule.interval);
        } else if (key == QLatin1String("COUNT")) {
            ok = parseInt(value, 1, 100000, &rule.count);
        } else if (key == QLatin1String("UNTIL")) {
            ok = parseUntil(value, &rule.until);
        } else if (key == QLatin1String("BYDAY")) {
            ok = parseByDay(value, &rule.byDay);
        } else if (key == QLatin1String("BYMONTHDAY")) {
            ok = parseIntList(value, -31, 31, &rule.byMonthDay);
        } else if (key == QLatin1String("BYMONTH")) {
            ok = parseIntList(value, 1, 12, &rule.byMonth);
        } else if (key == QLatin1String("BYSETPOS")) {
            ok = parseIntList(value, -366, 366, &rule.bySetPos);
        } else if (key == QLatin1String("WKST")) {
            // An unknown code gives 0 here, which the next line turns into a failure.
            rule.weekStart = dayCodes().indexOf(value.toUpper()) + 1;
            ok = rule.weekStart > 0;
        } else {
            ok = false;   // a part we would silently ignore would give other dates than the sender's
        }
        if (!ok)
            return bad(part);
    }
    if (!haveFrequency)
        return bad(QStringLiteral("FREQ"));
    // The two ends exclude each other. COUNT is at least 1 when given, so 0 can stand for its
    // absence.
    if (rule.count > 0 && rule.until.isValid())
        return bad(QStringLiteral("COUNT/UNTIL"));
    return rule;
}

QString RecurrenceRule::toString() const
{
    static const char *const names[] = {"DAILY", "WEEKLY", "MONTHLY", "YEARLY"};
    QStringList parts{QStringLiteral("FREQ=") + QLatin1String(names[int(frequency)])};
    if (interval != 1)
        parts << QStringLiteral("INTERVAL=") + QString::number(interval);
    if (count > 0)
        parts << QStringLiteral("COUNT=") + QString::number(count);
    // Written as a clock reading without Z, so parse reads it back as local time. A date-only
    // UNTIL=20240630 comes out as 20240630T235959.
    if (until.isValid())
        parts << QStringLiteral("UNTIL=") + until.toString(QStringLiteral("yyyyMMdd'T'HHmmss"));
    if (!byDay.isEmpty()) {
        QStringList days;
        for (const WeekdayNum &day : byDay)
            days << (day.position ? QString::number(day.position) : QString()) + dayCodes().at(day.weekday - 1);
        parts << QStringLiteral("BYDAY=") + days.join(QLatin1Char(','));
    }
    const auto numbers = [](const QList<int> &list) {
        QStringList out;
        for (int value : list)
            out << QString::number(value);
        return out.join(QLatin1Char(','));
    };
    if (!byMonthDay.isEmpty())
        parts << QStringLiteral("BYMONTHDAY=") + numbers(byMonthDay);
    if (!byMonth.isEmpty())
        parts << QStringLiteral("BYMONTH=") + numbers(byMonth);
    if (!bySetPos.isEmpty())
        parts << QStringLiteral("BYSETPOS=") + numbers(bySetPos);
    if (weekStart != 1)
        parts << QStringLiteral("WKST=") + dayCodes().at(weekStart - 1);
    return parts.join(QLatin1Char(';'));
}

QDateTime wallTime(const QDate &date, const QTime &time, const QDateTime &zoneOf)
{
    // UTC and fixed offsets have no clock changes, so the reading names exactly one instant.
    switch (zoneOf.timeSpec()) {
    case Qt::UTC:
    case Qt::OffsetFromUTC:
        return QDateTime(date, time, zoneOf.timeSpec(), zoneOf.offsetFromUtc());
    case Qt::LocalTime:
    case Qt::TimeZone:
        break;
    }
    const QTimeZone zone = zoneOf.timeSpec() == Qt::TimeZone ? zoneOf.timeZone() : QTimeZone::systemTimeZone();
    const qint64 asUtc = QDateTime(date, time, Qt::UTC).toSecsSinceEpoch();
    // The offsets a day either side: a clock change in between makes them differ.
    const int before = zone.offsetFromUtc(QDateTime::fromSecsSinceEpoch(asUtc - 86400, Qt::UTC));
    const int after = zone.offsetFromUtc(QDateTime::fromSecsSinceEpoch(asUtc + 86400, Qt::UTC));
    std::optional<qint64> instant;
    // An offset counts only if it is in force at the instant it leads to. Where 02:00 to 03:00 is
    // skipped going from +1 to +2, 02:30 gives 01:30 UTC, already at +2, and 00:30 UTC, still at
    // +1, so neither holds. When the hour repeats in autumn both hold, and the earlier instant
    // wins.
    for (const int offset : {before, after}) {
        const qint64 candidate = asUtc - offset;
        if (zone.offsetFromUtc(QDateTime::fromSecsSinceEpoch(candidate, Qt::UTC)) == offset
            && (!instant || candidate < *instant))
            instant = candidate;
    }
    // In the gap: read with the offset in force before it, which lands as far past the gap.
    const qint64 secs = instant ? *instant : asUtc - before;
    return zoneOf.timeSpec() == Qt::TimeZone ? QDateTime::fromSecsSinceEpoch(secs, zone)
                                             : QDateTime::fromSecsSinceEpoch(secs, Qt::LocalTime);
}

qint64 wallSecondsBetween(const QDateTime &from, const QDateTime &to)
{
    // Labelling both readings as UTC takes clock changes out of the difference: midnight to
    // midnight gives 86400 even when the day really had 23 hours.
    return QDateTime(from.date(), from.time(), Qt::UTC).secsTo(QDateTime(to.date(), to.time(), Qt::UTC));
}

QDateTime addWallSeconds(const QDateTime &from, qint64 seconds)
{
    // The sum is made on the clock face and only then placed in the zone of `from`. If 02:00 to
    // 03:00 is skipped, 01:30 plus 3600 reads 02:30, which wallTime moves to 03:30.
    const QDateTime wall = QDateTime(from.date(), from.time(), Qt::UTC).addSecs(seconds);
    return wallTime(wall.date(), wall.time(), from);
}

namespace {

// The rule with the parts a bare FREQ takes from its first date filled in.
RecurrenceRule withDefaults(RecurrenceRule rule, const QDate &start)
{
    const bool noDayParts = rule.byDay.isEmpty() && rule.byMonthDay.isEmpty();
    if (rule.frequency == Frequency::Weekly && rule.byDay.isEmpty())
        rule.byDay = {WeekdayNum{start.dayOfWeek(), 0}};
    // A bare monthly rule starting on the 31st gets day 31, so shorter months have no occurrence;
    // the day is not pulled back to the 30th.
    if (rule.frequency == Frequency::Monthly && noDayParts)
        rule.byMonthDay = {start.day()};
    if (rule.frequency == Frequency::Yearly && noDayParts) {
        if (rule.byMonth.isEmpty())
            rule.byMonth = {start.month()};
        rule.byMonthDay = {start.day()};
    }
    // A position only means something within a month or a year.
    if (rule.frequency == Frequency::Daily || rule.frequency == Frequency::Weekly) {
        for (WeekdayNum &day : rule.byDay)
            day.position = 0;
    }
    return rule;
}

bool matches(const RecurrenceRule &rule, const QDate &date)
{
    if (!rule.byMonth.isEmpty() && !rule.byMonth.contains(date.month()))
        return false;
    if (!rule.byMonthDay.isEmpty()) {
        // Gives the day's number from the month's end: the 31st of a 31-day month is 31 - 31 - 1 =
        // -1, and the 1st is -31.
        const int fromEnd = date.day() - date.daysInMonth() - 1;
        if (!rule.byMonthDay.contains(date.day()) && !rule.byMonthDay.contains(fromEnd))
            return false;
    }
    bool plain = false, positional = false, anyPlain = false, anyPositional = false;
    for (const WeekdayNum &day : rule.byDay) {
        if (day.position == 0) {
            anyPlain = true;
            plain = plain || date.dayOfWeek() == day.weekday;
            continue;
        }
        anyPositional = true;
        QDate first(date.year(), 1, 1), last(date.year(), 12, 31);
        // Positions count within the month for monthly rules and for yearly ones that name months:
        // BYMONTH=11;BYDAY=4TH is the fourth Thursday of November. Otherwise they count within the
        // year, so 20MO is its twentieth Monday.
        if (rule.frequency == Frequency::Monthly || !rule.byMonth.isEmpty()) {
            first = QDate(date.year(), date.month(), 1);
            last = QDate(date.year(), date.month(), date.daysInMonth());
        }
        positional = positional || isNthWeekday(date, day, first, last);
    }
    return (!anyPlain || plain) && (!anyPositional || positional);
}

// The first day of the period that holds `date`.
QDate periodStart(const RecurrenceRule &rule, const QDate &date)
{
    switch (rule.frequency) {
    case Frequency::Daily:
        return date;
    case Frequency::Weekly:
        // Adding 7 keeps the remainder from going negative. With weeks starting on Monday, a
        // Sunday goes back (7 - 1 + 7) % 7 = 6 days; with weeks starting on Sunday, a Monday goes
        // back 1.
        return date.addDays(-((date.dayOfWeek() - rule.weekStart + 7) % 7));
    case Frequency::Monthly:
        return QDate(date.year(), date.month(), 1);
    case Frequency::Yearly:
        return QDate(date.year(), 1, 1);
    }
    return date;
}

// Expects `period` to come from periodStart. Months and years then start on the 1st, so adding
// months never lands on a day that does not exist.
QDate nextPeriod(const RecurrenceRule &rule, const QDate &period, int steps)
{
    switch (rule.frequency) {
    case Frequency::Daily:
        return period.addDays(qint64(rule.interval) * steps);
    case Frequency::Weekly:
        return period.addDays(7 * qint64(rule.interval) * steps);
    case Frequency::Monthly:
        return period.addMonths(rule.interval * steps);
    case Frequency::Yearly:
        return period.addYears(rule.interval * steps);
    }
    return period;
}

QDate periodEnd(const RecurrenceRule &rule, const QDate &period)
{
    // The interval is the distance between periods, not their length. Left at 2, a fortnightly
    // rule would also take the days of the week it should skip.
    RecurrenceRule single = rule;
    single.interval = 1;
    return nextPeriod(single, period, 1).addDays(-1);
}

// The days of one period the rule gives, in order. BYSETPOS picks among all the period's matching
// days, those before the series' first date included, as RFC 5545 counts them.
QList<QDate> daysOfPeriod(const RecurrenceRule &rule, const QDate &period)
{
    QList<QDate> days;
    for (QDate day = period, last = periodEnd(rule, period); day <= last; day = day.addDays(1)) {
        if (matches(rule, day))
            days << day;
    }
    if (rule.bySetPos.isEmpty())
        return days;
    QList<QDate> picked;
    for (const int position : rule.bySetPos) {
        // With 22 matching days, position 1 gives index 0 and -1 gives 22 - 1 = 21, the last. A
        // position beyond the list picks nothing.
        const qsizetype index = position > 0 ? position - 1 : days.size() + position;
        if (index >= 0 && index < days.size())
            picked << days.at(index);
    }
    // Positions can be listed in any order, and 1 and -1 name the same day when only one matches,
    // so the picks are sorted and made unique.
    std::sort(picked.begin(), picked.end());
    picked.erase(std::unique(picked.begin(), picked.end()), picked.end());
    return picked;
}

}

QList<QDateTime> RecurrenceRule::occurrences(const QDateTime &dtstart, const QDateTime &from, const QDateTime &to,
                                             int maxResults) const
{
    QList<QDateTime> result;
    // A start in the spring gap is no valid QDateTime, yet its wall time is the series' time.
    if (!dtstart.date().isValid() || !dtstart.time().isValid())
        return result;
    // Goes through wallTime like the occurrences it is compared with, so a start in the spring gap
    // does not rule out its own first occurrence.
    const QDateTime first = wallTime(dtstart.date(), dtstart.time(), dtstart);
    const RecurrenceRule rule = withDefaults(*this, dtstart.date());
    int produced = 0;
    // A rule no date can satisfy (the 31st of February) must not spin for ever.
    int emptyPeriods = 0;
    // Starts at the period that holds the first date, so INTERVAL counts from there: a fortnightly
    // series keeps to the weeks of its start. An invalid `to` sets no limit, and an endless rule
    // then runs until maxResults.
    for (QDate period = periodStart(rule, dtstart.date()); emptyPeriods < 2000; period = nextPeriod(rule, period, 1)) {
        if ((to.isValid() && period > to.date()) || (until.isValid() && period > until.date()))
            break;
        bool any = false;
        for (const QDate &day : daysOfPeriod(rule, period)) {
            const QDateTime when = wallTime(day, dtstart.time(), dtstart);
            // The first period can hold matching days before the start. For MO,WE starting on a
            // Wednesday, that week's Monday is dropped and does not use up COUNT.
            if (when < first)
                continue;
            any = true;
            if ((count > 0 && produced >= count) || (until.isValid() && when > until) || (to.isValid() && when > to))
                return result;
            // Counted before `from` is looked at. With COUNT=5 and a window that opens after the
            // third occurrence, only the fourth and fifth are returned.
            ++produced;
            if (!from.isValid() || when >= from) {
                result.append(when);
                if (result.size() >= maxResults)
                    return result;
            }
        }
        emptyPeriods = any ? 0 : emptyPeriods + 1;
    }
    return result;
}

QDateTime RecurrenceRule::lastOccurrence(const QDateTime &dtstart) const
{
    if (isEndless())
        return {};
    // The limit has to reach COUNT, since the default of 5000 could cut the list short and make an
    // earlier occurrence look like the last.
    const QList<QDateTime> all = occurrences(dtstart, {}, {}, count > 0 ? count : 100000);
    return all.isEmpty() ? QDateTime() : all.last();
}

}
