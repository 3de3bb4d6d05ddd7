/*
 * Builds events from a flag, a mutex and a condition variable, and takes ticks, sleeps and thread
 * ids from the kernel.
 */
#include "plugins/farmlink/platform/Sync.h"

#include <sched.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <chrono>

namespace Farmlink::Platform {

void Event::set() {
  {
    std::lock_guard<std::mutex> guard(mutex_);
    set_ = true;
  }
  if (manual_)
    cv_.notify_all();
  else
    cv_.notify_one();
}

void Event::reset() {
  std::lock_guard<std::mutex> guard(mutex_);
  set_ = false;
}

bool Event::wait(uint32_t ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  // Testing the flag covers spurious wake-ups and a set() that came before the wait.
  if (ms == kInfinite)
    cv_.wait(lock, [this] { return set_; });
  else if (!cv_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return set_; }))
    return false;
  if (!manual_)
    set_ = false;
  return true;
}

uint32_t getTickCount() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // Wraps after about 49.7 days; unsigned subtraction still gives the elapsed time: 0x10 -
  // 0xFFFFFFF0 is 32.
  return static_cast<uint32_t>(static_cast<uint64_t>(ts.tv_sec) * 1000u +
                               static_cast<uint64_t>(ts.tv_nsec) / 1000000u);
}

void sleepMs(uint32_t ms) {
  timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  // nanosleep stores the time left in ts, so an interrupted sleep goes on with the remainder.
  while (nanosleep(&ts, &ts) != 0) {
  }
}

void yieldThread() { sched_yield(); }

uint64_t currentThreadId() { return static_cast<uint64_t>(syscall(SYS_gettid)); }

} // namespace Farmlink::Platform
