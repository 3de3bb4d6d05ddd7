/*
 * Runs objects on OS threads that are kept and reused once an object's run() has returned. start()
 * takes an idle worker or makes a new one, posts it a command and waits until initialize() has
 * succeeded or failed; the worker then calls run() and puts itself back on the idle list. stop()
 * sets a flag, notifies the object and, if asked, waits for kFinished, which the worker sets last.
 * The cache's lock guards the worker lists and the record of a stopAll() under way, while each
 * object's state is a set of atomic flags.
 */
#include "pellam_threads.h"

#include <string>
#include <vector>

#include "pellam_debug.h"
#include "pellam_oneshotevent.h"
#include "platform/Platform.h"
#include "pellam_networking_private/SpinWait.h"

namespace Pellam {

static const char kPnSourceFile[] = "pellam_networking/threads";

namespace Detail {

/// A command posted to a worker, made on the poster's stack.
struct LltCommand {
  int kind = 0; ///< 1 run the object, 2 end the thread
  void *arg = nullptr;
  // The poster waits on this, so the command stays valid up to done.set(); after that the worker
  // must not touch it, as the poster's stack frame may be gone.
  OneShotEvent done;
  Err err;
};

enum ListId { kNone = 0, kStarting = 1, kRunningList = 2, kIdleList = 3 };

struct LltWorker {
  std::atomic<LongLivedThread *> object{nullptr};
  Platform::CriticalSection lock;
  std::atomic<LltCommand *> slot{nullptr};
  OneShotEvent wake;
  LltWorker *prev = nullptr;
  LltWorker *next = nullptr;
  ListId list = kNone;
  std::atomic<DWORD> threadId{kNoThread};
  Platform::OsThread thread;
  LltCacheRecord *cache = nullptr;
  std::string name;
  Platform::OsEvent started;

  static void procedure(void *self);
  void runObject(LltCommand *cmd);
  void post(LltCommand *cmd) {
    {
      Platform::CsLock guard(lock);
      slot.store(cmd);
      wake.set();
    }
    cmd->done.wait();
  }
};

struct StopAllRecord {
  std::vector<LongLivedThread *> table;
  Platform::OsEvent done;
};

struct LltList {
  LltWorker *head = nullptr;
  LltWorker *tail = nullptr;
  int count = 0;
};

struct LltCacheRecord {
  Platform::CriticalSection lock;
  LltList lists[4];
  StopAllRecord *stopAll = nullptr;
  std::atomic<int> stopAllCounter{0};

  void unlink(LltWorker *w) {
    if (w->list == kNone) return;
    LltList &l = lists[w->list];
    (w->prev ? w->prev->next : l.head) = w->next;
    (w->next ? w->next->prev : l.tail) = w->prev;
    w->prev = w->next = nullptr;
    --l.count;
    w->list = kNone;
  }
  // Moves the worker from whatever list it is in. The cache lock must be held, by the caller or by
  // a starter waiting for it. takeWorker() also uses the head, so the worker that became idle last
  // is reused first.
  void pushHead(ListId id, LltWorker *w) {
    unlink(w);
    LltList &l = lists[id];
    w->next = l.head;
    w->prev = nullptr;
    (l.head ? l.head->prev : l.tail) = w;
    l.head = w;
    ++l.count;
    w->list = id;
  }

  // Under the lock: an idle worker, or a new one with its OS thread.
  LltWorker *takeWorker() {
    if (LltWorker *w = lists[kIdleList].head) {
      pushHead(kStarting, w);
      return w;
    }
    auto *w = new LltWorker;
    w->cache = this;
    if (!Platform::startThread(w->thread, &LltWorker::procedure, w)) {
      delete w;
      return nullptr;
    }
    w->started.wait();
    pushHead(kStarting, w);
    return w;
  }

