#include "znutils/meshfile/MeshChannel.h"

#include <bit>
#include <cstdlib>
#include <cstring>

#include "znutils/core/ByteOrder.h"
#include "znutils/meshfile/MeshFormat.h"

namespace ZnUtils {

namespace {
void *allocBytes(uint64_t size) {
  // The stored data size is a 32-bit product: larger channels cannot exist.
  if (size > UINT32_MAX)
    return nullptr;
  // One byte at least, so that an empty channel still reads as allocated.
  return std::malloc(size ? static_cast<size_t>(size) : 1);
}
} // namespace

bool MeshChannel::init(uint32_t es, uint32_t ne, uint16_t id, uint16_t dep, uint32_t fl,
                       int allocate) {
  elementSize = es;
  numElements = ne;
  channelId = id;
  dependsOnChannelId = dep;
  flags = fl;
  data = nullptr;
  return allocate ? allocateData() : true;
}

bool MeshChannel::initString(uint16_t id, const char *text) {
  if (!text)
    return true;
  size_t n = std::strlen(text) + 1;
  if (n > UINT32_MAX)
    return false;
  if (!init(static_cast<uint32_t>(n), 1, id, 0, kChannelBlock, 1))
    return false;
  std::memcpy(data, text, n);
  return true;
}

bool MeshChannel::allocateData() {
  if (data)
    return true;
  data = allocBytes(dataSize());
  if (!data)
    return false;
  flags |= kChannelOwnsData;
  return true;
}

void MeshChannel::freeData() noexcept {
  if (data && (flags & kChannelOwnsData))
    std::free(data);
  data = nullptr;
}

uint32_t channelDataSum(const MeshChannel &c) noexcept {
  if (!c.data)
    return 0;
  // The stored rule takes the size as a signed 32-bit product; a negative
  // size sums no data.
  int32_t s = static_cast<int32_t>(c.elementSize * c.numElements);
  if (s <= 0)
    return 0;
  const uint8_t *p = static_cast<const uint8_t *>(c.data);
  uint32_t sum = 0;
  int32_t words = s / 4;
  int32_t i = 0;
  if constexpr (std::endian::native == std::endian::little) {
    // Eight running sums over blocks of 32 bytes, which the compiler turns
    // into vector adds (loadU32, byte by byte, is not); the sum wraps, so
    // the order it is taken in does not change it.
    uint32_t lanes[8] = {};
    for (; i + 8 <= words; i += 8) {
      uint32_t block[8];
      std::memcpy(block, p + 4 * static_cast<size_t>(i), sizeof block);
      for (int k = 0; k < 8; ++k)
        lanes[k] += block[k];
    }
    for (uint32_t lane : lanes)
      sum += lane;
  }
  for (; i < words; ++i)
    sum += loadU32(p + 4 * static_cast<size_t>(i));
  for (int32_t b = 4 * words; b < s; ++b)
    sum += p[b];
  return sum;
}

uint32_t channelChecksum(const MeshChannel &c) noexcept {
  if (!c.data)
    return 0;
  return channelHeaderSum(c, c.flags) + channelDataSum(c);
}

} // namespace ZnUtils
