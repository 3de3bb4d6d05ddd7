#include "znutils/imageio/platform/OpenRetry.h"

#include <cerrno>
#include <chrono>
#include <thread>

namespace ZnUtils::Platform {

int32_t lastSystemError() { return errno; }

bool isTransientOpenError(int32_t errnoValue, int32_t) {
  // EINVAL (the condition retried where this code came from) means a bad
  // name or mode on Linux, which no retry mends.
  return errnoValue == EINTR || errnoValue == EAGAIN || errnoValue == EBUSY ||
         errnoValue == ETXTBSY;
}

uint32_t tickCountMs() {
  using namespace std::chrono;
  return static_cast<uint32_t>(
      duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void sleepMs(uint32_t milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

} // namespace ZnUtils::Platform
