/*
 * Thin helpers over the registry, the clocks, the C library and the loader. moduleFilePathText and
 * getModuleBaseAddress both look up an address with moduleOfAddress, and the former turns to
 * executableFilePathText for the main program. isAprilsFoolsDay feeds the current time to
 * isAprilsFoolsDayAt and keeps the first answer as the only state here.
 */
#include "NorixLib/platform/SystemHelpers.h"

#include <cstdlib>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <cstring>
#include <limits.h>
#include <unistd.h>

#include "NorixLib/base/platform/ModuleInfo.h"
#include "NorixLib/base/platform/TimeClock.h"
#include "NorixLib/platform/Registry.h"

namespace Norix {

const char16_t* const kConfigurationKey = u"HKEY_LOCAL_MACHINE/SOFTWARE/IrrinRenderer";

Optional<int> readConfigurationInt(const String& name) {
    return WinApi::Registry::getIntValue(String(kConfigurationKey), name);
}

Optional<String> readConfigurationString(const String& name) {
    return WinApi::Registry::getStringValue(String(kConfigurationKey), name);
}

// The division drops the started millisecond: 1999999 ns gives 1.
int64_t clockInMilliseconds() noexcept { return Platform::monotonicNanoseconds() / 1'000'000; }

// Does nothing where the C library is not glibc.
void releaseFreeHeapMemory() noexcept {
#if defined(__GLIBC__)
    ::malloc_trim(0);
#endif
}

std::tm convertToLocalCalendarTime(int64_t seconds) noexcept {
    std::tm result{};
    const std::time_t time = std::time_t(seconds);
    ::localtime_r(&time, &result);
    return result;
}

std::tm convertToUtcCalendarTime(int64_t seconds) noexcept {
    std::tm result{};
    const std::time_t time = std::time_t(seconds);
    ::gmtime_r(&time, &result);
    return result;
}

String Detail::executableFilePathText() {
    char buffer[PATH_MAX];
    // readlink writes no terminator, so the length `n` is passed on with the buffer.
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) {
        return String();
    }
    return String::fromUtf8(buffer, int(n), '?');
}

String Detail::moduleFilePathText(const void* address) {
    const Optional<Platform::ModuleInfo> module = Platform::moduleOfAddress(address);
    if (!module.hasValue() || module->path == nullptr) {
        return String();
    }
    // The main program is known to the loader by an empty name.
    if (module->path[0] == '\0') {
        return executableFilePathText();
    }
    char resolved[PATH_MAX];
    // When realpath fails, for instance because the file was removed after loading, the loader's
    // own path is used.
    const char* path = ::realpath(module->path, resolved) != nullptr ? resolved : module->path;
    return String::fromUtf8(path, '?');
}

const void* getModuleBaseAddress(const void* address) noexcept {
    const Optional<Platform::ModuleInfo> module = Platform::moduleOfAddress(address);
    return module.hasValue() ? module->base : nullptr;
}

namespace Detail {

bool isAprilsFoolsDayAt(int64_t secondsSince1970) {
    const char* forced = std::getenv("NorixAprilFools");
    // Any other value does not switch the day off; the date still decides.
    if (forced != nullptr && std::strcmp(forced, "1") == 0) {
        return true;
    }
    const std::tm date = convertToUtcCalendarTime(secondsSince1970);
    // tm_mon counts from 0, so 3 is April, while tm_mday counts from 1.
    return date.tm_mon == 3 && date.tm_mday == 1;
}

void throwUnexpected(std::exception_ptr exception) { std::rethrow_exception(exception); }

} // namespace Detail

bool isAprilsFoolsDay() {
    // A process that runs past midnight keeps its first answer.
    static const bool fools = Detail::isAprilsFoolsDayAt(int64_t(std::time(nullptr)));
    return fools;
}

} // namespace Norix
