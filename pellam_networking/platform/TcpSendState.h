#pragma once
// What the kernel knows of the sending side of a TCP connection: the bytes
// written to the socket that the peer has not acknowledged yet (sent or
// still held back), the bytes it has acknowledged over the connection's
// life, and the receive window it advertises. A peer that stops reading
// shows here first: its window closes and what was written stays in the
// send queue, while the socket still takes new bytes until its own buffer
// is full.

#include <cstdint>

namespace Pellam::Platform {

struct TcpSendState {
  uint32_t queuedBytes = 0; ///< written and not yet acknowledged (SIOCOUTQ)
  uint64_t bytesAcked = 0;  ///< acknowledged by the peer since the connection began
  int64_t peerWindow = -1;  ///< the peer's advertised receive window in bytes; -1 when the kernel does not say
};

/// False when fd is not a TCP socket or the kernel reports neither count
/// (the state is then left as it was).
bool readTcpSendState(int fd, TcpSendState &state);

} // namespace Pellam::Platform
