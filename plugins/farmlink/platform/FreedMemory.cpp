/*
 * Wraps glibc's malloc_trim; built against another C library, the call does nothing.
 */
#include "plugins/farmlink/platform/FreedMemory.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace Farmlink::Platform {

void returnFreedMemory() noexcept {
#if defined(__GLIBC__)
  ::malloc_trim(0);
#endif
}

} // namespace Farmlink::Platform
