#pragma once
// Half-precision to single-precision conversion: zero and subnormal halves
// become a zero of the same sign; exponent 31 gives infinity or NaN.

#include <cstdint>
#include <cstring>

namespace ZnUtils {

inline float halfToFloat(uint16_t h) {
  const uint32_t sign = uint32_t(h & 0x8000u) << 16;
  const uint32_t exponent = (h >> 10) & 0x1Fu;
  const uint32_t mantissa = h & 0x3FFu;
  uint32_t bits;
  if (exponent == 0)
    bits = sign;
  else if (exponent == 31)
    bits = sign | 0x7F800000u | mantissa << 13;
  else
    bits = sign | (exponent + 112) << 23 | mantissa << 13;
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

} // namespace ZnUtils
