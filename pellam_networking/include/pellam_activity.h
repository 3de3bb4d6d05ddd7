#pragma once
// Pellam::Networking::Activity: a thread-safe begun / ended / aborted
// tracker with an event to wait on. Every operation first takes the busy
// bit of the state word together with the bits it may set (one atomic OR),
// decides from the bits found before, and clears the busy bit again.

#include <atomic>
#include <cstdint>

#include "pellam_err.h"
#include "pellam_oneshotevent.h"

namespace Pellam::Networking {

class PELLAM_API Activity {
public:
  enum AEv : int32_t { kKind0 = 0, kKind1 = 1, kKind2 = 2 };
  enum ARestartable : int32_t { kNotRestartable = 0, kRestartable = 1 };
  /// getState bits.
  enum GSMask : uint32_t { kBegun = 0x01, kEnded = 0x02, kAborted = 0x04, kStopRequested = 0x08, kGsRestartable = 0x10 };
  enum AwaitStatus : int32_t { kAbortedBeforeBegin = 1, kEndedAwaited = 2, kNotBegun = 3 };

  explicit Activity(AEv kind = kKind0, ARestartable restartable = kNotRestartable) { construct(kind, restartable, 0); }
  Activity(const Activity &) = delete;
  Activity &operator=(const Activity &) = delete;
  ~Activity();

  pmbool begin();
  /// Ends a begun activity; the record keeps a copy of result (a result
  /// without a code becomes -828 "unknown error").
  void end(const Err *result);
  void endIfStarted();
  pmbool beginEnd();
  void abort();
  pmbool isStillRunning(pmbool requestStop);
  void awaitEnd(AwaitStatus *status);
  void awaitBeganAndEnded();
  uint32_t getState() const;
  OneShotEvent &getEventObject();
  /// The result given to end or abort (read after the activity ended).
  const Err &result() const { return result_; }

private:
  struct Record;
  void construct(AEv kind, ARestartable restartable, int);
  uint32_t lockWith(uint32_t bits);
  void unlockKeeping(uint32_t clearBits);

  Record *record_ = nullptr;
  Err result_;
};

} // namespace Pellam::Networking
