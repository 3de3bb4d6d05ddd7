// Softimage PIC entries of the format table: chained channel packets, each
// uncompressed, pure run-length or mixed run-length per row.

#include <algorithm>
#include <cstddef>
#include <vector>

#include "znutils/core/Table.h"
#include "znutils/imageio/ImageFileOpen.h"
#include "znutils/imageio/ImageLoaders.h"
#include "znutils/imageio/detail/StreamByteReader.h"
#include "znutils/imageio/detail/LoaderSupport.h"

namespace ZnUtils {

namespace {

using detail::imageError;

constexpr uint32_t kPicMagic = 0x5380F634;

// One link of the channel chain: bits per value (only 8 is accepted), the row coding in the low
// four bits of type, and a mask with 0x80 red, 0x40 green, 0x20 blue and 0x10 alpha.
struct PicChannelPacket {
  int32_t size = 0;
  int32_t type = 0;
  int32_t channelMask = 0;
};
using PicPacketList = Table<PicChannelPacket, 100>;

// Leaves the stream at the first row's data. Fields of info are set as they become known, so after
// an error in the packet list it holds the dimensions but no channel count.
ErrorCode readPicHeader(detail::StreamByteReader &in, ImageInfo *info, PicPacketList &packets,
                        int32_t &width, int32_t &height) {
  // A file that ends before the magic or the identifier is short, not foreign.
  uint32_t magic = 0;
  uint8_t id[4];
  if (!in.be32(magic))
    return imageError(kImageReadError);
  if (magic != kPicMagic)
    return imageError(kImageFormatError);
  if (!in.seek(88) || !in.read(id, 4))
    return imageError(kImageReadError);
  if (id[0] != 'P' || id[1] != 'I' || id[2] != 'C' || id[3] != 'T')
    return imageError(kImageFormatError);
  uint16_t w, h;
  if (!in.be16(w) || !in.be16(h) || !in.skip(8))
    return imageError(kImageReadError);
  width = w;
  height = h;
  if (info) {
    info->width = w;
    info->height = h;
  }
  int32_t mask = 0;
  // A nonzero first byte announces another packet, so the chain ends after the first packet that
  // has 0 there.
  for (;;) {
    uint8_t b[4];
    if (!in.read(b, 4))
      return imageError(kImageReadError);
    if ((b[2] & 0xF0) != 0 || b[1] != 8)
      return imageError(kImageUnsupported);
    if (!packets.append({b[1], b[2], b[3]}))
      return imageError(kImageNoMemory);
    mask |= b[3];
    if (b[0] == 0)
      break;
  }
  if (mask & ~0xF0)
    return imageError(kImageUnsupported);
  // Counts over the combined mask, so a colour packet 0xE0 and an alpha packet 0x10 give 4
  // channels and 32 bits per pixel.
  const int32_t channels = ((mask >> 7) & 1) + ((mask >> 6) & 1) + ((mask >> 5) & 1) + ((mask >> 4) & 1);
  if (info) {
    info->bitsPerPixel = channels * 8;
    info->channels = info->bytesPerPixel = channels;
  }
  return {};
}

/// One packet's share of one row, OR-ed into the row's words.
int32_t readPicRow(const PicChannelPacket &packet, uint32_t *row, int32_t width,
                   detail::StreamByteReader &in, const int *shifts, int shiftCount) {
  // Reads one byte per channel of the packet. With shifts 16, 8, 0 the bytes 12 34 56 (hex) give
  // 0x00123456, leaving alpha bits untouched when OR-ed in.
  auto readValue = [&](uint32_t &value) {
    value = 0;
    for (int i = 0; i < shiftCount; ++i) {
      uint8_t b;
      if (!in.u8(b))
        return false;
      value |= uint32_t(b) << shifts[i];
    }
    return true;
  };
  uint32_t value;
  int32_t done = 0;
  switch (packet.type & 0x0F) {
  case 0:
    for (; done < width; ++done) {
      if (!readValue(value))
        return kImageReadError;
      row[done] |= value;
    }
    return kImageNoError;
  case 1:
    while (done < width) {
      uint8_t n;
      // The run is checked against the row before anything is stored, so no run may continue into
      // the next row.
      if (!in.u8(n) || done + n > width || !readValue(value))
        return kImageReadError;
      for (int32_t i = 0; i < n; ++i)
        row[done + i] |= value;
      done += n;
    }
    return kImageNoError;
  case 2:
    while (done < width) {
      uint8_t c;
      if (!in.u8(c))
        return kImageReadError;
      // Codes below 128 introduce c + 1 separate values: 4 is followed by five of them.
      if (c < 128) {
        if (done + c + 1 > width)
          return kImageReadError;
        for (int32_t i = 0; i <= c; ++i, ++done) {
          if (!readValue(value))
            return kImageReadError;
          row[done] |= value;
        }
        continue;
      }
      // Codes from 129 repeat one value c - 127 times, so 129 gives 2 and 255 gives 128. Code 128
      // would give 1 and instead takes its count from the next two bytes.
      int32_t n = c - 127;
      if (c == 128) {
        uint16_t count;
        if (!in.be16(count))
          return kImageReadError;
        n = count;
      }
      if (done + n > width || !readValue(value))
        return kImageReadError;
      for (int32_t i = 0; i < n; ++i)
        row[done + i] |= value;
      done += n;
    }
    return kImageNoError;
  default:
    return kImageUnsupported;
  }
}

/// Fewest bytes a packet can code one row of `width` pixels in: verbatim
/// values, runs of at most 255 (pure), or at most 65535 with a 16-bit count
/// (mixed; 128 with a one-byte count, 255 giving 255 - 127).
int64_t minimumPicRowBytes(const PicChannelPacket &packet, int64_t width) {
  const int64_t channels = ((packet.channelMask >> 7) & 1) + ((packet.channelMask >> 6) & 1) +
                           ((packet.channelMask >> 5) & 1) + ((packet.channelMask >> 4) & 1);
  // For 640 pixels of three channels: verbatim 1920 bytes, pure runs 3 * 4 = 12, mixed min(5 * 4,
  // 1 * 6) = 6. An unknown coding adds 0 here and is refused later by readPicRow.
  switch (packet.type & 0x0F) {
  case 0: return width * channels;
  case 1: return (width + 254) / 255 * (1 + channels);
  case 2: return std::min((width + 127) / 128 * (1 + channels), (width + 65534) / 65535 * (3 + channels));
  default: return 0;
  }
}

} // namespace

ErrorCode LoadPICFile(const char *path, ImageSink *sink, ImageInfo *info) {
  return withImageStream(path, "LoadPICFile", [&](PStream &stream) { return LoadPICStream(stream, sink, info); });
}

ErrorCode LoadPICStream(PStream &stream, ImageSink *sink, ImageInfo *info) {
  if (!sink)
    return imageError(kImageNoMemory);
  detail::StreamByteReader in(stream);
  ImageInfo own;
  PicPacketList packets;
  int32_t width = 0, height = 0;
  // The details are copied to info before the error is tested, so a caller still gets the
  // dimensions of a picture whose packets are refused.
  ErrorCode header = readPicHeader(in, &own, packets, width, height);
  if (info)
    *info = own;
  if (header)
    return header;
  if (const int32_t sizeError = detail::checkImageSize(width, height))
    return imageError(sizeError);
  // Rows follow one another: the file must hold each packet's share of
  // every row at the densest coding of its type.
  int64_t rowBytes = 0;
  for (const PicChannelPacket &packet : packets)
    rowBytes += minimumPicRowBytes(packet, width);
  const int64_t left = in.bytesLeft();
  if (!detail::storedDataCovers(left, rowBytes * height))
    return detail::imageDataTooShort(width, height, rowBytes * height, left);
  // Asked only after the length check, so a short file that claims a huge size does not make the
  // sink allocate.
  sink->setSize(width, height);
  if (!sink->isValid())
    return imageError(kImageNoMemory);
  std::vector<uint32_t> row(static_cast<size_t>(width));
  // A picture without an alpha packet is opaque.
  uint32_t channelsPresent = 0;
  for (const PicChannelPacket &packet : packets)
    channelsPresent |= packet.channelMask;
  // Values are OR-ed in, so alpha has to start at 0 when a packet supplies it; starting at 0xFF
  // would hide the stored alpha.
  const uint32_t rowStart = channelsPresent & 0x10 ? 0u : 0xFF000000u;
  // Mask bit and shift for each channel, in the order their bytes follow one another within a
  // value: red, green, blue, alpha.
  static constexpr int kOrder[4][2] = {{0x80, 16}, {0x40, 8}, {0x20, 0}, {0x10, 24}};
  for (int32_t y = 0; y < height; ++y) {
    // The buffer is reused and packets only add bits, so the previous row must be cleared first.
    std::fill(row.begin(), row.end(), rowStart);
    for (const PicChannelPacket &packet : packets) {
      int shifts[4];
      int count = 0;
      for (const auto &channel : kOrder)
        if (packet.channelMask & channel[0])
          shifts[count++] = channel[1];
      // Each packet's share of this row comes before the next row's data. On an error earlier rows
      // have already reached the sink, hence the discard.
      if (const int32_t error = readPicRow(packet, row.data(), width, in, shifts, count)) {
        sink->discard();
        return imageError(error);
      }
    }
    // Waits until all packets are merged, since each may carry only some of a pixel's channels.
    for (int32_t x = 0; x < width; ++x)
      sink->setPixel(x, y, row[size_t(x)]);
  }
  // The sink is checked again at the end because one like MemoryImageSink can lose its storage
  // while pixels arrive.
  return imageError(detail::sinkResult(*sink));
}

ErrorCode LoadPICHeader(const char *path, ImageInfo *info) {
  return withImageStream(path, "LoadPICHeader", [&](PStream &stream) { return LoadPICStreamHeader(stream, info); });
}

// Stops after the packet list: neither the size limits nor the amount of row data is checked, so
// success here does not mean that loading will succeed.
ErrorCode LoadPICStreamHeader(PStream &stream, ImageInfo *info) {
  if (!info)
    return imageError(kImageInternalError);
  detail::StreamByteReader in(stream);
  PicPacketList packets;
  int32_t width = 0, height = 0;
  return readPicHeader(in, info, packets, width, height);
}

} // namespace ZnUtils
