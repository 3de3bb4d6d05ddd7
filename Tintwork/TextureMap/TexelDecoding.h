#pragma once
// One stored pixel of a level read as r, g, b, a floats with a requested
// gamma: integer components scaled into 0..1, exponent formats decoded,
// mono formats spread over r, g and b; colours re-gammaed (sign kept) when
// the requested gamma differs from the texture's. 8-bit pixels asked for
// with gamma 2.2 from a texture of gamma 1 go through a 256-entry table.

#include <cstdint>

#include "NorixLib/geometry/Color.h"
#include "NorixLibImage/Image.h"
#include "Tintwork/Export.h"
#include "Tintwork/maps/MapEvaluator.h"

namespace Norix {

/// The stored gamma of a texture and its reciprocal.
struct TexelGamma {
    float gamma = 1.0f;
    float inverseGamma = 1.0f;
};

/// REQUIRES: `pixel` holds one pixel of `format` (1-14).
TINTWORK_API RgbAlpha decodeTexel(const uint8_t* pixel, Image::PixelFormat format, float requestedGamma,
                                  const TexelGamma& stored);

/// Entry i = (i / 255)^2.2 to six significant digits.
TINTWORK_API const float* gammaLut22();

} // namespace Norix
