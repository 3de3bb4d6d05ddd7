// HTTP client worker threads, the pool kept by the networking context, and
// TimeoutEvent, whose timers run on those workers.
#include <cinttypes>
#include <cstdio>
#include <vector>

#include <event2/event.h>

#include "pellam_debug.h"
#include "pellam_networking_private/ClientWorker.h"
#include "pellam_networking_private/ContextInternal.h"
#include "pellam_networking_private/WorkEvents.h"
#include "pellam_networking_private/SpinWait.h"

namespace Pellam::Networking {

static const char kPnSourceFile[] = "pellam_networking/http_client";

namespace {

NetworkingContext::Private &ctx() { return *NetworkingContext::instance().internals(); }

// Runs on the worker's event loop. The callback asks for another round by setting again to a delay
// in milliseconds; left at 0, the timer counts as elapsed. A callback re-arms its own event this
// way and not through setTimeout(), which would wait for the busy bit held here.
void timerFired(evutil_socket_t, short, void *arg) {
  auto *task = static_cast<TimeoutEvent::Task *>(arg);
  task->enterBusy();
  // Read only after enterBusy(): the owner's destructor clears it between ownerEnter() and the end
  // of its hold, so a non-null owner stays alive until leaveBusy().
  TimeoutEvent *owner = task->owner.load();
  unsigned again = 0;
  if (owner && task->callback) {
    task->callback(owner, again, task->userData);
  }
  if (again) {
    task->arm(again);
  } else {
    task->state.fetch_or(TimeoutEvent::Task::kElapsed);
  }
  task->leaveBusy();
}

} // namespace

// --- TimeoutEvent::Task ---

void TimeoutEvent::Task::enterBusy() {
  // The worker's side of the handshake with the owner. The exchange fails if kClosing appears
  // after the load, so the worker cannot slip in behind the owner. kBusy itself is not tested,
  // because these callers all run on the one worker thread.
  for (int attempt = 1;;) {
    uint32_t s = state.load();
    if (!(s & kClosing) && state.compare_exchange_weak(s, s | kBusy)) return;
    Detail::spinStep(attempt, 0);
  }
}

// The owner's side. kClosing goes up first to keep the worker out, and then a worker already
// inside is waited for. The result is the worker that the task is attached to, or null if there is
// none. Unless the caller deletes the task, it must call ownerLeave() afterwards, or the worker
// spins in enterBusy().
HttpClientWorkerThread *TimeoutEvent::Task::ownerEnter() {
  state.fetch_or(kClosing);
  for (int attempt = 1; state.load() & kBusy;) Detail::spinStep(attempt, 0);
  return (state.load() & kAttached) ? worker.load() : nullptr;
}

// Does nothing before the task has an event base. The timer is created at the first call and
// reused, and a delay of 0 cancels a pending one.
void TimeoutEvent::Task::arm(unsigned ms) {
  if (!base) return;
  if (!timer) timer = event_new(base, -1, 0, timerFired, this);
  if (!timer) return;
  if (ms == 0) {
    event_del(timer);
    return;
  }
  // 1500 ms become 1 second and 500,000 microseconds. Adding a timer that is already pending
  // replaces its deadline.
  const timeval tv{static_cast<time_t>(ms / 1000), static_cast<suseconds_t>((ms % 1000) * 1000)};
  event_add(timer, &tv);
}

// The timer has to be freed while its event base still exists. With kAttached cleared,
// ownerEnter() returns null from now on, and the owner frees the task itself.
void TimeoutEvent::Task::workerGone() {
  if (timer) {
    event_free(timer);
    timer = nullptr;
  }
  base = nullptr;
  worker.store(nullptr);
  state.fetch_and(~kAttached);
}

TimeoutEvent::Task::~Task() {
  if (timer) event_free(timer);
}

// --- HttpClientWorkerThread ---

HttpClientWorkerThread::HttpClientWorkerThread() : LongLivedThread(nullptr) {}

HttpClientWorkerThread::~HttpClientWorkerThread() {
  stop(true, nullptr);
  waitUntilReleased();
}

// Takes this worker's lock but gives it back while another thread is claiming the whole pool, so
// that lockAllClientWorkers() can get through. The claiming thread itself may enter.
void HttpClientWorkerThread::lock() {
  const DWORD me = Platform::currentThreadId();
  for (int round = 1;; ++round) {
    cs_.enter();
    const DWORD owner = ctx().workersOwner.load();
    if (owner == 0 || owner == me) return;
    cs_.leave();
    // Rounds 1 to 9 only pause the processor and 10 to 13 sleep 1 ms. After that the sleep grows
    // by a millisecond a round: round 20 sleeps 7 ms, and from round 53 on it stays at 40 ms.
    if (round < 10) {
      Platform::cpuPause();
    } else if (round <= 13) {
      Platform::sleepMs(1);
    } else {
      Platform::sleepMs(static_cast<unsigned>(std::min(round - 13, 40)));
    }
  }
}

bool HttpClientWorkerThread::postCommand(ClientWorkerCommand *command) {
  if (!queueCommand(command)) return false;
  wakeAndRelease();
  return true;
}

// On false the command was not taken and still belongs to the caller. On true the caller owes a
// wakeAndRelease().
bool HttpClientWorkerThread::queueCommand(ClientWorkerCommand *command) {
  lock();
  // run() clears running_ under this same lock and empties the queue afterwards, so a command
  // accepted here is still handled.
  if (!running_.load() || stopEvent_) {
    unlock();
    return false;
  }
  queueCommandLocked(command);
  unlock();
  return true;
}

// The caller must hold the worker's lock. The hold taken at the end keeps the worker from being
// deleted between queueing and waking.
void HttpClientWorkerThread::queueCommandLocked(ClientWorkerCommand *command) {
  command->next = nullptr;
  if (queueTail_) {
    queueTail_->next = command;
  } else {
    queueHead_ = command;
  }
  queueTail_ = command;
  hold();
}

namespace {
void processQueueLater(void *worker) { static_cast<HttpClientWorkerThread *>(worker)->notificationReceived(EventLoopEngine::kCmdFirstOwn, 0, 0); }
} // namespace

void HttpClientWorkerThread::wakeAndRelease() {
  if (getThreadId() == Platform::currentThreadId()) {
    // Posted on the worker itself (a callback letting go of a timeout
    // event): a full channel would wait for the very thread that drains it.
    if (!deferOnLoop(base_, processQueueLater, this)) engine_.sendNotify(EventLoopEngine::kCmdFirstOwn, 0, 0);
    // The hold is given back as the last step, since waitUntilReleased() may let another thread
    // delete this worker right after.
    release();
    return;
  }
  // The wake-up is never given up while the channel is open: the command
  // is queued and nothing else may come to wake the worker for it. A
  // closed channel means the worker has left its loop, and it completes
  // what is queued before it closes the channel.
  engine_.sendNotifyUntilSent(EventLoopEngine::kCmdFirstOwn, 0, 0);
  release();
}

void HttpClientWorkerThread::waitUntilReleased() {
  for (int attempt = 1; holds_.load() > 0;) Detail::spinStep(attempt, 20);
}

// A timeout task weighs 2: three tasks and a clientLoad of 1 make 7.
int HttpClientWorkerThread::load() const { return 2 * taskCount_ + clientLoad.load(); }

void HttpClientWorkerThread::attachClient(HttpClientWorkerBareTask *client) {
  lock();
  client->prev = nullptr;
  client->next = clients_;
  if (clients_) clients_->prev = client;
  clients_ = client;
  unlock();
}

void HttpClientWorkerThread::detachClient(HttpClientWorkerBareTask *client) {
  lock();
  // The list is searched first, so a client that is not in it, or was already taken out, changes
  // nothing.
  for (HttpClientWorkerBareTask *c = clients_; c; c = c->next) {
    if (c != client) continue;
    (client->prev ? client->prev->next : clients_) = client->next;
    if (client->next) client->next->prev = client->prev;
    client->prev = client->next = nullptr;
    break;
  }
  unlock();
}

pmbool HttpClientWorkerThread::initialize(Err &, void *) {
  char name[64];
  std::snprintf(name, sizeof name, "PNcworker %llx",
                static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(this)));
  setThreadName(name);
  return true;
}

