// PNG entries of the format table, through libpng. libpng reports errors by
// calling pngErrorHandler, which records the message and jumps back to the
// armed buffer; the functions that arm it hold no objects with destructors.

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <memory>
#include <new>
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

/// Largest width and height of an image read from a stream that cannot
/// tell its size (libpng's default limits).
constexpr png_uint_32 kUnknownSizeMaxSide = 1000000;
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

/// The libpng structures of one call, destroyed on every path, and the row
/// storage of the decoding.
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
    // No fixed largest size where the stream's size is known: what its
    // bytes can decode to bounds the image, checked before libpng sizes its
    // row buffers. A stream of unknown size keeps libpng's own limits.
    if (stream.getSize() >= 0)
      png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
    else
      png_set_user_limits(png, kUnknownSizeMaxSide, kUnknownSizeMaxSide);
    png_set_read_fn(png, &stream, readFromStream);
    png_set_sig_bytes(png, 8);
    return kImageNoError;
  }

  PngErrorRecord record;
  png_structp png = nullptr;
  png_infop info = nullptr;
  png_infop end = nullptr;
  int passes = 1;
  /// Filtered bytes of the stored image (one filter byte per row).
  int64_t storedBytes = 0;
  /// One decoded row (of an interlaced file: the pixels of the pass just
  /// read, at their places in the row).
  std::vector<png_byte> row;
  std::unique_ptr<float[]> scratch; ///< one converted row, width * 4 floats
};

/// Channels and bits per sample of the rows loading delivers (palettes and
/// grey below 8 bits expanded to 8, transparency chunks to alpha); 0
/// channels for a colour type that is not loaded.
struct PngExpandedLayout {
  int32_t channels = 0;
  int32_t bitDepth = 0;
};

// Reads the chunks up to the image data: the header and what precedes the
// pixels. 0, or -1 after a libpng error.
int32_t readPngInfo(PngReader &r) {
  if (setjmp(r.record.jump))
    return -1;
  png_read_info(r.png, r.info);
  const int64_t width = png_get_image_width(r.png, r.info);
  const int64_t bits = int64_t(png_get_bit_depth(r.png, r.info)) * png_get_channels(r.png, r.info);
  r.storedBytes = int64_t(png_get_image_height(r.png, r.info)) * (1 + (width * bits + 7) / 8);
  return kImageNoError;
}

/// The layout the expanding transforms give, from the header alone (libpng
/// would allocate its row buffers to report it).
PngExpandedLayout expandedLayout(const PngReader &r) {
  const int32_t bitDepth = png_get_bit_depth(r.png, r.info);
  const bool transparency = png_get_valid(r.png, r.info, PNG_INFO_tRNS) != 0;
  switch (png_get_color_type(r.png, r.info)) {
  case PNG_COLOR_TYPE_PALETTE: return {transparency ? 4 : 3, 8};
  case PNG_COLOR_TYPE_GRAY: return {transparency ? 2 : 1, std::max(bitDepth, 8)};
  case PNG_COLOR_TYPE_RGB: return {transparency ? 4 : 3, bitDepth};
  case PNG_COLOR_TYPE_GRAY_ALPHA: return {2, bitDepth};
  case PNG_COLOR_TYPE_RGB_ALPHA: return {4, bitDepth};
  default: return {};
  }
}

bool loadable(const PngExpandedLayout &layout) {
  return layout.channels != 0 && (layout.bitDepth == 8 || layout.bitDepth == 16);
}

