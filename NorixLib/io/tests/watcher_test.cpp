/*
 * Makes real changes in temporary folders and checks which of them a file watcher reports, to whom
 * and in what order. Each test registers functions for single files, changes the files and
 * compares what a recorder collected. Changes arrive asynchronously, so the recorder guards its
 * list with a mutex and lets a test wait for a number of entries, with a time limit. Where a test
 * expects silence, it first waits for another sign or sleeps, since an empty list straight after
 * the change would prove nothing.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "NorixLib/common/Exception.h"
#include "NorixLib/io/FileSystemChangeWatcher.h"
#include "NorixLib/io/tests/TempFolder.h"

using namespace Norix;
using namespace Norix::Io;
using namespace std::chrono_literals;
using NorixTest::TempFolder;

namespace {
Path p(const std::string& text) { return Path(String::fromUtf8(text.c_str(), '?')); }

/// Changes seen by one callback, with a bounded wait for more.
class Seen {
public:
    // The returned function keeps a bare pointer to this object, so the object must outlive the
    // registration. The tests declare the recorder before its CallbackLifetime, and locals are
    // destroyed in reverse order.
    Function<void(FileChange)> recorder() {
        return [this](FileChange change) {
            std::lock_guard lock(m_mutex);
            m_changes.push_back(change);
            m_changed.notify_all();
        };
    }
    /// Waits up to two seconds until `count` changes arrived.
    std::vector<FileChange> waitFor(size_t count) {
        std::unique_lock lock(m_mutex);
        // The result of the wait is ignored: after a timeout the caller gets whatever has arrived,
        // and its own expectation fails instead of the test hanging.
        m_changed.wait_for(lock, 2s, [&] { return m_changes.size() >= count; });
        return m_changes;
    }
    // Returns a copy without waiting, for checks that nothing has arrived so far.
    std::vector<FileChange> now() {
        std::lock_guard lock(m_mutex);
        return m_changes;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<FileChange> m_changes;
};

// The stream is a temporary, so the text is flushed and the file closed by the end of the
// statement.
void append(const std::string& path, const char* text) { std::ofstream(path, std::ios::app) << text; }

/// The distinct kinds in arrival order (one write may be several modifications).
std::vector<FileChange> kinds(const std::vector<FileChange>& changes) {
    std::vector<FileChange> out;
    for (FileChange c : changes) {
        // Only neighbours are merged: Added, Modified, Modified becomes Added, Modified, while a
        // kind that returns after another one is kept.
        if (out.empty() || out.back() != c) out.push_back(c);
    }
    return out;
}
} // namespace

TEST(FileSystemChangeWatcher, ReportsAddedModifiedRemovedOfTheChangedFileOnly) {
    TempFolder dir;
    FileSystemChangeWatcher watcher;
    Seen a, b;
    CallbackLifetime la = watcher.watchFile(p(dir / "a.txt"), a.recorder());
    CallbackLifetime lb = watcher.watchFile(p(dir / "b.txt"), b.recorder());
    // Opening and closing without writing creates an empty file, so Added is expected alone.
    std::ofstream(dir / "a.txt").close();
    EXPECT_EQ(kinds(a.waitFor(1)), std::vector<FileChange>{FileChange::Added});
    append(dir / "a.txt", "x");
    EXPECT_EQ(kinds(a.waitFor(2)), (std::vector<FileChange>{FileChange::Added, FileChange::Modified}));
    std::remove((dir / "a.txt").c_str());
    auto all = a.waitFor(3);
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all.back(), FileChange::Removed);
    EXPECT_TRUE(b.now().empty()) << "b.txt did not change";
}

TEST(FileSystemChangeWatcher, ARenameIsRemovedThenAdded) {
    TempFolder dir;
    // Written before the watcher exists, so that the creation itself is not among the changes.
    dir.write("c.txt", "");
    FileSystemChangeWatcher watcher;
    Seen c, d;
    CallbackLifetime lc = watcher.watchFile(p(dir / "c.txt"), c.recorder());
    CallbackLifetime ld = watcher.watchFile(p(dir / "d.txt"), d.recorder());
    // One rename reaches two registrations: the old name's function sees a removal, the new name's
    // an addition.
    std::rename((dir / "c.txt").c_str(), (dir / "d.txt").c_str());
    EXPECT_EQ(c.waitFor(1), std::vector<FileChange>{FileChange::Removed});
    EXPECT_EQ(d.waitFor(1), std::vector<FileChange>{FileChange::Added});
}

TEST(FileSystemChangeWatcher, SuspendedChangesArriveInOrderOnResume) {
    TempFolder dir;
    dir.write("f.txt", "");
    FileSystemChangeWatcher watcher;
    Seen seen;
    CallbackLifetime lifetime = watcher.watchFile(p(dir / "f.txt"), seen.recorder());
    watcher.suspendNotifications();
    EXPECT_TRUE(watcher.areNotificationsSuspended());
    append(dir / "f.txt", "1");
    std::remove((dir / "f.txt").c_str());
    // Gives the watcher time to notice both changes while suspended; without the pause the empty
    // list could just mean that it had not looked yet.
    std::this_thread::sleep_for(200ms);
    EXPECT_TRUE(seen.now().empty());
    watcher.resumeNotifications();
    auto changes = seen.waitFor(2);
    EXPECT_EQ(kinds(changes), (std::vector<FileChange>{FileChange::Modified, FileChange::Removed}));
}

TEST(FileSystemChangeWatcher, ThrowingFunctionsAndEndedRegistrations) {
    TempFolder dir;
    FileSystemChangeWatcher watcher;
    Seen kept, ended;
    CallbackLifetime thrower = watcher.watchFile(p(dir / "g.txt"), [](FileChange) { throw Exception(u"boom"); });
    CallbackLifetime one = watcher.watchFile(p(dir / "g.txt"), kept.recorder());
    CallbackLifetime two = watcher.watchFile(p(dir / "g.txt"), ended.recorder());
    // Ends this registration before the file is created, so its recorder must stay empty.
    two.release();
    std::ofstream(dir / "g.txt").close();
    EXPECT_FALSE(kept.waitFor(1).empty()) << "a throwing function does not stop the others";
    // Looked at after the other recorder has its change, so the event is known to have been
    // delivered.
    EXPECT_TRUE(ended.now().empty());

    // The watched file may be missing, as g.txt was, but its folder must exist when the watch is
    // set up.
    EXPECT_THROW(watcher.watchFile(p(dir / "missing/x.txt"), kept.recorder()), Exception);
}

TEST(FileSystemChangeWatcher, AThrowingFunctionLosesNoOtherFilesChange) {
    // Both changes are delivered in one pass after the resume; the first
    // file's function throws.
    TempFolder dir;
    dir.write("h.txt", "");
    dir.write("i.txt", "");
    FileSystemChangeWatcher watcher;
    Seen later;
    CallbackLifetime thrower = watcher.watchFile(p(dir / "h.txt"), [](FileChange) { throw Exception(u"boom"); });
    CallbackLifetime recorder = watcher.watchFile(p(dir / "i.txt"), later.recorder());
    watcher.suspendNotifications();
    append(dir / "h.txt", "1");
    // Keeps the two writes apart, so that h.txt's change is noted ahead of i.txt's.
    std::this_thread::sleep_for(100ms);
    append(dir / "i.txt", "1");
    std::this_thread::sleep_for(200ms);
    watcher.resumeNotifications();
    EXPECT_FALSE(later.waitFor(1).empty()) << "i.txt's change came after h.txt's in the same pass";
    append(dir / "i.txt", "2");
    // The recorder is not cleared between waits, so 2 means the change from before plus at least
    // one new one.
    EXPECT_GE(later.waitFor(2).size(), 2u) << "the watch goes on";
}

TEST(FileSystemChangeWatcher, TheWatchThreadIsNamed) {
    // The kernel keeps the first 15 bytes of "_NORIX_FileSystemChangeWatcher".
    FileSystemChangeWatcher watcher;
    bool found = false;
    // The new thread may not have set its name yet when the constructor returns, so the search is
    // repeated up to 50 times with 10 ms pauses, about half a second.
    for (int attempt = 0; attempt < 50 && !found; ++attempt) {
        // Linux lists one folder per thread of the process here, and its "comm" file holds the
        // thread's name.
        for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
            std::ifstream comm(task.path() / "comm");
            std::string name;
            std::getline(comm, name);
            found = found || name == "_NORIX_FileSyst";
        }
        if (!found) std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(found);
}
