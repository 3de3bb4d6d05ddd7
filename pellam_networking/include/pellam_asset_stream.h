#pragma once
// ReadStreamOverAssetFile: an optional prefix, an asset file and an
// optional suffix read as one sequential stream with a position, seeking
// and an end. The file is read block by block through AssetFile::readBlock,
// so a file that is still arriving can be read: at a block that has not
// arrived the stream returns what it has (partial reads mode) or calls the
// missing-block callback, which waits (or sets an error to abort) and then
// lets the stream try again. One thread uses a stream; the callback runs on
// it with no lock held. The prefix and suffix bytes are not copied: the
// caller keeps them alive for the stream's life.

#include <cstdint>

#include "pellam_asset_file.h"
#include "znutils/core/ErrorCode.h"

namespace Pellam::Networking {

struct ReadStreamOverAssetFileImpl;

class PELLAM_API ReadStreamOverAssetFile {
public:
  /// Called at a block that has not arrived; an error set in the last
  /// argument ends the read with it.
  using MissingBlockCallback = void (*)(ReadStreamOverAssetFile *stream, void *userData, ZnUtils::ErrorCode &error);
  enum FallsIn : int32_t { kBeyondEnd = 0, kInPrefix = 1, kInFile = 2, kInSuffix = 3, kAtEnd = 4 };

  ReadStreamOverAssetFile();
  ~ReadStreamOverAssetFile();
  ReadStreamOverAssetFile(const ReadStreamOverAssetFile &) = delete;
  ReadStreamOverAssetFile &operator=(const ReadStreamOverAssetFile &) = delete;

  /// False for a file whose size is unknown.
  pmbool initialize(const void *prefix, int32_t prefixLength, const AssetFile::Ref &file, const void *suffix,
                    int32_t suffixLength, MissingBlockCallback callback, void *userData);
  /// Up to n bytes; got counts what was copied, also before an error.
  ZnUtils::ErrorCode read(void *out, uint64_t n, uint64_t &got);
  /// False (position unchanged) beyond the end.
  pmbool seek(uint64_t position);
  /// 0xFFFFFFFFFFFFFFFF before initialize.
  uint64_t getPos() const;
  uint64_t getTotalSize() const;
  pmbool isEOF() const;
  /// A read that meets a missing block returns once it has copied at least
  /// minimum bytes (0: at once; -1, the default: never early).
  void enablePartialReadsMode(int32_t minimum);

private:
  FallsIn posFallsIn(uint64_t position, uint64_t &offset) const;
  ReadStreamOverAssetFileImpl *impl_;
};

} // namespace Pellam::Networking
