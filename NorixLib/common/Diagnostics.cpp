#include "NorixLib/common/Diagnostics.h"

#include <cxxabi.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "NorixLib/base/platform/ModuleInfo.h"
#include "NorixLib/base/platform/ProcessPlatform.h"
#include "NorixLib/string/StringUtils.h"

namespace Norix {
namespace {

std::atomic<bool> g_crashHandlerInstalled{false};

void addMemoryLine(String& report, StringView label, const std::optional<uint64_t>& bytes) {
    report << label << u": ";
    if (bytes) {
        report << Str::getFormattedMemorySize(*bytes);
    } else {
        report << u"unknown";
    }
    report << u'\n';
}

} // namespace

Stack<void*> getStackTrace(int32_t wanted, int32_t skip) {
    Stack<void*> frames;
    if (wanted <= 0 || skip < 0 || int64_t(wanted) + skip + 1 > 256) {
        return frames;
    }
    // captured[0] is this function's own frame.
    void* captured[256];
    const int32_t count = Platform::captureStackTrace(captured, wanted + skip + 1);
    for (int32_t i = skip + 1; i < count; ++i) {
        frames.add(captured[i]);
    }
    return frames;
}

String getFormattedAddressDescription(void* address) {
    String text(u"[");
    text << Str::toHexadecimal(reinterpret_cast<uintptr_t>(address), true) << u"]";
    const Optional<Platform::ModuleInfo> module = Platform::moduleOfAddress(address);
    if (!module || module->symbol == nullptr) {
        return text;
    }
    const char* path = module->path != nullptr ? module->path : "";
    const char* slash = std::strrchr(path, '/');
    int status = 0;
    char* demangled = abi::__cxa_demangle(module->symbol, nullptr, nullptr, &status);
    text << u' ' << String::fromUtf8(slash != nullptr ? slash + 1 : path, '?') << u'!'
         << String::fromUtf8(status == 0 && demangled != nullptr ? demangled : module->symbol, '?') << u" (+"
         << Str::toHexadecimal(uintptr_t(address) - uintptr_t(module->symbolAddress), true) << u")";
    std::free(demangled);
    return text;
}

String getFormattedMemoryStatistics(StringView applicationName) {
    const Platform::MemoryFigures figures = Platform::memoryFigures();
    std::optional<uint64_t> used;
    if (figures.systemTotal && figures.systemAvailable && *figures.systemTotal >= *figures.systemAvailable) {
        used = *figures.systemTotal - *figures.systemAvailable;
    }
    String report;
    addMemoryLine(report, String(u"Memory used by ") << applicationName, figures.processResident);
    addMemoryLine(report, String(u"Peak memory used by ") << applicationName, figures.processPeak);
    addMemoryLine(report, u"Memory used by all applications", used);
    addMemoryLine(report, u"Installed memory", figures.systemTotal);
    addMemoryLine(report, u"Memory provided by the system", figures.systemAvailable);
    return report;
}

uint32_t getThisProcessPid() noexcept {
    return Platform::currentProcessId();
}

void showCriticalErrorMessage(const char16_t* caption, const char16_t* text) {
    // Headless: no message box; the text goes to standard error. Narrow
    // conversion without the allocator, which may be what failed.
    auto write = [](const char16_t* units) {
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
} // namespace Detail

} // namespace Norix
