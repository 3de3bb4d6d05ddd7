/*
 * Turns raw code addresses into readable text for stack traces and reports. A trace is captured as
 * bare return addresses; each can then be formatted on its own, which looks up the loaded module
 * and nearest symbol through the dynamic loader. No state is shared between these steps, apart
 * from the process id cached on first use.
 */
#include "NorixLib/platform/ModuleInfo.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "NorixLib/common/Diagnostics.h"
#include "NorixLib/string/StringUtils.h"

namespace Norix {

namespace Platform {

Optional<ModuleInfo> moduleOfAddress(const void* address) noexcept {
    Dl_info info{};
    if (address == nullptr || dladdr(address, &info) == 0 || info.dli_fbase == nullptr) {
        return NONE;
    }
    ModuleInfo module;
    module.base = info.dli_fbase;
    module.path = info.dli_fname;
    module.symbol = info.dli_sname;
    module.symbolAddress = info.dli_saddr;
    return module;
}

} // namespace Platform

Stack<void*> getStackTrace(int32_t wanted, int32_t skip) {
    Stack<void*> frames;
    // The sum is taken in 64 bits so large arguments cannot overflow. A request beyond the buffer
    // gives an empty trace, not a shortened one.
    if (wanted <= 0 || skip < 0 || int64_t(wanted) + skip + 1 > 256) {
        return frames;
    }
    void* captured[256];
    const int count = backtrace(captured, wanted + skip + 1);
    // Frame 0 is this function itself. With wanted 10 and skip 2, 13 frames are captured and 3 to
    // 12 are kept.
    for (int i = skip + 1; i < count; ++i) {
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
    // A C name such as main does not demangle; status is then non-zero and the raw symbol is
    // printed.
    char* demangled = abi::__cxa_demangle(module->symbol, nullptr, nullptr, &status);
    text << u' ' << String::fromUtf8(slash != nullptr ? slash + 1 : path, '?') << u'!'
         << String::fromUtf8(status == 0 && demangled != nullptr ? demangled : module->symbol, '?') << u" (+"
         << Str::toHexadecimal(uintptr_t(address) - uintptr_t(module->symbolAddress), true) << u")";
    std::free(demangled);
    return text;
}

uint32_t getThisProcessPid() noexcept {
    static const uint32_t pid = static_cast<uint32_t>(getpid());
    return pid;
}

} // namespace Norix
