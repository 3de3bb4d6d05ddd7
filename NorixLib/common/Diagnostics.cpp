/*
 * Collects facts about the running process and words them for error reports. Addresses from
 * getStackTrace can go to getFormattedAddressDescription, which has getImageSymbol find the module
 * and a readable symbol name, and leaves out what was not found. Memory figures travel as
 * optionals, so an unreadable one becomes an error text in its own line while the others still
 * print. Two atomics near the end let higher layers leave a crash-handler flag and a
 * system-description function for lower ones to read.
 */
#include "NorixLib/common/Diagnostics.h"

#include <cxxabi.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <climits>
#include <new>
#include <memory>

#include "NorixLib/base/platform/ModuleInfo.h"
#include "NorixLib/base/platform/ProcessPlatform.h"
#include "NorixLib/string/StringUtils.h"

namespace Norix {
namespace {

std::atomic<bool> g_crashHandlerInstalled{false};

/// The size (or "<ERROR: ...>" when it could not be read) and the line's text.
void addMemoryLine(String& report, StringView text, const std::optional<uint64_t>& bytes) {
    if (bytes) {
        report << Str::getFormattedMemorySize(*bytes);
    } else {
        report << Str::getFormattedMemorySize(Unexpected(String::fromUtf8(std::strerror(ENOENT), '?')));
    }
    report << text << u'\n';
}

} // namespace

Stack<void*> getStackTrace(int32_t wanted, int32_t skip) {
    Stack<void*> frames;
    if (wanted <= 0 || skip < 0) {
        return frames;
    }
    // captured[0] is this function's own frame. Up to wanted + skip + 1
    // frames are captured; a request deeper than the stack gives what exists.
    // The buffer is left untouched beyond the frames that exist; should it
    // not be had, the first 256 frames are captured.
    constexpr int32_t kOnStack = 256;
    // Added in 64 bits, since wanted = INT32_MAX with skip = 5 would overflow 32; the sum
    // 2147483653 is cut to 2147483646.
    int32_t capacity = int32_t(std::min<int64_t>(int64_t(wanted) + skip + 1, INT32_MAX - 1));
    void* local[kOnStack];
    std::unique_ptr<void*[]> large;
    void** captured = local;
    if (capacity > kOnStack) {
        large.reset(new (std::nothrow) void*[size_t(capacity)]);
        if (large) {
            captured = large.get();
        } else {
            capacity = kOnStack;
        }
    }
    const int32_t count = Platform::captureStackTrace(captured, capacity);
    // With wanted = 3 and skip = 1, five frames are asked for and indexes 2 to 4 are returned; a
    // stack of two frames or fewer gives an empty result.
    for (int32_t i = skip + 1; i < count; ++i) {
        frames.add(captured[i]);
    }
    return frames;
}

namespace Detail {

// Scans from the back so that the last group is the one cut: operator()() gives operator(), and
// run(void (*)(int)) gives run. A name such as f() const does not end in a bracket and stays
// whole. The result points into the storage of name.
std::string_view cutArgumentList(std::string_view name) {
    if (name.empty() || name.back() != ')') {
        return name;
    }
    int depth = 0;
    for (size_t i = name.size(); i-- > 0;) {
        if (name[i] == ')') {
            ++depth;
        } else if (name[i] == '(' && --depth == 0) {
            return name.substr(0, i);
        }
    }
    return name;
}

} // namespace Detail

Optional<ImageSymbol> getImageSymbol(void* address) {
    const Optional<Platform::ModuleInfo> module = Platform::moduleOfAddress(address);
    if (!module) {
        return NONE;
    }
    ImageSymbol image;
    const char* path = module->path != nullptr ? module->path : "";
    const char* slash = std::strrchr(path, '/');
    image.moduleName = String::fromUtf8(slash != nullptr ? slash + 1 : path, '?');
    image.moduleBase = reinterpret_cast<uintptr_t>(module->base);
    if (module->symbol != nullptr && module->symbol[0] != 0) {
        int status = 0;
        char* demangled = abi::__cxa_demangle(module->symbol, nullptr, nullptr, &status);
        // The view may point into the demangled buffer, so it is copied into symbol.name before
        // the free. A name that does not demangle is used raw.
        const std::string_view name =
            Detail::cutArgumentList(status == 0 && demangled != nullptr ? demangled : module->symbol);
        ImageSymbol::Symbol symbol;
        symbol.name = String::fromUtf8(name.data(), int(name.size()), '?');
        symbol.address = reinterpret_cast<uintptr_t>(module->symbolAddress);
        std::free(demangled);
        // A name that is nothing but one bracketed group is cut to empty; such a symbol is left
        // out.
        if (!symbol.name.isEmpty()) {
            image.symbol = std::move(symbol);
        }
    }
    return image;
}

String getFormattedAddressDescription(void* address) {
    const uintptr_t at = reinterpret_cast<uintptr_t>(address);
    String digits = Str::toHexadecimal(at, false);
    String text(u"[0x");
    for (int32_t i = digits.length(); i < 16; ++i) {
        text << u'0';
    }
    text << digits << u"]";
    const Optional<ImageSymbol> image = getImageSymbol(address);
    if (!image) {
        return text;
    }
    text << u' ' << image->moduleName;
    uintptr_t reference = image->moduleBase;
    if (image->symbol) {
        text << u": " << image->symbol->name;
        reference = image->symbol->address;
    }
    // The strict test drops a zero offset and keeps the unsigned subtraction from wrapping.
    // Address 0x1050 in a symbol at 0x1000 gives +0x50.
    if (reference < at) {
        text << u" (+" << Str::toHexadecimal(at - reference, true) << u")";
    }
    return text;
}

String getFormattedMemoryStatistics(StringView applicationName) {
    const Platform::MemoryFigures figures = Platform::memoryFigures();
    // Virtualized RAM is physical RAM and swap together.
    const auto sum = [](const std::optional<uint64_t>& a, const std::optional<uint64_t>& b) -> std::optional<uint64_t> {
        // Half a sum would look like a real total, so one missing part makes the whole missing.
        if (a && b) {
            return *a + *b;
        }
        return std::nullopt;
    };
    const std::optional<uint64_t> processVirtual = sum(figures.processAnonymous, figures.processSwapped);
    const std::optional<uint64_t> systemVirtual = sum(figures.systemTotal, figures.swapTotal);
    const std::optional<uint64_t> systemFree = sum(figures.systemAvailable, figures.swapFree);
    std::optional<uint64_t> systemUsed;
    if (systemVirtual && systemFree) {
        // The values are unsigned, so free above total must give 0 instead of wrapping. With 16 GB
        // RAM, 4 GB swap, 10 GB available and 4 GB swap free, 20 - 14 leaves 6 GB used.
        systemUsed = *systemVirtual > *systemFree ? *systemVirtual - *systemFree : 0;
    }
    String report;
    addMemoryLine(report, String(u" of virtualized* RAM used by ") << applicationName, processVirtual);
    addMemoryLine(report, u" of virtualized* RAM used by all running applications", systemUsed);
    addMemoryLine(report, u" of physical RAM installed on system", figures.systemTotal);
    addMemoryLine(report, u" of virtualized* RAM provided by OS", systemVirtual);
    report << u"\n* virtualized RAM means physical RAM + swap file on HDD/SSD\n";
    return report;
}

uint32_t getThisProcessPid() noexcept {
    return Platform::currentProcessId();
}

void showCriticalErrorMessage(const char16_t* caption, const char16_t* text) {
    // Headless: no message box; the text goes to standard error. Narrow
    // conversion without the allocator, which may be what failed.
    auto write = [](const char16_t* units) {
        // Works on UTF-16 units: each one from 0x80 up becomes a question mark, so a surrogate
        // pair prints as two. A null pointer prints nothing.
        for (; units != nullptr && *units != 0; ++units) {
            std::fputc(*units < 0x80 ? char(*units) : '?', stderr);
        }
    };
    write(caption);
    std::fputs(": ", stderr);
    write(text);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

namespace Detail {
void noteCrashHandlerInstalled() noexcept { g_crashHandlerInstalled.store(true, std::memory_order_release); }
bool crashHandlerInstalled() noexcept { return g_crashHandlerInstalled.load(std::memory_order_acquire); }

namespace {
std::atomic<OsInfoProvider> g_osInfoProvider{nullptr};
} // namespace

// Release here and acquire in the getter mean that a thread which sees the provider also sees what
// was written before it was set.
void setOsInfoProvider(OsInfoProvider provider) noexcept { g_osInfoProvider.store(provider, std::memory_order_release); }
OsInfoProvider osInfoProvider() noexcept { return g_osInfoProvider.load(std::memory_order_acquire); }
} // namespace Detail

} // namespace Norix
