/*
 * Folds the input into two 64-bit lanes, 16 bytes at a time, then mixes in the leftover bytes and
 * the length and writes both lanes out low byte first. The lanes feed each other within each
 * block, so block order matters. Changing a constant, a rotation or the order of steps changes the
 * keys.
 */
#include "znutils/alembic/archive/detail/SampleDigest.h"

#include <cstring>

namespace ZnAbc::detail {

namespace {

inline uint64_t rotl(uint64_t x, int r) { return (x << r) | (x >> (64 - r)); }

inline uint64_t finalMix(uint64_t k) {
  k ^= k >> 33;
  k *= 0xff51afd7ed558ccdull;
  k ^= k >> 33;
  k *= 0xc4ceb9fe1a85ec53ull;
  k ^= k >> 33;
  return k;
}

inline uint64_t load64(const uint8_t *p) {
  uint64_t v = 0;
  // Assembled byte by byte, so the value does not depend on the host's byte order or on alignment.
  for (int i = 0; i < 8; ++i) v |= uint64_t(p[i]) << (8 * i);
  return v;
}

}  // namespace

Digest sampleDigest(const uint8_t *data, size_t size) {
  constexpr uint64_t c1 = 0x87c37b91114253d5ull, c2 = 0x4cf5ad432745937full;
  uint64_t h1 = 0, h2 = 0;
  const size_t blocks = size / 16;
  for (size_t i = 0; i < blocks; ++i) {
    uint64_t k1 = load64(data + 16 * i), k2 = load64(data + 16 * i + 8);
    k1 *= c1, k1 = rotl(k1, 31), k1 *= c2, h1 ^= k1;
    h1 = rotl(h1, 27), h1 += h2, h1 = h1 * 5 + 0x52dce729;
    k2 *= c2, k2 = rotl(k2, 33), k2 *= c1, h2 ^= k2;
    h2 = rotl(h2, 31), h2 += h1, h2 = h2 * 5 + 0x38495ab5;
  }
  const uint8_t *tail = data + 16 * blocks;
  const size_t rest = size & 15;
  uint64_t k1 = 0, k2 = 0;
  // With rest 11 this places tail[10], tail[9] and tail[8] at shifts 16, 8 and 0.
  for (size_t i = rest; i > 8; --i) k2 ^= uint64_t(tail[i - 1]) << (8 * (i - 9));
  if (rest > 8) k2 *= c2, k2 = rotl(k2, 33), k2 *= c1, h2 ^= k2;
  for (size_t i = rest < 8 ? rest : 8; i > 0; --i) k1 ^= uint64_t(tail[i - 1]) << (8 * (i - 1));
  if (rest > 0) k1 *= c1, k1 = rotl(k1, 31), k1 *= c2, h1 ^= k1;
  h1 ^= uint64_t(size), h2 ^= uint64_t(size);
  h1 += h2, h2 += h1;
  h1 = finalMix(h1), h2 = finalMix(h2);
  h1 += h2, h2 += h1;
  Digest d;
  for (int i = 0; i < 8; ++i) {
    d.bytes[i] = uint8_t(h1 >> (8 * i));
    d.bytes[8 + i] = uint8_t(h2 >> (8 * i));
  }
  return d;
}

}  // namespace ZnAbc::detail
