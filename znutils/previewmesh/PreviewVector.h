#pragma once
// The three-float position type of the preview code. `ZnUtils::Vector` is
// defined once, with the other plain value records of the utility layer.

#include "znutils/core/LargePageTable.h"
#include "znutils/core/VectorTypes.h"

namespace ZnUtils {
static_assert(sizeof(Vector) == 12, "vectors are three f32");
template <> inline constexpr bool kZeroBytesAreDefault<Vector> = true; // 0.0f is all zero bits
} // namespace ZnUtils
