/*
 * Stores equal-sized elements in separately allocated blocks, so growing adds blocks and leaves
 * existing elements where they are. init chooses the block geometry, which reserve needs before it
 * can add memory; read then fills elements already within size. clear frees the blocks and zeroes
 * the geometry, after which init is needed again.
 */
#include "znutils/core/MBVTable.h"

#include <algorithm>
#include <cstdlib>

namespace ZnUtils {

bool MBVTable::init(int64_t n, int32_t s, int64_t maxBlockBytes, int32_t granularity) {
  // Counts must fit the 32-bit size, and the element size divides below.
  if (n > INT32_MAX || s <= 0) return false;
  const int64_t g = granularity > 1 ? granularity : 1;
  const int64_t total = static_cast<int64_t>(s) * n;
  int64_t newBlock = maxBlockBytes;
  if (total < maxBlockBytes) {
    newBlock = total;
  } else if (g > 1 && maxBlockBytes % (s * g) != 0) {
    // Elements of 12 bytes, granularity 10 and a limit of 1000 give 960, that is 8 groups of 120.
    newBlock = maxBlockBytes - maxBlockBytes % (s * g);
    if (newBlock == 0) newBlock = s * g;
  }
  if (newBlock > INT32_MAX) return false;
  if (blocks.count > 0) {
    // Existing blocks can be kept only while old and new block sizes differ by at most a factor of
    // four.
    const int64_t b = blockBytes;
    if (elementSize == s && 4 * b >= newBlock && 4 * newBlock >= b && newBlock % g == 0)
      return reserve(n);
    clear();
  }
  int64_t block = std::max<int64_t>(newBlock, 64);
  if (s > 1) {
    // A block holds whole elements: 12-byte elements turn the minimum of 64 into 60, 5 per block.
    block -= block % s;
    if (block == 0) block = s;
  }
  blockBytes = static_cast<int32_t>(block);
  elementSize = s;
  elementsPerBlock = static_cast<int32_t>(block / s);
  return reserve(n);
}

bool MBVTable::reserve(int64_t n) {
  // Before init there is no block size to divide by.
  if (n > INT32_MAX || elementsPerBlock <= 0) return false;
  if (n <= capacity) {
    // A smaller n leaves size as it is.
    size = std::max<int32_t>(size, static_cast<int32_t>(n));
    return true;
  }
  const int64_t neededBlocks = (n - 1) / elementsPerBlock + 1;
  if (neededBlocks * elementsPerBlock > INT32_MAX) return false;
  while (blocks.count < neededBlocks) {
    auto *block = static_cast<uint8_t *>(std::malloc(static_cast<size_t>(blockBytes)));
    if (!block || !blocks.append(block)) {
      std::free(block);
      // Blocks gained before the failure stay usable as capacity, while size keeps its old value.
      capacity = blocks.count * elementsPerBlock;
      return false;
    }
  }
  capacity = static_cast<int32_t>(blocks.count * static_cast<int64_t>(elementsPerBlock));
  size = static_cast<int32_t>(n);
  return true;
}

void MBVTable::read(ErrorCode &result, PStream &stream, int64_t first, int64_t count,
                    int64_t *elementsRead) {
  // Elements outside the table lie in blocks that do not exist.
  if (first < 0 || count < 0 || first + count > size) {
    result.push("ZnUtils::MBVTable::read", -1, "Elements %lli to %lli outside %i elements",
                static_cast<long long>(first), static_cast<long long>(first + count), size);
    return;
  }
  int64_t index = first;
  int64_t remaining = count;
  while (remaining > 0) {
    // The rest of the current block, whole blocks, then the remainder.
    const int64_t offset = index % elementsPerBlock;
    // One read must not cross a block end: with 5 per block, first 3 and count 9 are read as 2, 5
    // and 2.
    const int64_t n = std::min<int64_t>(remaining, elementsPerBlock - offset);
    const int32_t bytes = static_cast<int32_t>(n * elementSize);
    int32_t got = 0;
    ErrorCode error = stream.Read(element(index), bytes, &got);
    // Added before the error check, so whole elements from a failed read count too; the caller
    // sets the starting value.
    if (elementsRead) *elementsRead += got / elementSize;
    if (error) {
      result.pushChain(error);
      return;
    }
    if (got < bytes) {
      result.push("ZnUtils::MBVTable::read", -1, "Expected %i bytes, got only %i", bytes, got);
      return;
    }
    index += n;
    remaining -= n;
  }
}

void MBVTable::clear() noexcept {
  // The table owns the blocks through plain pointers, so they must be freed before the list is.
  for (int32_t i = 0; i < blocks.count; ++i) std::free(blocks[i]);
  blocks.freeMem();
  size = capacity = elementsPerBlock = blockBytes = elementSize = 0;
}

} // namespace ZnUtils
