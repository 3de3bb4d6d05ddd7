#pragma once
// Reads fixed-width values from an open C file in an explicit byte order.
// Every read reports whether all of its bytes arrived.

#include <cstdint>
#include <cstdio>

namespace ZnUtils::detail {

class FileByteReader {
public:
  explicit FileByteReader(FILE *file) : file_(file) {}

  bool read(void *data, size_t count) { return std::fread(data, 1, count, file_) == count; }
  bool u8(uint8_t &value) { return read(&value, 1); }
  bool be16(uint16_t &value);
  bool be32(uint32_t &value);
  bool le16(uint16_t &value);
  bool le32(uint32_t &value);
  /// Big-endian value of 1 to 4 bytes.
  bool beValue(int byteCount, uint32_t &value);
  bool seek(int64_t position) { return fseeko(file_, position, SEEK_SET) == 0; }
  bool skip(int64_t count) { return fseeko(file_, count, SEEK_CUR) == 0; }
  int64_t position() { return ftello(file_); }
  /// Bytes from the position to the end of the file; -1 when unknown.
  int64_t bytesLeft();
  bool hasError() { return std::ferror(file_) != 0; }
  FILE *file() const noexcept { return file_; }

private:
  FILE *file_;
};

} // namespace ZnUtils::detail
