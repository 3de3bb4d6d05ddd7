#pragma once
// Bit selections over voxels, triangles, strands or particles: element i is
// selected when bit i % 8 of byte i / 8 is set.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ZnUtils {

/// A caller's bit set (borrowed bytes).
struct MeshBitSet {
  const uint8_t *bits = nullptr;
  int32_t byteSize = 0;
  int32_t bitCount = 0;
};

/// An owned copy: bitCount / 8 + 1 bytes, filled from as many of the
/// caller's bytes as both hold.
class OwnedBitSet {
public:
  void assign(const MeshBitSet &from) {
    int32_t n = from.bitCount > 0 ? from.bitCount : 0;
    bytes_.assign(static_cast<size_t>(n / 8 + 1), 0);
    size_t have = (from.bits && from.byteSize > 0) ? static_cast<size_t>(from.byteSize) : 0;
    for (size_t i = 0; i < bytes_.size() && i < have; ++i)
      bytes_[i] = from.bits[i];
    bitCount_ = n;
  }
  int32_t bitCount() const noexcept { return bitCount_; }
  bool test(uint32_t i) const noexcept {
    return i < uint32_t(bitCount_) && (bytes_[i / 8] >> (i % 8)) & 1;
  }
  MeshBitSet view() const { return {bytes_.data(), static_cast<int32_t>(bytes_.size()), bitCount_}; }

private:
  std::vector<uint8_t> bytes_;
  int32_t bitCount_ = 0;
};

inline bool testBit(const MeshBitSet &set, uint32_t i) {
  if (i >= uint32_t(set.bitCount > 0 ? set.bitCount : 0) || i / 8 >= uint32_t(set.byteSize))
    return false;
  return (set.bits[i / 8] >> (i % 8)) & 1;
}

} // namespace ZnUtils
