#pragma once
// BlockBits: one bit per block of an asset file (bit i is bit i % 64 of
// word i / 64). Used for the present and delivered records.

#include <cstdint>
#include <vector>

namespace Pellam::Networking {

class BlockBits {
public:
  uint32_t size() const { return bits_; }
  bool test(uint32_t i) const { return i < bits_ && (words_[i >> 6] >> (i & 63) & 1u) != 0; }
  /// Sets or clears [first, first + count); bits at or past size() are left alone.
  void setRange(uint32_t first, uint32_t count, bool value);
  /// New bits are clear. False when memory runs out (the record is unchanged).
  bool resize(uint32_t bits);
  /// Number of set bits before the first clear one.
  uint32_t countLeadingSet() const;
  bool allSet() const { return countLeadingSet() == bits_; }
  void clear() {
    words_.clear();
    bits_ = 0;
  }

private:
  std::vector<uint64_t> words_;
  uint32_t bits_ = 0;
};

} // namespace Pellam::Networking
