/*
 * Runs one background thread that turns directory change events into calls of the functions
 * registered per file. Each directory has one watcher, shared by its watched files, and the thread
 * waits on these watchers plus a wake event. Registering, resuming and destroying set the wake
 * event, so that a sleeping thread looks at the changed state. The lists are shared under one
 * mutex, which is released during the wait and held while functions run. Changes that arrive
 * during suspension are queued and handed out by a later pass.
 */
#include "NorixLib/io/FileSystemChangeWatcher.h"

#include <atomic>
#include <exception>
#include <vector>

#include "NorixLib/base/SharedPtr.h"
#include "NorixLib/base/Stack.h"
#include "NorixLib/common/Environment.h"
#include "NorixLib/common/Exception.h"
#include "NorixLib/common/Log.h"
#include "NorixLib/platform/ChangeNotification.h"
#include "NorixLib/platform/FileSystem.h"
#include "NorixLib/thread/Mutex.h"
#include "NorixLib/thread/Thread.h"

namespace Norix::Io {

namespace {

// Keyed by name within its directory; several registrations for one file share an entry and add to
// its callback list.
struct WatchedFile : Object {
    Path path;
    String name;
    CallbackList<FileChange> callbacks;
};

struct WatchedDirectory {
    struct Notification {
        // Weak, so a queued change does not keep an entry alive: if the entry was dropped before
        // delivery, the change is discarded.
        WeakPtr<WatchedFile> file;
        FileChange change;
    };
    Path path;
    std::unique_ptr<DirectoryChangeWatcher> watcher;
    Stack<SharedPtr<WatchedFile>> files;
};

/// The kernel shows the first 15 bytes; getThreadName gives the whole name.
const char16_t* const kThreadName = u"_NORIX_FileSystemChangeWatcher";

} // namespace

struct FileSystemChangeWatcher::Internal {
    Thread thread;
    std::atomic<int> running{0};
    Platform::WakeEvent wake;
    // Functions run with this lock held; being recursive, it lets one of them call
    // suspendNotifications without blocking on its own thread. Other threads wait in watchFile
    // until the function returns.
    RecursiveMutex mutex;
    std::vector<std::unique_ptr<WatchedDirectory>> directories;
    std::atomic<bool> suspended{false};
    Stack<WatchedDirectory::Notification> pending;

    void startWatchThread() {
        // Set before the thread starts, since watchLoop would end at once if it read 0.
        running = 1;
        thread = Thread(Thread::Params{String(kThreadName), 0x100000}, [this] { watchLoop(); });
    }

    void watchLoop() {
        while (running.load() != 0) {
            // Catching per pass keeps the thread alive after a failed wait or a throwing function;
            // outside a development environment the exception is dropped without a log entry.
            try {
                pass();
            } catch (const std::exception& e) {
                if (isDevelopmentEnviro()) {
                    DebugLogger(String(u"io/FileSystemChangeWatcher"), __LINE__,
                                String(u"Norix::Io::FileSystemChangeWatcher::Internal::watchLoop"),
                                String(u"FileSystemChangeWatcher"))
                        << (String(u"Exception in watch thread: ") << exceptionToString(e));
                }
            }
        }
    }

    // One round: collect handles, wait unlocked, deliver queued changes, then read the directory
    // that signalled. Handle i belongs to directories[i] and the wake event comes last. With two
    // directories, 0 and 1 mean a directory and 2 means wake. The indices survive the unlocked
    // wait because only this thread erases directories, while watchFile appends at the end.
    void pass() {
        std::vector<int> handles;
        {
            Mutex::Guard guard(mutex);
            for (const auto& directory : directories) handles.push_back(directory->watcher->getWaitEvent());
        }
        handles.push_back(wake.handle());
        const int signalled = Platform::waitForAny(handles, -1);
        if (signalled == -2)
            throw Exception(String(u"Failed to wait for directory change events: ") << Platform::lastErrorText().c_str());
        Mutex::Guard guard(mutex);
        // Reset under the lock and before the state is examined, so that a wake set later still
        // ends the next wait.
        if (signalled == int(handles.size()) - 1) wake.reset();
        std::exception_ptr first;
        if (!suspended) {
            // Queued changes go out before new ones are read below, which keeps them in order of
            // arrival.
            Stack<WatchedDirectory::Notification> due = std::move(pending);
            pending = Stack<WatchedDirectory::Notification>();
            for (const auto& item : due) {
                if (SharedPtr<WatchedFile> file = item.file.lock()) notify(*file, item.change, first);
            }
        }
        if (signalled >= 0 && signalled < int(handles.size()) - 1 && size_t(signalled) < directories.size()) {
            WatchedDirectory& directory = *directories[size_t(signalled)];
            const bool open = directory.watcher->processChanges([&](FileChange change, const String& name) {
                const Path changed(name);
                for (const SharedPtr<WatchedFile>& file : directory.files) {
                    if (changed == Path(file->name)) deliver(file, change, first);
                }
            });
            // Once the watch has ended, the files are told while their entries still exist;
            // erasing the directory then keeps its handle out of the next wait.
            if (!open) {
                for (const SharedPtr<WatchedFile>& file : directory.files) deliver(file, FileChange::Removed, first);
                directories.erase(directories.begin() + signalled);
            }
        }
        tidy();
        // Thrown only after every delivery and the tidying, so one failing function does not keep
        // a change from other files. Later exceptions of the same pass are lost.
        if (first) std::rethrow_exception(first);
    }

