#pragma once

#include <QDateTime>
#include <QString>

#include <functional>

namespace qv::data {
class Connection;
}

namespace qv::shell {

// The schedule of the user commands: at every tick (a minute apart) each COMANDOS row with a
// Cron above 0 whose CronDate has come runs, and its next run is set Cron minutes after its run
// ended. The first tick of a run only schedules every command from then on.
class CommandSchedule
{
public:
    using Clock = std::function<QDateTime()>;
    // Runs the command of that Nombre.
    using Runner = std::function<void(const QString &nombre)>;

    CommandSchedule(Clock clock, Runner run);

    // One tick on the database; a DatabaseError reaches the caller.
    void tick(qv::data::Connection &db);
    bool firstTickDone() const { return m_ticked; }

private:
    void setNextRun(qv::data::Connection &db, const QVariant &id, int cron) const;

    Clock m_clock;
    Runner m_run;
    bool m_ticked = false;
};

} // namespace qv::shell
