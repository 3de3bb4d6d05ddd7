// Pump sessions: construction, use counts, abort and finalize, handles,
// incoming message objects, callback replacement and timed callbacks.
#include "pellam_debug.h"
#include "pellam_networking_private/PumpRegularCommon.h"
#include "pellam_networking_private/PumpSessionImpl.h"
#include "pellam_networking_private/SpinWait.h"

namespace Pellam::Networking {

// Carries a pump session from construction to destruction. PumpSessionRef adds and drops counted
// uses; when the application's last one goes, decrementUseCount finalizes the session, even if the
// client transport still holds a use, and the last drop of all deletes it. Finalizing happens
// once, wakes the blocked receives and then runs the teardown step outside the lock. Incoming
// message objects, callback replacement and the checks for timer requests are handled here too.
static const char kPnSourceFile[] = "pellam_networking/pump/session";

void ReceiveWaiterList::append(ReceiveWaiter *w) {
  w->next = nullptr;
  w->previous = last;
  (last ? last->next : first) = w;
  last = w;
}

// w must be in the list: with both links already null, an absent w would reset first and last and
// lose the other waiters.
void ReceiveWaiterList::unlink(ReceiveWaiter *w) {
  (w->previous ? w->previous->next : first) = w->next;
  (w->next ? w->next->previous : last) = w->previous;
  w->next = w->previous = nullptr;
}

void SystemMessageObj::serialize(SerializeInfo &info, Buffer &) {
  PN_SET_ERROR(info.err, kErrInternal, nullptr);
}

// Setting the flag makes receive abort the session instead of dropping the message and trying the
// next.
Err SystemMessageObj::deserializeBody(DeserializeInfo &info, Buffer &) {
  info.abortSessionOnFailure = 1;
  return Err::Make(kErrInternal, kPnSourceFile, __LINE__,
                   "Unhandled system message with code %u: don't know how to deserialize", code);
}

// The count starts at 0, so a new session has no use until a PumpSessionRef or incrementUseCount
// adds one.
PumpSession::PumpSession() : useCount(new std::atomic<int32_t>(0)) {}

PumpSession::~PumpSession() { delete useCount; }

bool PumpSession::doWork(uint32_t) { return true; }

void PumpSession::onFinalize(ScopedCriticalSection &) {}

// The table is copied, so the caller's need not outlive this call; without a table, data is
// ignored too.
PumpSessionImpl::PumpSessionImpl(const PumpCallbacks *table, void *data, std::recursive_mutex *l)
    : deliveredIds(std::make_unique<DeliveredIdRing>()), lock(l) {
  if (table) {
    callbacks = *table;
    userData = data;
  }
}

PumpSessionImpl::~PumpSessionImpl() = default;

void PumpSessionImpl::destroyAfterLastUse() { delete this; }

// True for any session that has begun to finalize, not only one ended by abort.
pmbool PumpSession::isInAbortState() const {
  const auto *self = implOf(this);
  return (self->stateFlags & SF_Finalizing) != 0;
}

void PumpSession::abort() {
  PumpSessionImpl *self = implOf(this);
  ScopedCriticalSection held(self->lock);
  held.lock();
  if (self->stateFlags & SF_Finalizing) return;
  // Set before finalize so that keepsArrivedAfterEnd turns false and woken receives hand out
  // nothing more.
  self->stateFlags |= SF_AbortRequested;
  self->finalize(held);
}

// Returns with the lock released on both paths. The flag is set before onFinalize, so a repeated
// or nested call ends at once.
void PumpSessionImpl::finalize(ScopedCriticalSection &held) {
  if (stateFlags & SF_Finalizing) {
    held.unlock();
    return;
  }
  stateFlags |= SF_Finalizing;
  onFinalize(held);
  if (!held.held) held.lock();
  ReceiveWaiter *w = receiveWaiters.first;
  receiveWaiters.first = receiveWaiters.last = nullptr;
  // Each woken receive finds the session finalizing; its waiter record
  // lives on its stack, so it is unlinked before the event is set.
  std::vector<ReceiveWaiter *> woken;
  for (; w; w = w->next) woken.push_back(w);
  for (ReceiveWaiter *x : woken) x->next = x->previous = nullptr;
  for (ReceiveWaiter *x : woken) x->event->set();
  held.unlock();
  finishTeardown();
}

// Clearing SF_FiniPending under the lock lets one caller through per pending notice; the callback
// is copied there and called unlocked.
void PumpSessionImpl::deliverSessionFini() {
  std::unique_lock<std::recursive_mutex> guard(*lock);
  if (!(stateFlags & SF_FiniPending)) return;
  stateFlags &= ~SF_FiniPending;
  const PumpCallbacks::OnSessionFiniFn fini = callbacks.OnSessionFini;
  void *data = userData;
  guard.unlock();
  if (fini) fini(this, 0, data);
}

void PumpSession::incrementUseCount() { useCount->fetch_add(1, std::memory_order_acq_rel); }

void PumpSessionImpl::endAfterApplicationDrop(ScopedCriticalSection &held) {
  // The caller's use is still held: whichever drop comes last ends the
  // session, and the decrement below is this caller's.
  const bool wait = teardownRunsElsewhere();
  finalize(held);
  if (wait) {
    // The transport's teardown sets SF_Finished, then drops its uses.
    for (int attempt = 1;;) {
      {
        // The guard ends before the spin, so other threads can take the lock between two looks.
        std::lock_guard<std::recursive_mutex> guard(*lock);
        if ((stateFlags & SF_Finished) && useCount->load(std::memory_order_acquire) == 1) break;
      }
      Detail::spinStep(attempt, 0);
    }
  }
  decrementUseCount();
}

// True means the drop is complete, decrement included, and the session may be gone. False leaves
// the decrement to decrementUseCount.
bool PumpSessionImpl::endOnApplicationDrop(int32_t count) {
  if (count == 2 && (stateFlags.load() & (SF_TransportHoldsUse | SF_Finalizing)) != SF_TransportHoldsUse)
    return false;
  ScopedCriticalSection held(lock);
  held.lock();
  const int32_t now = useCount->load(std::memory_order_acquire);
  // The one use left beside the caller's may be the client transport's:
  // then the application has let the session go, and the transport does
  // not keep it.
  const bool ends = now == 1 || (now == 2 && (stateFlags & SF_TransportHoldsUse));
  if (!ends || (stateFlags & SF_Finalizing)) return false;
  endAfterApplicationDrop(held);
  return true;
}

void PumpSession::decrementUseCount() {
  PumpSessionImpl *self = implOf(this);
  // The use being dropped keeps the session alive while it is looked at.
  // After a decrement that was not the last, another thread may drop the
  // last use and free the session at any moment, so nothing of it is
  // touched after one: what the drop must do is decided before it.
  int32_t count = useCount->load(std::memory_order_acquire);
  // A failed exchange reloads count and repeats the check. From 3 the drop simply goes to 2; from
  // 2, with the transport holding the other use, the session ends here. endAfterApplicationDrop
  // calls back in with SF_Finalizing set, so the check then declines and the exchange runs.
  for (;;) {
    if (count <= 2 && self->endOnApplicationDrop(count)) return;
    if (useCount->compare_exchange_weak(count, count - 1, std::memory_order_acq_rel, std::memory_order_acquire))
      break;
  }
  // count still holds the value before the drop, so 1 means this was the last use.
  if (count != 1) return;
  if (self->callbacks.OnSessionUltimateFini)
    self->callbacks.OnSessionUltimateFini(this, self->userData);
  self->destroyAfterLastUse();
}

PumpSessionRef &PumpSessionRef::operator=(const PumpSessionRef &other) {
  if (this != &other) set(other.session_);
  return *this;
}

// The new use is added before the old one is dropped, so setting the same session again cannot
// destroy it. session_ changes first because the drop may run callbacks.
void PumpSessionRef::set(PumpSession *session) {
  if (session) session->incrementUseCount();
  PumpSession *old = session_;
  session_ = session;
  if (old) old->decrementUseCount();
}

void PumpSessionRef::reset() { set(nullptr); }

// There is at least one slot: n of 0 or -3 gives a count of 1.
PumpSessionRef::Array::Array(int n) : count(n <= 0 ? 1 : n) { refs = new PumpSessionRef[count]; }

PumpSessionRef::Array::Array(const Array &other) : count(other.count) {
  refs = new PumpSessionRef[count];
  for (int32_t i = 0; i < count; ++i) refs[i] = other.refs[i];
}

PumpSessionRef::Array::~Array() { delete[] refs; }

// Gives null for codes from 64 up when the application has set no factory, so callers must expect
// it.
Message *PumpSession::createIncomingMessage(MessageCode code) const {
  if (code < 64) return new SystemMessageObj(code);
  const PumpSessionImpl *self = implOf(this);
  return self->callbacks.MessageFactory ? self->callbacks.MessageFactory(this, self->userData, code)
                                        : nullptr;
}

// Leaves the lock held until replaceCallbackEnd, which must run on the same thread. The replace
// functions in between take no lock themselves. The returned pointer is a mere token and is not to
// be dereferenced.
void *PumpSession::replaceCallbackBegin() {
  implOf(this)->lock->lock();
  return reinterpret_cast<void *>(1);
}

void PumpSession::replaceCallbackEnd(void *) { implOf(this)->lock->unlock(); }

void *PumpSession::replaceCallbackFunctionCBA(void *, void *newUserData) {
  PumpSessionImpl *self = implOf(this);
  void *old = self->userData;
  self->userData = newUserData;
  return old;
}

namespace {
// A null fn leaves the slot alone; otherwise *fn goes in and receives the old callback. Removing a
// callback therefore takes a pointer to a null function.
template <class Fn> void swapCallback(Fn &slot, Fn *fn) {
  if (!fn) return;
  Fn old = slot;
  slot = *fn;
  *fn = old;
}
} // namespace

void PumpSession::replaceCallbackFunctionMessageFactory(void *, PumpCallbacks::MessageFactoryFn *fn) {
  swapCallback(implOf(this)->callbacks.MessageFactory, fn);
}
void PumpSession::replaceCallbackFunctionMessageReceived(void *, PumpCallbacks::MessageReceivedFn *fn) {
  swapCallback(implOf(this)->callbacks.MessageReceived, fn);
}
void PumpSession::replaceCallbackFunctionOnIncomingFileAttachment(
    void *, PumpCallbacks::OnIncomingFileAttachmentFn *fn) {
  swapCallback(implOf(this)->callbacks.OnIncomingFileAttachment, fn);
}
void PumpSession::replaceCallbackFunctionOnSessionError(void *, PumpCallbacks::OnSessionErrorFn *fn) {
  swapCallback(implOf(this)->callbacks.OnSessionError, fn);
}
void PumpSession::replaceCallbackFunctionOnSessionFini(void *, PumpCallbacks::OnSessionFiniFn *fn) {
  swapCallback(implOf(this)->callbacks.OnSessionFini, fn);
}
void PumpSession::replaceCallbackFunctionOnSessionUltimateFini(
    void *, PumpCallbacks::OnSessionUltimateFiniFn *fn) {
  swapCallback(implOf(this)->callbacks.OnSessionUltimateFini, fn);
}
void PumpSession::replaceCallbackFunctionSessionEvent(void *, PumpCallbacks::SessionEventFn *fn) {
  swapCallback(implOf(this)->callbacks.SessionEvent, fn);
}

pmbool PumpSession::installTimedCallback(Err &err, void *userEventId, const timeval *interval) {
  if (err.isError()) return false;
  PumpSessionImpl *self = implOf(this);
  if (self->isInProcess())
    return PN_SET_ERROR(err, kErrNotAllowed, "Timed callbacks not available with local pumps");
  if (!userEventId) return PN_SET_ERROR(err, kErrInvalidArgument, "userEventId cannot be null");
  if (!self->callbacks.userTimedCb)
    return PN_SET_ERROR(err, kErrNotAllowed, "userTimedCb callback has not been set");
  // The cast relies on in-process sessions having been turned away above. A null interval is
  // passed on and asks for removal.
  return static_cast<PumpRegularCommon *>(self)->installTimed(err, userEventId, interval);
}

} // namespace Pellam::Networking
