#pragma once
// Decoder of the three-character groups that compressed lists of the scene
// text use for 16-bit values: d(c0) + 41 d(c1) + 1681 d(c2) modulo 65536,
// with 'A'-'Z' 0-25, '0'-'9' 26-35, 'a'-'z' 36-61, anything else 0.

#include <cstdint>

#include "znutils/core/ErrorCode.h"

namespace ZnUtils {

/// Writes length / 3 values; errors (nothing written): -2 when length is not
/// a multiple of 3, -1 when capacityBytes is below two bytes per group.
void str2hex(ErrorCode &result, const char *text, int32_t length, uint16_t *values,
             int32_t capacityBytes);

} // namespace ZnUtils
