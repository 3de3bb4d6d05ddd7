// How the system heap under norixMalloc gives memory back, set at load with
// the allocator's reserve (priority 102).
//
// glibc hands the top of its heap back to the system as soon as 128 KiB lie
// free there, so a tree of small blocks that is freed and built again (a
// value read once per frame) faults every page in anew each time. The heap
// keeps up to 64 MiB free at its top instead and serves blocks below 32 MiB
// itself: the bounds glibc's own adaptive thresholds grow to. Nothing where
// the C library offers no such setting.

#include <cstdlib>  // defines __GLIBC__ on glibc
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace Norix::Platform {
namespace {

struct SystemHeapTuning {
    SystemHeapTuning() noexcept {
#if defined(__GLIBC__)
        mallopt(M_MMAP_THRESHOLD, 32 << 20);
        mallopt(M_TRIM_THRESHOLD, 64 << 20);
#endif
    }
};
__attribute__((init_priority(102))) SystemHeapTuning g_systemHeapTuning;

} // namespace
} // namespace Norix::Platform
