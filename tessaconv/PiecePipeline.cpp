/*
 * Builds pieces on several workers while writing them strictly in index order. Each worker takes
 * the next index, builds outside the lock, parks the result in a ring of slots and, unless another
 * worker is already writing, writes whatever is ready from the front. The lock guards the
 * counters, slots and flags; the condition variable wakes workers when the window moves or the run
 * ends. Without a pool the same loop runs once on the calling thread with a window of 1, so build
 * and write alternate.
 */
#include "tessaconv/PiecePipeline.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <new>
#include <vector>

#include "znutils/core/MultiThreaded.h"
#include "znutils/core/ProgressCallback.h"
#include "znutils/core/ThreadManager.h"
#include "znutils/meshfile/MeshVoxel.h"
#include "znutils/meshfile/PrepareVoxels.h"

namespace ZnUtils {

namespace {

class PieceJob : public MultiThreaded {
public:
  PieceJob(int count, int window, const PieceSteps &steps, ProgressCallback *inlineProgress)
      : count_(count), window_(window), steps_(steps), progress_(inlineProgress),
        slots_(static_cast<size_t>(window)) {}

  int run(StopCode *stop, ProgressCounter *, int, int) override {
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
      // With a window of 4 and 2 pieces written, indices 2 to 5 may be taken and occupy slots 2,
      // 3, 0 and 1. No two unwritten pieces share a slot, which also lets build reuse the voxel of
      // that slot.
      wake_.wait(hold, [&] { return finished() || next_ < written_ + window_; });
      if (finished())
        return 0;
      const int j = next_++;
      hold.unlock();
      MeshVoxel *piece = nullptr;
      try {
        piece = steps_.build(j, j % window_);
        if (piece)
          prepareVoxels(&piece, 1, nullptr, 1);
      } catch (const std::bad_alloc &) {
        piece = nullptr;
      }
      hold.lock();
      Slot &slot = slots_[static_cast<size_t>(j % window_)];
      slot.piece = piece;
      slot.state = piece ? kReady : kFailed;
      // If another worker is writing, it checks this slot under the lock before it stops, so the
      // piece is not left behind.
      if (!writing_)
        writeReady(hold, stop);
    }
  }

  int failedPiece() const { return failed_; }
  bool outOfMemory() const { return outOfMemory_; }

private:
  enum State { kEmpty, kReady, kFailed };
  struct Slot {
    State state = kEmpty;
    MeshVoxel *piece = nullptr;
  };

  bool finished() const { return next_ >= count_ || failed_ >= 0 || stopped_; }

  /// Writes the pieces ready in order; the lock is held except while writing.
  void writeReady(std::unique_lock<std::mutex> &hold, StopCode *stop) {
    writing_ = true;
    while (written_ < count_ && !stopped_ && failed_ < 0) {
      Slot &slot = slots_[static_cast<size_t>(written_ % window_)];
      if (slot.state == kEmpty)
        break;
      if (slot.state == kFailed) {
        // A failed build counts only when its turn comes, so all pieces before it are still
        // written and the index reported is the lowest failure reached.
        failed_ = written_;
        break;
      }
      const int j = written_;
      // Builders can go on during the write. The slot reference stays valid because nobody may
      // take piece j + window until written_ advances.
      hold.unlock();
      bool aborted = false, oom = false;
      try {
        steps_.write(j, *slot.piece);
      } catch (const std::bad_alloc &) {
        aborted = oom = true; // nothing later may follow a piece that is missing
      }
      if (progress_) {
        progress_->setProgress(j);
        aborted = aborted || progress_->isAborted();
      }
      hold.lock();
      outOfMemory_ = outOfMemory_ || oom;
      if (aborted || stop->load(std::memory_order_relaxed) != 0)
        stopped_ = true;
      // Slot and counter change under one lock, so the slot is empty before its next owner can be
      // let in.
      slot = Slot{};
      ++written_;
      itemsDone.fetch_add(1, std::memory_order_relaxed);
      wake_.notify_all();
    }
    writing_ = false;
    wake_.notify_all();
  }

  const int count_, window_;
  const PieceSteps &steps_;
  ProgressCallback *progress_;
  std::mutex lock_;
  std::condition_variable wake_;
  std::vector<Slot> slots_;
  int next_ = 0;
  int written_ = 0;
  int failed_ = -1;
  bool stopped_ = false;
  bool writing_ = false;
  bool outOfMemory_ = false;
};

} // namespace

int runPieces(ThreadManager *pool, int threads, int count, int window, const PieceSteps &steps,
              ProgressCallback *progress) {
  if (count <= 0)
    return -1;
  PieceJob job(count, pool ? std::max(1, window) : 1, steps, pool ? nullptr : progress);
  if (pool) {
    pool->runMultiThreaded(threads, &job, progress, progress ? 1 : 0);
  } else {
    StopCode stop{0};
    ProgressCounter counter{0};
    job.run(&stop, &counter, 0, 1);
  }
  if (job.outOfMemory())
    throw std::bad_alloc(); // as if the write had run on the caller's thread
  return job.failedPiece();
}

} // namespace ZnUtils
