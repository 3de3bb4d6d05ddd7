#pragma once
// Opening files as C streams by UTF-8 path; directories are refused, so a
// stream never holds one.

#include <cstdint>
#include <cstdio>
#include <string>

#include "NorixLib/base/Export.h"

namespace Norix::Platform {

/// The open stream, or null (directories included) with errno set.
NORIX_API std::FILE* openFile(const std::string& path, const char* mode);
/// 64-bit seek and tell; false / -1 on failure.
NORIX_API bool seekFile(std::FILE* file, int64_t offset, int whence);
NORIX_API int64_t tellFile(std::FILE* file);

} // namespace Norix::Platform
