// The worker jobs of ZNNetMan: listening, serving an accepted connection,
// connecting, and the receive loops they run.

#include <cstring>
#include <memory>
#include <mutex>

#include "plugins/farmlink/platform/Socket.h"
#include "plugins/farmlink/platform/Sync.h"
#include "plugins/farmlink/transport/Chop.h"
#include "plugins/farmlink/transport/IpcChannel.h"
#include "plugins/farmlink/transport/NetManager.h"
#include "plugins/farmlink/transport/Parser.h"
#include "plugins/farmlink/util/DebugConsole.h"
#include "znutils/core/ThreadProcedure.h"

namespace Farmlink {

namespace {

constexpr int kDatagramPollMs = 2000;
constexpr int kDatagramSize = 512;
constexpr int kMaxDatagramErrors = 100;

void toBytes(uint32_t a, uint8_t out[4]) {
  out[0] = static_cast<uint8_t>(a >> 24);
  out[1] = static_cast<uint8_t>(a >> 16);
  out[2] = static_cast<uint8_t>(a >> 8);
  out[3] = static_cast<uint8_t>(a);
}

struct ListenRequest {
  ZNNetMan *manager = nullptr;
  PParser *parser = nullptr;
  int socketType = 0;
  uint32_t address = 0;
  int port = 0;
  Platform::Event ready;
  int result = -1;
  ConnectionId id;
};

struct ConnectRequest {
  ZNNetMan *manager = nullptr;
  PParser *parser = nullptr;
  int socketType = 0;
  uint32_t address = 0;
  int port = 0;
  uint32_t timeoutMs = 0;
  Platform::Event done;
  std::mutex lock;
  bool abandoned = false;
  int result = -1;
  ConnectionId id;
};

struct AcceptedConnection {
  ZNNetMan *manager = nullptr;
  PParser *parser = nullptr;
  Platform::SocketHandle socket = Platform::kInvalidSocket;
  Platform::Ipv4 peer;
};

} // namespace

// Access to the manager's private state for the jobs.
struct ZNNetMan::Impl {
  static ConnectionTable &connections(ZNNetMan *m) { return m->connections_; }
  static ConnectionTable &listeners(ZNNetMan *m) { return m->listeners_; }
  static bool stopping(ZNNetMan *m) { return m->stopping_.load(); }
  /// After a job added its record: a record added once DoneNM went over
  /// the tables was not shut down there, and its job would wait on its
  /// socket for ever while DoneNM waits for the job, so the job ends it.
  static void endIfStopping(ZNNetMan *m, const ConnectionRecord &r) {
    if (r.id.isNull() || !stopping(m))
      return;
    if (r.shared)
      r.shared->closing.store(true);
    Platform::shutdownSocket(r.socket);
  }
  /// Starts a job unless the manager's pool is gone (DoneNM runs). 0 when started.
  static int startJob(ZNNetMan *m, ZnUtils::ThreadProcedure *procedure, void *data) {
    std::lock_guard<std::mutex> guard(m->jobsLock_);
    return m->pool_ ? m->pool_->startThread(procedure, data) : -1;
  }
  static PParser *parser(ZNNetMan *m) { return m->parser_; }
  static int sendTimeout(ZNNetMan *m) { return m->sendTimeout_; }
  static int receiveTimeout(ZNNetMan *m) { return m->receiveTimeout_; }
  static int bufferSize(ZNNetMan *m) { return m->bufferSize_; }

  static void applyOptions(ZNNetMan *m, Platform::SocketHandle s) {
    if (m->sendTimeout_ > 0 && Platform::setTimeouts(s, m->sendTimeout_, m->receiveTimeout_) == 0)
      Platform::setBufferSizes(s, m->bufferSize_);
    Platform::setNoDelay(s);
  }

  static bool closing(const ConnectionRecord &r, ZNNetMan *m) {
    return m->stopping_.load() || (r.shared && r.shared->closing.load());
  }

