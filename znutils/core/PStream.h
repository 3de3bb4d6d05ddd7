#pragma once
// Abstract byte stream. Every operation returns an ErrorCode (null on
// success) and reports byte counts through out-parameters. Short transfers
// are not errors of Read/Write; ReadBuffer/WriteBuffer check exact counts.
//
// Write failures are sticky: the first failed write (an error from Write or a
// short WriteBuffer) is kept by the stream and returned again by Close, so a
// caller that only checks Close still sees a failed save. Close clears it.
//
// Values are little-endian on the stream. A stream is used by one thread at
// a time.

#include <cstdint>

#include "znutils/core/CharString.h"
#include "znutils/core/ErrorCode.h"

namespace ZnUtils {

class PStream {
public:
  PStream() = default;
  PStream(const PStream &) = delete;
  PStream &operator=(const PStream &) = delete;
  virtual ~PStream() = default;

  virtual ErrorCode Open() = 0;
  virtual ErrorCode Close() = 0;
  virtual ErrorCode Flush() = 0;
  virtual ErrorCode Write(const void *data, int32_t size, int32_t *written) = 0;
  /// The characters without the terminator, through WriteBuffer.
  virtual ErrorCode WriteString(const char *text) = 0;
  /// 16-bit length, then the text; written = text bytes + 2.
  virtual ErrorCode WritePascalStr(const char *text, int32_t length, int32_t *written);
  virtual ErrorCode Read(void *data, int32_t size, int32_t *read) = 0;
  /// Exactly size bytes, else "Expected %i bytes, got %i".
  virtual ErrorCode ReadBuffer(void *data, int32_t size);
  /// REQUIRES: data holds the stored length (at most 65535 bytes); no
  /// terminator is added.
  virtual ErrorCode ReadPascalStr(char *data, uint16_t *length, int32_t *read);
  /// capacityInLengthOut: buffer size on entry, string length on return;
  /// the text is terminated.
  virtual ErrorCode ReadPascalStr1(char *buffer, uint16_t *capacityInLengthOut, int32_t *read);
  /// 32-bit length, then the characters.
  virtual ErrorCode WriteCharString(const CharString &text);
  /// A negative length or one beyond the bytes left is an error and leaves
  /// the string empty.
  virtual ErrorCode ReadCharString(CharString &text);
  virtual ErrorCode Seek(int64_t position) = 0;
  virtual ErrorCode SeekOff(int64_t offset) = 0;
  virtual ErrorCode SeekEnd(int64_t offset) = 0;
  /// -1 when unknown.
  virtual int64_t getSize() = 0;
  /// Default: "Not implemented".
  virtual ErrorCode Truncate();
  /// -1 when unknown.
  virtual int64_t getPosition() = 0;
  virtual int isEof() = 0;
  /// Number of successful opens not yet closed.
  virtual int isOpen() = 0;

  /// Write, then "%i of %i bytes written" pushed when fewer bytes went out.
  ErrorCode WriteBuffer(const void *data, int32_t size);

  /// 2 bytes through Read; the count read is reported.
  ErrorCode read16(uint16_t *value, int32_t *read);
  /// 4 bytes through ReadBuffer.
  ErrorCode read32(uint32_t *value);
  /// 2 bytes through Write; the count written is reported.
  ErrorCode write16(uint16_t value, int32_t *written);
  /// 4 bytes through WriteBuffer.
  ErrorCode write32(uint32_t value);

  /// First write failure not yet reported by Close (null when none).
  const ErrorCode &writeError() const noexcept { return writeError_; }

protected:
  /// Keeps the first write failure; later ones are usually its consequences.
  void recordWriteError(const ErrorCode &error);
  /// Hands over the kept write failure and forgets it.
  ErrorCode takeWriteError() noexcept;
  /// Bytes between the position and the end; -1 when the stream cannot tell.
  int64_t bytesLeft();
  /// WriteBuffer of the characters of text (null writes nothing): the
  /// WriteString of every implementation.
  ErrorCode writeCharacters(const char *context, const char *text);

private:

  ErrorCode writeError_;
};

} // namespace ZnUtils
