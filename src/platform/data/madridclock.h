#pragma once

#include <QDateTime>

namespace qv::data {

// The wall clock of Europe/Madrid at the given instant, as a date-time without zone, the form
// every date-time of the data layer takes.
QDateTime madridWallClock(const QDateTime &instant);

} // namespace qv::data
