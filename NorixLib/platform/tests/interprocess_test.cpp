// Named mutexes and events between threads and between processes.
#include <atomic>
#include <chrono>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

#include "NorixLib/common/Exception.h"
#include "NorixLib/platform/InterprocessObjects.h"

using namespace Norix;

namespace {

/// A name no other run of the test uses.
String uniqueName(const char* base) {
    // Callers build the name before they fork, so parent and child share it; built in the child,
    // getpid would give a different one.
    const std::string text = std::string(base) + std::to_string(::getpid());
    return String::fromUtf8(text.c_str(), '?');
}

// Runs the callback and returns the text of a Norix Exception, or "no exception" if it returns
// normally. Exceptions of other types pass through to the caller.
std::string messageOf(const std::function<void()>& make) {
    try {
        make();
    } catch (const Exception& error) {
        return error.whatString().toStdString();
    }
    return "no exception";
}

} // namespace

TEST(InterprocessMutex, ExcludesOtherHoldersAndRecovers) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the thread sanitizer does not follow robust mutexes shared between processes";
#endif
    const String name = uniqueName("norix mutex/");
    InterprocessMutex mine(name);
    ASSERT_TRUE(mine.lock());
    EXPECT_TRUE(mine.lock(0)); // the holder may lock again
    // Undoes one of the two locks. The mutex stays held, which the child below depends on.
    mine.unlock();

    // Another process (a child) cannot take it, and returns at once.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        InterprocessMutex other(name);
        const auto start = std::chrono::steady_clock::now();
        const bool taken = other.lock(0);
        // The child reports through its exit code, as a failed check in its copy of the process
        // would not reach the parent: 0 means the lock was refused within 500 ms.
        const bool prompt = std::chrono::steady_clock::now() - start < std::chrono::milliseconds(500);
        ::_exit(!taken && prompt ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // Gives up the last hold, so that the next child can take the mutex.
    mine.unlock();

    // A holder that ends without unlocking: the next lock reports it once,
    // then the mutex works again.
    const pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        // _exit runs no destructors, so the mutex is still locked when this process ends.
        InterprocessMutex other(name);
        ::_exit(other.lock(0) ? 0 : 1);
    }
    ASSERT_EQ(::waitpid(holder, &status, 0), holder);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // False here reports the dead holder, although a timeout gives the same result. The single
    // unlock below pairs with the second call.
    EXPECT_FALSE(mine.lock(1000));
    EXPECT_TRUE(mine.lock(1000));
    mine.unlock();
}

TEST(InterprocessMutex, TimesOutAgainstAnotherThread) {
    const String name = uniqueName("norix_thread_mutex");
    InterprocessMutex first(name);
    ASSERT_TRUE(first.lock());
    // Starts as true, so the test fails unless the thread really stores a refusal.
    std::atomic<bool> taken{true};
    // A second thread is needed because the holder itself may lock again. Joining in the same
    // statement keeps the captured references valid and makes the result final before it is read.
    std::thread([&] {
        InterprocessMutex second(name);
        taken = second.lock(50);
    }).join();
    EXPECT_FALSE(taken.load());
    first.unlock();
}

TEST(InterprocessEvent, ModesAndNames) {
    const String name = uniqueName("ev");
    {
        // This object and the two opened below live to the end of the block; only after that may
        // OpenExisting fail.
        InterprocessEvent created(name, InterprocessEvent::Mode::CreateNew);
        EXPECT_EQ(messageOf([&] { InterprocessEvent again(name, InterprocessEvent::Mode::CreateNew); }),
                  "InterprocessEvent \"" + name.toStdString() + "\" already exists.");
        InterprocessEvent opened(name, InterprocessEvent::Mode::OpenExisting);
        InterprocessEvent either(name, InterprocessEvent::Mode::OpenOrCreate);
    }
    // The name goes with its last holder.
    EXPECT_EQ(messageOf([&] { InterprocessEvent gone(name, InterprocessEvent::Mode::OpenExisting); }),
              "InterprocessEvent \"" + name.toStdString() + "\" does not exist.");
    // Both ends of the length limit give this text: the empty name and one of 31 characters are
    // refused, while 30 are accepted.
    const std::string tooLong = "Could not create InterprocessEvent (name is too short or long).";
    EXPECT_EQ(messageOf([] { InterprocessEvent e(String(), InterprocessEvent::Mode::OpenOrCreate); }), tooLong);
    EXPECT_EQ(messageOf([] { InterprocessEvent e(String(u"0123456789012345678901234567890"),
                                                 InterprocessEvent::Mode::OpenOrCreate); }),
              tooLong);
    EXPECT_EQ(messageOf([] { InterprocessEvent e(String(u"012345678901234567890123456789"),
                                                 InterprocessEvent::Mode::OpenOrCreate); }),
              "no exception"); // 30 characters
}

TEST(InterprocessEvent, SetWakesOneWaiterAndResets) {
    const String name = uniqueName("evw");
    InterprocessEvent event(name, InterprocessEvent::Mode::CreateNew);
    // A new event starts unset, and a timeout of 0 only polls. A set made before the wait is kept
    // until one wait consumes it, so the second poll after it fails.
    EXPECT_FALSE(event.wait(0));
    event.set();
    EXPECT_TRUE(event.wait(0));
    EXPECT_FALSE(event.wait(0)); // auto-reset

    // A child process sets it while this one waits.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        InterprocessEvent other(name, InterprocessEvent::Mode::OpenExisting);
        // Gives the parent time to start waiting. The result does not depend on it, since an early
        // set would stay pending.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        other.set();
        ::_exit(0);
    }
    // The 10 seconds are an upper bound, not a delay: the wait ends when the child sets the event,
    // and a child that fails cannot hang the test.
    EXPECT_TRUE(event.wait(10000));
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}
