#pragma once
// Explicit little-endian loads and stores, and a bounds-checked cursor over
// a byte range [begin, end) for parsing data that came from a file.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace ZnUtils {

inline uint16_t loadU16(const uint8_t *p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t loadU32(const uint8_t *p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline uint64_t loadU64(const uint8_t *p) {
  return static_cast<uint64_t>(loadU32(p)) | (static_cast<uint64_t>(loadU32(p + 4)) << 32);
}
inline float loadF32(const uint8_t *p) {
  uint32_t u = loadU32(p);
  float f;
  std::memcpy(&f, &u, 4);
  return f;
}
inline void storeU16(uint8_t *p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void storeU32(uint8_t *p, uint32_t v) {
  for (int i = 0; i < 4; ++i)
    p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void storeU64(uint8_t *p, uint64_t v) {
  for (int i = 0; i < 8; ++i)
    p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void storeF32(uint8_t *p, float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  storeU32(p, u);
}

/// Reads little-endian values from [begin, end). Any read past the end sets
/// the failed state, yields zero and leaves the position at the end.
class ByteCursor {
public:
  ByteCursor(const void *begin, size_t size)
      : pos_(static_cast<const uint8_t *>(begin)), end_(pos_ + (begin ? size : 0)) {}

  bool ok() const noexcept { return ok_; }
  size_t remaining() const noexcept { return static_cast<size_t>(end_ - pos_); }
  const uint8_t *position() const noexcept { return pos_; }

  /// Pointer to the next n bytes (advancing), or null when fewer remain.
  const uint8_t *take(size_t n) {
    if (!ok_ || n > remaining()) {
      ok_ = false;
      pos_ = end_;
      return nullptr;
    }
    const uint8_t *p = pos_;
    pos_ += n;
    return p;
  }
  bool skip(size_t n) { return take(n) != nullptr || n == 0; }
  uint16_t u16() {
    const uint8_t *p = take(2);
    return p ? loadU16(p) : 0;
  }
  uint32_t u32() {
    const uint8_t *p = take(4);
    return p ? loadU32(p) : 0;
  }
  int32_t i32() { return static_cast<int32_t>(u32()); }
  uint64_t u64() {
    const uint8_t *p = take(8);
    return p ? loadU64(p) : 0;
  }
  float f32() {
    const uint8_t *p = take(4);
    return p ? loadF32(p) : 0.0f;
  }

private:
  const uint8_t *pos_;
  const uint8_t *end_;
  bool ok_ = true;
};

/// Appends little-endian values to a caller's buffer of known size; writes
/// past the end are dropped and clear ok().
class ByteWriter {
public:
  ByteWriter(void *begin, size_t size) : pos_(static_cast<uint8_t *>(begin)), end_(pos_ + size) {}
  bool ok() const noexcept { return ok_; }
  size_t written(const void *begin) const { return static_cast<size_t>(pos_ - static_cast<const uint8_t *>(begin)); }

  uint8_t *take(size_t n) {
    if (!ok_ || n > static_cast<size_t>(end_ - pos_)) {
      ok_ = false;
      return nullptr;
    }
    uint8_t *p = pos_;
    pos_ += n;
    return p;
  }
  void bytes(const void *data, size_t n) {
    if (uint8_t *p = take(n); p && n)
      std::memcpy(p, data, n);
  }
  void u32(uint32_t v) {
    if (uint8_t *p = take(4))
      storeU32(p, v);
  }
  void i32(int32_t v) { u32(static_cast<uint32_t>(v)); }

private:
  uint8_t *pos_;
  uint8_t *end_;
  bool ok_ = true;
};

} // namespace ZnUtils
