#pragma once
// Owning handle of one operating-system thread running one Function. The
// constructor returns only after the new thread has taken its name and
// function; destroying a Thread that still runs leaves the thread running.

#include <cstdint>

#include "NorixLib/base/Export.h"
#include "NorixLib/base/Function.h"
#include "NorixLib/base/Optional.h"
#include "NorixLib/string/String.h"
#include "NorixLib/thread/ThreadHandle.h"

namespace Norix {

class NORIX_API Thread {
public:
    struct Params {
        /// Thread description; empty leaves the thread unnamed.
        String name;
        /// Stack size in bytes.
        uint64_t stackSize = 1'048'576;
    };

    Thread() noexcept = default;
    /// Starts the thread; throws std::system_error when the platform refuses.
    Thread(Params params, Function<void()> function);
    explicit Thread(Function<void()> function);
    Thread(Thread&& other) noexcept;
    /// Terminates the process when this object still holds a thread.
    Thread& operator=(Thread&& other) noexcept;
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;
    ~Thread();

    /// Forgets the thread, which runs on.
    void detach();
    ThreadHandle handle() const { return m_handle; }
    bool isJoinable() const { return static_cast<bool>(m_handle); }
    /// Waits for the end, at most the timeout (none: without limit). A
    /// time-out returns false and keeps the thread joinable; otherwise the
    /// handle is forgotten and the result tells whether the thread ended.
    bool join(const Optional<int64_t>& timeoutMilliseconds = {});

private:
    ThreadHandle m_handle;
};

} // namespace Norix
