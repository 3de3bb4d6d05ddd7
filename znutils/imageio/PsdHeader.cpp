// PSD entry of the format table: the 26-byte file header only.

#include "znutils/core/ByteOrder.h"
#include "znutils/imageio/ImageFileOpen.h"
#include "znutils/imageio/ImageLoaders.h"
#include "znutils/imageio/PsdFormat.h"
#include "znutils/imageio/detail/LoaderSupport.h"

namespace ZnUtils {

ErrorCode psdStatusToImageError(int32_t status) {
  static constexpr int32_t kImageErrors[] = {kImageNoError,     kImageCannotOpen,
                                             kImageReadError,   kImageWriteError,
                                             kImageFormatError, kImageUnsupported,
                                             kImageInternalError};
  // Keeps the index inside the seven entries; any other status becomes a default ErrorCode.
  if (status < 0 || status > 6)
    return {};
  return detail::imageError(kImageErrors[status]);
}

int32_t readPsdHeader(PStream &stream, int32_t &width, int32_t &height) {
  uint8_t b[26];
  // A file shorter than its header is malformed.
  int32_t got = 0;
  // A nonzero return from Read counts as failure, and so does a short read. Both give the same
  // format error.
  if (stream.Read(b, sizeof b, &got) || got != int32_t(sizeof b))
    return kPsdFormatError;
  auto be16 = [&](int o) -> uint32_t { return loadBE16(b + o); };
  auto be32 = [&](int o) { return loadBE32(b + o); };
  // Height comes before width in the file. Bytes 6 to 11 are not looked at.
  const uint32_t channels = be16(12), h = be32(14), w = be32(18), depth = be16(22), mode = be16(24);
  // Only version 1 passes. Sizes are compared unsigned, so a value with the top bit set fails the
  // 30000 limit and the casts below cannot go negative.
  const bool ok = b[0] == '8' && b[1] == 'B' && b[2] == 'P' && b[3] == 'S' && be16(4) == 1 &&
                  channels >= 1 && channels <= 56 && h >= 1 && h <= 30000 && w >= 1 &&
                  w <= 30000 && (depth == 1 || depth == 8 || depth == 16 || depth == 32) &&
                  mode <= 9 && mode != 5 && mode != 6;
  if (!ok)
    return kPsdFormatError;
  // The outputs are written only on success; a caller's values survive a failure.
  width = static_cast<int32_t>(w);
  height = static_cast<int32_t>(h);
  return kPsdOk;
}

ErrorCode LoadPSDHeader(const char *path, ImageInfo *info) {
  ImageFile file;
  if (openImageFile(path, "LoadPSDHeader", file))
    return detail::imageError(kImageCannotOpen);
  // The stream is created within the return expression and so lasts until the header has been
  // read.
  return LoadPSDStreamHeader(*makeImageFileStream(std::move(file)), info);
}

ErrorCode LoadPSDStreamHeader(PStream &stream, ImageInfo *info) {
  int32_t width = 0, height = 0;
  const int32_t status = readPsdHeader(stream, width, height);
  // A null info still gets the header checked. On failure info is left untouched.
  if (status == kPsdOk && info) {
    info->width = width;
    info->height = height;
    // These three values are fixed and ignore the file's own depth and channel count: a 1-bit,
    // one-channel file also reports 32 bits and 4 channels.
    info->bitsPerPixel = 32;
    info->channels = 4;
    info->bytesPerPixel = 4;
  }
  return psdStatusToImageError(status);
}

} // namespace ZnUtils