  // Receives a TCP connection's bytes until it ends. With feedEnd the
  // connection's end is fed to the chop too (a frame that lacks only its
  // trailer is then taken); the connecting side does so, the accepting side
  // does not.
  static void socketLoop(ZNNetMan *m, const ConnectionRecord &r, PChop *chop, bool feedEnd) {
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[kReceiveBufferSize]);
    const uint8_t zero[4] = {0, 0, 0, 0};
    for (;;) {
      int error = 0;
      const int64_t n = Platform::receiveSome(r.socket, buffer.get(), kReceiveBufferSize, &error);
      if (n < 0) {
        if ((error == Platform::kErrWouldBlock || error == Platform::kErrTimedOut ||
             error == Platform::kErrInterrupted) &&
            !closing(r, m))
          continue;
        break;
      }
      if (n == 0 && !feedEnd)
        break;
      const int fed = chop->feed(buffer.get(), static_cast<int32_t>(n), r.id, zero);
      if (n == 0 || fed == kFeedHostile)
        break;
      Platform::yieldThread();
    }
  }

  // Reads the shared-memory channel; the socket is watched for its end (and
  // read, should the peer have fallen back to it).
  static void ipcLoop(ZNNetMan *m, const ConnectionRecord &r, IpcChannel &channel, PChop *chop) {
    const uint8_t zero[4] = {0, 0, 0, 0};
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[kReceiveBufferSize]);
    for (;;) {
      const uint8_t *data = nullptr;
      uint32_t length = 0;
      if (channel.waitSlice(100, &data, &length)) {
        const int fed = chop->feed(data, static_cast<int32_t>(length), r.id, zero);
        channel.release();
        if (fed != kFeedNothing)
          break;
        continue;
      }
      if (closing(r, m) || Platform::pendingError(r.socket) != 0)
        break;
      const int readable = Platform::waitReadable(r.socket, 0);
      if (readable < 0)
        break;
      if (readable > 0) {
        int error = 0;
        const int64_t n = Platform::receiveSome(r.socket, buffer.get(), kReceiveBufferSize, &error);
        if (n <= 0)
          break;
        if (chop->feed(buffer.get(), static_cast<int32_t>(n), r.id, zero) != kFeedNothing)
          break;
      }
    }
  }

  // Receives datagrams until the socket is closed or the manager stops. An
  // empty, oversized or failed datagram is dropped, not taken as the end.
  static void datagramLoop(ZNNetMan *m, const ConnectionRecord &r, PChop *chop) {
    uint8_t buffer[kDatagramSize];
    int errors = 0;
    while (!closing(r, m)) {
      const int ready = Platform::waitReadable(r.socket, kDatagramPollMs);
      if (ready == 0)
        continue;
      // A connected datagram socket reports a refused send (no listener on
      // the port) as a pending error: taken, it is a failed read, not the end.
      if (ready < 0 && Platform::pendingError(r.socket) == 0)
        break;
      if (ready < 0) {
        if (++errors > kMaxDatagramErrors)
          break;
        continue;
      }
      Platform::Ipv4 from;
      bool truncated = false;
      int error = 0;
      const int64_t n =
          Platform::receiveDatagram(r.socket, buffer, sizeof buffer, &from, &truncated, &error);
      if (n < 0) {
        if (++errors > kMaxDatagramErrors)
          break;
        Platform::sleepMs(10);
        continue;
      }
      errors = 0;
      if (n == 0 || truncated)
        continue;
      uint8_t peer[4];
      toBytes(from.address, peer);
      if (chop->feed(buffer, static_cast<int32_t>(n), Zuno::BROADCAST_PEER, peer) == kFeedHostile) {
        // Nothing is kept from a hostile sender; the listener goes on.
      }
      Platform::yieldThread();
    }
  }
};

