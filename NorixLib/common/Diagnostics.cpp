#include "NorixLib/common/Diagnostics.h"

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "NorixLib/base/platform/ModuleInfo.h"
#include "NorixLib/base/platform/ProcessPlatform.h"
#include "NorixLib/string/StringUtils.h"

namespace Norix {
namespace {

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

namespace {

/// Cuts a final balanced "(...)" argument list; unbalanced names stay whole.
std::string_view withoutArgumentList(std::string_view name) {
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

} // namespace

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
        const std::string_view name =
            withoutArgumentList(status == 0 && demangled != nullptr ? demangled : module->symbol);
        ImageSymbol::Symbol symbol;
        symbol.name = String::fromUtf8(name.data(), int(name.size()), '?');
        symbol.address = reinterpret_cast<uintptr_t>(module->symbolAddress);
        std::free(demangled);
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
    if (reference < at) {
        text << u" (+" << Str::toHexadecimal(at - reference, true) << u")";
    }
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

} // namespace Norix
