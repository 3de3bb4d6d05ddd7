#pragma once
// Recycled memory for the short-lived tasks of parallel loops
// (library-internal). Each thread keeps a small stack of equal-sized blocks:
// a block freed on one worker is reused by the next task that worker makes,
// so splitting a loop costs no heap allocation once the pool is warm. Blocks
// come from norixMalloc and go back to it when a thread's stack is full and
// when the thread ends.

#include <cstdint>

#include "NorixLib/base/Export.h"

namespace Norix::Detail {

/// Allocator policy (as HeapAllocator) for blocks of at most kBytes at
/// alignment 16 or 64.
struct TaskBlockAllocator {
    static constexpr uint64_t kBytes = 384;
    static constexpr uint64_t kAlignment = 64;
    /// Throws Norix::Exception for a size or alignment above the block's.
    NORIX_API static void* allocate(uint64_t bytes, uint64_t alignment);
    NORIX_API static void deallocate(void* p) noexcept;
};

} // namespace Norix::Detail