namespace {

using Impl = ZNNetMan::Impl;

class AcceptThread final : public ZnUtils::ThreadProcedure {
public:
  void run(void *data) override {
    std::unique_ptr<AcceptedConnection> a(static_cast<AcceptedConnection *>(data));
    ZNNetMan *m = a->manager;
    ConnectionRecord r;
    r.socket = a->socket;
    r.socketType = Platform::kSocketStream;
    toBytes(a->peer.address, r.remoteAddress);
    r.remotePort = a->peer.port;
    Platform::Ipv4 local;
    Platform::localAddress(a->socket, &local);
    toBytes(local.address, r.localAddress);
    r.localPort = local.port;
    r.shared = std::make_shared<ConnectionShared>();
    if (isIpcEndpoint(a->peer.address, local.port)) {
      auto send = std::make_shared<IpcChannel>(0, local.port, a->peer.port, false);
      auto receive = std::make_shared<IpcChannel>(1, local.port, a->peer.port, false);
      if (send->isOpen() && receive->isOpen() && joinAsAcceptor(*send, *receive)) {
        r.sendChannel = send;
        r.receiveChannel = receive;
      }
    }
    Impl::applyOptions(m, a->socket);
    r.id = Impl::connections(m).add(r);
    if (r.id.isNull()) {
      Platform::closeSocket(a->socket);
      return;
    }
    Impl::endIfStopping(m, r);
    PChop *chop = a->parser->createChop();
    a->parser->onConnected(r.id, 0, chop);
    if (r.receiveChannel)
      Impl::ipcLoop(m, r, *r.receiveChannel, chop);
    else
      Impl::socketLoop(m, r, chop, false);
    a->parser->onDisconnected(r.id, 0, chop);
    a->parser->destroyChop(chop);
    Impl::connections(m).remove(r.id);
    {
      // A sender that copied the record finishes before the socket goes.
      std::lock_guard<std::mutex> guard(r.shared->sendLock);
      r.shared->closing.store(true);
    }
    Platform::shutdownSocket(a->socket);
    Platform::closeSocket(a->socket);
  }
  const char *getName() override { return "AcceptThread"; }
};

AcceptThread acceptProcedure;

class ListenThread final : public ZnUtils::ThreadProcedure {
public:
  void run(void *data) override {
    std::shared_ptr<ListenRequest> q(*static_cast<std::shared_ptr<ListenRequest> *>(data));
    delete static_cast<std::shared_ptr<ListenRequest> *>(data);
    ZNNetMan *m = q->manager;
    const bool datagram = q->socketType == Platform::kSocketDatagram;
    Platform::SocketHandle s = Platform::createSocket(q->socketType);
    if (s == Platform::kInvalidSocket) {
      q->result = Platform::lastSocketError();
      q->ready.set();
      return;
    }
    // Datagram listeners share the broadcast port with other listeners of
    // this machine (a client's own and a host search's).
    Platform::setReuseAddress(s);
    if (datagram)
      Platform::setBroadcast(s);
    int rc = Platform::bindSocket(s, Platform::Ipv4{q->address, static_cast<uint16_t>(q->port)});
    if (rc == 0 && !datagram)
      rc = Platform::listenSocket(s);
    if (rc != 0) {
      Platform::closeSocket(s);
      q->result = rc;
      q->ready.set();
      return;
    }
    ConnectionRecord r;
    r.socket = s;
    r.socketType = q->socketType;
    Platform::Ipv4 local;
    Platform::localAddress(s, &local);
    toBytes(local.address, r.localAddress);
    r.localPort = local.port;
    r.shared = std::make_shared<ConnectionShared>();
    r.id = Impl::listeners(m).add(r);
    Impl::endIfStopping(m, r);
    PChop *chop = nullptr;
    if (datagram) {
      chop = q->parser->createChop();
      q->parser->onConnected(r.id, 0, chop);
    }
    q->id = r.id;
    q->result = r.id.isNull() ? -1 : 0;
    q->ready.set();
    if (!r.id.isNull()) {
      if (datagram)
        Impl::datagramLoop(m, r, chop);
      else
        acceptLoop(m, r, q->parser);
    }
    if (datagram) {
      q->parser->onDisconnected(r.id, 0, chop);
      q->parser->destroyChop(chop);
    }
    Impl::listeners(m).remove(r.id, s);
    Platform::shutdownSocket(s);
    Platform::closeSocket(s);
  }
  const char *getName() override { return "ListenThread"; }

private:
  static void acceptLoop(ZNNetMan *m, const ConnectionRecord &r, PParser *parser) {
    while (!Impl::closing(r, m)) {
      Platform::Ipv4 peer;
      int error = 0;
      Platform::SocketHandle c = Platform::acceptSocket(r.socket, &peer, &error);
      if (c == Platform::kInvalidSocket) {
        if (Impl::closing(r, m) || error == Platform::kErrInvalidArgument || error == 10038)
          break;
        Platform::sleepMs(10); // out of descriptors or an aborted handshake
        continue;
      }
      auto *a = new AcceptedConnection{m, parser, c, peer};
      if (Impl::startJob(m, &acceptProcedure, a) != 0) {
        delete a;
        Platform::closeSocket(c);
      }
      Platform::yieldThread();
    }
  }
};

ListenThread listenProcedure;

class ConnectThread final : public ZnUtils::ThreadProcedure {
public:
  void run(void *data) override {
    std::shared_ptr<ConnectRequest> q(*static_cast<std::shared_ptr<ConnectRequest> *>(data));
    delete static_cast<std::shared_ptr<ConnectRequest> *>(data);
    ZNNetMan *m = q->manager;
    const bool datagram = q->socketType == Platform::kSocketDatagram;
    if (!q->parser) {
      finish(*q, kNetInvalidSocket);
      return;
    }
    Platform::SocketHandle s = Platform::createSocket(q->socketType);
    if (s == Platform::kInvalidSocket) {
      finish(*q, kNetInvalidSocket);
      return;
    }
    ConnectionRecord r;
    r.socket = s;
    r.socketType = q->socketType;
    r.shared = std::make_shared<ConnectionShared>();
    int rc = 0;
    if (datagram) {
      // Connected to the destination the socket was opened for; every frame
      // is still sent to the destination read again at the time.
      Platform::setBroadcast(s);
      rc = Platform::connectSocket(s, Platform::Ipv4{q->address, static_cast<uint16_t>(q->port)});
    } else {
      // Bind first so that the shared-memory channel can be named after this
      // side's port before the peer accepts.
      rc = Platform::bindSocket(s, Platform::Ipv4{0, 0});
      Platform::Ipv4 local;
      if (rc == 0 && isIpcEndpoint(q->address, static_cast<uint32_t>(q->port)) &&
          Platform::localAddress(s, &local) == 0) {
        auto send = std::make_shared<IpcChannel>(1, q->port, local.port, true);
        auto receive = std::make_shared<IpcChannel>(0, q->port, local.port, true);
        if (send->isOpen() && receive->isOpen()) {
          r.sendChannel = send;
          r.receiveChannel = receive;
        }
      }
      if (rc == 0)
        rc = connectWithin(s, q->address, q->port, q->timeoutMs);
      // Frames go through the channels only when the peer opened them too.
      if (rc == 0 && r.receiveChannel && !joinAsConnector(*r.sendChannel, *r.receiveChannel)) {
        r.sendChannel.reset();
        r.receiveChannel.reset();
      }
    }
    if (rc != 0) {
      Platform::closeSocket(s);
      finish(*q, rc);
      return;
    }
    if (!datagram)
      Impl::applyOptions(m, s);
    Platform::Ipv4 local;
    Platform::localAddress(s, &local);
    toBytes(local.address, r.localAddress);
    r.localPort = local.port;
    toBytes(q->address, r.remoteAddress);
    r.remotePort = q->port;
    {
      std::lock_guard<std::mutex> guard(q->lock);
      if (q->abandoned) {
        Platform::closeSocket(s);
        return;
      }
      r.id = Impl::connections(m).add(r);
      q->id = r.id;
      q->result = r.id.isNull() ? -1 : 0;
    }
    if (r.id.isNull()) {
      Platform::closeSocket(s);
      q->done.set();
      return;
    }
    Impl::endIfStopping(m, r);
    PChop *chop = q->parser->createChop();
    q->parser->onConnected(r.id, 0, chop);
    q->done.set();
    if (datagram)
      Impl::datagramLoop(m, r, chop);
    else if (r.receiveChannel)
      Impl::ipcLoop(m, r, *r.receiveChannel, chop);
    else
      Impl::socketLoop(m, r, chop, true);
    debugConsole().printLine("Shutting CONNECTPROC");
    q->parser->onDisconnected(r.id, 0, chop);
    q->parser->destroyChop(chop);
    Impl::connections(m).remove(r.id, s);
    {
      std::lock_guard<std::mutex> guard(r.shared->sendLock);
      r.shared->closing.store(true);
    }
    Platform::shutdownSocket(s);
    Platform::closeSocket(s);
  }
  const char *getName() override { return "ConnectThread"; }

private:
  static void finish(ConnectRequest &q, int result) {
    {
      std::lock_guard<std::mutex> guard(q.lock);
      q.result = result;
    }
    q.done.set();
  }

