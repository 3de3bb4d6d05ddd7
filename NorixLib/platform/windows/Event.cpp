/*
 * Keeps the signal in a flag guarded by the mutex, so one given before any wait is not lost.
 */
#include "NorixLib/platform/windows/Event.h"

namespace Norix::WinApi {

void Event::signal() {
    {
        std::lock_guard lock(m_mutex);
        m_signalled = true;
    }
    m_condition.notify_one();
}

bool Event::wait(int64_t timeoutMilliseconds) {
    std::unique_lock lock(m_mutex);
    auto ready = [this] { return m_signalled; };
    if (timeoutMilliseconds < 0) {
        m_condition.wait(lock, ready);
    } else if (!m_condition.wait_for(lock, std::chrono::milliseconds(timeoutMilliseconds), ready)) {
        return false;
    }
    // Cleared while the lock is held, so one signal releases one wait.
    m_signalled = false;
    return true;
}

} // namespace Norix::WinApi
