#pragma once
// Private to the worker pool: one record per worker thread, its command
// queue, and the completion record of a job run.

#include <atomic>
#include <cstdint>
#include <deque>

#include "znutils/core/MemoryTracker.h"
#include "znutils/core/MultiThreaded.h"
#include "znutils/core/ThreadProcedure.h"
#include "znutils/core/platform/ThreadPrimitives.h"

namespace ZnUtils {

class WinThreadManager;

/// Commands a worker takes from its queue.
enum ThreadCommand : int32_t {
  kCommandRunJob = 0x1000,
  kCommandTerminate = 0x1001,
  kCommandRunProcedure = 0x1002,
};

/// Worker states, changed atomically.
enum ThreadState : int32_t {
  kStateIdle = 0,     ///< free for reuse
  kStateBusy = 1,     ///< running a job part or a procedure
  kStateFinished = 2, ///< the thread has ended its loop
  kStateTaken = 3,    ///< handed out (a job worker until its run ends), or waiting
  kStateStarting = 4, ///< created, not yet running
};

/// One job run: the workers still running and the event set when the last
/// one is done. `pending` and the event change only under `lock`, so a
/// record is never signalled after it has been handed to the next run.
struct ThreadCompletion {
  int32_t pending = 0;
  Platform::Event doneEvent{true, false};
  Platform::CriticalSection lock{2000};
  int32_t inUse = 0;

  /// Arms the record for `count` workers unless workers are still pending.
  void arm(int32_t count);
  /// One worker is done.
  void finishOne();
  int32_t pendingCount();
};

/// One worker thread. The configuring thread writes the work fields before
/// posting a command and the worker reads them after taking it; the queue
/// lock orders the two. Freed when `refCount` (the pool's slot plus the
/// running thread) drops to 0.
struct alignas(128) ThreadData {
  explicit ThreadData(WinThreadManager *owner) : manager(owner) {}
  ThreadData(const ThreadData &) = delete;
  ThreadData &operator=(const ThreadData &) = delete;

  /// Thread function; `argument` is the record.
  static void workerMain(void *argument);
  void post(int32_t command);
  /// Drops one reference; the last one frees the record.
  void release();
  /// Detaches the record from its manager; a thread still running then
  /// never touches the manager again.
  void disown();

  Platform::CriticalSection tagLock{2000};
  MemoryTagList tags;
  void *memoryTag = nullptr;
  MultiThreaded *job = nullptr;
  StopCode *stopCode = nullptr;
  ProgressCounter *progressCounter = nullptr;
  int32_t threadIndex = 0;
  std::atomic<int32_t> state{kStateStarting};
  Platform::ThreadHandle thread;
  ThreadCompletion *completion = nullptr;
  int32_t threadCount = 0;
  /// Priority class wanted for the next command, and the one in effect.
  int32_t priority = 0;
  int32_t appliedPriority = 0;
  /// Owner; null once the pool has abandoned the record. Guarded by
  /// `ownerLock` while the worker uses it.
  WinThreadManager *manager;
  Platform::CriticalSection ownerLock;
  ThreadProcedure *procedure = nullptr;
  void *procedureData = nullptr;
  bool ranJob = false;

  std::deque<int32_t> commands; ///< guarded by queueLock
  Platform::Event wakeEvent{false, false};
  Platform::CriticalSection queueLock{2000};
  std::atomic<int32_t> refCount{1};

private:
  int32_t takeCommand();
  void runJobPart();
  void runProcedure();
  void applyThreadSettings(const char *name);
  void terminate();
};

} // namespace ZnUtils
