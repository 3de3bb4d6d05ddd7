#pragma once
// What norixMalloc tells the system heap under it of the blocks it hands
// out (defined with the heap's tuning in platform/SystemHeap.cpp).

#include <cstdint>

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

} // namespace Norix::Platform
