#pragma once

#include "platform/data/connectionparams.h"

#include <QHash>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QThread>

#include <atomic>
#include <functional>

namespace qv::data {

class Connection;

// A second session on a connection's database, read on a thread of its own, for reads that can
// take long (a search over a million rows): the window that asked goes on answering and can stop
// the read on the server. The session writes nothing and sees only committed rows, so a read
// that must see the connection's own unfinished transaction stays on the connection (usable()).
class BackgroundReader : public QObject
{
    Q_OBJECT
public:
    // The connection's reader, made at first use; it ends with the connection.
    static BackgroundReader &of(Connection &connection);
    ~BackgroundReader() override;

    // Whether a read here sees what the connection would: not while a transaction is under way.
    bool usable() const;

    // What came of a read. `noSession`: the second session could not be opened (the server
    // refused it), so the read can still be made on the connection itself.
    struct Outcome
    {
        QString error;
        bool cancelled = false;
        bool noSession = false;
        bool succeeded() const { return error.isEmpty() && !cancelled; }
    };
    // Statements of the session, on the reader's thread; failures throw DatabaseError. `stop` turns
    // true when the read is cancelled: work of several statements gives up between them.
    using Work = std::function<void(Connection &session, const std::atomic_bool &stop)>;
    using Done = std::function<void(const Outcome &)>;

    // Queues work behind the reads before it; `done` then runs on this thread, unless `context`
    // is gone by then. Returns the read's number, for cancel().
    quint64 read(Work work, QObject *context, Done done);
    // Stops a read: a queued one never runs, a running statement is stopped on the server, and
    // its `done` follows with `cancelled` set, also when the read ended meanwhile.
    void cancel(quint64 number);

private:
    explicit BackgroundReader(Connection &connection);
    void execute(quint64 number, const ConnectionParams &params, quint64 opening, const Work &work);
    void deliver(quint64 number, const Outcome &outcome);

    class Session;
    Connection &m_connection;
    QThread m_thread;
    Session *m_session = nullptr; // lives on m_thread

    struct Waiting
    {
        QPointer<QObject> context;
        Done done;
        bool cancelled = false;
    };
    QHash<quint64, Waiting> m_waiting; // this thread's only
    quint64 m_last = 0;

    // Shared with the reader's thread.
    QMutex m_lock;
    QSet<quint64> m_queued;
    QSet<quint64> m_cancelledQueued;
    quint64 m_running = 0;
    std::function<void()> m_interrupt;
    std::atomic_bool m_stop = false;
};

} // namespace qv::data
