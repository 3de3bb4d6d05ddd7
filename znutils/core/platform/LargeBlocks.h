#pragma once
// Memory for the big arrays of a conversion (the input file, its vertices
// and triangles, the cut's permutation): mapped straight from the system in
// whole large pages where the system offers them, so that filling a few
// hundred MiB takes a few hundred page faults instead of one every 4 KiB.

#include <cstddef>

namespace ZnUtils::Platform {

/// Blocks of at least this many bytes are worth a mapping of their own.
inline constexpr size_t kLargeBlockMin = size_t(2) << 20;

/// A fresh block of `bytes` bytes (more than 0) whose contents are
/// unspecified, aligned to the large page size, or null when memory runs
/// out. The large pages are only advice: the block is ordinary memory
/// where they are not available.
void *mapLargeBlock(size_t bytes) noexcept;
/// Gives back a block of mapLargeBlock with the size it was asked with;
/// null does nothing.
void unmapLargeBlock(void *block, size_t bytes) noexcept;
/// Gives the memory of the whole pages inside [begin, begin + bytes) of a
/// block of mapLargeBlock back to the system while the block stays mapped:
/// a reader drops the part of its input it has decoded. What those pages
/// held is lost (they read as zeros when touched again).
void discardBlockPages(void *begin, size_t bytes) noexcept;

/// Lets the C heap keep what is freed for the next allocations: blocks below
/// 32 MiB come from the heap and up to 64 MiB freed at its top stay mapped.
/// A conversion builds and deflates thousands of pieces of a few hundred KiB
/// each; with the heap's own thresholds every piece's memory went back to
/// the system and came back page fault by page fault. Process-wide: called
/// once by the program before any work.
void keepFreedHeapMemory() noexcept;

} // namespace ZnUtils::Platform
