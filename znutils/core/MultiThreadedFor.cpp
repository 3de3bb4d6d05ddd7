/*
 * Hands out loop indices from a shared counter, either to a manager's workers or to the calling
 * thread, which then runs the same worker loop as worker 0 of 1.
 */
#include "znutils/core/MultiThreadedFor.h"

#include "znutils/core/ThreadManager.h"
#include "znutils/core/platform/ThreadPrimitives.h"

namespace ZnUtils {

int MultiThreadedFor::run(ThreadManager *manager, int count, int threads,
                          ProgressCallback *progress, int reportProgress) {
  itemCount = count;
  nextIndex.exchange(0);
  if (manager)
    return manager->runMultiThreaded(threads, this, progress, reportProgress);
  Platform::setWorkerFloatingPointControl();
  // A fresh zero code lets the loop start whatever an earlier job left in stopCode.
  StopCode localStop{0};
  ProgressCounter localCounter{0};
  return run(&localStop, &localCounter, 0, 1);
}

int MultiThreadedFor::run(StopCode *stop, ProgressCounter *counter, int threadIndex,
                          int threadCount) {
  while (stop->load(std::memory_order_relaxed) == 0) {
    // Each worker ends on one surplus index: without a stop, 2 workers over 3 items leave the
    // counter at 5.
    int i = nextIndex.fetch_add(1, std::memory_order_relaxed);
    // i < 0: the counter wrapped past the largest int; nothing is left.
    if (i >= itemCount)
      break;
    processItem(i, stop, threadIndex, threadCount);
    counter->fetch_add(1, std::memory_order_relaxed);
  }
  return stop->load(std::memory_order_relaxed);
}

} // namespace ZnUtils
