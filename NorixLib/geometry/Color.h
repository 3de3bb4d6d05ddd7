#pragma once
// Colour values of three floats with a spare fourth lane, the layout of a
// four-lane vector: CIE XYZ, linear sRGB and HSV (hue in degrees).

#include <cstdint>

namespace Norix {

/// Linear or display colour in floats; the fourth lane carries an opacity
/// where one is needed.
struct Rgb {
    float r = 0, g = 0, b = 0, w = 0;
    bool operator==(const Rgb&) const = default;
};

struct RgbBytes {
    uint8_t r = 0, g = 0, b = 0;
    bool operator==(const RgbBytes&) const = default;
};

struct XYZ {
    float x = 0, y = 0, z = 0, w = 0;
    bool operator==(const XYZ&) const = default;
};

/// Hue in degrees (not wrapped), saturation, value.
struct Hsv {
    float h = 0, s = 0, v = 0, w = 0;
    bool operator==(const Hsv&) const = default;
};

} // namespace Norix
