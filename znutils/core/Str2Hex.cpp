/*
 * Turns each three-character group of text into one 16-bit value, after checking the length and
 * the output room, so that a refused call leaves the values untouched.
 */
#include "znutils/core/Str2Hex.h"

namespace ZnUtils {
namespace {

uint32_t digit(char c) {
  if (c >= 'A' && c <= 'Z') return static_cast<uint32_t>(c - 'A');
  if (c >= '0' && c <= '9') return static_cast<uint32_t>(c - '0') + 26;
  if (c >= 'a' && c <= 'z') return static_cast<uint32_t>(c - 'a') + 36;
  return 0;
}

} // namespace

void str2hex(ErrorCode &result, const char *text, int32_t length, uint16_t *values,
             int32_t capacityBytes) {
  result.release();
  // A text or a value array that is not there cannot be read or filled.
  if (length % 3 != 0 || (length > 0 && !text)) {
    result = ErrorCode("ZnUtils::str2hex", -2, "String length must be a multiple of 3");
    return;
  }
  const int64_t groups = length / 3;
  if (static_cast<int64_t>(capacityBytes) < groups * 2 || (groups > 0 && !values)) {
    result = ErrorCode("ZnUtils::str2hex", -1, "Buffer too small");
    return;
  }
  for (int64_t i = 0; i < groups; ++i) {
    const char *g = text + 3 * i;
    // The first character is the lowest digit: "BAA" gives 1 and "ABA" gives 41. The cast wraps
    // large groups: "zzz" is 61 * 1723 = 105103, stored as 39567.
    values[i] = static_cast<uint16_t>(digit(g[0]) + 41 * digit(g[1]) + 1681 * digit(g[2]));
  }
}

} // namespace ZnUtils
