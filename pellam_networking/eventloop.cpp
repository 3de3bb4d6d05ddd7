/*
 * Runs a libevent loop on one worker thread and lets other threads reach it through a socket pair.
 * sendNotify packs a command into a fixed-size record; commandCallback puts it together on the
 * worker and hands it to the thread object, whose default passes it to the engine to run work,
 * signal an event or end the loop. Event records are reference counted, because the event object,
 * the engine's table and a running callback can each let go first. initializeOnWorker comes before
 * doEvents, and both it and shutdownOnWorker belong on the worker. EventHandle and deferOnLoop use
 * an event_base directly, without the channel.
 */
#include "pellam_eventloop.h"

#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <event2/event.h>
#include <event2/util.h>

#include "pellam_debug.h"
#include "pellam_networking_private/EventLoopInternal.h"
#include "pellam_networking_private/WorkEvents.h"

namespace Pellam::Networking {

using Detail::EngineRecord;
using Detail::EventRecord;

namespace {

// The low three bits hold the time-out mode chosen at construction; the bits above them change
// while the event runs.
constexpr uint32_t kModeMask = 0x7;
constexpr uint32_t kTimedOut = 0x100;
// While this is set, startTimer only stores its request, and eventCallback arms the timer once the
// handler is back.
constexpr uint32_t kInCallback = 0x200;
constexpr uint32_t kRestartAsked = 0x400;

// Sets the descriptor to -1, so a second call cannot close a number the system has since given out
// again.
void closeFd(int &fd) {
  if (fd >= 0) {
    ::close(fd);
    fd = -1;
  }
}

// Reports the event to the thread object, then decides whether to arm it again. State is read anew
// after the handler, since that may have changed the time-out, asked for a restart or destroyed
// the event.
void eventCallback(evutil_socket_t, short what, void *arg) {
  auto *r = static_cast<EventRecord *>(arg);
  EventLoopEvent *owner = r->owner.load();
  EngineRecord *engine = r->engine.load();
  if (!owner || !engine) return;
  r->refs.fetch_add(1); // the callback may destroy the event
  // If activity and time-out arrive together, it counts as activity.
  const bool timedOut = (what & EV_TIMEOUT) && !(what & EV_READ);
  // Drops an old request, so only a startTimer call made during this callback counts as a restart.
  r->flags.fetch_and(~kRestartAsked);
  if (timedOut) r->flags.fetch_or(kTimedOut);
  r->flags.fetch_or(kInCallback);
  if (engine->owner) engine->owner->onEventLoopEvent(owner, timedOut);
  // The callback may have destroyed its event: the record then has no owner.
  uint32_t f = r->flags.fetch_and(~kInCallback);
  bool restart = false;
  // f holds the flags as they were before the fetch_and, so a request made in the handler is still
  // visible in it.
  if (f & kRestartAsked) {
    r->flags.fetch_and(~(kTimedOut | kInCallback | kRestartAsked));
    restart = true;
  }
  // The owner was destroyed or the event freed during the handler. Only the extra reference is
  // given back, and the record must not be touched after that.
  if (!r->owner.load() || !r->ev) {
    r->release();
    return;
  }
  const uint32_t mode = f & kModeMask;
  const bool hasTime = r->timeoutSec || r->timeoutUsec;
  timeval tv{r->timeoutSec, r->timeoutUsec};
  // Inactivity events are armed again after each callback, other repeating ones only on request. A
  // one-shot needs both a request and a non-zero time, so startTimer with zero inside the handler
  // leaves it stopped.
  if (!(mode & EventLoopEvent::kOneShotTimer)) {
    if (restart || (mode & EventLoopEvent::kInactivity)) event_add(r->ev, hasTime ? &tv : nullptr);
  } else if (restart && hasTime) {
    event_add(r->ev, &tv);
  }
  r->release();
}

// The stream may deliver part of a record or several at once, so missing counts the bytes still
// needed across calls. With 5 bytes in hand it is kRecordSize - 5, and the next bytes land at
// offset 5.
void commandCallback(evutil_socket_t fd, short, void *arg) {
  auto *rec = static_cast<EngineRecord *>(arg);
  unsigned char buffer[EventLoopEngine::kRecordSize + 108];
  // missing is at most kRecordSize, so this length cannot exceed the buffer. The extra 108 bytes
  // let one call pick up several waiting records.
  const ssize_t n = ::recv(fd, buffer, static_cast<size_t>(rec->missing) + 108, 0);
  if (n <= 0) return;
  size_t used = 0;
  while (used < static_cast<size_t>(n)) {
    const size_t want = static_cast<size_t>(rec->missing);
    const size_t take = std::min(want, static_cast<size_t>(n) - used);
    std::memcpy(rec->assembling + (EventLoopEngine::kRecordSize - rec->missing), buffer + used, take);
    used += take;
    rec->missing -= static_cast<int>(take);
    if (rec->missing > 0) break;
    rec->missing = EventLoopEngine::kRecordSize;
    const unsigned char *a = rec->assembling;
    const int command = a[0] >> 3;
    // Undoes encodeNotification: two bits from the first byte and 24 from the next three. The
    // value is not sign-extended, so -1 arrives as 67108863.
    const int value = (a[0] & 3) << 24 | a[1] << 16 | a[2] << 8 | a[3];
    uint64_t payload = 0;
    for (int i = 7; i >= 0; --i) payload = payload << 8 | a[4 + i];
    if (rec->owner) rec->owner->notificationReceived(command, value, payload);
    if (!rec->commandEvent) break; // the handler shut the engine down
  }
}

} // namespace

// Takes the first empty slot, so ids are reused once a record has been detached. Both callers run
// on the worker and hold the engine lock.
void EngineRecord::attachRecord(EventRecord *r) {
  int slot = -1;
  for (size_t i = 0; i < events.size(); ++i) {
    if (!events[i]) {
      slot = static_cast<int>(i);
      break;
    }
  }
  if (slot < 0) {
    if (events.capacity() == 0) events.reserve(32);
    events.push_back(nullptr);
    slot = static_cast<int>(events.size()) - 1;
  }
  events[static_cast<size_t>(slot)] = r;
  r->id.store(slot);
  r->engine.store(this);
  r->refs.fetch_add(1); // the table's reference
  const uint32_t mode = r->flags.load() & kModeMask;
  // Signal-only records get no libevent event; signals reach them through handleCmdSignalEvent.
  if (!(mode & EventLoopEvent::kSignalOnly)) {
    // There is no descriptor behind the event, so it fires only by time-out or by event_active.
    r->ev = event_new(base, -1, 0, eventCallback, r);
    // Repeating events are added at once, without a time-out if none is stored. One-shots wait for
    // startTimer.
    if (r->ev && !(mode & EventLoopEvent::kOneShotTimer)) {
      timeval tv{r->timeoutSec, r->timeoutUsec};
      event_add(r->ev, (r->timeoutSec || r->timeoutUsec) ? &tv : nullptr);
    }
  }
}

// The libevent event is freed first, so no callback can start on a record that is being let go.
void EngineRecord::detachRecord(EventRecord *r) {
  if (r->ev) {
    event_free(r->ev);
    r->ev = nullptr;
  }
  const int id = r->id.exchange(-1);
  // The slot is cleared only if it still holds this record.
  if (id >= 0 && static_cast<size_t>(id) < events.size() && events[static_cast<size_t>(id)] == r) {
    events[static_cast<size_t>(id)] = nullptr;
  }
  r->engine.store(nullptr);
  r->release(); // the table's reference
}

void IEventLoopThread::onEventLoopEvent(EventLoopEvent *, pmbool) {}

// Sends the command on to the engine. An override that still wants work events, signals and loop
// exit has to call defaultNotification for them.
pmbool IEventLoopThread::notificationReceived(int command, int value, uint64_t payload) {
  EventLoopEngine *engine = getEventLoopEngine();
  return engine ? engine->defaultNotification(command, value, payload) : pmbool(false);
}

EventLoopEngine::EventLoopEngine() : rec_(new EngineRecord) { rec_->self = this; }

EventLoopEngine::~EventLoopEngine() {
  if (isWorkerThread()) shutdownOnWorker();
  {
    Platform::CsLock guard(rec_->lock);
    for (EventRecord *r : rec_->pending) {
      // An event object that outlives the engine then finds no engine in its record and does not
      // reach into freed memory.
      r->engine.store(nullptr);
      r->release();
    }
    rec_->pending.clear();
  }
  // Records left behind by a worker that never shut down cleanly.
  for (EventRecord *r : rec_->events) {
    if (r) rec_->detachRecord(r);
  }
  closeFd(rec_->recvSocket);
  int s = rec_->sendSocket.exchange(-1);
  closeFd(s);
  delete rec_;
}

// Must be called on the thread that will run the loop, as its id is recorded here. A null base
// makes the engine create one and free it at shutdown; a base passed in stays the caller's. Each
// failure undoes what was set up and returns false.
pmbool EventLoopEngine::initializeOnWorker(event_base *base, IEventLoopThread *thread) {
  // The default notificationReceived finds the engine through this getter, so it has to lead back
  // here.
  if (!thread || thread->getEventLoopEngine() != this) return false;
  int fds[2] = {-1, -1};
  if (evutil_socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return false;
  // Only the receiving end is made non-blocking; the senders ask for that on each call.
  evutil_make_socket_nonblocking(fds[0]);
  evutil_make_socket_closeonexec(fds[0]);
  evutil_make_socket_closeonexec(fds[1]);
  rec_->recvSocket = fds[0];
  if (!base) {
    event_config *cfg = event_config_new();
    if (cfg) {
      // Keeps libevent from changing its set-up according to environment variables.
      event_config_set_flag(cfg, EVENT_BASE_FLAG_IGNORE_ENV);
      base = event_base_new_with_config(cfg);
      event_config_free(cfg);
    }
    if (!base) {
      closeFd(rec_->recvSocket);
      ::close(fds[1]);
      return false;
    }
    rec_->baseOwned = true;
  }
  rec_->base = base;
  rec_->commandEvent = event_new(base, rec_->recvSocket, EV_READ | EV_PERSIST, commandCallback, rec_);
  if (!rec_->commandEvent || event_add(rec_->commandEvent, nullptr) != 0) {
    // The event refers to its base, so it is freed first.
    if (rec_->commandEvent) event_free(rec_->commandEvent);
    rec_->commandEvent = nullptr;
    if (rec_->baseOwned) event_base_free(base);
    rec_->base = nullptr;
    rec_->baseOwned = false;
    closeFd(rec_->recvSocket);
    ::close(fds[1]);
    return false;
  }
  rec_->owner = thread;
  rec_->missing = kRecordSize;
  // Stored before the lock is taken. A constructor that saw no worker while holding the lock has
  // put its record in pending before the loop below runs, and later ones see the worker.
  rec_->workerTid.store(Platform::currentThreadId());
  rec_->sendSocket.store(fds[1]);
  Platform::CsLock guard(rec_->lock);
  for (EventRecord *r : rec_->pending) {
    rec_->attachRecord(r);
    r->release(); // the pending list's reference moves to the table
  }
  rec_->pending.clear();
  return true;
}

// Each step checks or resets its own state, so a second call finds nothing to do. The destructor
// calls it when it runs on the worker.
void EventLoopEngine::shutdownOnWorker() {
  if (rec_->commandEvent) {
    event_free(rec_->commandEvent);
    // commandCallback looks at this pointer after each handler and stops reading once it is null.
    rec_->commandEvent = nullptr;
  }
  // The receiving end goes first: a sender waiting for room on a full
  // channel (with the send lock held) then fails at once instead of
  // holding the shutdown for its whole wait.
  closeFd(rec_->recvSocket);
  {
    // Waits for a sender inside sendNotify, so the descriptor is not closed while it is in use.
    std::lock_guard<std::mutex> send(rec_->sendLock);
    int s = rec_->sendSocket.exchange(-1);
    closeFd(s);
  }
  {
    Platform::CsLock guard(rec_->lock);
    for (EventRecord *r : rec_->events) {
      if (r) rec_->detachRecord(r);
    }
    rec_->events.clear();
  }
  rec_->workerTid.store(kNoThread);
  rec_->owner = nullptr;
  // The base goes last, because detaching the records above frees events that belong to it.
  if (rec_->baseOwned && rec_->base) event_base_free(rec_->base);
  rec_->baseOwned = false;
  rec_->base = nullptr;
}

// doEventsState is 0 when idle, 1 during a single pass, 2 while the loop runs and 3 once an exit
// was asked for. Any state but 0 makes the call fail, which rules out nested runs.
EventLoopEngine::DoEvResult EventLoopEngine::doEvents(DoEventsType type) {
  if (type < kPollOnce || type > kRunLoop) return kDoEvFailed;
  if (!rec_->base) return kDoEvNoEvents;
  int expected = 0;
  if (!rec_->doEventsState.compare_exchange_strong(expected, type == kRunLoop ? 2 : 1)) return kDoEvFailed;
  // A running loop keeps waiting even with no events, so it ends through an exit request or an
  // error.
  int flags = type == kPollOnce ? (EVLOOP_ONCE | EVLOOP_NONBLOCK) : type == kWaitOnce ? EVLOOP_ONCE
                                                                                      : EVLOOP_NO_EXIT_ON_EMPTY;
  const int result = event_base_loop(rec_->base, flags);
  rec_->doEventsState.store(0);
  return result == 0 ? kDoEvOk : result == 1 ? kDoEvNoEvents : kDoEvFailed;
}

// From another thread this takes two steps: the state goes from 2 to 3 and kCmdExit is sent; when
// the worker handles it, this method runs again, takes 3 back to 0 and stops the loop. On the
// worker both happen in one call. In state 0 or 1 nothing is done.
void EventLoopEngine::exitDoEventsLoop() {
  if (!rec_->base) return;
  int expected = 2;
  if (!rec_->doEventsState.compare_exchange_strong(expected, 3)) {
    expected = 3;
    if (!rec_->doEventsState.compare_exchange_strong(expected, 0)) return;
  }
  if (isWorkerThread()) {
    // libevent finishes the callbacks that are already active before the loop returns.
    event_base_loopexit(rec_->base, nullptr);
  } else {
    // Nothing else ends the loop: the exit is sent until it goes out.
    sendNotifyUntilSent(kCmdExit, 0, 0);
  }
}

// Can also be called before the loop has started, when exitDoEventsLoop would find state 0 and
// return.
void EventLoopEngine::requestLoopExit() {
  if (isWorkerThread() && rec_->doEventsState.load() == 2) {
    exitDoEventsLoop();
    return;
  }
  // Command 2 waits in the channel until the loop runs, then ends it there.
  // From another thread it is sent until it goes out; the worker itself
  // cannot wait for room on the channel only it drains.
  if (isWorkerThread()) {
    sendNotify(kCmdExit, 0, 0);
  } else {
    sendNotifyUntilSent(kCmdExit, 0, 0);
  }
}

// Layout: 5 bits of command, 26 bits of value with the high byte first, then the payload with the
// low byte first. Command 2, value 0x1000005 and payload 1 give 11 00 00 05 01 and seven zero
// bytes. Higher bits of command and value are lost.
void EventLoopEngine::encodeNotification(int command, int value, uint64_t payload, unsigned char out[kRecordSize]) {
  const uint32_t v = static_cast<uint32_t>(value) & 0x3FFFFFFu;
  out[0] = static_cast<unsigned char>(((command & 0x1F) << 3) | ((v >> 24) & 3));
  out[1] = static_cast<unsigned char>(v >> 16);
  out[2] = static_cast<unsigned char>(v >> 8);
  out[3] = static_cast<unsigned char>(v);
  for (int i = 0; i < 8; ++i) out[4 + i] = static_cast<unsigned char>(payload >> (8 * i));
}

// May be called from any thread; the lock is held for the whole record, so two senders cannot mix
// their bytes. Returns false if the channel is closed or stays full for the whole wait.
pmbool EventLoopEngine::sendNotify(int command, int value, uint64_t payload) {
  unsigned char record[kRecordSize];
  encodeNotification(command, value, payload, record);
  std::lock_guard<std::mutex> guard(rec_->sendLock);
  const int fd = rec_->sendSocket.load();
  if (fd < 0) return false;
  size_t sent = 0;
  uint32_t waitStart = 0;
  while (sent < kRecordSize) {
    // MSG_NOSIGNAL turns a closed receiver into an error instead of SIGPIPE, and MSG_DONTWAIT
    // keeps the waiting in the code below, where it has a limit.
    const ssize_t n = ::send(fd, record + sent, kRecordSize - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      sent += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // The worker is behind: wait until the channel takes bytes again,
      // for at most kSendWaitMs in all.
      const uint32_t now = Platform::tickCountMs();
      if (waitStart == 0) waitStart = now == 0 ? 1 : now;
      const uint32_t waited = now - waitStart;
      // Read again each round, so setSendTimeout also reaches a sender that is already waiting;
      // poll sleeps for at most 100 ms at a time.
      const uint32_t limit = rec_->sendWaitMs.load();
      if (waited < limit) {
        pollfd p{fd, POLLOUT, 0};
        ::poll(&p, 1, static_cast<int>(std::min<uint32_t>(limit - waited, 100)));
        continue;
      }
    }
    // If no byte went out, the stream is still aligned and the caller may simply try again.
    if (sent > 0) {
      // A partial record would misalign every later one: the channel is
      // closed instead.
      int s = rec_->sendSocket.exchange(-1);
      closeFd(s);
    }
    return false;
  }
  return true;
}

// Gives up only when the channel is closed. It must not run on the worker, which would wait for
// room that only it can make.
pmbool EventLoopEngine::sendNotifyUntilSent(int command, int value, uint64_t payload) {
  // The counter stops at 1000 so it cannot overflow; the pause has been at its 40 ms limit since
  // attempt 64.
  for (int attempt = 1;; attempt += attempt < 1000 ? 1 : 0) {
    if (sendNotify(command, value, payload)) return true;
    if (!isChannelOpen()) return false;
    busyWaitInternal(attempt, 20);
  }
}

void EventLoopEngine::handleCmdSignalEvent(int value, uint64_t) {
  // The low 24 bits are the slot; the bits above carry marks, so 0x1000005 means slot 5.
  const int id = value & 0xFFFFFF;
  if (id < 0 || static_cast<size_t>(id) >= rec_->events.size()) return;
  EventRecord *r = rec_->events[static_cast<size_t>(id)];
  if (!r) return;
  if (value & Detail::kReleaseEventBit) {
    Platform::CsLock guard(rec_->lock);
    // Only a record whose event object is gone is dropped, so a live event in that slot is left
    // alone.
    if (!r->owner.load()) rec_->detachRecord(r);
    return;
  }
  const uint32_t mode = r->flags.load() & kModeMask;
  if (mode & EventLoopEvent::kOneShotTimer) return;
  EventLoopEvent *owner = r->owner.load();
  // The engine lock is not held here, so the handler can create or destroy events, which take it.
  if (owner && rec_->owner) rec_->owner->onEventLoopEvent(owner, false);
}

// Returns true for the commands it knows, even if their target has gone, and false for others,
// which a thread object can use for its own.
pmbool EventLoopEngine::defaultNotification(int command, int value, uint64_t payload) {
  switch (command) {
  case kCmdWork: {
    const int64_t index = static_cast<int64_t>(payload);
    if (index >= 0 && static_cast<size_t>(index) < rec_->workEvents.size()) {
      // A cleared slot is null, so work signalled before unregister() is dropped on arrival. The
      // cast restores the sign: flags of -1 travel as 65535 and become -1 again.
      if (DoWorkEventBase *w = rec_->workEvents[static_cast<size_t>(index)]) w->doWork(static_cast<short>(value));
    }
    return true;
  }
  case kCmdExit: exitDoEventsLoop(); return true;
  case kCmdSignalEvent: handleCmdSignalEvent(value, payload); return true;
  default: return false;
  }
}

void EventLoopEngine::setSendTimeout(unsigned ms) { rec_->sendWaitMs.store(ms); }

// False before initialization, after shutdown and once a partial record has closed the channel.
bool EventLoopEngine::isChannelOpen() const { return rec_->sendSocket.load() >= 0; }

DWORD EventLoopEngine::getWorkerTid() const { return rec_->workerTid.load(); }
event_base *EventLoopEngine::getEventBase() { return rec_->base; }
// Also false on the former worker after shutdownOnWorker, since the id is reset there.
bool EventLoopEngine::isWorkerThread() const {
  const DWORD tid = rec_->workerTid.load();
  return tid != kNoThread && tid == Platform::currentThreadId();
}

// Cleared slots are not reused, so a late notification cannot reach a different work event. The
// pointer is not owned.
int EventLoopEngine::registerWorkEvent(DoWorkEventBase *work) {
  if (rec_->workEvents.capacity() == 0) rec_->workEvents.reserve(32);
  rec_->workEvents.push_back(work);
  return static_cast<int>(rec_->workEvents.size()) - 1;
}

void EventLoopEngine::clearWorkEventSlot(int index) {
  if (index >= 0 && static_cast<size_t>(index) < rec_->workEvents.size())
    rec_->workEvents[static_cast<size_t>(index)] = nullptr;
}

// --- EventLoopEvent ---

EventLoopEvent::EventLoopEvent(EventLoopEngine &engine, TimeoutMode mode) {
  // On the worker the record is attached at once. Before a worker exists it is parked in pending
  // until initializeOnWorker. In the remaining case rec_ stays unset, and methods such as signal()
  // and startTimer() then return false.
  EngineRecord *e = engine.internals();
  auto *r = new EventRecord;
  r->flags.store(static_cast<uint32_t>(mode) & kModeMask);
  r->owner.store(this);
  if (engine.isWorkerThread()) {
    Platform::CsLock guard(e->lock);
    e->attachRecord(r);
    rec_ = r;
    return;
  }
  Platform::CsLock guard(e->lock);
  if (e->workerTid.load() == kNoThread) {
    r->engine.store(e);
    r->refs.fetch_add(1); // the pending list's reference
    e->pending.push_back(r);
    rec_ = r;
    return;
  }
  delete r; // made on another thread while the worker runs: no record
}

EventLoopEvent::~EventLoopEvent() {
  EventRecord *r = rec_;
  if (!r) return;
  // Cleared first, so callbacks and signals that find the record from now on skip it.
  r->owner.store(nullptr);
  EngineRecord *e = r->engine.load();
  if (e) {
    Platform::CsLock guard(e->lock);
    bool wasPending = false;
    for (size_t i = 0; i < e->pending.size(); ++i) {
      if (e->pending[i] == r) {
        e->pending.erase(e->pending.begin() + static_cast<std::ptrdiff_t>(i));
        r->engine.store(nullptr);
        r->release();
        wasPending = true;
        break;
      }
    }
    // A pending record was never in the table. Otherwise the worker detaches it directly, while
    // another thread has to ask by command, because the libevent event is freed on the worker.
    if (!wasPending) {
      if (e->self->isWorkerThread()) {
        e->detachRecord(r);
      } else if (r->id.load() >= 0) {
        // The worker drops the table's reference when the command arrives;
        // a closed channel leaves it to the engine's shutdown.
        e->self->sendNotify(EventLoopEngine::kCmdSignalEvent, Detail::kReleaseEventBit | r->id.load(), 0);
      }
    }
  }
  // Gives up this object's own reference; the record may live on until the worker drops the
  // table's.
  r->release();
}

int EventLoopEvent::getId() const { return rec_ ? rec_->id.load() : -1; }

// Works from any thread once the event has a slot; the handler then runs on the worker. One-shots
// cannot be signalled.
pmbool EventLoopEvent::signal() {
  if (!rec_ || (rec_->flags.load() & kOneShotTimer)) return false;
  EngineRecord *e = rec_->engine.load();
  const int id = rec_->id.load();
  if (!e || id < 0) return false;
  return e->self->sendNotify(EventLoopEngine::kCmdSignalEvent, id, 0);
}

pmbool EventLoopEvent::signal(uint64_t value) {
  if (!rec_ || (rec_->flags.load() & kOneShotTimer)) return false;
  EngineRecord *e = rec_->engine.load();
  const int id = rec_->id.load();
  if (!e || id < 0) return false;
  return e->self->sendNotify(EventLoopEngine::kCmdSignalEvent, id | 0x1000000, value);
}

// A zero time stops the timer. Inactivity events are refused here and take their time from
// setInactivityTimeout.
pmbool EventLoopEvent::startTimer(const timeval &time) {
  if (!rec_ || !rec_->ev) return false;
  const uint32_t f = rec_->flags.load();
  const uint32_t mode = f & kModeMask;
  if (mode & kInactivity) return false;
  // Inside the handler the time is stored and eventCallback arms the event afterwards, so the
  // stored value also serves later restarts.
  if (f & kInCallback) {
    rec_->timeoutSec = static_cast<int32_t>(time.tv_sec);
    rec_->timeoutUsec = static_cast<int32_t>(time.tv_usec);
    rec_->flags.fetch_or(kRestartAsked);
    return true;
  }
  rec_->flags.fetch_and(~kTimedOut);
  const bool zero = time.tv_sec == 0 && time.tv_usec == 0;
  if (zero) {
    if (mode & kOneShotTimer) {
      event_del(rec_->ev);
    } else {
      // Removes only the time-out; the event stays added, unlike the one-shot above.
      event_remove_timer(rec_->ev);
    }
    return true;
  }
  // Outside the callback the time arms this start only: the stored time-out
  // stays what the callback or setInactivityTimeout left.
  if (mode & kOneShotTimer) {
    event_add(rec_->ev, &time);
    return true;
  }
  // event_del also drops an activation that has not run yet, so it is noted here and put back
  // after the new time is set.
  const bool active = event_pending(rec_->ev, EV_READ, nullptr) != 0;
  event_del(rec_->ev);
  event_add(rec_->ev, &time);
  if (active) event_active(rec_->ev, EV_READ, 0);
  return true;
}

// The value is stored for the next time the event is added: 1500 ms becomes 1 s and 500000
// microseconds. A running timer keeps its old time, except that 0 on the worker outside the
// handler stops it at once.
pmbool EventLoopEvent::setInactivityTimeout(int ms) {
  if (!rec_ || ms < 0) return false;
  const uint32_t f = rec_->flags.load();
  if ((f & kModeMask) != kInactivity) return false;
  rec_->timeoutSec = ms / 1000;
  rec_->timeoutUsec = (ms % 1000) * 1000;
  EngineRecord *e = rec_->engine.load();
  if (e && e->self->isWorkerThread() && !(f & kInCallback)) {
    if (!rec_->ev) return false;
    if (ms == 0) event_remove_timer(rec_->ev);
  }
  return true;
}

// Adds the event with its stored time; if that is not zero, a running time-out starts over.
void EventLoopEvent::callEventAdd() {
  if (!rec_ || !rec_->ev) return;
  timeval tv{rec_->timeoutSec, rec_->timeoutUsec};
  event_add(rec_->ev, (rec_->timeoutSec || rec_->timeoutUsec) ? &tv : nullptr);
}

// Values go in at the front and are read from the front, so the latest comes out first.
void EventLoopEvent::pushValueAtFront(uint64_t value) {
  if (rec_) rec_->values.prepend(&value, sizeof value);
}

EventLoopEvent::PopResult EventLoopEvent::popValue(uint64_t &value) {
  if (!rec_ || rec_->values.getLength() < sizeof value) return kPopEmpty;
  // pullup makes the eight bytes contiguous; memcpy then avoids any demand on their alignment.
  const void *p = rec_->values.pullup(sizeof value);
  std::memcpy(&value, p, sizeof value);
  rec_->values.drain(sizeof value);
  return rec_->values.getLength() >= sizeof value ? kPopMore : kPopLast;
}

// --- EventHandle, work events, deferOnLoop ---

EventHandle::EventHandle(FireFn fire, OwnerCallback owner, void *context)
    : fire_(fire), owner_(owner), context_(context) {}

EventHandle::~EventHandle() { freeEvent(); }

void EventHandle::onFire(int, short, void *self) {
  auto *h = static_cast<EventHandle *>(self);
  // Cleared before the call, so fire_ can start the timer again. The handle is not touched
  // afterwards, so fire_ may also close it.
  h->flags_ &= ~1u;
  if (h->fire_) h->fire_(h, h->context_);
}

// The libevent event is made on the first call and stays tied to that base; later calls ignore
// base until freeEvent(). Starting a running timer replaces its time.
int EventHandle::startTimer(event_base *base, const timeval *time) {
  if (!ev_) {
    if (!base) return -1;
    ev_ = event_new(base, -1, 0, &EventHandle::onFire, this);
    if (!ev_) return -1;
    if (owner_) owner_(OwnerNotice{this, nullptr, 1, context_});
  }
  if (flags_ & 1u) event_del(ev_);
  const int result = event_add(ev_, time);
  flags_ |= 1u;
  return result;
}

void EventHandle::stopTimer() {
  if ((flags_ & 1u) && ev_) event_del(ev_);
  flags_ &= ~1u;
}

// With an owner callback, freeing is left to it through a notice with code 0. The object is not
// touched after that notice.
void EventHandle::close() {
  stopTimer();
  if (owner_) {
    owner_(OwnerNotice{this, nullptr, 0, context_});
  } else {
    freeEvent();
  }
}

void EventHandle::freeEvent() {
  if (ev_) {
    event_free(ev_);
    ev_ = nullptr;
  }
  flags_ = 0;
}

// A null engine gives index -1, and signal() then returns false. The owner is told with code 1
// once the index is known.
void DoWorkEventBase::attach(EventLoopEngine *engine) {
  engine_ = engine;
  index_ = engine ? engine->registerWorkEvent(this) : -1;
  if (owner_) owner_(OwnerNotice{nullptr, this, 1, context_});
}

// Flags of 0 succeed without sending anything. Otherwise doWork runs later, on the worker.
bool DoWorkEventBase::signal(short flags) {
  if (!engine_) return false;
  if (flags == 0) return true;
  return engine_->sendNotify(EventLoopEngine::kCmdWork, static_cast<uint16_t>(flags), static_cast<uint64_t>(index_));
}

void DoWorkEventBase::detach() {
  if (!engine_ || (flags_ & 1u)) return;
  if (owner_) {
    owner_(OwnerNotice{nullptr, this, 0, context_});
  } else {
    unregister();
  }
}

// Clearing the slot makes the engine skip notifications still in the channel, so the object can go
// away afterwards.
void DoWorkEventBase::unregister() {
  if (engine_) engine_->clearWorkEventSlot(index_);
  engine_ = nullptr;
}

// An owner callback for objects nobody else manages: it ignores the start notice and does the
// clean-up on code 0.
void eventDetachCallback(const OwnerNotice &notice) {
  if (notice.code != 0) return;
  if (notice.handle) notice.handle->freeEvent();
  if (notice.work) notice.work->unregister();
}

namespace {
struct Deferred {
  void (*fn)(void *);
  void *arg;
};
void runDeferred(evutil_socket_t, short, void *p) {
  // Copied and freed before the call, so fn may defer itself again.
  Deferred d = *static_cast<Deferred *>(p);
  delete static_cast<Deferred *>(p);
  d.fn(d.arg);
}
} // namespace

// Runs fn once from the loop, not inside this call, even when called on the loop's own thread.
// After true, runDeferred owns the heap copy; after false, fn will not run.
bool deferOnLoop(event_base *base, void (*fn)(void *), void *arg) {
  if (!base || !fn) return false;
  auto *d = new Deferred{fn, arg};
  const timeval zero{0, 0};
  if (event_base_once(base, -1, EV_TIMEOUT, runDeferred, d, &zero) != 0) {
    delete d;
    return false;
  }
  return true;
}

} // namespace Pellam::Networking
