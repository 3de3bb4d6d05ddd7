// SGI image entries of the format table: verbatim or run-length channel
// rows, stored bottom row first, 1 or 2 bytes per value (the high byte is
// kept).

#include <algorithm>
#include <new>
#include <vector>

#include "znutils/core/ByteOrder.h"
#include "znutils/imageio/ImageFileOpen.h"
#include "znutils/imageio/ImageLoaders.h"
#include "znutils/imageio/detail/StreamByteReader.h"
#include "znutils/imageio/detail/LoaderSupport.h"

namespace ZnUtils {

namespace {

using detail::imageError;

constexpr uint16_t kSgiMagic = 474;
constexpr int64_t kSgiHeaderSize = 512;

struct SgiHeader {
  uint16_t magic = 0;
  uint8_t storage = 0;
  uint8_t bytesPerChannel = 0;
  uint16_t dimension = 0;
  uint16_t xSize = 0, ySize = 0, zSize = 0;
};

/// 1 when the 512 header bytes were read, 0 at the end of the file.
int readSgiHeader(detail::StreamByteReader &in, SgiHeader &h) {
  uint8_t b[kSgiHeaderSize];
  if (!in.read(b, sizeof b))
    return 0;
  auto be16 = [&](int offset) { return loadBE16(b + offset); };
  h.magic = be16(0);
  h.storage = b[2];
  h.bytesPerChannel = b[3];
  h.dimension = be16(4);
  h.xSize = be16(6);
  h.ySize = be16(8);
  h.zSize = be16(10);
  return 1;
}

void fillSgiInfo(ImageInfo &info, const SgiHeader &h) {
  info.clear();
  info.width = static_cast<int16_t>(h.xSize);
  info.height = static_cast<int16_t>(h.ySize);
  info.bitsPerPixel = h.bytesPerChannel * h.zSize * 8;
  info.channels = h.zSize;
}

struct SgiDecoder {
  detail::StreamByteReader &in;
  const SgiHeader &h;
  std::vector<uint32_t> starts;

  /// One value: a byte, or the high byte of a 2-byte value.
  bool value(uint8_t &v) {
    uint8_t b[2];
    if (!in.read(b, h.bytesPerChannel == 1 ? 1 : 2))
      return false;
    v = b[0];
    return true;
  }

