/*
 * Reads integers of a stated byte order from a C file by fetching the raw bytes first and
 * assembling them after, so the host's byte order has no effect. A failed read returns false and
 * leaves the output value untouched, though the file position may have moved.
 */
#include "znutils/imageio/detail/FileByteReader.h"

#include "znutils/core/ByteOrder.h"

namespace ZnUtils::detail {

bool FileByteReader::be16(uint16_t &value) {
  uint8_t b[2];
  if (!read(b, 2))
    return false;
  value = loadBE16(b);
  return true;
}

bool FileByteReader::be32(uint32_t &value) {
  uint8_t b[4];
  if (!read(b, 4))
    return false;
  value = loadBE32(b);
  return true;
}

bool FileByteReader::le16(uint16_t &value) {
  uint8_t b[2];
  if (!read(b, 2))
    return false;
  value = loadU16(b);
  return true;
}

bool FileByteReader::le32(uint32_t &value) {
  uint8_t b[4];
  if (!read(b, 4))
    return false;
  value = loadU32(b);
  return true;
}

bool FileByteReader::beValue(int byteCount, uint32_t &value) {
  uint8_t b[4];
  if (byteCount < 1 || byteCount > 4 || !read(b, static_cast<size_t>(byteCount)))
    return false;
  value = 0;
  for (int i = 0; i < byteCount; ++i)
    value = value << 8 | b[i]; // 1 to 4 bytes: not a fixed width
  return true;
}

// Measures by seeking to the end and back, so the position is restored on success.
int64_t FileByteReader::bytesLeft() {
  const int64_t here = ftello(file_);
  if (here < 0 || fseeko(file_, 0, SEEK_END) != 0)
    return -1;
  const int64_t end = ftello(file_);
  if (fseeko(file_, here, SEEK_SET) != 0 || end < here)
    return -1;
  return end - here;
}

} // namespace ZnUtils::detail
