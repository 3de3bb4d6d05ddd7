#pragma once
// The format table: one constant entry per image format, chosen by file
// extension. Callers iterate over kImageFormatCount entries.

#include <cstdint>

#include "znutils/core/ErrorCode.h"
#include "znutils/imageio/ImageInfo.h"
#include "znutils/imageio/ImageSink.h"

namespace ZnUtils {

class PStream;

enum ImageFormatId : uint64_t {
  kImageFormatBMP = 0,
  kImageFormatEXR = 1,
  kImageFormatHDR = 2,
  kImageFormatJPG = 3,
  kImageFormatPIC = 4,
  kImageFormatPNG = 5,
  kImageFormatSGI = 6,
  kImageFormatTGA = 7,
  kImageFormatTIF = 8,
  kImageFormatPSD = 9,
  kImageFormatDDS = 10,
};

/// Decodes the whole image into the sink; info may be null.
using ImageLoadFileFn = ErrorCode (*)(const char *path, ImageSink *sink, ImageInfo *info);
/// Reads only the header into info (required).
using ImageLoadHeaderFn = ErrorCode (*)(const char *path, ImageInfo *info);
/// The same over a stream (a file or bytes in memory), from its position.
using ImageLoadStreamFn = ErrorCode (*)(PStream &stream, ImageSink *sink, ImageInfo *info);
using ImageLoadStreamHeaderFn = ErrorCode (*)(PStream &stream, ImageInfo *info);
/// 1 when a stored hash text was copied into text (NUL-terminated), else 0.
using ImageLoadAttributesFn = int32_t (*)(const char *path, char *text, int32_t size);

struct ImageFormatDesc {
  char extensions[32]; ///< upper case, each with its dot, separated by '|'
  ImageLoadFileFn loadFile;
  ImageLoadHeaderFn loadHeader;
  ImageLoadAttributesFn loadAttributes;
  uint64_t formatId;
  ImageLoadStreamFn loadStream;
  ImageLoadStreamHeaderFn loadStreamHeader;
};

inline constexpr int kImageFormatCount = 11;
extern const ImageFormatDesc kImageFormats[kImageFormatCount];

/// Entry whose extension list holds the path's extension, compared without
/// regard to case; null when none does.
const ImageFormatDesc *findImageFormat(const char *path);

} // namespace ZnUtils
