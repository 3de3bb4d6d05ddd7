// ServerConnection: the request reader between a server socket and libevhtp.
#include "pellam_networking_private/ServerConnection.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <evhtp/evhtp.h>
#include <event2/buffer.h>
#include <event2/bufferevent.h>
#include <event2/event.h>

#include "platform/Platform.h"

namespace Pellam::Networking {

namespace {

/// libevhtp pulls its whole input up into one block before parsing; a
/// request is handed over in slices of this size so that block stays small.
constexpr size_t kHandOverSlice = 256 * 1024;
/// Bytes read ahead (pipelined requests) while an answer is being made.
constexpr size_t kReadAhead = 256 * 1024;
/// Room reserved for one read of the connection's own read event.
constexpr size_t kReadRoom = 16 * 1024;
/// After a refusal: how long the peer may take to read it and close.
constexpr int kLingerMs = 2000;
/// An answer made while a request is handed over is written at once when
/// its output holds at most this much; a larger one goes through the
/// buffer event's write event, as an answer made later always does.
constexpr size_t kWriteAtOnceLimit = 256 * 1024;

timeval msToTimeval(int ms) { return timeval{ms / 1000, (ms % 1000) * 1000}; }

} // namespace

class ServerConnection {
public:
  ServerConnection(evhtp_connection_t *c, event_base *base, const RequestLimits &limits)
      : conn_(c), bev_(c->bev), limits_(limits), reader_(limits), writeAtOnce_(c->ssl == nullptr) {
    bufferevent_getcb(bev_, &origRead_, &origWrite_, &origEvent_, &origArg_);
    pending_ = evbuffer_new();
    forward_ = evbuffer_new();
    body_ = evbuffer_new();
    timer_ = evtimer_new(base, onTimer, this);
    if (writeAtOnce_) readEvent_ = event_new(base, bufferevent_getfd(bev_), EV_READ | EV_PERSIST, onReadable, this);
  }
  ~ServerConnection() {
    if (readEvent_) event_free(readEvent_);
    if (timer_) event_free(timer_);
    if (pending_) evbuffer_free(pending_);
    if (forward_) evbuffer_free(forward_);
    if (body_) evbuffer_free(body_);
  }
  bool valid() const { return pending_ && forward_ && body_ && timer_; }

  void start() {
    Platform::setTcpNoDelay(bufferevent_getfd(bev_));
    bufferevent_setcb(bev_, onRead, onWrite, onEvent, this);
    evhtp_connection_set_hook(conn_, evhtp_hook_on_read, reinterpret_cast<evhtp_hook>(reinterpret_cast<void *>(onBody)),
                              this);
    if (writeAtOnce_) {
      outputCb_ = evbuffer_add_cb(bufferevent_get_output(bev_), onOutputChanged, this);
      writeAtOnce_ = outputCb_ != nullptr;
    }
    readOwn();
    armHeadDeadline();
  }
  void detach() {
    detached_ = true;
    // The descriptor is closed after this: the own read event goes first.
    if (readEvent_) event_del(readEvent_);
    ownRead_ = false;
    // The buffer event outlives this object.
    if (outputCb_) evbuffer_remove_cb_entry(bufferevent_get_output(bev_), outputCb_);
    outputCb_ = nullptr;
    if (timer_) evtimer_del(timer_);
    if (depth_ == 0) delete this;
  }
  bool closeAfter() const { return closeAfter_; }
  void setWriteHook(void (*hook)(void *), void *arg) {
    writeHook_ = hook;
    writeHookArg_ = arg;
  }
  void setCloseAfter() { closeAfter_ = true; }
  void cork() {
    if (!corked_) corked_ = Platform::setTcpCork(bufferevent_getfd(bev_), true);
  }
  void giveBodyTo(evbuffer *in) { evbuffer_add_buffer(in, body_); }

private:
  enum class Phase { kReading, kServing, kClosing };
  enum class Timer { kNone, kHead, kBody, kLinger };

