#pragma once
// The rule behind getNumDefaultThreads, without the process-wide cache.

#include "znutils/core/platform/ThreadPrimitives.h"

namespace ZnUtils {

/// `numThreads` and `useAffinity` are the texts of ZUNO_NUM_THREADS and
/// ZUNO_USE_THREAD_AFFINITY (null = unset). A positive thread number wins;
/// else, unless affinity is 0, the processors of all NUMA node records;
/// else (or when there are none) the system's processor count, at least 1.
int computeDefaultThreadCount(const char *numThreads, const char *useAffinity,
                              const Platform::ProcessorTopology &topology);

/// Integer value of an environment text as the pool reads it: leading
/// decimal digits with an optional sign, 0 for anything else or null.
int environmentInteger(const char *text);

} // namespace ZnUtils
