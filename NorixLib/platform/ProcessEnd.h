#pragma once
// Ending this process on purpose.

#include <cstdint>

#include "NorixLib/base/Export.h"

namespace Norix {

enum class Terminate : int32_t {
    /// exit(1): exit handlers run.
    Exit = 0,
    /// At once with exit status 3; nothing more runs.
    Kill = 1,
    /// abort(): reaches the crash handler.
    Crash = 2,
};

/// Silences assertions first, so no dialog or report of theirs can appear
/// on the way out. Does not return.
[[noreturn]] NORIX_API void terminateProcess(Terminate how);

} // namespace Norix
