#pragma once

#include "platform/scheduler/schedulerevent.h"

#include <QList>

namespace qv::data {
class Connection;
}

namespace qv::agenda {

// The appointments of table CALENDARIO: read into agenda events and written back. Columns beyond
// the standard ones (Tabla, Clave, Campo, IdUsuario, the user-defined fields...) travel in
// SchedulerEvent::custom under their column names.
class CalendarStore
{
public:
    explicit CalendarStore(qv::data::Connection &db) : m_db(db) {}

    QList<qv::scheduler::SchedulerEvent> load();
    // Inserts (setting event.id) or updates the row. Custom fields that are no column are left out.
    void save(qv::scheduler::SchedulerEvent &event);
    void remove(const QVariant &id);

private:
    QStringList customColumns();

    qv::data::Connection &m_db;
};

}
