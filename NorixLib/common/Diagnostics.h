#pragma once
// Process diagnostics used in error reports: stack traces, address
// descriptions, memory reports, the process id and critical messages.

#include <cstdint>
#include <string_view>

#include "NorixLib/base/Expected.h"
#include "NorixLib/base/Export.h"
#include "NorixLib/base/Optional.h"
#include "NorixLib/base/Stack.h"
#include "NorixLib/string/String.h"

namespace Norix {

/// Code addresses of the calling thread: `wanted` frames after skipping
/// `skip` frames and this function's own.
NORIX_API Stack<void*> getStackTrace(int32_t wanted, int32_t skip);

/// The module that holds a code address and the symbol found for it.
struct ImageSymbol {
    struct Symbol {
        String name; ///< readable, without its argument list
        uintptr_t address = 0;
    };
    String moduleName; ///< the module file's base name
    uintptr_t moduleBase = 0;
    Optional<Symbol> symbol;
};

/// Empty when no loaded module holds the address.
NORIX_API Optional<ImageSymbol> getImageSymbol(void* address);

/// "[0x" and sixteen digits "]", then " module" and ": symbol" as far as
/// they are found, and " (+0x..)" when the address lies past the symbol's
/// start (or the module's base without a symbol).
NORIX_API String getFormattedAddressDescription(void* address);

/// Multi-line report of the memory used by this process and by the system.
NORIX_API String getFormattedMemoryStatistics(StringView applicationName);

NORIX_API uint32_t getThisProcessPid() noexcept;

/// Headless stand-in for a critical message box: writes caption and text to
/// standard error.
NORIX_API void showCriticalErrorMessage(const char16_t* caption, const char16_t* text);

namespace Detail {
/// Cuts a trailing balanced "(...)" argument list; unbalanced names stay whole.
/// Allocation-free: the crash report uses it too.
NORIX_API std::string_view cutArgumentList(std::string_view name);
/// Whether a crash handler is installed, for the layers below the one that
/// installs it (platform/CrashHandler.h): the installation notes it here.
NORIX_API void noteCrashHandlerInstalled() noexcept;
NORIX_API bool crashHandlerInstalled() noexcept;
/// The operating-system description of the system information layer
/// (platform/SystemInformation.h, getOsInfoString), for the assertion report
/// below it: that layer hands it in at load. Null until then.
using OsInfoProvider = Expected<String, String> (*)();
NORIX_API void setOsInfoProvider(OsInfoProvider provider) noexcept;
NORIX_API OsInfoProvider osInfoProvider() noexcept;
} // namespace Detail

} // namespace Norix
