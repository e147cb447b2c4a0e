/*
 * Runs work on a second database session that lives on its own thread and brings the outcome back
 * to the reader object's thread. read() notes the callback and posts execute() to the session's
 * thread; execute() opens or reuses the session, runs the work and posts deliver() back, which
 * calls the callback. m_lock guards the queue sets, m_running and m_interrupt, so that cancel()
 * can tell a queued read from a running one.
 */
#include "platform/data/backgroundreader.h"

#include "platform/data/connection.h"
#include "platform/data/databaseerror.h"

#include <QMutexLocker>

#include <memory>

namespace qv::data {

// The second session, opened on the reader's thread at its first read and again after the
// connection has been opened anew.
class BackgroundReader::Session : public QObject
{
public:
    Connection &open(const ConnectionParams &params, quint64 opening)
    {
        // A session made for opening 1 is dropped when a read arrives with opening 2, and that
        // read's parameters open the new one.
        if (!m_connection || !m_connection->isOpen() || m_opening != opening) {
            m_connection.reset();
            auto connection = std::make_unique<Connection>();
            connection->open(params);
            // Kept only once open() has succeeded: after a failure there is no session, and the
            // next read tries again.
            m_connection = std::move(connection);
            m_opening = opening;
        }
        return *m_connection;
    }

private:
    std::unique_ptr<Connection> m_connection;
    quint64 m_opening = 0;
};

BackgroundReader &BackgroundReader::of(Connection &connection)
{
    auto *reader = connection.findChild<BackgroundReader *>(QString(), Qt::FindDirectChildrenOnly);
    return reader ? *reader : *new BackgroundReader(connection);
}

BackgroundReader::BackgroundReader(Connection &connection)
    : QObject(&connection)
    , m_connection(connection)
    , m_session(new Session)
{
    m_thread.setObjectName(QStringLiteral("qv-background-reader"));
    m_session->moveToThread(&m_thread);
    // The session closes on its own thread, as its database wants.
    connect(&m_thread, &QThread::finished, m_session, &QObject::deleteLater);
    m_thread.start();
}

// A connection deletes its children when its own members are already gone, so nothing here may use
// m_connection. wait() blocks until the running read has returned.
BackgroundReader::~BackgroundReader()
{
    {
        QMutexLocker lock(&m_lock);
        // execute() skips the reads marked here, so none of them sets m_stop back to false.
        m_cancelledQueued.unite(m_queued);
        m_stop = true;
        if (m_interrupt)
            m_interrupt();
    }
    m_thread.quit();
    m_thread.wait();
}

bool BackgroundReader::usable() const
{
    return m_connection.isOpen() && !m_connection.inTransaction();
}

quint64 BackgroundReader::read(Work work, QObject *context, Done done)
{
    const quint64 number = ++m_last;
    m_waiting.insert(number, {context, std::move(done)});
    {
        QMutexLocker lock(&m_lock);
        m_queued.insert(number);
    }
    // The parameters and the opening number are copied now, on the calling thread, so execute()
    // need not touch m_connection.
    QMetaObject::invokeMethod(
        m_session,
        [this, number, params = m_connection.params(), opening = m_connection.openings(), work = std::move(work)] {
            execute(number, params, opening, work);
        },
        Qt::QueuedConnection);
    return number;
}

void BackgroundReader::cancel(quint64 number)
{
    // This mark also covers a read that has finished but whose deliver() is still queued; the sets
    // below no longer know it.
    if (const auto waiting = m_waiting.find(number); waiting != m_waiting.end())
        waiting->cancelled = true;
    QMutexLocker lock(&m_lock);
    if (m_queued.contains(number)) {
        m_cancelledQueued.insert(number);
    } else if (m_running == number && number != 0) {
        m_stop = true;
        if (m_interrupt)
            m_interrupt();
    }
}

void BackgroundReader::execute(quint64 number, const ConnectionParams &params, quint64 opening, const Work &work)
{
    Outcome outcome;
    {
        // One lock spans the step from queued to running, so cancel() finds the number in one
        // state or the other.
        QMutexLocker lock(&m_lock);
        m_queued.remove(number);
        outcome.cancelled = m_cancelledQueued.remove(number);
        if (!outcome.cancelled) {
            m_running = number;
            m_stop = false;
        }
    }
    if (!outcome.cancelled) {
        try {
            Connection *session = nullptr;
            try {
                session = &m_session->open(params, opening);
            } catch (const DatabaseError &) {
                outcome.noSession = true;
                throw;
            }
            std::function<void()> interrupt = session->dialect().interrupter(*session);
            {
                QMutexLocker lock(&m_lock);
                m_interrupt = std::move(interrupt);
            }
            // A cancel that came while the session was opening had no m_interrupt to call; m_stop
            // alone tells of it.
            if (!m_stop)
                work(*session, m_stop);
        } catch (const DatabaseError &e) {
            outcome.error = e.message();
        }
        // Cleared under the lock, so a late cancel cannot interrupt the read that follows.
        QMutexLocker lock(&m_lock);
        m_interrupt = nullptr;
        m_running = 0;
        if (m_stop) {
            // A statement stopped on the server fails; that is the cancel, not a fault.
            outcome = Outcome();
            outcome.cancelled = true;
        }
    }
    QMetaObject::invokeMethod(this, [this, number, outcome] { deliver(number, outcome); }, Qt::QueuedConnection);
}

void BackgroundReader::deliver(quint64 number, const Outcome &outcome)
{
    const Waiting waiting = m_waiting.take(number);
    if (!waiting.context || !waiting.done)
        return;
    if (!waiting.cancelled) {
        waiting.done(outcome);
        return;
    }
    // Cancelled after its rows came: the caller has given them up.
    Outcome cancelled;
    cancelled.cancelled = true;
    waiting.done(cancelled);
}

} // namespace qv::data
