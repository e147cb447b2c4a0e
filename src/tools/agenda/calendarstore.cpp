/*
 * Moves appointments between the CALENDARIO table and SchedulerEvent objects. Columns with a
 * matching event field are handled by name; the table's remaining columns are discovered from the
 * schema and travel in the event's custom map, so installations can add their own. Saving inserts
 * or updates depending on whether the event already has an id, and hands a new id back in the
 * event. Removing works by id and includes dependent rows.
 */
#include "tools/agenda/calendarstore.h"

#include "platform/data/connection.h"
#include "platform/data/dialect.h"
#include "platform/data/query.h"
#include "platform/data/transaction.h"
#include "platform/scheduler/recurrencerule.h"


namespace qv::agenda {

using qv::scheduler::EventType;
using qv::scheduler::SchedulerEvent;

namespace {

// Must list the key and every column that standardValues() writes. One left out would count as
// custom: load() would also put it in the custom map, and save() would then overwrite the event's
// field with that older copy.
const QStringList &standardColumns()
{
    static const QStringList columns = {
        QStringLiteral("ID_CALENDARIO"), QStringLiteral("ParentID"), QStringLiteral("Tipo"),
        QStringLiteral("Comienzo"), QStringLiteral("Fin"), QStringLiteral("Opciones"), QStringLiteral("Asunto"),
        QStringLiteral("RecurrenciaIndex"), QStringLiteral("RecurrenciaInfo"), QStringLiteral("ID_RECURSOS"),
        QStringLiteral("Ubicacion"), QStringLiteral("Mensaje"), QStringLiteral("AvisoFecha"),
        QStringLiteral("AvisoMinutos"), QStringLiteral("Estado"), QStringLiteral("Color")};
    return columns;
}

// A wall-clock time the spring change skips names no instant, and would be written as nothing:
// RFC 5545 reads it with the offset before the gap, so 02:30 is kept as 03:30.
QDateTime onTheClock(const QDateTime &wall)
{
    // A skipped time is recognised by an invalid whole with a valid date and a valid time. A null
    // value, such as an unset reminder, fails the date test and is returned unchanged.
    if (wall.isValid() || !wall.date().isValid() || !wall.time().isValid())
        return wall;
    return qv::scheduler::wallTime(wall.date(), wall.time(), wall);
}

// The key is left out because save() treats it apart. Fields that mean "none" by -1 or by being
// empty are stored as NULL; a recurrence index or label of 0 is a real value and is kept.
QVariantMap standardValues(const SchedulerEvent &e)
{
    const auto orNull = [](const QVariant &v, bool isSet) { return isSet ? v : QVariant(); };
    return {{QStringLiteral("ParentID"), e.parentId},
            {QStringLiteral("Tipo"), int(e.type)},
            {QStringLiteral("Comienzo"), e.start},
            {QStringLiteral("Fin"), e.finish},
            {QStringLiteral("Opciones"), e.options},
            {QStringLiteral("Asunto"), e.caption},
            {QStringLiteral("RecurrenciaIndex"), orNull(e.recurrenceIndex, e.recurrenceIndex >= 0)},
            {QStringLiteral("RecurrenciaInfo"), orNull(e.recurrence, !e.recurrence.isEmpty())},
            {QStringLiteral("ID_RECURSOS"), orNull(e.resources, !e.resources.isEmpty())},
            {QStringLiteral("Ubicacion"), e.location},
            {QStringLiteral("Mensaje"), e.message},
            {QStringLiteral("AvisoFecha"), orNull(e.reminderDate, e.reminderDate.isValid())},
            {QStringLiteral("AvisoMinutos"), e.reminderMinutes},
            {QStringLiteral("Estado"), e.state},
            {QStringLiteral("Color"), orNull(e.label, e.label >= 0)}};
}

}

QStringList CalendarStore::customColumns()
{
    QStringList names;
    for (const auto &column : m_db.dialect().columns(m_db, QStringLiteral("CALENDARIO"))) {
        // Compared without regard to case, so a database reporting "PARENTID" does not turn a
        // standard column into a custom one.
        if (!standardColumns().contains(column.name, Qt::CaseInsensitive))
            names << column.name;
    }
    return names;
}

QList<SchedulerEvent> CalendarStore::load()
{
    qv::data::Query q(&m_db);
    q.setSQL(QStringLiteral("SELECT * FROM CALENDARIO ORDER BY ID_CALENDARIO"));
    q.open();
    const QStringList custom = customColumns();
    QList<SchedulerEvent> events;
    for (q.first(); !q.eof(); q.next()) {
        SchedulerEvent e;
        e.id = q.value(QStringLiteral("ID_CALENDARIO"));
        e.parentId = q.value(QStringLiteral("ParentID"));
        // The enumeration's number is the stored format, written by save() as a plain int, so
        // renumbering EventType would change the meaning of existing rows.
        e.type = EventType(q.value(QStringLiteral("Tipo")).toInt());
        e.start = q.value(QStringLiteral("Comienzo")).toDateTime();
        e.finish = q.value(QStringLiteral("Fin")).toDateTime();
        e.options = q.value(QStringLiteral("Opciones")).toInt();
        e.caption = q.value(QStringLiteral("Asunto")).toString();
        const QVariant index = q.value(QStringLiteral("RecurrenciaIndex"));
        // A null converted to int would give 0, which is a valid index, so it is mapped to -1
        // first; the label below needs the same.
        e.recurrenceIndex = index.isValid() ? index.toInt() : -1;
        e.recurrence = q.value(QStringLiteral("RecurrenciaInfo")).toString();
        e.resources = q.value(QStringLiteral("ID_RECURSOS")).toString();
        e.location = q.value(QStringLiteral("Ubicacion")).toString();
        e.message = q.value(QStringLiteral("Mensaje")).toString();
        e.reminderDate = q.value(QStringLiteral("AvisoFecha")).toDateTime();
        e.reminderMinutes = q.value(QStringLiteral("AvisoMinutos")).toInt();
        e.state = q.value(QStringLiteral("Estado")).toInt();
        const QVariant label = q.value(QStringLiteral("Color"));
        e.label = label.isValid() ? label.toInt() : -1;
        for (const QString &name : custom)
            e.custom.insert(name, q.value(name));
        events << e;
    }
    return events;
}

// Changes the caller's event: its times are moved out of any clock gap, so that it matches what is
// stored, and a new event receives its id.
void CalendarStore::save(SchedulerEvent &event)
{
    event.start = onTheClock(event.start);
    event.finish = onTheClock(event.finish);
    event.reminderDate = onTheClock(event.reminderDate);
    QVariantMap values = standardValues(event);
    const QStringList custom = customColumns();
    for (auto it = event.custom.cbegin(); it != event.custom.cend(); ++it) {
        // Only keys that match a column now in the table are written; others are dropped. The name
        // comes from the schema rather than from the key and goes through checkedIdentifier,
        // because SQL cannot bind a column name as a parameter.
        for (const QString &column : custom) {
            if (column.compare(it.key(), Qt::CaseInsensitive) == 0)
                values.insert(qv::data::Dialect::checkedIdentifier(column), it.value());
        }
    }
    QStringList names, params, sets;
    QVariantMap bound;
    int n = 0;
    // The three lists are filled in the same pass so that names and parameters stay aligned. The
    // map iterates in key order: without custom columns, Asunto comes first and yields ":p0" for
    // the INSERT and "Asunto = :p0" for the UPDATE.
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const QString param = QStringLiteral("p%1").arg(n++);
        names << it.key();
        params << QLatin1Char(':') + param;
        sets << it.key() + QStringLiteral(" = :") + param;
        bound.insert(param, it.value());
    }
    // A valid id means the row was loaded or saved before. The parameter "id" cannot clash with
    // the numbered ones, which are "p" plus a number.
    if (event.id.isValid()) {
        bound.insert(QStringLiteral("id"), event.id);
        m_db.execSQL(QStringLiteral("UPDATE CALENDARIO SET ") + sets.join(QStringLiteral(", "))
                         + QStringLiteral(" WHERE ID_CALENDARIO = :id"),
                     bound);
        return;
    }
    // selectValue finishes the statement: an INSERT whose RETURNING row was read but never
    // stepped to its end keeps SQLite's write open, unseen by other connections and blocking
    // every later savepoint.
    event.id = m_db.selectValue(QStringLiteral("INSERT INTO CALENDARIO (") + names.join(QLatin1Char(','))
                                    + QStringLiteral(") VALUES (") + params.join(QLatin1Char(','))
                                    + QStringLiteral(") RETURNING ID_CALENDARIO"),
                                bound);
}

// Both deletions share one transaction, committed after the second, so a series and its
// occurrences go together. For an appointment without dependent rows the first statement simply
// matches nothing.
void CalendarStore::remove(const QVariant &id)
{
    qv::data::Transaction t(m_db);
    // A series takes its changed and deleted occurrences with it.
    m_db.execSQL(QStringLiteral("DELETE FROM CALENDARIO WHERE ParentID = :id"), {{QStringLiteral("id"), id}});
    m_db.execSQL(QStringLiteral("DELETE FROM CALENDARIO WHERE ID_CALENDARIO = :id"), {{QStringLiteral("id"), id}});
    t.commit();
}

}
