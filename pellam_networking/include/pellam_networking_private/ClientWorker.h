#pragma once
// HTTP client worker threads: long-lived threads that run an event loop and
// take commands from other threads through a locked queue woken by engine
// notification 4. The context keeps them in one list guarded by the lock
// word over all workers (taken before any single worker lock).

#include <atomic>
#include <cstdint>

#include "pellam_context.h"
#include "pellam_eventloop.h"
#include "pellam_oneshotevent.h"
#include "pellam_threads.h"
#include "platform/Platform.h"

struct event;
struct event_base;

namespace Pellam::Networking {

class HttpClientWorkerThread;

/// Base of tasks attached to a worker (timeout events; HTTP clients add
/// theirs).
struct HttpClientWorkerBareTask {
  virtual void workerGone() = 0;
  virtual ~HttpClientWorkerBareTask() = default;
  HttpClientWorkerBareTask *prev = nullptr;
  HttpClientWorkerBareTask *next = nullptr;
};

struct ClientWorkerCommand {
  enum Type : int32_t {
    kStop = 1,
    kDisconnectClient = 2,
    kTakeRequest = 3,
    kDetachClient = 4,
    kWaitForCompletion = 5,
    kArmSessionTimers = 6,
    kAttachTimeout = 7,
    kRearmTimeout = 8,
    kSetTimeoutCallback = 9,
    kRemoveTimeout = 10,
  };
  int32_t type = 0;
  ClientWorkerCommand *next = nullptr;
  OneShotEvent done;
  int32_t result = 0;
  uint8_t destroyAfterHandling = 0;
  void *target = nullptr;
  uintptr_t params[5] = {};
};

/// The worker side of a TimeoutEvent. State bits: 0x1 owner closing,
/// 0x2 worker busy, 0x4 elapsed, 0x8 attached, 0x10 callback fixed.
struct TimeoutEvent::Task final : HttpClientWorkerBareTask {
  enum : uint32_t { kClosing = 0x1, kBusy = 0x2, kElapsed = 0x4, kAttached = 0x8, kCallbackFixed = 0x10 };
  std::atomic<TimeoutEvent *> owner{nullptr};
  Callback callback = nullptr;
  void *userData = nullptr;
  std::atomic<HttpClientWorkerThread *> worker{nullptr};
  std::atomic<uint32_t> state{0};
  event_base *base = nullptr;
  event *timer = nullptr;

  /// Worker side: sets the busy bit, waiting while the owner holds the task.
  void enterBusy();
  void leaveBusy() { state.fetch_and(~kBusy); }
  /// Owner side: holds the task (the closing bit) once the worker is not busy
  /// with it; the worker pointer stays valid until ownerLeave, because the
  /// worker cannot let go of its tasks meanwhile. Not for use from the
  /// event's own callback.
  HttpClientWorkerThread *ownerEnter();
  void ownerLeave() { state.fetch_and(~kClosing); }
  void arm(unsigned ms);
  void workerGone() override;
  ~Task() override;
};

class HttpClientWorkerThread final : public LongLivedThread, public IEventLoopThread {
public:
  HttpClientWorkerThread();
  ~HttpClientWorkerThread() override;

  /// Queues the command and wakes the worker; false (not queued) when the
  /// worker does not run.
  bool postCommand(ClientWorkerCommand *command);
  /// The two halves of postCommand, for a sender that lets go of something
  /// of its own in between. queueCommand appends under the worker lock and
  /// holds the worker (it is not freed) until wakeAndRelease has sent the
  /// wake-up, which happens with no lock held: the worker takes its own
  /// lock to empty the queue, and only it drains the channel.
  bool queueCommand(ClientWorkerCommand *command);
  void wakeAndRelease();
  /// Appends and holds under a lock the caller already holds (the pool
  /// shut-down); the caller then lets go of it and calls wakeAndRelease.
  void queueCommandLocked(ClientWorkerCommand *command);
  /// Keeps the worker from being freed; taken under the worker lock or the
  /// lock over all workers, while the worker is known to be in the list.
  void hold() { holds_.fetch_add(1); }
  void release() { holds_.fetch_sub(1); }
  /// Before the worker is freed: waits for the senders that still hold it.
  void waitUntilReleased();
  bool isRunning() const { return running_.load(); }
  /// A stop command has come: the worker takes no new clients. Read under
  /// the worker lock.
  bool isStopping() const { return stopEvent_ != nullptr; }
  /// The worker's base (valid on the worker while it runs).
  event_base *eventBase() const { return base_; }
  /// Load for worker selection: 2 per attached timeout event (clients add
  /// their own share).
  int load() const;
  /// Clients' share of the load (2 per queued request + 1 per client).
  std::atomic<int> clientLoad{0};
  /// Client records bound to this worker (changed under the worker lock);
  /// their workerGone runs when the worker ends.
  void attachClient(HttpClientWorkerBareTask *client);
  void detachClient(HttpClientWorkerBareTask *client);
  void setStartEvent(OneShotEvent *event) { startEvent_ = event; }

  /// The worker lock, yielding to a thread that owns the all-workers word.
  void lock();
  bool tryLock() { return cs_.tryEnter(); }
  void unlock() { cs_.leave(); }

  EventLoopEngine *getEventLoopEngine() override { return &engine_; }
  pmbool notificationReceived(int command, int value, uint64_t payload) override;

  // Context list links.
  HttpClientWorkerThread *listPrev = nullptr;
  HttpClientWorkerThread *listNext = nullptr;
  int lockMark = 0; ///< used while the lock over all workers is taken

protected:
  pmbool initialize(Err &err, void *arg) override;
  void run() override;
  /// A stop request without a stop command (a cache's stopAll at exit)
  /// also ends the loop.
  void onStopRequest(const StopNotice &notice) override;

private:
  void processQueue();
  void handle(ClientWorkerCommand *command);

  EventLoopEngine engine_;
  event_base *base_ = nullptr;
  std::atomic<bool> running_{false};
  Platform::CriticalSection cs_;
  ClientWorkerCommand *queueHead_ = nullptr;
  ClientWorkerCommand *queueTail_ = nullptr;
  HttpClientWorkerBareTask *tasks_ = nullptr;
  HttpClientWorkerBareTask *clients_ = nullptr;
  int taskCount_ = 0;
  OneShotEvent *stopEvent_ = nullptr;
  OneShotEvent *startEvent_ = nullptr;
  std::atomic<int> holds_{0};
};

/// Client commands 2-5, handled by the HTTP client on the worker.
void handleClientCommand(HttpClientWorkerThread *worker, ClientWorkerCommand *command);

} // namespace Pellam::Networking
