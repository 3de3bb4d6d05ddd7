/*
 * Reads integers of a stated byte order from a PStream, assembling them from raw bytes. A position
 * sought beyond the end is kept in pastEnd_ instead of being passed to the stream; while it is
 * set, position reports it and non-empty reads fail, until a seek comes back within the stream.
 */
#include "znutils/imageio/detail/StreamByteReader.h"

#include <algorithm>

#include "znutils/core/ByteOrder.h"
#include "znutils/core/PStream.h"

namespace ZnUtils::detail {

bool StreamByteReader::read(void *data, size_t count) {
  if (pastEnd_ >= 0)
    return count == 0;
  auto *out = static_cast<uint8_t *>(data);
  while (count > 0) {
    // Read takes a 32-bit count, so large requests go in pieces of at most 1 GiB.
    const int32_t chunk = static_cast<int32_t>(std::min<size_t>(count, size_t(1) << 30));
    int32_t got = 0;
    if (stream_.Read(out, chunk, &got)) {
      error_ = true;
      return false;
    }
    // End of the stream: false without setting error_, which tells it apart from a stream failure.
    if (got <= 0)
      return false;
    out += got;
    count -= static_cast<size_t>(got);
  }
  return true;
}

bool StreamByteReader::be16(uint16_t &value) {
  uint8_t b[2];
  if (!read(b, 2))
    return false;
  value = loadBE16(b);
  return true;
}

bool StreamByteReader::be32(uint32_t &value) {
  uint8_t b[4];
  if (!read(b, 4))
    return false;
  value = loadBE32(b);
  return true;
}

bool StreamByteReader::le16(uint16_t &value) {
  uint8_t b[2];
  if (!read(b, 2))
    return false;
  value = loadU16(b);
  return true;
}

bool StreamByteReader::le32(uint32_t &value) {
  uint8_t b[4];
  if (!read(b, 4))
    return false;
  value = loadU32(b);
  return true;
}

bool StreamByteReader::beValue(int byteCount, uint32_t &value) {
  uint8_t b[4];
  if (byteCount < 1 || byteCount > 4 || !read(b, static_cast<size_t>(byteCount)))
    return false;
  value = 0;
  for (int i = 0; i < byteCount; ++i)
    value = value << 8 | b[i]; // 1 to 4 bytes: not a fixed width
  return true;
}

bool StreamByteReader::seek(int64_t position) {
  if (position < 0)
    return false;
  const int64_t size = stream_.getSize();
  // The end itself is a valid position; with an unknown (negative) size the stream decides.
  if (size >= 0 && position > size) {
    pastEnd_ = position;
    return true;
  }
  pastEnd_ = -1;
  return !stream_.Seek(position);
}

bool StreamByteReader::skip(int64_t count) {
  const int64_t here = position();
  // Comparing count with -here refuses a move before the start without forming the sum.
  return here >= 0 && count >= -here && seek(here + count);
}

int64_t StreamByteReader::position() { return pastEnd_ >= 0 ? pastEnd_ : stream_.getPosition(); }

int64_t StreamByteReader::bytesLeft() {
  const int64_t size = stream_.getSize(), here = position();
  if (size < 0 || here < 0 || here > size)
    return -1;
  return size - here;
}

} // namespace ZnUtils::detail
