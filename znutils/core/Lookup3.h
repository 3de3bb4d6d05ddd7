#pragma once
// The published lookup3 "hashlittle" hash of a byte string. Aligned and
// unaligned keys give the same value.

#include <cstddef>
#include <cstdint>

namespace ZnUtils {

uint32_t hashlittle(const void *key, size_t length, uint32_t initval);

} // namespace ZnUtils
