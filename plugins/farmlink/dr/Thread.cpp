#include "plugins/farmlink/dr/Thread.h"

#include <cstdlib>
#include <cstring>

#include "plugins/farmlink/util/DebugPrint.h"
#include "zuno/dr/Services.h"

namespace Farmlink {

uint32_t scaledMs(uint32_t ms) {
  const double v = static_cast<double>(ms) * Zuno::getDRTimeScale();
  return v < 1.0 ? 1u : (v > 4.0e9 ? 4000000000u : static_cast<uint32_t>(v));
}

namespace {
// A wait for a message looks at the abort state this often.
constexpr uint32_t kWaitSliceMs = 50;
// waitForEvent looks at its event this often between messages.
constexpr uint32_t kEventPollMs = 50;

bool isAnnouncement(int32_t type) {
  return type == TM_SERVER_STARTED || type == TM_FIND_HOST || type == TM_FOUND_HOST;
}
} // namespace

Thread::Thread() = default;

Thread::~Thread() { shutdown(); }

void Thread::shutdown() {
  stopThread();
  DoneNM();
  std::lock_guard<std::mutex> guard(queueLock_);
  for (ThreadMessage &m : queue_)
    releaseData(m);
  queue_.clear();
}

ZnUtils::PStream *Thread::getStream(ConnectionId, uint32_t, uint32_t, const uint8_t *, int32_t, bool) {
  return nullptr;
}
void Thread::onStreamDone(ThreadMessage *, uint32_t, ZnUtils::PStream *, int) {}

void Thread::releaseData(ThreadMessage &m) {
  if (!m.connection.isNull() && m.data && m.length > 0)
    m.charge.release(m.data);
  m.charge.giveBack();
  m.data = nullptr;
}

void Thread::enqueue(const ThreadMessage &m) {
  {
    std::lock_guard<std::mutex> guard(queueLock_);
    queue_.push_back(m);
  }
  queueEvent_.set();
}

ZnUtils::ErrorCode Thread::postMessage(ConnectionId connection, int32_t type, int32_t param1,
                                       int32_t param2, int32_t param3, const void *data,
                                       int32_t length, int32_t session) {
  if (session == -1)
    session = session_.load();
  if (!connection.isNull()) {
    const int r = SendMessage(connection, session, type, param1, param2, param3, data,
                              length > 0 ? static_cast<uint32_t>(length) : 0);
    if (r != 0)
      return ZnUtils::ErrorCode("Thread::postMessage", r, "SendMessage() failed (%i)", r);
    return {};
  }
  ThreadMessage m;
  m.sessionId = session;
  m.type = type;
  m.param1 = param1;
  m.param2 = param2;
  m.param3 = param3;
  m.data = const_cast<void *>(data);
  m.length = length;
  enqueue(m);
  return {};
}

ZnUtils::ErrorCode Thread::sendMessage(Zuno::DrReply *reply, ConnectionId connection, int32_t type,
                                       int32_t param1, int32_t param2, int32_t param3,
                                       const void *data, int32_t length, bool wait) {
  std::lock_guard<SendLock> guard(sendLock_);
  if (isAborted())
    return ZnUtils::ErrorCode("Thread::sendMessage", 0, "Rendering is currently aborted");
  ZnUtils::ErrorCode e = postMessage(connection, type, param1, param2, param3, data, length);
  if (e)
    return ZnUtils::ErrorCode::chain(e, "Thread::sendMessage", 0, "postMessage() failed");
  if (!wait)
    return {};
  if (isAborted())
    return ZnUtils::ErrorCode("Thread::sendMessage", 0, "Rendering aborted while rendering for reply");
  const uint32_t timeout = scaledMs(kReplyTimeoutMs);
  for (;;) {
    ThreadMessage m;
    ZnUtils::ErrorCode error;
    if (!getMessage(m, timeout, &error)) {
      if (error)
        return ZnUtils::ErrorCode::chain(error, "Thread::sendMessage", 0, "getMessage() failed");
      return ZnUtils::ErrorCode("Thread::sendMessage", 0,
                                "No response received for the specified timeout of %u", timeout);
    }
    // The reply: an answer of the asked peer to this type.
    if (m.param1 == type && isReplyType(m.type) && m.connection == connection) {
      if (reply) {
        reply->info = m.info();
        // The data leaves the transport with the reply.
        reply->data = m.data;
        reply->length = m.length;
        m.charge.giveBack();
      } else {
        releaseData(m);
      }
      return {};
    }
    handleMessage(m);
    releaseData(m);
    if (isAborted())
      return ZnUtils::ErrorCode("Thread::sendMessage", 0, "Rendering aborted while rendering for reply");
  }
}

bool Thread::getMessage(ThreadMessage &out, uint32_t timeoutMs, ZnUtils::ErrorCode *error) {
  const uint32_t start = Platform::getTickCount();
  for (;;) {
    {
      std::lock_guard<std::mutex> guard(queueLock_);
      if (!queue_.empty()) {
        out = queue_.front();
        queue_.pop_front();
        return true;
      }
      queueEvent_.reset();
    }
    uint32_t slice = kWaitSliceMs;
    if (timeoutMs) {
      const uint32_t waited = Platform::getTickCount() - start;
      if (waited >= timeoutMs)
        return false;
      if (timeoutMs - waited < slice)
        slice = timeoutMs - waited;
    }
    queueEvent_.wait(slice);
    if (isAborted()) {
      // What arrived with the abort stays queued for the next caller.
      debugPrint("Network thread: abort received while waiting for message.\n");
      if (error)
        *error = ZnUtils::ErrorCode("Thread::getMessage", 0,
                                    "Rendering aborted while waiting for network message");
      return false;
    }
  }
}

int Thread::receiveStream(ThreadMessage *out, ConnectionId connection, uint32_t type,
                          const void *request, int32_t length, ZnUtils::PStream *sink,
                          uint32_t stallMs) {
  std::lock_guard<SendLock> guard(sendLock_);
  debugPrint("Network thread: Receiving a stream\n");
  if (isAborted()) {
    debugPrint("Network thread: send aborted\n");
    return 0;
  }
  const uint32_t stream = static_cast<uint32_t>(session_.load());
  if (RequestStream(connection, stream, type, request, length > 0 ? static_cast<uint32_t>(length) : 0,
                    sink) != 0) {
    debugPrint("Network thread: message send failed\n");
    return 0;
  }
  debugPrint("Network thread: message sent, waiting for result\n");
  uint32_t lastProgress = Platform::getTickCount();
  uint64_t arrived = 0;
  while (!isAborted()) {
    if (stallMs) {
      const uint64_t now = streamBytesArrived(stream, type);
      if (now != arrived) {
        arrived = now;
        lastProgress = Platform::getTickCount();
      } else if (Platform::getTickCount() - lastProgress >= stallMs) {
        debugPrint("Network thread: stream made no progress in time\n");
        cancelStream(stream, type);
        return 0;
      }
    }
    ThreadMessage m;
    if (!getMessage(m, scaledMs(kReplyTimeoutMs) < 1000 ? scaledMs(kReplyTimeoutMs) : 1000, nullptr))
      continue;
    debugPrint("Network thread: got result\n");
    if ((m.type == TM_PROCESS_STREAM || m.type == TM_STREAM_ERROR) &&
        static_cast<uint32_t>(m.param1) == type) {
      debugPrint("Message result is %x, %x, %x\n", static_cast<unsigned>(m.type),
                 static_cast<unsigned>(m.param1), static_cast<unsigned>(m.param2));
      handleMessage(m);
      if (out)
        *out = m;
      releaseData(m);
      return 1;
    }
    handleMessage(m);
    releaseData(m);
  }
  debugPrint("Network thread: send aborted\n");
  cancelStream(stream, type);
  return 0;
}

int Thread::waitForEvent(Platform::Event &event) {
  std::unique_lock<SendLock> held(sendLock_, std::adopt_lock);
  const uint32_t timeout = scaledMs(kReplyTimeoutMs);
  for (;;) {
    if (event.wait(kEventPollMs))
      return 1;
    if (isAborted())
      return 0;
    // The events waited for here are signalled by handlers of queued
    // messages (run below) or on this thread; the wait for a message ends
    // with the next message or an abort.
    ThreadMessage m;
    if (getMessage(m, timeout, nullptr)) {
      handleMessage(m);
      releaseData(m);
    }
  }
}

int Thread::processQueued() {
  int n = 0;
  for (;;) {
    ThreadMessage m;
    {
      std::lock_guard<std::mutex> guard(queueLock_);
      if (queue_.empty())
        return n;
      m = queue_.front();
      queue_.pop_front();
    }
    if (m.type != TM_STOP)
      handleMessage(m);
    releaseData(m);
    ++n;
  }
}

void Thread::runThread() {
  if (running_.load() || thread_.joinable())
    return;
  thread_ = std::thread([this] { messageLoop(); });
  while (!running_.load())
    Platform::sleepMs(1);
}

void Thread::stopThread() {
  if (!thread_.joinable())
    return;
  if (std::this_thread::get_id() == thread_.get_id())
    return; // the thread cannot wait for itself
  ThreadMessage stop;
  stop.type = TM_STOP;
  enqueue(stop);
  debugPrint("Waiting for Zuno DR thread to exit\n");
  thread_.join();
  debugPrint("Zuno DR network thread closed\n");
}

void Thread::messageLoop() {
  onThreadStart();
  uint32_t lastIdle = Platform::getTickCount();
  running_.store(true);
  const uint32_t idle = scaledMs(kIdlePeriodMs);
  for (;;) {
    ThreadMessage m;
    bool got = false;
    // The idle period's wait for a message, under the send lock: a thread
    // that asks and waits for an answer takes the queue over only between
    // two slices of this wait, and is let in as soon as it asks.
    const uint32_t waitStart = Platform::getTickCount();
    for (;;) {
      {
        std::lock_guard<SendLock> guard(sendLock_);
        got = getMessage(m, kWaitSliceMs, nullptr);
      }
      if (got || Platform::getTickCount() - waitStart >= idle)
        break;
      while (sendLock_.wanted() && Platform::getTickCount() - waitStart < idle)
        Platform::sleepMs(1);
    }
    const uint32_t now = Platform::getTickCount();
    if (!got || now - lastIdle > idle) {
      onIdle();
      lastIdle = now;
    }
    if (!got)
      continue;
    if (m.type == TM_STOP && m.connection.isNull())
      break;
    // Handled outside the send lock: a handler may run the whole render,
    // and the renderer's threads ask (and wait) meanwhile.
    handleMessage(m);
    releaseData(m);
  }
  debugPrint("Terminating Zuno network thread\n");
  running_.store(false);
}

int Thread::onAppMessage(AppMessage &a) {
  // Type 0 is this object's own stop record, and the stream notices are the
  // transport's: never a peer's (its data would be taken for the stream).
  if (a.messageType == TM_STOP || a.messageType == TM_PROCESS_STREAM || a.messageType == TM_STREAM_ERROR)
    return 0;
  const bool datagram = a.connection == Zuno::BROADCAST_PEER;
  if (datagram != isAnnouncement(a.messageType))
    return 0; // announcements only by datagram, nothing else by datagram
  const int32_t own = session_.load();
  if (own != 0 && a.sessionId != own && a.deliveryMode == 0) {
    // A queued message of another session: answered once (never an answer
    // to an answer), not handled. Direct messages go to their handlers,
    // which judge the session themselves.
    if (!isReplyType(a.messageType))
      SendMessage(a.connection, own, TM_REPLY_ERROR, a.messageType, 0, 0, nullptr, 0);
    return 2;
  }
  ThreadMessage m;
  m.connection = a.connection;
  m.port = getConnectionPort(a.connection);
  for (int i = 0; i < 4; ++i)
    m.address.octets[i] = a.peer[i];
  formatAddress(m.address);
  m.sessionId = a.sessionId;
  m.type = a.messageType;
  m.param1 = a.param1;
  m.param2 = a.param2;
  m.param3 = a.param3;
  m.data = a.data;
  m.length = a.length;
  m.charge = a.charge;
  a.data = nullptr;
  a.charge = FrameCharge{};
  if (a.deliveryMode == 0) {
    enqueue(m);
    return 0;
  }
  // A handler's non-zero answer wakes the message thread and is passed on:
  // a shared-memory reader stops on it.
  const int r = handleMessage(m);
  releaseData(m);
  if (r) {
    signalQueue();
    return 1;
  }
  return 0;
}

ZnUtils::PStream *Thread::openStream(ConnectionId connection, uint32_t streamId, uint32_t type,
                                     const uint8_t *request, int32_t length, bool asSink) {
  return getStream(connection, streamId, type, request, length, asSink);
}

void Thread::onStreamDone(const StreamNotice &n, ZnUtils::PStream *stream, int failed) {
  const int32_t own = session_.load();
  if (own != 0 && static_cast<int32_t>(n.streamId) != own) {
    onStreamDone(nullptr, n.streamType, stream, 1);
    return;
  }
  ThreadMessage m;
  m.connection = n.connection;
  m.port = getConnectionPort(n.connection);
  m.sessionId = static_cast<int32_t>(n.streamId);
  m.type = failed ? TM_STREAM_ERROR : TM_PROCESS_STREAM;
  m.param1 = static_cast<int32_t>(n.streamType);
  m.data = stream;
  m.length = 0;
  m.param2 = static_cast<int32_t>(getHostAddress(n.connection));
  const uint32_t a = static_cast<uint32_t>(m.param2);
  for (int i = 0; i < 4; ++i)
    m.address.octets[i] = static_cast<int32_t>((a >> (24 - 8 * i)) & 0xFF);
  formatAddress(m.address);
  onStreamDone(&m, n.streamType, stream, failed);
  enqueue(m);
}

} // namespace Farmlink
