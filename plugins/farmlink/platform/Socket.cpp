/*
 * Wraps the system's IPv4 socket calls for the transport. Addresses stay in host byte order
 * outside and are swapped in toSockAddr and fromSockAddr on the way in and out. Failures pass
 * through lastSocketError, which reads errno and so has to run right after the failed call, before
 * another call can overwrite it. socketErrorText goes the opposite way, from a transport code back
 * to an errno value and its message.
 */
#include "plugins/farmlink/platform/Socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace Farmlink::Platform {

namespace {

sockaddr_in toSockAddr(Ipv4 a) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(a.port);
  // Address 0x7F000001 goes out as the bytes 127, 0, 0, 1 whatever the machine's byte order.
  sa.sin_addr.s_addr = htonl(a.address);
  return sa;
}

Ipv4 fromSockAddr(const sockaddr_in &sa) {
  return Ipv4{ntohl(sa.sin_addr.s_addr), ntohs(sa.sin_port)};
}

int resultOf(int rc) { return rc == 0 ? 0 : lastSocketError(); }

} // namespace

int mapErrno(int error) {
  switch (error) {
  case 0: return 0;
  case EAGAIN: return kErrWouldBlock;
  case EINVAL: return kErrInvalidArgument;
  case EMSGSIZE: return kErrMessageSize;
  case EADDRINUSE: return kErrAddressInUse;
  case ENETUNREACH: return kErrNetUnreachable;
  // Writing to a connection the peer has closed gives EPIPE, which callers thus see as a reset.
  case ECONNRESET: case EPIPE: return kErrConnectionReset;
  case ETIMEDOUT: return kErrTimedOut;
  case ECONNREFUSED: return kErrConnectionRefused;
  case EBADF: case ENOTSOCK: return 10038;
  case EACCES: return 10013;
  case EINTR: return kErrInterrupted;
  case EHOSTUNREACH: return 10065;
  case ENOTCONN: return 10057;
  case EADDRNOTAVAIL: return 10049;
  // Errors without a number of their own keep their errno value above 10000, which socketErrorText
  // subtracts again: 105 becomes 10105 and then 105.
  default: return 10000 + error;
  }
}

int lastSocketError() { return mapErrno(errno); }

// Undoes mapErrno as far as it can: where two errno values share a code, one stands for both, so
// EPIPE is reported with the text of ECONNRESET. The code itself is appended in parentheses.
void socketErrorText(int code, char *buffer, size_t size) {
  if (!buffer || size == 0)
    return;
  int error = 0;
  switch (code) {
  case kErrWouldBlock: error = EAGAIN; break;
  case kErrInvalidArgument: error = EINVAL; break;
  case kErrMessageSize: error = EMSGSIZE; break;
  case kErrAddressInUse: error = EADDRINUSE; break;
  case kErrNetUnreachable: error = ENETUNREACH; break;
  case kErrConnectionReset: error = ECONNRESET; break;
  case kErrTimedOut: error = ETIMEDOUT; break;
  case kErrConnectionRefused: error = ECONNREFUSED; break;
  case 10038: error = ENOTSOCK; break;
  case 10013: error = EACCES; break;
  case kErrInterrupted: error = EINTR; break;
  case 10065: error = EHOSTUNREACH; break;
  case 10057: error = ENOTCONN; break;
  case 10049: error = EADDRNOTAVAIL; break;
  default: error = code > 10000 ? code - 10000 : 0; break;
  }
  char text[256];
  // This is the GNU strerror_r, which returns the message and may leave text untouched, so only
  // the returned pointer is used.
  const char *message = error ? strerror_r(error, text, sizeof text) : "Unknown error";
  std::snprintf(buffer, size, "%s (%d)", message, code);
}

SocketHandle createSocket(int type) {
  // Any type other than kSocketDatagram gives a stream socket. SOCK_CLOEXEC keeps the descriptor
  // out of programs the process executes.
  const int kind = type == kSocketDatagram ? SOCK_DGRAM : SOCK_STREAM;
  return ::socket(AF_INET, kind | SOCK_CLOEXEC, 0);
}

void closeSocket(SocketHandle s) {
  if (s != kInvalidSocket)
    ::close(s);
}

// Ends traffic both ways but keeps the descriptor, so a thread blocked on the socket wakes up
// while the handle is still valid. closeSocket is still needed afterwards.
void shutdownSocket(SocketHandle s) {
  if (s != kInvalidSocket)
    ::shutdown(s, SHUT_RDWR);
}

int setTimeouts(SocketHandle s, int sendMs, int receiveMs) {
  // 1500 ms becomes 1 s and 500000 us. Zero means no time limit, and a send or receive that runs
  // out of time fails with EAGAIN, hence kErrWouldBlock, not kErrTimedOut.
  timeval tv{sendMs / 1000, (sendMs % 1000) * 1000};
  if (::setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv) != 0)
    return lastSocketError();
  tv = timeval{receiveMs / 1000, (receiveMs % 1000) * 1000};
  return resultOf(::setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv));
}

int setBufferSizes(SocketHandle s, int bytes) {
  // Zero leaves the system's own buffer sizes in place.
  if (bytes == 0)
    return 0;
  if (::setsockopt(s, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes) != 0)
    return lastSocketError();
  return resultOf(::setsockopt(s, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes));
}

