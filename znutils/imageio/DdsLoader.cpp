// DirectDraw Surface entries of the format table: the top-level image of
// DXT1 to DXT5, bit-mask described pixels, and 64/128-bit RGBA formats.

#include <cstring>

#include "znutils/core/ByteOrder.h"
#include "znutils/imageio/ImageFileOpen.h"
#include "znutils/imageio/ImageLoaders.h"
#include "znutils/imageio/detail/DdsDecoders.h"
#include "znutils/imageio/detail/LoaderSupport.h"

namespace ZnUtils {

namespace {

using namespace detail;

constexpr uint32_t fourCC(const char *s) {
  return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 |
         uint32_t(uint8_t(s[3])) << 24;
}

/// Exactly n bytes; else a DDS status: a read error or a short file.
int32_t readExactly(PStream &stream, uint8_t *out, int32_t n) {
  int32_t got = 0;
  if (stream.Read(out, n, &got))
    return kDdsReadError;
  return got == n ? kDdsOk : kDdsFormatError;
}

/// Smallest number of pixel bytes the chosen decoder reads for the image:
/// blocks of 8 or 16 bytes, or pixels of `pixelBytes`.
int64_t ddsPixelBytes(int64_t width, int64_t height, bool compressed, int64_t pixelBytes) {
  if (compressed) {
    const int64_t blocks = ((width + 3) / 4) * ((height + 3) / 4);
    return detail::sizeProduct(blocks, pixelBytes);
  }
  return detail::sizeProduct(detail::sizeProduct(width, height), pixelBytes);
}

int32_t decodeDds(PStream &stream, ImageSink *sink, ImageInfo *info) {
  uint8_t h[128];
  if (const int32_t status = readExactly(stream, h, sizeof h))
    return status;
  const uint32_t magic = loadU32(h), headerSize = loadU32(h + 4);
  if (magic != 0x20534444u || (headerSize != 124 && headerSize != magic) || loadU32(h + 76) != 32)
    return kDdsFormatError;
  const int64_t height = loadU32(h + 12), width = loadU32(h + 16);
  DdsPixelFormat format;
  format.flags = loadU32(h + 80);
  const uint32_t code = loadU32(h + 84);
  format.bitCount = loadU32(h + 88);
  format.redMask = loadU32(h + 92);
  format.greenMask = loadU32(h + 96);
  format.blueMask = loadU32(h + 100);
  format.alphaMask = loadU32(h + 104);
  const bool hasCode = (format.flags & kDdsFourCC) != 0;
  if (hasCode && code == fourCC("DX10")) {
    uint8_t extension[20];
    if (const int32_t status = readExactly(stream, extension, sizeof extension))
      return status;
  }
  int32_t channels = ((format.flags & (kDdsAlphaPixels | kDdsAlpha)) ? 1 : 0) +
                     ((format.flags & (kDdsRgb | kDdsFourCC)) ? 3 : 0) +
                     ((format.flags & kDdsLuminance) ? 1 : 0);
  channels = channels == 0 ? 1 : channels > 4 ? 4 : channels;
  if (info) {
    info->width = static_cast<int32_t>(width);
    info->height = static_cast<int32_t>(height);
    info->channels = channels;
    info->bitsPerPixel = static_cast<int32_t>(format.bitCount);
    info->bytesPerPixel = static_cast<int32_t>(format.bitCount / uint32_t(channels));
  }
  if (!sink)
    return kDdsOk;

  enum class Kind { Dxt1, DxtAlpha, Masked, Rgba16, Rgba16F, Rgba32F, None } kind = Kind::None;
  DxtAlphaMode alphaMode{};
  int bytesPerPixel = 0;
  const bool maskedFlags = (format.flags & (kDdsLuminance | kDdsRgb | kDdsAlpha | kDdsAlphaPixels)) != 0;
  // The DXT codes are taken whatever the flags say.
  if (code == fourCC("DXT1")) {
    kind = Kind::Dxt1;
  } else if (code == fourCC("DXT2") || code == fourCC("DXT3") || code == fourCC("DXT4") ||
             code == fourCC("DXT5")) {
    kind = Kind::DxtAlpha;
    alphaMode.premultiplied = code == fourCC("DXT2") || code == fourCC("DXT4");
    alphaMode.explicitAlpha = code == fourCC("DXT2") || code == fourCC("DXT3");
  } else if (maskedFlags) {
    switch (format.bitCount) {
    case 8: bytesPerPixel = 1; break;
    case 16: bytesPerPixel = 2; break;
    case 24: bytesPerPixel = 3; break;
    case 32: bytesPerPixel = 4; break;
    default: return kDdsUnsupported;
    }
    // Channels are read by the file's own masks, 10:10:10:2 included
    // (whichever of red and blue holds the low bits).
    kind = Kind::Masked;
  } else if (hasCode) {
    kind = code == 36 ? Kind::Rgba16 : code == 113 ? Kind::Rgba16F : code == 116 ? Kind::Rgba32F : Kind::None;
  }
  if (kind == Kind::None)
    return kDdsUnsupported;

  if (checkImageSize(width, height) != kImageNoError)
    return kDdsFormatError;
  // Refuse files too short for their pixels before the sink allocates.
  const int64_t here = stream.getPosition(), end = stream.getSize();
  if (here >= 0 && end >= 0) {
    // A masked format is read by its bit count, also where the flags hold
    // the code bit as well.
    const bool compressed = kind == Kind::Dxt1 || kind == Kind::DxtAlpha;
    const int64_t pixelBytes = kind == Kind::Dxt1 ? 8
                               : compressed || kind == Kind::Rgba32F ? 16
                               : kind == Kind::Masked ? bytesPerPixel
                                                      : 8;
    if (end - here < ddsPixelBytes(width, height, compressed, pixelBytes))
      return kDdsFormatError;
  }
  DdsReader reader(stream);
  const DdsImage image{sink, static_cast<int32_t>(width), static_cast<int32_t>(height)};
  switch (kind) {
  case Kind::Dxt1: return decodeDxt1(reader, image);
  case Kind::DxtAlpha: return decodeDxtAlpha(reader, image, alphaMode);
  case Kind::Masked: return decodeDdsMasked(reader, image, format, bytesPerPixel);
  case Kind::Rgba16: return decodeDdsRgba16(reader, image);
  case Kind::Rgba16F: return decodeDdsRgba16F(reader, image);
  default: return decodeDdsRgba32F(reader, image);
  }
}

ErrorCode ddsResult(int32_t status) {
  static constexpr int32_t kImageErrors[] = {kImageNoError, kImageReadError, kImageFormatError,
                                             kImageUnsupported, kImageInternalError};
  if (status < 0 || status > 4)
    return imageError(kImageInternalError);
  return imageError(kImageErrors[status]);
}

} // namespace

ErrorCode LoadDDSFile(const char *path, ImageSink *sink, ImageInfo *info) {
  return withImageStream(path, "LoadDDSFile", [&](PStream &stream) { return LoadDDSStream(stream, sink, info); });
}

ErrorCode LoadDDSStream(PStream &stream, ImageSink *sink, ImageInfo *info) {
  if (!sink)
    return imageError(kImageInternalError);
  if (ErrorCode error = ddsResult(decodeDds(stream, sink, info)))
    return error;
  // A sink that could not keep the pixels is this loader's internal status.
  return ddsResult(sink->isValid() ? kDdsOk : kDdsInternal);
}

ErrorCode LoadDDSHeader(const char *path, ImageInfo *info) {
  return withImageStream(path, "LoadDDSHeader", [&](PStream &stream) { return LoadDDSStreamHeader(stream, info); });
}

ErrorCode LoadDDSStreamHeader(PStream &stream, ImageInfo *info) {
  return ddsResult(decodeDds(stream, nullptr, info));
}

} // namespace ZnUtils
