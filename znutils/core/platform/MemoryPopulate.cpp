/*
 * Asks Linux to fault in a buffer's whole pages for writing with one call, so that partly covered
 * pages at its ends are left out.
 */
#include "znutils/core/platform/MemoryPopulate.h"

#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>

namespace ZnUtils::Platform {

void populateForWriting(void *storage, size_t bytes) noexcept {
#ifdef MADV_POPULATE_WRITE
  static const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE) > 0 ? sysconf(_SC_PAGESIZE) : 4096);
  const auto start = reinterpret_cast<uintptr_t>(storage);
  // With 4096-byte pages, 5000 to 13000 becomes 8192 to 12288.
  const uintptr_t first = (start + page - 1) & ~(page - 1);
  const uintptr_t end = (start + bytes) & ~(page - 1);
  if (end > first)
    (void)madvise(reinterpret_cast<void *>(first), end - first, MADV_POPULATE_WRITE);
#else
  (void)storage;
  (void)bytes;
#endif
}

} // namespace ZnUtils::Platform
