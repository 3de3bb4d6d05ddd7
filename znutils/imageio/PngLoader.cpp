// PNG entries of the format table, through libpng. libpng reports errors by
// calling pngErrorHandler, which records the message and jumps back to the
// armed buffer; the functions that arm it hold no objects with destructors.

#include <csetjmp>
#include <cstring>
#include <vector>

#include <png.h>

#include "znutils/imageio/ImageFileOpen.h"
#include "znutils/imageio/ImageLoaders.h"
#include "znutils/imageio/detail/LoaderSupport.h"

namespace ZnUtils {

namespace {

struct PngErrorRecord {
  ErrorCode error;
  jmp_buf jump;
};

[[noreturn]] void pngErrorHandler(png_structp png, png_const_charp message) {
  auto *record = static_cast<PngErrorRecord *>(png_get_error_ptr(png));
  record->error.push(nullptr, kImageInternalError, "%s", message ? message : "");
  longjmp(record->jump, 1);
}

int32_t pngChannels(int colorType) {
  switch (colorType) {
  case PNG_COLOR_TYPE_GRAY: return 1;
  case PNG_COLOR_TYPE_RGB: return 3;
  case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
  case PNG_COLOR_TYPE_RGB_ALPHA: return 4;
  default: return 0;
  }
}

constexpr png_alloc_size_t kMaxChunkBytes = 16u << 20;
// Status of begin(): a chunk other than image data runs past the file end.
constexpr int32_t kImageTruncatedChunk = -2;

/// False when a chunk other than image data, before or after it, claims more
/// bytes than the file holds. libpng buffers (and clears) such chunks whole
/// before its read fails, which costs seconds for a length near 2^31. Image
/// data chunks are streamed and left to libpng, which reports their
/// truncation itself; the scan stops at one that runs past the end.
bool chunksFitTheFile(PStream &stream) {
  const int64_t start = stream.getPosition(), end = stream.getSize();
  if (start < 0 || end < 0)
    return true;
  bool fits = true;
  int64_t at = start;
  for (int chunks = 0; chunks < 10000 && at + 8 <= end; ++chunks) {
    png_byte head[8];
    int32_t got = 0;
    if (stream.Seek(at) || stream.Read(head, 8, &got) || got != 8)
      break;
    const uint64_t length = png_get_uint_32(head);
    if (std::memcmp(head + 4, "IEND", 4) == 0)
      break;
    const bool pastEnd = uint64_t(at) + 12 + length > uint64_t(end);
    if (std::memcmp(head + 4, "IDAT", 4) == 0) {
      if (pastEnd)
        break;
    } else if (pastEnd) {
      fits = false;
      break;
    }
    at += int64_t(12 + length);
  }
  (void)stream.Seek(start);
  return fits;
}

/// libpng's read callback: exactly the bytes asked for, else a libpng error.
void readFromStream(png_structp png, png_bytep data, png_size_t length) {
  auto *stream = static_cast<PStream *>(png_get_io_ptr(png));
  size_t done = 0;
  while (done < length) {
    const int32_t chunk = static_cast<int32_t>(std::min<size_t>(length - done, size_t(1) << 30));
    int32_t got = 0;
    if (stream->Read(data + done, chunk, &got) || got <= 0)
      png_error(png, "Read Error");
    done += static_cast<size_t>(got);
  }
}

/// The libpng structures of one call, destroyed on every path.
class PngReader {
public:
  PngReader() = default;
  PngReader(const PngReader &) = delete;
  PngReader &operator=(const PngReader &) = delete;
  ~PngReader() {
    if (png)
      png_destroy_read_struct(&png, info ? &info : nullptr, end ? &end : nullptr);
  }

  /// Signature check and structure set-up; 0 or an image error number.
  int32_t begin(PStream &stream) {
    png_byte signature[8];
    int32_t got = 0;
    if (stream.Read(signature, 8, &got) || got != 8 || png_sig_cmp(signature, 0, 8) != 0)
      return kImageFormatError;
    if (!chunksFitTheFile(stream))
      return kImageTruncatedChunk;
    png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &record, pngErrorHandler, nullptr);
    if (!png)
      return kImageInternalError;
    info = png_create_info_struct(png);
    end = info ? png_create_info_struct(png) : nullptr;
    if (!info || !end)
      return kImageInternalError;
    // A file may not claim more than a sink could take.
    png_set_user_limits(png, static_cast<png_uint_32>(detail::kMaxImageSide),
                        static_cast<png_uint_32>(detail::kMaxImageSide));
    // Ancillary chunks are buffered whole: without a cap a chunk length
    // claimed by a short file is allocated and cleared before the read fails.
    png_set_chunk_malloc_max(png, kMaxChunkBytes);
    png_set_chunk_cache_max(png, 1000);
    png_set_read_fn(png, &stream, readFromStream);
    png_set_sig_bytes(png, 8);
    return kImageNoError;
  }

