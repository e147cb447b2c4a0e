#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

class QJSEngine;

namespace qv::script {

// Stops a script that computes too long (an endless loop in a stored script must not freeze the
// program): once the time spent in script code since start() passes the limit, the engine is
// interrupted. Time inside the program's own functions (dialogs, downloads) is left out:
// pause() and resume() bracket them. One thread per watchdog, started on first use.
class ScriptWatchdog
{
public:
    ScriptWatchdog(QJSEngine &engine, std::chrono::milliseconds limit);
    ~ScriptWatchdog();
    ScriptWatchdog(const ScriptWatchdog &) = delete;
    ScriptWatchdog &operator=(const ScriptWatchdog &) = delete;

    void start();
    void pause();
    void resume();
    void stop();
    std::chrono::milliseconds limit() const { return m_limit; }

private:
    using Clock = std::chrono::steady_clock;
    void watch();

    QJSEngine &m_engine;
    const std::chrono::milliseconds m_limit;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::optional<Clock::time_point> m_deadline;
    Clock::duration m_remaining{};
    bool m_quit = false;
    std::thread m_thread;
};

} // namespace qv::script
