#pragma once
// Unpredictable numbers from the kernel for connection and session ids.

#include <cstdint>

namespace Farmlink::Platform {

uint64_t secureRandom64();

} // namespace Farmlink::Platform
