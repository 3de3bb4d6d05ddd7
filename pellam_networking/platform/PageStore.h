#pragma once
// Whole pages for records that take many of them and hold them a while (the
// block records of files being received). They are mapped in regions of
// 2 MiB, not taken from the heap, and a page given back goes back to the
// system at once: freed among blocks still in use, heap pages stay
// resident, and a server that received sparse files kept what their
// records had held.

#include <cstddef>

namespace Pellam::Platform {

constexpr size_t kStorePageBytes = 4096;

/// A page of kStorePageBytes, all zero; null when no memory can be mapped.
void *takeStorePage();
/// Gives pages taken with takeStorePage back; their memory is returned to
/// the system before this returns. Null entries are skipped.
void giveBackStorePages(void *const *pages, size_t count);
/// Pages taken and not given back, in the whole process.
size_t storePagesHeld();

} // namespace Pellam::Platform
