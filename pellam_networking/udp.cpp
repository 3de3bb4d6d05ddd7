/*
 * Receives UDP datagrams on a set of IPv4 ports and hands each one to a callback, and sends single
 * packets. A listener owns one worker thread whose event loop watches a non-blocking socket per
 * port; the sockets are opened and bound on that thread while it starts, so a bind failure makes
 * startListening fail. The callback runs on the worker thread. Stopping asks the loop to exit,
 * after which the worker closes its sockets before shutting the loop down. Sending is independent
 * of all this and uses a socket of its own for each packet.
 */
#include "pellam_udp.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include <event2/event.h>

#include "pellam_eventloop.h"
#include "pellam_threads.h"
#include "platform/Platform.h"

namespace Pellam::Networking {

static const char kPnSourceFile[] = "pellam_networking/udp";

class UdpListenerImpl final : public LongLivedThread, public IEventLoopThread {
public:
  struct Port {
    int32_t port = 0;
    int socket = -1;
    event *readEvent = nullptr;
    // libevent passes back a single pointer, the Port; this leads from there to the listener and
    // its callback.
    UdpListenerImpl *owner = nullptr;
  };

  // ports_ gets its full size here and must not be resized later, because initialize gives
  // libevent the addresses of its elements.
  UdpListenerImpl(LongLivedThreadCache *cache, const IP &bindAddress, const int *ports, int count,
                  UdpListener::Callback callback, void *userData)
      : LongLivedThread(cache), bindAddress_(bindAddress), ports_(static_cast<size_t>(count)), callback_(callback),
        userData_(userData) {
    for (int i = 0; i < count; ++i) {
      ports_[static_cast<size_t>(i)].port = ports[i];
      ports_[static_cast<size_t>(i)].owner = this;
    }
  }

  // The thread has to be stopped here, while engine_ and ports_ still exist. closePorts then finds
  // work only if run did not get to it.
  ~UdpListenerImpl() override {
    stop(true, nullptr);
    closePorts();
  }

  EventLoopEngine *getEventLoopEngine() override { return &engine_; }

protected:
  pmbool initialize(Err &err, void *) override {
    char name[64];
    std::snprintf(name, sizeof name, "PNUdpListener %llx",
                  static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(this)));
    setThreadName(name);
    if (!engine_.initializeOnWorker(nullptr, this)) return PN_SET_ERROR(err, kErrSystem, nullptr);
    for (Port &p : ports_) {
      p.socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
      sockaddr_in sa{};
      sa.sin_family = AF_INET;
      sa.sin_port = htons(static_cast<uint16_t>(p.port));
      std::memcpy(&sa.sin_addr, bindAddress_.v4Bytes(), 4);
      if (p.socket < 0 || ::bind(p.socket, reinterpret_cast<sockaddr *>(&sa), sizeof sa) != 0) {
        // Saved at once, since the close calls in closePorts can overwrite errno. The first port
        // that fails also gives up those already bound.
        const int error = errno;
        closePorts();
        engine_.shutdownOnWorker();
        return PN_SET_ERROR(err, kErrSocket, "Failed to bind() to udp socket %d: errno=%d", p.port, error);
      }
      // EV_PERSIST keeps the event armed after each datagram; without it a port would deliver only
      // one.
      p.readEvent = event_new(engine_.getEventBase(), p.socket, EV_READ | EV_PERSIST, &UdpListenerImpl::onRead, &p);
      if (p.readEvent) event_add(p.readEvent, nullptr);
    }
    return true;
  }

  void run() override {
    // A stop asked for before the channel existed is seen here; a later one
    // reaches the loop through the channel.
    if (!(getStateWord() & kStopRequested)) engine_.doEvents(EventLoopEngine::kRunLoop);
    // The events belong to the engine's event base, so they are freed before it is shut down.
    closePorts();
    engine_.shutdownOnWorker();
  }

  void onStopRequest(const StopNotice &) override { engine_.requestLoopExit(); }

private:
  // Frees each event before closing its socket, so the loop never watches a closed descriptor. The
  // fields are reset, which makes a second call do nothing.
  void closePorts() {
    for (Port &p : ports_) {
      if (p.readEvent) event_free(p.readEvent);
      p.readEvent = nullptr;
      if (p.socket >= 0) ::close(p.socket);
      p.socket = -1;
    }
  }

