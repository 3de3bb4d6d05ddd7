#pragma once
// A parallel loop: workers take item indices one by one from one shared
// atomic counter, so each item is processed exactly once, in increasing order
// of hand-out, by whichever worker asks first.

#include <atomic>
#include <cstdint>

#include "znutils/core/MultiThreaded.h"

namespace ZnUtils {

class ProgressCallback;
class ThreadManager;

class MultiThreadedFor : public MultiThreaded {
public:
  /// Runs the loop over `itemCount` items. With a manager the items run on
  /// its workers (`threads` 0 = the default count) and the job's stop code is
  /// returned. Without one they run on the calling thread, whose
  /// floating-point control is set as on a worker and not restored; the
  /// job's own stop code is then not consulted.
  int run(ThreadManager *manager, int itemCount, int threads, ProgressCallback *progress,
          int reportProgress);

  /// The work loop of one worker; returns the stop code.
  int run(StopCode *stopCode, ProgressCounter *counter, int threadIndex, int threadCount) override;

  /// Does the work of one item. May store a non-zero stop code to stop all
  /// workers.
  virtual void processItem(int index, StopCode *stopCode, int threadIndex, int threadCount) = 0;

  std::atomic<int32_t> nextIndex{0};
  int32_t itemCount = 0;
};

} // namespace ZnUtils
