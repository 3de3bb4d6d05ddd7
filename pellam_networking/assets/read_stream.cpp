// ReadStreamOverAssetFile: prefix, file blocks and suffix as one stream.
#include "pellam_asset_stream.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "pellam_networking_private/AssetFileImpl.h"

namespace Pellam::Networking {

namespace {
// Presents an optional prefix, an asset file and an optional suffix as one continuous byte stream.
// The position is a region plus an offset inside it, and initialize, seek and read all move that
// pair, stepping over empty parts. File bytes go through a buffer holding one block, so small
// reads do not fetch the same block again. A block that has not arrived either ends the read early
// or is waited for through the callback.
constexpr const char *kReadContext = "Pellam::Networking::ReadStreamOverAssetFile::read";
constexpr uint64_t kAtEndOffset = UINT64_MAX;
} // namespace

struct ReadStreamOverAssetFileImpl {
  AssetFile::Ref file;
  const uint8_t *prefix = nullptr;
  uint32_t prefixLength = 0;
  const uint8_t *suffix = nullptr;
  uint32_t suffixLength = 0;
  uint64_t fileLength = 0;
  // 0 is not positioned, 1 the prefix, 2 the file, 3 the suffix and 4 the end.
  int32_t region = 0;
  uint64_t offset = 0;
  // Index of the block held in blockBuffer, or -1 for none.
  int64_t cachedBlock = -1;
  uint8_t *blockBuffer = nullptr;
  uint32_t blockBufferSize = 0;
  ReadStreamOverAssetFile::MissingBlockCallback missingBlockCallback = nullptr;
  void *callbackUserData = nullptr;
  // Negative turns partial reads off; otherwise read may return early at a missing block once it
  // has delivered at least this many bytes.
  int32_t partialReadsMinimum = -1;