  PngErrorRecord record;
  png_structp png = nullptr;
  png_infop info = nullptr;
  png_infop end = nullptr;
  std::vector<png_byte> pixels;
  std::vector<png_bytep> rows;
};

// Reads the header and, with rows wanted, the whole image expanded to 8 or
// 16 bits per sample. 0, an image error number, or -1 after a libpng error.
int32_t readPng(PngReader &r, bool wantPixels) {
  if (setjmp(r.record.jump))
    return -1;
  png_read_info(r.png, r.info);
  // The header path sees the layout loading gives (palettes expanded).
  png_set_packing(r.png);
  png_set_expand(r.png);
  png_set_interlace_handling(r.png);
  png_read_update_info(r.png, r.info);
  if (!wantPixels)
    return kImageNoError;
  const int64_t width = png_get_image_width(r.png, r.info);
  const int64_t height = png_get_image_height(r.png, r.info);
  if (const int32_t sizeError = detail::checkImageSize(width, height))
    return sizeError;
  const size_t rowBytes = png_get_rowbytes(r.png, r.info);
  if (rowBytes == 0 || rowBytes / size_t(width) > 8)
    return kImageUnsupported;
  try {
    r.pixels.resize(rowBytes * size_t(height));
    r.rows.resize(size_t(height));
  } catch (const std::bad_alloc &) {
    return kImageNoMemory;
  }
  for (size_t y = 0; y < size_t(height); ++y)
    r.rows[y] = r.pixels.data() + y * rowBytes;
  png_read_image(r.png, r.rows.data());
  png_read_end(r.png, r.end);
  return kImageNoError;
}

ErrorCode beginError(int32_t status) {
  if (status == kImageTruncatedChunk)
    return ErrorCode(nullptr, kImageInternalError, "chunk data runs past the end of the file");
  return detail::imageError(status);
}

ErrorCode pngResult(PngReader &r, int32_t status) {
  if (status < 0)
    return r.record.error;
  return detail::imageError(status);
}

void deliverPngRows(const PngReader &r, ImageSink &sink, int32_t channels, int32_t bitDepth,
                    int32_t width, int32_t height) {
  constexpr float kScale16 = 1.0f / 65535.0f;
  const int32_t step = channels * bitDepth / 8;
  for (int32_t y = 0; y < height; ++y) {
    const png_byte *p = r.rows[size_t(y)];
    for (int32_t x = 0; x < width; ++x, p += step) {
      if (bitDepth == 16) {
        float v[4];
        for (int c = 0; c < channels; ++c)
          v[c] = float(p[2 * c] << 8 | p[2 * c + 1]) * kScale16;
        float rgba[4];
        if (channels <= 2) {
          rgba[0] = rgba[1] = rgba[2] = v[0];
          rgba[3] = channels == 2 ? v[1] : 1.0f;
        } else {
          rgba[0] = v[0], rgba[1] = v[1], rgba[2] = v[2];
          rgba[3] = channels == 4 ? v[3] : 1.0f;
        }
        sink.setPixelFloat(x, y, rgba);
        continue;
      }
      uint32_t argb;
      switch (channels) {
      case 1: argb = 0xFF000000u | p[0] * 0x010101u; break;
      case 2: argb = uint32_t(p[1]) << 24 | p[0] * 0x010101u; break;
      case 3: argb = 0xFF000000u | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]; break;
      default:
        argb = uint32_t(p[3]) << 24 | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
        break;
      }
      sink.setPixel(x, y, argb);
    }
  }
}

} // namespace

ErrorCode LoadPNGFile(const char *path, ImageSink *sink, ImageInfo *info) {
  return withImageStream(path, "LoadPNGFile", [&](PStream &stream) { return LoadPNGStream(stream, sink, info); });
}

ErrorCode LoadPNGStream(PStream &stream, ImageSink *sink, ImageInfo *info) {
  if (!sink)
    return detail::imageError(kImageNoMemory);
  PngReader r;
  if (const int32_t status = r.begin(stream))
    return beginError(status);
  if (const int32_t status = readPng(r, true))
    return pngResult(r, status);
  const int32_t channels = pngChannels(png_get_color_type(r.png, r.info));
  const int32_t bitDepth = png_get_bit_depth(r.png, r.info);
  if (channels == 0 || png_get_channels(r.png, r.info) != channels ||
      (bitDepth != 8 && bitDepth != 16))
    return detail::imageError(kImageUnsupported);
  const int32_t width = static_cast<int32_t>(png_get_image_width(r.png, r.info));
  const int32_t height = static_cast<int32_t>(png_get_image_height(r.png, r.info));
  sink->setSize(width, height);
  if (!sink->isValid())
    return detail::imageError(kImageNoMemory);
  deliverPngRows(r, *sink, channels, bitDepth, width, height);
  if (info) {
    info->width = width;
    info->height = height;
    info->bitsPerPixel = bitDepth * channels;
    info->channels = channels;
    info->bytesPerPixel = channels * bitDepth / 8;
  }
  return {};
}

ErrorCode LoadPNGHeader(const char *path, ImageInfo *info) {
  return withImageStream(path, "LoadPNGHeader", [&](PStream &stream) { return LoadPNGStreamHeader(stream, info); });
}

ErrorCode LoadPNGStreamHeader(PStream &stream, ImageInfo *info) {
  if (!info)
    return detail::imageError(kImageInternalError);
  PngReader r;
  if (const int32_t status = r.begin(stream))
    return beginError(status);
  if (const int32_t status = readPng(r, false))
    return pngResult(r, status);
  const int32_t channels = pngChannels(png_get_color_type(r.png, r.info));
  const int32_t bitDepth = png_get_bit_depth(r.png, r.info);
  if (channels == 0 || png_get_channels(r.png, r.info) != channels || (bitDepth != 8 && bitDepth != 16))
    return detail::imageError(kImageUnsupported);
  info->width = static_cast<int32_t>(png_get_image_width(r.png, r.info));
  info->height = static_cast<int32_t>(png_get_image_height(r.png, r.info));
  info->bitsPerPixel = bitDepth * channels;
  info->channels = channels;
  info->bytesPerPixel = bitDepth * channels / 8;
  return {};
}

} // namespace ZnUtils
