/*
 * Serves reads from a buffer that stays fixed after construction. Read copies from position_ and
 * advances it, while the relative seeks end in Seek, whose range check keeps position_ between 0
 * and size_. Read relies on that invariant when it subtracts the two. Writes are refused.
 */
#include "znutils/core/PMemoryStream.h"

#include <algorithm>
#include <cstring>

namespace ZnUtils {

PMemoryStream::PMemoryStream(const void *data, size_t size)
    : data_(static_cast<const uint8_t *>(data)), size_(data ? size : 0) {}

// data_ and size_ are taken from owned_ after the move, which relies on owned_ being declared
// first in the class: members are initialised in declaration order.
PMemoryStream::PMemoryStream(std::vector<uint8_t> bytes)
    : owned_(std::move(bytes)), data_(owned_.data()), size_(owned_.size()) {}

ErrorCode PMemoryStream::Open() {
  position_ = 0;
  ++openCount_;
  return {};
}

ErrorCode PMemoryStream::Close() {
  if (openCount_ > 0)
    --openCount_;
  return takeWriteError();
}

ErrorCode PMemoryStream::Write(const void *, int32_t, int32_t *written) {
  if (written)
    *written = 0;
  return ErrorCode("PMemoryStream::Write", -1, "Stream is read-only");
}

ErrorCode PMemoryStream::WriteString(const char *) { return Write(nullptr, 0, nullptr); }

ErrorCode PMemoryStream::Read(void *data, int32_t size, int32_t *read) {
  if (read)
    *read = 0;
  if (size < 0)
    return ErrorCode("PMemoryStream::Read", -1, "Invalid read size (%d)", size);
  // With size_ 10 and position_ 8, a request for 5 copies 2 and succeeds; at the end it copies 0.
  const size_t count = std::min(static_cast<size_t>(size), size_ - position_);
  if (count)
    std::memcpy(data, data_ + position_, count);
  position_ += count;
  if (read)
    *read = static_cast<int32_t>(count);
  return {};
}

ErrorCode PMemoryStream::Seek(int64_t position) {
  if (position < 0 || static_cast<uint64_t>(position) > size_)
    return ErrorCode("PMemoryStream::Seek", -1, "Seek position=%lli, buffer size=%llu",
                     static_cast<long long>(position), static_cast<unsigned long long>(size_));
  position_ = static_cast<size_t>(position);
  return {};
}

ErrorCode PMemoryStream::SeekOff(int64_t offset) {
  if (offset < -static_cast<int64_t>(position_))
    return Seek(-1);
  return Seek(static_cast<int64_t>(position_) + offset);
}

// offset counts back from the end: 0 lands on the end, size_ on the start.
ErrorCode PMemoryStream::SeekEnd(int64_t offset) {
  if (offset < 0 || static_cast<uint64_t>(offset) > size_)
    return Seek(-1);
  return Seek(static_cast<int64_t>(size_) - offset);
}

} // namespace ZnUtils
