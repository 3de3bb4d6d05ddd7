// Writing one voxel record.
#include <memory>
#include <new>

#include <zlib.h>

#include "znutils/meshfile/MeshFormat.h"
#include "znutils/meshfile/MeshVoxel.h"
#include "znutils/core/StreamIO.h"

namespace ZnUtils {

namespace {

// Writes a voxel as its channel count, the headers of the channels, their data, and then one
// checksum per channel. Channels that are flagged or large are stored deflated, behind their
// compressed length. The deflating can be done ahead: beginPrepare makes one slot per channel,
// prepareChannel fills slot i, and save takes a slot if it still matches the channel, or else
// deflates the channel itself. The slots are shared state between these calls, and save empties
// them whether or not it succeeded.
ErrorCode writeChannelHeader(PStream *stream, const MeshChannel &c) {
  uint8_t b[kChannelHeaderSize];
  storeU32(b, c.elementSize);
  storeU32(b + 4, c.numElements);
  storeU16(b + 8, c.channelId);
  storeU16(b + 10, c.dependsOnChannelId);
  storeU32(b + 12, c.flags);
  return stream->WriteBuffer(b, kChannelHeaderSize);
}

/// A channel deflated as one zlib stream at the default level.
struct Deflated {
  std::unique_ptr<uint8_t[]> bytes;
  uLongf size = 0;
  int result = Z_OK;
};

/// One deflate state per thread, reset for every channel: setting a state up
/// allocates and clears some 270 KB, which the many small channels of a cut
/// voxel would otherwise pay each time. Reset, it writes what a new one does.
class ThreadDeflater {
public:
  ThreadDeflater() { ready_ = deflateInit(&stream_, Z_DEFAULT_COMPRESSION) == Z_OK; }
  ~ThreadDeflater() {
    if (ready_)
      deflateEnd(&stream_);
  }
  ThreadDeflater(const ThreadDeflater &) = delete;
  ThreadDeflater &operator=(const ThreadDeflater &) = delete;

