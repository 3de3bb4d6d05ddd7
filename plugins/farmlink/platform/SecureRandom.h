#pragma once
// Unpredictable numbers from the kernel for connection and session ids.

#include <cstdint>

namespace Farmlink::Platform {

uint64_t secureRandom64();
inline uint32_t secureRandom32() { return static_cast<uint32_t>(secureRandom64()); }

} // namespace Farmlink::Platform
