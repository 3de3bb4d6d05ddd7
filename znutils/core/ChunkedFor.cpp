/*
 * Cuts an index range into chunks and lets pool workers claim them from a shared atomic counter,
 * so quick workers take more chunks. The job lives on the caller's stack and holds the callback by
 * reference, which works because the call waits for the workers. Allocation failures are recorded
 * in a flag and rethrown on the calling thread.
 */
#include "znutils/core/ChunkedFor.h"

#include <algorithm>
#include <atomic>
#include <new>

#include "znutils/core/MultiThreaded.h"
#include "znutils/core/ThreadManager.h"
#include "znutils/core/platform/ThreadPrimitives.h"

namespace ZnUtils {

namespace {

class ChunkJob : public MultiThreaded {
public:
  ChunkJob(int64_t count, int64_t chunkSize, const std::function<void(int64_t, int64_t, int64_t)> &fn)
      : count_(count), chunkSize_(chunkSize), fn_(fn), control_(Platform::getFloatingPointControl()) {}

  int run(StopCode *, ProgressCounter *, int, int) override {
    const uint32_t own = Platform::getFloatingPointControl();
    Platform::setFloatingPointControl(control_);
    const int64_t chunks = chunkCount(count_, chunkSize_);
    // fetch_add gives each index to one worker; count 10 with size 4 makes chunks [0, 4), [4, 8)
    // and [8, 10).
    for (int64_t c = next_.fetch_add(1); c < chunks; c = next_.fetch_add(1)) {
      try {
        fn_(c * chunkSize_, std::min(count_, (c + 1) * chunkSize_), c);
      } catch (const std::bad_alloc &) {
        // The flag does not stop the loop: the remaining chunks still run.
        failed_.store(true);
      }
    }
    Platform::setFloatingPointControl(own);
    return 0;
  }
  bool failed() const { return failed_.load(); }

private:
  int64_t count_, chunkSize_;
  const std::function<void(int64_t, int64_t, int64_t)> &fn_;
  uint32_t control_;
  std::atomic<int64_t> next_{0};
  std::atomic<bool> failed_{false};
};

} // namespace

void forEachChunk(ThreadManager *pool, int threads, int64_t count, int64_t chunkSize,
                  const std::function<void(int64_t, int64_t, int64_t)> &fn) {
  chunkSize = std::max<int64_t>(1, chunkSize);
  if (count <= 0)
    return;
  if (!pool || count <= chunkSize) {
    for (int64_t c = 0; c * chunkSize < count; ++c)
      fn(c * chunkSize, std::min(count, (c + 1) * chunkSize), c);
    return;
  }
  ChunkJob job(count, chunkSize, fn);
  pool->runMultiThreaded(threads, &job, nullptr, 0);
  if (job.failed())
    throw std::bad_alloc();
}

} // namespace ZnUtils
