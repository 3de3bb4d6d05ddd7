/*
 * Hashes a byte string by adding it in 12-byte groups to three 32-bit words that are scrambled
 * between groups and once more at the end.
 */
#include "znutils/core/Lookup3.h"

namespace ZnUtils {

namespace {

// k must lie in 1 to 31, since a shift by 32 is undefined.
inline uint32_t rot(uint32_t x, int k) { return (x << k) | (x >> (32 - k)); }

inline void mix(uint32_t &a, uint32_t &b, uint32_t &c) {
  a -= c; a ^= rot(c, 4);  c += b;
  b -= a; b ^= rot(a, 6);  a += c;
  c -= b; c ^= rot(b, 8);  b += a;
  a -= c; a ^= rot(c, 16); c += b;
  b -= a; b ^= rot(a, 19); a += c;
  c -= b; c ^= rot(b, 4);  b += a;
}

inline void finalMix(uint32_t &a, uint32_t &b, uint32_t &c) {
  c ^= b; c -= rot(b, 14);
  a ^= c; a -= rot(c, 11);
  b ^= a; b -= rot(a, 25);
  c ^= b; c -= rot(b, 16);
  a ^= c; a -= rot(c, 4);
  b ^= a; b -= rot(a, 14);
  c ^= b; c -= rot(b, 24);
}

// Little-endian word of up to four bytes.
inline uint32_t word(const uint8_t *k, size_t n) {
  // Bytes 01 02 give 0x0201, whatever the byte order of the host.
  uint32_t w = 0;
  for (size_t i = 0; i < n; ++i)
    w |= static_cast<uint32_t>(k[i]) << (8 * i);
  return w;
}

} // namespace

// Reading the key bytewise gives the value of every aligned variant.
uint32_t hashlittle(const void *key, size_t length, uint32_t initval) {
  uint32_t a, b, c;
  a = b = c = 0xdeadbeefu + static_cast<uint32_t>(length) + initval;
  const uint8_t *k = static_cast<const uint8_t *>(key);
  // The test is > 12 so that the last 1 to 12 bytes are left for finalMix: 24 bytes take one mix
  // round, not two.
  while (length > 12) {
    a += word(k, 4);
    b += word(k + 4, 4);
    c += word(k + 8, 4);
    mix(a, b, c);
    length -= 12;
    k += 12;
  }
  // Holds only for an empty key, as the loop leaves at least one byte.
  if (length == 0)
    return c;
  a += word(k, length < 4 ? length : 4);
  if (length > 4)
    b += word(k + 4, length < 8 ? length - 4 : 4);
  if (length > 8)
    c += word(k + 8, length - 8);
  finalMix(a, b, c);
  return c;
}

} // namespace ZnUtils
