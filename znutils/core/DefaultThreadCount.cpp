/*
 * Chooses the default number of threads from two environment texts and the processor topology,
 * then caches it for the process.
 */
#include "znutils/core/DefaultThreadCount.h"

#include <bit>
#include <climits>
#include <cstdlib>

#include "znutils/core/ThreadManager.h"

namespace ZnUtils {

int environmentInteger(const char *text) {
  if (!text)
    return 0;
  // strtol yields 0 for text without leading digits; where long is wider than int, the limits
  // below clamp instead of truncating.
  long value = std::strtol(text, nullptr, 10);
  if (value > INT_MAX)
    return INT_MAX;
  if (value < INT_MIN)
    return INT_MIN;
  return static_cast<int>(value);
}

int computeDefaultThreadCount(const char *numThreads, const char *useAffinity,
                              const Platform::ProcessorTopology &topology) {
  int requested = environmentInteger(numThreads);
  if (requested > 0)
    return requested;
  // An unset variable leaves affinity on; text that reads as 0, including a word such as "no",
  // turns it off.
  bool affinity = !useAffinity || environmentInteger(useAffinity) != 0;
  if (affinity && topology.numaNodeRecords) {
    std::vector<Platform::NumaGroupMask> records;
    if (topology.numaNodeRecords(&records)) {
      int sum = 0;
      for (const auto &record : records)
        sum += std::popcount(record.mask);
      if (sum > 0)
        return sum;
    }
  }
  int count = topology.systemProcessorCount ? topology.systemProcessorCount() : 1;
  return count > 0 ? count : 1;
}

int getNumDefaultThreads() {
  // Evaluated on the first call only, so later changes to the environment have no effect.
  static const int count = computeDefaultThreadCount(
      Platform::getEnvironment("ZUNO_NUM_THREADS"),
      Platform::getEnvironment("ZUNO_USE_THREAD_AFFINITY"), Platform::systemTopology());
  return count;
}

} // namespace ZnUtils
