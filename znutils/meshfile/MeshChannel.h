#pragma once
// One typed array of a voxel. A plain record copied by value between
// tables; `data` is freed with the record only when kChannelOwnsData is set.

#include <cstdint>

namespace ZnUtils {

struct MeshChannel {
  uint32_t elementSize = 0;
  uint32_t numElements = 0;
  uint16_t channelId = 0;
  uint16_t dependsOnChannelId = 0;
  uint32_t flags = 0;
  void *data = nullptr;

  /// Fills all fields with `data` null; with allocate != 0 allocates the
  /// data (64-bit size) and sets kChannelOwnsData. False when that fails;
  /// sizes above 32 bits do not fit the format and always fail.
  bool init(uint32_t elementSize, uint32_t numElements, uint16_t channelId,
            uint16_t dependsOnChannelId, uint32_t flags, int allocate);
  /// One element of strlen + 1 bytes holding a copy of text; null text
  /// leaves the record unchanged. False when allocation fails.
  bool initString(uint16_t channelId, const char *text);
  bool isValid() const noexcept { return data && numElements && elementSize; }
  /// Allocates when `data` is null; false when that fails.
  bool allocateData();
  /// Frees owned data; `data` becomes null in any case (the flag stays).
  void freeData() noexcept;

  uint64_t dataSize() const noexcept { return uint64_t(elementSize) * numElements; }
  template <class T> T *as() const noexcept { return static_cast<T *>(data); }
};

/// The stored checksum of a channel: header fields plus the data summed as
/// little-endian words and trailing bytes, modulo 2^32; 0 without data.
uint32_t channelChecksum(const MeshChannel &channel) noexcept;
/// The data part of channelChecksum (0 without data).
uint32_t channelDataSum(const MeshChannel &channel) noexcept;
/// The header part of channelChecksum for the given flags.
inline uint32_t channelHeaderSum(const MeshChannel &c, uint32_t flags) noexcept {
  return c.elementSize + c.numElements + c.channelId + c.dependsOnChannelId + flags;
}

} // namespace ZnUtils
