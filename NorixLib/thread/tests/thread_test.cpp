/*
 * Checks the lifetime rules of Thread and StandbyThread: naming, joining with a timeout,
 * detaching, moving, and what happens when a function throws or its thread dies. Many tests hold a
 * thread on a release flag, inspect it from outside, then let it go. StandbyThread takes functions
 * one after another through invoke(), and waitForThis() is the point after which their results may
 * be read. Cases that end the process run in a child process.
 */
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

#include "NorixLib/base/platform/ThreadPlatform.h"
#include "NorixLib/common/Diagnostics.h"
#include "NorixLib/thread/StandbyThread.h"
#include "NorixLib/thread/Thread.h"
#include "NorixLib/thread/ThreadUtils.h"

using namespace Norix;

namespace {

std::u16string text(const Optional<String>& name) {
    return name.hasValue() ? std::u16string(name->text()) : u"<none>";
}

} // namespace

TEST(Thread, NamedBeforeTheConstructorReturns) {
    std::atomic<bool> release{false};
    Thread thread(Thread::Params{String(u"Named thread"), 256 * 1024}, [&] {
        while (!release.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    // The flag keeps the thread alive here, so its name is read through a live handle without
    // waiting for its function to start.
    EXPECT_EQ(text(getThreadName(thread.handle())), u"Named thread");
    release = true;
    EXPECT_TRUE(thread.join());
    EXPECT_FALSE(thread.isJoinable());
}

TEST(Thread, JoinTimeoutKeepsTheThreadJoinable) {
    std::atomic<bool> release{false};
    Thread thread([&] {
        while (!release.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    EXPECT_FALSE(thread.join(int64_t(10)));
    EXPECT_TRUE(thread.isJoinable());
    // The timeout is a 32-bit count: 2^32 + 10 is 10 ms. (Taken for a long
    // wait, the join would end only when the watchdog releases the thread.)
    std::atomic<bool> joined{false};
    // Bounds a wrong result to about 3 s (300 steps of 10 ms): a join that waited that long would
    // then return true and fail the expectation below instead of hanging.
    std::thread watchdog([&] {
        for (int i = 0; i < 300 && !joined.load(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        release = true;
    });
    EXPECT_FALSE(thread.join((int64_t(1) << 32) + 10));
    joined = true;
    watchdog.join();
    EXPECT_TRUE(thread.isJoinable());
    release = true;
    // All ones (-1) waits without limit, as no timeout does.
    EXPECT_TRUE(thread.join(int64_t(-1)));
    EXPECT_FALSE(thread.isJoinable());
    Thread second([] { std::this_thread::sleep_for(std::chrono::milliseconds(5)); });
    EXPECT_TRUE(second.join());
    EXPECT_FALSE(thread.isJoinable());
    EXPECT_FALSE(thread.join()); // nothing left to join
}

TEST(Thread, DestroyingOrDetachingLeavesTheThreadRunning) {
    std::atomic<int> finished{0};
    std::atomic<bool> release{false};
    {
        // release is still false when this scope ends, so a destructor that joined would hang the
        // test.
        Thread destroyed([&] {
            while (!release.load())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            ++finished;
        });
        Thread detached([&] {
            while (!release.load())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            ++finished;
        });
        detached.detach();
        EXPECT_FALSE(detached.isJoinable());
    }
    release = true;
    // Neither thread can be joined any more, so this polls for roughly 2 s at most; the captured
    // locals must outlive both functions.
    for (int i = 0; i < 2000 && finished.load() < 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(finished.load(), 2);
}

TEST(Thread, MoveHandsOverTheThread) {
    Thread source([] {});
    const ThreadHandle handle = source.handle();
    Thread target(std::move(source));
    EXPECT_FALSE(source.isJoinable());
    EXPECT_EQ(target.handle(), handle);
    // Holds no thread, which is why move assignment is allowed here; the death test below covers a
    // target that still has one.
    Thread assigned;
    assigned = std::move(target);
    EXPECT_TRUE(assigned.join());
}

TEST(ThreadDeathTest, MoveAssignOntoARunningThreadTerminates) {
    // The 5 s sleep keeps the target's thread running at the moment of assignment. The empty
    // pattern accepts any error output.
    EXPECT_DEATH(
        {
            Thread running([] { std::this_thread::sleep_for(std::chrono::seconds(5)); });
            Thread other([] {});
            running = std::move(other);
        },
        "");
}

TEST(ThreadDeathTest, EscapingExceptionEndsTheProcess) {
    // Without the join the block could finish before the thread throws, and the test would see no
    // death.
    EXPECT_DEATH(
        {
            Thread thread([] { throw std::runtime_error("escaped"); });
            thread.join();
        },
        "");
}

TEST(StandbyThread, NeverInvokedStartsNothing) {
    StandbyThread standby;
    EXPECT_FALSE(standby.isRunning());
    standby.waitForThis();
}

TEST(StandbyThread, SecondInvokeWaitsForTheFirstFunction) {
    StandbyThread standby;
    standby.configure(1 << 20, String(u"Standby test"), int64_t(5000));
    std::atomic<bool> release{false};
    std::atomic<int> stage{0};
    Optional<String> name;
    standby.invoke(
        [&] {
            name = getThreadName();
            while (!release.load())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            stage = 1;
        },
        false);
    EXPECT_TRUE(standby.isRunning());
    // The second invoke() blocks until the first function is done, so it needs its own thread:
    // this one still has to set release. Its function turns stage 1 into 2, and any other value
    // into -1 to expose a wrong order.
    std::thread second([&] {
        standby.invoke([&] { stage = stage.load() == 1 ? 2 : -1; }, false);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(stage.load(), 0);
    release = true;
    // Joined first, so that the second function has been handed over before waitForThis() is
    // called.
    second.join();
    standby.waitForThis();
    EXPECT_EQ(stage.load(), 2);
    EXPECT_FALSE(standby.isRunning());
    EXPECT_EQ(text(name), u"Standby test");
}

TEST(StandbyThread, BackgroundModeFollowsEachFunction) {
    StandbyThread standby;
    // Both start opposite to the expected result, so a function that did not run is noticed.
    bool first = false, second = true;
    standby.invoke([&] { first = Platform::isCurrentThreadInBackgroundMode(); }, true);
    standby.invoke([&] { second = Platform::isCurrentThreadInBackgroundMode(); }, false);
    standby.waitForThis();
    EXPECT_TRUE(first);
    EXPECT_FALSE(second);
}

TEST(StandbyThread, DestructorWaitsForTheRunningFunction) {
    std::atomic<bool> done{false};
    {
        StandbyThread standby;
        // There is no waitForThis() here: leaving the scope must itself block until the function
        // ends, or done could still be false below.
        standby.invoke(
            [&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(30));
                done = true;
            },
            false);
    }
    EXPECT_TRUE(done.load());
}

TEST(StandbyThread, AThreadThatOutlivesATimedOutJoinKeepsItsBlock) {
    // A join timeout of 0 gives up before the thread has left its loop: the
    // thread then still wakes and writes the shared block (seen under ASan).
    for (int i = 0; i < 50; ++i) {
        StandbyThread standby;
        standby.configure(1 << 20, String(u"Standby join 0"), int64_t(0));
        std::atomic<bool> ran{false};
        standby.invoke([&] { ran = true; }, false);
        standby.waitForThis();
        EXPECT_TRUE(ran.load());
    }
}

TEST(StandbyThread, ADeadThreadNeitherBlocksCallersNorStaysDead) {
    StandbyThread standby;
    standby.invoke([] { pthread_exit(nullptr); }, false); // the thread dies mid-function
    standby.waitForThis();                                // returns: the thread is gone
    EXPECT_FALSE(standby.isRunning());
    std::atomic<bool> ran{false};
    standby.invoke([&] { ran = true; }, false); // a fresh thread takes over
    standby.waitForThis();
    EXPECT_TRUE(ran.load());
}

TEST(StandbyThreadDeathTest, WithACrashHandlerTheCrashHandlerReports) {
    // A child process whose standard error goes to a pipe: with a crash
    // handler installed, the escaping exception still ends the process but
    // no "Critical Error" message is shown.
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::dup2(pipeEnds[1], 2);
        ::close(pipeEnds[0]);
        // Called in the child, so the parent's later tests keep the behaviour without a crash
        // handler.
        Detail::noteCrashHandlerInstalled();
        StandbyThread standby;
        standby.invoke([] { throw std::runtime_error("standby failure"); }, false);
        standby.waitForThis();
        // Leaves time for the exception to end the process; surviving it leads to a normal exit,
        // which the signal check below rejects.
        std::this_thread::sleep_for(std::chrono::seconds(5));
        ::_exit(0);
    }
    ::close(pipeEnds[1]);
    std::string output;
    char buffer[512];
    // The parent has closed its write end, so read() returns 0 once the child is gone. Draining
    // the pipe before waitpid() keeps the child from blocking on a full one.
    for (ssize_t n; (n = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;) {
        output.append(buffer, size_t(n));
    }
    ::close(pipeEnds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status)) << output; // the exception ended the process
    EXPECT_NE(output.find("standby failure"), std::string::npos) << output;
    EXPECT_EQ(output.find("Critical Error"), std::string::npos) << output;
}

TEST(StandbyThreadDeathTest, EscapingExceptionIsReportedAsCriticalError) {
    // Counterpart of the test above: with no crash handler noted, the message must appear in the
    // child's error output.
    EXPECT_DEATH(
        {
            StandbyThread standby;
            standby.invoke([] { throw std::runtime_error("standby failure"); }, false);
            standby.waitForThis();
            std::this_thread::sleep_for(std::chrono::seconds(5));
        },
        "Critical Error");
}
