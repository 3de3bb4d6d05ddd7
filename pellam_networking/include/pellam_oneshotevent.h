#pragma once
// Pellam::OneShotEvent: a manual-reset event with set, reset, wait and
// check, shareable between objects (copies share one event), with an
// optional notify handler that intercepts every operation. After process
// initialisation the OS events come from a pool of 384 that are reset and
// reused; past that, an event gets one of its own.
//
// All operations may be called from any thread. Installing a handler,
// sharing and destruction are done by the object's owner.

#include <cstdint>

#include "pellam_err.h"

namespace Pellam {

namespace Networking {
class NetworkingContext;
}
class OneShotEvent;

enum OneShotEventNotifyType : int32_t {
  kOseNotifySet = 1,
  kOseNotifyReset = 2,
  kOseNotifyCheck = 3,
  kOseNotifyWait = 4,
  kOseNotifyWaitAndReset = 5,
  kOseNotifyDestruction = 6,
};

/// 1 carry out the operation; 3 skip it and report false; anything else
/// skip it and report true.
enum OneShotEventNotifyResult : int32_t {
  kOseProceed = 1,
  kOseSkipTrue = 2,
  kOseSkipFalse = 3,
};

using OneShotEventNotifyHandler = OneShotEventNotifyResult (*)(const OneShotEvent *event,
                                                               OneShotEventNotifyType type, void *userData);

class PELLAM_API OneShotEvent {
public:
  static constexpr int kPoolSize = 384;

  OneShotEvent();
  OneShotEvent(const OneShotEvent &other);
  OneShotEvent &operator=(const OneShotEvent &) = delete;
  ~OneShotEvent();

  pmbool set();
  pmbool reset();
  /// True when signalled (zero-time wait).
  pmbool check();
  pmbool wait() const;
  pmbool waitAndReset();

  pmbool installNotifyHandler(Err &err, OneShotEventNotifyHandler handler, void *userData);
  /// False for an object without indirection; otherwise fills the outputs
  /// that are given.
  pmbool getInstalledNotifyHandler(OneShotEventNotifyHandler *handler, void **userData) const;
  /// Shares other's event from now on (nothing when this object's event is
  /// itself shared).
  void setReferenceOf(const OneShotEvent &other);

  static void constructMultiple(OneShotEvent *events, int count);
  static void destructMultiple(OneShotEvent *events, int count);
  /// Waits for each in order; an event whose handler does not answer 1 to a
  /// wait is skipped.
  static void waitMultiple(OneShotEvent *events, int count);

  struct Record;
  struct Indirection;

private:
  friend struct OneShotEventTestAccess;
  friend class Networking::NetworkingContext;
  /// Pool control, for the networking context: 0 -> 1 only.
  static void activatePool();
  /// At unload: no more pooling; unused pooled events are freed.
  static void closePool();
  /// Number of pooled events in use (for the tests).
  static int pooledInUse();
  /// True when this object's OS event came from the pool.
  bool isPooled() const;
  /// Waits at most ms milliseconds; false on time-out (the handler is asked
  /// as for wait). Bounded waits of the tests.
  pmbool waitFor(unsigned ms) const;
  /// Threads blocked on this object's OS event now (all sharers'), so that
  /// a test sets it only once its waiters wait.
  int waitingThreads() const;
  Record *record() const;
  Indirection *indirection() const;
  int askHandler(OneShotEventNotifyType type) const;

  void *target_ = nullptr;
  uint32_t flags_ = 0; ///< bit 0: target_ is an Indirection
};

} // namespace Pellam
