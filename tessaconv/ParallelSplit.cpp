/*
 * Shares the cutting of ranges among workers through one locked stack. runSplit queues the root
 * ranges, and each worker takes a range and passes it to cut, which may hand parts back through
 * offer. pending_ counts the ranges that are queued or being cut, so workers leave only when it
 * reaches 0.
 */
#include "tessaconv/ParallelSplit.h"

#include <algorithm>
#include <new>

#include "znutils/core/MultiThreaded.h"
#include "znutils/core/ThreadManager.h"

namespace ZnUtils {

// False means the range was not queued and stays with the caller: it is too small, enough ranges
// already wait for the idle workers, or the stack could not grow.
bool SplitQueue::offer(const SplitRange &range) {
  if (range.last - range.first + 1 < grain)
    return false;
  std::lock_guard<std::mutex> hold(lock_);
  if (idle_ <= static_cast<int32_t>(stack_.size()))
    return false;
  try {
    stack_.push_back(range);
  } catch (const std::bad_alloc &) {
    return false;
  }
  ++pending_;
  wake_.notify_one();
  return true;
}

/// One worker's loop: take ranges until none is left anywhere.
class SplitRun : public MultiThreaded {
public:
  SplitRun(SplitQueue &queue, const std::function<void(const SplitRange &, SplitQueue &, int)> &cut)
      : queue_(queue), cut_(cut) {}
  int run(StopCode *, ProgressCounter *, int threadIndex, int) override {
    std::unique_lock<std::mutex> hold(queue_.lock_);
    for (;;) {
      ++queue_.idle_;
      queue_.wake_.wait(hold, [&] { return !queue_.stack_.empty() || queue_.pending_ == 0; });
      --queue_.idle_;
      if (queue_.stack_.empty())
        return 0;
      const SplitRange range = queue_.stack_.back();
      queue_.stack_.pop_back();
      hold.unlock();
      try {
        cut_(range, queue_, threadIndex);
      } catch (const std::bad_alloc &) {
        // The failure is only noted, so that pending_ still drops and the other workers can
        // finish; runSplit throws once the run is over.
        hold.lock();
        queue_.failed_ = true;
        hold.unlock();
      }
      hold.lock();
      if (--queue_.pending_ == 0)
        queue_.wake_.notify_all();
    }
  }

private:
  SplitQueue &queue_;
  const std::function<void(const SplitRange &, SplitQueue &, int)> &cut_;
};

// Without a pool the calling thread does all the work, hence 1.
int splitWorkers(ThreadManager *pool, int threads) {
  return pool ? (threads > 0 ? threads : getNumDefaultThreads()) : 1;
}

void runSplit(ThreadManager *pool, int threads, const std::vector<SplitRange> &roots,
              const std::function<void(const SplitRange &, SplitQueue &, int)> &cut) {
  SplitQueue queue;
  // Taken from the back: the first range is cut first.
  queue.stack_.assign(roots.rbegin(), roots.rend());
  queue.pending_ = static_cast<int32_t>(roots.size());
  if (roots.empty())
    return;
  SplitRun job(queue, cut);
  if (pool) {
    pool->runMultiThreaded(splitWorkers(pool, threads), &job, nullptr, 0);
  } else {
    StopCode stop{0};
    ProgressCounter counter{0};
    job.run(&stop, &counter, 0, 1);
  }
  if (queue.failed_)
    throw std::bad_alloc();
}

} // namespace ZnUtils
