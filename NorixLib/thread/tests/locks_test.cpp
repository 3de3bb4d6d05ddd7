/*
 * Checks which calls on the semaphore, the mutexes and the reader-writer lock succeed, and how
 * long timed waits last. Whether a lock is held is mostly probed by a try call on a second thread.
 * That thread is joined before its result is read, so a plain bool is enough to carry it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "NorixLib/common/Exception.h"
#include "NorixLib/thread/Mutex.h"
#include "NorixLib/thread/ReaderWriterLock.h"
#include "NorixLib/thread/Semaphore.h"

using namespace Norix;
using Clock = std::chrono::steady_clock;

namespace {

int64_t elapsedMs(Clock::time_point since) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count();
}

} // namespace

TEST(Semaphore, InvalidArgumentsThrowTheFixedText) {
    struct Case {
        int32_t initial, maximum;
        bool valid;
    };
    // A maximum of 0 puts no bound on the initial count, so 3/0 is valid while 3/2 is not; a
    // negative value on either side is refused.
    const Case cases[] = {{3, 2, false}, {-1, 0, false}, {0, -1, false}, {3, 0, true}, {2, 2, true}, {0, 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.initial << "/" << c.maximum);
        if (c.valid) {
            EXPECT_NO_THROW(Semaphore(c.initial, c.maximum));
        } else {
            try {
                Semaphore semaphore(c.initial, c.maximum);
                ADD_FAILURE() << "no exception";
            } catch (const Exception& e) {
                EXPECT_STREQ(e.what(), "Invalid initial arguments to Semaphore.");
            }
        }
    }
}

// The unbounded count goes 0, 1, 0. The bounded one starts at its maximum of 2, refuses a signal
// there, then goes 1, 2, 1, 0 and refuses the last pass.
TEST(Semaphore, PassesAreCountedAndBounded) {
    Semaphore unbounded;
    EXPECT_FALSE(unbounded.tryPass());
    EXPECT_TRUE(unbounded.signal());
    EXPECT_TRUE(unbounded.tryPass());
    EXPECT_FALSE(unbounded.tryPass());

    Semaphore full(2, 2);
    EXPECT_FALSE(full.signal());
    EXPECT_TRUE(full.tryPass());
    EXPECT_TRUE(full.signal());
    EXPECT_TRUE(full.tryPass());
    EXPECT_TRUE(full.tryPass());
    EXPECT_FALSE(full.tryPass());
}

// The argument has three meanings: negative returns at once, 0 waits without limit, and a positive
// value is a limit in milliseconds.
TEST(Semaphore, PassOrWaitTimeouts) {
    Semaphore semaphore;
    auto start = Clock::now();
    EXPECT_FALSE(semaphore.passOrWait(-5));
    EXPECT_LT(elapsedMs(start), 40);

    start = Clock::now();
    EXPECT_FALSE(semaphore.passOrWait(50));
    EXPECT_GE(elapsedMs(start), 50);

    std::thread signaller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        semaphore.signal();
    });
    // The limit lies far above the signaller's 10 ms delay, so a slow machine does not turn this
    // into a time-out.
    EXPECT_TRUE(semaphore.passOrWait(5000));
    signaller.join();
    EXPECT_FALSE(semaphore.tryPass()); // the pass was taken, count is back to 0

    // Signals only after 20 ms, so a call that treated 0 as "do not wait" would return false
    // below.
    std::thread late([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        semaphore.signal();
    });
    EXPECT_TRUE(semaphore.passOrWait(0)); // waits without limit
    late.join();
}

// A pass taken twice would push the total above 1000 and a lost one would leave it below. Each
// taker ends after 200 ms without a pass, which lets the joins return.
TEST(Semaphore, ConcurrentPassesAreNeverTakenTwice) {
    Semaphore semaphore;
    std::atomic<int> taken{0};
    std::thread takers[4];
    for (auto& taker : takers)
        taker = std::thread([&] {
            while (semaphore.passOrWait(200))
                ++taken;
        });
    for (int i = 0; i < 1000; ++i)
        semaphore.signal();
    for (auto& taker : takers)
        taker.join();
    EXPECT_EQ(taken.load(), 1000);
}

TEST(Mutex, TryLockSeesAnotherHolder) {
    Mutex mutex;
    EXPECT_TRUE(mutex.tryLock());
    bool otherGot = true;
    std::thread([&] { otherGot = mutex.tryLock(); }).join();
    EXPECT_FALSE(otherGot);
    mutex.unlock();
    std::thread([&] {
        otherGot = mutex.tryLock();
        // The unlock belongs on the thread that took the lock, so it happens inside the lambda.
        if (otherGot)
            mutex.unlock();
    }).join();
    EXPECT_TRUE(otherGot);
}

// After release() the guard's destructor must leave the mutex alone. The lock is then moved once
// by construction and once by assignment, and the final target must still exclude another thread.
TEST(Mutex, MovedLockWorksAndGuardReleasesOnce) {
    Mutex source;
    Mutex moved(std::move(source));
    {
        Mutex::Guard guard(moved);
        guard.release();
        guard.release(); // second release does nothing
        EXPECT_TRUE(moved.tryLock());
        moved.unlock();
    }
    Mutex assigned;
    assigned = std::move(moved);
    Mutex::Guard guard(assigned);
    bool otherGot = true;
    std::thread([&] { otherGot = assigned.tryLock(); }).join();
    EXPECT_FALSE(otherGot);
}

TEST(RecursiveMutex, OtherThreadWaitsForTheLastUnlock) {
    RecursiveMutex mutex;
    mutex.lock();
    mutex.lock();
    std::atomic<bool> acquired{false};
    std::thread other([&] {
        Mutex::Guard guard(mutex);
        acquired = true;
    });
    mutex.unlock();
    // Gives the other thread time to get in wrongly after only one of two unlocks. If it starts
    // late, the check still holds.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(acquired.load());
    mutex.unlock();
    other.join();
    EXPECT_TRUE(acquired.load());
}

TEST(ReaderWriterLock, SharedAndExclusiveHolds) {
    ReaderWriterLock lock;
    {
        // The inner scope ends this read hold before the same thread asks for the write lock,
        // which would otherwise wait for its own reader.
        ReaderWriterLock::ReadGuard read(lock);
        EXPECT_TRUE(lock.tryLockRead());
        lock.unlockRead();
        bool writer = true;
        std::thread([&] { writer = lock.tryLockWrite(); }).join();
        EXPECT_FALSE(writer);
    }
    ReaderWriterLock::WriteGuard write(lock);
    bool reader = true;
    std::thread([&] { reader = lock.tryLockRead(); }).join();
    EXPECT_FALSE(reader);
}
