#pragma once
// What the running process is: development environment, debugger, screen
// scale, and the numeric punctuation of the user's default locale.

#include "NorixLib/base/Export.h"
#include "NorixLib/string/String.h"

namespace Norix {

/// True when the environment kind is 2 (development). Worked out once: the
/// variable NORIX_ENVIRONMENT_KIND holds the kind; absent means 0.
NORIX_API bool isDevelopmentEnviro() noexcept;

/// True while a tracer (debugger) is attached to the process.
NORIX_API bool isDebuggerAttached() noexcept;

/// Logical pixels per inch / 96; 1 where there is no screen.
NORIX_API double getFontScale() noexcept;

/// Numeric punctuation of the user's default locale (the locale named by the
/// empty name; the classic locale when that one cannot be made). Cached.
NORIX_API char16_t decimalPointCharacter();
NORIX_API String digitsGroupingString();
NORIX_API char16_t thousandsSeparatorCharacter();

} // namespace Norix
