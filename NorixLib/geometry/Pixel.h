#pragma once
// Integer 2D position or size (x = width, y = height).

#include <cstdint>

namespace Norix {

struct Pixel {
    int32_t x = 0;
    int32_t y = 0;
    bool operator==(const Pixel&) const = default;
};

} // namespace Norix