// Sets the transforms that expand every image to 8 or 16 bits per sample
// and starts the row reading (libpng allocates its row buffers here).
// 0, or -1 after a libpng error.
int32_t startPngRows(PngReader &r) {
  if (setjmp(r.record.jump))
    return -1;
  png_set_packing(r.png);
  png_set_expand(r.png);
  r.passes = png_set_interlace_handling(r.png);
  png_read_update_info(r.png, r.info);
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

/// Converts one decoded row and hands it to the sink whole: 16-bit samples
/// as floats, 8-bit ones packed, into the sink's own row where it offers
/// one, else into `scratch` (width * 4 floats) and on through setRow.
void deliverPngRow(const png_byte *p, ImageSink &sink, int32_t channels, int32_t bitDepth,
                   int32_t width, int32_t y, float *scratch) {
  constexpr float kScale16 = 1.0f / 65535.0f;
  const int32_t step = channels * bitDepth / 8;
  if (bitDepth == 16) {
    float *own = sink.writableRowFloat(y, width);
    float *out = own ? own : scratch;
    for (int32_t x = 0; x < width; ++x, p += step) {
      float v[4] = {0, 0, 0, 0};
      for (int c = 0; c < channels; ++c)
        v[c] = float(p[2 * c] << 8 | p[2 * c + 1]) * kScale16;
      float *rgba = out + 4 * x;
      if (channels <= 2) {
        rgba[0] = rgba[1] = rgba[2] = v[0];
        rgba[3] = channels == 2 ? v[1] : 1.0f;
      } else {
        rgba[0] = v[0], rgba[1] = v[1], rgba[2] = v[2];
        rgba[3] = channels == 4 ? v[3] : 1.0f;
      }
    }
    if (!own)
      sink.setRowFloat(y, scratch, width);
    return;
  }
  uint32_t *own = sink.writableRow(y, width);
  uint32_t *packed = own ? own : reinterpret_cast<uint32_t *>(scratch);
  for (int32_t x = 0; x < width; ++x, p += step) {
    switch (channels) {
    case 1: packed[x] = 0xFF000000u | p[0] * 0x010101u; break;
    case 2: packed[x] = uint32_t(p[1]) << 24 | p[0] * 0x010101u; break;
    case 3: packed[x] = 0xFF000000u | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]; break;
    default:
      packed[x] = uint32_t(p[3]) << 24 | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
      break;
    }
  }
  if (!own)
    sink.setRow(y, packed, width);
}

struct PngRowLayout {
  int32_t channels, bitDepth, width, height;
  size_t rowBytes;
};

/// Hands the sink the pixels of one interlace pass in row y: those at
/// start, start + step, ... of the decoded row, each as setPixel or
/// setPixelFloat (the sink keeps the image; no row is held between passes).
void deliverPngPassPixels(const png_byte *row, ImageSink &sink, const PngRowLayout &l, int32_t y, int32_t start,
                          int32_t step) {
  constexpr float kScale16 = 1.0f / 65535.0f;
  const int32_t bytes = l.channels * l.bitDepth / 8;
  for (int32_t x = start; x < l.width; x += step) {
    const png_byte *p = row + size_t(x) * size_t(bytes);
    if (l.bitDepth == 16) {
      float v[4] = {0, 0, 0, 1};
      for (int c = 0; c < l.channels; ++c)
        v[c] = float(p[2 * c] << 8 | p[2 * c + 1]) * kScale16;
      float rgba[4];
      if (l.channels <= 2) {
        rgba[0] = rgba[1] = rgba[2] = v[0];
        rgba[3] = l.channels == 2 ? v[1] : 1.0f;
      } else {
        rgba[0] = v[0], rgba[1] = v[1], rgba[2] = v[2];
        rgba[3] = l.channels == 4 ? v[3] : 1.0f;
      }
      sink.setPixelFloat(x, y, rgba);
      continue;
    }
    uint32_t packed;
    switch (l.channels) {
    case 1: packed = 0xFF000000u | p[0] * 0x010101u; break;
    case 2: packed = uint32_t(p[1]) << 24 | p[0] * 0x010101u; break;
    case 3: packed = 0xFF000000u | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]; break;
    default: packed = uint32_t(p[3]) << 24 | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]; break;
    }
    sink.setPixel(x, y, packed);
  }
}

