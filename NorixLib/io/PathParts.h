#pragma once
// The parts of an Io::Path that the general utilities read: file name,
// extension, parent directory, and the case-insensitive path order. These
// belong to Io::Path itself once the files layer gives it its full interface.

#include <compare>

#include "NorixLib/base/Export.h"
#include "NorixLib/io/Path.h"
#include "NorixLib/string/StringView.h"

namespace Norix::Io {

/// The last component; without its extension (cut at the last "." unless
/// that dot starts the name) when `withoutExtension`.
NORIX_API StringView fileNameOf(const Path& path, bool withoutExtension = false);
/// The text after that last ".", empty when there is none.
NORIX_API StringView extensionOf(const Path& path);
/// The path without its last component ("" for a bare name).
NORIX_API Path parentDirectoryOf(const Path& path);
/// Three-way comparison ignoring case: the sort order of paths.
NORIX_API std::weak_ordering comparePaths(const Path& a, const Path& b);

} // namespace Norix::Io
