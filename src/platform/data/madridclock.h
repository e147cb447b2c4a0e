#pragma once

#include <QDateTime>

namespace qv::data {

// The wall clock of Europe/Madrid at the given instant, as a date-time without zone, the form
// every date-time of the data layer takes.
QDateTime madridWallClock(const QDateTime &instant);

// The UTC instant of a Madrid wall-clock time; in the repeated autumn hour, one of the two.
QDateTime madridInstant(const QDateTime &wallClock);

} // namespace qv::data
