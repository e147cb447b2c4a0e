/*
 * Interrupts a QJSEngine from a second thread once m_deadline passes. start() sets the deadline
 * and creates the thread if needed, pause() saves the time left, resume() builds a new deadline
 * from it, and stop() clears it. They share that state with watch() under m_mutex.
 */
#include "platform/script/scriptwatchdog.h"

#include <QJSEngine>

namespace qv::script {

ScriptWatchdog::ScriptWatchdog(QJSEngine &engine, std::chrono::milliseconds limit)
    : m_engine(engine)
    , m_limit(limit)
{
}

ScriptWatchdog::~ScriptWatchdog()
{
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void ScriptWatchdog::start()
{
    {
        std::lock_guard lock(m_mutex);
        m_deadline = Clock::now() + m_limit;
        if (!m_thread.joinable())
            m_thread = std::thread([this] { watch(); });
    }
    m_wake.notify_all();
}

void ScriptWatchdog::pause()
{
    std::lock_guard lock(m_mutex);
    if (m_deadline) {
        m_remaining = *m_deadline - Clock::now();
        m_deadline.reset();
    }
}

void ScriptWatchdog::resume()
{
    {
        std::lock_guard lock(m_mutex);
        m_deadline = Clock::now() + m_remaining;
    }
    m_wake.notify_all();
}

void ScriptWatchdog::stop()
{
    std::lock_guard lock(m_mutex);
    m_deadline.reset();
}

void ScriptWatchdog::watch()
{
    std::unique_lock lock(m_mutex);
    while (!m_quit) {
        if (!m_deadline) {
            m_wake.wait(lock);
        } else if (Clock::now() >= *m_deadline) {
            // Cleared first, so one overrun interrupts once and the loop then sleeps instead of
            // spinning.
            m_deadline.reset();
            m_engine.setInterrupted(true);
        } else {
            // May wake early or after a changed deadline, so the loop tests everything again.
            m_wake.wait_until(lock, *m_deadline);
        }
    }
}

} // namespace qv::script
