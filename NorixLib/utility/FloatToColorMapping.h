#pragma once
// A mapping of floats to colours: a value, scaled and shaped by the curve,
// picks a colour of the gradient.

#include "NorixLib/utility/ColorGradient.h"
#include "NorixLib/utility/Curve.h"

namespace Norix {

struct FloatToColorMapping {
    ColorGradient colorGradient;
    Curve curve;
    float scale = 1.0f;
};

} // namespace Norix
