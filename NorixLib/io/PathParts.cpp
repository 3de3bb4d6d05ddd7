/*
 * Passes each call on to the path's own member. The returned views point into the path given, so
 * it must outlive them and stay unchanged.
 */
#include "NorixLib/io/PathParts.h"

namespace Norix::Io {

StringView fileNameOf(const Path& path, bool withoutExtension) {
    return path.fileName(withoutExtension ? Flags<Path::SplitFlag>(Path::SplitFlag::RemoveExtension)
                                          : Flags<Path::SplitFlag>());
}

StringView extensionOf(const Path& path) { return path.extension(); }

Path parentDirectoryOf(const Path& path) { return path.parentDirectory(); }

std::weak_ordering comparePaths(const Path& a, const Path& b) { return a <=> b; }

} // namespace Norix::Io
