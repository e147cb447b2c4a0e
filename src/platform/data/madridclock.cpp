/*
 * Converts between instants and zone-less Madrid wall-clock times; the computer's own zone serves
 * when Qt does not know Europe/Madrid.
 */
#include "platform/data/madridclock.h"

#include <QTimeZone>

namespace qv::data {

namespace {

const QTimeZone &madrid()
{
    static const QTimeZone zone(QByteArrayLiteral("Europe/Madrid"));
    return zone;
}

} // namespace

QDateTime madridWallClock(const QDateTime &instant)
{
    const QDateTime there = madrid().isValid() ? instant.toTimeZone(madrid()) : instant.toLocalTime();
    // Rebuilt from its parts to shed the zone: 10:00 UTC in July becomes a plain 12:00.
    return QDateTime(there.date(), there.time());
}

QDateTime madridInstant(const QDateTime &wallClock)
{
    const QDateTime there = madrid().isValid() ? QDateTime(wallClock.date(), wallClock.time(), madrid())
                                               : QDateTime(wallClock.date(), wallClock.time());
    return there.toUTC();
}

} // namespace qv::data
