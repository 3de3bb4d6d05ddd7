#pragma once
// What norixMalloc tells the system heap under it of the blocks it hands
// out, and the mappings of their own it takes large blocks from (defined
// with the heap's tuning in platform/SystemHeap.cpp).

#include <cstdint>

#include "NorixLib/base/Export.h"

namespace Norix::Platform {

namespace Detail {
/// The main heap has been advised up to here (UINTPTR_MAX: not at all).
extern uintptr_t g_hugePageAdvisedEnd;
/// The heap grows by at most this much at once.
constexpr uintptr_t kHeapGrowthReach = uintptr_t(1) << 30;
void adviseHugePagesUpTo(uintptr_t block) noexcept;
} // namespace Detail

/// Called with every block the system heap hands out. When the heap has
/// grown past the memory already advised, the new memory is asked to be
/// backed by transparent huge pages before the heap first touches it, so
/// that walks over large graphs of small blocks miss the address
/// translation cache far less. One subtraction and comparison for blocks
/// below the advised end and for blocks far above it (mappings of their
/// own).
inline void noteSystemHeapBlock(const void* block) noexcept {
    const uintptr_t beyond =
        reinterpret_cast<uintptr_t>(block) - __atomic_load_n(&Detail::g_hugePageAdvisedEnd, __ATOMIC_RELAXED);
    if (beyond < Detail::kHeapGrowthReach) {
        Detail::adviseHugePagesUpTo(reinterpret_cast<uintptr_t>(block));
    }
}

/// From now on, blocks of kOwnMappingBytes and more that the calling thread
/// takes from norixMalloc get mappings of their own, handed back to the
/// system when freed (false: from the system heap again, the default). For
/// threads that take and drop large blocks in waves: a thread's heap arena
/// keeps such blocks once freed, however long the thread stays idle.
/// (Defined with norixMalloc.)
NORIX_API void placeLargeBlocksInOwnMappings(bool own) noexcept;
constexpr uint64_t kOwnMappingBytes = uint64_t(1) << 20;

/// A zeroed, page-aligned mapping of `bytes` bytes, or null when the system
/// has none to give.
void* mapOwnBlock(uint64_t bytes) noexcept;
/// Gives a mapping of mapOwnBlock back to the system.
void unmapOwnBlock(void* block, uint64_t bytes) noexcept;

} // namespace Norix::Platform
