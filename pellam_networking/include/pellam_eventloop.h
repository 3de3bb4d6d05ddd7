#pragma once
// The event loop engine: every thread of the library that does network work
// runs one libevent event base through an EventLoopEngine, which adds what
// libevent lacks across threads:
//  - a command channel over a socket pair: any thread wakes the worker with a
//    12-byte notification record (sendNotify); the worker hands each record
//    to its IEventLoopThread's notificationReceived;
//  - a table of work events other threads signal by index (command 1);
//  - EventLoopEvents: events with timers and a value queue, signalled from
//    any thread (command 3).
//
// Notification record: byte 0 = command << 3 | value bits 24-25; bytes 1-3 =
// value bits 16-23, 8-15, 0-7 (the value is cut to 26 bits); bytes 4-11 =
// payload, little-endian. Commands 1 (work event), 2 (exit the loop) and 3
// (signal an event) are the engine's; 4 and up belong to the thread class.
//
// Threads: the worker alone runs the base, the callbacks and the default
// notification handling. sendNotify, EventLoopEvent::signal,
// DoWorkEventBase::signal, exitDoEventsLoop and requestLoopExit may be
// called from any thread.

#include <atomic>
#include <cstdint>

#include "pellam_err.h"

struct event_base;
struct timeval;

namespace Pellam::Networking {

class EventLoopEngine;
class EventLoopEvent;
class DoWorkEventBase;

namespace Detail {
struct EngineRecord;
struct EventRecord;
} // namespace Detail

/// A thread class that owns an engine.
class PELLAM_API IEventLoopThread {
public:
  virtual EventLoopEngine *getEventLoopEngine() = 0;
  /// On the worker, when an EventLoopEvent fires (time-out or signal).
  virtual void onEventLoopEvent(EventLoopEvent *event, pmbool timedOut);
  /// The engine's commands 1-3 are handled here; classes override it for
  /// their own commands and pass the rest to this one.
  virtual pmbool notificationReceived(int command, int value, uint64_t payload);

protected:
  virtual ~IEventLoopThread() = default;
};

class PELLAM_API EventLoopEngine {
public:
  enum DoEventsType : int32_t { kPollOnce = 1, kWaitOnce = 2, kRunLoop = 3 };
  enum DoEvResult : int32_t { kDoEvOk = 0, kDoEvNoEvents = 1, kDoEvFailed = 2 };
  enum : int32_t { kCmdWork = 1, kCmdExit = 2, kCmdSignalEvent = 3, kCmdFirstOwn = 4 };
  static constexpr int kRecordSize = 12;

  EventLoopEngine();
  ~EventLoopEngine();
  EventLoopEngine(const EventLoopEngine &) = delete;
  EventLoopEngine &operator=(const EventLoopEngine &) = delete;

  /// On the worker thread: makes the command channel, uses base (or an own
  /// one when null) and records this thread as the worker.
  pmbool initializeOnWorker(event_base *base, IEventLoopThread *thread);
  /// On the worker thread: closes the channel, drops the events, frees an
  /// owned base.
  void shutdownOnWorker();
  DoEvResult doEvents(DoEventsType type);
  /// Ends a running doEvents(kRunLoop); nothing when no such loop runs.
  void exitDoEventsLoop();
  /// Like exitDoEventsLoop, but from another thread the exit is also
  /// queued when the loop has not started yet, so a stop asked for early is
  /// not lost.
  void requestLoopExit();
  /// One record on the channel; false when the channel is gone or stays
  /// full longer than the send time-out (5 s unless set).
  pmbool sendNotify(int command, int value, uint64_t payload);
  /// sendNotify, tried again until the record goes out: for a record that
  /// nothing else would replace. False only when the channel is gone (the
  /// worker has left its loop). Never on the worker, which alone drains it.
  pmbool sendNotifyUntilSent(int command, int value, uint64_t payload);
  void setSendTimeout(unsigned ms);
  /// The command channel is there (from initializeOnWorker to
  /// shutdownOnWorker, unless a send broke it).
  bool isChannelOpen() const;
  void handleCmdSignalEvent(int value, uint64_t payload);
  DWORD getWorkerTid() const;
  event_base *getEventBase();
  bool isWorkerThread() const;

  /// The 12 bytes of one record.
  static void encodeNotification(int command, int value, uint64_t payload, unsigned char out[kRecordSize]);

  // Library internals.
  int registerWorkEvent(DoWorkEventBase *work);
  void clearWorkEventSlot(int index);
  pmbool defaultNotification(int command, int value, uint64_t payload);
  Detail::EngineRecord *internals() { return rec_; }

private:
  Detail::EngineRecord *rec_;
};

/// An event on an engine: signalled from any thread, with a timer.
class PELLAM_API EventLoopEvent {
public:
  /// 0 plain (signal, single time-out); 1 one-shot timer (no signals);
  /// 2 inactivity time-out (re-armed after every firing); 4 no libevent
  /// event (signal only).
  enum TimeoutMode : int32_t { kPlain = 0, kOneShotTimer = 1, kInactivity = 2, kSignalOnly = 4 };
  enum PopResult : int32_t { kPopLast = 0, kPopMore = 1, kPopEmpty = 2 };

  EventLoopEvent(EventLoopEngine &engine, TimeoutMode mode);
  ~EventLoopEvent();
  EventLoopEvent(const EventLoopEvent &) = delete;
  EventLoopEvent &operator=(const EventLoopEvent &) = delete;

  pmbool signal();
  pmbool signal(uint64_t value);
  pmbool startTimer(const timeval &time);
  pmbool setInactivityTimeout(int ms);
  void callEventAdd();
  void pushValueAtFront(uint64_t value);
  PopResult popValue(uint64_t &value);
  /// Id in the engine's table (-1 without a record).
  int getId() const;
  bool hasRecord() const { return rec_ != nullptr; }

private:
  friend class EventLoopEngine;
  Detail::EventRecord *rec_ = nullptr;
};

} // namespace Pellam::Networking
