#pragma once
// What the running process is: development environment, debugger, screen
// scale, and the numeric punctuation of the user's default locale.

#include <cstdint>

#include "NorixLib/base/Export.h"
#include "NorixLib/string/String.h"

namespace Norix {

/// The environment kind, worked out once per process: 0 normal, 1 expert,
/// 2 development. A registry value holds an access code: the development
/// code gives 2, the expert code 1, anything else (or nothing) 0. Where the
/// value lives and both codes are settings (see EnvironmentKindSettings).
NORIX_API bool isDevelopmentEnviro() noexcept;
NORIX_API bool isExpertOrDevelopmentEnviro() noexcept;

namespace Detail {

/// The build gives the key path, the value name and the codes (CMake:
/// NORIX_ENVIRONMENT_KIND_KEY, NORIX_ENVIRONMENT_KIND_VALUE,
/// NORIX_EXPERT_ACCESS_CODE, NORIX_DEVELOPMENT_ACCESS_CODE); the library
/// keeps the key path and the value name scrambled.
struct EnvironmentKindSettings {
    String keyPath;
    String valueName;
    int32_t expertCode = 0;
    int32_t developmentCode = 0;
};
NORIX_API EnvironmentKindSettings readEnvironmentKindSettings();

/// The cached kind.
NORIX_API int32_t getEnvironmentKind() noexcept;
/// Works the kind out now, without the cache.
NORIX_API int32_t queryEnvironmentKind() noexcept;

} // namespace Detail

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
