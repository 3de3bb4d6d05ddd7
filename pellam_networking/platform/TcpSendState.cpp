// readTcpSendState over ioctl(SIOCOUTQ) and getsockopt(TCP_INFO). The
// kernel's own tcp_info layout (linux/tcp.h) is used: the C library's copy
// stops before the acknowledged-bytes count and the peer's window. A kernel
// older than a field returns a shorter record, so each field is taken only
// when the returned length covers it.
#include "platform/TcpSendState.h"

#include <cstddef>
#include <linux/sockios.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

namespace Pellam::Platform {

bool readTcpSendState(int fd, TcpSendState &state) {
  if (fd < 0) return false;
  int queued = 0;
  if (::ioctl(fd, SIOCOUTQ, &queued) != 0 || queued < 0) return false;
  tcp_info info{};
  socklen_t length = sizeof info;
  if (::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &length) != 0) return false;
  constexpr size_t kAckedEnd = offsetof(tcp_info, tcpi_bytes_acked) + sizeof info.tcpi_bytes_acked;
  constexpr size_t kWindowEnd = offsetof(tcp_info, tcpi_snd_wnd) + sizeof info.tcpi_snd_wnd;
  if (length < kAckedEnd) return false;
  state.queuedBytes = static_cast<uint32_t>(queued);
  state.bytesAcked = info.tcpi_bytes_acked;
  state.peerWindow = length >= kWindowEnd ? static_cast<int64_t>(info.tcpi_snd_wnd) : -1;
  return true;
}

} // namespace Pellam::Platform