  void endWorker(LltWorker *w) {
    LltCommand cmd;
    cmd.kind = 2;
    w->post(&cmd);
    Platform::joinThread(w->thread);
    delete w;
  }
};

void LltWorker::procedure(void *self) {
  auto *w = static_cast<LltWorker *>(self);
  w->threadId.store(Platform::currentThreadId());
  w->started.set();
  LltCommand *endCommand = nullptr;
  for (;;) {
    w->wake.waitAndReset();
    LltCommand *cmd = w->slot.exchange(nullptr);
    if (!cmd) continue;
    if (cmd->kind == 2) {
      endCommand = cmd;
      break;
    }
    if (cmd->kind == 1) w->runObject(cmd);
  }
  w->threadId.store(kNoThread);
  endCommand->done.set();
}

void LltWorker::runObject(LltCommand *cmd) {
  LongLivedThread *obj = object.load();
  obj->threadId_.store(threadId.load());
  if (!obj->initialize(cmd->err, cmd->arg)) {
    // start() tells failure by the code alone, so a zero code would pass a failed initialize() off
    // as success.
    if (cmd->err.code == 0) PN_SET_ERROR(cmd->err, kErrNotInitialized, "initialize() returned unspecified error");
    obj->state_.fetch_or(LongLivedThread::kStopRequested);
    obj->threadId_.store(kNoThread);
    obj->worker_.store(nullptr);
    object.store(nullptr);
    obj->state_.fetch_or(LongLivedThread::kFinished);
    cmd->done.set();
    return;
  }
  // The starter holds the cache lock until our signal: the list move is
  // made under its protection.
  cache->pushHead(kRunningList, this);
  obj->state_.fetch_or(LongLivedThread::kRunning);
  cmd->done.set();

  obj->run();

  obj->state_.fetch_or(LongLivedThread::kStopRequested);
  obj->state_.fetch_and(~LongLivedThread::kRunning);
  Platform::CsLock guard(cache->lock);
  if (StopAllRecord *sa = cache->stopAll) {
    for (size_t i = 0; i < sa->table.size(); ++i) {
      if (sa->table[i] == obj) {
        // Order in the table does not matter: from {A, B, C}, A leaves by copying C over it and
        // dropping the end, giving {C, B}. The last object to leave releases stopAll().
        sa->table[i] = sa->table.back();
        sa->table.pop_back();
        if (sa->table.empty()) sa->done.set();
        break;
      }
    }
  }
  obj->threadId_.store(kNoThread);
  obj->worker_.store(nullptr);
  object.store(nullptr);
  if (list == kRunningList) cache->pushHead(kIdleList, this);
  // From here the owner may destroy the object.
  obj->state_.fetch_or(LongLivedThread::kFinished);
}

} // namespace Detail

using Detail::LltCacheRecord;
using Detail::LltWorker;

LongLivedThreadCache &LongLivedThread::defaultCache() {
  static LongLivedThreadCache cache;
  return cache;
}

LongLivedThread::LongLivedThread(LongLivedThreadCache *cache)
    : cache_(cache ? cache->record_ : defaultCache().record_) {}

// By now a derived class's members are gone, so one whose run() uses them has to stop and wait in
// its own destructor.
LongLivedThread::~LongLivedThread() { stop(true, nullptr); }

pmbool LongLivedThread::initialize(Err &, void *) { return true; }
void LongLivedThread::onStopRequest(const StopNotice &) {}

pmbool LongLivedThread::start(Err &err, void *arg) {
  if (err.code) return false;
  // The atomic fetch_or lets one caller do the start; a later one waits below until the object
  // runs, or fails once a stop is requested or the start is undone.
  const uint32_t before = state_.fetch_or(kStarted);
  if (before & kStarted) {
    for (int attempt = 1;;) {
      const uint32_t s = state_.load();
      if (!(s & kStarted) || (s & kStopRequested)) {
        PN_SET_ERROR(err, kErrSystem, nullptr);
        err.becomeReported();
        return false;
      }
      if (s & kRunning) return true;
      Networking::Detail::spinStep(attempt, 0);
    }
  }
  // Held until initialize() has returned on the worker, so initialize() must not start another
  // object of the same cache: it would wait for this lock while start() waits for it.
  Platform::CsLock guard(cache_->lock);
  LltWorker *w = cache_->takeWorker();
  if (!w) {
    state_.fetch_and(~kStarted);
    return PN_SET_ERROR(err, kErrSystem, nullptr);
  }
  worker_.store(w);
  w->object.store(this);
  Detail::LltCommand cmd;
  cmd.kind = 1;
  cmd.arg = arg;
  // Flags of an earlier run go first; a leftover kFinished would let stop(true) return while the
  // new run() is still going.
  state_.fetch_and(~(kStopRequested | kRunning | kFinished));
  w->post(&cmd);
  err = cmd.err;
  if (err.code) {
    worker_.store(nullptr);
    cache_->pushHead(Detail::kIdleList, w);
    state_.fetch_and(~(kStopRequested | kStarted | kFinished));
    return false;
  }
  return true;
}

void LongLivedThread::stop(pmbool wait, void *data) {
  // An object that stops itself from run() cannot wait for its own end, so the wait is skipped.
  const bool own = threadId_.load() == Platform::currentThreadId();
  const uint32_t before = state_.fetch_or(kStopRequested);
  if (!(before & kStarted)) return;
  if (!(before & kStopRequested)) {
    stopData_ = data;
    onStopRequest(StopNotice{threadId_.load(), data});
  }
  if (wait && !own) {
    for (int attempt = 1; !(state_.load() & kFinished);) Networking::Detail::spinStep(attempt, 0);
    // Cleared only after a wait: after stop(false), start() returns false until a stop(true) from
    // another thread has seen the end.
    state_.fetch_and(~kStarted);
  }
}

pmbool LongLivedThread::isThreadRunning(DWORD *threadId) {
  if (threadId) *threadId = kNoThread;
  if (!(state_.load() & kRunning)) return false;
  if (threadId) *threadId = threadId_.load();
  return true;
}

LongLivedThread::Priority LongLivedThread::getThreadPriority() const {
  const DWORD tid = threadId_.load();
  if (!worker_.load() || tid == kNoThread) return kNormal;
  switch (Platform::getThreadPriorityLevel(tid)) {
  case 2: return kIdle;
  case 1: return kBelowNormal;
  default: return kNormal;
  }
}

void LongLivedThread::setThreadPriority(Priority priority) {
  const DWORD tid = threadId_.load();
  if (!worker_.load() || tid == kNoThread) return;
  switch (priority) {
  case kIdle: Platform::setThreadPriorityLevel(tid, 2); break;
  case kBelowNormal: Platform::setThreadPriorityLevel(tid, 1); break;
  case kNormal: Platform::setThreadPriorityLevel(tid, 0); break;
  default: break;
  }
}

// Works from the object's own thread alone. The name stays with the worker, so a later object on
// it keeps that name until it sets another.
void LongLivedThread::setThreadName(const char *name) {
  LltWorker *w = worker_.load();
  if (!w || !name || !*name || threadId_.load() != Platform::currentThreadId()) return;
  if (w->name == name) return;
  w->name = name;
  Platform::setCurrentThreadName(name);
}

void LongLivedThread::releaseUnusedStandaloneThreads() { defaultCache().freeIdleThreads(); }

LongLivedThreadCache::LongLivedThreadCache() : record_(new LltCacheRecord) {}

LongLivedThreadCache::~LongLivedThreadCache() {
  // Stopped objects send their workers to the idle list, which is then emptied; the other order
  // would leave those threads with a freed record.
  stopAll(nullptr);
  freeIdleThreads();
  delete record_;
}

void LongLivedThreadCache::freeIdleThreads() {
  for (;;) {
    LltWorker *w;
    {
      Platform::CsLock guard(record_->lock);
      w = record_->lists[Detail::kIdleList].head;
      if (!w) return;
      // Unlinked under the lock so that no start() can take it, then ended outside the lock, which
      // is not held during the join.
      record_->unlink(w);
    }
    record_->endWorker(w);
  }
}

// Must not be called from a run() of this cache, which would wait for itself. A caller that finds
// another stopAll() under way waits for that one, and its data goes unused.
void LongLivedThreadCache::stopAll(void *data) {
  if (record_->stopAllCounter.fetch_add(1) != 0) {
    record_->stopAllCounter.fetch_sub(1);
    for (int attempt = 1; record_->stopAllCounter.load() != 0;) Networking::Detail::spinStep(attempt, 0);
    return;
  }
  Detail::StopAllRecord sa;
  record_->lock.enter();
  record_->stopAll = &sa;
  for (LltWorker *w = record_->lists[Detail::kRunningList].head; w; w = w->next) {
    if (LongLivedThread *obj = w->object.load()) sa.table.push_back(obj);
  }
  if (!sa.table.empty()) {
    const std::vector<LongLivedThread *> objects = sa.table;
    // Waiting here would deadlock, as the workers need this lock to finish. The lock also keeps
    // the objects from finishing during the loop, since kFinished is set under it and an owner in
    // stop(true) waits for that.
    for (LongLivedThread *obj : objects) obj->stop(false, data);
    record_->lock.leave();
    sa.done.wait();
    // The last worker signals while it still holds the lock, so entering again waits until it is
    // in the idle list and its object is finished.
    record_->lock.enter();
  }
  record_->stopAll = nullptr;
  record_->lock.leave();
  record_->stopAllCounter.fetch_sub(1);
}

int LongLivedThreadCache::idleCount() const {
  Platform::CsLock guard(record_->lock);
  return record_->lists[Detail::kIdleList].count;
}

int LongLivedThreadCache::runningCount() const {
  Platform::CsLock guard(record_->lock);
  return record_->lists[Detail::kRunningList].count;
}

} // namespace Pellam
