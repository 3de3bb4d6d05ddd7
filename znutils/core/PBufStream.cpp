/*
 * Reads and writes a fixed memory block through one position shared by reads, writes and seeks.
 * setBuffer replaces the block but leaves the position alone, so Open, which rewinds to 0, or a
 * seek belongs after it. Transfers are cut at the block's end and still succeed, so callers must
 * compare the returned count with the size they asked for.
 */
#include "znutils/core/PBufStream.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace ZnUtils {

PBufStream::~PBufStream() { freeOwned(); }

void PBufStream::freeOwned() noexcept {
  // The default state is owned with a null pointer, which free accepts.
  if (owned_) std::free(data_);
  data_ = nullptr;
}

void PBufStream::setBuffer(void *data, int64_t size) {
  freeOwned();
  data_ = static_cast<uint8_t *>(data);
  // No memory means no bytes, whatever size comes with it.
  size_ = data ? size : 0;
  owned_ = false;
}

ErrorCode PBufStream::Open() {
  position_ = 0;
  ++openCount_;
  return ErrorCode();
}

ErrorCode PBufStream::Close() {
  --openCount_;
  return takeWriteError();
}

ErrorCode PBufStream::Flush() { return ErrorCode(); }

ErrorCode PBufStream::Read(void *data, int32_t size, int32_t *read) {
  if (read) *read = 0;
  // Tested before the size, so at the end even a negative size succeeds with a count of 0.
  if (position_ >= size_) return ErrorCode();
  if (size < 0) return ErrorCode("PBufStream::Read", -1, "Invalid read size (%d)", size);
  // With 100 bytes and position 95, a request for 10 copies 5.
  const int64_t count = std::min<int64_t>(size, size_ - position_);
  std::memcpy(data, data_ + position_, static_cast<size_t>(count));
  position_ += count;
  if (read) *read = static_cast<int32_t>(count);
  return ErrorCode();
}

ErrorCode PBufStream::Write(const void *data, int32_t size, int32_t *written) {
  if (written) *written = 0;
  // A negative size, or a position left beyond a smaller block by
  // setBuffer, gives a negative count: nothing is copied.
  const int64_t count = std::min<int64_t>(size, size_ - position_);
  if (count <= 0) return ErrorCode();
  std::memcpy(data_ + position_, data, static_cast<size_t>(count));
  position_ += count;
  if (written) *written = static_cast<int32_t>(count);
  return ErrorCode();
}

ErrorCode PBufStream::WriteString(const char *text) {
  return writeCharacters("PBufStream::WriteString", text);
}

ErrorCode PBufStream::Seek(int64_t position) {
  // A position equal to size_ is allowed: it is the end, where isEof is true and reads give 0
  // bytes.
  if (position < 0 || position > size_)
    return ErrorCode("PBufStream::Seek", -1, "Seek position=%lli, buffer size=%lli",
                     static_cast<long long>(position), static_cast<long long>(size_));
  position_ = position;
  return ErrorCode();
}

ErrorCode PBufStream::SeekOff(int64_t offset) { return Seek(position_ + offset); }

ErrorCode PBufStream::SeekEnd(int64_t offset) {
  if (offset < 0 || offset > size_)
    return ErrorCode("PBufStream::SeekEnd", -1, "Seek position=%lli, buffer size=%lli",
                     static_cast<long long>(offset), static_cast<long long>(size_));
  // The offset counts backwards: 10 in a block of 100 gives position 90.
  position_ = size_ - offset;
  return ErrorCode();
}

} // namespace ZnUtils
