#include "platform/scheduler/agendamodel.h"

#include "platform/scheduler/recurrencerule.h"

#include <algorithm>
#include <optional>

namespace qv::scheduler {

void AgendaModel::setEvents(const QList<SchedulerEvent> &events)
{
    m_events = events;
    emit changed();
}

void AgendaModel::touch(int)
{
    emit changed();
}

void AgendaModel::setFilter(Filter filter)
{
    m_filter = std::move(filter);
    emit changed();
}

QList<Occurrence> AgendaModel::seriesOccurrences(int pattern, const QDateTime &from, const QDateTime &to) const
{
    const SchedulerEvent &series = m_events.at(pattern);
    QString problem;
    const auto rule = RecurrenceRule::parse(series.recurrence, &problem);
    if (!rule) {
        // Guessing the dates would show the appointment where its sender never put it: it shows
        // once, where it began, with the reason.
        if (series.start < to && (series.finish > from || series.start >= from))
            return {{pattern, series.start, series.finish, -1, problem}};
        return {};
    }
    // The length on the clock: an hour-long meeting on a clock-change day still ends an hour later.
    const qint64 length = wallSecondsBetween(series.start, series.finish);
    // Every occurrence from the series' start is numbered, so a changed one keeps its place.
    QList<Occurrence> result;
    int index = 0;
    for (const QDateTime &when : rule->occurrences(series.start, {}, to, 100000)) {
        const int number = index++;
        const QDateTime finish = addWallSeconds(when, length);
        if (finish <= from && length > 0)
            continue;
        bool replaced = false;
        for (const SchedulerEvent &other : m_events) {
            if (other.parentId == series.id && other.recurrenceIndex == number
                && (other.type == EventType::ChangedOccurrence || other.type == EventType::DeletedOccurrence))
                replaced = true;
        }
        if (!replaced)
            result.append({pattern, when, finish, number, {}});
    }
    return result;
}

QList<Occurrence> AgendaModel::occurrences(const QDateTime &from, const QDateTime &to) const
{
    QList<Occurrence> result;
    for (int i = 0; i < m_events.size(); ++i) {
        const SchedulerEvent &event = m_events.at(i);
        if (!accepts(event) || event.type == EventType::DeletedOccurrence)
            continue;
        if (event.type == EventType::Pattern) {
            result += seriesOccurrences(i, from, to);
        } else if (event.start < to && (event.finish > from || event.start >= from)) {
            result.append({i, event.start, event.finish, event.type == EventType::Normal ? -1 : event.recurrenceIndex});
        }
    }
    std::stable_sort(result.begin(), result.end(),
                     [](const Occurrence &a, const Occurrence &b) { return a.start < b.start; });
    return result;
}

QList<DueReminder> AgendaModel::dueReminders(const QDateTime &now) const
{
    QList<DueReminder> due;
    for (int i = 0; i < m_events.size(); ++i) {
        const SchedulerEvent &event = m_events.at(i);
        if (!event.reminder() || !accepts(event) || event.type == EventType::DeletedOccurrence)
            continue;
        QDateTime start = event.start;
        QDateTime dueAt = start.addSecs(-qint64(event.reminderMinutes) * 60);
        if (event.type == EventType::Pattern) {
            // The latest occurrence whose reminder time has come, however many went by unseen: a
            // snoozed or dismissed series waits for its mark (set at the next occurrence's time).
            const qint64 lead = qint64(event.reminderMinutes) * 60;
            if (event.reminderDate.isValid() && event.reminderDate > now)
                continue;
            std::optional<QDateTime> latest;
            for (const Occurrence &o : seriesOccurrences(i, now.addYears(-1), now.addSecs(lead + 1))) {
                if (o.start.addSecs(-lead) <= now)
                    latest = o.start;
            }
            if (!latest)
                continue;
            start = *latest;
            dueAt = start.addSecs(-lead);
            if (event.reminderDate.isValid())
                dueAt = qMax(dueAt, event.reminderDate);
            due.append({i, start, dueAt});
            continue;
        }
        if (event.reminderDate.isValid())
            dueAt = event.reminderDate;
        if (dueAt <= now)
            due.append({i, start, dueAt});
    }
    std::stable_sort(due.begin(), due.end(), [](const DueReminder &a, const DueReminder &b) { return a.dueAt < b.dueAt; });
    return due;
}

void AgendaModel::dismiss(int index, const QDateTime &now)
{
    SchedulerEvent &event = m_events[index];
    if (event.type == EventType::Pattern) {
        // The occurrence being reminded of starts within the lead time; the next one after it.
        const qint64 lead = qint64(event.reminderMinutes) * 60;
        for (const Occurrence &later : seriesOccurrences(index, now.addSecs(lead), now.addYears(10))) {
            if (later.start > now.addSecs(lead)) {
                event.reminderDate = later.start.addSecs(-lead);
                emit changed();
                return;
            }
        }
    }
    event.setOption(ReminderOn, false);
    event.reminderDate = {};
    emit changed();
}

void AgendaModel::snooze(int index, const QDateTime &now, int minutes)
{
    m_events[index].reminderDate = now.addSecs(qint64(minutes) * 60);
    emit changed();
}

}
