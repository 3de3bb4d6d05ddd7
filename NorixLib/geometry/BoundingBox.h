#pragma once
// Axis-aligned box: the minimum corner, then the maximum corner.

namespace Norix {

template <class T>
struct BoundingBox {
    T min;
    T max;
};

} // namespace Norix
