#pragma once
// One procedure run on a worker of a pool while the calling thread goes on
// with other work, for steps that cannot be cut into chunks.

#include <atomic>
#include <functional>
#include <utility>

#include "znutils/core/ThreadProcedure.h"
#include "znutils/core/WinThreadManager.h"
#include "znutils/core/platform/ThreadPrimitives.h"

namespace ZnUtils {

/// Runs fn on a worker of the pool while the caller goes on; join() (or
/// the destructor) waits for it. Without a pool, or when no worker can be
/// had, fn runs at once on the calling thread. fn must not throw.
class SideTask final : public ThreadProcedure {
public:
  SideTask(WinThreadManager *pool, std::function<void()> fn) : fn_(std::move(fn)) {
    if (pool && pool->startThread(this, nullptr) == 0)
      return;
    fn_();
    finished_.store(true);
  }
  SideTask(const SideTask &) = delete;
  SideTask &operator=(const SideTask &) = delete;
  ~SideTask() override { join(); }

  void run(void *) override {
    fn_();
    done_.set();
    finished_.store(true, std::memory_order_release); // the last touch of *this
  }
  void join() {
    if (finished_.load(std::memory_order_acquire))
      return;
    done_.wait();
    while (!finished_.load(std::memory_order_acquire))
      Platform::cpuPause();
  }

private:
  std::function<void()> fn_;
  Platform::Event done_{true, false};
  std::atomic<bool> finished_{false};
};

} // namespace ZnUtils
