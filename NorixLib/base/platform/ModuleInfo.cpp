/*
 * Asks the dynamic loader through dladdr which module covers an address; a null address, a failed
 * lookup or a missing load base gives an empty result.
 */
#include "NorixLib/base/platform/ModuleInfo.h"

#include <dlfcn.h>

namespace Norix::Platform {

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

} // namespace Norix::Platform
