#pragma once
// Builds file bytes in the test: fixed-width values in an explicit byte
// order (little-endian unless the writer is made big-endian), text, raw
// bytes and fills. Every call returns the writer, so a record reads as one
// chain.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "znutils/core/ByteOrder.h"

namespace ZnTest {

class ByteWriter {
public:
  explicit ByteWriter(bool bigEndian = false) : big_(bigEndian) {}

  /// One value in the writer's byte order.
  template <class T> ByteWriter &put(T value) {
    uint8_t b[sizeof(T)];
    if (big_)
      ZnUtils::storeBE(b, value);
    else
      ZnUtils::storeLE(b, value);
    return append(b, sizeof(T));
  }
  template <class T> ByteWriter &le(T value) {
    uint8_t b[sizeof(T)];
    ZnUtils::storeLE(b, value);
    return append(b, sizeof(T));
  }
  template <class T> ByteWriter &be(T value) {
    uint8_t b[sizeof(T)];
    ZnUtils::storeBE(b, value);
    return append(b, sizeof(T));
  }
  ByteWriter &u8(uint32_t v) { return le(static_cast<uint8_t>(v)); }
  ByteWriter &le16(uint32_t v) { return le(static_cast<uint16_t>(v)); }
  ByteWriter &le32(uint32_t v) { return le(static_cast<uint32_t>(v)); }
  ByteWriter &be16(uint32_t v) { return be(static_cast<uint16_t>(v)); }
  ByteWriter &be32(uint32_t v) { return be(static_cast<uint32_t>(v)); }
  ByteWriter &f32(float v) { return le(v); }
  /// The characters without a terminator.
  ByteWriter &text(std::string_view s) {
    data.insert(data.end(), s.begin(), s.end());
    return *this;
  }
  ByteWriter &raw(std::string_view s) { return text(s); }
  ByteWriter &raw(std::initializer_list<uint8_t> values) {
    data.insert(data.end(), values.begin(), values.end());
    return *this;
  }
  ByteWriter &fill(size_t count, uint8_t value) {
    data.insert(data.end(), count, value);
    return *this;
  }

  size_t size() const noexcept { return data.size(); }
  std::string str() const { return std::string(data.begin(), data.end()); }

  std::vector<uint8_t> data;

private:
  // resize + memcpy rather than insert: g++ 12 warns falsely on a small
  // fixed-size insert at -O1.
  ByteWriter &append(const uint8_t *bytes, size_t n) {
    size_t old = data.size();
    data.resize(old + n);
    std::memcpy(data.data() + old, bytes, n);
    return *this;
  }

  bool big_;
};

} // namespace ZnTest
