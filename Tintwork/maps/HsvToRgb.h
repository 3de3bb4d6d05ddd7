#pragma once
// Conversions between red, green and blue and hue (degrees), saturation and
// value, on the hexcone.

#include "NorixLib/geometry/Color.h"
#include "Tintwork/Export.h"

namespace Norix {

/// Hue (degrees, wrapping), saturation and value to red, green and blue.
/// The fourth lane is 0. Saturation 0 gives (V, V, V).
TINTWORK_API Rgb hsvToRgb(float hue, float saturation, float value);

/// Value max(r, g, b); saturation (max - min) / max (0 when max is 0); hue
/// in degrees in [0, 360) by the hexcone rule, 0 when max equals min. The
/// fourth lane is 0.
TINTWORK_API Hsv rgbToHsv(float red, float green, float blue);

} // namespace Norix
