#pragma once
// A colour gradient of HSV control points, expected sorted by position.
// Between two points the hue goes the short way round the circle and is not
// wrapped back, so it may exceed 360.

#include "NorixLib/base/Export.h"
#include "NorixLib/base/Stack.h"
#include "NorixLib/geometry/Color.h"

namespace Norix {

class NORIX_API ColorGradient {
public:
    struct ControlPoint {
        Hsv color;
        float position = 0.0f;
        bool operator==(const ControlPoint&) const = default;
    };

    /// The first point's colour up to its position, the last one's from its
    /// position on, interpolated in between; all zeros without points.
    Hsv getColorAt(float position) const;

    Stack<ControlPoint> controlPoints;
};

} // namespace Norix