void HttpClientWorkerThread::onStopRequest(const StopNotice &) { engine_.requestLoopExit(); }

// The wake-up carries no data of its own. One of them drains the whole queue, and a surplus one
// finds it empty.
pmbool HttpClientWorkerThread::notificationReceived(int command, int value, uint64_t payload) {
  if (command == EventLoopEngine::kCmdFirstOwn) {
    processQueue();
    return true;
  }
  return IEventLoopThread::notificationReceived(command, value, payload);
}

// Commands leave the queue one at a time, and the lock is dropped before each is handled, so other
// threads can go on queueing meanwhile.
void HttpClientWorkerThread::processQueue() {
  for (;;) {
    lock();
    ClientWorkerCommand *c = queueHead_;
    if (c) {
      queueHead_ = c->next;
      if (!queueHead_) queueTail_ = nullptr;
    }
    unlock();
    if (!c) return;
    handle(c);
  }
}

void HttpClientWorkerThread::handle(ClientWorkerCommand *c) {
  using Task = TimeoutEvent::Task;
  switch (c->type) {
  case ClientWorkerCommand::kStop: {
    lock();
    OneShotEvent *earlier = stopEvent_;
    stopEvent_ = reinterpret_cast<OneShotEvent *>(c->params[0]);
    unlock();
    // A second stop replaces the first one's event, so the first waiter is let go here. The event
    // stored last is set at the end of run().
    if (earlier) earlier->set();
    engine_.requestLoopExit();
    break;
  }
  case ClientWorkerCommand::kAttachTimeout: {
    auto *task = static_cast<Task *>(c->target);
    task->enterBusy();
    task->base = base_;
    task->worker.store(this);
    // From this bit on, the owner sends its changes through this worker's queue instead of
    // touching the task directly.
    task->state.fetch_or(Task::kAttached);
    lock();
    task->next = tasks_;
    task->prev = nullptr;
    if (tasks_) tasks_->prev = task;
    tasks_ = task;
    ++taskCount_;
    unlock();
    // A delay of 0 attaches the task without starting its timer.
    if (c->params[0]) task->arm(static_cast<unsigned>(c->params[0]));
    task->leaveBusy();
    break;
  }
  case ClientWorkerCommand::kRearmTimeout: {
    auto *task = static_cast<Task *>(c->target);
    task->enterBusy();
    // Cleared before arming, so hasElapsed() reports false until the new deadline has passed.
    task->state.fetch_and(~Task::kElapsed);
    task->arm(static_cast<unsigned>(c->params[0]));
    task->leaveBusy();
    break;
  }
  case ClientWorkerCommand::kSetTimeoutCallback: {
    auto *task = static_cast<Task *>(c->target);
    task->enterBusy();
    // The first callback stays; a later command for the same task changes nothing.
    if (!(task->state.load() & Task::kCallbackFixed)) {
      task->callback = reinterpret_cast<TimeoutEvent::Callback>(c->params[0]);
      task->userData = reinterpret_cast<void *>(c->params[1]);
      task->state.fetch_or(Task::kCallbackFixed);
    }
    task->leaveBusy();
    break;
  }
  case ClientWorkerCommand::kRemoveTimeout: {
    auto *task = static_cast<Task *>(c->target);
    task->enterBusy(); // the owner may still be letting go of it
    lock();
    (task->prev ? task->prev->next : tasks_) = task->next;
    if (task->next) task->next->prev = task->prev;
    --taskCount_;
    unlock();
    delete task;
    break;
  }
  case ClientWorkerCommand::kDisconnectClient:
  case ClientWorkerCommand::kTakeRequest:
  case ClientWorkerCommand::kDetachClient:
  case ClientWorkerCommand::kWaitForCompletion:
  case ClientWorkerCommand::kArmSessionTimers: handleClientCommand(this, c); break;
  default: break;
  }
  // A command is either owned by the queue and deleted here, or owned by a waiting thread. After
  // done.set() it must not be touched, because it may lie on that thread's stack, as in
  // setTimeout().
  if (c->destroyAfterHandling) {
    delete c;
  } else if (c->type != ClientWorkerCommand::kArmSessionTimers) {
    c->done.set();
  }
}

