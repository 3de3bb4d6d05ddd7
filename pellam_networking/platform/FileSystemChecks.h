#pragma once
// File-system questions asked before a file named from the wire is made:
// whether a path, with the links of its existing part resolved, still lies
// inside a folder, and how many bytes the file system holding a path has
// free. The part of a path that does not exist yet is taken as it is;
// callers check it lexically first.

#include <cstdint>

namespace Pellam::Platform {

bool resolvesInside(const char *folder, const char *path);
/// Bytes free to an unprivileged writer on the file system of the nearest
/// existing folder of path; false when that cannot be asked.
bool availableBytes(const char *path, uint64_t &bytes);

} // namespace Pellam::Platform
