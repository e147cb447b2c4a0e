/*
 * Puts recurrence rules and reminder times into words. recurrenceDescription wraps the pattern
 * from recurrencePatternText with the hours and, in its full form, the start and end dates.
 * Monthly and yearly patterns first try to read the rule as an ordinal day, such as the second
 * Tuesday, and otherwise name a day number. The connecting words of recurrence texts are fixed
 * Spanish, while day names, month names, dates and times come from the given locale. Reminder
 * times are separate and come in Spanish or English.
 */
#include "platform/scheduler/recurrencetext.h"

#include <QStringList>

#include <algorithm>
#include <optional>

namespace qv::scheduler {

namespace {

// These are the short forms Spanish uses before a masculine noun, as in "el primer lunes" or "el
// tercer día".
QString ordinal(int position)
{
    switch (position) {
    case 1: return QStringLiteral("primer");
    case 2: return QStringLiteral("segundo");
    case 3: return QStringLiteral("tercer");
    case 4: return QStringLiteral("cuarto");
    case -1: return QStringLiteral("último");
    default: return QString();
    }
}

// The weekdays of a BYDAY without positions, sorted; empty when any carries a position.
QList<int> plainWeekdays(const QList<WeekdayNum> &days)
{
    QList<int> plain;
    for (const WeekdayNum &day : days) {
        if (day.position != 0)
            return {};
        plain << day.weekday;
    }
    // Sorted and without repeats, the list can be compared with a fixed one: FR,MO,MO becomes {1,
    // 5}.
    std::sort(plain.begin(), plain.end());
    plain.erase(std::unique(plain.begin(), plain.end()), plain.end());
    return plain;
}

// A day with a position empties the list, so 1MO,TU,WE,TH,FR is no work week.
bool isWorkWeek(const QList<WeekdayNum> &days)
{
    return plainWeekdays(days) == QList<int>{1, 2, 3, 4, 5};
}

// "lunes", "lunes y viernes", "lunes, miércoles y viernes" in week order, Sunday first.
QString dayList(const QList<WeekdayNum> &days, const QLocale &locale)
{
    QList<int> order;
    for (const WeekdayNum &day : days)
        order << day.weekday % 7;   // Sunday first
    std::sort(order.begin(), order.end());
    order.erase(std::unique(order.begin(), order.end()), order.end());
    QStringList names;
    // Sunday was turned into 0 for sorting and has to become 7 again, the number QLocale knows it
    // by.
    for (int index : order)
        names << locale.dayName(index == 0 ? 7 : index, QLocale::LongFormat);
    // value(0) gives an empty string when there are no days, where first() would need an element.
    if (names.size() <= 1)
        return names.value(0);
    const QString last = names.takeLast();
    return names.join(QStringLiteral(", ")) + QStringLiteral(" y ") + last;
}

// The word of a day kind: any day, a weekday, a weekend day or one named weekday.
QString dayKindWord(const QList<WeekdayNum> &days, const QLocale &locale)
{
    // Sets with no word of their own, such as Monday with Wednesday, give an empty string, which
    // makes ordinalDay give up.
    const QList<int> plain = plainWeekdays(days);
    if (plain == QList<int>{1, 2, 3, 4, 5, 6, 7})
        return QStringLiteral("día");
    if (plain == QList<int>{1, 2, 3, 4, 5})
        return QStringLiteral("día de la semana");
    if (plain == QList<int>{6, 7})
        return QStringLiteral("día del fin de semana");
    return plain.size() == 1 ? locale.dayName(plain.first(), QLocale::LongFormat) : QString();
}

struct OrdinalDay {
    int position = 0;
    QString word;
};

// "The second Tuesday", "the last weekday": a monthly or yearly rule written as one position of a
// day kind (BYDAY=2TU, BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-1, BYMONTHDAY=-1), if it is one.
std::optional<OrdinalDay> ordinalDay(const RecurrenceRule &rule, const QLocale &locale)
{
    // Of the rules with month days only a lone -1 reads as an ordinal, "último día". The others
    // are left to the day-number wording.
    if (!rule.byMonthDay.isEmpty()) {
        if (rule.byDay.isEmpty() && rule.bySetPos.isEmpty() && rule.byMonthDay == QList<int>{-1})
            return OrdinalDay{-1, QStringLiteral("día")};
        return std::nullopt;
    }
    if (rule.bySetPos.isEmpty()) {
        if (rule.byDay.size() == 1 && rule.byDay.first().position != 0)
            return OrdinalDay{rule.byDay.first().position, locale.dayName(rule.byDay.first().weekday, QLocale::LongFormat)};
        return std::nullopt;
    }
    // BYDAY=TU;BYSETPOS=2 ends up the same as BYDAY=2TU. An empty BYDAY has no word, so a BYSETPOS
    // on its own is not treated as an ordinal.
    const QString word = dayKindWord(rule.byDay, locale);
    if (rule.bySetPos.size() != 1 || word.isEmpty())
        return std::nullopt;
    return OrdinalDay{rule.bySetPos.first(), word};
}

QString monthlyText(const RecurrenceRule &rule, const QDate &start, const QLocale &locale)
{
    if (const auto day = ordinalDay(rule, locale)) {
        if (rule.interval == 1)
            return QStringLiteral("el %1 %2 de cada mes").arg(ordinal(day->position), day->word);
        // The two-string arg() fills %1 and %2 in one pass, which leaves %3 for the number.
        return QStringLiteral("el %1 %2 de cada %3 meses").arg(ordinal(day->position), day->word).arg(rule.interval);
    }
    // Without a month day the start supplies it, as it does when the series is expanded: a bare
    // monthly rule from 15 March with interval 2 reads "el día 15 de cada 2 meses".
    const int dayNumber = rule.byMonthDay.isEmpty() ? start.day() : rule.byMonthDay.first();
    if (rule.interval == 1)
        return QStringLiteral("el día %1 de cada mes").arg(dayNumber);
    return QStringLiteral("el día %1 de cada %2 meses").arg(dayNumber).arg(rule.interval);
}

QString yearlyText(const RecurrenceRule &rule, const QDate &start, const QLocale &locale)
{
    // A rule without BYMONTH takes the month of its start. With a Spanish locale, a bare yearly
    // rule from 24 December reads "cada mes de diciembre el día 24".
    const int month = rule.byMonth.isEmpty() ? start.month() : rule.byMonth.first();
    const QString monthName = locale.monthName(month, QLocale::LongFormat);
    if (const auto day = ordinalDay(rule, locale))
        return QStringLiteral("el %1 %2 de %3").arg(ordinal(day->position), day->word, monthName);
    const int dayNumber = rule.byMonthDay.isEmpty() ? start.day() : rule.byMonthDay.first();
    return QStringLiteral("cada mes de %1 el día %2").arg(monthName).arg(dayNumber);
}

// Only 1 takes the singular, so zero reads "0 minutos". The words go through fromUtf8 because
// "día" has an accent.
QString unitText(qint64 count, const char *singular, const char *plural)
{
    return QString::number(count) + QLatin1Char(' ') + QString::fromUtf8(count == 1 ? singular : plural);
}

}

QString recurrencePatternText(const RecurrenceRule &rule, const QDate &start, const QLocale &locale)
{
    switch (rule.frequency) {
    case Frequency::Daily:
        if (isWorkWeek(rule.byDay))
            return QStringLiteral("todos los días de la semana");
        return rule.interval == 1 ? QStringLiteral("cada día") : QStringLiteral("cada %1 días").arg(rule.interval);
    case Frequency::Weekly: {
        // A weekly rule without days repeats on the weekday of its start, so that day is named.
        const QString days = dayList(rule.byDay.isEmpty() ? QList<WeekdayNum>{{start.dayOfWeek(), 0}} : rule.byDay,
                                     locale);
        if (rule.interval == 1)
            return QStringLiteral("cada ") + days;
        return QStringLiteral("cada %1 semanas en %2").arg(rule.interval).arg(days);
    }
    case Frequency::Monthly:
        return monthlyText(rule, start, locale);
    case Frequency::Yearly:
        return yearlyText(rule, start, locale);
    }
    return QString();
}

// Units that come to zero are left out: 1500 minutes are 1440 + 60, giving "1 día 1 hora". The
// minutes still appear when nothing else does, so 0 gives "0 minutos".
QString minutesToText(qint64 minutes)
{
    QStringList parts;
    if (const qint64 days = minutes / 1440)
        parts << unitText(days, "día", "días");
    if (const qint64 hours = minutes % 1440 / 60)
        parts << unitText(hours, "hora", "horas");
    if (const qint64 rest = minutes % 60; rest || parts.isEmpty())
        parts << unitText(rest, "minuto", "minutos");
    return parts.join(QLatin1Char(' '));
}

QString recurrenceDescription(const RecurrenceRule &rule, const QDateTime &start, const QDateTime &finish,
                              bool allDay, bool full, const QLocale &locale)
{
    const QString pattern = recurrencePatternText(rule, start.date(), locale);
    QString time;
    const qint64 minutes = qRound64(start.secsTo(finish) / 60.0);
    // A single all-day appointment has no hours worth showing. Others under a day show both clock
    // times; from 1440 minutes on the length is given instead, as a finish time alone would not
    // tell which day it falls on.
    if (!(allDay && minutes == 1440)) {
        time = QStringLiteral(" de ") + locale.toString(start.time(), QLocale::ShortFormat);
        if (minutes < 1440)
            time += QStringLiteral(" a ") + locale.toString(finish.time(), QLocale::ShortFormat);
        else
            time += QStringLiteral(" durante ") + minutesToText(minutes);
    }
    if (!full)
        return pattern + time;
    QString text = QStringLiteral("Tiene lugar ") + pattern + QStringLiteral(" efectiva el ")
                   + locale.toString(start.date(), QLocale::LongFormat);
    if (!rule.isEndless()) {
        // An UNTIL date is shown as it stands, even if the last occurrence falls earlier. A COUNT
        // has to be expanded to find its end, and if that yields no occurrence the "hasta" part is
        // left out.
        const QDateTime last = rule.until.isValid() ? rule.until : rule.lastOccurrence(start);
        if (last.isValid())
            text += QStringLiteral(" hasta ") + locale.toString(last.date(), QLocale::LongFormat);
    }
    return text + time + QLatin1Char('.');
}

// Positive minutes are still to come and negative ones are overdue: -120 gives "2 horas vencido"
// or "2 hours overdue".
QString reminderDueTimeText(qint64 minutesToDue, const QString &language)
{
    const bool spanish = usesSpanishSchedulerTexts(language);
    const qint64 span = qAbs(minutesToDue);
    if (span == 0)
        return spanish ? QStringLiteral("Ahora") : QStringLiteral("Now");
    // The largest unit the span holds at least once: minutes, hours, days, weeks.
    static const struct { qint64 minutes; const char *spanish; const char *english; } units[] = {
        {7 * 1440, "semana", "week"}, {1440, "dia", "day"}, {60, "hora", "hour"}, {1, "minuto", "minute"}};
    // The units run from largest to smallest, so the first that fits is the largest. Zero has
    // already returned, so the one-minute unit fits at the latest and the result can be
    // dereferenced.
    const auto &unit = *std::find_if(std::begin(units), std::end(units),
                                     [span](const auto &u) { return span >= u.minutes; });
    // The remainder is dropped, not rounded: 90 minutes read as 1 hour and 10 days as 1 week.
    const qint64 count = span / unit.minutes;
    QString text = QString::number(count) + QLatin1Char(' ') + QLatin1String(spanish ? unit.spanish : unit.english)
                   + (count > 1 ? QStringLiteral("s") : QString());
    if (minutesToDue > 0)
        return text;
    return text + (spanish ? QStringLiteral(" vencido") : QStringLiteral(" overdue"));
}

// Compares with the language's own name, capital and accent included. Anything else, "es" for
// example, gets the English reminder texts.
bool usesSpanishSchedulerTexts(const QString &language)
{
    return language == QStringLiteral("Español") || language == QStringLiteral("Català");
}

}
