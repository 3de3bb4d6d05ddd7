#pragma once
// Library-internal: which loaded module holds an address (dladdr).

#include <cstdint>

#include "NorixLib/base/Optional.h"

namespace Norix::Platform {

struct ModuleInfo {
    const void* base = nullptr;     ///< load address of the module
    const char* path = nullptr;     ///< file of the module, as the loader knows it
    const char* symbol = nullptr;   ///< nearest symbol below the address, may be null
    const void* symbolAddress = nullptr;
};

/// The module containing `address`; empty when no loaded module holds it.
Optional<ModuleInfo> moduleOfAddress(const void* address) noexcept;

} // namespace Norix::Platform
