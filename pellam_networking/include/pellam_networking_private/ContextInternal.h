#pragma once
// Private state of the networking context.

#include <atomic>
#include <cstdint>
#include <utility>
#include <vector>

#include "pellam_context.h"
#include "platform/Platform.h"

namespace Pellam::Networking {

struct NetworkingContext::Private {
  std::atomic<uint32_t> flags{0};
  int32_t opensslState = 0; ///< 0 not started, 1 started, -1 failed
  std::atomic<char *> resourceDir{nullptr};
  Platform::CriticalSection contextLock;
  TerminateHandler terminateHandler = nullptr;
  void *terminateData = nullptr;

  struct Cleanup {
    CleanupAction action;
    void *userData;
    Cleanup *next;
  };
  Cleanup *cleanupHead = nullptr;
  Cleanup *cleanupTail = nullptr;
  Platform::CriticalSection cleanupLock; ///< actions may be added from any thread

  HttpClientWorkerThread *workersHead = nullptr;
  HttpClientWorkerThread *workersTail = nullptr;
  std::atomic<DWORD> workersOwner{0}; ///< the lock word over all workers

  std::atomic<uint64_t> requestId{15};

  /// Waiters of the HTTP client pools (filled by the pools), in the order
  /// they began to wait.
  struct PoolWaiters {
    Platform::CriticalSection lock;
    std::vector<void *> waiters;
  };
  PoolWaiters *poolWaiters = nullptr;

  std::atomic<uint32_t> detach{0};

  Platform::CriticalSection serverLock;
  std::vector<std::pair<void *, ServerStopFn>> servers;

  void terminate(const char *message);
};

} // namespace Pellam::Networking
