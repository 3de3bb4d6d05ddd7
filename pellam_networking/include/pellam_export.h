#pragma once
// Export marker of the pellam_networking shared library. Everything else is
// hidden (the library is built with -fvisibility=hidden).

#if defined(PELLAM_BUILDING_LIBRARY)
#define PELLAM_API __attribute__((visibility("default")))
#else
#define PELLAM_API
#endif

#if defined(__GNUC__)
#define PELLAM_PRINTF(fmtIndex, argIndex) __attribute__((format(printf, fmtIndex, argIndex)))
#else
#define PELLAM_PRINTF(fmtIndex, argIndex)
#endif

#include <cstdint>

namespace Pellam {
/// Windows-sized thread id; kNoThread (all bits set) when none.
using DWORD = uint32_t;
constexpr DWORD kNoThread = 0xFFFFFFFFu;
} // namespace Pellam