// The whole life of a worker: create the event base, announce the start, run the loop, then finish
// the queue, the clients and the tasks before the base is freed.
void HttpClientWorkerThread::run() {
  event_config *cfg = newEventConfig();
  event_base *base = cfg ? event_base_new_with_config(cfg) : nullptr;
  if (cfg) event_config_free(cfg);
  if (!base || !engine_.initializeOnWorker(base, this)) {
    if (base) event_base_free(base);
    // Set on failure too, or establishClientRequestPool() would wait for ever.
    if (startEvent_) startEvent_->set();
    startEvent_ = nullptr;
    return;
  }
  lock();
  base_ = base;
  running_.store(true);
  unlock();
  if (startEvent_) startEvent_->set();
  startEvent_ = nullptr;

  // A stop requested before this point skips the loop and goes straight to the clean-up.
  if (!(getStateWord() & kStopRequested)) engine_.doEvents(EventLoopEngine::kRunLoop);

  // No more commands from here; those already queued are completed.
  lock();
  running_.store(false);
  unlock();
  processQueue();
  // Bound clients close their connections and drop their queues.
  for (;;) {
    // The head is read anew each time because workerGone() removes the client from the list, and
    // it is called without the lock.
    lock();
    HttpClientWorkerBareTask *client = clients_;
    unlock();
    if (!client) break;
    client->workerGone(); // unlinks itself
  }
  lock();
  HttpClientWorkerBareTask *tasks = tasks_;
  tasks_ = nullptr;
  taskCount_ = 0;
  unlock();
  while (HttpClientWorkerBareTask *t = tasks) {
    // The next pointer is read before the task is let go of, since the owner may delete it any
    // time after leaveBusy().
    tasks = t->next;
    auto *task = static_cast<TimeoutEvent::Task *>(t);
    task->enterBusy();
    // No owner means that the event was destroyed but its remove command was not taken, so the
    // task is freed here. With an owner still there, the event's destructor frees it.
    const bool ownerGone = task->owner.load() == nullptr;
    task->workerGone();
    task->leaveBusy();
    if (ownerGone) delete task;
  }
  engine_.shutdownOnWorker();
  const uint32_t start = Platform::tickCountMs();
  // Gives events still registered up to a second to finish, polling every 20 ms. The loop call
  // returns 1 once none are left. The unsigned subtraction stays right when the tick counter
  // wraps.
  while (event_base_loop(base, EVLOOP_ONCE | EVLOOP_NONBLOCK) == 0 && Platform::tickCountMs() - start < 1000) {
    Platform::sleepMs(20);
  }
  lock();
  event_base_free(base);
  base_ = nullptr;
  OneShotEvent *stopped = stopEvent_;
  unlock();
  // Set last, because shutdownHttpClientThreadPool() goes on to delete the worker once it has seen
  // this.
  if (stopped) stopped->set();
}

