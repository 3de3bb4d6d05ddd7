// Targa entries of the format table: uncompressed and run-length images,
// true colour, grey and colour-mapped.

#include <vector>

#include "znutils/core/ByteOrder.h"
#include "znutils/imageio/ImageFileOpen.h"
#include "znutils/imageio/ImageLoaders.h"
#include "znutils/imageio/detail/StreamByteReader.h"
#include "znutils/imageio/detail/LoaderSupport.h"

namespace ZnUtils {

namespace {

using detail::imageError;

struct TgaHeader {
  uint8_t idLength;
  uint8_t colorMapType;
  uint8_t imageType;
  uint16_t firstEntry;
  uint16_t mapLength;
  uint8_t entrySize;
  int16_t width;
  int16_t height;
  uint8_t pixelDepth;
  uint8_t descriptor;
};

bool readTgaHeader(detail::StreamByteReader &in, TgaHeader &h) {
  uint8_t b[18];
  if (!in.read(b, 18))
    return false;
  h.idLength = b[0];
  h.colorMapType = b[1];
  h.imageType = b[2];
  h.firstEntry = loadU16(b + 3);
  h.mapLength = loadU16(b + 5);
  h.entrySize = b[7];
  h.width = loadLE<int16_t>(b + 12);
  h.height = loadLE<int16_t>(b + 14);
  h.pixelDepth = b[16];
  h.descriptor = b[17];
  return true;
}

/// A 16-bit value of 5-5-5 colour (blue in the lowest bits) and, where the
/// image declares an attribute bit, alpha in the top bit (set: opaque).
uint32_t tga555Value(uint32_t v, bool attributeBit) {
  const auto widen = [](uint32_t c) { return (c << 3) | (c >> 2); };
  const uint32_t alpha = attributeBit && !(v & 0x8000u) ? 0u : 0xFF000000u;
  return alpha | widen((v >> 10) & 31u) << 16 | widen((v >> 5) & 31u) << 8 | widen(v & 31u);
}

/// Packed pixel of one stored pixel of n bytes. Indices outside the map
/// give 0. `attributeBit`: two-byte colour values carry alpha in their top
/// bit; two-byte grey values (`grey`) are a grey byte, then an alpha byte.
uint32_t tgaPixelValue(const uint8_t *bytes, int n, const std::vector<uint32_t> *map,
                       uint32_t firstEntry, bool attributeBit, bool grey) {
  if (map) {
    uint32_t index = 0;
    for (int i = 0; i < n && i < 4; ++i)
      index |= uint32_t(bytes[i]) << (8 * i);
    index -= firstEntry;
    return index < map->size() ? (*map)[index] : 0u;
  }
  switch (n) {
  case 1: return 0xFF000000u | bytes[0] * 0x010101u;
  case 2: return grey ? uint32_t(bytes[1]) << 24 | bytes[0] * 0x010101u : tga555Value(loadU16(bytes), attributeBit);
  case 3: return 0xFF000000u | uint32_t(bytes[2]) << 16 | uint32_t(bytes[1]) << 8 | bytes[0];
  case 4:
    return loadU32(bytes);
  default: return 0u;
  }
}

bool isAcceptedType(uint8_t type) {
  return type == 1 || type == 2 || type == 3 || type == 9 || type == 10 || type == 11;
}

bool isMappedType(uint8_t type) { return type == 1 || type == 9; }

/// Depths of 8 to 32 bits, 15 (stored in two bytes) included; others
/// cannot be stepped through.
bool isDecodableDepth(const TgaHeader &h) {
  const int depth = h.pixelDepth;
  return depth == 8 || depth == 15 || depth == 16 || depth == 24 || depth == 32;
}

/// Bytes a stored value of `bits` takes (15-bit values take two).
int storedBytes(int bits) { return (bits + 7) / 8; }

/// A 16-bit value's top bit is alpha when the descriptor declares an
/// attribute bit; 15-bit values have none.
bool hasAttributeBit(const TgaHeader &h, int bits) { return bits == 16 && (h.descriptor & 0x0F) != 0; }

/// Places the k-th stored pixel (in storage order) on the sink.
struct TgaPlacer {
  int32_t width, height, row, rowStep;
  bool rightToLeft;
  int32_t x = 0;
  void put(ImageSink &sink, uint32_t value) {
    sink.setPixel(rightToLeft ? width - 1 - x : x, row, value);
    if (++x == width) {
      x = 0;
      row += rowStep;
    }
  }
};

ErrorCode decodeTga(detail::StreamByteReader &in, const TgaHeader &h, ImageSink &sink,
                  int32_t &reportedBits) {
  if (!in.skip(h.idLength))
    return imageError(kImageReadError);
  if (!isAcceptedType(h.imageType))
    return imageError(kImageFormatError);
  if (const int32_t sizeError = detail::checkImageSize(h.width, h.height))
    return imageError(sizeError);
  if (!isDecodableDepth(h))
    return imageError(kImageFormatError);
  const int pixelBytes = storedBytes(h.pixelDepth);
  const int64_t pixels = int64_t(h.width) * h.height;
  const bool rle = h.imageType >= 9;
  const int64_t mapBytes = h.colorMapType ? int64_t(h.mapLength) * storedBytes(h.entrySize) : 0;
  // A file must hold its colour map and, run-length packets covering at most
  // 128 pixels, enough bytes for every pixel.
  const int64_t left = in.bytesLeft();
  const int64_t needed = mapBytes + (rle ? (pixels + 127) / 128 * (1 + pixelBytes)
                                         : pixels * pixelBytes);
  if (!detail::storedDataCovers(left, needed))
    return detail::imageDataTooShort(h.width, h.height, needed, left);

  sink.setSize(h.width, h.height);
  if (!sink.isValid())
    return imageError(kImageNoMemory);
  reportedBits = h.pixelDepth;
  std::vector<uint32_t> map;
  if (h.colorMapType != 0) {
    const int entryBytes = storedBytes(h.entrySize);
    const bool entryAlphaBit = hasAttributeBit(h, h.entrySize);
    // The stored map begins at index firstEntry: nothing precedes it.
    map.resize(h.mapLength);
    for (uint32_t &entry : map) {
      uint8_t b[4] = {};
      if (entryBytes > 0 && !in.read(b, size_t(entryBytes < 4 ? entryBytes : 4)))
        return imageError(kImageReadError);
      if (entryBytes > 4 && !in.skip(entryBytes - 4))
        return imageError(kImageReadError);
      entry = tgaPixelValue(b, entryBytes, nullptr, 0, entryAlphaBit, false);
    }
    if (isMappedType(h.imageType))
      reportedBits = h.entrySize;
  }
  const std::vector<uint32_t> *usedMap = isMappedType(h.imageType) && h.colorMapType ? &map : nullptr;
  const bool topDown = (h.descriptor & 0x20) != 0;
  TgaPlacer placer{h.width, h.height, topDown ? 0 : h.height - 1, topDown ? 1 : -1,
                   (h.descriptor & 0x10) != 0};
  uint8_t stored[32];
  const bool pixelAlphaBit = hasAttributeBit(h, h.pixelDepth);
  const bool grey = h.imageType == 3 || h.imageType == 11;
  auto readPixel = [&](uint32_t &value) {
    if (pixelBytes > 0 && !in.read(stored, size_t(pixelBytes)))
      return false;
    value = tgaPixelValue(stored, pixelBytes, usedMap, h.firstEntry, pixelAlphaBit, grey);
    return true;
  };
  uint32_t value = 0;
  if (!rle) {
    for (int64_t i = 0; i < pixels; ++i) {
      if (!readPixel(value))
        return imageError(kImageReadError);
      placer.put(sink, value);
    }
    return imageError(kImageNoError);
  }
  int64_t written = 0;
  while (written < pixels) {
    uint8_t packet;
    if (!in.u8(packet))
      return imageError(kImageReadError);
    // A packet may run past the last pixel: decoding stops there.
    if (packet >= 128) {
      if (!readPixel(value))
        return imageError(kImageReadError);
      for (int n = packet - 127; n > 0 && written < pixels; --n, ++written)
        placer.put(sink, value);
    } else {
      for (int n = packet + 1; n > 0 && written < pixels; --n, ++written) {
        if (!readPixel(value))
          return imageError(kImageReadError);
        placer.put(sink, value);
      }
    }
  }
  return imageError(kImageNoError);
}

} // namespace

ErrorCode LoadTGAFile(const char *path, ImageSink *sink, ImageInfo *info) {
  return withImageStream(path, "LoadTGAFile", [&](PStream &stream) { return LoadTGAStream(stream, sink, info); });
}

ErrorCode LoadTGAStream(PStream &stream, ImageSink *sink, ImageInfo *info) {
  if (!sink)
    return imageError(kImageNoMemory);
  detail::StreamByteReader in(stream);
  TgaHeader h;
  if (!readTgaHeader(in, h))
    return imageError(kImageFormatError);
  int32_t bits = h.pixelDepth;
  if (ErrorCode error = decodeTga(in, h, *sink, bits))
    return error;
  if (const int32_t error = detail::sinkResult(*sink))
    return imageError(error);
  if (info) {
    info->width = h.width;
    info->height = h.height;
    info->bitsPerPixel = bits;
    info->channels = info->bytesPerPixel = bits / 8;
  }
  return {};
}

ErrorCode LoadTGAHeader(const char *path, ImageInfo *info) {
  return withImageStream(path, "LoadTGAHeader", [&](PStream &stream) { return LoadTGAStreamHeader(stream, info); });
}

ErrorCode LoadTGAStreamHeader(PStream &stream, ImageInfo *info) {
  if (!info)
    return imageError(kImageInternalError);
  detail::StreamByteReader in(stream);
  TgaHeader h;
  // Neither the image type nor the depth is checked here: the loader
  // refuses what it cannot decode.
  if (!readTgaHeader(in, h))
    return imageError(kImageFormatError);
  info->width = h.width;
  info->height = h.height;
  info->bitsPerPixel = h.pixelDepth;
  info->channels = info->bytesPerPixel = h.pixelDepth / 8;
  return {};
}

} // namespace ZnUtils
