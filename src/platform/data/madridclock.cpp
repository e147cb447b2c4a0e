#include "platform/data/madridclock.h"

#include <QTimeZone>

namespace qv::data {

QDateTime madridWallClock(const QDateTime &instant)
{
    static const QTimeZone madrid(QByteArrayLiteral("Europe/Madrid"));
    const QDateTime there = madrid.isValid() ? instant.toTimeZone(madrid) : instant.toLocalTime();
    return QDateTime(there.date(), there.time());
}

} // namespace qv::data
