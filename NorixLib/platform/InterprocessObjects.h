#pragma once
// A mutex and an auto-reset event shared between processes by name. Each
// lives in a small named shared-memory block ("/norix-<uid>-<kind>-<name>",
// 0600, so names are per user) holding a process-shared robust mutex; the
// block disappears with its last holder, as the named objects of the other
// system do. Failures throw Norix::Exception.

#include <cstdint>
#include <memory>

#include "NorixLib/base/Export.h"
#include "NorixLib/base/Optional.h"
#include "NorixLib/string/String.h"

namespace Norix {

namespace Detail {
class SharedBlock;
}

class NORIX_API InterprocessMutex {
public:
    /// Objects of one name, in one or several processes, share one mutex.
    /// "Creating mutex <name> failed!" when the block cannot be made.
    explicit InterprocessMutex(const String& name);
    InterprocessMutex(const InterprocessMutex&) = delete;
    InterprocessMutex& operator=(const InterprocessMutex&) = delete;
    /// Closes; does not unlock.
    ~InterprocessMutex();

    /// Waits for the time-out (empty: without limit). True only when the
    /// lock was taken; false on time-out, and when its holder ended without
    /// unlocking (the mutex is then made usable again and released).
    /// The holding thread may lock again (recursive).
    bool lock(const Optional<int64_t>& timeoutMilliseconds = NONE);
    void unlock();

private:
    std::unique_ptr<Detail::SharedBlock> m_block;
};

class NORIX_API InterprocessEvent {
public:
    enum class Mode : int32_t { OpenOrCreate = 0, CreateNew = 1, OpenExisting = 2 };

    /// Names have 1 to 30 characters. CreateNew refuses a name that exists,
    /// OpenExisting one that does not.
    InterprocessEvent(const String& name, Mode mode);
    InterprocessEvent(const InterprocessEvent&) = delete;
    InterprocessEvent& operator=(const InterprocessEvent&) = delete;
    ~InterprocessEvent();

    /// Wakes one waiter in any process; the event then resets itself. Set
    /// without a waiter, it stays set until the next wait.
    void set();
    /// True when the event was set within the time-out (empty: no limit).
    bool wait(const Optional<int64_t>& timeoutMilliseconds = NONE);

private:
    std::unique_ptr<Detail::SharedBlock> m_block;
};

} // namespace Norix
