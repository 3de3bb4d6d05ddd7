#pragma once
// The step of every spin wait of the library.

#include <climits>

#include "pellam_debug.h"
#include "platform/Platform.h"

namespace Pellam::Networking::Detail {

/// One step of a spin wait whose attempts count from 1: the back-off of
/// busyWaitInternal, then the next attempt. A counter that has run past
/// INT_MAX stays negative, and each step is then a CPU pause.
inline void spinStep(int &attempt, unsigned pauseCount) {
  if (attempt < 0) {
    Platform::cpuPause();
    return;
  }
  busyWaitInternal(attempt, pauseCount);
  attempt = attempt == INT_MAX ? -1 : attempt + 1;
}

} // namespace Pellam::Networking::Detail
