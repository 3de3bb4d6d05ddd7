#pragma once
// IPv4 sockets of the transport. Results are the transport's codes: 0 for
// success, otherwise a socket error number in the numbering the DR protocol
// reports (would-block 10035, time-out 10060, ...), mapped from errno.

#include <cstddef>
#include <cstdint>

namespace Farmlink::Platform {

using SocketHandle = int;
inline constexpr SocketHandle kInvalidSocket = -1;

inline constexpr int kSocketStream = 1;
inline constexpr int kSocketDatagram = 2;

// Socket error numbers the transport reacts to.
// A call a signal interrupted (EINTR); Linux only, tried again.
inline constexpr int kErrInterrupted = 10004;
inline constexpr int kErrInvalidArgument = 10022;
inline constexpr int kErrWouldBlock = 10035;
inline constexpr int kErrMessageSize = 10040;
inline constexpr int kErrAddressInUse = 10048;
inline constexpr int kErrNetUnreachable = 10051;
inline constexpr int kErrConnectionReset = 10054;
inline constexpr int kErrTimedOut = 10060;
inline constexpr int kErrConnectionRefused = 10061;
inline constexpr int kErrNotInitialised = 10093;

/// IPv4 address, first octet in the highest byte.
struct Ipv4 {
  uint32_t address = 0;
  uint16_t port = 0;
};

/// The socket error number of an errno value.
int mapErrno(int error);
/// mapErrno of the calling thread's errno.
int lastSocketError();
/// Text of a socket error number, at most size - 1 characters.
void socketErrorText(int code, char *buffer, size_t size);

SocketHandle createSocket(int type);
void closeSocket(SocketHandle s);
void shutdownSocket(SocketHandle s);

int setTimeouts(SocketHandle s, int sendMs, int receiveMs);
int setBufferSizes(SocketHandle s, int bytes);
int setFlag(SocketHandle s, int level, int option, int value);
int setReuseAddress(SocketHandle s);
int setBroadcast(SocketHandle s);
int setNoDelay(SocketHandle s);

int bindSocket(SocketHandle s, Ipv4 local);
int listenSocket(SocketHandle s);
/// New socket, or kInvalidSocket with *error set.
SocketHandle acceptSocket(SocketHandle s, Ipv4 *peer, int *error);
int connectSocket(SocketHandle s, Ipv4 remote);
int localAddress(SocketHandle s, Ipv4 *local);
/// Pending error of the socket (SO_ERROR), or the error of the query.
int pendingError(SocketHandle s);

/// Bytes sent, or -1 with *error set.
int64_t sendSome(SocketHandle s, const void *data, size_t size, int *error);
/// Bytes received (0 = orderly close), or -1 with *error set.
int64_t receiveSome(SocketHandle s, void *data, size_t size, int *error);
int sendDatagram(SocketHandle s, const void *data, size_t size, Ipv4 to);
/// Datagram bytes, or -1 with *error set; *truncated when it did not fit.
int64_t receiveDatagram(SocketHandle s, void *data, size_t size, Ipv4 *from, bool *truncated,
                        int *error);
/// 1 readable, 0 time-out, -1 error.
int waitReadable(SocketHandle s, int ms);

/// Dotted text to address; false when the text is not a dotted IPv4 address.
bool parseIpv4(const char *text, uint32_t *address);
/// Address text in every form the classic dotted-address reader takes: one
/// to four parts, each decimal, octal or hexadecimal ("10.1" is 10.0.0.1).
bool parseDottedIpv4(const char *text, uint32_t *address);

} // namespace Farmlink::Platform