  /// compress() with the stream kept: the same calls on the same stream
  /// settings, so the same bytes and the same results.
  int compress(Bytef *dest, uLongf *destLen, const Bytef *source, uLong sourceLen) {
    // A failed setup in the constructor is tried again here, so one shortage of memory does not
    // disable the thread's deflater for good.
    if (!ready_)
      ready_ = deflateInit(&stream_, Z_DEFAULT_COMPRESSION) == Z_OK;
    if (!ready_ || deflateReset(&stream_) != Z_OK)
      return Z_MEM_ERROR;
    // zlib counts available bytes in uInt, which can be narrower than uLong, so both buffers are
    // handed over in pieces of at most this size.
    const uInt max = static_cast<uInt>(-1);
    uLong left = *destLen;
    *destLen = 0;
    stream_.next_out = dest;
    // Zero available on both sides makes the first pass of the loop load the first pieces.
    stream_.avail_out = 0;
    stream_.next_in = const_cast<Bytef *>(source);
    stream_.avail_in = 0;
    int err;
    do {
      if (stream_.avail_out == 0) {
        stream_.avail_out = left > uLong(max) ? max : static_cast<uInt>(left);
        left -= stream_.avail_out;
      }
      if (stream_.avail_in == 0) {
        stream_.avail_in = sourceLen > uLong(max) ? max : static_cast<uInt>(sourceLen);
        sourceLen -= stream_.avail_in;
      }
      // Z_FINISH is passed once no source remains beyond the current piece. If the destination is
      // used up, avail_out stays 0 and deflate returns Z_BUF_ERROR, which ends the loop.
      err = deflate(&stream_, sourceLen ? Z_NO_FLUSH : Z_FINISH);
    } while (err == Z_OK);
    *destLen = stream_.total_out;
    return err == Z_STREAM_END ? Z_OK : err;
  }

private:
  z_stream stream_{};
  bool ready_ = false;
};

// The deflater is thread_local, so calls on different threads do not share a zlib state. Callers
// must have refused sizes above INT32_MAX: up to there the cast and 2 * size both fit 32 bits.
Deflated deflateChannel(const MeshChannel &c) {
  thread_local ThreadDeflater deflater;
  Deflated d;
  const uint32_t size = static_cast<uint32_t>(c.dataSize());
  // Slack for data that does not shrink: 10000 bytes get 10000 + 20 + 12 = 10032.
  d.size = size + (2 * size) / 1000 + 12;
  d.bytes.reset(new (std::nothrow) uint8_t[d.size]);
  if (!d.bytes) {
    d.result = Z_MEM_ERROR;
    return d;
  }
  d.result = deflater.compress(d.bytes.get(), &d.size, static_cast<const Bytef *>(c.data), size);
  return d;
}

// Tests the size as well as the flag, because prepareChannel may run before save has set the flag
// on a large channel.
bool storedCompressed(const MeshChannel &c) {
  return (c.flags & kChannelCompressed) || c.dataSize() > kCompressThreshold;
}

void writeCompressed(PStream *stream, const uint8_t *bytes, uLongf size, int result, int index,
                     ErrorCode &err) {
  if (result != Z_OK) {
    err.push(nullptr, result, "Error %d compressing channel %i data", result, index);
    return;
  }
  if (ErrorCode e = writeU32(stream, static_cast<uint32_t>(size))) {
    err = e;
    err.push(nullptr, err.getCode(), "Error writing compressed length");
    return;
  }
  if (ErrorCode e = stream->WriteBuffer(bytes, static_cast<int32_t>(size))) {
    err = e;
    err.push(nullptr, err.getCode(), "Error writing mesh channel %i data", index);
  }
}

} // namespace

// Returns false when memory runs out and leaves no slots, in which case save deflates everything
// itself. Clearing before resizing resets old slots, so no earlier result survives.
bool MeshVoxel::beginPrepare() {
  try {
    priv->prepared.clear();
    priv->prepared.resize(numChannels > 0 ? static_cast<size_t>(numChannels) : 0);
  } catch (const std::bad_alloc &) {
    priv->prepared.clear();
    return false;
  }
  return true;
}

void MeshVoxel::prepareChannel(int32_t i) {
  if (i < 0 || static_cast<size_t>(i) >= priv->prepared.size() || i >= numChannels)
    return;
  const MeshChannel &c = channels[i];
  PreparedChannel &p = priv->prepared[static_cast<size_t>(i)];
  // What save refuses is left to save, which reports it.
  if (c.dataSize() > uint64_t(INT32_MAX) || (c.dataSize() > 0 && !c.data))
    return;
  // save compares this pointer and size to see whether the slot still fits. A change of the bytes
  // in place goes unnoticed, so the data must stay as it is until save.
  p.source = c.data;
  p.sourceSize = c.dataSize();
  p.dataSum = channelDataSum(c);
  if (storedCompressed(c)) {
    Deflated d = deflateChannel(c);
    p.bytes = std::move(d.bytes);
    // A failed deflate is kept as its result code, which save reports instead of trying again.
    p.size = static_cast<uint32_t>(d.result == Z_OK ? d.size : 0);
    p.zlibResult = d.result;
  }
  p.done = true;
}

void MeshVoxel::dropPrepared() noexcept { priv->prepared.clear(); }

ErrorCode MeshVoxel::save(PStream *stream) {
  // A prepared channel is used only while it still describes the channel.
  auto preparedOf = [this](int32_t i) -> const PreparedChannel * {
    if (static_cast<size_t>(i) >= priv->prepared.size())
      return nullptr;
    const PreparedChannel &p = priv->prepared[static_cast<size_t>(i)];
    const MeshChannel &c = channels[i];
    return p.done && p.source == c.data && p.sourceSize == c.dataSize() ? &p : nullptr;
  };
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
    // Set before the header is written, since the header stores the flags and the next pass
    // chooses the storage form by them. The flag stays on the channel after save.
    if (c.dataSize() > kCompressThreshold)
      c.flags |= kChannelCompressed;
    err = writeChannelHeader(stream, c);
  }
  for (int32_t i = 0; i < numChannels && !err; ++i) {
    const MeshChannel &c = channels[i];
    if (c.flags & kChannelCompressed) {
      const PreparedChannel *p = preparedOf(i);
      // A slot with neither bytes nor an error was prepared while the channel was to be stored
      // plain, so it is deflated now.
      if (p && (p->bytes || p->zlibResult != Z_OK)) {
        writeCompressed(stream, p->bytes.get(), p->size, p->zlibResult, i, err);
      } else {
        Deflated d = deflateChannel(c);
        writeCompressed(stream, d.bytes.get(), d.size, d.result, i, err);
      }
    } else if (c.dataSize() > 0) {
      if (ErrorCode e = stream->WriteBuffer(c.data, static_cast<int32_t>(c.dataSize()))) {
        err = e;
        err.push(nullptr, -1, "Error writing mesh channel %i", i);
      }
    }
  }
  for (int32_t i = 0; i < numChannels && !err; ++i) {
    const MeshChannel &c = channels[i];
    const PreparedChannel *p = preparedOf(i);
    // The header part is summed now and added to the prepared data sum, because the first pass may
    // have changed the flags since.
    const uint32_t sum = !c.data ? 0 : p ? channelHeaderSum(c, c.flags) + p->dataSum : channelChecksum(c);
    if (ErrorCode e = writeU32(stream, sum)) {
      err = e;
      err.push(nullptr, err.getCode(), "Error writing checksum for channel %i", i);
    }
  }
  dropPrepared();
  if (err)
    err.push("ZnUtils::MeshVoxel::save", err.getCode(), "Error writing mesh voxel");
  return err;
}

} // namespace ZnUtils