  /// Keeps the object alive while one of its callbacks runs.
  struct Scope {
    explicit Scope(ServerConnection *s) : s(s) { ++s->depth_; }
    ~Scope() {
      if (--s->depth_ == 0 && s->detached_) delete s;
    }
    ServerConnection *s;
  };

  static void onRead(bufferevent *bev, void *arg) {
    auto *s = static_cast<ServerConnection *>(arg);
    Scope scope(s);
    evbuffer *input = bufferevent_get_input(bev);
    if (s->phase_ == Phase::kClosing) {
      evbuffer_drain(input, evbuffer_get_length(input)); // read and dropped until the peer closes
      return;
    }
    evbuffer_add_buffer(s->pending_, input);
    s->pump();
  }

  static void onReadable(evutil_socket_t, short, void *arg) {
    auto *s = static_cast<ServerConnection *>(arg);
    Scope scope(s);
    if (!s->detached_ && s->readIntoPending()) s->pump();
  }

  // libevhtp reads an application/x-www-form-urlencoded body into the
  // request's query when the URL has none (decoding it on its thread's
  // stack), once the body in the request's input is as long as its
  // Content-Length. The body's bytes are taken from libevhtp as it parses
  // them, so that input stays empty and the query is the URL's own; they go
  // back into it (giveBodyTo) before the request is handled.
  static evhtp_res onBody(evhtp_request_t *, evbuffer *bytes, void *arg) {
    evbuffer_add_buffer(static_cast<ServerConnection *>(arg)->body_, bytes);
    return EVHTP_RES_OK;
  }

  static void onWrite(bufferevent *, void *arg) {
    auto *s = static_cast<ServerConnection *>(arg);
    Scope scope(s);
    s->outputWritten();
  }

  // Bytes added to the output while its write event is held back and no
  // hand-over runs (a deferred or chunked answer, a refusal): the buffer
  // event writes them as usual.
  static void onOutputChanged(evbuffer *output, const evbuffer_cb_info *info, void *arg) {
    auto *s = static_cast<ServerConnection *>(arg);
    if (info->n_added == 0 || s->handingOver_ || !s->writeHeld_ || evbuffer_get_length(output) == 0) return;
    s->releaseWrite();
  }

  /// The output has been written (by the buffer event, or at once after a
  /// hand-over): uncork, end libevhtp's request, go on with the next one.
  void outputWritten() {
    if (corked_ && evbuffer_get_length(bufferevent_get_output(bev_)) == 0) {
      // Everything is with the kernel: the held tail goes now.
      corked_ = false;
      Platform::setTcpCork(bufferevent_getfd(bev_), false);
    }
    if (phase_ == Phase::kClosing) {
      if (!shutDown_ && evbuffer_get_length(bufferevent_get_output(bev_)) == 0) linger();
      return;
    }
    // libevhtp's own write hook ends a request; without one it would free
    // the connection, so it only runs while it serves one.
    if (phase_ != Phase::kServing || !conn_->request) return;
    origWrite_(bev_, origArg_);
    if (detached_) return;
    if (conn_->request) {
      if (writeHook_ && evbuffer_get_length(bufferevent_get_output(bev_)) == 0) writeHook_(writeHookArg_);
      return;
    }
    if (closeAfter_) {
      // libevhtp kept the connection; the request or the answer said close.
      phase_ = Phase::kClosing;
      linger();
      return;
    }
    phase_ = Phase::kReading;
    readOwn();
    armHeadDeadline();
    pump();
  }

  static void onEvent(bufferevent *bev, short what, void *arg) {
    auto *s = static_cast<ServerConnection *>(arg);
    Scope scope(s);
    s->origEvent_(bev, what, s->origArg_); // libevhtp ends the connection
  }

  static void onTimer(evutil_socket_t, short, void *arg) {
    auto *s = static_cast<ServerConnection *>(arg);
    Scope scope(s);
    s->timerFired();
  }

