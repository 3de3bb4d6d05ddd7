#pragma once
// The 16-byte key that archives store before every sample's values: the
// 128-bit MurmurHash3 (x64 variant, seed 0) of the value bytes, as two
// little-endian 64-bit words.

#include <cstddef>
#include <cstdint>

#include "znutils/alembic/archive/Foundation.h"

namespace ZnAbc::detail {

Digest sampleDigest(const uint8_t *values, size_t size);

}  // namespace ZnAbc::detail
