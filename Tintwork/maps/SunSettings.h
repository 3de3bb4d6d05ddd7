#pragma once
// The sun as the host describes it, as plain values: the properties its
// photometry and sampler read (colour mode, direction, up, colour and size
// multipliers, turbidity, altitude, the legacy switch), with their defaults.

#include <cstdint>

#include "NorixLib/geometry/Color.h"
#include "NorixLib/geometry/Vector3.h"

namespace Norix::Irrin {

struct SunSettings {
    /// Item names "constantWhite", "realistic", "realisticTextured".
    enum class ColorMode : int32_t { ConstantWhite = 0, Realistic = 1, RealisticTextured = 2 };

    ColorMode colorMode = ColorMode::Realistic;
    Dir dirToSun{0.0f, 0.0f, 1.0f};
    Dir dirUp{0.0f, 0.0f, 1.0f};
    Rgb colorMultiplier{1.0f, 1.0f, 1.0f, 0.0f};
    float sizeMultiplier = 1.0f;  ///< 0.1 to 64
    float turbidity = 1.89f;      ///< 1.37 to 10
    float altitude = 0.0f;        ///< metres, 0 to 15000
    bool legacyColor = false;
};

} // namespace Norix::Irrin