  void timerFired() {
    const Timer which = timerKind_;
    timerKind_ = Timer::kNone;
    if (detached_) return;
    switch (which) {
    case Timer::kHead:
      if (phase_ != Phase::kReading || reader_.inBody()) return;
      if (reader_.started() || evbuffer_get_length(pending_)) refuse(408, "request head not complete in time");
      else evhtp_connection_free(conn_); // an idle connection ends quietly
      return;
    case Timer::kBody: {
      if (phase_ != Phase::kReading || !reader_.inBody()) return;
      const uint64_t got = reader_.bodyBytesRead() - bodyAtWindowStart_;
      uint64_t need = limits_.minBodyBytesPerSecond * static_cast<uint64_t>(limits_.bodyWindowMs) / 1000;
      if (need > bodyLeftAtWindowStart_) need = bodyLeftAtWindowStart_;
      if (got < need) {
        refuse(408, "request body arriving too slowly");
        return;
      }
      startBodyWindow();
      return;
    }
    case Timer::kLinger: evhtp_connection_free(conn_); return;
    case Timer::kNone: return;
    }
  }

  void arm(Timer kind, int ms) {
    timerKind_ = kind;
    const timeval t = msToTimeval(ms);
    evtimer_add(timer_, &t);
  }
  void armHeadDeadline() { arm(Timer::kHead, limits_.headTimeoutMs); }
  void startBodyWindow() {
    bodyAtWindowStart_ = reader_.bodyBytesRead();
    bodyLeftAtWindowStart_ = reader_.bodyBytesLeft();
    arm(Timer::kBody, limits_.bodyWindowMs);
  }

  void pump() {
    if (pumping_) return; // a nested write hook: the loop below goes on
    pumping_ = true;
    while (!detached_ && phase_ == Phase::kReading) {
      const RequestReader::Result r = reader_.step(pending_);
      if (r == RequestReader::Result::kNeedMore) {
        if (reader_.inBody() && timerKind_ != Timer::kBody) startBodyWindow();
        break;
      }
      if (r == RequestReader::Result::kContinue) {
        static const char kContinue[] = "HTTP/1.1 100 Continue\r\n\r\n";
        bufferevent_write(bev_, kContinue, sizeof kContinue - 1);
        startBodyWindow();
        continue;
      }
      if (r == RequestReader::Result::kReject) {
        refuse(reader_.status(), reader_.reason());
        break;
      }
      evtimer_del(timer_);
      timerKind_ = Timer::kNone;
      closeAfter_ = reader_.closeAfter();
      phase_ = Phase::kServing;
      readThroughBufferEvent();
      evbuffer_drain(body_, evbuffer_get_length(body_)); // of a request libevhtp never completed
      evbuffer_add_buffer(forward_, reader_.request());
      reader_.reset();
      handOver();
    }
    if (!detached_ && phase_ != Phase::kClosing) {
      const bool full = evbuffer_get_length(pending_) > kReadAhead;
      if (full != readPaused_) {
        readPaused_ = full;
        if (full) {
          stopOwnReads();
          bufferevent_disable(bev_, EV_READ);
        } else if (phase_ == Phase::kReading && readEvent_) {
          readOwn();
        } else {
          bufferevent_enable(bev_, EV_READ);
        }
      }
    }
    pumping_ = false;
  }

  void handOver() {
    evbuffer *input = bufferevent_get_input(bev_);
    while (!detached_ && evbuffer_get_length(forward_)) {
      if (!moveIntoInput(input)) {
        evhtp_connection_free(conn_);
        return;
      }
      holdWrite();
      handingOver_ = true;
      origRead_(bev_, origArg_);
      handingOver_ = false;
      if (detached_) return;
      if (writeHeld_) writeAnswerAtOnce();
      if (detached_) return;
      if (evbuffer_get_length(input)) {
        // libevhtp paused inside the request: what it left goes first later.
        evbuffer_prepend_buffer(forward_, input);
        return;
      }
    }
  }

