#pragma once
// The allocator's statistics (library-internal). Each thread keeps its own
// counts in a record of its own cache line, changed without locked
// instructions, and the figures are summed over all records on request, so
// allocating on many threads at once contends on nothing shared. Exact
// counts and live bytes: a record's figures move to process-wide totals when
// its thread ends. The peak: a thread hands its change of live bytes to a
// process-wide estimate once the change passes 64 KiB either way and raises
// the peak from it; a request adds each thread's highest figure since then.
// A single thread's peak is therefore exact; with several threads the peak
// can be off by at most 64 KiB per thread that allocated at the same time.

#include <cstdint>

#include "NorixLib/base/Allocator.h"

namespace Norix::Detail {

/// Counts one successful allocation of `total` bytes (header and slack in).
void recordAllocation(int64_t total) noexcept;
/// Counts one free of a block of `total` bytes.
void recordFree(int64_t total) noexcept;
/// The four figures; each is a sum read without stopping other threads.
MemoryStats sumMemoryStats() noexcept;
/// The calling thread's own allocation count (0 before its first).
int64_t threadAllocationCount() noexcept;
/// Peak to zero until the next allocation.
void resetMemoryPeak() noexcept;

} // namespace Norix::Detail
