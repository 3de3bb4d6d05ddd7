#pragma once
// An auto-reset event: signal() releases one wait (or the next one, when
// nobody waits yet), then the event is clear again.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "NorixLib/base/Export.h"

namespace Norix::WinApi {

class NORIX_API Event {
public:
    Event() = default;
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    void signal();
    /// True when the event was signalled within the time (negative: no limit).
    bool wait(int64_t timeoutMilliseconds = -1);

private:
    std::mutex m_mutex;
    std::condition_variable m_condition;
    bool m_signalled = false;
};

} // namespace Norix::WinApi
