#pragma once
// PassThroughCache: what a file that only passes through (a relay's copy,
// read once soon after its blocks arrived) does with the page cache, so
// that a large file on its way does not fill memory with its pages. Runs
// of whole blocks from the start of the file go to disk as soon as they
// are written and leave the cache once they have also been read; the file
// on disk stays complete. Bookkeeping only: the asset file makes the
// system calls for the byte ranges this hands out.

#include <cstdint>

#include "pellam_networking_private/BlockBits.h"

namespace Pellam::Networking {

class PassThroughCache {
public:
  /// Runs of this many bytes (whole blocks, at least one) are written back
  /// and dropped together.
  static constexpr uint32_t kRunBytes = 4u << 20;

  struct ByteRange {
    uint64_t offset = 0;
    uint64_t length = 0;
  };

  /// False when memory for the read record runs out.
  bool reset(uint32_t blockSize, uint32_t blockCount);
  /// After a block was written, with the blocks present so far (all of
  /// them once the file is complete): the run to start writing back, when
  /// one was completed from the start of the file.
  bool noteWritten(const BlockBits *present, ByteRange &writeBack);
  /// After block index was read: the range to drop from the cache, when a
  /// run was read completely from the start of the file. It holds the run
  /// before as well, for pages that were still on their way to disk when
  /// it was dropped first.
  bool noteRead(uint32_t index, ByteRange &drop);

private:
  ByteRange blocks(uint32_t first, uint32_t end) const;
  /// The end of the whole runs among the first `fromStart` blocks (all of
  /// them once the file is complete).
  uint32_t wholeRunsEnd(uint32_t fromStart) const;

  uint32_t blockSize_ = 0;
  uint32_t blockCount_ = 0;
  uint32_t runBlocks_ = 1;
  uint32_t writtenFromStart_ = 0; ///< blocks from 0 known to be written
  uint32_t writtenBackTo_ = 0;    ///< end of the runs handed out for write-back
  uint32_t readFromStart_ = 0;    ///< blocks from 0 read at least once
  uint32_t droppedTo_ = 0;        ///< end of the runs handed out for dropping
  BlockBits read_;
};

} // namespace Pellam::Networking
