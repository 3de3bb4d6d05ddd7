/*
 * Implements events as small handles on records that each carry an OS event and can be shared by
 * several handles. Records come from a process-wide pool while it is active and has room,
 * otherwise from the heap. A handle points straight at its record until a notify handler or a
 * shared reference is needed; bit 0 of flags_ then says that target_ points to an Indirection
 * instead. Set, reset, check and wait calls first ask the handler, which can answer in place of
 * the OS event.
 */
#include "pellam_oneshotevent.h"

#include <atomic>
#include <new>

#include "platform/Platform.h"

namespace Pellam {

static const char kPnSourceFile[] = "pellam_networking/oneshotevent";

struct OneShotEvent::Record {
  Platform::OsEvent *os = nullptr;
  // Goes from 0 straight to 2 when a second user joins, so 1 means that all sharers but one have
  // left.
  std::atomic<int64_t> share{0}; ///< 0: one user; else the number of sharers
  int32_t slot = -1;             ///< pool slot, -1 when not pooled
};

// Made for a notify handler or a shared reference, whichever comes first; the handler is null if
// only the reference needed it.
struct OneShotEvent::Indirection {
  Record *record;
  OneShotEventNotifyHandler handler;
  void *userData;
};

namespace {

using Record = OneShotEvent::Record;

constexpr int kGroups = 6;
constexpr int kPerGroup = 64;

/// Process-wide pool of event records. The records are never freed while
/// the process runs; a released one keeps its OS event, reset.
struct EventPool {
  // A set bit marks a record in use; created tells which slots have been made at all.
  uint64_t mask[kGroups] = {};
  Record *groups[kGroups] = {};
  int created = 0;
  Platform::CriticalSection lock;
  std::atomic<int> state{0}; ///< 0 not usable, 1 active, 2 closed

  Record *take() {
    Platform::CsLock guard(lock);
    // newRecord reads the state without the lock, so it is tested again here in case the pool
    // closed in between.
    if (state.load() != 1) return nullptr;
    for (int g = 0; g < kGroups; ++g) {
      // With created at 70, group 0 counts 64 records and group 1 counts 6, giving the mask 0x3f;
      // group 2 comes out negative and ends the search.
      const int inGroup = std::min(kPerGroup, created - g * kPerGroup);
      if (inGroup <= 0) break;
      // A full group is handled apart because shifting a 64-bit value by 64 is undefined.
      const uint64_t made = inGroup == kPerGroup ? ~0ull : (1ull << inGroup) - 1;
      const uint64_t free = made & ~mask[g];
      if (free) {
        const int i = __builtin_ctzll(free);
        mask[g] |= 1ull << i;
        return &groups[g][i];
      }
    }
    if (created >= OneShotEvent::kPoolSize) return nullptr;
    const int g = created / kPerGroup;
    const int i = created % kPerGroup;
    if (!groups[g]) groups[g] = new Record[kPerGroup];
    Record &r = groups[g][i];
    r.os = new Platform::OsEvent;
    r.slot = created;
    mask[g] |= 1ull << i;
    ++created;
    return &r;
  }

  void giveBack(Record *r) {
    Platform::CsLock guard(lock);
    if (state.load() != 1) return;
    mask[r->slot / kPerGroup] &= ~(1ull << (r->slot % kPerGroup));
  }

  int inUse() {
    Platform::CsLock guard(lock);
    int n = 0;
    for (uint64_t m : mask) n += __builtin_popcountll(m);
    return n;
  }

