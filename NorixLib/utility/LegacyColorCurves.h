#pragma once
// The colour curves of older files: one curve and one enabled flag per
// channel (red, green, blue, all).

#include <cstdint>

#include "NorixLib/base/StaticArray.h"
#include "NorixLib/utility/Curve.h"

namespace Norix {

enum class ColorCurveChannel : int32_t { Red = 0, Green = 1, Blue = 2, All = 3 };

struct LegacyColorCurves {
    StaticArray<Curve, 4> curves;
    StaticArray<bool, 4> enabledCurves{false, false, false, false};
};

} // namespace Norix
