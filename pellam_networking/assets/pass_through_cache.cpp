// PassThroughCache: runs of blocks handed out for write-back and dropping
// as the written and read blocks reach further from the start of the file.
#include "pellam_networking_private/PassThroughCache.h"

#include <algorithm>

namespace Pellam::Networking {

// Tracks how far a file has been written and read without a gap from its start, and turns that
// progress into byte ranges to write back or to drop. Progress is handed out in whole runs of
// about kRunBytes, at least one block each. reset must come first, as it sets the sizes and clears
// the counters.
bool PassThroughCache::reset(uint32_t blockSize, uint32_t blockCount) {
  blockSize_ = blockSize;
  blockCount_ = blockCount;
  runBlocks_ = std::max<uint32_t>(1, blockSize ? kRunBytes / blockSize : 1);
  writtenFromStart_ = writtenBackTo_ = readFromStart_ = droppedTo_ = 0;
  read_.clear();
  return read_.resize(blockCount);
}

PassThroughCache::ByteRange PassThroughCache::blocks(uint32_t first, uint32_t end) const {
  return {static_cast<uint64_t>(first) * blockSize_, static_cast<uint64_t>(end - first) * blockSize_};
}

uint32_t PassThroughCache::wholeRunsEnd(uint32_t fromStart) const {
  // With runs of 8 blocks, 19 gives 16; the short last run counts only once the whole file is
  // covered.
  return fromStart == blockCount_ ? blockCount_ : fromStart - fromStart % runBlocks_;
}

bool PassThroughCache::noteWritten(const BlockBits *present, ByteRange &writeBack) {
  if (!present) {
    // No bit set means that every block is present.
    writtenFromStart_ = blockCount_;
  } else {
    while (writtenFromStart_ < blockCount_ && present->test(writtenFromStart_)) ++writtenFromStart_;
  }
  const uint32_t end = wholeRunsEnd(writtenFromStart_);
  if (end <= writtenBackTo_) return false;
  writeBack = blocks(writtenBackTo_, end);
  writtenBackTo_ = end;
  return true;
}

bool PassThroughCache::noteRead(uint32_t index, ByteRange &drop) {
  read_.setRange(index, 1, true);
  while (readFromStart_ < blockCount_ && read_.test(readFromStart_)) ++readFromStart_;
  const uint32_t end = wholeRunsEnd(readFromStart_);
  if (end <= droppedTo_) return false;
  // Goes back one run, so the run before is dropped again: with runs of 8, droppedTo_ 16 and end
  // 24, the range covers blocks 8 to 23.
  const uint32_t first = droppedTo_ >= runBlocks_ ? droppedTo_ - runBlocks_ : 0;
  drop = blocks(first, end);
  droppedTo_ = end;
  return true;
}

} // namespace Pellam::Networking
