#include "znutils/core/AlignedAlloc.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace ZnUtils {

void *allocAligned128(size_t size) {
  void *raw = std::malloc(size + 256);
  if (!raw)
    return nullptr;
  // At least 8 bytes in front of the block hold the raw address.
  const uintptr_t base = reinterpret_cast<uintptr_t>(raw) + sizeof(void *);
  const uintptr_t aligned = (base + 127) & ~static_cast<uintptr_t>(127);
  void *block = reinterpret_cast<void *>(aligned);
  std::memcpy(static_cast<char *>(block) - sizeof(void *), &raw, sizeof(void *));
  return block;
}

void freeAligned128(void *block) {
  if (!block)
    return;
  void *raw;
  std::memcpy(&raw, static_cast<char *>(block) - sizeof(void *), sizeof(void *));
  std::free(raw);
}

} // namespace ZnUtils
