#pragma once
// The transport's worker threads: one per listener and connection job. A
// pool joins every thread it started before it is destroyed, so no job
// outlives the manager that owns the pool.

#include <cstdint>
#include <list>
#include <mutex>
#include <thread>

#include "znutils/core/ThreadProcedure.h"

namespace Farmlink::Platform {

class WorkerPool {
public:
  WorkerPool() = default;
  ~WorkerPool();
  WorkerPool(const WorkerPool &) = delete;
  WorkerPool &operator=(const WorkerPool &) = delete;

  /// Runs procedure->run(data) on a new worker. 0 when started.
  int startThread(ZnUtils::ThreadProcedure *procedure, void *data);
  /// Jobs started and not yet finished.
  int running();
  /// Waits for every job (the caller made them end).
  void joinAll();

private:
  struct Worker {
    std::thread thread;
    bool done = false;
  };
  void reapFinished();

  std::mutex lock_;
  std::list<Worker> workers_;
};

} // namespace Farmlink::Platform
