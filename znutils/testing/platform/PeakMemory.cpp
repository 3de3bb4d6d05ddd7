/*
 * Reports the process's peak resident size in whole MiB, or -1 when getrusage fails.
 */
#include "znutils/testing/PeakMemory.h"

#include <sys/resource.h>

namespace ZnTest {

int64_t peakResidentMiB() {
  struct rusage usage {};
  if (getrusage(RUSAGE_SELF, &usage) != 0)
    return -1;
  return static_cast<int64_t>(usage.ru_maxrss) / 1024; // KiB on Linux
}

} // namespace ZnTest
