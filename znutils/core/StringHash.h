#pragma once
// 64-bit hash of byte strings.

#include <cstddef>
#include <cstdint>

namespace ZnUtils {

/// FarmHash's 64-bit release hash (the farmhashxo variant) of the bytes; a
/// null pointer hashes as the empty string. Inputs of 512 bytes and more
/// also use farmhashxo: the packaged library has no SSE4.1 long-input path.
uint64_t hash64(const void *data, size_t length);

} // namespace ZnUtils
