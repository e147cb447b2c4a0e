#pragma once

#include "platform/scheduler/schedulerevent.h"

#include <QList>
#include <QObject>

#include <functional>

namespace qv::scheduler {

// One appearance of an appointment on the calendar.
struct Occurrence {
    int event = -1;               // index in AgendaModel::events()
    QDateTime start, finish;
    int index = -1;               // occurrence number within its series; -1 for a plain appointment
    // Why a series shows only where it began: "Periodicidad no válida: …" for a rule that cannot
    // be read exactly. Empty otherwise.
    QString problem;
};

// A reminder that is due: the appointment and the occurrence it reminds of.
struct DueReminder {
    int event = -1;
    QDateTime occurrenceStart;
    QDateTime dueAt;
};

// The appointments of the agenda: series expanded into occurrences (with their changed and deleted
// occurrences applied), an optional filter, and the reminders that are due.
class AgendaModel : public QObject
{
    Q_OBJECT
public:
    using Filter = std::function<bool(const SchedulerEvent &)>;

    explicit AgendaModel(QObject *parent = nullptr) : QObject(parent) {}

    void setEvents(const QList<SchedulerEvent> &events);
    const QList<SchedulerEvent> &events() const { return m_events; }
    SchedulerEvent &event(int index) { return m_events[index]; }
    // Tells the views that event `index` changed.
    void touch(int index);

    // Only events the filter accepts appear; an empty filter accepts all.
    void setFilter(Filter filter);
    bool accepts(const SchedulerEvent &event) const { return !m_filter || m_filter(event); }

    // The occurrences overlapping [from, to), by start.
    QList<Occurrence> occurrences(const QDateTime &from, const QDateTime &to) const;
    // The reminders due at `now`, oldest first. A series that fell due while nobody looked (the
    // program was closed) reminds once, of its latest occurrence due (up to a year back).
    QList<DueReminder> dueReminders(const QDateTime &now) const;
    // Dismissing moves a series' reminder to its next occurrence and switches a single one off.
    void dismiss(int event, const QDateTime &now);
    void snooze(int event, const QDateTime &now, int minutes);

signals:
    void changed();

private:
    QList<Occurrence> seriesOccurrences(int pattern, const QDateTime &from, const QDateTime &to) const;

    QList<SchedulerEvent> m_events;
    Filter m_filter;
};

}
