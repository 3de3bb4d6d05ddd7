#pragma once
// File-system questions asked before a file named from the wire is made:
// whether a path, with the links of its existing part resolved, still lies
// inside a folder. The part of a path that does not exist yet is taken as
// it is; callers check it lexically first.

namespace Pellam::Platform {

bool resolvesInside(const char *folder, const char *path);

} // namespace Pellam::Platform
