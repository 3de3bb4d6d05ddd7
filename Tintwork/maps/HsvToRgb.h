#pragma once
// Hue (degrees, wrapping), saturation and value to red, green and blue.

#include "NorixLib/geometry/Color.h"
#include "Tintwork/Export.h"

namespace Norix {

/// The fourth lane is 0. Saturation 0 gives (V, V, V).
TINTWORK_API Rgb hsvToRgb(float hue, float saturation, float value);

} // namespace Norix
