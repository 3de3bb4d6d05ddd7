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
/// One read of up to n bytes from the stream's descriptor, past its C
/// buffer (callers that read this way never use it): the count, 0 at the
/// end, -1 on failure. Interrupted reads are retried; a short count is not
/// the end.
NORIX_API int64_t readFileSome(std::FILE* file, void* dst, int64_t n);
/// Moves the descriptor's position to `offset` from the start, past the C
/// stream (whose own seeks may read ahead and leave it elsewhere), for
/// readers through readFileSome; false on failure.
NORIX_API bool seekFileDescriptor(std::FILE* file, int64_t offset);

} // namespace Norix::Platform
