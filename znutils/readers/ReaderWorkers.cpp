#include "znutils/readers/ReaderWorkers.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <new>

#include "znutils/core/MultiThreadedFor.h"
#include "znutils/core/WinThreadManager.h"
#include "znutils/core/platform/ThreadPrimitives.h"

namespace ZnUtils {

namespace {

class ChunkLoop : public MultiThreadedFor {
public:
  ChunkLoop(int64_t count, int64_t chunkSize, const std::function<void(int64_t, int64_t, int64_t)> &fn)
      : count_(count), chunkSize_(chunkSize), fn_(fn), control_(Platform::getFloatingPointControl()) {}

  // Chunks run with the caller's floating-point control: workers flush
  // denormals, and a value must not depend on the thread that decoded it.
  void processItem(int index, StopCode *, int, int) override {
    const int64_t begin = int64_t(index) * chunkSize_;
    const uint32_t own = Platform::getFloatingPointControl();
    Platform::setFloatingPointControl(control_);
    try {
      fn_(begin, std::min(count_, begin + chunkSize_), index);
    } catch (const std::bad_alloc &) {
      failed_.store(true);
    }
    Platform::setFloatingPointControl(own);
  }
  bool failed() const { return failed_.load(); }

private:
  int64_t count_, chunkSize_;
  const std::function<void(int64_t, int64_t, int64_t)> &fn_;
  uint32_t control_;
  std::atomic<bool> failed_{false};
};

} // namespace

void ReaderWorkers::PoolDeleter::operator()(WinThreadManager *pool) const { WinThreadManager::deleteManager(pool); }

ReaderWorkers::ReaderWorkers(int threads) : threads_(std::max(1, threads > 0 ? threads : getNumDefaultThreads())) {}

ReaderWorkers::~ReaderWorkers() = default;

void ReaderWorkers::forEachChunk(int64_t count, int64_t chunkSize,
                                 const std::function<void(int64_t, int64_t, int64_t)> &fn) {
  if (count <= 0)
    return;
  chunkSize = std::max<int64_t>(1, chunkSize);
  const int64_t chunks = chunkCount(count, chunkSize);
  if (chunks > 1 && threads_ > 1 && !pool_ && !noPool_) {
    pool_.reset(createWinThreadManager());
    noPool_ = !pool_;
  }
  if (chunks == 1 || !pool_ || chunks > INT_MAX) {
    for (int64_t c = 0; c < chunks; ++c)
      fn(c * chunkSize, std::min(count, (c + 1) * chunkSize), c);
    return;
  }
  ChunkLoop loop(count, chunkSize, fn);
  loop.run(pool_.get(), static_cast<int>(chunks), static_cast<int>(std::min<int64_t>(threads_, chunks)), nullptr, 0);
  if (loop.failed())
    throw std::bad_alloc();
}

} // namespace ZnUtils
