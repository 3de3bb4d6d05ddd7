// BlockBits: range updates on pages taken as bits are set (whole ones from
// the page store), the count of leading set bits a word at a time from where
// the last count stopped, and the accounts that the pages are charged to.
#include "pellam_networking_private/BlockBits.h"

#include "platform/PageStore.h"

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
    pages_.resize(p + 1, nullptr);
  }
  if (!pages_[p]) {
    const size_t words = wordsOfPage(p);
    if (words < kPageWords) {
      pages_[p] = new uint64_t[words]();
      heapLast_ = true;
    } else if (!(pages_[p] = static_cast<uint64_t *>(Platform::takeStorePage()))) {
      throw std::bad_alloc();
    }
  }
  return pages_[p];
}

void BlockBits::dropPagesFrom(size_t from) {
  if (from >= pages_.size()) return;
  const size_t last = pageCount() - 1; // there are pages, so a page count
  if (heapLast_ && last >= from && last < pages_.size()) {
    delete[] pages_[last];
    pages_[last] = nullptr;
    heapLast_ = false;
  }
  Platform::giveBackStorePages(reinterpret_cast<void *const *>(pages_.data() + from), pages_.size() - from);
  pages_.resize(from);
}

void BlockBits::clear() {
  dropPagesFrom(0);
  std::vector<uint64_t *>().swap(pages_);
  heapLast_ = false;
  bits_ = 0;
  fullWords_ = 0;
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
  const size_t oldWords = wordCount();
  dropPagesFrom(pages);
  // The page kept last may hold bits past the new end: they are cleared, so
  // that growing again finds them clear.
  if (pages > 0 && pages <= pages_.size() && pages_[pages - 1]) {
    uint64_t *page = pages_[pages - 1];
    const size_t first = (pages - 1) * kPageWords;
    std::fill(page + (words - first), page + (std::min(oldWords, pages * kPageWords) - first), 0);
    if (bit % 64 != 0) page[words - 1 - first] &= (1ull << (bit % 64)) - 1;
  }
  fullWords_ = std::min(fullWords_, static_cast<size_t>(bit >> 6));
}

bool BlockBits::resize(uint32_t bits) {
  if (bits < bits_) {
    clearFrom(bits);
    bits_ = bits;
    return true;
  }
  if (bits == bits_) return true;
  // A last page taken shorter than a whole page gets the room the new size
  // gives it, keeping its bits: a whole page of the store, or a longer one
  // while it is still the last and short.
  if (heapLast_) {
    const size_t p = pageCount() - 1;
    const size_t have = wordsOfPage(p);
    const size_t need = std::min<size_t>(kPageWords, (static_cast<size_t>(bits) + 63) / 64 - p * kPageWords);
    if (p < pages_.size() && pages_[p] && need > have) {
      uint64_t *grown = need < kPageWords ? new (std::nothrow) uint64_t[need]()
                                          : static_cast<uint64_t *>(Platform::takeStorePage());
      if (!grown) return false;
      std::copy(pages_[p], pages_[p] + have, grown);
      delete[] pages_[p];
      pages_[p] = grown;
      heapLast_ = need < kPageWords;
    }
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
