/*
 * Builds exact-count, integer and string transfers on the virtual Read and Write of a concrete
 * stream. Strings carry a 16-bit or 32-bit length ahead of their text, and the readers check that
 * length before they fetch the text. The write helpers pass their failures to recordWriteError,
 * which keeps the first one until takeWriteError collects it. A failed read does not put the
 * position back, so a caller that wants to retry must seek.
 */
#include "znutils/core/PStream.h"

#include <cstring>

#include "znutils/core/ByteOrder.h"

namespace ZnUtils {

void PStream::recordWriteError(const ErrorCode &error) {
  if (error && !writeError_) writeError_ = error;
}

ErrorCode PStream::takeWriteError() noexcept { return std::move(writeError_); }

// An unknown size or position gives -1, which callers must tell apart from 0; a position beyond
// the end counts as 0 left.
int64_t PStream::bytesLeft() {
  int64_t size = getSize();
  int64_t position = getPosition();
  if (size < 0 || position < 0) return -1;
  return size > position ? size - position : 0;
}

ErrorCode PStream::WriteBuffer(const void *data, int32_t size) {
  int32_t written = 0;
  ErrorCode error = Write(data, size, &written);
  // Write may report success with fewer bytes, so the count is compared as well; the push turns
  // such a short write into a failure.
  if (written < size) error.push("PStream::WriteBuffer", -1, "%i of %i bytes written", written, size);
  recordWriteError(error);
  return error;
}

// A null text succeeds without a write. The length is checked before the cast because Write takes
// a 32-bit signed size.
ErrorCode PStream::writeCharacters(const char *context, const char *text) {
  if (!text) return ErrorCode();
  const size_t length = std::strlen(text);
  if (length > INT32_MAX) return ErrorCode(context, -1, "String too long (%zu)", length);
  return WriteBuffer(text, static_cast<int32_t>(length));
}

ErrorCode PStream::ReadBuffer(void *data, int32_t size) {
  int32_t got = 0;
  ErrorCode error = Read(data, size, &got);
  if (error) return error;
  if (got < size) return ErrorCode("PStream::ReadBuffer", -1, "Expected %i bytes, got %i", size, got);
  return ErrorCode();
}

// A short read is not an error here, so callers must check that *read is 2. The zeroed bytes keep
// *value defined: if only 0x34 arrives, it becomes 0x0034.
ErrorCode PStream::read16(uint16_t *value, int32_t *read) {
  uint8_t bytes[2] = {0, 0};
  int32_t got = 0;
  ErrorCode error = Read(bytes, 2, &got);
  if (read) *read = got;
  *value = loadU16(bytes);
  return error;
}

ErrorCode PStream::read32(uint32_t *value) {
  uint8_t bytes[4] = {0, 0, 0, 0};
  ErrorCode error = ReadBuffer(bytes, 4);
  *value = loadU32(bytes);
  return error;
}

ErrorCode PStream::write16(uint16_t value, int32_t *written) {
  const uint8_t bytes[2] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
  int32_t count = 0;
  ErrorCode error = Write(bytes, 2, &count);
  recordWriteError(error);
  if (written) *written = count;
  return error;
}

ErrorCode PStream::write32(uint32_t value) {
  const uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                            static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
  return WriteBuffer(bytes, 4);
}

// The length must fit the 16-bit prefix, so 65535 is the largest accepted; a null text is allowed
// only with length 0.
ErrorCode PStream::WritePascalStr(const char *text, int32_t length, int32_t *written) {
  if (written) *written = 0;
  if (length < 0 || length > 0xFFFF || (length > 0 && !text))
    return ErrorCode("PStream::WritePascalStr", -1, "Invalid string length %i", length);
  int32_t count = 0;
  ErrorCode error = write16(static_cast<uint16_t>(length), &count);
  // The prefix is incomplete, so the text is not attempted and *written stays 0. If Write itself
  // failed, write16 has already recorded that error and the record below changes nothing; it
  // matters when Write returned success with 0 or 1 bytes.
  if (count < 2) {
    // The record of the short length comes first, a failure of the write under it.
    ErrorCode shortWrite =
        ErrorCode::chain(error, "PStream::WritePascalStr", -1, "%i of %i bytes written", count, 2);
    recordWriteError(shortWrite);
    return shortWrite;
  }
  if (error) return error;
  int32_t textCount = 0;
  // A short text write without an error is still returned as success. The caller sees it in
  // *written: 7 for a 10-character string of which 5 characters went out.
  if (length > 0) {
    error = Write(text, length, &textCount);
    // A short text write leaves a corrupt string behind: keep it for Close.
    if (!error && textCount < length)
      recordWriteError(
          ErrorCode("PStream::WritePascalStr", -1, "%i of %i bytes written", textCount, length));
    recordWriteError(error);
  }
  if (written) *written = textCount + 2;
  return error;
}

// *length stays 0 unless the whole text arrives. If the text fails after a complete prefix, *read
// still says 2.
ErrorCode PStream::ReadPascalStr(char *data, uint16_t *length, int32_t *read) {
  *length = 0;
  uint16_t stored = 0;
  int32_t got = 0;
  ErrorCode error = read16(&stored, &got);
  if (read) *read = got;
  if (error) return error;
  if (got < 2) return ErrorCode("PStream::ReadPascalStr", -1, "expected %i bytes, got %i", 2, got);
  if (stored == 0) return ErrorCode();
  error = ReadBuffer(data, stored);
  if (error) return error;
  *length = stored;
  if (read) *read = 2 + stored;
  return ErrorCode();
}

ErrorCode PStream::ReadPascalStr1(char *buffer, uint16_t *capacityInLengthOut, int32_t *read) {
  const int32_t capacity = *capacityInLengthOut;
  uint16_t stored = 0;
  int32_t got = 0;
  ErrorCode error = read16(&stored, &got);
  if (read) *read = got;
  if (error) return error;
  if (got < 2) return ErrorCode("PStream::ReadPascalStr1", -1, "expected %i bytes, got %i", 2, got);
  if (stored == 0) return ErrorCode();
  // One byte is reserved for the terminator: a capacity of 8 takes 7 characters and refuses 8. The
  // arithmetic is signed, so a capacity of 0 gives -1 and refuses too. The prefix has been
  // consumed by then, but the text has not.
  if (stored > capacity - 1)
    return ErrorCode("PStream::ReadPascalStr1", -1, "Buffer length = %i too short for %i characters",
                     capacity, static_cast<int>(stored));
  error = ReadBuffer(buffer, stored);
  if (error) return error;
  buffer[stored] = '\0';
  *capacityInLengthOut = stored;
  if (read) *read = 2 + stored;
  return ErrorCode();
}

ErrorCode PStream::WriteCharString(const CharString &text) {
  const int64_t length = text.length();
  if (length > INT32_MAX)
    return ErrorCode("PStream::WriteCharString", -1, "String too long (%lli)",
                     static_cast<long long>(length));
  // An empty string is just its four length bytes; write32 has already recorded a failure of its
  // own.
  ErrorCode error = write32(static_cast<uint32_t>(length));
  if (error || length == 0) return error;
  int32_t written = 0;
  error = Write(text.ptr(), static_cast<int32_t>(length), &written);
  if (written < length)
    error.push("PStream::WriteBuffer", -1, "%i of %i bytes written", written,
               static_cast<int32_t>(length));
  recordWriteError(error);
  return error;
}

ErrorCode PStream::ReadCharString(CharString &text) {
  uint32_t stored = 0;
  ErrorCode error = read32(&stored);
  if (error) return error;
  // Read as signed, so a stored 0xFFFFFFFF becomes -1 and is rejected below.
  const int32_t length = static_cast<int32_t>(stored);
  if (length <= 0) {
    text.release();
    if (length < 0)
      return ErrorCode("PStream::ReadCharString", -1, "Invalid string length %i", length);
    return ErrorCode();
  }
  // Checked before the string is sized, so a hostile length allocates nothing.
  int64_t left = bytesLeft();
  // With 10 bytes left, a length of 12 stops here. A stream that cannot tell (-1) skips this test
  // and depends on the allocation and count checks that follow.
  if (left >= 0 && left < length) {
    text.release();
    return ErrorCode("PStream::ReadCharString", -1, "expected %i bytes, got %lli", length,
                     static_cast<long long>(left));
  }
  text.setLength(length);
  char *target = text.data();
  if (!target || text.length() != length) {
    text.release();
    return ErrorCode("PStream::ReadCharString", -1, "Cannot allocate %i bytes", length);
  }
  int32_t got = 0;
  error = Read(target, length, &got);
  if (error) return error;
  if (got != length)
    return ErrorCode("PStream::ReadCharString", -1, "expected %i bytes, got %i", length, got);
  return ErrorCode();
}

ErrorCode PStream::Truncate() { return ErrorCode("PStream::Truncate", -1, "Not implemented"); }

} // namespace ZnUtils
