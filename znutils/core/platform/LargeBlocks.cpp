#include "znutils/core/platform/LargeBlocks.h"

#include <cstdint>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

namespace ZnUtils::Platform {

namespace {
/// The size of a large page on the platforms we build for (x86-64, and
/// arm64 with 4 KiB pages); a mapping aligned to it can be backed by them.
constexpr uintptr_t kLargePage = uintptr_t(2) << 20;

uintptr_t roundUp(uintptr_t v) { return (v + kLargePage - 1) & ~(kLargePage - 1); }
} // namespace

void *mapLargeBlock(size_t bytes) noexcept {
  if (bytes == 0 || bytes > SIZE_MAX - 2 * kLargePage)
    return nullptr;
  const size_t size = roundUp(bytes);
  // The system usually places a mapping of whole large pages on a large
  // page boundary; otherwise one large page more is mapped and the
  // unaligned ends are cut off.
  void *raw = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED)
    return nullptr;
  uintptr_t aligned = reinterpret_cast<uintptr_t>(raw);
  if (aligned != roundUp(aligned)) {
    (void)munmap(raw, size);
    raw = mmap(nullptr, size + kLargePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
      return nullptr;
    const uintptr_t start = reinterpret_cast<uintptr_t>(raw);
    aligned = roundUp(start);
    if (aligned > start)
      (void)munmap(raw, aligned - start);
    const uintptr_t tail = start + size + kLargePage - (aligned + size);
    if (tail > 0)
      (void)munmap(reinterpret_cast<void *>(aligned + size), tail);
  }
#ifdef MADV_HUGEPAGE
  (void)madvise(reinterpret_cast<void *>(aligned), size, MADV_HUGEPAGE);
#endif
  return reinterpret_cast<void *>(aligned);
}

void unmapLargeBlock(void *block, size_t bytes) noexcept {
  if (block)
    (void)munmap(block, roundUp(bytes));
}

void discardBlockPages(void *begin, size_t bytes) noexcept {
  const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
  const uintptr_t start = reinterpret_cast<uintptr_t>(begin);
  const uintptr_t first = (start + page - 1) & ~(page - 1);
  const uintptr_t end = (start + bytes) & ~(page - 1);
  if (begin && bytes && end > first)
    (void)madvise(reinterpret_cast<void *>(first), end - first, MADV_DONTNEED);
}

void keepFreedHeapMemory() noexcept {
#ifdef M_TRIM_THRESHOLD
  (void)mallopt(M_MMAP_THRESHOLD, 32 << 20);
  (void)mallopt(M_TRIM_THRESHOLD, 64 << 20);
#endif
}

} // namespace ZnUtils::Platform
