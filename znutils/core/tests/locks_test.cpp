/*
 * Exercises the reader/writer spin lock, the atomic helpers, the timer and the platform's events,
 * critical section and thread-local slot, largely with real threads. The lock tests read the raw
 * lock word: its low part counts readers, kWriter marks a writer inside, and each waiting writer
 * shows as 0x20000. Threads are joined before the final checks, so those see everything the
 * threads did.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "znutils/core/RWSpinLock.h"
#include "znutils/core/Timer.h"
#include "znutils/core/platform/ThreadPrimitives.h"

namespace ZnUtils {
namespace {

using namespace std::chrono_literals;

// Waits until the word shows `value`; false after about two seconds.
bool waitForWord(const RWSpinLock::Word &word, uint32_t value) {
  // Polling is bounded, so a lock that never reaches the value fails the test instead of hanging
  // it.
  for (int i = 0; i < 2000; ++i) {
    if (word.load() == value)
      return true;
    std::this_thread::sleep_for(1ms);
  }
  return false;
}

TEST(RWSpinLock, WordCountsReadersAndMarksTheWriter) {
  RWSpinLock lock;
  lock.lockRead();
  lock.lockRead();
  EXPECT_EQ(lock.value(), 2u);
  lock.unlockRead();
  lock.unlockRead();
  EXPECT_EQ(lock.value(), 0u);
  lock.lockWrite();
  EXPECT_EQ(lock.value(), RWSpinLock::kWriter);
  lock.unlockWrite();
  EXPECT_EQ(lock.value(), 0u);
}

TEST(RWSpinLock, ReaderWaitsWhileAWriterWaits) {
  // The word is set up by hand: no thread is behind the waiting writer yet, and this thread plays
  // both the reader inside and that writer.
  RWSpinLock::Word word{0x20001}; // one reader inside, one writer waiting
  std::atomic<bool> readerIn{false};
  std::thread reader([&] {
    RWSpinLock::lockRead(word);
    readerIn = true;
    RWSpinLock::unlockRead(word);
  });
  // A reader that has not started yet also leaves the flag false, so a slow machine cannot fail
  // the check below.
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(readerIn);
  // The reader inside leaves; the waiting writer comes and goes.
  RWSpinLock::unlockRead(word);
  // The exact value also shows that the blocked reader leaves no trace in the word while it waits.
  EXPECT_EQ(word.load(), 0x20000u);
  RWSpinLock::lockWrite(word);
  EXPECT_EQ(word.load(), RWSpinLock::kWriter); // the waiting bits are cleared
  EXPECT_FALSE(readerIn);
  RWSpinLock::unlockWrite(word);
  reader.join();
  EXPECT_TRUE(readerIn);
  EXPECT_EQ(word.load(), 0u);
}

TEST(RWSpinLock, SecondWriterAnnouncesItselfAndTakesOver) {
  RWSpinLock lock;
  lock.lockWrite();
  std::atomic<bool> secondIn{false};
  std::thread second([&] {
    lock.lockWrite();
    secondIn = true;
    EXPECT_EQ(lock.value(), RWSpinLock::kWriter);
    lock.unlockWrite();
  });
  // Unlocking only after the announcement appears makes sure the second writer really met a held
  // lock. 0x30000 is the first writer's mark plus 0x20000 for the one waiting.
  EXPECT_TRUE(waitForWord(lock.word(), 0x30000u));
  EXPECT_FALSE(secondIn);
  lock.unlockWrite();
  second.join();
  EXPECT_TRUE(secondIn);
  EXPECT_EQ(lock.value(), 0u);
}

TEST(RWSpinLock, ReadersNeverSeeAHalfWrite) {
  RWSpinLock lock;
  int64_t a = 0, b = 0; // guarded by the lock; always equal outside a write
  std::atomic<int> badReads{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 20000; ++i) {
        // Each thread writes on every fourth round, shifted by its number so that writes and reads
        // overlap. That is 5000 writes per thread and 20000 over four threads, the value expected
        // in a.
        if ((i + t) % 4 == 0) {
          lock.lockWrite();
          ++a;
          ++b;
          lock.unlockWrite();
        } else {
          lock.lockRead();
          if (a != b)
            ++badReads;
          lock.unlockRead();
        }
      }
    });
  for (auto &thread : threads)
    thread.join();
  EXPECT_EQ(badReads.load(), 0);
  EXPECT_EQ(a, 20000);
  EXPECT_EQ(lock.value(), 0u);
}

TEST(AtomicOps, ZeroIntAndAtomicTake) {
  int value = 17;
  EXPECT_EQ(zeroInt(&value), &value);
  EXPECT_EQ(value, 0);
  value = 23;
  // Taking returns the old value and leaves zero behind, so the second take finds nothing.
  EXPECT_EQ(atomicTake(&value), 23);
  EXPECT_EQ(value, 0);
  EXPECT_EQ(atomicTake(&value), 0);
}

TEST(Timer, UnitsAndMissingFrequency) {
  Timer idle; // never started: no frequency
  EXPECT_EQ(idle.elapsed(Timer::kMilliseconds), 0);

  Timer timer;
  timer.start();
  ASSERT_GT(timer.frequency, 0);
  EXPECT_EQ(timer.lap, timer.startCount);
  std::this_thread::sleep_for(20ms);
  // Read from coarse to fine: each later reading covers at least as much time, and the coarser
  // ones are rounded down. If 20.7 ms reads as 20, the microseconds are at least 20700, above 20 *
  // 1000.
  int64_t ms = timer.elapsed(Timer::kMilliseconds);
  int64_t us = timer.elapsed(Timer::kMicroseconds);
  int64_t ns = timer.elapsed(Timer::kNanoseconds);
  EXPECT_GE(ms, 20);
  EXPECT_GE(us, ms * 1000);
  EXPECT_GE(ns, us * 1000);
  // Codes that are not one of the three units yield 0, even on a running timer.
  for (int unit : {0, 4, -1})
    EXPECT_EQ(timer.elapsed(unit), 0) << unit;
}

TEST(Timer, LongIntervalsDoNotOverflow) {
  Timer timer;
  timer.start();
  // Moving the start back by 3600 seconds of ticks simulates the hour. With a counter of 1e9 ticks
  // per second, ticks times 1e9 would be 3.6e21, far beyond the 9.2e18 an int64_t can hold.
  timer.startCount -= timer.frequency * 3600; // started an hour ago
  int64_t ns = timer.elapsed(Timer::kNanoseconds);
  EXPECT_GE(ns, 3600LL * 1000000000LL);
  // The upper bound leaves a minute of slack for a slow run while still catching a wrapped result.
  EXPECT_LT(ns, 3660LL * 1000000000LL);
  EXPECT_GE(timer.elapsed(Timer::kMilliseconds), 3600000);
}

TEST(ThreadPrimitives, EventsResetAsConfigured) {
  // The first argument selects manual reset, the second the initial state: this event starts
  // signalled and lets one wait through.
  Platform::Event automatic(false, true);
  EXPECT_TRUE(automatic.wait(0));
  EXPECT_FALSE(automatic.wait(10)); // reset by the first wait

  Platform::Event manual(true, false);
  EXPECT_FALSE(manual.wait(0));
  manual.set();
  EXPECT_TRUE(manual.wait(0));
  EXPECT_TRUE(manual.wait(0)); // stays signalled
  manual.reset();
  EXPECT_FALSE(manual.wait(0));

  // A waiter blocked without time-out is released by a later signal.
  Platform::Event wake(false, false);
  std::atomic<bool> woken{false};
  std::thread waiter([&] {
    wake.wait();
    woken = true;
  });
  std::this_thread::sleep_for(10ms);
  EXPECT_FALSE(woken);
  wake.set();
  waiter.join();
  EXPECT_TRUE(woken);
}

TEST(ThreadPrimitives, CriticalSectionExcludesAndTlsIsPerThread) {
  Platform::CriticalSection section(2000);
  Platform::TlsSlot slot;
  ASSERT_TRUE(slot.valid());
  int mine = 1, theirs = 2;
  slot.set(&mine);
  // A plain integer on purpose: only the section protects it, so two threads inside at once could
  // lose increments and miss 40000.
  int64_t shared = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      // This thread starts with an empty slot although the main thread has already stored a
      // pointer in the same one.
      EXPECT_EQ(slot.get(), nullptr);
      slot.set(&theirs);
      for (int i = 0; i < 10000; ++i) {
        section.enter();
        ++shared;
        section.leave();
      }
      EXPECT_EQ(slot.get(), &theirs);
    });
  for (auto &thread : threads)
    thread.join();
  EXPECT_EQ(shared, 40000);
  EXPECT_EQ(slot.get(), &mine);
  // With all threads joined the section is free, so trying must succeed. The successful try has to
  // be paired with leave.
  EXPECT_TRUE(section.tryEnter());
  section.leave();
}

} // namespace
} // namespace ZnUtils
