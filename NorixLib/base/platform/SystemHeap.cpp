// How the system heap under norixMalloc gives memory back and takes it, set
// at load with the allocator's reserve (priority 102).
//
// glibc hands the top of its heap back to the system as soon as 128 KiB lie
// free there, so a tree of small blocks that is freed and built again (a
// value read once per frame) faults every page in anew each time. The heap
// keeps up to 64 MiB free at its top instead and serves blocks below 32 MiB
// itself: the bounds glibc's own adaptive thresholds grow to.
//
// A scene is millions of small blocks (entities, data objects, value
// holders) that walks visit in an order unrelated to their addresses. On
// 4 KiB pages nearly every such visit misses the processor's address
// translation cache. The main heap therefore grows in steps of 32 MiB, and
// each step is advised for transparent huge pages (where the system allows
// them on request) before the heap carves blocks from it.
//
// Nothing where the C library or the system offers no such setting.
//
// The free top of a thread's heap arena is never handed back under these
// bounds (an arena is at most 64 MiB), and the trim call leaves those tops
// alone. Threads that read and drop large blocks in waves (the HTTP
// server's connection threads) therefore take blocks from 1 MiB on from
// mappings of their own, which go back to the system when freed.

#include "NorixLib/base/SystemHeap.h"

#include <cstdlib>  // defines __GLIBC__ on glibc
#include <mutex>
#include <sys/mman.h>
#if defined(__GLIBC__)
#include <malloc.h>
#include <unistd.h>
#endif

namespace Norix::Platform {

namespace Detail {

uintptr_t g_hugePageAdvisedEnd = UINTPTR_MAX;

#if defined(__GLIBC__) && defined(MADV_HUGEPAGE)

namespace {

constexpr uintptr_t kPageBytes = 4096;

uintptr_t heapTop() noexcept { return reinterpret_cast<uintptr_t>(sbrk(0)); }

std::mutex& adviceMutex() noexcept {
    static std::mutex mutex;
    return mutex;
}

} // namespace

void adviseHugePagesUpTo(uintptr_t block) noexcept {
    // Blocks above the heap's top come from mappings of their own (other
    // arenas): nothing to do for them.
    if (block >= heapTop()) {
        return;
    }
    std::lock_guard<std::mutex> lock(adviceMutex());
    const uintptr_t from = __atomic_load_n(&g_hugePageAdvisedEnd, __ATOMIC_RELAXED) & ~(kPageBytes - 1);
    const uintptr_t top = heapTop();
    if (block < from || top <= from) {
        return;
    }
    // Advice the system declines (huge pages never, an old kernel) changes
    // nothing; the heap works as before.
    (void)madvise(reinterpret_cast<void*>(from), top - from, MADV_HUGEPAGE);
    __atomic_store_n(&g_hugePageAdvisedEnd, top, __ATOMIC_RELAXED);
}

#else

void adviseHugePagesUpTo(uintptr_t) noexcept {}

#endif

} // namespace Detail

void* mapOwnBlock(uint64_t bytes) noexcept {
    void* block = ::mmap(nullptr, size_t(bytes), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return block == MAP_FAILED ? nullptr : block;
}

void unmapOwnBlock(void* block, uint64_t bytes) noexcept { (void)::munmap(block, size_t(bytes)); }

namespace {

struct SystemHeapTuning {
    SystemHeapTuning() noexcept {
#if defined(__GLIBC__)
        mallopt(M_MMAP_THRESHOLD, 32 << 20);
        mallopt(M_TRIM_THRESHOLD, 64 << 20);
#if defined(MADV_HUGEPAGE)
        mallopt(M_TOP_PAD, 32 << 20);
        // What the heap holds already stays as it is; from its top on, every
        // step it grows is advised.
        __atomic_store_n(&Detail::g_hugePageAdvisedEnd, Detail::heapTop(), __ATOMIC_RELAXED);
#endif
#endif
    }
};
__attribute__((init_priority(102))) SystemHeapTuning g_systemHeapTuning;

} // namespace
} // namespace Norix::Platform
