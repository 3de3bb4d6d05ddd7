/*
 * An in-memory stream over one growable buffer, with a single position shared by reads and writes.
 * Writing past the end extends the buffer; reading stops at its end.
 */
#include "zuno/dr/BufferStream.h"

#include <algorithm>
#include <cstring>

namespace Zuno {

ZnUtils::ErrorCode BufferStream::Open() {
  open_ = 1;
  // Rewinds without clearing the bytes, so earlier data can be read back.
  position_ = 0;
  return {};
}

ZnUtils::ErrorCode BufferStream::Close() {
  open_ = 0;
  return {};
}

ZnUtils::ErrorCode BufferStream::Write(const void *data, int32_t size, int32_t *written) {
  if (written)
    *written = 0;
  if (size < 0)
    return ZnUtils::ErrorCode("BufferStream::Write", -1, "Negative size");
  const size_t at = static_cast<size_t>(position_);
  // resize zero-fills a gap left by Seek: writing 3 bytes at position 6 of a 4-byte buffer makes
  // it 9 long, with bytes 4 and 5 zero.
  if (bytes_.size() < at + static_cast<size_t>(size))
    bytes_.resize(at + static_cast<size_t>(size));
  if (size)
    std::memcpy(bytes_.data() + at, data, static_cast<size_t>(size));
  position_ += size;
  if (written)
    *written = size;
  return {};
}

ZnUtils::ErrorCode BufferStream::WriteString(const char *text) {
  return writeCharacters("BufferStream::WriteString", text);
}

ZnUtils::ErrorCode BufferStream::Read(void *data, int32_t size, int32_t *read) {
  const int64_t left = static_cast<int64_t>(bytes_.size()) - position_;
  // A position past the end makes left negative, which the clamp turns into a read of 0 bytes
  // without an error.
  const int32_t n = static_cast<int32_t>(std::max<int64_t>(0, std::min<int64_t>(left, size)));
  if (n > 0)
    std::memcpy(data, bytes_.data() + position_, static_cast<size_t>(n));
  position_ += n;
  if (read)
    *read = n;
  return {};
}

ZnUtils::ErrorCode BufferStream::Seek(int64_t position) {
  position_ = std::max<int64_t>(0, position);
  return {};
}

} // namespace Zuno