  /// State 2; the records are released unless live objects still hold
  /// some (those stay reachable and are never freed).
  void close() {
    Platform::CsLock guard(lock);
    state.store(2);
    for (uint64_t m : mask)
      if (m) return;
    for (Record *&group : groups) {
      if (!group) continue;
      // Slots that were never made have a null os, which delete ignores.
      for (int i = 0; i < kPerGroup; ++i) delete group[i].os;
      delete[] group;
      group = nullptr;
    }
    created = 0;
  }
};

// Made on first use and never destroyed, so that events made or released
// during static destruction still find it; the networking context closes it
// at unload.
EventPool &pool() {
  static EventPool *instance = new EventPool;
  return *instance;
}

// Falls back to the heap when the pool is inactive or full. The slot of -1 later tells
// giveBackRecord to delete the record.
Record *newRecord() {
  if (pool().state.load() == 1) {
    if (Record *r = pool().take()) return r;
  }
  Record *r = new Record;
  r->os = new Platform::OsEvent;
  r->slot = -1;
  return r;
}

void giveBackRecord(Record *r) {
  if (!r) return;
  // Reset before the slot is released, since another thread may take the record at once and must
  // not find it already set.
  r->os->reset();
  if (r->slot < 0) {
    delete r->os;
    delete r;
    return;
  }
  pool().giveBack(r);
}

// With two sharers the count goes 2 to 1, then 1 to 0, and the second release gives the record
// back. It ends at 0, ready for a new single user.
void releaseShare(Record *r) {
  if (r->share.load(std::memory_order_acquire) == 0) {
    giveBackRecord(r);
    return;
  }
  if (r->share.fetch_sub(1, std::memory_order_acq_rel) == 1) giveBackRecord(r);
}

} // namespace

OneShotEvent::OneShotEvent() : target_(newRecord()), flags_(0) {}

OneShotEvent::OneShotEvent(const OneShotEvent &other) : target_(nullptr), flags_(0) { setReferenceOf(other); }

OneShotEvent::~OneShotEvent() {
  Indirection *ind = indirection();
  // The handler runs before the share is released, so the event still has its record during the
  // call. Its answer is ignored.
  if (ind && ind->handler) ind->handler(this, kOseNotifyDestruction, ind->userData);
  releaseShare(record());
  delete ind;
}

OneShotEvent::Record *OneShotEvent::record() const {
  if (flags_ & 1u) return static_cast<Indirection *>(target_)->record;
  return static_cast<Record *>(target_);
}

OneShotEvent::Indirection *OneShotEvent::indirection() const {
  return (flags_ & 1u) ? static_cast<Indirection *>(target_) : nullptr;
}

int OneShotEvent::askHandler(OneShotEventNotifyType type) const {
  const Indirection *ind = indirection();
  if (!ind || !ind->handler) return kOseProceed;
  return ind->handler(this, type, ind->userData);
}

// Returns from the calling method unless the handler says to proceed: kOseSkipFalse gives false
// and any other answer gives true, both without touching the OS event.
#define PN_OSE_ASK(type)                                                                                     \
  do {                                                                                                       \
    const int answer = askHandler(type);                                                                     \
    if (answer != kOseProceed) return answer != kOseSkipFalse;                                               \
  } while (0)

pmbool OneShotEvent::set() {
  PN_OSE_ASK(kOseNotifySet);
  record()->os->set();
  return true;
}

pmbool OneShotEvent::reset() {
  PN_OSE_ASK(kOseNotifyReset);
  record()->os->reset();
  return true;
}

pmbool OneShotEvent::check() {
  PN_OSE_ASK(kOseNotifyCheck);
  return record()->os->isSet();
}

pmbool OneShotEvent::wait() const {
  PN_OSE_ASK(kOseNotifyWait);
  record()->os->wait();
  return true;
}

pmbool OneShotEvent::waitFor(unsigned ms) const {
  PN_OSE_ASK(kOseNotifyWait);
  return record()->os->waitFor(ms);
}

int OneShotEvent::waitingThreads() const {
  return record()->os->waiting();
}

pmbool OneShotEvent::waitAndReset() {
  PN_OSE_ASK(kOseNotifyWaitAndReset);
  Record *r = record();
  r->os->wait();
  r->os->reset();
  return true;
}

#undef PN_OSE_ASK

pmbool OneShotEvent::installNotifyHandler(Err &err, OneShotEventNotifyHandler handler, void *userData) {
  if (err.code) return false;
  Indirection *ind = indirection();
  if (ind && ind->handler) return PN_SET_ERROR(err, kErrAlready, nullptr);
  // An Indirection made by setReferenceOf has no handler yet and is reused, keeping its record.
  if (ind) {
    ind->handler = handler;
    ind->userData = userData;
    return true;
  }
  target_ = new Indirection{static_cast<Record *>(target_), handler, userData};
  flags_ |= 1u;
  return true;
}

// Also true for an object that merely shares a record; the handler then comes out null.
pmbool OneShotEvent::getInstalledNotifyHandler(OneShotEventNotifyHandler *handler, void **userData) const {
  const Indirection *ind = indirection();
  if (!ind) return false;
  if (handler) *handler = ind->handler;
  if (userData) *userData = ind->userData;
  return true;
}

// Has no effect if both already use the same record or if this object's record is or was shared.
// The copy constructor arrives with a null record, so nothing is given back.
void OneShotEvent::setReferenceOf(const OneShotEvent &other) {
  Record *mine = record();
  Record *theirs = other.record();
  if (mine == theirs && mine) return;
  if (mine && mine->share.load() != 0) return;
  int64_t expected = 0;
  // The first sharing counts both users at once, 0 to 2; later ones add one each.
  if (!theirs->share.compare_exchange_strong(expected, 2)) theirs->share.fetch_add(1);
  giveBackRecord(mine);
  if (Indirection *ind = indirection()) {
    ind->record = theirs;
  } else {
    target_ = new Indirection{theirs, nullptr, nullptr};
    flags_ |= 1u;
  }
}

// Builds the events in memory the caller provides. destructMultiple runs their destructors but
// leaves that memory to the caller.
void OneShotEvent::constructMultiple(OneShotEvent *events, int count) {
  for (int i = 0; i < count; ++i) new (&events[i]) OneShotEvent();
}

void OneShotEvent::destructMultiple(OneShotEvent *events, int count) {
  if (!events) return;
  for (int i = 0; i < count; ++i) events[i].~OneShotEvent();
}

// Waits for the events one after another, so it returns only after each has been passed, and
// resets none. An event whose handler does not answer proceed is skipped.
void OneShotEvent::waitMultiple(OneShotEvent *events, int count) {
  for (int i = 0; i < count; ++i) {
    if (events[i].askHandler(kOseNotifyWait) != kOseProceed) continue;
    events[i].record()->os->wait();
  }
}

// Only the step from 0 to 1 is made, so a closed pool stays closed.
void OneShotEvent::activatePool() {
  int expected = 0;
  pool().state.compare_exchange_strong(expected, 1);
}

int OneShotEvent::pooledInUse() { return pool().inUse(); }

void OneShotEvent::closePool() { pool().close(); }

bool OneShotEvent::isPooled() const {
  return record()->slot >= 0;
}

} // namespace Pellam
