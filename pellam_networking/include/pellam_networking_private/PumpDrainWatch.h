#pragma once
// Whether the peer of a server downstream takes what is sent to it.
//
// The server writes the next chunk of a downstream as soon as the socket
// has taken the previous one, and the kernel keeps taking bytes long after
// a peer has stopped reading: first into the peer's receive window, then
// into the socket's own send buffer. The write time-out starts only when
// that buffer is full too, which a trickle of small chunks (keep-alives)
// may never fill. The watch looks at the peer instead: it is given regular samples of
// the bytes waiting for the peer (the server's output buffer and the
// kernel's send queue, Platform::readTcpSendState) and of the bytes the peer
// has acknowledged so far. Bytes that wait for the drain time-out with none
// of them acknowledged mean the peer takes nothing; a peer that reads, however
// slowly, opens its window each time and acknowledges what then comes.
// Used on the downstream's worker only.

#include <cstdint>

namespace Pellam::Networking {

class DownstreamDrainWatch {
public:
  /// timeoutMs 0: the watch never finds a stall.
  explicit DownstreamDrainWatch(uint32_t timeoutMs) : timeoutMs_(timeoutMs) {}
  /// How often samples should come: a quarter of the time-out, between
  /// 10 ms and 1 s, so a stall is found at most that long after it is due.
  uint32_t sampleIntervalMs() const;
  /// One sample taken at nowMs (a wrapping millisecond clock). True once
  /// bytes have been waiting for the time-out with no new acknowledgement.
  bool stalled(uint64_t waitingBytes, uint64_t bytesAcked, uint32_t nowMs);
  uint32_t timeoutMs() const { return timeoutMs_; }

private:
  uint32_t timeoutMs_;
  bool sampled_ = false;
  uint64_t acked_ = 0;       ///< bytesAcked of the last sample
  uint32_t progressMs_ = 0;  ///< last sample with nothing waiting or something newly acknowledged
};

} // namespace Pellam::Networking
