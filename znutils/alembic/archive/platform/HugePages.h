#pragma once
// Memory advice for large sample buffers.

#include <cstddef>

namespace ZnAbc::detail {

/// Asks the system to back [p, p + size) with huge pages; advice only, a
/// refusal is harmless.
void adviseHugePages(void *p, size_t size) noexcept;

}  // namespace ZnAbc::detail