  ~ReadStreamOverAssetFileImpl() { std::free(blockBuffer); }
  uint64_t total() const { return prefixLength + fileLength + suffixLength; }
  void moveTo(int32_t r) {
    region = r;
    offset = r == 4 ? kAtEndOffset : 0;
  }
  // After the prefix: the file, else the suffix, else the end.
  void afterPrefix() { moveTo(fileLength ? 2 : afterFileRegion()); }
  int32_t afterFileRegion() const { return suffixLength ? 3 : 4; }
};

ReadStreamOverAssetFile::ReadStreamOverAssetFile() : impl_(new ReadStreamOverAssetFileImpl) {}
ReadStreamOverAssetFile::~ReadStreamOverAssetFile() { delete impl_; }

// Keeps the prefix and suffix pointers without copying, so their memory must outlive the stream. A
// null pointer or a length of 0 or less leaves that part out.
pmbool ReadStreamOverAssetFile::initialize(const void *prefix, int32_t prefixLength, const AssetFile::Ref &file,
                                           const void *suffix, int32_t suffixLength, MissingBlockCallback callback,
                                           void *userData) {
  ReadStreamOverAssetFileImpl &s = *impl_;
  s.file = file;
  // UINT64_MAX is no usable length; the sums in total and posFallsIn would wrap around.
  if (file && file->stat.size == UINT64_MAX) return false;
  if (prefix && prefixLength > 0) {
    s.prefix = static_cast<const uint8_t *>(prefix);
    s.prefixLength = static_cast<uint32_t>(prefixLength);
  }
  if (suffix && suffixLength > 0) {
    s.suffix = static_cast<const uint8_t *>(suffix);
    s.suffixLength = static_cast<uint32_t>(suffixLength);
  }
  s.fileLength = file ? file->stat.size : 0;
  s.missingBlockCallback = callback;
  s.callbackUserData = userData;
  s.cachedBlock = -1;
  if (s.prefixLength) {
    s.moveTo(1);
  } else {
    s.afterPrefix();
  }
  return true;
}

// With a prefix of 10, a file of 100 and a suffix of 5 bytes, position 10 is file offset 0, 112 is
// suffix offset 2, 115 is the end and 116 lies beyond it.
ReadStreamOverAssetFile::FallsIn ReadStreamOverAssetFile::posFallsIn(uint64_t pos, uint64_t &offset) const {
  const ReadStreamOverAssetFileImpl &s = *impl_;
  if (pos < s.prefixLength) {
    offset = pos;
    return kInPrefix;
  }
  if (pos < s.prefixLength + s.fileLength) {
    offset = pos - s.prefixLength;
    return kInFile;
  }
  if (pos < s.total()) {
    offset = pos - s.prefixLength - s.fileLength;
    return kInSuffix;
  }
  offset = kAtEndOffset;
  return pos == s.total() ? kAtEnd : kBeyondEnd;
}

pmbool ReadStreamOverAssetFile::seek(uint64_t position) {
  uint64_t offset = 0;
  const FallsIn where = posFallsIn(position, offset);
  if (where == kBeyondEnd) return false;
  // The FallsIn value is stored as the region, so the enum and the region numbers have to agree. A
  // seek beyond the end returns before this and leaves the position alone.
  impl_->region = where;
  impl_->offset = offset;
  return true;
}

uint64_t ReadStreamOverAssetFile::getPos() const {
  const ReadStreamOverAssetFileImpl &s = *impl_;
  switch (s.region) {
  case 1: return s.offset;
  case 2: return s.prefixLength + s.offset;
  case 3: return s.prefixLength + s.fileLength + s.offset;
  case 4: return s.total();
  default: return UINT64_MAX;
  }
}

uint64_t ReadStreamOverAssetFile::getTotalSize() const { return impl_->total(); }
pmbool ReadStreamOverAssetFile::isEOF() const { return impl_->region == 4; }
void ReadStreamOverAssetFile::enablePartialReadsMode(int32_t minimum) { impl_->partialReadsMinimum = minimum; }

// Fills outBytes across region borders until n bytes are delivered or the end is reached, so got
// below n without an error means the end or a partial read. When an error comes midway, got still
// counts the bytes already copied.
ZnUtils::ErrorCode ReadStreamOverAssetFile::read(void *outBytes, uint64_t n, uint64_t &got) {
  ReadStreamOverAssetFileImpl &s = *impl_;
  got = 0;
  if (n == 0) return {};
  if (s.region == 0) return ZnUtils::ErrorCode(kReadContext, -1, "Stream not positioned anywhere");
  auto *out = static_cast<uint8_t *>(outBytes);
  // Advances the output, the count and the stream offset together; the callers only have to check
  // whether the region is used up.
  auto copy = [&](const uint8_t *from, uint64_t count) {
    std::memcpy(out, from, count);
    out += count;
    got += count;
    n -= count;
    s.offset += count;
  };
  while (n > 0) {
    if (s.region == 4) break;
    if (s.region == 1) {
      copy(s.prefix + s.offset, std::min<uint64_t>(n, s.prefixLength - s.offset));
      if (s.offset == s.prefixLength) s.afterPrefix();
      continue;
    }
    if (s.region == 3) {
      copy(s.suffix + s.offset, std::min<uint64_t>(n, s.suffixLength - s.offset));
      if (s.offset == s.suffixLength) s.moveTo(4);
      continue;
    }
    AssetFile &file = *s.file.get();
    const uint32_t b = file.getBlockSize();
    if (b == 0 || b == 0xFFFFFFFFu) // the file was closed under the stream
      return ZnUtils::ErrorCode(kReadContext, -1, "Failed to read block %d:%u - code %d", 0, b, kBlockWrongState);
    const uint64_t f64 = s.offset / b;
    const uint32_t f = static_cast<uint32_t>(f64);
    if (static_cast<int64_t>(f64) != s.cachedBlock) {
      if (s.blockBufferSize < b) { // the first block read, or a file reopened with larger blocks
        std::free(s.blockBuffer);
        s.blockBuffer = static_cast<uint8_t *>(std::malloc(b));
        s.blockBufferSize = s.blockBuffer ? b : 0;
      }
      if (!s.blockBuffer) return ZnUtils::ErrorCode(kReadContext, -1, "Failed to read block %d:%u - code %d",
                                                    static_cast<int>(f), b, -4);
      int32_t result;
      // Asks again after each callback, so the callback must wait for data or set an error, or
      // else this loop keeps spinning.
      while ((result = file.readBlock(f, s.blockBuffer)) == kBlockNotArrived) {
        // With a minimum of 0 this returns even when nothing has been delivered yet.
        if (s.partialReadsMinimum >= 0 && got >= static_cast<uint64_t>(s.partialReadsMinimum)) return {};
        if (!s.missingBlockCallback)
          return ZnUtils::ErrorCode(kReadContext, -1, "There are unreceived blocks and no callback was defined");
        ZnUtils::ErrorCode error;
        s.missingBlockCallback(this, s.callbackUserData, error);
        if (error.isError()) return error;
      }
      if (result <= 0)
        return ZnUtils::ErrorCode(kReadContext, -1, "Failed to read block %d:%u - code %d", static_cast<int>(f), b,
                                  result);
      // Only the last block may be short: 100 bytes in blocks of 32 make 4 blocks, the last
      // holding 4 bytes.
      const uint32_t expected = f + 1 >= file.blockCount ? file.getLastBlockSize() : b;
      if (static_cast<uint32_t>(result) != expected)
        return ZnUtils::ErrorCode(kReadContext, -1, "Unexpected eof reading block %d:%u - got %d, expected %u bytes",
                                  static_cast<int>(f), b, result, expected);
      s.cachedBlock = f;
    }
    const uint32_t length = f + 1 >= file.blockCount ? file.getLastBlockSize() : b;
    const uint64_t within = s.offset % b;
    // At offset 70 with blocks of 32, block 2 is loaded, within is 6, and up to 26 bytes can be
    // copied before the next block is needed.
    copy(s.blockBuffer + within, std::min<uint64_t>(n, length - within));
    if (s.offset >= s.fileLength) {
      s.moveTo(s.afterFileRegion());
      if (s.region == 4) return {};
    }
  }
  return {};
}

} // namespace Pellam::Networking
