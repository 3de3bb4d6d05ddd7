#pragma once
// Three i32 indices naming the corners of one triangle (12 bytes).

#include <cstdint>

#include "znutils/core/LargePageTable.h"

namespace ZnUtils {

struct IndexTriple {
  int32_t v[3] = {0, 0, 0};

  int32_t &operator[](int i) { return v[i]; }
  const int32_t &operator[](int i) const { return v[i]; }
};
static_assert(sizeof(IndexTriple) == 12, "index triples are three i32");
template <> inline constexpr bool kZeroBytesAreDefault<IndexTriple> = true;

} // namespace ZnUtils