// --- The pool kept by the context ---

int NetworkingContext::clientWorkerCount() {
  lockAllClientWorkers(false);
  int n = 0;
  for (HttpClientWorkerThread *w = p_->workersHead; w; w = w->listNext) ++n;
  unlockAllClientWorkers();
  return n;
}

DWORD NetworkingContext::clientWorkersOwner() const { return p_->workersOwner.load(); }

// First claims the pool through workersOwner, then collects the lock of each running worker. The
// claim also guards the worker list and the marks. It succeeds only from 0, so a thread must not
// call this again while it holds the pool. singleTry gives up at the claim only; the locks are
// always waited for.
bool NetworkingContext::lockAllClientWorkers(bool singleTry) {
  const DWORD me = Platform::currentThreadId();
  for (int attempt = 1;;) {
    DWORD expected = 0;
    if (p_->workersOwner.compare_exchange_strong(expected, me)) break;
    if (singleTry) return false;
    Detail::spinStep(attempt, 50);
  }
  // Mark 0 means still to be locked, 1 locked here, and -1 passed over because the worker is not
  // running.
  for (HttpClientWorkerThread *w = p_->workersHead; w; w = w->listNext) w->lockMark = 0;
  for (int attempt = 1;;) {
    bool all = true;
    for (HttpClientWorkerThread *w = p_->workersHead; w; w = w->listNext) {
      if (w->lockMark != 0) continue;
      if (!w->isRunning()) {
        w->lockMark = -1;
      } else if (w->tryLock()) {
        w->lockMark = 1;
      } else {
        all = false;
      }
    }
    if (all) return true;
    Detail::spinStep(attempt, 100);
  }
}

