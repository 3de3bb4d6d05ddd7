/*
 * Hands the range to madvise and drops the result, refusals included.
 */
#include "znutils/alembic/archive/platform/HugePages.h"

#include <sys/mman.h>

namespace ZnAbc::detail {

void adviseHugePages(void *p, size_t size) noexcept { madvise(p, size, MADV_HUGEPAGE); }

}  // namespace ZnAbc::detail
