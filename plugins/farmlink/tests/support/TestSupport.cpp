/*
 * Gives the tests an isolated network, raw loopback sockets and in-memory data. Call
 * privateNetwork before making sockets, since a socket stays in the namespace it was created in.
 * The loopback helpers hand an open descriptor to the caller, who must close it; on failure they
 * close it themselves. MemoryStream has one position shared by Read, Write and Seek, so reading
 * back what was just written needs a Seek or a new Open first.
 */
#include "support/TestSupport.h"

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace Farmlink::Test {

bool privateNetwork() {
  static std::once_flag once;
  static bool ok = false;
  // The first answer, a failure included, is kept for the process.
  std::call_once(once, [] {
    if (unshare(CLONE_NEWNET) != 0)
      return;
    const int s = socket(AF_INET, SOCK_DGRAM, 0);
    if (s < 0)
      return;
    ifreq request{};
    std::strcpy(request.ifr_name, "lo");
    if (ioctl(s, SIOCGIFFLAGS, &request) == 0) {
      // A new namespace starts with its loopback down; the other flags read above are kept.
      request.ifr_flags |= IFF_UP;
      ok = ioctl(s, SIOCSIFFLAGS, &request) == 0;
    }
    close(s);
  });
  return ok;
}

namespace {
sockaddr_in loopbackPort(int port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}
} // namespace

int loopbackConnect(int port) {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  const sockaddr_in to = loopbackPort(port);
  if (s >= 0 && ::connect(s, reinterpret_cast<const sockaddr *>(&to), sizeof to) == 0)
    return s;
  if (s >= 0)
    close(s);
  return -1;
}

int loopbackListen(int port) {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  const sockaddr_in at = loopbackPort(port);
  if (s >= 0 && bind(s, reinterpret_cast<const sockaddr *>(&at), sizeof at) == 0 && listen(s, 8) == 0)
    return s;
  if (s >= 0)
    close(s);
  return -1;
}

ZnUtils::ErrorCode MemoryStream::Open() {
  ++opens;
  if (refuseOpen)
    return ZnUtils::ErrorCode("MemoryStream::Open", -1, "refused");
  open_ = 1;
  position_ = 0;
  return {};
}

ZnUtils::ErrorCode MemoryStream::Close() {
  ++closes;
  open_ = 0;
  return {};
}

ZnUtils::ErrorCode MemoryStream::Write(const void *data, int32_t size, int32_t *written) {
  const auto *p = static_cast<const uint8_t *>(data);
  const size_t at = static_cast<size_t>(position_);
  // A gap left by seeking past the end is filled with zeros; Open rewinds but keeps old bytes.
  if (bytes_.size() < at + static_cast<size_t>(size))
    bytes_.resize(at + static_cast<size_t>(size));
  std::memcpy(bytes_.data() + at, p, static_cast<size_t>(size));
  position_ += size;
  if (written)
    *written = size;
  return {};
}

ZnUtils::ErrorCode MemoryStream::Read(void *data, int32_t size, int32_t *read) {
  const int64_t left = static_cast<int64_t>(bytes_.size()) - position_;
  // With 10 bytes, position 8 and size 5 give 2; position 12 gives 0, not -2.
  const int32_t n = static_cast<int32_t>(std::max<int64_t>(0, std::min<int64_t>(left, size)));
  if (n > 0)
    std::memcpy(data, bytes_.data() + position_, static_cast<size_t>(n));
  position_ += n;
  if (read)
    *read = n;
  return {};
}

ZnUtils::ErrorCode MemoryStream::Seek(int64_t position) {
  position_ = std::max<int64_t>(0, position);
  return {};
}

std::vector<uint8_t> patternBytes(size_t n, uint32_t seed) {
  std::vector<uint8_t> out(n);
  // The odd multiplier keeps different seeds apart; bits 16 to 23 are used below because this
  // generator's low bits repeat quickly.
  uint32_t x = seed * 2654435761u + 1;
  for (size_t i = 0; i < n; ++i) {
    x = x * 1103515245u + 12345u;
    out[i] = static_cast<uint8_t>(x >> 16);
  }
  return out;
}

} // namespace Farmlink::Test
