#pragma once
// Thread: the base of the render server and the render client. It owns a
// network manager and is its NMCallback; it keeps a queue of incoming
// messages and runs one network message thread that hands them to the
// derived class's handler, and offers request-and-wait operations.
//
// The send lock (recursive) is held for a whole request and its wait, so
// the waiting thread handles whatever arrives meanwhile.

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>

#include "plugins/farmlink/dr/Messages.h"
#include "plugins/farmlink/platform/Sync.h"
#include "plugins/farmlink/transport/NetManager.h"
#include "zuno/dr/ZunoDR1API.h"
#include "znutils/core/ErrorCode.h"

namespace ZnUtils {
class PStream;
}

namespace Farmlink {

/// One queued message. `data` is owned by the queue for messages from a
/// peer (malloc'ed; freed after the handler unless it set data to null) and
/// by the poster for messages an object posted to itself. A large peer
/// message keeps its frame-budget bytes (`charge`) until it is released.
struct ThreadMessage {
  ConnectionId connection;
  DrAddress address;
  /// The peer's port when the message arrived (its connection may be gone
  /// by the time the message is handled); 0 for messages of this side.
  int32_t port = 0;
  int32_t sessionId = 0;
  int32_t type = 0;
  int32_t param1 = 0;
  void *data = nullptr;
  int32_t length = 0;
  int32_t param2 = 0;
  int32_t param3 = 0;
  FrameCharge charge;

  Zuno::DrMessageInfo info() const {
    return Zuno::DrMessageInfo{connection, sessionId, type, param1, param2, param3};
  }
};

/// The send lock: recursive. A thread that asks for it is counted, so that
/// the network message thread, which holds it while it waits for a message,
/// lets it go to that thread instead of taking it straight back.
class SendLock {
public:
  void lock() {
    wanted_.fetch_add(1);
    mutex_.lock();
    wanted_.fetch_sub(1);
  }
  bool try_lock() { return mutex_.try_lock(); }
  void unlock() { mutex_.unlock(); }
  bool wanted() const { return wanted_.load() > 0; }

private:
  std::recursive_mutex mutex_;
  std::atomic<int> wanted_{0};
};

class Thread : public ZNNetMan, public NMCallback {
public:
  Thread();
  ~Thread() override;

  virtual int handleMessage(ThreadMessage &message) = 0;
  /// A stream for a peer's request (asSink false) or the sink of this side's
  /// own request (asSink true).
  virtual ZnUtils::PStream *getStream(ConnectionId connection, uint32_t streamId, uint32_t type,
                                      const uint8_t *request, int32_t length, bool asSink);
  virtual void onStreamDone(ThreadMessage *record, uint32_t type, ZnUtils::PStream *stream,
                            int failed);
  virtual void onIdle() {}
  virtual int isAborted() { return 0; }
  virtual void onThreadStart() {}

  ZnUtils::ErrorCode postMessage(ConnectionId connection, int32_t type, int32_t param1,
                                 int32_t param2, int32_t param3, const void *data, int32_t length,
                                 int32_t session = -1);
  ZnUtils::ErrorCode sendMessage(Zuno::DrReply *reply, ConnectionId connection, int32_t type,
                                 int32_t param1, int32_t param2, int32_t param3, const void *data,
                                 int32_t length, bool wait);
  bool getMessage(ThreadMessage &out, uint32_t timeoutMs, ZnUtils::ErrorCode *error);
  /// 1 when the stream's end arrived (out holds the end record), else 0.
  /// With stallMs, the stream is cancelled (0) once that long passes
  /// without a byte of it arriving; it may take any time while bytes come.
  int receiveStream(ThreadMessage *out, ConnectionId connection, uint32_t type, const void *request,
                    int32_t length, ZnUtils::PStream *sink, uint32_t stallMs);
  /// Call with the send lock held; releases it. 1 signalled, 0 aborted.
  int waitForEvent(Platform::Event &event);

  /// Hands every queued message to handleMessage now (for hosts without a
  /// message thread: tools, tests, the fuzzer). Returns how many.
  int processQueued();

  void runThread();
  void stopThread();
  bool isRunning() const { return running_.load(); }

  int32_t sessionId() const { return session_.load(); }
  SendLock &sendLock() { return sendLock_; }

  // NMCallback.
  int onAppMessage(AppMessage &message) override;
  ZnUtils::PStream *openStream(ConnectionId connection, uint32_t streamId, uint32_t type,
                               const uint8_t *request, int32_t length, bool asSink) override;
  void onStreamDone(const StreamNotice &notice, ZnUtils::PStream *stream, int failed) override;

protected:
  void enqueue(const ThreadMessage &message);
  void signalQueue() { queueEvent_.set(); }
  /// Frees a handled message's data when it came from a peer, and gives
  /// its frame-budget bytes back.
  static void releaseData(ThreadMessage &message);
  /// Stops the message thread and the network manager; derived destructors
  /// call it first, so that no callback reaches a half-destroyed object.
  void shutdown();

  std::atomic<int32_t> session_{0};

private:
  void messageLoop();

  std::mutex queueLock_;
  std::deque<ThreadMessage> queue_;
  Platform::Event queueEvent_;
  SendLock sendLock_;
  std::atomic<bool> running_{false};
  std::thread thread_;
};

} // namespace Farmlink
