#pragma once
// Calls the functions registered for a file when it is added, modified or
// removed. One thread per watcher waits on the watches of all directories
// that hold watched files. While suspended, changes are kept and delivered
// in order on resume. Functions run on the watch thread.

#include <memory>

#include "NorixLib/base/Export.h"
#include "NorixLib/base/Function.h"
#include "NorixLib/io/DirectoryChangeWatcher.h"
#include "NorixLib/io/Path.h"
#include "NorixLib/utility/CallbackList.h"

namespace Norix::Io {

class NORIX_API FileSystemChangeWatcher {
public:
    FileSystemChangeWatcher();
    FileSystemChangeWatcher(const FileSystemChangeWatcher&) = delete;
    FileSystemChangeWatcher& operator=(const FileSystemChangeWatcher&) = delete;
    ~FileSystemChangeWatcher();

    /// Throws when the file's directory cannot be watched.
    CallbackLifetime watchFile(const Path& file, Function<void(FileChange)> function);
    void suspendNotifications();
    void resumeNotifications();
    bool areNotificationsSuspended() const;

    struct Internal;

private:
    std::unique_ptr<Internal> m_internal;
};

} // namespace Norix::Io
