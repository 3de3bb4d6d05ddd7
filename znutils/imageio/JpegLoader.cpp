// JPEG entries of the format table, through libjpeg. A fatal library error
// calls jpegErrorExit, which destroys the decompressor and jumps back to the
// armed buffer; the functions that arm it hold no objects with destructors.

#include <algorithm>
#include <bit>
#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>
#include <jerror.h>

#include "znutils/imageio/ImageFileOpen.h"
#include "znutils/imageio/ImageLoaders.h"
#include "znutils/imageio/detail/LoaderSupport.h"

namespace ZnUtils {

namespace {

// Warnings (data that ends early among them) take libjpeg's standard
// handling: printed by its own routines, and the load goes on.
struct JpegErrorManager {
  jpeg_error_mgr manager;
  jmp_buf jump;
  /// libjpeg's text of a fatal error worth naming (a sample precision the
  /// library is not built for), empty for the others.
  char named[JMSG_LENGTH_MAX];
};

[[noreturn]] void jpegErrorExit(j_common_ptr cinfo) {
  auto *errors = reinterpret_cast<JpegErrorManager *>(cinfo->err);
  errors->named[0] = 0;
  if (errors->manager.msg_code == JERR_BAD_PRECISION)
    (*errors->manager.format_message)(cinfo, errors->named);
  jpeg_destroy(cinfo);
  longjmp(errors->jump, 1);
}

// libjpeg's source manager over a PStream, read in blocks; the end of the
// data reads as an end-of-image marker with a warning, as libjpeg's own
// file source does.
struct JpegStreamSource {
  jpeg_source_mgr manager{};
  PStream *stream = nullptr;
  bool startOfFile = true;
  JOCTET buffer[65536];
};

void initSource(j_decompress_ptr cinfo) { reinterpret_cast<JpegStreamSource *>(cinfo->src)->startOfFile = true; }

boolean fillInputBuffer(j_decompress_ptr cinfo) {
  auto *src = reinterpret_cast<JpegStreamSource *>(cinfo->src);
  int32_t got = 0;
  if (src->stream->Read(src->buffer, sizeof src->buffer, &got))
    got = 0;
  if (got <= 0) {
    if (src->startOfFile)
      ERREXIT(cinfo, JERR_INPUT_EMPTY);
    WARNMS(cinfo, JWRN_JPEG_EOF);
    src->buffer[0] = 0xFF;
    src->buffer[1] = JPEG_EOI;
    got = 2;
  }
  src->manager.next_input_byte = src->buffer;
  src->manager.bytes_in_buffer = static_cast<size_t>(got);
  src->startOfFile = false;
  return TRUE;
}

void skipInputData(j_decompress_ptr cinfo, long count) {
  auto *src = reinterpret_cast<JpegStreamSource *>(cinfo->src);
  if (count <= 0)
    return;
  while (count > static_cast<long>(src->manager.bytes_in_buffer)) {
    count -= static_cast<long>(src->manager.bytes_in_buffer);
    fillInputBuffer(cinfo);
  }
  src->manager.next_input_byte += count;
  src->manager.bytes_in_buffer -= static_cast<size_t>(count);
}

void termSource(j_decompress_ptr) {}

struct JpegState {
  jpeg_decompress_struct cinfo{};
  JpegErrorManager errors{};
  JpegStreamSource source;
  /// Output components as the file delivers them (colour images are
  /// decoded with a fourth, alpha, byte).
  int components = 0;
  /// The sink's row the decoder writes into, cleared when the decoder
  /// fails inside it, and its pixels.
  uint32_t *rowInFlight = nullptr;
  int32_t rowInFlightPixels = 0;
};

/// The output colour space whose four bytes a pixel are, read as one
/// machine word, 0xFF << 24 | red << 16 | green << 8 | blue.
constexpr J_COLOR_SPACE kPackedColorSpace = std::endian::native == std::endian::little ? JCS_EXT_BGRA : JCS_EXT_ARGB;

// Status value of the decoding steps below: a fatal libjpeg error.
constexpr int32_t kJpegJumped = -1;

int32_t readJpegHeader(JpegState &s, PStream &stream) {
  s.cinfo.err = jpeg_std_error(&s.errors.manager);
  s.errors.manager.error_exit = jpegErrorExit;
  if (setjmp(s.errors.jump))
    return kJpegJumped;
  jpeg_create_decompress(&s.cinfo);
  s.source.stream = &stream;
  s.source.manager.init_source = initSource;
  s.source.manager.fill_input_buffer = fillInputBuffer;
  s.source.manager.skip_input_data = skipInputData;
  s.source.manager.resync_to_restart = jpeg_resync_to_restart;
  s.source.manager.term_source = termSource;
  s.cinfo.src = &s.source.manager;
  jpeg_read_header(&s.cinfo, TRUE);
  return kImageNoError;
}

int32_t decodeJpeg(JpegState &s, ImageSink &sink) {
  if (setjmp(s.errors.jump)) {
    if (s.rowInFlight)
      std::fill(s.rowInFlight, s.rowInFlight + s.rowInFlightPixels, 0u);
    return kJpegJumped;
  }
  // Colour images are decoded straight into packed pixels (the colour
  // conversion gives the same red, green and blue in either layout).
  const bool packedOutput = s.cinfo.out_color_space == JCS_RGB;
  if (packedOutput)
    s.cinfo.out_color_space = kPackedColorSpace;
  jpeg_start_decompress(&s.cinfo);
  const int components = packedOutput ? 3 : s.cinfo.output_components;
  s.components = components;
  if (components != 1 && components != 3 && components != 4) {
    jpeg_abort_decompress(&s.cinfo);
    jpeg_destroy_decompress(&s.cinfo);
    return kImageFormatError;
  }
  JSAMPARRAY row = (*s.cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&s.cinfo),
                                                JPOOL_IMAGE,
                                                s.cinfo.output_width * JDIMENSION(components), 1);
  const int32_t width = static_cast<int32_t>(s.cinfo.output_width);
  sink.setSize(width, static_cast<int32_t>(s.cinfo.output_height));
  if (!sink.isValid()) {
    jpeg_abort_decompress(&s.cinfo);
    jpeg_destroy_decompress(&s.cinfo);
    return kImageNoMemory;
  }
  // One row of packed pixels, handed to the sink whole where the sink has
  // no row of its own to convert into. Taken from the decoder's pool, so
  // an early exit through the error handler frees it.
  auto *packed = static_cast<uint32_t *>((*s.cinfo.mem->alloc_large)(
      reinterpret_cast<j_common_ptr>(&s.cinfo), JPOOL_IMAGE, size_t(width) * sizeof(uint32_t)));
  while (s.cinfo.output_scanline < s.cinfo.output_height) {
    const int32_t y = static_cast<int32_t>(s.cinfo.output_scanline);
    uint32_t *own = sink.writableRow(y, width);
    uint32_t *out = own ? own : packed;
    if (packedOutput) {
      JSAMPROW target = reinterpret_cast<JSAMPROW>(out);
      s.rowInFlight = own;
      s.rowInFlightPixels = width;
      jpeg_read_scanlines(&s.cinfo, &target, 1);
      s.rowInFlight = nullptr;
      if (!own)
        sink.setRow(y, packed, width);
      continue;
    }
    jpeg_read_scanlines(&s.cinfo, row, 1);
    const JSAMPLE *p = row[0];
    if (components == 4) {
      // CMYK (and YCCK) come out as Adobe's inverted ink, 255 meaning none:
      // red = C K, green = M K, blue = Y K on those values, opaque.
      const auto times = [](uint32_t a, uint32_t b) { return (a * b + 127u) / 255u; };
      for (int32_t x = 0; x < width; ++x, p += 4)
        out[x] = 0xFF000000u | times(p[0], p[3]) << 16 | times(p[1], p[3]) << 8 | times(p[2], p[3]);
    } else if (components == 3) { // RGB output of another colour space
      for (int32_t x = 0; x < width; ++x, p += 3)
        out[x] = 0xFF000000u | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    } else {
      for (int32_t x = 0; x < width; ++x, ++p)
        out[x] = 0xFF000000u | p[0] * 0x010101u;
    }
    if (!own)
      sink.setRow(y, packed, width);
  }
  jpeg_finish_decompress(&s.cinfo);
  jpeg_destroy_decompress(&s.cinfo);
  return kImageNoError;
}

ErrorCode jpegResult(int32_t status, const JpegState &s) {
  if (status == kJpegJumped) {
    // A 12-bit file is not damaged: its error names the precision.
    if (!s.errors.named[0])
      return detail::imageError(kImageFormatError);
    ErrorCode result;
    result.makeFormatted(nullptr, kImageFormatError, "%s: %s", imageErrorText(kImageFormatError), s.errors.named);
    return result;
  }
  // The component and sink failures carry their code only.
  return ErrorCode(nullptr, status, nullptr);
}

} // namespace

