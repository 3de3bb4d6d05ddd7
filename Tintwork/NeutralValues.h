#pragma once
// The neutral "no value" answers of the shading interfaces.

#include <bit>
#include <cstdint>
#include <limits>

namespace Norix {

/// The quiet NaN with the bit pattern 0x7FC00001.
inline float neutralFloat() { return std::bit_cast<float>(uint32_t(0x7FC00001u)); }

/// The pixel size that stands for none.
inline constexpr int32_t kNeutralPixelSize = std::numeric_limits<int32_t>::min();

} // namespace Norix