void NetworkingContext::unlockAllClientWorkers() {
  for (HttpClientWorkerThread *w = p_->workersHead; w; w = w->listNext) {
    // Only locks marked 1 were taken. The claim is dropped last, because the list and the marks
    // are ours only until then.
    if (w->lockMark == 1) w->unlock();
    w->lockMark = 0;
  }
  p_->workersOwner.store(0);
}

// Tops the pool up to count: with one worker present and a count of 3, two are started.
pmbool NetworkingContext::establishClientRequestPool(Err &err, int count) {
  if (err.code) return false;
  if (count <= 0) return true;
  if (!(p_->flags.load() & kInitialized)) return PN_SET_ERROR(err, kErrNotInitialized, "NetworkingContext not properly initialized");
  const int missing = count - clientWorkerCount();
  if (missing <= 0) return true;
  // Sized once and never grown, because the workers keep pointers to its elements.
  std::vector<OneShotEvent> started(static_cast<size_t>(missing));
  bool ok = true;
  for (int i = 0; i < missing; ++i) {
    auto *w = new HttpClientWorkerThread;
    lockAllClientWorkers(false);
    w->listPrev = p_->workersTail;
    (p_->workersTail ? p_->workersTail->listNext : p_->workersHead) = w;
    p_->workersTail = w;
    unlockAllClientWorkers();
    w->setStartEvent(&started[static_cast<size_t>(i)]);
    if (!w->start(err, nullptr)) {
      // A thread that did not start cannot set its event, so it is set here to let the wait below
      // end.
      started[static_cast<size_t>(i)].set();
      ok = false;
    }
  }
  for (OneShotEvent &e : started) e.wait();
  return ok && err.code == 0;
}

void NetworkingContext::shutdownHttpClientThreadPool() {
  if (p_->detach.load() & (kDetachTerminating | kDetachUnload)) return;
  lockAllClientWorkers(false);
  std::vector<HttpClientWorkerThread *> workers;
  for (HttpClientWorkerThread *w = p_->workersHead; w; w = w->listNext) workers.push_back(w);
  if (workers.empty()) {
    unlockAllClientWorkers();
    return;
  }
  // The workers get pointers into these local vectors, so the function must not return before both
  // waits below are over.
  std::vector<ClientWorkerCommand> stops(workers.size());
  std::vector<OneShotEvent> stopped(workers.size());
  std::vector<bool> posted(workers.size(), false);
  for (size_t i = 0; i < workers.size(); ++i) {
    stops[i].type = ClientWorkerCommand::kStop;
    stops[i].params[0] = reinterpret_cast<uintptr_t>(&stopped[i]);
    if (workers[i]->lockMark == 1 && workers[i]->isRunning()) {
      // The locks are already held here, so the unlocked queueing routine is the right one.
      workers[i]->queueCommandLocked(&stops[i]);
      posted[i] = true;
    }
  }
  unlockAllClientWorkers();
  // Woken only now: a worker that meets a held lock while it empties its
  // queue cannot drain its channel meanwhile.
  for (size_t i = 0; i < workers.size(); ++i) {
    if (posted[i]) workers[i]->wakeAndRelease();
  }
  for (size_t i = 0; i < workers.size(); ++i) {
    if (!posted[i]) continue;
    stops[i].done.wait();
    stopped[i].wait();
  }
  lockAllClientWorkers(false);
  // The list is emptied under the claim before any worker is deleted, so no other thread can find
  // a freed one in it.
  p_->workersHead = p_->workersTail = nullptr;
  unlockAllClientWorkers();
  for (HttpClientWorkerThread *w : workers) {
    w->stop(true, nullptr);
    w->waitUntilReleased();
    delete w;
  }
}

