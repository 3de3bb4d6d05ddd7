#pragma once
// The byte layer of every reader and writer: explicit little- and big-endian
// loads and stores of fixed-width values, a bounds-checked cursor over a
// byte range [begin, end) for parsing data that came from a file, and a
// writer into a buffer of known size. Results do not depend on the host's
// byte order or alignment: values of 2, 4 and 8 bytes are loaded whole and
// swapped where the host's order differs, others assembled byte by byte.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace ZnUtils {

namespace detail {
/// The n bytes at p as one unsigned value in the given order, for n of 2, 4
/// or 8 and outside constant evaluation: one load and, where the host's
/// order differs, one swap (the compiler does not merge the byte loop).
template <size_t N, bool Big> inline uint64_t loadWhole(const uint8_t *p) {
  using U = std::conditional_t<N == 2, uint16_t, std::conditional_t<N == 4, uint32_t, uint64_t>>;
  U v;
  std::memcpy(&v, p, N);
  if constexpr (Big == (std::endian::native == std::endian::little)) {
    if constexpr (N == 2)
      v = __builtin_bswap16(v);
    else if constexpr (N == 4)
      v = __builtin_bswap32(v);
    else
      v = __builtin_bswap64(v);
  }
  return v;
}
template <size_t N> constexpr bool kLoadsWhole = N == 2 || N == 4 || N == 8;
} // namespace detail

/// Unsigned value of n bytes at p, least significant byte first.
template <size_t N> constexpr uint64_t loadUnsignedLE(const uint8_t *p) {
  if constexpr (detail::kLoadsWhole<N>)
    if (!std::is_constant_evaluated())
      return detail::loadWhole<N, false>(p);
  uint64_t v = 0;
  for (size_t i = 0; i < N; ++i)
    v |= static_cast<uint64_t>(p[i]) << (8 * i);
  return v;
}
/// Unsigned value of n bytes at p, most significant byte first.
template <size_t N> constexpr uint64_t loadUnsignedBE(const uint8_t *p) {
  if constexpr (detail::kLoadsWhole<N>)
    if (!std::is_constant_evaluated())
      return detail::loadWhole<N, true>(p);
  uint64_t v = 0;
  for (size_t i = 0; i < N; ++i)
    v = v << 8 | p[i];
  return v;
}

namespace detail {
template <class T> inline T fromBits(uint64_t bits) {
  static_assert(std::is_arithmetic_v<T> && sizeof(T) <= 8);
  if constexpr (std::is_integral_v<T>) {
    return static_cast<T>(bits);
  } else if constexpr (sizeof(T) == 4) {
    const uint32_t u = static_cast<uint32_t>(bits);
    T out;
    std::memcpy(&out, &u, 4);
    return out;
  } else {
    T out;
    std::memcpy(&out, &bits, 8);
    return out;
  }
}
template <class T> inline uint64_t toBits(T value) {
  static_assert(std::is_arithmetic_v<T> && sizeof(T) <= 8);
  if constexpr (std::is_integral_v<T>) {
    return static_cast<uint64_t>(static_cast<std::make_unsigned_t<T>>(value));
  } else if constexpr (sizeof(T) == 4) {
    uint32_t u;
    std::memcpy(&u, &value, 4);
    return u;
  } else {
    uint64_t u;
    std::memcpy(&u, &value, 8);
    return u;
  }
}
} // namespace detail

/// Any integer or floating-point value stored little-endian at p.
template <class T> inline T loadLE(const uint8_t *p) { return detail::fromBits<T>(loadUnsignedLE<sizeof(T)>(p)); }
/// Any integer or floating-point value stored big-endian at p.
template <class T> inline T loadBE(const uint8_t *p) { return detail::fromBits<T>(loadUnsignedBE<sizeof(T)>(p)); }
/// The value of sizeof(T) bytes at p in the given byte order.
template <class T> inline T loadOrdered(const uint8_t *p, bool bigEndian) {
  return bigEndian ? loadBE<T>(p) : loadLE<T>(p);
}

template <class T> inline void storeLE(uint8_t *p, T value) {
  const uint64_t v = detail::toBits(value);
  for (size_t i = 0; i < sizeof(T); ++i)
    p[i] = static_cast<uint8_t>(v >> (8 * i));
}
template <class T> inline void storeBE(uint8_t *p, T value) {
  const uint64_t v = detail::toBits(value);
  for (size_t i = 0; i < sizeof(T); ++i)
    p[i] = static_cast<uint8_t>(v >> (8 * (sizeof(T) - 1 - i)));
}

inline uint16_t loadU16(const uint8_t *p) { return loadLE<uint16_t>(p); }
inline uint32_t loadU32(const uint8_t *p) { return loadLE<uint32_t>(p); }
inline uint64_t loadU64(const uint8_t *p) { return loadLE<uint64_t>(p); }
inline float loadF32(const uint8_t *p) { return loadLE<float>(p); }
inline uint16_t loadBE16(const uint8_t *p) { return loadBE<uint16_t>(p); }
inline uint32_t loadBE32(const uint8_t *p) { return loadBE<uint32_t>(p); }
inline void storeU16(uint8_t *p, uint16_t v) { storeLE(p, v); }
inline void storeU32(uint8_t *p, uint32_t v) { storeLE(p, v); }
inline void storeU64(uint8_t *p, uint64_t v) { storeLE(p, v); }
inline void storeF32(uint8_t *p, float f) { storeLE(p, f); }
inline void storeBE16(uint8_t *p, uint16_t v) { storeBE(p, v); }
inline void storeBE32(uint8_t *p, uint32_t v) { storeBE(p, v); }

/// Reads values from [begin, end), little-endian unless a big-endian read is
/// asked for. Any read past the end sets the failed state, yields zero and
/// leaves the position at the end.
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
  /// Any fixed-width value, little-endian.
  template <class T> T le() {
    const uint8_t *p = take(sizeof(T));
    return p ? loadLE<T>(p) : T{};
  }
  /// Any fixed-width value, big-endian.
  template <class T> T be() {
    const uint8_t *p = take(sizeof(T));
    return p ? loadBE<T>(p) : T{};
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
