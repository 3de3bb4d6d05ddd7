// BlockBits: range updates and the count of leading set bits a word at a time.
#include "pellam_networking_private/BlockBits.h"

#include <algorithm>
#include <new>

namespace Pellam::Networking {

void BlockBits::setRange(uint32_t first, uint32_t count, bool value) {
  if (first >= bits_) return;
  const uint64_t end = std::min<uint64_t>(static_cast<uint64_t>(first) + count, bits_);
  for (uint64_t i = first; i < end;) {
    const uint32_t bit = static_cast<uint32_t>(i & 63);
    const uint64_t run = std::min<uint64_t>(64 - bit, end - i);
    const uint64_t mask = (run == 64 ? ~0ull : ((1ull << run) - 1)) << bit;
    uint64_t &word = words_[i >> 6];
    word = value ? (word | mask) : (word & ~mask);
    i += run;
  }
}

bool BlockBits::resize(uint32_t bits) {
  try {
    const size_t words = (static_cast<size_t>(bits) + 63) / 64;
    // Bits beyond the old count must read clear once they come into range.
    if (bits > bits_ && bits_ % 64 != 0) words_[bits_ >> 6] &= (1ull << (bits_ % 64)) - 1;
    words_.resize(words, 0);
  } catch (const std::bad_alloc &) {
    return false;
  }
  bits_ = bits;
  return true;
}

uint32_t BlockBits::countLeadingSet() const {
  for (size_t w = 0; w < words_.size(); ++w) {
    if (words_[w] != ~0ull) {
      const uint64_t n = w * 64 + static_cast<uint64_t>(__builtin_ctzll(~words_[w]));
      return static_cast<uint32_t>(std::min<uint64_t>(n, bits_));
    }
  }
  return bits_;
}

} // namespace Pellam::Networking