// Blocks until the chosen worker has handled the command, so the command may live on the caller's
// stack. A non-zero result from the worker becomes the error code.
pmbool NetworkingContext::postToLeastLoadedWorker(Err &err, ClientWorkerCommand *command) {
  if (err.code) return false;
  HttpClientWorkerThread *best = nullptr;
  lockAllClientWorkers(false);
  int bestLoad = 0;
  for (HttpClientWorkerThread *w = p_->workersHead; w; w = w->listNext) {
    if (w->lockMark != 1 || !w->isRunning() || w->isStopping()) continue;
    const int load = w->load();
    // The strict comparison keeps the earlier worker on a tie: loads 4, 2 and 2 choose the second.
    if (!best || load < bestLoad) {
      best = w;
      bestLoad = load;
    }
  }
  // Held while every worker lock is: the chosen worker cannot be freed
  // before the post below.
  if (best) best->hold();
  unlockAllClientWorkers();
  if (!best) return PN_SET_ERROR(err, kErrNotAllowed, nullptr);
  const bool posted = best->postCommand(command);
  best->release();
  if (!posted) return PN_SET_ERROR(err, kErrNotAllowed, nullptr);
  command->done.wait();
  if (command->result != 0) return PN_SET_ERROR(err, command->result, "(command rejected by worker thread)");
  return true;
}

// --- TimeoutEvent ---

TimeoutEvent::TimeoutEvent(Callback callback, void *userData) { setCallback(callback, userData); }

void TimeoutEvent::makeTask() {
  if (task_) return;
  task_ = new Task;
  task_->owner.store(this);
}

// Only the first callback counts. An attached task gets it through a command so that the worker's
// thread does the writing; an unattached one is filled in directly.
void TimeoutEvent::setCallback(Callback callback, void *userData) {
  makeTask();
  if (task_->state.load() & Task::kCallbackFixed) return;
  if (HttpClientWorkerThread *w = task_->ownerEnter()) {
    auto *c = new ClientWorkerCommand;
    c->type = ClientWorkerCommand::kSetTimeoutCallback;
    c->destroyAfterHandling = 1;
    c->target = task_;
    c->params[0] = reinterpret_cast<uintptr_t>(callback);
    c->params[1] = reinterpret_cast<uintptr_t>(userData);
    // Queued while the task is held, woken once it is let go of: the worker
    // may be waiting for the task before it reads its channel again.
    const bool queued = w->queueCommand(c);
    if (!queued) delete c;
    task_->ownerLeave();
    if (queued) w->wakeAndRelease();
    return;
  }
  task_->callback = callback;
  task_->userData = userData;
  task_->state.fetch_or(Task::kCallbackFixed);
  task_->ownerLeave();
}

// Re-arms an attached task on its own worker, or else attaches it to the least loaded one. A delay
// of 0 cancels the pending timer or attaches without starting one.
void TimeoutEvent::setTimeout(unsigned ms) {
  makeTask();
  ClientWorkerCommand c;
  c.target = task_;
  c.params[0] = ms;
  if (HttpClientWorkerThread *w = task_->ownerEnter()) {
    c.type = ClientWorkerCommand::kRearmTimeout;
    const bool queued = w->queueCommand(&c);
    // The task is let go of before waiting, since the worker's handler needs enterBusy(), which
    // spins while the owner holds the task.
    task_->ownerLeave();
    if (queued) {
      w->wakeAndRelease();
      c.done.wait();
    }
    return;
  }
  task_->ownerLeave();
  c.type = ClientWorkerCommand::kAttachTimeout;
  Err err;
  NetworkingContext::instance().postToLeastLoadedWorker(err, &c);
}

pmbool TimeoutEvent::hasElapsed() const {
  if (!task_) return false;
  const uint32_t s = task_->state.load();
  return (s & Task::kAttached) && (s & Task::kElapsed);
}

TimeoutEvent::~TimeoutEvent() {
  if (!task_) return;
  if (HttpClientWorkerThread *w = task_->ownerEnter()) {
    // With the owner cleared, a timer that still fires no longer calls the callback. The task may
    // outlive this object until the worker deletes it.
    task_->owner.store(nullptr);
    auto *c = new ClientWorkerCommand;
    c->type = ClientWorkerCommand::kRemoveTimeout;
    c->destroyAfterHandling = 1;
    c->target = task_;
    // A worker that no longer takes commands frees the task when it ends;
    // one that takes the command frees it once we have let go.
    const bool queued = w->queueCommand(c);
    if (!queued) delete c;
    task_->ownerLeave();
    if (queued) w->wakeAndRelease();
    return;
  }
  delete task_;
}

} // namespace Pellam::Networking
