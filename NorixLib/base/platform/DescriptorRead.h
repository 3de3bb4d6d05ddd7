#pragma once
// Reading an open file descriptor to its end.

#include <string>

#include "NorixLib/base/Export.h"

namespace Norix::Platform {

/// Appends everything read from `fd` until its end to `out`, reading again
/// when a read is interrupted. Returns 0, or the errno of the read that
/// failed (what was read before it stays in `out`).
NORIX_API int readToEnd(int fd, std::string& out);

} // namespace Norix::Platform
