#pragma once

#include <QDateTime>
#include <QString>
#include <QVariantMap>

namespace qv::scheduler {

// What a stored row is: a plain appointment, the pattern of a series, or an occurrence of a series
// that was moved/changed or deleted (ParentID names the pattern, RecurrenceIndex the occurrence).
enum class EventType { Normal = 0, Pattern = 1, ChangedOccurrence = 2, DeletedOccurrence = 3 };

// Bits of the options column.
enum EventOption { AllDay = 1, ReminderOn = 2, Enabled = 4 };

// "Mostrar como".
enum class ShowTimeAs { Free = 0, Tentative = 1, Busy = 2, OutOfOffice = 3 };

// One appointment as the agenda keeps it; custom holds the extra columns by name.
struct SchedulerEvent {
    QVariant id;                  // invalid until stored
    QVariant parentId;
    EventType type = EventType::Normal;
    QDateTime start, finish;
    int options = Enabled;
    QString caption, location, message;
    int recurrenceIndex = -1;
    QString recurrence;           // RRULE value of a pattern
    QString resources;
    QDateTime reminderDate;       // the next reminder of a snoozed or dismissed series; else start - minutes
    int reminderMinutes = 15;
    int state = int(ShowTimeAs::Busy);
    int label = -1;               // -1: no label
    QVariantMap custom;

    bool allDay() const { return options & AllDay; }
    bool reminder() const { return options & ReminderOn; }
    void setOption(EventOption option, bool on) { options = on ? (options | option) : (options & ~option); }
};

}