  // A connect bounded in time (0: the system's own limit).
  static int connectWithin(Platform::SocketHandle s, uint32_t address, int port, uint32_t ms);
};

ConnectThread connectProcedure;

} // namespace

int ZNNetMan::openListener(uint32_t address, int port, int socketType, ConnectionId *id) {
  auto q = std::make_shared<ListenRequest>();
  q->manager = this;
  q->socketType = socketType;
  q->address = address;
  q->port = port;
  auto *handle = new std::shared_ptr<ListenRequest>(q);
  {
    std::lock_guard<std::mutex> guard(jobsLock_);
    if (!pool_ || !initialised_.load()) {
      delete handle;
      return -1;
    }
    q->parser = parser_;
    if (pool_->startThread(&listenProcedure, handle) != 0) {
      delete handle;
      return kNetCouldNotCreateThread;
    }
  }
  if (!q->ready.wait(20000))
    return -3;
  if (id)
    *id = q->id;
  return q->result;
}

int ZNNetMan::openConnection(uint32_t address, int port, int socketType, ConnectionId *id,
                             uint32_t timeoutMs) {
  auto q = std::make_shared<ConnectRequest>();
  q->manager = this;
  q->socketType = socketType;
  q->address = address;
  q->port = port;
  q->timeoutMs = timeoutMs;
  auto *handle = new std::shared_ptr<ConnectRequest>(q);
  {
    std::lock_guard<std::mutex> guard(jobsLock_);
    if (!pool_ || !initialised_.load()) {
      delete handle;
      return -1;
    }
    q->parser = parser_;
    if (pool_->startThread(&connectProcedure, handle) != 0) {
      delete handle;
      return kNetCouldNotCreateThread;
    }
  }
  // The job's own connect is bounded by the same time; the margin covers
  // its set-up.
  const bool done = q->done.wait(timeoutMs ? timeoutMs + 1000 : Platform::kInfinite);
  std::lock_guard<std::mutex> guard(q->lock);
  if (!done && q->id.isNull()) {
    q->abandoned = true;
    return kNetConnectionTimeout;
  }
  if (id)
    *id = q->id;
  return q->result;
}

} // namespace Farmlink

// Kept apart: the only non-blocking socket code of the transport.
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>

namespace Farmlink {
namespace {

int ConnectThread::connectWithin(Platform::SocketHandle s, uint32_t address, int port, uint32_t ms) {
  const int flags = fcntl(s, F_GETFL, 0);
  fcntl(s, F_SETFL, flags | O_NONBLOCK);
  int rc = Platform::connectSocket(s, Platform::Ipv4{address, static_cast<uint16_t>(port)});
  if (rc == 10036 + 0 || rc == 10000 + EINPROGRESS || rc == Platform::kErrWouldBlock) {
    pollfd p{s, POLLOUT, 0};
    // A wait a signal interrupts goes on for the time that is left.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    int ready;
    for (;;) {
      int wait = -1;
      if (ms) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            until - std::chrono::steady_clock::now());
        wait = left.count() > 0 ? static_cast<int>(left.count()) : 0;
      }
      ready = poll(&p, 1, wait);
      if (ready >= 0 || errno != EINTR)
        break;
    }
    rc = ready == 0 ? kNetConnectionTimeout : (ready < 0 ? Platform::lastSocketError() : Platform::pendingError(s));
  }
  fcntl(s, F_SETFL, flags);
  return rc;
}

} // namespace
} // namespace Farmlink
