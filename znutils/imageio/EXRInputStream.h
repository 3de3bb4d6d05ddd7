#pragma once
// OpenEXR input over the utility file streams, and the input file that owns
// its stream (the stream is built before and destroyed after the file).

#include <cstdint>
#include <string>

#include <OpenEXR/ImfIO.h>
#include <OpenEXR/ImfInputFile.h>

#include "znutils/core/PBufferedStream.h"
#include "znutils/core/PFileStream.h"
#include "znutils/imageio/ExrBufferBounds.h"

namespace ZnUtils {

class EXRInputStream final : public Imf::IStream {
public:
  /// Opens path for reading; bufferSize > 0 reads through a buffered stream
  /// of that size. Throws Iex::IoExc "Failed to open EXR file (...)".
  EXRInputStream(const char *path, uint32_t bufferSize);
  /// Reads `source` (borrowed: the caller keeps it open meanwhile); name is
  /// for messages.
  EXRInputStream(PStream &source, const char *name);
  ~EXRInputStream() override;

  /// Exactly n bytes, else Iex::IoExc "EXR file read failed (...)"; true
  /// while the stream is not at its end.
  bool read(char c[], int n) override;
  uint64_t tellg() override;
  /// Iex::IoExc "Seek input  EXR file failed (...)" on failure.
  void seekg(uint64_t position) override;

  /// Walks the header attributes (every part's, in multi-part files) and
  /// throws Iex::InputExc when one claims more bytes than the file holds:
  /// OpenEXR sizes an attribute's storage from its claim before reading
  /// it, so a short file could make it allocate gigabytes. Leaves the
  /// position where it was.
  void checkHeaderFitsTheFile();
  /// Length of the whole stream in bytes, negative when it cannot tell.
  int64_t fileSize() { return active_->getSize(); }

private:
  PFileStream file_;
  PBufferedStream buffered_;
  PStream *active_;
};

/// Checks the header before OpenEXR parses it: attribute sizes against the
/// file (Iex::InputExc), then the buffers it would size (EXRHeaderRefusal).
class EXRIStreamHolder {
protected:
  EXRIStreamHolder(const char *path, uint32_t bufferSize) : stream_(path, bufferSize) { checkHeader(); }
  EXRIStreamHolder(PStream &source, const char *name) : stream_(source, name) { checkHeader(); }
  EXRInputStream stream_;
  /// The first part's type as its header states it (empty: none).
  std::string partType_;

private:
  void checkHeader() {
    stream_.checkHeaderFitsTheFile();
    partType_ = refuseOversizedBuffers(stream_, stream_.fileSize());
  }
};

/// The checks alone, and the type of the first part, without a file of the
/// library's.
class EXRHeaderPeek : private EXRIStreamHolder {
public:
  EXRHeaderPeek(const char *path) : EXRIStreamHolder(path, 0x10000) {}
  EXRHeaderPeek(PStream &source, const char *name) : EXRIStreamHolder(source, name ? name : "stream") {}
  const std::string &partType() const { return partType_; }
};

/// One of the library's input files (`Imf::InputFile`, `Imf::RgbaInputFile`,
/// `Imf::DeepScanLineInputFile`, ...) over a checked `EXRInputStream`.
template <class File>
class EXRFileOn : private EXRIStreamHolder, public File {
public:
  static constexpr uint32_t kBufferSize = 0x80000;
  EXRFileOn(const char *path, int threadCount) : EXRIStreamHolder(path, kBufferSize), File(stream_, threadCount) {}
  /// `name` (the file's, for the library's messages) may be null: "stream".
  EXRFileOn(PStream &source, const char *name, int threadCount)
      : EXRIStreamHolder(source, name ? name : "stream"), File(stream_, threadCount) {}
};

using EXRInputFile = EXRFileOn<Imf::InputFile>;

} // namespace ZnUtils
