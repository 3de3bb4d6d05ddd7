#pragma once
// Large memory buffer in front of another stream. Reading fetches whole
// blocks aligned to the buffer size; seeks inside the loaded block cost no
// inner operation. The inner stream is borrowed: never closed or deleted here.

#include <cstdint>

#include "znutils/core/PStream.h"

namespace ZnUtils {

class PBufferedStream : public PStream {
public:
  static constexpr int32_t kModeRead = 0;
  static constexpr int32_t kModeWrite = 1;

  PBufferedStream() = default;
  PBufferedStream(int32_t mode, PStream *inner, uint32_t bufferSize);
  /// In write mode pending bytes are written (an error is dropped: check Close).
  ~PBufferedStream() override;

  /// Sets mode, inner stream and buffer (reallocated when the size differs)
  /// and clears the state.
  void init(int32_t mode, PStream *inner, uint32_t bufferSize);

  ErrorCode Open() override;
  ErrorCode Close() override;
  ErrorCode Flush() override;
  ErrorCode Write(const void *data, int32_t size, int32_t *written) override;
  ErrorCode WriteString(const char *text) override;
  ErrorCode Read(void *data, int32_t size, int32_t *read) override;
  ErrorCode Seek(int64_t position) override;
  ErrorCode SeekOff(int64_t offset) override;
  ErrorCode SeekEnd(int64_t offset) override;
  int64_t getSize() override;
  int64_t getPosition() override;
  int isEof() override;
  int isOpen() override;

private:
  ErrorCode prepareBuffer();
  ErrorCode writePending();
  ErrorCode notInitialized(const char *context) const;

  uint8_t *buffer_ = nullptr;
  uint32_t bufferSize_ = 0;
  PStream *inner_ = nullptr;
  int64_t bufferStart_ = 0; ///< stream position of the first buffered byte
  int32_t pos_ = 0;         ///< read/write position inside the buffer
  int32_t valid_ = 0;       ///< meaningful bytes in the buffer
  bool loaded_ = false;     ///< the buffer describes the stream at bufferStart_
  bool atEnd_ = false;      ///< the buffered window reaches the inner stream's end
  bool dirty_ = false;      ///< the buffer holds bytes not yet written
  int32_t mode_ = kModeRead;
};

} // namespace ZnUtils
