#pragma once
// Forwarders to the members of Io::Path, for the callers written before the
// path class had them.

#include <compare>

#include "NorixLib/base/Export.h"
#include "NorixLib/io/Path.h"
#include "NorixLib/string/StringView.h"

namespace Norix::Io {

NORIX_API StringView fileNameOf(const Path& path, bool withoutExtension = false);
NORIX_API StringView extensionOf(const Path& path);
NORIX_API Path parentDirectoryOf(const Path& path);
/// The path order (Path::operator<=>).
NORIX_API std::weak_ordering comparePaths(const Path& a, const Path& b);

} // namespace Norix::Io
