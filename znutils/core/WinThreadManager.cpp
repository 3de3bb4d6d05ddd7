/*
 * Runs jobs and single procedures on a pool of reusable worker threads. A job is split into n
 * parts; each is posted to an idle or new worker, or run on the calling thread when no worker can
 * take it, and the caller then waits until the shared completion has nothing pending. An idle
 * worker is claimed by an atomic exchange, so two callers cannot take the same one. The pool lock
 * covers the worker and completion lists and the building of the node table, but not the running
 * of parts. Shutdown empties the pool, posts a terminate command to each worker and waits for a
 * limited time.
 */
#include "znutils/core/WinThreadManager.h"

#include <cstdio>
#include <memory>
#include <mutex>
#include <new>

#include "znutils/core/Console.h"
#include "znutils/core/DefaultThreadCount.h"
#include "znutils/core/ProgressCallback.h"
#include "znutils/core/ThreadData.h"
#include "znutils/core/Timer.h"

namespace ZnUtils {

namespace {

constexpr int kDebugLevel = 30000;
constexpr uint32_t kPollIntervalMs = 200;
constexpr uint64_t kTerminateWaitMs = 2000;

// Placement services are used only as far as the environment allows.
Platform::ProcessorTopology filterByEnvironment(const Platform::ProcessorTopology &available) {
  // Four services are cleared first and given back in two steps, so each early return leaves out
  // exactly the ones not yet restored.
  Platform::ProcessorTopology used = available;
  used.numaHighestNodeNumber = nullptr;
  used.numaNodeProcessorMask = nullptr;
  used.numaNodeRecords = nullptr;
  used.setThreadGroupAffinity = nullptr;

  const char *affinity = Platform::getEnvironment("ZUNO_USE_THREAD_AFFINITY");
  if (affinity && environmentInteger(affinity) == 0)
    return used;
  used.numaHighestNodeNumber = available.numaHighestNodeNumber;
  used.numaNodeProcessorMask = available.numaNodeProcessorMask;

  const char *groups = Platform::getEnvironment("ZUNO_USE_CPU_GROUPS");
  int value = 0;
  // With %i both 0 and 0x0 switch the group services off; an unset variable or text that is not a
  // number leaves them on.
  if (groups && std::sscanf(groups, "%i", &value) == 1 && value == 0)
    return used;
  used.numaNodeRecords = available.numaNodeRecords;
  used.setThreadGroupAffinity = available.setThreadGroupAffinity;
  return used;
}

// A part that no worker thread could take runs on the calling thread, with
// the worker's floating-point control for its duration.
void runPartHere(MultiThreaded *job, ProgressCounter *counter, int index, int count) {
  uint32_t saved = Platform::getFloatingPointControl();
  Platform::setWorkerFloatingPointControl();
  // Gives the job a counter to write to when progress is not reported; its value is dropped.
  ProgressCounter local{0};
  if (job->stopCode.load(std::memory_order_relaxed) == 0)
    job->run(&job->stopCode, counter ? counter : &local, index, count);
  Platform::setFloatingPointControl(saved);
}

} // namespace

WinThreadManager::WinThreadManager() : WinThreadManager(Platform::systemTopology()) {}

WinThreadManager::WinThreadManager(const Platform::ProcessorTopology &topology)
    : topology_(filterByEnvironment(topology)) {
  debugPrint("[WinThreadManager] Constructor.\n");
}

WinThreadManager::~WinThreadManager() {
  debugPrint("[WinThreadManager] Destructor.\n");
  stopTracking();
  terminateThreads(0);
}

void WinThreadManager::deleteManager(WinThreadManager *manager) { delete manager; }

WinThreadManager *createWinThreadManager() { return new WinThreadManager(); }

int WinThreadManager::workerCount() {
  std::lock_guard<Platform::CriticalSection> hold(poolLock_);
  int n = 0;
  for (ThreadData *worker : workers_)
    n += worker != nullptr;
  return n;
}

// Returns a worker claimed for the caller: an idle one if there is one, otherwise a new thread.
// Null means that the record could not be allocated or the thread did not start.
ThreadData *WinThreadManager::acquireThreadData(ProgressCallback *progress) {
  ThreadData *worker = nullptr;
  {
    std::lock_guard<Platform::CriticalSection> hold(poolLock_);
    for (ThreadData *candidate : workers_) {
      int32_t idle = kStateIdle;
      if (candidate && candidate->state.compare_exchange_strong(idle, kStateTaken))
        return candidate;
    }
    // With the room reserved, push_back below cannot throw and leave a running thread that no slot
    // refers to.
    workers_.reserve(workers_.size() + 1); // the slot exists before the thread does
    worker = new (std::nothrow) ThreadData(this);
    if (!worker)
      return nullptr;
    // Set before the start, because the new thread runs concurrently from then on.
    worker->refCount.store(2); // the pool's slot and the thread about to run
    size_t stack = stackSize_ > 0 ? static_cast<size_t>(stackSize_) : 0;
    if (!worker->thread.start(&ThreadData::workerMain, worker, stack)) {
      delete worker;
      return nullptr;
    }
    workers_.push_back(worker);
  }
  // This wait happens after the pool lock is released, so other callers can still get workers
  // while the messages are dispatched.
  if (progress && progress->wantsMessagePump()) {
    while (worker->state.load() == kStateStarting) {
      progress->pumpMessages();
      Platform::sleepMs(1);
    }
  }
  return worker;
}

ThreadCompletion *WinThreadManager::acquireCompletion(int pending) {
  ThreadCompletion *completion = nullptr;
  {
    std::lock_guard<Platform::CriticalSection> hold(poolLock_);
    for (auto &candidate : completions_)
      if (candidate->inUse == 0) {
        completion = candidate.get();
        break;
      }
    if (!completion) {
      // A new completion is made only when all others are in use, so jobs reuse them. Each is
      // allocated separately, so its address stays valid when the vector grows.
      completions_.push_back(std::make_unique<ThreadCompletion>());
      completion = completions_.back().get();
    }
    completion->inUse = 1;
  }
  // Arming needs no lock: inUse is already 1, which keeps other callers away from this completion.
  completion->arm(pending);
  return completion;
}

void WinThreadManager::releaseCompletion(ThreadCompletion *completion) {
  std::lock_guard<Platform::CriticalSection> hold(poolLock_);
  completion->inUse = 0;
}

void WinThreadManager::configurePriority(ThreadData *worker) {
  worker->priority = priority_;
}

void WinThreadManager::placeWorker(ThreadData *worker, ProcessorNodes::Cursor &cursor) {
  if (!nodes_.placementEnabled())
    return;
  // The cursor is shared by all parts of one job, so the placement of one part can depend on the
  // parts before it.
  const ProcessorNodes::Entry &entry = nodes_.place(cursor);
  if (topology_.setThreadGroupAffinity)
    topology_.setThreadGroupAffinity(&worker->thread, entry.group, entry.mask);
  else if (topology_.setThreadAffinityMask)
    topology_.setThreadAffinityMask(&worker->thread, entry.mask);
}

int WinThreadManager::runMultiThreaded(int threads, MultiThreaded *job, ProgressCallback *progress,
                                       int reportProgress) {
  int n = threads > 0 ? threads : getNumDefaultThreads();
  job->itemsDone.store(0);
  job->stopCode.store(0);
  if (progress) {
    progress->print(kDebugLevel, "Setting up %i thread(s)\n", n);
    progress->indent();
  }
  {
    // Built once under the lock, since two first jobs may arrive at the same time.
    std::lock_guard<Platform::CriticalSection> hold(poolLock_);
    if (!nodes_.built())
      nodes_.build(topology_);
  }
  std::unique_ptr<ProgressCounter[]> counters;
  // Allocated before a completion is taken, so an exception here leaves none marked as in use.
  if (reportProgress && progress)
    counters.reset(new ProgressCounter[n]()); // all 0

  // Armed with the full count before the first post; otherwise a quick worker could bring it to 0
  // while parts are still being handed out.
  ThreadCompletion *completion = acquireCompletion(n);
  ProcessorNodes::Cursor cursor;
  for (int i = 0; i < n; ++i) {
    ProgressCounter *counter = counters ? &counters[i] : nullptr;
    // Every part runs exactly once, and nothing may leave this function
    // while workers still run the job.
    if (!postPart(job, counter, completion, i, n, cursor, progress)) {
      runPartHere(job, counter, i, n);
      // No worker will report this part, so it is counted here. With 4 parts and 3 posted, the
      // wait would otherwise never reach 0.
      completion->finishOne();
    }
  }

  // Workers may use the counters and the completion until this returns, so neither can be released
  // earlier.
  waitForCompletion(completion, job, progress, counters.get(), counters ? n : 0);
  releaseCompletion(completion);
  if (progress) {
    progress->unindent();
    progress->print(kDebugLevel, "Threads completed\n");
    if (progress->wantsMessagePump())
      progress->pumpMessages();
  }
  return job->stopCode.load();
}

bool WinThreadManager::postPart(MultiThreaded *job, ProgressCounter *counter, ThreadCompletion *completion,
                                int index, int count, ProcessorNodes::Cursor &cursor,
                                ProgressCallback *progress) {
  ThreadData *worker = nullptr;
  try {
    worker = acquireThreadData(progress);
    if (!worker)
      return false;
    worker->job = job;
    worker->stopCode = &job->stopCode;
    worker->progressCounter = counter;
    worker->completion = completion;
    worker->threadCount = count;
    worker->threadIndex = index;
    // Cleared because a reused worker may have run a procedure before, and terminateThreads looks
    // at the procedure first when it names a thread.
    worker->procedure = nullptr;
    worker->procedureData = nullptr;
    configurePriority(worker);
    placeWorker(worker, cursor);
    // Comes last, as the worker may read the fields above as soon as the command is posted.
    worker->post(kCommandRunJob);
    return true;
  } catch (const std::bad_alloc &) {
    // Nothing was posted: the worker is free for another part.
    if (worker)
      worker->state.store(kStateIdle);
    return false;
  }
}

void WinThreadManager::waitForCompletion(ThreadCompletion *completion, MultiThreaded *job,
                                         ProgressCallback *progress,
                                         const ProgressCounter *counters, int counterCount) {
  // Waits in slices of 200 ms. Each timeout serves the message pump, the progress display and the
  // abort check, so an abort can take about that long to be noticed.
  while (completion->pendingCount() > 0) {
    if (completion->doneEvent.wait(kPollIntervalMs))
      continue; // pending is read again: it is 0 now
    if (!progress)
      continue;
    if (progress->wantsMessagePump())
      progress->pumpMessages();
    if (counters) {
      // The total joins the job's own count with the counters of the parts: 10 in itemsDone plus
      // counters of 3 and 4 reports 17.
      int64_t done = job->itemsDone.load(std::memory_order_relaxed);
      for (int i = 0; i < counterCount; ++i)
        done += counters[i].load(std::memory_order_relaxed);
      progress->setProgress(static_cast<int>(done));
    }
    // An abort only sets the stop code, which runMultiThreaded later returns. The loop still goes
    // on until nothing is pending, since workers may be using the job.
    if (int aborted = progress->isAborted())
      job->stopCode.store(aborted);
  }
}

// Returns 0 once the procedure is posted, not when it has finished, and -1 when no worker is
// available. There is no completion to wait on.
int WinThreadManager::startThreadWithValue(ThreadProcedure *procedure, void *data,
                                           int threadIndex) {
  ThreadData *worker = acquireThreadData(nullptr);
  if (!worker)
    return -1;
  worker->procedure = procedure;
  worker->procedureData = data;
  worker->threadCount = 1;
  worker->threadIndex = threadIndex;
  worker->job = nullptr;
  worker->stopCode = nullptr;
  worker->progressCounter = nullptr;
  worker->completion = nullptr;
  configurePriority(worker);
  // Procedures are not spread over nodes. A reused worker may still carry the affinity placeWorker
  // gave it for an earlier part, so it is set anew here.
  worker->thread.setProcessAffinity();
  worker->post(kCommandRunProcedure);
  return 0;
}

int WinThreadManager::getCurrentThreadIndex() {
  auto *worker = static_cast<ThreadData *>(tlsIndex_.get());
  if (!worker)
    return -1;
  // The lock covers both reads, so the index belongs to the same moment as the manager check.
  std::lock_guard<Platform::CriticalSection> hold(worker->ownerLock);
  return worker->manager == this ? worker->threadIndex : -1;
}

void WinThreadManager::terminateThreads(int force) {
  // `force` asked to kill workers that outlive the wait; a killed thread may
  // hold a lock or half-changed data, so such workers are left to finish on
  // their own instead. On this platform there are no window messages to
  // dispatch while waiting, so force changes nothing else either.
  (void)force;
  Timer timer;
  timer.start();
  std::vector<ThreadData *> records;
  {
    std::lock_guard<Platform::CriticalSection> hold(poolLock_);
    // Swapping leaves the pool empty and lets the long wait below run without the lock.
    records.swap(workers_);
  }
  debugPrint("[WinThreadManager] Terminating %i threads\n", static_cast<int>(records.size()));
  // Every worker gets its command before the first wait, so they can finish side by side.
  for (ThreadData *worker : records)
    if (worker)
      worker->post(kCommandTerminate);

  // One time limit serves all workers together: if the first takes 1500 ms, the others share the
  // remaining 500 ms.
  uint64_t t0 = Platform::tickCountMs();
  for (size_t index = 0; index < records.size(); ++index) {
    ThreadData *worker = records[index];
    if (!worker)
      continue;
    bool reported = false;
    while (worker->state.load() != kStateFinished &&
           Platform::tickCountMs() - t0 < kTerminateWaitMs) {
      if (!reported) {
        debugPrint("[WinThreadManager] Waiting for thread (index %d) to finish...\n",
                   static_cast<int>(index));
        reported = true;
      }
      Platform::sleepMs(1);
    }
    // Read again, because the loop above also ends on a timeout.
    if (worker->state.load() == kStateFinished) {
      worker->thread.join();
    } else {
      const char *name = nullptr;
      if (worker->procedure)
        name = worker->procedure->getName();
      else if (worker->job)
        name = worker->job->getName();
      if (name)
        debugPrint("[WinThreadManager] Thread (index %d) with name \"%s\" did not terminate for "
                   "the timeout interval.\n",
                   static_cast<int>(index), name);
      else
        debugPrint("[WinThreadManager] Thread (index %d) did not terminate for the timeout "
                   "interval.\n",
                   static_cast<int>(index));
      worker->disown();
      worker->thread.detach();
    }
    // Drops the pool's reference only. The thread has its own, so the record of a detached worker
    // can outlive the pool.
    worker->release();
  }
  {
    std::lock_guard<Platform::CriticalSection> hold(poolLock_);
    completions_.clear();
  }
  debugPrint("[WinThreadManager] All threads terminated for %.3f sec\n",
             static_cast<double>(timer.elapsed(Timer::kMicroseconds)) * 1e-6);
}

} // namespace ZnUtils
