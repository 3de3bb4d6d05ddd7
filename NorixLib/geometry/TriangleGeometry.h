#pragma once
// A triangle as one corner and the two edges leaving it.

#include "NorixLib/geometry/Vector3.h"

namespace Norix {

struct TriangleGeometry {
    Pos point;
    Dir dir1;
    Dir dir2;
};

} // namespace Norix
