#pragma once
// Whether a file whose size the system reports as 0 really is empty: files
// of /proc and /sys report 0 bytes and then read data (or fail to read, as
// /proc/self/mem does at its start). Paths are UTF-8. Nothing here throws.

#include <string>

namespace Norix::Tintwork::Platform {

/// True when the file opens (links followed, without blocking) and its
/// first read reports the end of the file.
bool readsAsEmpty(const std::string& path);

} // namespace Norix::Tintwork::Platform