// Decodes the rows as the image data arrives and hands each to the sink:
// a progressive image row by row, an interlaced one pixel by pixel as each
// pass reaches them (the rows of the last pass, which holds every pixel of
// theirs, whole).
// 0, an image error number, or -1 after a libpng error.
int32_t readPngRows(PngReader &r, const PngRowLayout &l, ImageSink &sink) {
  if (setjmp(r.record.jump))
    return -1;
  if (r.passes <= 1) {
    for (int32_t y = 0; y < l.height; ++y) {
      png_read_row(r.png, r.row.data(), nullptr);
      deliverPngRow(r.row.data(), sink, l.channels, l.bitDepth, l.width, y, r.scratch.get());
    }
  } else {
    // libpng places a pass's pixels at their columns in the row it is
    // given and leaves the others as they are; rows outside the pass are
    // skipped without touching it.
    for (int pass = 0; pass < r.passes; ++pass) {
      const int32_t start = int32_t(PNG_PASS_START_COL(pass)), step = int32_t(PNG_PASS_COL_OFFSET(pass));
      for (int32_t y = 0; y < l.height; ++y) {
        png_read_row(r.png, r.row.data(), nullptr);
        if (!PNG_ROW_IN_INTERLACE_PASS(y, pass) || start >= l.width)
          continue;
        if (start == 0 && step == 1)
          deliverPngRow(r.row.data(), sink, l.channels, l.bitDepth, l.width, y, r.scratch.get());
        else
          deliverPngPassPixels(r.row.data(), sink, l, y, start, step);
      }
    }
  }
  png_read_end(r.png, r.end);
  return kImageNoError;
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
  if (const int32_t status = readPngInfo(r))
    return pngResult(r, status);
  const PngExpandedLayout expanded = expandedLayout(r);
  if (!loadable(expanded))
    return detail::imageError(kImageUnsupported);
  const int64_t width = png_get_image_width(r.png, r.info);
  const int64_t height = png_get_image_height(r.png, r.info);
  if (const int32_t sizeError = detail::checkImageSize(width, height))
    return detail::imageError(sizeError);
  // The image data is deflated: refuse sizes its bytes cannot decode to
  // before libpng or the sink allocates anything for them.
  const int64_t left = stream.getSize() < 0 ? -1 : stream.getSize() - stream.getPosition();
  if (!detail::storedDataCovers(left, r.storedBytes, detail::kDeflateRatio))
    return detail::imageDataTooShort(width, height, r.storedBytes, left);
  // The sink decides on the size before the rows are allocated.
  sink->setSize(int32_t(width), int32_t(height));
  if (!sink->isValid())
    return detail::imageError(kImageNoMemory);
  if (const int32_t status = startPngRows(r))
    return pngResult(r, status);
  const int32_t channels = expanded.channels, bitDepth = expanded.bitDepth;
  const PngRowLayout layout{channels, bitDepth, int32_t(width), int32_t(height), png_get_rowbytes(r.png, r.info)};
  if (png_get_channels(r.png, r.info) != channels || png_get_bit_depth(r.png, r.info) != bitDepth ||
      layout.rowBytes != size_t(width) * size_t(channels * bitDepth / 8))
    return detail::imageError(kImageUnsupported);
  try {
    r.row.resize(layout.rowBytes);
    r.scratch = std::make_unique_for_overwrite<float[]>(size_t(width) * 4);
  } catch (const std::bad_alloc &) {
    return detail::imageError(kImageNoMemory);
  }
  if (const int32_t status = readPngRows(r, layout, *sink))
    return pngResult(r, status);
  if (const int32_t status = detail::sinkResult(*sink))
    return detail::imageError(status);
  if (info) {
    info->width = layout.width;
    info->height = layout.height;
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
  if (const int32_t status = readPngInfo(r))
    return pngResult(r, status);
  // The header path sees the layout loading gives (palettes expanded).
  const PngExpandedLayout expanded = expandedLayout(r);
  if (!loadable(expanded))
    return detail::imageError(kImageUnsupported);
  info->width = static_cast<int32_t>(png_get_image_width(r.png, r.info));
  info->height = static_cast<int32_t>(png_get_image_height(r.png, r.info));
  info->bitsPerPixel = expanded.bitDepth * expanded.channels;
  info->channels = expanded.channels;
  info->bytesPerPixel = expanded.bitDepth * expanded.channels / 8;
  return {};
}

} // namespace ZnUtils
