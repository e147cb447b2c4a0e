#pragma once

#include <QDateTime>
#include <QString>

namespace qv::data {
class Connection;
}

// The claim of one newsletter's sending run, kept in its MAILINGS row: a token of the run and
// the instant until which it holds (EnvioHasta, UTC digits). Taking, renewing and releasing are
// each one conditional UPDATE whose row count decides, so two runs, in one window or on two
// installations, can never both hold it. A run that dies leaves a lease that lapses by itself.
class MailingLease
{
public:
    static constexpr qint64 kLengthMs = 5 * 60 * 1000;

    MailingLease(qv::data::Connection &db, const QString &id);
    ~MailingLease();
    MailingLease(const MailingLease &) = delete;
    MailingLease &operator=(const MailingLease &) = delete;

    // False when another run holds the newsletter (or there is no such newsletter).
    bool take();
    // Another lease length from now; false when the newsletter is no longer this run's.
    bool renew();
    // Frees the newsletter when it is still this run's; a failure leaves it to lapse.
    void release();
    bool held() const { return !m_token.isEmpty(); }

    // Until when the newsletter is held by whoever holds it, in local time; invalid when free.
    QDateTime heldUntil();

private:
    QDateTime now();

    qv::data::Connection &m_db;
    QString m_id;
    QString m_token;
};
