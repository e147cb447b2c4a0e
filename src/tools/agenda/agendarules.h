#pragma once

#include <QString>

namespace qv::scheduler {
struct SchedulerEvent;
}

namespace qv::agenda {

// Whether an appointment answers the agenda's search: the text within caption, message and
// location joined with nothing between them, without regard to case or accents. An empty text
// accepts every appointment.
bool searchMatches(const QString &text, const qv::scheduler::SchedulerEvent &event);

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
