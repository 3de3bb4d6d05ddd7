#pragma once
// The colour-matching table of the spectral sampling (internal).

#include <cstdint>

namespace Norix::Spectral::Detail {

inline constexpr int32_t kColorMatchingRowCount = 95;
extern const float kColorMatchingRows[kColorMatchingRowCount][4];

} // namespace Norix::Spectral::Detail
