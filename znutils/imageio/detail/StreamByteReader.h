#pragma once
// Reads fixed-width values from a PStream in an explicit byte order. Every
// read reports whether all of its bytes arrived. Seeking past the end is
// allowed (later reads fail), as with files.

#include <cstddef>
#include <cstdint>

namespace ZnUtils {
class PStream;
}

namespace ZnUtils::detail {

class StreamByteReader {
public:
  explicit StreamByteReader(PStream &stream) : stream_(stream) {}

  bool read(void *data, size_t count);
  bool u8(uint8_t &value) { return read(&value, 1); }
  bool be16(uint16_t &value);
  bool be32(uint32_t &value);
  bool le16(uint16_t &value);
  bool le32(uint32_t &value);
  /// Big-endian value of 1 to 4 bytes.
  bool beValue(int byteCount, uint32_t &value);
  bool seek(int64_t position);
  bool skip(int64_t count);
  int64_t position();
  /// Bytes from the position to the end; -1 when unknown or past the end.
  int64_t bytesLeft();
  /// True once a read failed with an error of the stream (not at its end).
  bool hasError() const noexcept { return error_; }
  PStream &stream() const noexcept { return stream_; }

private:
  PStream &stream_;
  int64_t pastEnd_ = -1; ///< position sought beyond the end, else -1
  bool error_ = false;
};

} // namespace ZnUtils::detail