  // Writing an answer made during the hand-over at once saves arming the
  // write event, a loop turn and disarming it again for every request.
  // The buffer event's write event stays disabled from the hand-over until
  // its answer is written; bytes that cannot go at once are left to it.
  void holdWrite() {
    if (!writeAtOnce_ || writeHeld_ || phase_ != Phase::kServing) return;
    if (evbuffer_get_length(bufferevent_get_output(bev_)) != 0) return;
    bufferevent_disable(bev_, EV_WRITE);
    writeHeld_ = true;
  }
  void releaseWrite() {
    writeHeld_ = false;
    bufferevent_enable(bev_, EV_WRITE);
  }

  /// Writes what the hand-over answered, or leaves it to the buffer event.
  void writeAnswerAtOnce() {
    evbuffer *output = bufferevent_get_output(bev_);
    size_t left = evbuffer_get_length(output);
    if (left == 0) return; // not answered yet: later bytes release the hold
    if (left > kWriteAtOnceLimit) {
      releaseWrite();
      return;
    }
    const evutil_socket_t fd = bufferevent_getfd(bev_);
    // As in moveIntoInput: the buffer event keeps the start of its output
    // frozen outside its own writes.
    evbuffer_unfreeze(output, 1);
    while (left) {
      // The head and a file body sent with sendfile take two writes.
      if (evbuffer_write(output, fd) <= 0) break;
      const size_t now = evbuffer_get_length(output);
      if (now == left) break;
      left = now;
    }
    evbuffer_freeze(output, 1);
    if (left) {
      // The socket is full or failed: the buffer event writes the rest or
      // reports the error.
      releaseWrite();
      return;
    }
    outputWritten();
  }

  // While a request is awaited a plain connection reads with its own read
  // event into room reserved in pending_: the buffer event asks the socket
  // how much it holds (FIONREAD) before every read. Both are readers of one
  // descriptor, so handing over between them changes no epoll interest.
  // While a request is answered, and while closing, the buffer event reads,
  // with libevhtp's idle time-out.
  void readOwn() {
    if (!readEvent_ || readPaused_ || detached_) return;
    if (!ownRead_) ownRead_ = event_add(readEvent_, nullptr) == 0;
    if (ownRead_) bufferevent_disable(bev_, EV_READ);
  }
  void readThroughBufferEvent() {
    if (!ownRead_) return;
    if (!readPaused_) bufferevent_enable(bev_, EV_READ);
    stopOwnReads();
  }
  void stopOwnReads() {
    if (ownRead_) event_del(readEvent_);
    ownRead_ = false;
  }

  /// One read of the own read event; false when nothing was read or the
  /// stream ended (reported to libevhtp as the buffer event would).
  bool readIntoPending() {
    evbuffer_iovec room[2];
    const int pieces = evbuffer_reserve_space(pending_, kReadRoom, room, 2);
    if (pieces < 1) {
      evhtp_connection_free(conn_);
      return false;
    }
    int error = 0;
    const long got = Platform::readSocket(bufferevent_getfd(bev_), room[0].iov_base, room[0].iov_len,
                                          pieces > 1 ? room[1].iov_base : nullptr, pieces > 1 ? room[1].iov_len : 0,
                                          error);
    if (got < 0 && (error == EAGAIN || error == EWOULDBLOCK)) return false;
    if (got <= 0) {
      stopOwnReads();
      EVUTIL_SET_SOCKET_ERROR(error);
      origEvent_(bev_, static_cast<short>(BEV_EVENT_READING | (got == 0 ? BEV_EVENT_EOF : BEV_EVENT_ERROR)), origArg_);
      return false;
    }
    size_t left = static_cast<size_t>(got);
    int used = 0;
    while (left) {
      if (room[used].iov_len > left) room[used].iov_len = left;
      left -= room[used].iov_len;
      ++used;
    }
    return evbuffer_commit_space(pending_, room, used) == 0;
  }

  /// Moves the next slice of the request into the buffer event's input.
  /// A socket buffer event keeps the end of its input frozen outside its
  /// own reads; the freeze is lifted for the move and put back.
  bool moveIntoInput(evbuffer *input) {
    if (evbuffer_remove_buffer(forward_, input, kHandOverSlice) > 0) return true;
    evbuffer_unfreeze(input, 0);
    const bool moved = evbuffer_remove_buffer(forward_, input, kHandOverSlice) > 0;
    evbuffer_freeze(input, 0);
    return moved;
  }