ErrorCode LoadJPGFile(const char *path, ImageSink *sink, ImageInfo *info) {
  return withImageStream(path, "LoadJPGFile", [&](PStream &stream) { return LoadJPGStream(stream, sink, info); });
}

ErrorCode LoadJPGStream(PStream &stream, ImageSink *sink, ImageInfo *info) {
  if (!sink)
    return detail::imageError(kImageNoMemory);
  JpegState s;
  if (readJpegHeader(s, stream) != kImageNoError)
    return jpegResult(kJpegJumped, s);
  const int32_t width = static_cast<int32_t>(s.cinfo.image_width);
  const int32_t height = static_cast<int32_t>(s.cinfo.image_height);
  if (const int32_t sizeError = detail::checkImageSize(width, height)) {
    jpeg_destroy_decompress(&s.cinfo);
    return detail::imageError(sizeError);
  }
  if (const int32_t status = decodeJpeg(s, *sink))
    return jpegResult(status, s);
  if (const int32_t status = detail::sinkResult(*sink))
    return detail::imageError(status);
  if (info) {
    const int32_t components = s.components;
    info->width = width;
    info->height = height;
    info->bitsPerPixel = components * 8;
    info->channels = info->bytesPerPixel = components;
  }
  return {};
}

ErrorCode LoadJPGHeader(const char *path, ImageInfo *info) {
  return withImageStream(path, "LoadJPGHeader", [&](PStream &stream) { return LoadJPGStreamHeader(stream, info); });
}

ErrorCode LoadJPGStreamHeader(PStream &stream, ImageInfo *info) {
  if (!info)
    return detail::imageError(kImageInternalError);
  JpegState s;
  if (readJpegHeader(s, stream) != kImageNoError)
    return jpegResult(kJpegJumped, s);
  info->width = static_cast<int32_t>(s.cinfo.image_width);
  info->height = static_cast<int32_t>(s.cinfo.image_height);
  info->channels = info->bytesPerPixel = s.cinfo.num_components;
  info->bitsPerPixel = s.cinfo.num_components * 8;
  jpeg_destroy_decompress(&s.cinfo);
  return {};
}

} // namespace ZnUtils
