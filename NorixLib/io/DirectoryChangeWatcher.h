#pragma once
// The watch of one directory's entries: changes wait until processChanges
// hands them out; getWaitEvent becomes readable when they do.

#include <cstdint>
#include <memory>

#include "NorixLib/base/Export.h"
#include "NorixLib/base/Function.h"
#include "NorixLib/io/Path.h"

namespace Norix::Platform {
class DirectoryNotification;
}

namespace Norix::Io {

enum class FileChange : int32_t { Added = 0, Modified = 1, Removed = 2 };

class NORIX_API DirectoryChangeWatcher {
public:
    /// Throws when the directory cannot be watched.
    explicit DirectoryChangeWatcher(Path directory);
    DirectoryChangeWatcher(const DirectoryChangeWatcher&) = delete;
    DirectoryChangeWatcher& operator=(const DirectoryChangeWatcher&) = delete;
    ~DirectoryChangeWatcher();

    /// The system handle that is readable while changes wait.
    int getWaitEvent() const noexcept;
    /// Hands each waiting change (kind, entry name) to the function. False
    /// once the directory is gone: the watch has then ended.
    bool processChanges(const Function<void(FileChange, const String&)>& each);
    const Path& directory() const noexcept { return m_directory; }

private:
    Path m_directory;
    std::unique_ptr<Platform::DirectoryNotification> m_notification;
};

/// True when changes wait within the time.
NORIX_API bool waitForChange(DirectoryChangeWatcher& watcher, int64_t milliseconds);

} // namespace Norix::Io
