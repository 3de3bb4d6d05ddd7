#pragma once
// BlockBits: one bit per block of an asset file (bit i is bit i % 64 of
// word i / 64). Used for the present and delivered records.
//
// The words live in pages taken only when a bit in them is first set, so
// a record sized for a peer's announced block count costs nothing until
// blocks arrive; a page never taken reads clear.

#include <atomic>
#include <cstdint>
#include <memory>
#include <algorithm>
#include <string>
#include <vector>

namespace Pellam::Networking {

/// What the block records of files being received hold, for one receiving
/// session or for all the sessions of one peer. A session's account lies
/// within its peer's, when it has one, and a charge must fit both; each
/// file gives its share back when its receive ends.
struct BlockRecordAccount {
  enum ChargeResult { kCharged, kOverOwnLimit, kOverEnclosingLimit };
  std::atomic<uint64_t> bytes{0};
  /// The account this one lies within (a session's peer's), or null.
  std::shared_ptr<BlockRecordAccount> within;
  /// The bound of an account others lie within (a peer's, over all its
  /// sessions); a session's own bound is given with each charge.
  uint64_t limit = UINT64_MAX;
  std::string holder; ///< whose account it is, for error texts (a peer's address)

  /// Charges cost here, bounded by ownLimit, and to the account this one
  /// lies within, bounded by its limit; nothing is charged when either
  /// bound would be passed.
  ChargeResult charge(uint64_t cost, uint64_t ownLimit);
  void release(uint64_t cost);
};

class BlockBits {
public:
  static constexpr uint32_t kPageWords = 512; ///< 4 KiB, 32,768 bits a page

  BlockBits() = default;
  ~BlockBits() { clear(); }
  BlockBits(const BlockBits &) = delete;
  BlockBits &operator=(const BlockBits &) = delete;

  uint32_t size() const { return bits_; }
  bool test(uint32_t i) const {
    if (i >= bits_) return false;
    const uint64_t *page = pageOf(i >> 6);
    return page && (page[(i >> 6) % kPageWords] >> (i & 63) & 1u) != 0;
  }
  /// Sets or clears [first, first + count); bits at or past size() are left
  /// alone. False when memory for a page runs out (the bits set before it
  /// stay set).
  bool setRange(uint32_t first, uint32_t count, bool value);
  /// New bits are clear; bits past a smaller size are dropped. Takes no
  /// memory for the bits themselves. False when memory runs out (the
  /// record is unchanged).
  bool resize(uint32_t bits);
  /// Number of set bits before the first clear one.
  uint32_t countLeadingSet() const;
  bool allSet() const { return countLeadingSet() == bits_; }
  /// Bytes that setting bit i would take: its page, when not taken yet,
  /// and the growth of the table of pages it needs (a bit far into a large
  /// record makes the table reach it); 0 for a bit in a taken page or past
  /// size().
  size_t bytesToSet(uint32_t i) const {
    if (i >= bits_ || pageOf(i >> 6)) return 0;
    const size_t p = (static_cast<size_t>(i) >> 6) / kPageWords;
    const size_t table = p < pages_.capacity() ? 0 : (tableCapacityFor(p) - pages_.capacity()) * sizeof(pages_[0]);
    return table + 8 * wordsOfPage(p);
  }
  /// Empty, with the pages and their table freed.
  void clear();

private:
  size_t wordCount() const { return (static_cast<size_t>(bits_) + 63) / 64; }
  size_t pageCount() const { return (wordCount() + kPageWords - 1) / kPageWords; }
  /// Words of page p: a whole page, but for a last page that is shorter.
  size_t wordsOfPage(size_t p) const { return std::min<size_t>(kPageWords, wordCount() - p * kPageWords); }
  /// The table's room once it holds page p: doubled, but never past the
  /// pages the record can have, so a far page costs what it reaches.
  size_t tableCapacityFor(size_t p) const { return std::min(pageCount(), std::max(p + 1, 2 * pages_.capacity())); }
  const uint64_t *pageOf(size_t word) const {
    const size_t p = word / kPageWords;
    return p < pages_.size() ? pages_[p] : nullptr;
  }
  uint64_t *pageOf(size_t word) { return const_cast<uint64_t *>(static_cast<const BlockBits &>(*this).pageOf(word)); }
  uint64_t *takePage(size_t word);
  /// Frees pages [from, end) of the table and shortens it to from.
  void dropPagesFrom(size_t from);
  void clearFrom(uint32_t bit);

  /// Grows to the highest page taken. Whole pages come from the page store
  /// (returned to the system when freed); a last page shorter than a whole
  /// one (a small record) comes from the heap, and only it: heapLast_.
  std::vector<uint64_t *> pages_;
  bool heapLast_ = false;
  uint32_t bits_ = 0;
  mutable size_t fullWords_ = 0; ///< words from 0 known to be all set
};

} // namespace Pellam::Networking