  int32_t readRow(int64_t entry, uint8_t *out) {
    const int32_t width = h.xSize;
    if (h.storage != 1) {
      if (!in.seek(kSgiHeaderSize + entry * h.bytesPerChannel * width))
        return kImageReadError;
      for (int32_t x = 0; x < width; ++x)
        if (!value(out[x]))
          return kImageReadError;
      return kImageNoError;
    }
    if (!in.seek(starts[size_t(entry)]))
      return kImageReadError;
    int32_t done = 0;
    while (done < width) {
      // The count has the width of a value too; its low byte holds it.
      uint8_t b[2];
      const size_t countBytes = h.bytesPerChannel == 1 ? 1 : 2;
      if (!in.read(b, countBytes))
        return kImageReadError;
      const uint8_t control = b[countBytes - 1];
      const int32_t count = control & 0x7F;
      if (count == 0)
        break;
      if (count > width - done)
        return kImageFormatError;
      if (control & 0x80) {
        for (int32_t i = 0; i < count; ++i)
          if (!value(out[done + i]))
            return kImageReadError;
      } else {
        uint8_t v;
        if (!value(v))
          return kImageReadError;
        for (int32_t i = 0; i < count; ++i)
          out[done + i] = v;
      }
      done += count;
    }
    return kImageNoError;
  }
};

ErrorCode decodeSgi(detail::StreamByteReader &in, const SgiHeader &h, ImageSink &sink) {
  // Values of 0 bytes would read every row from one place.
  if (h.bytesPerChannel == 0)
    return imageError(kImageFormatError);
  if (const int32_t sizeError = detail::checkImageSize(h.xSize, h.ySize))
    return imageError(sizeError);
  if (h.zSize == 0)
    return imageError(kImageFormatError);
  const int64_t entries = int64_t(h.zSize) * h.ySize;
  const int64_t left = in.bytesLeft();
  const int64_t values = entries * h.xSize;
  if (h.storage != 1) {
    if (!detail::storedDataCovers(left, values * h.bytesPerChannel))
      return detail::imageDataTooShort(h.xSize, h.ySize, values * h.bytesPerChannel, left);
  } else if (left >= 0 && left < entries * 8) {
    // The offset and length tables, 8 bytes a row of each channel, must be
    // there. The runs need not cover the rows one by one: any number of rows
    // may point at one run, so a row costs no more than its table entries.
    return detail::imageDataTooShort(h.xSize, h.ySize, entries * 8, left);
  }
  sink.setSize(h.xSize, h.ySize);
  if (!sink.isValid())
    return imageError(kImageNoMemory);
  SgiDecoder decoder{in, h, {}};
  std::vector<uint8_t> rows;
  try {
    if (h.storage == 1)
      decoder.starts.resize(size_t(entries));
    rows.assign(size_t(h.zSize) * h.xSize, 0);
  } catch (const std::bad_alloc &) {
    return imageError(kImageNoMemory);
  }
  for (uint32_t &start : decoder.starts)
    if (!in.be32(start))
      return imageError(kImageReadError);
  // The length table that follows is not needed.
  const int32_t width = h.xSize;
  for (int32_t r = 0; r < h.ySize; ++r) {
    for (int32_t c = 0; c < h.zSize; ++c) {
      uint8_t *out = rows.data() + size_t(c) * size_t(width);
      std::fill(out, out + width, uint8_t(0));
      if (const int32_t error = decoder.readRow(r + int64_t(c) * h.ySize, out))
        return imageError(error);
    }
    const uint8_t *red = rows.data();
    const uint8_t *green = red + width, *blue = green + width, *alpha = blue + width;
    for (int32_t x = 0; x < width; ++x) {
      uint32_t value = 0;
      if (h.zSize == 1)
        value = 0xFF000000u | red[x] * 0x010101u;
      else if (h.zSize == 3)
        value = 0xFF000000u | uint32_t(red[x]) << 16 | uint32_t(green[x]) << 8 | blue[x];
      else if (h.zSize == 4)
        value = uint32_t(alpha[x]) << 24 | uint32_t(red[x]) << 16 | uint32_t(green[x]) << 8 | blue[x];
      sink.setPixel(x, h.ySize - 1 - r, value);
    }
  }
  return imageError(detail::sinkResult(sink));
}

} // namespace

ErrorCode LoadSGIFile(const char *path, ImageSink *sink, ImageInfo *info) {
  return withImageStream(path, "LoadSGIFile", [&](PStream &stream) { return LoadSGIStream(stream, sink, info); });
}

ErrorCode LoadSGIStream(PStream &stream, ImageSink *sink, ImageInfo *info) {
  if (!sink)
    return imageError(kImageNoMemory);
  detail::StreamByteReader in(stream);
  SgiHeader h;
  if (!readSgiHeader(in, h) || h.magic != kSgiMagic)
    return imageError(kImageFormatError);
  if (info)
    fillSgiInfo(*info, h);
  return decodeSgi(in, h, *sink);
}

ErrorCode LoadSGIHeader(const char *path, ImageInfo *info) {
  return withImageStream(path, "LoadSGIHeader", [&](PStream &stream) { return LoadSGIStreamHeader(stream, info); });
}

ErrorCode LoadSGIStreamHeader(PStream &stream, ImageInfo *info) {
  if (!info)
    return imageError(kImageInternalError);
  detail::StreamByteReader in(stream);
  SgiHeader h;
  if (!readSgiHeader(in, h) || h.magic != kSgiMagic)
    return imageError(kImageFormatError);
  fillSgiInfo(*info, h);
  return {};
}

} // namespace ZnUtils
