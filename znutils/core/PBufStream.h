#pragma once
// PStream over a block of memory that never grows: a write past the end is
// cut short (the count shows it).

#include <cstdint>

#include "znutils/core/PStream.h"

namespace ZnUtils {

class PBufStream : public PStream {
public:
  PBufStream() = default;
  ~PBufStream() override;

  /// Frees an owned block, then reads from and writes into the caller's
  /// size bytes in place (borrowed: the caller keeps them alive).
  void setBuffer(void *data, int64_t size);

  ErrorCode Open() override;
  ErrorCode Close() override;
  ErrorCode Flush() override;
  ErrorCode Write(const void *data, int32_t size, int32_t *written) override;
  ErrorCode WriteString(const char *text) override;
  ErrorCode Read(void *data, int32_t size, int32_t *read) override;
  ErrorCode Seek(int64_t position) override;
  ErrorCode SeekOff(int64_t offset) override;
  /// Positions offset bytes before the end (0 <= offset <= size).
  ErrorCode SeekEnd(int64_t offset) override;
  int64_t getSize() override { return size_; }
  int64_t getPosition() override { return position_; }
  int isEof() override { return position_ >= size_; }
  int isOpen() override { return openCount_; }

  const uint8_t *getData() const noexcept { return data_; }

private:
  void freeOwned() noexcept;

  int32_t openCount_ = 0;
  int64_t position_ = 0;
  uint8_t *data_ = nullptr;
  int64_t size_ = 0;
  bool owned_ = true; ///< data_ is freed with free() when destroyed
};

} // namespace ZnUtils
