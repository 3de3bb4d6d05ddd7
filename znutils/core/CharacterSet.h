#pragma once
// 256-bit set of byte values.

#include <cstdint>

namespace ZnUtils {

struct CharacterSet {
  uint8_t bits[32] = {};

  bool contains(unsigned char c) const noexcept { return (bits[c >> 3] >> (c & 7)) & 1; }
  void add(unsigned char c) noexcept { bits[c >> 3] = static_cast<uint8_t>(bits[c >> 3] | (1u << (c & 7))); }
};

/// Space, tab, line feed, carriage return, vertical tab and form feed; built
/// once per process.
CharacterSet whitespaceSet();

} // namespace ZnUtils
