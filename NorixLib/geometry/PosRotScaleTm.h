#pragma once
// A transform by parts: position, Euler angles, scale and shear.

#include "NorixLib/geometry/Matrix33.h"
#include "NorixLib/geometry/Vector3.h"

namespace Norix {

/// Rotation angles about x, y and z.
struct EulerAngles {
    Dir angles;
};

struct PosRotScaleTm {
    Pos p;
    EulerAngles r;
    Dir sc{1.0f, 1.0f, 1.0f, 1.0f};
    Matrix33 sh;
};

} // namespace Norix
