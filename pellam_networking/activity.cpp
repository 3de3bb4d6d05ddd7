/*
 * Tracks the run of an activity through begun, ended, aborted and stop bits in a single atomic
 * word, paired with an event that waiters block on. An operation that changes the state takes the
 * busy bit with lockWith(), judges the word found before, and lets go with unlockKeeping(), so the
 * busy bit also guards writes to the stored result. Operations that finish the activity release
 * the busy bit first and set the event afterwards, because the event's handler may take that bit
 * itself. Readers go through getState(), which waits until no change is under way.
 */
#include "pellam_activity.h"

#include "pellam_debug.h"
#include "platform/Platform.h"
#include "pellam_networking_private/SpinWait.h"

namespace Pellam::Networking {

namespace {
constexpr uint32_t kBegunBit = 0x01;
constexpr uint32_t kEndedBit = 0x02;
constexpr uint32_t kAbortedBit = 0x04;
constexpr uint32_t kStopBit = 0x08;
constexpr uint32_t kKind0Bit = 0x10;
constexpr uint32_t kKind12Bit = 0x20;
constexpr uint32_t kBusyBit = 0x40;
constexpr uint32_t kRestartBit = 0x80;
} // namespace

struct Activity::Record {
  std::atomic<uint32_t> state{0};
  OneShotEvent event;
};

namespace {

// The handler on the event of kinds 1 and 2: every operation proceeds; a set
// first clears the ended bit under the busy bit. The activity's own
// operations release the busy bit before they set the event.
OneShotEventNotifyResult kind12Handler(const OneShotEvent *, OneShotEventNotifyType type, void *userData) {
  if (type == kOseNotifySet) {
    auto *state = static_cast<std::atomic<uint32_t> *>(userData);
    for (;;) {
      uint32_t old = state->load(std::memory_order_acquire);
      if (old & kBusyBit) {
        Platform::sleepMs(1);
        continue;
      }
      if (state->compare_exchange_weak(old, (old | kBusyBit) & ~kEndedBit, std::memory_order_acq_rel)) break;
    }
    state->fetch_and(~kBusyBit, std::memory_order_acq_rel);
  }
  return kOseProceed;
}

} // namespace

void Activity::construct(AEv kind, ARestartable restartable, int) {
  record_ = new Record;
  // Any kind other than 0 and 1 starts out already begun: its word is 0x21, or 0xa1 when
  // restartable.
  uint32_t s = kind == kKind0 ? kKind0Bit : kind == kKind1 ? kKind12Bit : (kKind12Bit | kBegunBit);
  if (restartable == kRestartable) s |= kRestartBit;
  record_->state.store(s);
  if (kind != kKind0) {
    Err err;
    record_->event.installNotifyHandler(err, kind12Handler, &record_->state);
  }
}

Activity::~Activity() {
  const uint32_t s = record_->state.load();
  if ((s & kBegunBit) && !(s & kEndedBit)) record_->event.set();
  delete record_;
}

// Takes the busy bit together with `bits`; returns the word found before.
uint32_t Activity::lockWith(uint32_t bits) {
  for (;;) {
    uint32_t old = record_->state.load(std::memory_order_acquire);
    if (old & kBusyBit) {
      Platform::sleepMs(1);
      continue;
    }
    if (record_->state.compare_exchange_weak(old, old | kBusyBit | bits, std::memory_order_acq_rel)) return old;
  }
}

// The busy bit and the extra bits go in one atomic step, so no other thread sees the word unlocked
// with them still set.
void Activity::unlockKeeping(uint32_t clearBits) {
  record_->state.fetch_and(~(kBusyBit | clearBits), std::memory_order_acq_rel);
}

pmbool Activity::begin() {
  const uint32_t old = lockWith(kBegunBit);
  if (old & (kAbortedBit | kStopBit)) {
    // Takes back the begun bit only if this call set it: a word of 0x04 became 0x45 under the lock
    // and returns to 0x04.
    unlockKeeping(old & kBegunBit ? 0 : kBegunBit);
    return false;
  }
  if (old & kBegunBit) {
    // A restartable activity that has ended counts as running again once its ended bit is cleared;
    // one still running refuses.
    if ((old & kRestartBit) && (old & kEndedBit)) {
      unlockKeeping(kEndedBit);
      return true;
    }
    unlockKeeping(0);
    return false;
  }
  unlockKeeping(kEndedBit);
  return true;
}

void Activity::end(const Err *result) {
  const uint32_t old = lockWith(kBegunBit | kEndedBit);
  if (!(old & kBegunBit) && (old & kAbortedBit)) {
    unlockKeeping(0);
    return;
  }
  if ((old & kBegunBit) && (old & kEndedBit)) {
    unlockKeeping(0);
    return;
  }
  if (result) {
    result_ = *result;
    // A caller that passes a result reports a failure, so code 0 is replaced by an error.
    if (result_.code == 0) result_.setApplicationError("unknown error");
  }
  unlockKeeping(0);
  record_->event.set();
}

void Activity::endIfStarted() {
  const uint32_t old = lockWith(0);
  if ((old & kBegunBit) && !(old & kEndedBit)) {
    record_->state.fetch_or(kEndedBit);
    unlockKeeping(0);
    record_->event.set();
    return;
  }
  unlockKeeping(0);
}

// Both bits are set in one step under the busy bit, so getState() does not show the activity as
// running in between.
pmbool Activity::beginEnd() {
  const uint32_t old = lockWith(0);
  if (old & (kBegunBit | kEndedBit | kStopBit)) {
    unlockKeeping(0);
    return false;
  }
  result_.clear();
  record_->state.fetch_or(kBegunBit | kEndedBit);
  unlockKeeping(0);
  record_->event.set();
  return true;
}

void Activity::abort() {
  // An abort before begin() leaves just the aborted bit, which makes a later begin() return false;
  // a running activity is ended here with its own error.
  const uint32_t old = lockWith(kAbortedBit);
  if (!(old & kAbortedBit) && (old & kBegunBit) && !(old & kEndedBit)) {
    record_->state.fetch_or(kEndedBit);
    result_.clear();
    result_.setApplicationError("aborted");
    result_.becomeReported();
    unlockKeeping(0);
    record_->event.set();
    return;
  }
  unlockKeeping(0);
}

pmbool Activity::isStillRunning(pmbool requestStop) {
  if (!requestStop) {
    const uint32_t s = getState();
    return (s & kBegun) && !(s & kEnded);
  }
  // The answer comes from the word before the request. The stop bit stays set, so a later begin()
  // refuses.
  const uint32_t old = lockWith(kStopBit);
  unlockKeeping(0);
  return (old & kBegunBit) && !(old & kEndedBit);
}

void Activity::awaitEnd(AwaitStatus *status) {
  const uint32_t s = getState();
  AwaitStatus result;
  if (s & kBegun) {
    record_->event.wait();
    result = kEndedAwaited;
  } else {
    result = (s & kAborted) ? kAbortedBeforeBegin : kNotBegun;
  }
  if (status) *status = result;
}

void Activity::awaitBeganAndEnded() {
  for (int attempt = 1;;) {
    const uint32_t s = getState();
    if (s & kBegun) {
      record_->event.wait();
      return;
    }
    if (s & kAborted) return;
    Detail::spinStep(attempt, 0);
  }
}

uint32_t Activity::getState() const {
  uint32_t s;
  while ((s = record_->state.load(std::memory_order_acquire)) & kBusyBit) Platform::sleepMs(1);
  // These four bits go out with their internal values, which awaitEnd() and others test as kBegun,
  // kEnded and kAborted, so the two sets of constants must agree.
  uint32_t mask = s & (kBegunBit | kEndedBit | kAbortedBit | kStopBit);
  if (s & kRestartBit) mask |= kGsRestartable;
  return mask;
}

OneShotEvent &Activity::getEventObject() { return record_->event; }


} // namespace Pellam::Networking
