// Timed callbacks of the network sides: application timers that run on the
// side's worker, installed, changed and removed from any thread.
#include <event2/event.h>

#include "pellam_networking_private/PumpRegularCommon.h"

namespace Pellam::Networking {

// Keeps application timers in a list guarded by the session lock. installTimed records a wish as
// an entry's state, and applyTimedCallbacks later turns it into a libevent timer. Each timer fires
// once, and the application's answer decides whether it is added again.
static const char kPnSourceFile[] = "pellam_networking/pump/timed_callbacks";

namespace {

void freeEntry(PumpRegularCommon::TimedCallback *entry) {
  if (entry->timer) event_free(entry->timer);
  delete entry;
}

void onTimedCallback(evutil_socket_t, short, void *arg) {
  auto *entry = static_cast<PumpRegularCommon::TimedCallback *>(arg);
  PumpRegularCommon *s = entry->session;
  PumpCallbacks::UserTimedFn fn;
  void *data;
  {
    std::lock_guard<std::recursive_mutex> guard(s->sessionLock);
    if ((s->stateFlags & SF_Finalizing) || entry->state != 1) return;
    fn = s->callbacks.userTimedCb;
    data = s->userData;
  }
  // If the callback leaves tv_sec at -1 the timer ends; otherwise it is armed again with the new
  // value. The call is made unlocked, and installTimed only marks entries, so the entry outlives a
  // removal requested from inside the callback.
  timeval next{-1, 0};
  if (fn) fn(s, data, &next, entry->userEventId);
  std::lock_guard<std::recursive_mutex> guard(s->sessionLock);
  if (entry->state != 1) return; // changed meanwhile: applyTimedCallbacks takes it
  if (next.tv_sec == -1) {
    s->timedCallbacks.remove(entry);
    freeEntry(entry);
    return;
  }
  event_add(entry->timer, &next);
}

} // namespace

// States are 1 armed, 2 new, 3 changed interval and 4 to be removed. A null interval asks for
// removal, which succeeds for an unknown ID.
pmbool PumpRegularCommon::installTimed(Err &err, void *userEventId, const timeval *interval) {
  {
    std::lock_guard<std::recursive_mutex> guard(sessionLock);
    const char *noText = nullptr;
    if (stateFlags & SF_Finalizing) return err.setError(kErrShutdown, kPnSourceFile, __LINE__, noText);
    TimedCallback *found = nullptr;
    for (TimedCallback *e : timedCallbacks)
      if (e->userEventId == userEventId) found = e;
    if (!found && !interval) return true;
    if (found && interval) {
      // This also turns a removal not yet applied back into a timer.
      found->state = 3;
      found->interval = *interval;
    } else if (found) {
      found->state = 4;
    } else {
      timedCallbacks.push_back(new TimedCallback{userEventId, *interval, 2, nullptr, this});
    }
  }
  armTimedCallbacksOnWorker();
  return true;
}

void PumpRegularCommon::applyTimedCallbacks(event_base *base) {
  std::lock_guard<std::recursive_mutex> guard(sessionLock);
  for (auto it = timedCallbacks.begin(); it != timedCallbacks.end();) {
    TimedCallback *e = *it;
    if (e->state == 4) {
      it = timedCallbacks.erase(it);
      freeEntry(e);
      continue;
    }
    if (e->state == 2 || e->state == 3) {
      if (e->timer) event_del(e->timer);
      else e->timer = event_new(base, -1, 0, onTimedCallback, e);
      if (e->timer) event_add(e->timer, &e->interval);
      e->state = 1;
    }
    ++it;
  }
}

// Must run while the event base still exists, because event_free first takes a pending timer off
// its base.
void PumpRegularCommon::removeAllTimedCallbacks() {
  std::lock_guard<std::recursive_mutex> guard(sessionLock);
  for (TimedCallback *e : timedCallbacks) freeEntry(e);
  timedCallbacks.clear();
}

} // namespace Pellam::Networking
