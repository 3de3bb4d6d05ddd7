/*
 * Keeps one list entry per thread; a finishing job marks its entry done, and the next startThread
 * joins and erases it. The list and the done flags are guarded by lock_.
 */
#include "plugins/farmlink/platform/WorkerPool.h"

#include <system_error>
#include <vector>

namespace Farmlink::Platform {

WorkerPool::~WorkerPool() { joinAll(); }

int WorkerPool::startThread(ZnUtils::ThreadProcedure *procedure, void *data) {
  if (!procedure)
    return -1;
  std::lock_guard<std::mutex> guard(lock_);
  reapFinished();
  workers_.emplace_back();
  Worker *w = &workers_.back();
  try {
    // The thread keeps a pointer to its entry, which stays valid because list nodes don't move,
    // even when spliced.
    w->thread = std::thread([this, w, procedure, data] {
      procedure->run(data);
      std::lock_guard<std::mutex> g(lock_);
      w->done = true;
    });
  } catch (const std::system_error &) {
    workers_.pop_back();
    return -1;
  }
  return 0;
}

int WorkerPool::running() {
  std::lock_guard<std::mutex> guard(lock_);
  int n = 0;
  for (const Worker &w : workers_)
    n += w.done ? 0 : 1;
  return n;
}

void WorkerPool::reapFinished() {
  for (auto it = workers_.begin(); it != workers_.end();) {
    if (it->done) {
      if (it->thread.joinable())
        it->thread.join();
      it = workers_.erase(it);
    } else {
      ++it;
    }
  }
}

void WorkerPool::joinAll() {
  // Joining happens outside lock_, since each finishing job needs that lock to set done.
  std::list<Worker> all;
  {
    std::lock_guard<std::mutex> guard(lock_);
    all.splice(all.end(), workers_);
  }
  for (Worker &w : all)
    if (w.thread.joinable())
      w.thread.join();
}

} // namespace Farmlink::Platform
