#pragma once
// IEEE 754 half precision to float, exactly (through double).

#include <cmath>
#include <cstdint>
#include <limits>

namespace Norix {

inline float halfToFloat(uint16_t h) {
    const bool negative = (h & 0x8000u) != 0;
    const int exponent = (h >> 10) & 0x1f;
    const int mantissa = h & 0x3ff;
    double value;
    if (exponent == 0) {
        value = std::ldexp(double(mantissa), -24);  // zero or subnormal
    } else if (exponent == 31) {
        value = mantissa == 0 ? std::numeric_limits<double>::infinity() : std::numeric_limits<double>::quiet_NaN();
    } else {
        value = std::ldexp(double(mantissa | 0x400), exponent - 25);
    }
    return float(negative ? -value : value);
}

} // namespace Norix
