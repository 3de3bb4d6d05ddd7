#pragma once
// Private records of the event loop engine and its events.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "pellam_buffer.h"
#include "pellam_eventloop.h"
#include "platform/Platform.h"

struct event;

namespace Pellam::Networking::Detail {

/// Shared by an EventLoopEvent and the engine's table. References: one for
/// the owning EventLoopEvent, one while the record sits in the table.
struct EventRecord {
  event *ev = nullptr;
  std::atomic<uint32_t> flags{0}; ///< mode | 0x100 timed out | 0x200 in callback | 0x400 restart
  std::atomic<int> id{-1};
  std::atomic<int> refs{1};
  std::atomic<EngineRecord *> engine{nullptr};
  std::atomic<EventLoopEvent *> owner{nullptr};
  Buffer values;
  int32_t timeoutSec = 0;
  int32_t timeoutUsec = 0;

  void release() {
    if (refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
  }
};

struct EngineRecord {
  int recvSocket = -1;
  std::atomic<int> sendSocket{-1};
  event *commandEvent = nullptr;
  bool baseOwned = false;
  event_base *base = nullptr;
  IEventLoopThread *owner = nullptr;
  unsigned char assembling[EventLoopEngine::kRecordSize] = {};
  int missing = EventLoopEngine::kRecordSize;
  std::atomic<DWORD> workerTid{kNoThread};
  std::vector<DoWorkEventBase *> workEvents;
  std::atomic<int> doEventsState{0}; ///< 0 idle, 1 once, 2 loop, 3 exit requested
  std::vector<EventRecord *> events;  ///< position = id; null = free slot
  EventLoopEngine *self = nullptr;
  std::vector<EventRecord *> pending; ///< made before the worker started
  Platform::CriticalSection lock;
  std::mutex sendLock; ///< keeps each record whole on the channel
  std::atomic<uint32_t> sendWaitMs{5000}; ///< longest wait for a full channel

  /// Under the lock, on the worker: gives the record a slot and its libevent
  /// event.
  void attachRecord(EventRecord *r);
  /// On the worker: frees the libevent event and the slot, drops the
  /// table's reference.
  void detachRecord(EventRecord *r);
};

/// Internal command 3 marker: release the record with this id (an event
/// destroyed on another thread).
constexpr int kReleaseEventBit = 0x2000000;

} // namespace Pellam::Networking::Detail
