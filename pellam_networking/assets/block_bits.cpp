// BlockBits: range updates on pages taken as bits are set, and the count of
// leading set bits a word at a time from where the last count stopped.
#include "pellam_networking_private/BlockBits.h"

#include <algorithm>
#include <new>

namespace Pellam::Networking {

BlockRecordAccount::ChargeResult BlockRecordAccount::charge(uint64_t cost, uint64_t ownLimit) {
  const auto add = [cost](std::atomic<uint64_t> &held, uint64_t limit) {
    uint64_t now = held.load(std::memory_order_relaxed);
    do {
      if (cost > limit || now > limit - cost) return false;
    } while (!held.compare_exchange_weak(now, now + cost, std::memory_order_relaxed));
    return true;
  };
  if (!add(bytes, ownLimit)) return kOverOwnLimit;
  if (within && !add(within->bytes, within->limit)) {
    bytes.fetch_sub(cost, std::memory_order_relaxed);
    return kOverEnclosingLimit;
  }
  return kCharged;
}

void BlockRecordAccount::release(uint64_t cost) {
  bytes.fetch_sub(cost, std::memory_order_relaxed);
  if (within) within->bytes.fetch_sub(cost, std::memory_order_relaxed);
}

uint64_t *BlockBits::takePage(size_t word) {
  const size_t p = word / kPageWords;
  if (p >= pages_.size()) {
    // The room bytesToSet counted, no more.
    if (p >= pages_.capacity()) pages_.reserve(tableCapacityFor(p));
    pages_.resize(p + 1);
  }
  if (!pages_[p]) {
    const size_t words = std::min<size_t>(kPageWords, wordCount() - p * kPageWords);
    pages_[p].reset(new uint64_t[words]());
  }
  return pages_[p].get();
}

bool BlockBits::setRange(uint32_t first, uint32_t count, bool value) {
  if (first >= bits_) return true;
  const uint64_t end = std::min<uint64_t>(static_cast<uint64_t>(first) + count, bits_);
  if (!value) fullWords_ = std::min<size_t>(fullWords_, first >> 6);
  try {
    for (uint64_t i = first; i < end;) {
      const uint32_t bit = static_cast<uint32_t>(i & 63);
      const uint64_t run = std::min<uint64_t>(64 - bit, end - i);
      const uint64_t mask = (run == 64 ? ~0ull : ((1ull << run) - 1)) << bit;
      const size_t w = static_cast<size_t>(i >> 6);
      if (value) {
        takePage(w)[w % kPageWords] |= mask;
      } else if (uint64_t *page = pageOf(w)) {
        page[w % kPageWords] &= ~mask;
      }
      i += run;
    }
  } catch (const std::bad_alloc &) {
    return false;
  }
  return true;
}

void BlockBits::clearFrom(uint32_t bit) {
  const size_t words = (static_cast<size_t>(bit) + 63) / 64;
  const size_t pages = (words + kPageWords - 1) / kPageWords;
  if (pages_.size() > pages) pages_.resize(pages);
  if (bit % 64 != 0) {
    const size_t w = bit >> 6;
    if (uint64_t *page = pageOf(w)) page[w % kPageWords] &= (1ull << (bit % 64)) - 1;
  }
  // Words past the new end in the last page kept may still hold bits:
  // growing again copies only the words in range into a fresh page.
  fullWords_ = std::min(fullWords_, static_cast<size_t>(bit >> 6));
}

bool BlockBits::resize(uint32_t bits) {
  if (bits < bits_) {
    clearFrom(bits);
    bits_ = bits;
    return true;
  }
  if (bits == bits_) return true;
  try {
    // The last page may have been taken shorter than a whole page; give it
    // the room the new size needs, keeping its bits.
    const size_t oldWords = wordCount();
    if (oldWords > 0) {
      const size_t p = (oldWords - 1) / kPageWords;
      const size_t have = oldWords - p * kPageWords;
      const size_t need = std::min<size_t>(kPageWords, (static_cast<size_t>(bits) + 63) / 64 - p * kPageWords);
      if (p < pages_.size() && pages_[p] && need > have) {
        std::unique_ptr<uint64_t[]> grown(new uint64_t[need]());
        std::copy(pages_[p].get(), pages_[p].get() + have, grown.get());
        pages_[p] = std::move(grown);
      }
    }
  } catch (const std::bad_alloc &) {
    return false;
  }
  // Bits past the old count are clear already: setRange never sets them
  // and a shrink clears them.
  bits_ = bits;
  return true;
}

uint32_t BlockBits::countLeadingSet() const {
  const size_t words = wordCount();
  while (fullWords_ < words) {
    const uint64_t *page = pageOf(fullWords_);
    const uint64_t word = page ? page[fullWords_ % kPageWords] : 0;
    if (word != ~0ull) {
      const uint64_t n = fullWords_ * 64 + static_cast<uint64_t>(__builtin_ctzll(~word));
      return static_cast<uint32_t>(std::min<uint64_t>(n, bits_));
    }
    ++fullWords_;
  }
  return bits_;
}

} // namespace Pellam::Networking
