#pragma once
// An integer image region from one pixel to another.

#include "NorixLib/geometry/Pixel.h"

namespace Norix {

struct Bucket {
    Pixel from;
    Pixel to;
    bool operator==(const Bucket&) const = default;
};

} // namespace Norix
