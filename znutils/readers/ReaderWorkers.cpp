/*
 * Splits a range into chunks and runs them on a pool that is created on demand and reused by later
 * calls.
 */
#include "znutils/readers/ReaderWorkers.h"

#include <algorithm>

#include "znutils/core/ChunkedFor.h"
#include "znutils/core/WinThreadManager.h"

namespace ZnUtils {

void ReaderWorkers::PoolDeleter::operator()(WinThreadManager *pool) const { WinThreadManager::deleteManager(pool); }

ReaderWorkers::ReaderWorkers(int threads) : threads_(std::max(1, threads > 0 ? threads : getNumDefaultThreads())) {}

ReaderWorkers::~ReaderWorkers() = default;

void ReaderWorkers::forEachChunk(int64_t count, int64_t chunkSize,
                                 const std::function<void(int64_t, int64_t, int64_t)> &fn) {
  const int64_t chunks = chunkCount(count, chunkSize);
  // A failed creation sets noPool_, so it is not retried on each call. Three chunks on eight
  // threads ask for only three workers.
  if (chunks > 1 && threads_ > 1 && !pool_ && !noPool_) {
    pool_.reset(createWinThreadManager());
    noPool_ = !pool_;
  }
  ZnUtils::forEachChunk(pool_.get(), static_cast<int>(std::min<int64_t>(threads_, chunks)), count, chunkSize, fn);
}

} // namespace ZnUtils
