#pragma once
// DDS pixel decoders over a 64 KiB buffered reader. Each decoder sizes the
// sink first and returns a DDS status.

#include <cstdint>

#include "znutils/core/PStream.h"
#include "znutils/imageio/ImageSink.h"

namespace ZnUtils::detail {

enum DdsStatus : int32_t {
  kDdsOk = 0,
  kDdsReadError = 1,
  kDdsFormatError = 2, ///< also a premature end
  kDdsUnsupported = 3,
  kDdsInternal = 4,    ///< no file, or the sink has no storage
};

enum DdsPixelFlags : uint32_t {
  kDdsAlphaPixels = 0x1,
  kDdsAlpha = 0x2,
  kDdsFourCC = 0x4,
  kDdsRgb = 0x40,
  kDdsLuminance = 0x20000,
};

struct DdsPixelFormat {
  uint32_t flags = 0;
  uint32_t bitCount = 0;
  uint32_t redMask = 0, greenMask = 0, blueMask = 0, alphaMask = 0;
};

class DdsReader {
public:
  static constexpr uint32_t kBufferSize = 65536;
  explicit DdsReader(PStream &stream) : stream_(stream) {}
  DdsReader(const DdsReader &) = delete;
  DdsReader &operator=(const DdsReader &) = delete;

  /// Copies the next count bytes (at most kBufferSize) into out; a DDS
  /// status.
  int32_t read(uint8_t *out, uint32_t count);

private:
  PStream &stream_;
  uint8_t buffer_[kBufferSize];
  uint32_t position_ = 0;
  uint32_t available_ = 0;
};

struct DdsImage {
  ImageSink *sink;
  int32_t width;
  int32_t height;
};

struct DxtAlphaMode {
  bool premultiplied = false; ///< DXT2, DXT4
  bool explicitAlpha = false; ///< DXT2, DXT3 (else interpolated)
};

int32_t decodeDxt1(DdsReader &reader, const DdsImage &image);
int32_t decodeDxtAlpha(DdsReader &reader, const DdsImage &image, DxtAlphaMode mode);
int32_t decodeDdsMasked(DdsReader &reader, const DdsImage &image, const DdsPixelFormat &format,
                        int bytesPerPixel);
int32_t decodeDdsRgba16(DdsReader &reader, const DdsImage &image);
int32_t decodeDdsRgba16F(DdsReader &reader, const DdsImage &image);
int32_t decodeDdsRgba32F(DdsReader &reader, const DdsImage &image);

/// Colour of a 5-6-5 value, alpha 1.
void dxtColor565(uint16_t c, float *rgba);
/// The 16 pixels (row by row) of one 8-byte colour block; fourColors forces
/// the four-colour palette whatever the order of the end points.
void decodeDxtColorBlock(const uint8_t *block, bool fourColors, float (*pixels)[4]);
/// Alphas of the 16 pixels of one 8-byte alpha block.
void decodeDxtAlphaBlock(const uint8_t *block, bool explicitAlpha, float *alphas);

} // namespace ZnUtils::detail
