#pragma once
// The worker-thread pool. Each worker has its own command queue and wake-up
// event; threads are created on demand, reused for every job and procedure,
// and live until terminateThreads. Job workers are spread over the NUMA
// nodes of the machine when it has more than one.
//
// Environment, read at construction: ZUNO_USE_THREAD_AFFINITY=0 disables
// every placement service; ZUNO_USE_CPU_GROUPS=0 disables the group-wide
// ones (node masks of group 0 remain).

#include <cstdint>
#include <memory>
#include <vector>

#include "znutils/core/ProcessorNodes.h"
#include "znutils/core/ThreadManager.h"
#include "znutils/core/platform/ThreadPrimitives.h"

namespace ZnUtils {

struct ThreadData;
struct ThreadCompletion;

class WinThreadManager : public ThreadManager, public MemoryTrackedDefaultImpl {
public:
  /// A manager over this machine's topology.
  WinThreadManager();
  /// A manager over the services of `topology` (still filtered by the
  /// environment), for callers that describe another layout.
  explicit WinThreadManager(const Platform::ProcessorTopology &topology);
  ~WinThreadManager() override;
  WinThreadManager(const WinThreadManager &) = delete;
  WinThreadManager &operator=(const WinThreadManager &) = delete;

  /// Destroys a manager made by createWinThreadManager (null: nothing).
  static void deleteManager(WinThreadManager *manager);

  void terminateThreads(int force) override;
  int runMultiThreaded(int threads, MultiThreaded *job, ProgressCallback *progress,
                       int reportProgress) override;
  void setPriority(int priority) override { priority_ = priority; }
  int startThreadWithValue(ThreadProcedure *procedure, void *data, int threadIndex) override;
  int startThread(ThreadProcedure *procedure, void *data) override {
    return startThreadWithValue(procedure, data, 0);
  }
  void setOption(int stackSize) override { stackSize_ = stackSize; }
  int getCurrentThreadIndex() override;
  MemoryTrackedDefaultImpl *getMemoryTracker() override { return this; }

  /// Number of worker records (threads made so far and not terminated).
  int workerCount();
  /// The node table (built on the first job).
  const ProcessorNodes &processorNodes() const noexcept { return nodes_; }

private:
  friend struct ThreadData;

  ThreadData *acquireThreadData(ProgressCallback *progress);
  ThreadCompletion *acquireCompletion(int pending);
  void releaseCompletion(ThreadCompletion *completion);
  void configurePriority(ThreadData *worker);
  void placeWorker(ThreadData *worker, ProcessorNodes::Cursor &cursor);
  /// Hands part `index` of `count` to a worker, which is idle again once the
  /// part is done; false when no worker can take it, memory running out on
  /// the way included: the caller then runs the part itself.
  bool postPart(MultiThreaded *job, ProgressCounter *counter, ThreadCompletion *completion, int index,
                int count, ProcessorNodes::Cursor &cursor, ProgressCallback *progress);
  void waitForCompletion(ThreadCompletion *completion, MultiThreaded *job,
                         ProgressCallback *progress, const ProgressCounter *counters,
                         int counterCount);

  Platform::ProcessorTopology topology_; ///< services in use; null = not looked up
  ProcessorNodes nodes_;
  std::vector<ThreadData *> workers_;    ///< a slot may be null after termination
  std::vector<std::unique_ptr<ThreadCompletion>> completions_;
  Platform::CriticalSection poolLock_;   ///< guards workers_ and completions_
  int32_t priority_ = 0;
  int32_t stackSize_ = 0;
  Platform::TlsSlot tlsIndex_;           ///< each worker's ThreadData
};

/// A new manager with default settings, or null when it cannot be allocated.
/// Destroy it with WinThreadManager::deleteManager or delete.
WinThreadManager *createWinThreadManager();

} // namespace ZnUtils
