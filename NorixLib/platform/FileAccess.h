#pragma once
// Whole-file reading and writing and directory listing, in UTF-8 paths. The
// files layer builds its streams on the same calls; this is the part the
// general utilities need. Writing goes to a temporary file beside the target
// and is renamed over it, so a failed write never damages an existing file.

#include <optional>
#include <string>
#include <vector>

#include "NorixLib/base/Export.h"

namespace Norix::Platform {

/// The file's bytes, or the system's reason for failing.
struct FileBytes {
    std::optional<std::string> bytes;
    std::string error;
};

NORIX_API FileBytes readWholeFile(const std::string& path);
/// True when every byte was written and the file took its place.
NORIX_API bool writeFileReplacing(const std::string& path, const std::string& bytes);
/// Full paths of the regular files in the directory; none when it does not exist.
NORIX_API std::vector<std::string> listFiles(const std::string& directory);

} // namespace Norix::Platform
