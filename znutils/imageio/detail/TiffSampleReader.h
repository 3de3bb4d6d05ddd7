#pragma once
// Cursor over one decoded TIFF strip or tile. It never moves past the last
// byte of its buffer: once there, further reads repeat that byte.

#include <cstdint>

namespace ZnUtils::detail {

class TiffSampleReader {
public:
  void reset(const uint8_t *buffer, uint32_t length) noexcept {
    start_ = current_ = buffer;
    length_ = length;
    value_ = 0;
    bitsLeft_ = 0;
  }

  /// One sample of 1 to 32 bits: whole bytes least significant first (the
  /// machine order libtiff delivers), other widths most significant bit
  /// first across byte boundaries.
  uint32_t read(int32_t bits) noexcept {
    if (bits % 8 == 0) {
      uint32_t v = 0;
      for (int32_t shift = 0; shift < bits; shift += 8)
        v |= uint32_t(nextByte()) << shift;
      return v;
    }
    uint32_t v = 0;
    while (bits > 0) {
      if (bitsLeft_ == 0) {
        value_ = nextByte();
        bitsLeft_ = 8;
      }
      const int32_t take = bits < bitsLeft_ ? bits : bitsLeft_;
      v = v << take | ((value_ >> (bitsLeft_ - take)) & ((1u << take) - 1u));
      bitsLeft_ -= take;
      bits -= take;
    }
    return v;
  }

  /// The next `count` whole bytes at once, as `count` reads of 8 bits
  /// would give them; null (nothing consumed) when the cursor is inside a
  /// byte or fewer bytes are left.
  const uint8_t *takeBytes(uint32_t count) noexcept {
    if (bitsLeft_ != 0 || length_ == 0 || uint32_t(start_ + length_ - current_) < count)
      return nullptr;
    const uint8_t *bytes = current_;
    current_ += count;
    if (current_ == start_ + length_)
      --current_; // reads past the end repeat the last byte
    return bytes;
  }

  /// Drops the rest of a partly read byte.
  void alignToByte() noexcept { bitsLeft_ = 0; }

private:
  uint8_t nextByte() noexcept {
    if (length_ == 0)
      return 0;
    const uint8_t v = *current_;
    if (current_ + 1 < start_ + length_)
      ++current_;
    return v;
  }

  const uint8_t *current_ = nullptr;
  const uint8_t *start_ = nullptr;
  uint32_t value_ = 0;
  int32_t bitsLeft_ = 0;
  uint32_t length_ = 0;
};

} // namespace ZnUtils::detail
