#pragma once
// Base64 decoding (in place when output == input) and encoded sizes.

#include <cstdint>

namespace ZnUtils {

/// Decoded length, or -1 for a null input, an input length that is not a
/// multiple of 4 or an output smaller than length / 4 x 3. Bytes outside the
/// alphabet (padding included) decode as 0.
int base64DecodeCore(const char *input, int64_t length, unsigned char *output, int64_t outputCapacity,
                     char char62, char char63, char padding);
/// Standard alphabet ("+", "/", "=") on the buffer itself.
int base64DecodeInPlace(char *buffer, int64_t length);
/// 4 x ceil(n / 3).
int64_t base64EncodedSize(int64_t n);

} // namespace ZnUtils
