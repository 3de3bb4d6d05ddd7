#pragma once
// Abstract worker-thread pool: parallel jobs on several workers with the
// caller waiting, and single procedures started on one worker.

#include "znutils/core/MemoryTracker.h"
#include "znutils/core/MultiThreaded.h"
#include "znutils/core/ThreadProcedure.h"

namespace ZnUtils {

class ProgressCallback;

class ThreadManager {
public:
  virtual ~ThreadManager() = default;

  /// Ends every worker, waiting at most about 2000 ms in all. A worker still
  /// busy then is reported and left to finish alone, detached from the
  /// manager: no thread is ever killed, since it may hold a lock. `force`
  /// therefore changes nothing.
  virtual void terminateThreads(int force) = 0;
  /// Runs `job` on `threads` workers (0 = the default count) and waits.
  /// With a progress object: debug lines, progress reports when
  /// `reportProgress` is set, and its abort flag becomes the stop code.
  /// Returns the job's stop code.
  virtual int runMultiThreaded(int threads, MultiThreaded *job, ProgressCallback *progress,
                               int reportProgress) = 0;
  /// Index into the priority table (0 normal, 1 below normal, 2 idle) for
  /// workers configured afterwards.
  virtual void setPriority(int priority) = 0;
  /// Starts procedure->run(data) on a pooled worker whose thread index is
  /// `threadIndex`. 0 when started, -1 when no worker thread could be made.
  virtual int startThreadWithValue(ThreadProcedure *procedure, void *data, int threadIndex) = 0;
  /// startThreadWithValue with index 0.
  virtual int startThread(ThreadProcedure *procedure, void *data) = 0;
  /// Stack size in bytes of threads created afterwards (0 = system default).
  virtual void setOption(int stackSize) = 0;
  /// Thread index of the calling worker of this manager, -1 for any other
  /// thread.
  virtual int getCurrentThreadIndex() = 0;
  virtual MemoryTrackedDefaultImpl *getMemoryTracker() = 0;
};

/// Default worker count, computed once per process (thread-safe):
/// ZUNO_NUM_THREADS when positive, else the processors of all NUMA nodes
/// (unless ZUNO_USE_THREAD_AFFINITY is 0), else the system's processor count.
int getNumDefaultThreads();

} // namespace ZnUtils
