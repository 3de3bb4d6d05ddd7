#pragma once
// MD5 (RFC 1321) of one contiguous input.

#include <cstdint>

namespace Farmlink {

void md5Digest(const void *data, uint32_t length, uint8_t digest[16]);
/// The digest as 32 lower-case hexadecimal digits and a NUL.
void md5Hex(const void *data, uint32_t length, char hex[33]);

} // namespace Farmlink
