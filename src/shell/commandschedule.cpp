/*
 * Runs the stored commands that are due and writes back when each is to run next. The times live
 * in the table and only the first-tick flag is kept here; both the clock and the way to run a
 * command come from the caller.
 */
#include "shell/commandschedule.h"

#include "platform/data/connection.h"

#include <QList>
#include <QSqlQuery>
#include <QVariant>

namespace qv::shell {

namespace {
struct ScheduledRow
{
    QVariant id;
    QString nombre;
    int cron = 0;
    QDateTime next;
};
}

CommandSchedule::CommandSchedule(Clock clock, Runner run)
    : m_clock(std::move(clock))
    , m_run(std::move(run))
{
}

void CommandSchedule::tick(qv::data::Connection &db)
{
    QList<ScheduledRow> rows;
    QSqlQuery &query = db.execute(QStringLiteral("SELECT ID_COMANDOS, Nombre, Cron, CronDate FROM COMANDOS "
                                                 "WHERE Cron > 0 ORDER BY ID_COMANDOS"));
    // The rows are copied out first, so the loop below does not depend on the open query while
    // commands and updates run.
    while (query.next())
        rows.append({query.value(0), query.value(1).toString(), query.value(2).toInt(), query.value(3).toDateTime()});
    for (const ScheduledRow &row : rows) {
        // A row without a date yet (added during the run) is scheduled like the others were.
        if (!m_ticked || !row.next.isValid()) {
            setNextRun(db, row.id, row.cron);
            continue;
        }
        if (m_clock() >= row.next) {
            m_run(row.nombre);
            setNextRun(db, row.id, row.cron);
        }
    }
    // Reached only when the whole tick went through. If an exception ends the first tick early,
    // the next one schedules every row again.
    m_ticked = true;
}

// A Cron of 15 written at 10:07 gives 10:22.
void CommandSchedule::setNextRun(qv::data::Connection &db, const QVariant &id, int cron) const
{
    db.execSQL(QStringLiteral("UPDATE COMANDOS SET CronDate = :next WHERE ID_COMANDOS = :id"),
               {{QStringLiteral("next"), m_clock().addSecs(qint64(cron) * 60)}, {QStringLiteral("id"), id}});
}

} // namespace qv::shell
