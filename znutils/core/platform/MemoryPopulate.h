#pragma once
// Mapping in memory ahead of its first write, so that the thread that
// writes it does not stop for a page fault on every page.

#include <cstddef>

namespace ZnUtils::Platform {

/// Maps in the pages that lie wholly inside [storage, storage + bytes) as a
/// write would, without changing what they hold. Only advice: where the
/// system offers no such request nothing happens.
void populateForWriting(void *storage, size_t bytes) noexcept;

} // namespace ZnUtils::Platform
