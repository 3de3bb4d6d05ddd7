#pragma once
// How many bytes of decoded rows the OpenEXR loader holds at a time.

#include <cstdint>

namespace ZnUtils::detail {

/// The default: 200 MiB of rows (at least one row).
inline constexpr int64_t kExrRowChunkBytes = 209715200;

/// The figure in force: kExrRowChunkBytes unless a test has set another one
/// (to read a small file in several chunks). Process-wide; set it only while
/// no OpenEXR load runs. A figure below 1 restores the default.
int64_t exrRowChunkBytes();
void setExrRowChunkBytes(int64_t bytes);

} // namespace ZnUtils::detail
