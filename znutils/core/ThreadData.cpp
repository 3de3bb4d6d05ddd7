#include "znutils/core/ThreadData.h"

#include <mutex>

#include "znutils/core/Console.h"
#include "znutils/core/WinThreadManager.h"

namespace ZnUtils {

void ThreadCompletion::arm(int32_t count) {
  std::lock_guard<Platform::CriticalSection> hold(lock);
  if (pending > 0)
    return;
  pending = count;
  doneEvent.reset();
}

void ThreadCompletion::finishOne() {
  std::lock_guard<Platform::CriticalSection> hold(lock);
  if (--pending == 0)
    doneEvent.set();
}

int32_t ThreadCompletion::pendingCount() {
  std::lock_guard<Platform::CriticalSection> hold(lock);
  return pending;
}

void ThreadData::post(int32_t command) {
  {
    std::lock_guard<Platform::CriticalSection> hold(queueLock);
    commands.push_back(command);
  }
  wakeEvent.set();
}

void ThreadData::release() {
  if (refCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
    delete this;
}

void ThreadData::disown() {
  std::lock_guard<Platform::CriticalSection> hold(ownerLock);
  manager = nullptr;
}

int32_t ThreadData::takeCommand() {
  for (;;) {
    {
      std::lock_guard<Platform::CriticalSection> hold(queueLock);
      if (!commands.empty()) {
        int32_t command = commands.front();
        commands.pop_front();
        return command;
      }
      // Reset under the lock: a later post sets the event again.
      wakeEvent.reset();
    }
    wakeEvent.wait();
  }
}

void ThreadData::applyThreadSettings(const char *name) {
  if (name)
    Platform::setCurrentThreadName(name);
  if (priority != appliedPriority && Platform::setCurrentThreadPriority(priority))
    appliedPriority = priority;
  Platform::setWorkerFloatingPointControl();
}

void ThreadData::runJobPart() {
  state.store(kStateBusy);
  ranJob = true;
  if (stopCode->load(std::memory_order_relaxed) == 0) {
    applyThreadSettings(job->getName());
    ProgressCounter local{0};
    job->run(stopCode, progressCounter ? progressCounter : &local, threadIndex, threadCount);
  }
  // The worker is free again as soon as its part is done, before the run
  // learns of it: a caller whose run ended finds it idle. Whoever takes it
  // now may fill the record, so the completion is held here.
  ThreadCompletion *done = completion;
  progressCounter = nullptr;
  completion = nullptr;
  state.store(kStateIdle);
  done->finishOne();
}

void ThreadData::runProcedure() {
  state.store(kStateBusy);
  applyThreadSettings(procedure->getName());
  procedure->run(procedureData);
  state.store(kStateIdle);
}

void ThreadData::terminate() {
  {
    std::lock_guard<Platform::CriticalSection> hold(ownerLock);
    if (manager && ranJob) {
      // Merging this worker's tags into the manager's: nothing is recorded
      // in this build, so the lists are only cleared.
      std::lock_guard<Platform::CriticalSection> tagHold(tagLock);
      tags.clear();
    }
  }
  debugPrint("[WinThreadManager] Terminating thread %i\n", threadIndex);
  state.store(kStateFinished);
  release();
  debugPrint("[WinThreadManager] Thread is terminating\n");
}

void ThreadData::workerMain(void *argument) {
  auto *self = static_cast<ThreadData *>(argument);
  // The thread's own reference was taken by the pool before the start.
  {
    std::lock_guard<Platform::CriticalSection> hold(self->ownerLock);
    if (self->manager)
      self->manager->tlsIndex_.set(self);
  }
  self->state.store(kStateTaken);
  for (;;) {
    switch (self->takeCommand()) {
    case kCommandRunJob: self->runJobPart(); break;
    case kCommandRunProcedure: self->runProcedure(); break;
    case kCommandTerminate: self->terminate(); return;
    default: break;
    }
  }
}

} // namespace ZnUtils