    void deliver(const SharedPtr<WatchedFile>& file, FileChange change, std::exception_ptr& first) {
        if (suspended) {
            pending.push({WeakPtr<WatchedFile>(file), change});
        } else {
            notify(*file, change, first);
        }
    }

    static void notify(WatchedFile& file, FileChange change, std::exception_ptr& first) {
        try {
            file.callbacks.notify(change);
        } catch (...) {
            if (!first) first = std::current_exception();
        }
    }

    // Drops files with no callbacks left, then directories with no files left, which also ends
    // their watches. It runs on the watch thread at the end of a pass, when no loop over these
    // lists is active.
    void tidy() {
        for (auto& directory : directories) {
            Stack<SharedPtr<WatchedFile>> kept;
            for (SharedPtr<WatchedFile>& file : directory->files) {
                if (file->callbacks.size() > 0) kept.push(std::move(file));
            }
            directory->files = std::move(kept);
        }
        std::erase_if(directories, [](const auto& directory) { return directory->files.size() == 0; });
    }
};

FileSystemChangeWatcher::FileSystemChangeWatcher() : m_internal(std::make_unique<Internal>()) {
    m_internal->startWatchThread();
}

FileSystemChangeWatcher::~FileSystemChangeWatcher() {
    // Cleared before the wake is set: the pass that consumes the wake then finds 0 on returning to
    // the loop. The join also waits for a function still running.
    m_internal->running.exchange(0);
    m_internal->wake.set();
    m_internal->thread.join();
}

CallbackLifetime FileSystemChangeWatcher::watchFile(const Path& file, Function<void(FileChange)> function) {
    Internal& in = *m_internal;
    // Held until the callback is added, because tidy would otherwise remove the new entry while
    // its list is still empty.
    Mutex::Guard guard(in.mutex);
    const Path directoryPath = file.parentDirectory().normalized();
    WatchedDirectory* directory = nullptr;
    for (const auto& candidate : in.directories) {
        if (candidate->path == directoryPath) {
            directory = candidate.get();
            break;
        }
    }
    if (directory == nullptr) {
        auto created = std::make_unique<WatchedDirectory>();
        created->path = directoryPath;
        // May throw; the directory joins the list only afterwards, so a failure leaves no entry
        // without a watcher.
        created->watcher = std::make_unique<DirectoryChangeWatcher>(directoryPath);
        directory = created.get();
        in.directories.push_back(std::move(created));
    }
    const String name(file.fileName());
    SharedPtr<WatchedFile> watched;
    for (const SharedPtr<WatchedFile>& candidate : directory->files) {
        if (Path(name) == Path(candidate->name)) {
            watched = candidate;
            break;
        }
    }
    if (!watched) {
        watched = makeSharedPtr<WatchedFile>();
        watched->path = directoryPath / Path(name);
        watched->name = name;
        directory->files.push(watched);
    }
    CallbackLifetime lifetime = watched->callbacks.add(std::move(function));
    // The thread may be waiting on handles collected before this directory was added; waking it
    // makes it collect them again.
    in.wake.set();
    return lifetime;
}

void FileSystemChangeWatcher::suspendNotifications() {
    Mutex::Guard guard(m_internal->mutex);
    m_internal->suspended = true;
}

void FileSystemChangeWatcher::resumeNotifications() {
    {
        Mutex::Guard guard(m_internal->mutex);
        m_internal->suspended = false;
    }
    // Queued changes are delivered by the watch thread, not by the caller, so they may still be
    // outstanding when this returns.
    m_internal->wake.set();
}

bool FileSystemChangeWatcher::areNotificationsSuspended() const { return m_internal->suspended; }

} // namespace Norix::Io
