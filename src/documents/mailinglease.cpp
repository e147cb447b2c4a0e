/*
 * Lets one sending run at a time claim a newsletter, by a token and an end time in its row. A run
 * calls take(), then renew() before each lease length ends, and release() or the destructor frees
 * the row. The token held in memory says whether this object believes it has the claim; the row
 * count of each UPDATE confirms it.
 */
#include "documents/mailinglease.h"

#include "platform/data/connection.h"
#include "platform/data/databaseerror.h"

#include <QUuid>

namespace {

// An instant as a date-time column keeps it: its UTC digits, without a zone, so that no clock
// change lengthens or shortens a lease and every installation reads it alike.
QDateTime asColumn(const QDateTime &instant)
{
    const QDateTime utc = instant.toUTC();
    return QDateTime(utc.date(), utc.time());
}

} // namespace

MailingLease::MailingLease(qv::data::Connection &db, const QString &id)
    : m_db(db)
    , m_id(id)
{
}

MailingLease::~MailingLease()
{
    release();
}

QDateTime MailingLease::now()
{
    // The server's clock is used so that installations whose own clocks differ still agree on when
    // a lease ends.
    return m_db.serverInstant().toUTC();
}

bool MailingLease::take()
{
    const QDateTime utc = now();
    const QString token = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // Test and claim are one statement, so no other run can slip in between. A lease taken at
    // 10:00:00 holds until 10:05:00: a try at 10:04:59 changes no row, one at 10:05:00 succeeds.
    const qint64 taken = m_db.execSQL(QStringLiteral("UPDATE MAILINGS SET EnvioToken = :token, EnvioHasta = :hasta "
                                                     "WHERE ID_MAILINGS = :id AND (EnvioHasta IS NULL OR EnvioHasta <= :ahora)"),
                                      {{QStringLiteral("token"), token},
                                       {QStringLiteral("hasta"), asColumn(utc.addMSecs(kLengthMs))},
                                       {QStringLiteral("id"), m_id},
                                       {QStringLiteral("ahora"), asColumn(utc)}});
    if (taken == 1)
        m_token = token;
    return taken == 1;
}

bool MailingLease::renew()
{
    if (!held())
        return false;
    // Only this run's token: once the lease lapsed another run may have taken the newsletter.
    const qint64 renewed = m_db.execSQL(QStringLiteral("UPDATE MAILINGS SET EnvioHasta = :hasta "
                                                       "WHERE ID_MAILINGS = :id AND EnvioToken = :token"),
                                        {{QStringLiteral("hasta"), asColumn(now().addMSecs(kLengthMs))},
                                         {QStringLiteral("id"), m_id},
                                         {QStringLiteral("token"), m_token}});
    // Forgetting the token makes held() false, and a later release() then does nothing.
    if (renewed != 1)
        m_token.clear();
    return renewed == 1;
}

void MailingLease::release()
{
    if (!held())
        return;
    const QString token = m_token;
    // Cleared before the UPDATE, so the object no longer counts as holder even if the statement
    // fails.
    m_token.clear();
    try {
        m_db.execSQL(QStringLiteral("UPDATE MAILINGS SET EnvioToken = NULL, EnvioHasta = NULL "
                                    "WHERE ID_MAILINGS = :id AND EnvioToken = :token"),
                     {{QStringLiteral("id"), m_id}, {QStringLiteral("token"), token}});
    } catch (const qv::data::DatabaseError &) {
        // The lease lapses at its time.
    }
}

QDateTime MailingLease::heldUntil()
{
    const QDateTime until = m_db.selectValue(QStringLiteral("SELECT EnvioHasta FROM MAILINGS WHERE ID_MAILINGS = :id"),
                                             {{QStringLiteral("id"), m_id}})
                                .toDateTime();
    if (!until.isValid())
        return {};
    // The column has no zone, so its digits are declared UTC again; read as local time they would
    // be off by the zone's offset.
    const QDateTime instant(until.date(), until.time(), Qt::UTC);
    return instant > now() ? instant.toLocalTime() : QDateTime();
}
