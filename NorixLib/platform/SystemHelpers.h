#pragma once
// Small system helpers: configuration values of the registry, the monotonic
// clock in milliseconds, calendar conversions, the files and base addresses
// of loaded modules, and the date check. File names are UTF-8.

#include <cstdint>
#include <ctime>
#include <exception>
#include <type_traits>

#include "NorixLib/base/Export.h"
#include "NorixLib/base/Optional.h"
#include "NorixLib/base/StopException.h"
#include "NorixLib/string/String.h"

namespace Norix {

namespace Io {
class Path;
}

/// The configuration key the two readers use.
NORIX_API extern const char16_t* const kConfigurationKey;

/// A 32-bit value, or a text, of the configuration key; empty when the key
/// or the value is missing or of another type. Not cached.
NORIX_API Optional<int> readConfigurationInt(const String& name);
NORIX_API Optional<String> readConfigurationString(const String& name);

/// Milliseconds of the monotonic clock.
NORIX_API int64_t clockInMilliseconds() noexcept;

/// Hands the free pages of every heap arena back to the system (the heap
/// keeps large freed blocks for reuse; see base/platform/SystemHeap.cpp).
/// Walks every arena: for after a burst of large blocks, not per block.
NORIX_API void releaseFreeHeapMemory() noexcept;

/// The calendar time of seconds since 1970-01-01 UTC (zeroed first; a
/// conversion error is not reported).
NORIX_API std::tm convertToLocalCalendarTime(int64_t seconds) noexcept;
NORIX_API std::tm convertToUtcCalendarTime(int64_t seconds) noexcept;

/// The file of the running executable. Defined in io/ beside Io::Path
/// (io/ModulePaths.cpp); the layers below it use the text forms in Detail.
NORIX_API Io::Path getExecutableFilePath();
/// The file of the loaded module holding the address; empty when none does.
NORIX_API Io::Path getModuleFilePath(const void* address);
/// The load address of the module holding the address; null when none does.
NORIX_API const void* getModuleBaseAddress(const void* address) noexcept;

/// True when NorixAprilFools is "1", else when today (UTC) is the first of
/// April. Worked out once.
NORIX_API bool isAprilsFoolsDay();
namespace Detail {
/// The two files above as UTF-8 file names in a String.
NORIX_API String executableFilePathText();
NORIX_API String moduleFilePathText(const void* address);
/// The check itself, for a given UTC time.
NORIX_API bool isAprilsFoolsDayAt(int64_t secondsSince1970);
/// Rethrows the exception that the pointer holds.
[[noreturn]] NORIX_API void throwUnexpected(std::exception_ptr exception);
/// Any other arguments: a point that must not be reached. Stops with
/// "NORIX_STOP @ NorixLibMisc(60)". (A single text is the message form of
/// string/StringUtils.h.)
template <class... Args>
    requires(!(sizeof...(Args) == 1 && ((std::is_convertible_v<Args, std::exception_ptr> ||
                                          std::is_convertible_v<Args, const String&>) && ...)))
[[noreturn]] void throwUnexpected(Args&&...) {
    throwStopException("NorixLibMisc", 60);
}
} // namespace Detail

} // namespace Norix