  /// Answers status with reason and "Connection: close", then ends.
  void refuse(int status, const char *reason) {
    phase_ = Phase::kClosing;
    evtimer_del(timer_);
    timerKind_ = Timer::kNone;
    evbuffer_drain(pending_, evbuffer_get_length(pending_));
    char head[256];
    const int n = std::snprintf(head, sizeof head,
                                "HTTP/1.1 %d %s\r\nContent-Type: text/plain\r\nContent-Length: %zu\r\n"
                                "Connection: close\r\n\r\n",
                                status, rejectStatusText(status), std::strlen(reason) + 2);
    evbuffer *out = bufferevent_get_output(bev_);
    evbuffer_add(out, head, static_cast<size_t>(n));
    evbuffer_add_printf(out, "%s\r\n", reason);
    writeHeld_ = false;
    stopOwnReads();
    bufferevent_enable(bev_, EV_READ | EV_WRITE);
  }

  /// The refusal is written: the sending side ends, what the peer still
  /// sends is read and dropped until it closes or the linger time is over.
  void linger() {
    shutDown_ = true;
    Platform::shutdownSending(bufferevent_getfd(bev_));
    arm(Timer::kLinger, kLingerMs);
  }

  evhtp_connection_t *conn_;
  bufferevent *bev_;
  const RequestLimits &limits_;
  RequestReader reader_;
  bufferevent_data_cb origRead_ = nullptr;
  bufferevent_data_cb origWrite_ = nullptr;
  bufferevent_event_cb origEvent_ = nullptr;
  void *origArg_ = nullptr;
  void (*writeHook_)(void *) = nullptr;
  void *writeHookArg_ = nullptr;
  evbuffer *pending_ = nullptr; ///< read, not yet given to the reader
  evbuffer *forward_ = nullptr; ///< the plain request being handed to libevhtp
  evbuffer *body_ = nullptr;    ///< the body libevhtp parsed of the request it is taking
  event *timer_ = nullptr;
  event *readEvent_ = nullptr; ///< the own read event of a plain connection
  Timer timerKind_ = Timer::kNone;
  Phase phase_ = Phase::kReading;
  uint64_t bodyAtWindowStart_ = 0;
  uint64_t bodyLeftAtWindowStart_ = 0;
  int depth_ = 0;
  bool detached_ = false;
  bool pumping_ = false;
  bool readPaused_ = false;
  bool shutDown_ = false;
  bool closeAfter_ = false;
  bool corked_ = false;
  evbuffer_cb_entry *outputCb_ = nullptr;
  bool writeAtOnce_;         ///< a plain socket: answers may be written at once
  bool writeHeld_ = false;   ///< the buffer event's write event is disabled by us
  bool handingOver_ = false; ///< libevhtp is taking a request (and may answer it)
  bool ownRead_ = false;     ///< readEvent_ is added (the buffer event does not read)
};

ServerConnection *attachServerConnection(evhtp_connection *c, event_base *base, const RequestLimits &limits) {
  if (!c || !c->bev) return nullptr;
  auto *s = new ServerConnection(c, base, limits);
  if (!s->valid()) {
    delete s;
    return nullptr;
  }
  s->start();
  return s;
}

void detachServerConnection(ServerConnection *connection) {
  if (connection) connection->detach();
}

void setServerConnectionWriteHook(ServerConnection *connection, void (*hook)(void *), void *arg) {
  if (connection) connection->setWriteHook(hook, arg);
}

bool closeAfterCurrent(const ServerConnection *connection) { return connection && connection->closeAfter(); }

void corkUntilWritten(ServerConnection *connection) {
  if (connection) connection->cork();
}

void giveRequestBody(ServerConnection *connection, evbuffer *in) {
  if (connection && in) connection->giveBodyTo(in);
}

void closeAfterAnswer(ServerConnection *connection) {
  if (connection) connection->setCloseAfter();
}

} // namespace Pellam::Networking
