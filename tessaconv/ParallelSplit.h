#pragma once
// Work sharing for the splitters: ranges of a permutation are cut on the
// worker pool, each worker handing the large halves it makes to the others.
// Leaves found anywhere are gathered and put back in position order, which
// is the order a depth-first cut on one thread finds them in.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "znutils/core/ChunkedFor.h"
#include "znutils/meshfile/MeshFormat.h"

namespace ZnUtils {

class ThreadManager;

/// A range first..last (inclusive) of the permutation at a depth of the cut,
/// with the box of its members when the splitter carries it.
struct SplitRange {
  int32_t first = 0;
  int32_t last = -1;
  int32_t depth = 0;
  MeshBBox box;
};


/// The shared stack of ranges still to cut.
class SplitQueue {
public:
  /// Offers a range to idle workers; false when nobody is waiting or the
  /// range is below the grain (the caller cuts it itself).
  bool offer(const SplitRange &range);
  int32_t grain = 1 << 15;

private:
  friend class SplitRun;
  friend void runSplit(ThreadManager *, int, const std::vector<SplitRange> &,
                       const std::function<void(const SplitRange &, SplitQueue &, int)> &);
  std::mutex lock_;
  std::condition_variable wake_;
  std::vector<SplitRange> stack_;
  int32_t pending_ = 0; ///< ranges in the stack or being cut
  int32_t idle_ = 0;    ///< workers waiting for a range
  bool failed_ = false;
};

/// Cuts the disjoint `roots` with cut(range, queue, worker) on `threads`
/// workers of the pool (on the calling thread without one). `cut` is called
/// for every range taken from the queue; `worker` is the index of the calling
/// worker, below splitWorkers(). Throws std::bad_alloc when a worker ran out
/// of memory.
void runSplit(ThreadManager *pool, int threads, const std::vector<SplitRange> &roots,
              const std::function<void(const SplitRange &, SplitQueue &, int)> &cut);

/// The worker count runSplit uses for a pool and thread count.
int splitWorkers(ThreadManager *pool, int threads);

} // namespace ZnUtils
