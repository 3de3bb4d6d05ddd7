#pragma once
// Blocks aligned to 128 bytes, carved from a larger ordinary allocation
// whose address is kept in the 8 bytes in front of the block.

#include <cstddef>

namespace ZnUtils {

/// Null when size is too large or memory runs out.
void *allocAligned128(size_t size);
/// Null does nothing.
void freeAligned128(void *block);

} // namespace ZnUtils
