// Windows bitmap entries of the format table: uncompressed 1, 4, 8, 24 and
// 32 bits per pixel, bottom-up or top-down.

#include <cstdlib>
#include <vector>

#include "znutils/core/ByteOrder.h"
#include "znutils/imageio/ImageFileOpen.h"
#include "znutils/imageio/ImageLoaders.h"
#include "znutils/imageio/detail/StreamByteReader.h"
#include "znutils/imageio/detail/LoaderSupport.h"

namespace ZnUtils {

namespace {

using detail::imageError;

/// The stream the BMP decoder reads; reads succeed only when complete.
struct BmpByteSource {
  PStream &stream;
  const uint8_t *memory; ///< always null: files are read through the stream
  int64_t position;
};

// Fields copied from the two headers, still unchecked beyond what readBmpHeaders tests; the sign
// of height carries the row order, so it must stay signed.
struct BmpHeaders {
  uint32_t dataOffset = 0;
  uint32_t headerSize = 0;
  int32_t width = 0;
  int32_t height = 0;
  uint16_t bits = 0;
  uint32_t compression = 0;
  uint32_t colorsUsed = 0;
};


/// File and information headers, then the compression and depth checks.
int32_t readBmpHeaders(detail::StreamByteReader &in, BmpHeaders &h, bool headerOnly) {
  uint8_t file[14], dib[40];
  if (!in.read(file, 14))
    return kImageReadError;
  // Testing the signature before reading further makes a file of another format, if it has at
  // least 14 bytes, fail as a format error rather than a read error.
  if (loadU16(file) != 0x4D42)
    return kImageFormatError;
  if (!in.read(dib, 40))
    return kImageReadError;
  // Offsets into dib count from the information header, so each field lies 14 bytes further on in
  // the file.
  h.dataOffset = loadU32(file + 10);
  h.headerSize = loadU32(dib);
  h.width = static_cast<int32_t>(loadU32(dib + 4));
  h.height = static_cast<int32_t>(loadU32(dib + 8));
  h.bits = loadU16(dib + 14);
  h.compression = loadU32(dib + 16);
  h.colorsUsed = loadU32(dib + 32);
  if (h.compression != 0)
    return kImageUnsupported;
  // The header entry knows only the direct-colour depths.
  const uint16_t b = h.bits;
  if (headerOnly ? !(b == 24 || b == 32) : !(b == 1 || b == 4 || b == 8 || b == 24 || b == 32))
    return kImageUnsupported;
  // The palette in decodeBmp has 256 slots, so a larger count is refused for indexed depths; for
  // 24 and 32 bits the count is ignored.
  return b <= 8 && h.colorsUsed > 256 ? kImageFormatError : kImageNoError;
}

void fillBmpInfo(ImageInfo &info, const BmpHeaders &h, int64_t rows) {
  info.clear();
  info.width = static_cast<int16_t>(h.width & 0xFFFF);
  info.height = static_cast<int16_t>(rows & 0xFFFF);
  info.bitsPerPixel = h.bits;
  info.channels = h.bits / 8;
}

// Reads strictly in file order up to the palette, then seeks to the pixel data. The info is filled
// before the size and data checks, so it can be set even when an error is returned.
ErrorCode decodeBmp(BmpByteSource &source, ImageSink &sink, ImageInfo *info) {
  detail::StreamByteReader in(source.stream);
  BmpHeaders h;
  if (const int32_t error = readBmpHeaders(in, h, false))
    return imageError(error);
  // Zero-filled so that a pixel index beyond the stored colours gives 0, transparent black,
  // instead of an undefined value.
  uint32_t palette[256] = {};
  if (h.bits <= 8) {
    // A count of 0 means the full palette for the depth, e.g. 1 << 4 = 16 entries at 4 bits.
    const uint32_t colors = h.colorsUsed ? h.colorsUsed : 1u << h.bits;
    if (colors > 256)
      return imageError(kImageFormatError);
    // The palette follows the information header, whatever its size.
    if (h.headerSize > 40 && !in.skip(int64_t(h.headerSize) - 40))
      return imageError(kImageReadError);
    for (uint32_t i = 0; i < colors; ++i) {
      uint8_t e[4];
      if (!in.read(e, 4))
        return imageError(kImageReadError);
      // The fourth byte of an entry is reserved (written as 0): entries are opaque.
      palette[i] = 0xFF000000u | (loadU32(e) & 0xFFFFFFu);
    }
  }
  const bool topDown = h.height < 0;
  // Widened before taking the absolute value, because the lowest 32-bit height has no positive
  // 32-bit counterpart.
  const int64_t rows = std::llabs(int64_t(h.height));
  if (info)
    fillBmpInfo(*info, h, rows);
  if (const int32_t sizeError = detail::checkImageSize(h.width, rows))
    return imageError(sizeError);
  // Rows are padded to a multiple of 4 bytes: 3 pixels at 24 bits give (72 + 31) / 32 * 4 = 12
  // bytes, of which 9 hold pixels.
  const int64_t rowBytes = (int64_t(h.bits) * h.width + 31) / 32 * 4;
  if (!in.seek(h.dataOffset))
    return imageError(kImageReadError);
  // The remaining length is compared with the pixel bytes needed before the sink is sized, so data
  // found too short is reported without touching the sink.
  const int64_t left = in.bytesLeft();
  const int64_t pixelBytes = detail::sizeProduct(rowBytes, rows);
  if (!detail::storedDataCovers(left, pixelBytes))
    return detail::imageDataTooShort(h.width, rows, pixelBytes, left);
  sink.setSize(h.width, static_cast<int32_t>(rows));
  if (!sink.isValid())
    return imageError(kImageNoMemory);
  std::vector<uint8_t> row(static_cast<size_t>(rowBytes));
  // The fourth byte of a 32-bit pixel is alpha, except in an image where it
  // is 0 throughout: many writers leave that reserved byte 0, and such an
  // image is delivered again, opaque.
  uint8_t alphaSeen = 0;
  auto decodeRows = [&](uint32_t alphaFill) -> int32_t {
    // Rows are read in file order while y names the target row: with 3 rows, bottom-up visits 2,
    // 1, 0 and stops at -1, top-down visits 0, 1, 2 and stops at 3.
    for (int64_t y = topDown ? 0 : rows - 1; y >= 0 && y < rows; y += topDown ? 1 : -1) {
      if (!in.read(row.data(), row.size()))
        return kImageReadError;
      source.position += rowBytes;
      for (int32_t x = 0; x < h.width; ++x) {
        uint32_t value;
        switch (h.bits) {
        // The leftmost pixel is the highest bit: x = 10 takes byte 1, shifted right by 5.
        case 1: value = palette[(row[size_t(x / 8)] >> (7 - x % 8)) & 1]; break;
        // Even x is the high nibble, odd x the low one: x = 5 takes the low nibble of byte 2.
        case 4: value = palette[(row[size_t(x / 2)] >> (x % 2 ? 0 : 4)) & 0xF]; break;
        case 8: value = palette[row[size_t(x)]]; break;
        case 24: {
          const uint8_t *p = &row[size_t(x) * 3];
          // Stored as blue, green, red: bytes 10 20 30 (hex) become 0xFF302010.
          value = 0xFF000000u | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
          break;
        }
        default: {
          const uint8_t *p = &row[size_t(x) * 4];
          // Collects the alpha bits of the whole image, so it stays 0 only if every alpha byte was
          // 0.
          alphaSeen |= p[3];
          value = loadU32(p) | alphaFill;
          break;
        }
        }
        sink.setPixel(x, static_cast<int32_t>(y), value);
      }
    }
    return kImageNoError;
  };
  if (const int32_t error = decodeRows(0))
    return imageError(error);
  // The first pass has consumed the rows, so the stream must seek back; the second pass overwrites
  // every pixel with alpha forced to 255.
  if (h.bits == 32 && alphaSeen == 0) {
    if (!in.seek(h.dataOffset))
      return imageError(kImageReadError);
    if (const int32_t error = decodeRows(0xFF000000u))
      return imageError(error);
  }
  return imageError(detail::sinkResult(sink));
}

// Succeeds only for the direct-colour depths, so an 8-bit file that decodeBmp accepts is
// unsupported here. A null info still has the headers checked.
ErrorCode readBmpHeader(BmpByteSource &source, ImageInfo *info) {
  detail::StreamByteReader in(source.stream);
  BmpHeaders h;
  if (const int32_t error = readBmpHeaders(in, h, true))
    return imageError(error);
  if (info)
    fillBmpInfo(*info, h, std::llabs(int64_t(h.height)));
  return {};
}

} // namespace

ErrorCode LoadBMPFile(const char *path, ImageSink *sink, ImageInfo *info) {
  return withImageStream(path, "LoadBMPFile", [&](PStream &stream) { return LoadBMPStream(stream, sink, info); });
}

ErrorCode LoadBMPStream(PStream &stream, ImageSink *sink, ImageInfo *info) {
  // Must precede the dereference below; LoadBMPFile passes its sink on unchecked and relies on
  // this test.
  if (!sink)
    return imageError(kImageNoMemory);
  BmpByteSource source{stream, nullptr, 0};
  return decodeBmp(source, *sink, info);
}

ErrorCode LoadBMPHeader(const char *path, ImageInfo *info) {
  return withImageStream(path, "LoadBMPHeader", [&](PStream &stream) { return LoadBMPStreamHeader(stream, info); });
}

ErrorCode LoadBMPStreamHeader(PStream &stream, ImageInfo *info) {
  BmpByteSource source{stream, nullptr, 0};
  return readBmpHeader(source, info);
}

} // namespace ZnUtils
