#pragma once
// A range cut into fixed-size chunks, each run on one worker of a pool.

#include <cstdint>
#include <functional>

namespace ZnUtils {

class ThreadManager;

/// The number of chunks forEachChunk makes.
inline int64_t chunkCount(int64_t count, int64_t chunkSize) {
  const int64_t size = chunkSize > 1 ? chunkSize : 1;
  return count <= 0 ? 0 : (count + size - 1) / size;
}

/// Runs fn(begin, end, chunk) over [0, count) in chunks of `chunkSize` (at
/// least 1) on `threads` workers of the pool and waits; on the calling thread
/// without a pool or with one chunk. Chunks run with the calling thread's
/// floating-point control (workers flush denormals otherwise), so a value
/// does not depend on the thread that computed it. Throws std::bad_alloc
/// when a chunk ran out of memory.
void forEachChunk(ThreadManager *pool, int threads, int64_t count, int64_t chunkSize,
                  const std::function<void(int64_t, int64_t, int64_t)> &fn);

} // namespace ZnUtils
