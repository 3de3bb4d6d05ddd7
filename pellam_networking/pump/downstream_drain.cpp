// DownstreamDrainWatch: the clock of a downstream whose peer takes nothing.
#include "pellam_networking_private/PumpDrainWatch.h"

namespace Pellam::Networking {

// Times how long waiting bytes go unacknowledged, with samples a quarter of the time-out apart,
// kept within 10 to 1000 ms.
uint32_t DownstreamDrainWatch::sampleIntervalMs() const {
  const uint32_t quarter = timeoutMs_ / 4;
  return quarter < 10 ? 10 : quarter > 1000 ? 1000 : quarter;
}

bool DownstreamDrainWatch::stalled(uint64_t waitingBytes, uint64_t bytesAcked, uint32_t nowMs) {
  if (!sampled_ || waitingBytes == 0 || bytesAcked != acked_) {
    sampled_ = true;
    acked_ = bytesAcked;
    progressMs_ = nowMs;
    return false;
  }
  // Unsigned subtraction stays right when the millisecond clock wraps; a time-out of 0 never
  // reports a stall.
  return timeoutMs_ != 0 && nowMs - progressMs_ >= timeoutMs_;
}

} // namespace Pellam::Networking
