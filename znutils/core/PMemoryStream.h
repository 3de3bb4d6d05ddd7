#pragma once
// Read-only PStream over bytes in memory: the input of readers and loaders
// when the file is already loaded (tests, fuzz targets, archives). The bytes
// are borrowed or owned; bytes() hands the whole buffer to a reader that
// parses in place, without copying or per-byte calls.

#include <cstdint>
#include <vector>

#include "znutils/core/PStream.h"

namespace ZnUtils {

class PMemoryStream final : public PStream {
public:
  /// Borrows size bytes at data; the caller keeps them alive and unchanged.
  PMemoryStream(const void *data, size_t size);
  /// Owns the bytes.
  explicit PMemoryStream(std::vector<uint8_t> bytes);

  ErrorCode Open() override;
  ErrorCode Close() override;
  ErrorCode Flush() override { return {}; }
  /// Always "Stream is read-only": nothing is written.
  ErrorCode Write(const void *data, int32_t size, int32_t *written) override;
  ErrorCode WriteString(const char *text) override;
  ErrorCode Read(void *data, int32_t size, int32_t *read) override;
  ErrorCode Seek(int64_t position) override;
  ErrorCode SeekOff(int64_t offset) override;
  ErrorCode SeekEnd(int64_t offset) override;
  int64_t getSize() override { return static_cast<int64_t>(size_); }
  int64_t getPosition() override { return static_cast<int64_t>(position_); }
  int isEof() override { return position_ >= size_; }
  int isOpen() override { return openCount_; }

  /// The whole buffer, independent of the position.
  const uint8_t *bytes() const noexcept { return data_; }
  size_t size() const noexcept { return size_; }

private:
  std::vector<uint8_t> owned_;
  const uint8_t *data_;
  size_t size_;
  size_t position_ = 0;
  int32_t openCount_ = 1; ///< open from construction
};

} // namespace ZnUtils
