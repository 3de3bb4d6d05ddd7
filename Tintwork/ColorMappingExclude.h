#pragma once
// The kinds of colour-mapping operator whose inverse an un-mapping leaves
// out, as bits of Flags<ColorMappingExclude>.

#include <cstdint>

namespace Norix {

enum class ColorMappingExclude : uint32_t {
    Exposure = 0x1,
    WhiteBalance = 0x2,
    GreenMagentaTint = 0x4,
    Saturation = 0x8,
    HighlightCompression = 0x10,
    Filmic = 0x20,
    Contrast = 0x40,
    Lut = 0x80,
    Tint = 0x100,
    SrgbConversion = 0x200,
    Curves = 0x400,
    AdvancedFilmic = 0x800,
    ToneCurve = 0x1000,
    AcesOt = 0x2000,
};

} // namespace Norix
