#pragma once
// Small holders on an engine's base: EventHandle (one libevent timer with an
// owner callback), work events (DoWorkEventBase / DoWorkEvent, run on the
// worker when another thread signals them by index) and deferOnLoop (a
// zero-delay callback, used where a libevent or libevhtp hook must not free
// its own object while it runs).

#include <cstdint>

#include "pellam_eventloop.h"

struct event;
struct event_base;
struct timeval;

namespace Pellam::Networking {

class EventHandle;
class DoWorkEventBase;

/// What a holder tells its owner: code 1 attached, 0 detached.
struct OwnerNotice {
  EventHandle *handle;
  DoWorkEventBase *work;
  int code;
  void *context;
};
using OwnerCallback = void (*)(const OwnerNotice &notice);

/// The standard owner callback: on detach frees the handle's event, or takes
/// the work event out of its engine.
void eventDetachCallback(const OwnerNotice &notice);

class EventHandle {
public:
  using FireFn = void (*)(EventHandle *handle, void *context);
  EventHandle(FireFn fire, OwnerCallback owner, void *context);
  ~EventHandle();
  EventHandle(const EventHandle &) = delete;
  EventHandle &operator=(const EventHandle &) = delete;

  /// Creates the event on first use (reporting attachment), re-adds it with
  /// the time; returns event_add's result.
  int startTimer(event_base *base, const timeval *time);
  void stopTimer();
  /// Removes the event and reports detachment (the standard owner callback
  /// then frees it).
  void close();
  void freeEvent();

private:
  static void onFire(int fd, short what, void *self);
  event *ev_ = nullptr;
  uint32_t flags_ = 0; ///< bit 0: added to the base
  FireFn fire_;
  OwnerCallback owner_;
  void *context_;
};

class DoWorkEventBase {
public:
  DoWorkEventBase(OwnerCallback owner, void *context) : owner_(owner), context_(context) {}
  virtual ~DoWorkEventBase() { detach(); }
  DoWorkEventBase(const DoWorkEventBase &) = delete;
  DoWorkEventBase &operator=(const DoWorkEventBase &) = delete;

  /// Runs on the worker with the flags of one signal.
  virtual void doWork(short flags) = 0;
  void attach(EventLoopEngine *engine);
  /// False without an engine; true without sending for flags 0.
  bool signal(short flags);
  /// Reports detachment unless detached or finished.
  void detach();
  void unregister();
  void markFinished() { flags_ |= 1u; }
  int index() const { return index_; }
  void *context() const { return context_; }

private:
  OwnerCallback owner_;
  void *context_;
  EventLoopEngine *engine_ = nullptr;
  int index_ = -1;
  uint32_t flags_ = 0; ///< bit 0: finished, no more detach reports
};

/// A work event that calls Fn(flags, context).
template <bool (*Fn)(short, void *)>
class DoWorkEvent final : public DoWorkEventBase {
public:
  DoWorkEvent(OwnerCallback owner, void *context) : DoWorkEventBase(owner, context) {}
  void doWork(short flags) override { Fn(flags, context()); }
};

/// Runs fn(arg) on base's loop as soon as the current callbacks are done
/// (a zero-delay one-shot timer). False when libevent refuses.
bool deferOnLoop(event_base *base, void (*fn)(void *), void *arg);

} // namespace Pellam::Networking