  static void onRead(evutil_socket_t fd, short, void *arg) {
    auto *port = static_cast<Port *>(arg);
    UdpListenerImpl *self = port->owner;
    // One byte more than the largest datagram: a longer one is dropped whole.
    unsigned char buffer[UdpListener::kMaxDatagram + 2];
    sockaddr_storage from{};
    socklen_t fromLength = sizeof from;
    // With MSG_TRUNC recvfrom returns the datagram's real length even when the buffer is shorter,
    // so an oversized one is recognised below. An empty datagram gives 0 and is still delivered.
    const ssize_t n = ::recvfrom(fd, buffer, UdpListener::kMaxDatagram + 1, MSG_TRUNC,
                                 reinterpret_cast<sockaddr *>(&from), &fromLength);
    if (n < 0 || n > UdpListener::kMaxDatagram) return;
    IPPort sender;
    char text[INET6_ADDRSTRLEN + 1];
    if (from.ss_family == AF_INET) {
      const auto *a = reinterpret_cast<const sockaddr_in *>(&from);
      inet_ntop(AF_INET, &a->sin_addr, text, sizeof text);
      sender.ip.setV4(text);
      sender.port = ntohs(a->sin_port);
    } else if (from.ss_family == AF_INET6) {
      const auto *a = reinterpret_cast<const sockaddr_in6 *>(&from);
      inet_ntop(AF_INET6, &a->sin6_addr, text, sizeof text);
      sender.ip.setV6(text);
      sender.port = ntohs(a->sin6_port);
    } else {
      return;
    }
    if (!self->callback_) return;
    int localPort = 0;
    for (const Port &p : self->ports_)
      if (p.socket == fd) localPort = p.port;
    // The second spare byte of the buffer holds this terminator, which is not counted in the
    // length passed on.
    buffer[n] = 0;
    // The bytes lie in this stack frame, so the callback must copy what it wants to keep.
    self->callback_(buffer, static_cast<int>(n), localPort, sender, self->userData_);
  }

  EventLoopEngine engine_;
  IP bindAddress_;
  std::vector<Port> ports_;
  UdpListener::Callback callback_;
  void *userData_;
};

UdpListener::UdpListener(LongLivedThreadCache *cache) : cache_(cache) {}

UdpListener::~UdpListener() { stopAndDestroy(); }

void UdpListener::stopAndDestroy() {
  if (!impl_) return;
  impl_->stop(true, nullptr);
  delete impl_;
  impl_ = nullptr;
}

pmbool UdpListener::startListening(Err &err, const int *ports, int count, Callback callback, void *userData) {
  return startListening(err, IP("0.0.0.0"), ports, count, callback, userData);
}

pmbool UdpListener::startListening(Err &err, const IP &bindAddress, const int *ports, int count, Callback callback,
                                   void *userData) {
  if (err.code) return false;
  if (!ports || count <= 0) return PN_SET_ERROR(err, kErrInvalidArgument, "at least one port must be provided");
  if (!bindAddress.isV4()) return PN_SET_ERROR(err, kErrInvalidArgument, "ipv6 not supported in this context");
  for (int i = 0; i < count; ++i)
    if (ports[i] < 0 || ports[i] > 65535) return PN_SET_ERROR(err, kErrInvalidPort, "invalid udp port %d", ports[i]);
  // Comes after the argument checks: a call with bad arguments leaves a running listener alone,
  // while a failed start below has already ended the earlier one.
  stopAndDestroy();
  auto *impl = new UdpListenerImpl(cache_, bindAddress, ports, count, callback, userData);
  if (!impl->start(err, nullptr)) {
    impl->stop(true, nullptr);
    delete impl;
    return false;
  }
  impl_ = impl;
  return true;
}

pmbool UdpListener::sendUdpPacket(Err &err, const IPPort &destination, const void *bytes, int length) {
  if (err.code) return false;
  if (!destination.ip.isV4()) return PN_SET_ERROR(err, kErrInvalidArgument, "ipv6 not supported in this context");
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(static_cast<uint16_t>(destination.port));
  const uint8_t *b = destination.ip.v4Bytes();
  const bool broadcast = !b[0] && !b[1] && !b[2] && !b[3];
  if (broadcast) {
    sa.sin_addr.s_addr = htonl(INADDR_BROADCAST);
  } else {
    char text[IP::kTextSize];
    if (inet_pton(AF_INET, destination.ip.toString(text), &sa.sin_addr) != 1)
      return PN_SET_ERROR(err, kErrInvalidArgument, "inet_pton failed, errno=%d", errno);
  }
  const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (s < 0) return PN_SET_ERROR(err, kErrSocket, "socket() failed, errno=%d", errno);
  if (broadcast) {
    const int on = 1;
    // The kernel refuses to send to the broadcast address from a socket without this option.
    if (setsockopt(s, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0) {
      const int e = errno;
      ::close(s);
      return PN_SET_ERROR(err, kErrSocket, "setsockopt() failed, errno=%d", e);
    }
  }
  const ssize_t sent = ::sendto(s, bytes, static_cast<size_t>(length), 0, reinterpret_cast<sockaddr *>(&sa), sizeof sa);
  // Read before close, which may change errno.
  const int e = errno;
  ::close(s);
  if (sent < 0) return PN_SET_ERROR(err, kErrSocket, "sendto() failed, errno=%d", e);
  return true;
}

} // namespace Pellam::Networking
