#pragma once
// The error of the C/C++ code tools: an optional 0-based line and a message.

#include <cstdint>

#include "NorixLib/base/Export.h"
#include "NorixLib/base/Optional.h"
#include "NorixLib/string/String.h"

namespace Norix {

struct NORIX_API ParseError {
    Optional<int32_t> line;
    String message;

    /// "line N: message" when there is a line, else the message alone.
    String toString() const;
};

} // namespace Norix
