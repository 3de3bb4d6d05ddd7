#pragma once
// 64-bit hash of byte strings.

#include <cstddef>
#include <cstdint>

namespace ZnUtils {

/// FarmHash's 64-bit Hash64 of the bytes as computed with SSE4.1: the
/// farmhashxo function below 512 bytes, the farmhashte long-input function
/// (seeds k2 and k1) from 512 bytes on. A null pointer hashes as the empty
/// string.
uint64_t hash64(const void *data, size_t length);

} // namespace ZnUtils
