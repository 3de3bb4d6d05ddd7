// Writing one voxel record.
#include <memory>
#include <new>

#include <zlib.h>

#include "znutils/meshfile/MeshFormat.h"
#include "znutils/meshfile/MeshVoxel.h"
#include "znutils/core/StreamIO.h"

namespace ZnUtils {

namespace {

ErrorCode writeChannelHeader(PStream *stream, const MeshChannel &c) {
  uint8_t b[kChannelHeaderSize];
  storeU32(b, c.elementSize);
  storeU32(b + 4, c.numElements);
  storeU16(b + 8, c.channelId);
  storeU16(b + 10, c.dependsOnChannelId);
  storeU32(b + 12, c.flags);
  return stream->WriteBuffer(b, kChannelHeaderSize);
}

void writeCompressed(PStream *stream, const MeshChannel &c, int index, ErrorCode &err) {
  uLong size = static_cast<uLong>(c.dataSize());
  uLongf bound = compressBound(size);
  std::unique_ptr<Bytef[]> buffer(new (std::nothrow) Bytef[bound]);
  if (!buffer) {
    err.push(nullptr, Z_MEM_ERROR, "Error %d compressing channel %i data", Z_MEM_ERROR, index);
    return;
  }
  int z = compress(buffer.get(), &bound, static_cast<const Bytef *>(c.data), size);
  if (z != Z_OK) {
    err.push(nullptr, z, "Error %d compressing channel %i data", z, index);
    return;
  }
  if (bound > uLongf(INT32_MAX)) {
    err.push(nullptr, -1, "Error %d compressing channel %i data", -1, index);
    return;
  }
  if (ErrorCode e = writeU32(stream, static_cast<uint32_t>(bound))) {
    err = e;
    err.push(nullptr, err.getCode(), "Error writing compressed length");
    return;
  }
  if (ErrorCode e = stream->WriteBuffer(buffer.get(), static_cast<int32_t>(bound))) {
    err = e;
    err.push(nullptr, err.getCode(), "Error writing mesh channel %i data", index);
  }
}

} // namespace

ErrorCode MeshVoxel::save(PStream *stream) {
  ErrorCode err = writeU32(stream, static_cast<uint32_t>(numChannels));
  for (int32_t i = 0; i < numChannels && !err; ++i) {
    MeshChannel &c = channels[i];
    // Sizes the format cannot carry, or data that is not there, are refused
    // before anything of the channel is written.
    if (c.dataSize() > uint64_t(INT32_MAX))
      err = ErrorCode(nullptr, -1, "Mesh channel %i too large (%u x %u bytes)", i, c.elementSize,
                      c.numElements);
    else if (c.dataSize() > 0 && !c.data)
      err = ErrorCode(nullptr, -1, "Mesh channel %i has no data", i);
    if (err)
      break;
    if (c.dataSize() > kCompressThreshold)
      c.flags |= kChannelCompressed;
    err = writeChannelHeader(stream, c);
  }
  for (int32_t i = 0; i < numChannels && !err; ++i) {
    const MeshChannel &c = channels[i];
    if (c.flags & kChannelCompressed) {
      writeCompressed(stream, c, i, err);
    } else if (c.dataSize() > 0) {
      if (ErrorCode e = stream->WriteBuffer(c.data, static_cast<int32_t>(c.dataSize()))) {
        err = e;
        err.push(nullptr, -1, "Error writing mesh channel %i", i);
      }
    }
  }
  for (int32_t i = 0; i < numChannels && !err; ++i) {
    if (ErrorCode e = writeU32(stream, channelChecksum(channels[i]))) {
      err = e;
      err.push(nullptr, err.getCode(), "Error writing checksum for channel %i", i);
    }
  }
  if (err)
    err.push("ZnUtils::MeshVoxel::save", err.getCode(), "Error writing mesh voxel");
  return err;
}

} // namespace ZnUtils
