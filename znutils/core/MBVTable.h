#pragma once
// Paged array of fixed-size elements for data too large for one allocation.
// Element i lies in block i / elementsPerBlock at i mod elementsPerBlock.

#include <cstdint>

#include "znutils/core/ErrorCode.h"
#include "znutils/core/PStream.h"
#include "znutils/core/Table.h"

namespace ZnUtils {

class MBVTable {
public:
  static constexpr int64_t kDefaultMaxBlockBytes = 0x2000000; ///< 32 MiB

  MBVTable() = default;
  MBVTable(const MBVTable &) = delete;
  MBVTable &operator=(const MBVTable &) = delete;
  ~MBVTable() { clear(); }

  /// Sizes blocks for n elements of s bytes, at most maxBlockBytes each and,
  /// when several are needed, a multiple of `granularity` elements; keeps
  /// existing blocks of a similar size. False for a count beyond 32 bits, an
  /// element size not above 0 or when memory runs out.
  bool init(int64_t n, int32_t s, int64_t maxBlockBytes, int32_t granularity);
  /// Allocates blocks until n elements fit; size becomes at least n. False
  /// before init, for a count beyond 32 bits or when memory runs out.
  bool reserve(int64_t n);
  /// Reads count elements from the stream into elements first...; the
  /// elements read are added to *elementsRead. A range outside the table's
  /// size is refused.
  void read(ErrorCode &result, PStream &stream, int64_t first, int64_t count, int64_t *elementsRead);
  /// Frees every block and the block list; all counts 0.
  void clear() noexcept;

  /// REQUIRES: 0 <= i < size.
  uint8_t *element(int64_t i) {
    return blocks[static_cast<int32_t>(i / elementsPerBlock)] + (i % elementsPerBlock) * elementSize;
  }

  Table<uint8_t *> blocks;
  int32_t size = 0;             ///< elements in use
  int32_t capacity = 0;         ///< elements the allocated blocks hold
  int32_t elementsPerBlock = 0;
  int32_t blockBytes = 0;
  int32_t elementSize = 0;
};

} // namespace ZnUtils
