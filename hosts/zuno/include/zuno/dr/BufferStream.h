/*
 * Holds a byte vector, one cursor and an open flag behind the PStream operations. Both
 * offset-based seeks compute an absolute position and pass it to Seek, so range handling for all
 * three belongs there.
 */
#pragma once
// A PStream over bytes in memory: the scene sources and sinks of the
// stand-in renderer.

#include <cstdint>
#include <mutex>
#include <vector>

#include "znutils/core/PStream.h"

namespace Zuno {

class BufferStream final : public ZnUtils::PStream {
public:
  BufferStream() = default;
  explicit BufferStream(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}

  ZnUtils::ErrorCode Open() override;
  ZnUtils::ErrorCode Close() override;
  ZnUtils::ErrorCode Flush() override { return {}; }
  ZnUtils::ErrorCode Write(const void *data, int32_t size, int32_t *written) override;
  ZnUtils::ErrorCode WriteString(const char *text) override;
  ZnUtils::ErrorCode Read(void *data, int32_t size, int32_t *read) override;
  ZnUtils::ErrorCode Seek(int64_t position) override;
  ZnUtils::ErrorCode SeekOff(int64_t offset) override { return Seek(position_ + offset); }
  // With 100 bytes held, -10 asks Seek for 90 and 0 asks for 100, the position isEof counts as the
  // end.
  ZnUtils::ErrorCode SeekEnd(int64_t offset) override {
    return Seek(static_cast<int64_t>(bytes_.size()) + offset);
  }
  int64_t getSize() override { return static_cast<int64_t>(bytes_.size()); }
  int64_t getPosition() override { return position_; }
  // Also true for an empty buffer at position 0.
  int isEof() override { return position_ >= static_cast<int64_t>(bytes_.size()); }
  int isOpen() override { return open_; }

  // Refers to the live vector, so copy it if the stream may change or be destroyed first.
  const std::vector<uint8_t> &bytes() const { return bytes_; }

private:
  std::vector<uint8_t> bytes_;
  int64_t position_ = 0;
  int open_ = 0;
};

} // namespace Zuno
