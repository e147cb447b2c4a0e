#pragma once

#include <QLocale>
#include <QString>

namespace qv::scheduler {
struct SchedulerEvent;
}

namespace qv::agenda {

// Whether an appointment answers the agenda's search: the text within caption, message and
// location joined with nothing between them, without regard to case or accents. An empty text
// accepts every appointment.
bool searchMatches(const QString &text, const qv::scheduler::SchedulerEvent &event);

// Whether the task grid keeps an appointment for a search text: searchMatches(), or the text is a
// date in the locale's short format on which the appointment starts or finishes.
bool taskGridMatches(const QString &text, const qv::scheduler::SchedulerEvent &event, const QLocale &locale);

// The Spanish names (before translation) of "Mostrar como" (0 free to 3 out of office) and of
// the ten label colours, "Ninguna" for none (-1 or out of range).
QString showTimeAsName(int state);
QString labelName(int label);
constexpr int labelCount = 10;

// The body of "Enviar cita": the configured body with every "<!--BODY--!>" (any case) replaced by
// the appointment's message, or the message followed by the configured body when it has no marker.
QString appointmentMailBody(const QString &configuredBody, const QString &message);

// The party a Campo value names: table and key column, and the key; empty table when the value
// names none ("C0003": CLIENTES / ID_CLIENTES / 0003).
struct PartyRef {
    QString table, keyColumn, key;
};
PartyRef partyOf(const QString &campo);

}
