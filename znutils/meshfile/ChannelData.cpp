/*
 * Reads mesh channels from a stream in two stages: a counted table of fixed-size headers, then the
 * payload of one channel per call. The sizes and flags decoded from a header steer the payload
 * read, so the headers must come first. A payload is either raw bytes read straight into the
 * channel's buffer, or a 32-bit length followed by a zlib stream that is inflated into it. Claimed
 * sizes are compared with the bytes left in the stream before memory is allocated for them.
 */
#include "znutils/meshfile/ChannelData.h"

#include <memory>
#include <new>

#include <zlib.h>

#include "znutils/meshfile/MeshFormat.h"
#include "znutils/core/StreamIO.h"

namespace ZnUtils {

namespace {

constexpr const char *kContext = "readChannelData";
// Deflate cannot expand data by more than about 1032:1; a claimed size
// beyond that for the stored length is damage, refused before allocating.
constexpr uint64_t kMaxInflateRatio = 1032;

void dropData(MeshChannel &c) { c.freeData(); }

} // namespace

// Expects the stream at the start of this channel's payload. A buffer already in c.data is reused
// and must hold dataSize() bytes; a rejected size or failed read frees it, so no partly filled
// data remains.
ErrorCode readChannelData(PStream *stream, MeshChannel &c, bool skip) {
  const uint64_t size = c.dataSize();
  // A negative result turns the checks against the stream's end off. It is taken before the length
  // field is read, hence the 4 added to length below: with 100 bytes left, a length of 96 passes
  // and 97 fails.
  const int64_t left = streamBytesLeft(stream);
  if (c.flags & kChannelCompressed) {
    uint32_t length = 0;
    ErrorCode err = readU32(stream, &length);
    if (err) {
      dropData(c);
      return ErrorCode::chain(err, kContext, err.getCode(),
                              "Error reading compressed length for mesh channel %u", c.channelId);
    }
    if (left >= 0 && uint64_t(length) + 4 > uint64_t(left)) {
      dropData(c);
      return ErrorCode(kContext, -1, "Compressed length %u of mesh channel %u exceeds the file",
                       length, c.channelId);
    }
    // The 64 spare bytes give very short streams some slack: 10 compressed bytes may claim at most
    // 10 * 1032 + 64 = 10384.
    if (size > uint64_t(INT32_MAX) || size > uint64_t(length) * kMaxInflateRatio + 64) {
      dropData(c);
      return ErrorCode(kContext, -1, "Mesh channel %u: %llu bytes cannot come from %u compressed bytes",
                       c.channelId, static_cast<unsigned long long>(size), length);
    }
    if (skip)
      return stream->SeekOff(length);
    if (!c.data && !c.allocateData())
      return ErrorCode(kContext, -1, "Out of memory for mesh channel %u", c.channelId);
    std::unique_ptr<uint8_t[]> packed(new (std::nothrow) uint8_t[length ? length : 1]);
    if (!packed) {
      dropData(c);
      return ErrorCode(kContext, -1, "Out of memory for mesh channel %u", c.channelId);
    }
    if (length && (err = stream->ReadBuffer(packed.get(), static_cast<int32_t>(length)))) {
      dropData(c);
      return ErrorCode::chain(err, kContext, err.getCode(), "Error loading mesh channel %u", c.channelId);
    }
    // Goes in as the capacity of c.data and comes back as the number of bytes written.
    uLongf produced = static_cast<uLongf>(size);
    int z = uncompress(static_cast<Bytef *>(c.data), &produced, packed.get(), length);
    if (z != Z_OK) {
      dropData(c);
      return ErrorCode(kContext, z, "Error %d uncompressing mesh channel %u", z, c.channelId);
    }
    if (produced != size) {
      dropData(c);
      return ErrorCode(kContext, 0,
                       "Error uncompressing mesh channel %u: %llu bytes expected, %llu uncompressed",
                       c.channelId, static_cast<unsigned long long>(size),
                       static_cast<unsigned long long>(produced));
    }
    return {};
  }

  if (left >= 0 && size > uint64_t(left)) {
    dropData(c);
    return ErrorCode(kContext, -1, "Mesh channel %u: %llu bytes exceed the file", c.channelId,
                     static_cast<unsigned long long>(size));
  }
  // Skipping comes before the INT32_MAX test because only ReadBuffer needs a 32-bit count; a
  // larger raw payload can still be stepped over.
  if (skip)
    return stream->SeekOff(static_cast<int64_t>(size));
  if (size > uint64_t(INT32_MAX)) {
    dropData(c);
    return ErrorCode(kContext, -1, "Mesh channel %u too large", c.channelId);
  }
  if (!c.data && !c.allocateData())
    return ErrorCode(kContext, -1, "Out of memory for mesh channel %u", c.channelId);
  if (size == 0)
    return {};
  if (ErrorCode err = stream->ReadBuffer(c.data, static_cast<int32_t>(size))) {
    dropData(c);
    return ErrorCode::chain(err, kContext, err.getCode(), "Error loading mesh channel %u", c.channelId);
  }
  return {};
}

MeshChannel decodeChannelHeader(const uint8_t *bytes) {
  ByteCursor cur(bytes, kChannelHeaderSize);
  MeshChannel c;
  c.elementSize = cur.u32();
  c.numElements = cur.u32();
  c.channelId = cur.u16();
  c.dependsOnChannelId = cur.u16();
  // Ownership describes memory in this process, so a bit read from the stream must not set it.
  c.flags = cur.u32() & ~uint32_t(kChannelOwnsData);
  return c;
}

// On success the caller owns the array and releases it with delete[]. On failure, or for a count
// of zero, channels stays null and count 0.
ErrorCode readChannelHeaders(PStream *stream, MeshChannel *&channels, int32_t &count) {
  channels = nullptr;
  count = 0;
  uint32_t n = 0;
  if (ErrorCode err = readU32(stream, &n))
    return err;
  int64_t left = streamBytesLeft(stream);
  // Headers and checksums take 20 bytes a channel.
  if (n > uint32_t(INT32_MAX) || (left >= 0 && uint64_t(n) * 20 > uint64_t(left)))
    return ErrorCode("ZnUtils::MeshVoxel::load", -1, "Channel count %u exceeds the voxel record", n);
  if (n == 0)
    return {};
  std::unique_ptr<uint8_t[]> bytes(new (std::nothrow) uint8_t[size_t(n) * kChannelHeaderSize]);
  MeshChannel *table = new (std::nothrow) MeshChannel[n];
  if (!bytes || !table) {
    delete[] table;
    return ErrorCode("ZnUtils::MeshVoxel::load", -1, "Out of memory for %u channels", n);
  }
  if (ErrorCode err = stream->ReadBuffer(bytes.get(), static_cast<int32_t>(n * kChannelHeaderSize))) {
    delete[] table;
    return err;
  }
  for (uint32_t i = 0; i < n; ++i) {
    MeshChannel &c = table[i];
    c = decodeChannelHeader(bytes.get() + size_t(i) * kChannelHeaderSize);
    if (c.dataSize() > UINT32_MAX) {
      // The message is built before the table is deleted, since c refers into it.
      ErrorCode err("ZnUtils::MeshVoxel::load", -1, "Mesh channel %u: %u x %u bytes do not fit the format",
                    c.channelId, c.elementSize, c.numElements);
      delete[] table;
      return err;
    }
  }
  channels = table;
  count = static_cast<int32_t>(n);
  return {};
}

} // namespace ZnUtils
