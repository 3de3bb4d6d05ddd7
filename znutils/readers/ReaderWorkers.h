#pragma once
// The worker pool of a reader while it decodes: chunks of a range of records
// run on the pool's workers, each chunk on one worker. The pool is made on
// the first job of more than one chunk and ends with the object.

#include <cstdint>
#include <functional>
#include <memory>

#include "znutils/core/ChunkedFor.h"

namespace ZnUtils {

class WinThreadManager;

class ReaderWorkers {
public:
  /// `threads` workers; 0 is the default count (ZUNO_NUM_THREADS or the
  /// machine's), 1 runs every chunk on the calling thread.
  explicit ReaderWorkers(int threads = 0);
  ~ReaderWorkers();
  ReaderWorkers(const ReaderWorkers &) = delete;
  ReaderWorkers &operator=(const ReaderWorkers &) = delete;

  int threads() const noexcept { return threads_; }

  /// Runs fn(begin, end, chunk) over [0, count) in chunks of `chunkSize`
  /// (at least 1) and waits. Throws std::bad_alloc when a chunk ran out of
  /// memory.
  void forEachChunk(int64_t count, int64_t chunkSize, const std::function<void(int64_t, int64_t, int64_t)> &fn);

private:
  struct PoolDeleter {
    void operator()(WinThreadManager *pool) const;
  };
  int threads_ = 1;
  bool noPool_ = false; ///< a pool could not be made: chunks run here
  std::unique_ptr<WinThreadManager, PoolDeleter> pool_;
};

} // namespace ZnUtils
