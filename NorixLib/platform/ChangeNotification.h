#pragma once
// The system's change notification for one directory (inotify), a wake-up
// event and a wait on several of them at once.

#include <cstdint>
#include <string>
#include <vector>

#include "NorixLib/base/Export.h"
#include "NorixLib/base/Function.h"

namespace Norix::Platform {

enum class ChangeKind { Added, Modified, Removed };

class NORIX_API DirectoryNotification {
public:
    /// Watches the directory's entries (not its sub-directories); on failure
    /// isOpen() is false and error() holds the system's text.
    explicit DirectoryNotification(const std::string& directory);
    DirectoryNotification(const DirectoryNotification&) = delete;
    DirectoryNotification& operator=(const DirectoryNotification&) = delete;
    ~DirectoryNotification();

    bool isOpen() const noexcept { return m_fd >= 0 && m_watch >= 0; }
    const std::string& error() const noexcept { return m_error; }
    /// Readable when changes wait.
    int handle() const noexcept { return m_fd; }
    /// Hands out the waiting changes without blocking. False once the
    /// directory itself is gone (the watch then ends); throws nothing.
    bool takeChanges(const Function<void(ChangeKind, const std::string&)>& each);

private:
    void close() noexcept;

    int m_fd = -1;
    int m_watch = -1;
    std::string m_error;
};

/// An auto-reset event: set wakes one wait, which clears it.
class NORIX_API WakeEvent {
public:
    WakeEvent();
    WakeEvent(const WakeEvent&) = delete;
    WakeEvent& operator=(const WakeEvent&) = delete;
    ~WakeEvent();
    void set() noexcept;
    /// Clears a set event.
    void reset() noexcept;
    int handle() const noexcept { return m_fd; }

private:
    int m_fd = -1;
};

/// Index of the first readable handle, -1 on time-out, -2 when the wait
/// failed. A negative timeout waits without limit.
NORIX_API int waitForAny(const std::vector<int>& handles, int64_t timeoutMilliseconds);

} // namespace Norix::Platform
