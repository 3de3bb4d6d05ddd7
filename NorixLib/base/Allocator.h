#pragma once
// The one heap of NorixLib: every block of the library's own types comes from
// norixMalloc and returns through Detail::norixFreeNonNull. A 64-bit header
// before each block records the offset to the underlying block (bits 1-15;
// bit 0 marks a block in a mapping of its own, base/SystemHeap.h) and that
// block's total size (bits 16-63), so frees need no size.

#include <cstddef>
#include <cstdint>

#include "NorixLib/base/Export.h"

namespace Norix {

/// Process-wide allocation figures, summed on request over counters that each
/// thread keeps for itself (AllocatorStatistics.h): the counts and live bytes
/// are exact once no thread allocates meanwhile; the peak is exact for one
/// thread and within 64 KiB per concurrently allocating thread otherwise.
struct MemoryStats {
    int64_t allocatedMemory = 0;      ///< totals of live blocks, headers and slack included
    int64_t peakAllocatedMemory = 0;  ///< highest allocatedMemory since load or last reset
    int64_t allocationCount = 0;      ///< successful allocations since load
    int64_t freeCount = 0;            ///< frees since load
};

/// Returns a block of `size` bytes aligned to `alignment` (a power of two,
/// 1..32768). Never returns null: throws Norix::BadAlloc when the system is out
/// of memory, after giving back one block of the emergency reserve.
NORIX_API void* norixMalloc(uint64_t size, uint64_t alignment);

NORIX_API MemoryStats getNorixMemoryStats();

/// The successful allocations the calling thread has made since it started
/// (what other threads allocate meanwhile does not count).
NORIX_API int64_t getThreadAllocationCount();

/// Sets the peak to zero; the next allocation raises it to the current figure.
NORIX_API void resetPeakNorixAllocatedMemory();

namespace Detail {

/// Frees a block that norixMalloc returned. REQUIRES: p is not null.
NORIX_API void norixFreeNonNull(void* p) noexcept;

/// Null-tolerant form of norixFreeNonNull.
inline void norixFree(void* p) noexcept {
    if (p != nullptr) {
        norixFreeNonNull(p);
    }
}

/// Fills the 128 slots of 65536 bytes of the emergency reserve (run at load).
NORIX_API void allocateEmergencyReserve();

/// Number of reserve blocks not yet given back.
NORIX_API int emergencyReserveBlocksLeft();

/// Replaces the system allocation under norixMalloc (null restores malloc).
/// Lets tests inject allocation failures; not for production use.
using SystemAllocateFunction = void* (*)(size_t bytes);
NORIX_API void setSystemAllocateForTesting(SystemAllocateFunction function);

} // namespace Detail

/// Allocator policy of the library's containers.
struct HeapAllocator {
    static void* allocate(uint64_t bytes, uint64_t alignment) { return norixMalloc(bytes, alignment); }
    static void deallocate(void* p) noexcept { Detail::norixFree(p); }
};

} // namespace Norix