int setFlag(SocketHandle s, int level, int option, int value) {
  return resultOf(::setsockopt(s, level, option, &value, sizeof value));
}
int setReuseAddress(SocketHandle s) { return setFlag(s, SOL_SOCKET, SO_REUSEADDR, 1); }
int setBroadcast(SocketHandle s) { return setFlag(s, SOL_SOCKET, SO_BROADCAST, 1); }
int setNoDelay(SocketHandle s) { return setFlag(s, IPPROTO_TCP, TCP_NODELAY, 1); }

int bindSocket(SocketHandle s, Ipv4 local) {
  sockaddr_in sa = toSockAddr(local);
  return resultOf(::bind(s, reinterpret_cast<sockaddr *>(&sa), sizeof sa));
}

int listenSocket(SocketHandle s) { return resultOf(::listen(s, SOMAXCONN)); }

SocketHandle acceptSocket(SocketHandle s, Ipv4 *peer, int *error) {
  sockaddr_in sa{};
  socklen_t n = sizeof sa;
  const int c = ::accept4(s, reinterpret_cast<sockaddr *>(&sa), &n, SOCK_CLOEXEC);
  if (c < 0) {
    *error = lastSocketError();
    return kInvalidSocket;
  }
  *peer = fromSockAddr(sa);
  return c;
}

int connectSocket(SocketHandle s, Ipv4 remote) {
  sockaddr_in sa = toSockAddr(remote);
  return resultOf(::connect(s, reinterpret_cast<sockaddr *>(&sa), sizeof sa));
}

int localAddress(SocketHandle s, Ipv4 *local) {
  sockaddr_in sa{};
  socklen_t n = sizeof sa;
  if (::getsockname(s, reinterpret_cast<sockaddr *>(&sa), &n) != 0)
    return lastSocketError();
  *local = fromSockAddr(sa);
  return 0;
}

// Reading SO_ERROR also clears it, so a second call no longer returns the same error.
int pendingError(SocketHandle s) {
  int value = 0;
  socklen_t n = sizeof value;
  if (::getsockopt(s, SOL_SOCKET, SO_ERROR, &value, &n) != 0)
    return lastSocketError();
  return mapErrno(value);
}

int64_t sendSome(SocketHandle s, const void *data, size_t size, int *error) {
  // Without MSG_NOSIGNAL, a peer that has gone would raise SIGPIPE, which by default ends the
  // process. The count may be less than size; the caller has to send the rest.
  const ssize_t n = ::send(s, data, size, MSG_NOSIGNAL);
  if (n < 0)
    *error = lastSocketError();
  return n;
}

int64_t receiveSome(SocketHandle s, void *data, size_t size, int *error) {
  const ssize_t n = ::recv(s, data, size, 0);
  if (n < 0)
    *error = lastSocketError();
  return n;
}

int sendDatagram(SocketHandle s, const void *data, size_t size, Ipv4 to) {
  sockaddr_in sa = toSockAddr(to);
  const ssize_t n =
      ::sendto(s, data, size, MSG_NOSIGNAL, reinterpret_cast<sockaddr *>(&sa), sizeof sa);
  // A datagram goes out whole or not at all, so no byte count is returned.
  return n < 0 ? lastSocketError() : 0;
}

int64_t receiveDatagram(SocketHandle s, void *data, size_t size, Ipv4 *from, bool *truncated,
                        int *error) {
  sockaddr_in sa{};
  socklen_t n = sizeof sa;
  // MSG_TRUNC reports the datagram's real size, so an oversized one is seen.
  const ssize_t got =
      ::recvfrom(s, data, size, MSG_TRUNC, reinterpret_cast<sockaddr *>(&sa), &n);
  if (got < 0) {
    *error = lastSocketError();
    return -1;
  }
  *from = fromSockAddr(sa);
  *truncated = static_cast<size_t>(got) > size;
  // The result never exceeds the buffer: a 2000-byte datagram read into 1500 bytes returns 1500
  // with *truncated set.
  return *truncated ? static_cast<int64_t>(size) : got;
}

int waitReadable(SocketHandle s, int ms) {
  pollfd p{s, POLLIN, 0};
  const int rc = ::poll(&p, 1, ms);
  // An interrupted wait counts as a time-out, so 0 can come back before ms have passed.
  if (rc < 0)
    return errno == EINTR ? 0 : -1;
  if (rc == 0)
    return 0;
  // A hang-up without an error counts as readable, so the next receive gets to see the close.
  return (p.revents & (POLLERR | POLLNVAL)) ? -1 : 1;
}

bool parseDottedIpv4(const char *text, uint32_t *address) {
  // inet_aton reads what inet_addr reads ("10.1", "0x0a.1.2.3", octal parts)
  // and, unlike it, tells 255.255.255.255 from a text it cannot read.
  in_addr a{};
  if (!text || inet_aton(text, &a) == 0)
    return false;
  *address = ntohl(a.s_addr);
  return true;
}

bool parseIpv4(const char *text, uint32_t *address) {
  in_addr a{};
  if (!text || inet_pton(AF_INET, text, &a) != 1)
    return false;
  *address = ntohl(a.s_addr);
  return true;
}

} // namespace Farmlink::Platform
