#pragma once
// Long-lived threads: a LongLivedThread object does not own an OS thread;
// start borrows one from a LongLivedThreadCache, runs initialize and run on
// it, and when run returns the OS thread goes back to the cache and waits
// for the next object. Objects made without a cache use the process-wide
// default cache, which the networking context empties at shut-down.
//
// Contract: an object must not be destroyed while its run executes on
// another thread unless a waiting stop has returned; classes whose run uses
// their own members call stop(true, ...) in their own destructor.

#include <atomic>
#include <cstdint>

#include "pellam_err.h"

namespace Pellam {

class LongLivedThreadCache;

namespace Detail {
struct LltWorker;
struct LltCacheRecord;
} // namespace Detail

class PELLAM_API LongLivedThread {
public:
  enum Priority : int32_t { kIdle = 1, kBelowNormal = 2, kNormal = 3 };
  /// State word bits.
  enum : uint32_t { kStopRequested = 1, kStarted = 2, kRunning = 4, kFinished = 8 };
  struct StopNotice {
    DWORD threadId;
    void *data;
  };

  virtual ~LongLivedThread();
  LongLivedThread(const LongLivedThread &) = delete;
  LongLivedThread &operator=(const LongLivedThread &) = delete;

  /// Borrows a thread and runs initialize (waited for) and run on it. True
  /// at once when the object already runs.
  pmbool start(Err &err, void *arg);
  /// Asks the object to stop (onStopRequest once) and, with wait, waits for
  /// run to return. A call from the object's own thread never waits.
  void stop(pmbool wait, void *data);
  pmbool isThreadRunning(DWORD *threadId);
  Priority getThreadPriority() const;
  void setThreadPriority(Priority priority);
  /// Names the OS thread; only on the object's own thread.
  void setThreadName(const char *name);
  uint32_t getStateWord() const { return state_.load(); }
  /// OS thread id of the thread running the object (kNoThread when none).
  DWORD getThreadId() const { return threadId_.load(); }
  /// Frees the idle threads of the default cache.
  static void releaseUnusedStandaloneThreads();
  static LongLivedThreadCache &defaultCache();

protected:
  explicit LongLivedThread(LongLivedThreadCache *cache);
  virtual void run() = 0;
  virtual pmbool initialize(Err &err, void *arg);
  virtual void onStopRequest(const StopNotice &notice);

private:
  friend struct Detail::LltWorker;
  friend class LongLivedThreadCache;
  std::atomic<DWORD> threadId_{kNoThread};
  std::atomic<uint32_t> state_{0};
  void *stopData_ = nullptr;
  Detail::LltCacheRecord *cache_;
  std::atomic<Detail::LltWorker *> worker_{nullptr};
};

class PELLAM_API LongLivedThreadCache {
public:
  LongLivedThreadCache();
  ~LongLivedThreadCache();
  LongLivedThreadCache(const LongLivedThreadCache &) = delete;
  LongLivedThreadCache &operator=(const LongLivedThreadCache &) = delete;

  /// Ends and frees every idle worker thread.
  void freeIdleThreads();
  /// Stops every running object (stop without waiting, with data) and waits
  /// until all their run operations have returned.
  void stopAll(void *data);
  /// Numbers of idle and running worker threads.
  int idleCount() const;
  int runningCount() const;

private:
  friend class LongLivedThread;
  friend struct Detail::LltWorker;
  Detail::LltCacheRecord *record_;
};

} // namespace Pellam
