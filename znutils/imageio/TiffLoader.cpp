// TIFF entries of the format table. libtiff reads the file structure and
// decompresses; common photometric interpretations are converted here from
// the decoded strips or tiles, every other image through libtiff's RGBA
// reader.

#include <algorithm>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <utility>
#include <vector>

#include <tiffio.h>

#include "znutils/core/platform/System.h"
#include "znutils/imageio/HashText.h"
#include "znutils/imageio/ImageFileOpen.h"
#include "znutils/imageio/ImageLoaders.h"
#include "znutils/imageio/detail/LoaderSupport.h"
#include "znutils/imageio/detail/TiffPixelConverter.h"

namespace ZnUtils {

namespace {

using detail::imageError;

struct TiffCloser {
  void operator()(TIFF *tif) const noexcept { TIFFClose(tif); }
};
using TiffHandle = std::unique_ptr<TIFF, TiffCloser>;

void initTiffLibrary() {
  static std::once_flag once;
  std::call_once(once, [] {
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
    TIFFSetErrorHandlerExt(nullptr);
    TIFFSetWarningHandlerExt(nullptr);
  });
}

TiffHandle openTiffFile(const char *path, const char *mode) {
  TIFF *tif = nullptr;
  if (!path)
    return nullptr;
  retryImageOpen(
      [&] {
        Platform::setLastSystemError(0);
        tif = TIFFOpen(path, mode);
        return tif != nullptr;
      },
      defaultImageOpenOps());
  return TiffHandle(tif);
}

// libtiff's client procedures over a borrowed PStream (the handle is the
// stream): reads, seeks and the size; nothing is written or mapped.
tmsize_t tiffRead(thandle_t handle, void *data, tmsize_t size) {
  auto *stream = static_cast<PStream *>(handle);
  tmsize_t done = 0;
  while (done < size) {
    const int32_t chunk = static_cast<int32_t>(std::min<tmsize_t>(size - done, tmsize_t(1) << 30));
    int32_t got = 0;
    if (stream->Read(static_cast<uint8_t *>(data) + done, chunk, &got))
      return -1;
    if (got <= 0)
      break;
    done += got;
  }
  return done;
}
tmsize_t tiffWrite(thandle_t, void *, tmsize_t) { return -1; }
toff_t tiffSeek(thandle_t handle, toff_t offset, int whence) {
  auto *stream = static_cast<PStream *>(handle);
  const int64_t distance = static_cast<int64_t>(offset);
  ErrorCode error = whence == SEEK_SET   ? stream->Seek(distance)
                    : whence == SEEK_CUR ? stream->SeekOff(distance)
                                         : stream->Seek(stream->getSize() + distance);
  return error ? static_cast<toff_t>(-1) : static_cast<toff_t>(stream->getPosition());
}
int tiffClose(thandle_t) { return 0; }
toff_t tiffSize(thandle_t handle) { return static_cast<toff_t>(static_cast<PStream *>(handle)->getSize()); }
int tiffMap(thandle_t, void **, toff_t *) { return 0; }
void tiffUnmap(thandle_t, void *, toff_t) {}

TiffHandle openTiffStream(PStream &stream) {
  return TiffHandle(TIFFClientOpen("stream", "rm", &stream, tiffRead, tiffWrite, tiffSeek, tiffClose, tiffSize,
                                   tiffMap, tiffUnmap));
}

ErrorCode openFailure(const char *context) {
  const int32_t err = Platform::lastSystemError();
  ErrorCode result;
  result.makeFormatted(context, kImageCannotOpen, "Failed to open file: %i (%i)", err,
                       defaultImageOpenOps().lastError());
  return result;
}

uint16_t sampleFormatOf(TIFF *tif) {
  uint16_t format = 1;
  if (!TIFFGetField(tif, TIFFTAG_SAMPLEFORMAT, &format) || format == SAMPLEFORMAT_VOID)
    format = 1;
  return format;
}

int32_t readTiffInfo(TIFF *tif, ImageInfo &info) {
  uint32_t width = 0, height = 0;
  if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width) ||
      !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height))
    return kImageFormatError;
  uint16_t bits = 1, samples = 1;
  // Without the tag a sample has one bit, the format's default (and the one
  // libtiff decodes the strips by).
  if (!TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &bits))
    bits = 1;
  // Without the tag a pixel has one sample, the format's default.
  if (!TIFFGetField(tif, TIFFTAG_SAMPLESPERPIXEL, &samples))
    samples = 1;
  const uint16_t format = sampleFormatOf(tif);
  info.width = static_cast<int32_t>(width);
  info.height = static_cast<int32_t>(height);
  info.bitsPerPixel = int32_t(bits) * samples;
  info.channels = samples;
  info.bytesPerPixel = static_cast<int32_t>(static_cast<uint32_t>(info.bitsPerPixel) / 8u);
  info.sampleFormat = format == SAMPLEFORMAT_INT ? 1 : format == SAMPLEFORMAT_IEEEFP ? 2 : 0;
  return kImageNoError;
}

/// Orientations 5 to 8 store the picture transposed: rows are its columns.
bool isTransposed(uint16_t orientation) { return orientation >= 5 && orientation <= 8; }

uint16_t orientationOf(TIFF *tif) {
  uint16_t orientation = 1;
  if (!TIFFGetField(tif, TIFFTAG_ORIENTATION, &orientation))
    orientation = 1;
  return orientation;
}

/// The record as the picture is displayed: a transposed picture's sides
/// are exchanged.
ImageInfo displayedInfo(ImageInfo info, uint16_t orientation) {
  if (isTransposed(orientation))
    std::swap(info.width, info.height);
  return info;
}

/// Takes the pixels of a transposed picture where the decoding places them
/// in the stored frame (W x H, with the columns and rows of orientations 1
/// to 4 that libtiff and the converter apply to 5 to 8) and hands them to
/// the sink transposed: 5 and 7 across the main diagonal, 6 and 8 across
/// the other one. The sink is H x W.
class TransposingSink final : public ImageSink {
public:
  TransposingSink(ImageSink &inner, uint16_t orientation)
      : inner_(inner), anti_(orientation == 6 || orientation == 8) {}
  void setSize(int32_t width, int32_t height) override {
    width_ = width;
    height_ = height;
    inner_.setSize(height, width);
  }
  int32_t isValid() override { return inner_.isValid(); }
  void discard() override { inner_.discard(); }
  void setPixel(int32_t x, int32_t y, uint32_t argb) override {
    inner_.setPixel(anti_ ? height_ - 1 - y : y, anti_ ? width_ - 1 - x : x, argb);
  }
  void setPixelFloat(int32_t x, int32_t y, const float *rgba) override {
    inner_.setPixelFloat(anti_ ? height_ - 1 - y : y, anti_ ? width_ - 1 - x : x, rgba);
  }

private:
  ImageSink &inner_;
  bool anti_;
  int32_t width_ = 0, height_ = 0;
};

std::mutex &colorMapLock() {
  static std::mutex lock;
  return lock;
}

/// 0 failure, 1 table built, 2 no table (more than 16 bits per sample).
int32_t buildTiffColorTable(TIFF *tif, int32_t photometric, int32_t bits, int32_t samples,
                            detail::TiffColorTable &table) {
  if (bits > 16)
    return 2;
  if (!table.setCount(1 << bits))
    return 0;
  if (photometric == PHOTOMETRIC_PALETTE) {
    // Palette images use their colour map at every depth, one bit included.
    constexpr float kScale = 1.0f / 65535.0f;
    std::lock_guard<std::mutex> guard(colorMapLock());
    uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
    if (!TIFFGetField(tif, TIFFTAG_COLORMAP, &red, &green, &blue) || !red || !green || !blue)
      return 0;
    for (int32_t i = 0; i < table.count; ++i)
      table[i] = {red[i] * kScale, green[i] * kScale, blue[i] * kScale};
    return 1;
  }
  if (bits == 1 && samples == 1) {
    const bool blackIsZero = photometric == PHOTOMETRIC_MINISBLACK;
    table[0] = blackIsZero ? detail::TiffColor{0, 0, 0} : detail::TiffColor{1, 1, 1};
    table[1] = blackIsZero ? detail::TiffColor{1, 1, 1} : detail::TiffColor{0, 0, 0};
  }
  return 1;
}

/// Largest expansion of a compression whose decoder bounds it; 0 for the
/// others (their output is bounded by the pixels that really decode).
int64_t tiffCompressionRatio(uint16_t compression) {
  switch (compression) {
  case COMPRESSION_NONE: return detail::kVerbatimRatio;
  case COMPRESSION_PACKBITS: return detail::kPackBitsRatio;
  case COMPRESSION_LZW: return detail::kLzwRatio;
  case COMPRESSION_ADOBE_DEFLATE:
  case COMPRESSION_DEFLATE: return detail::kDeflateRatio;
  default: return 0;
  }
}

/// Refuses an image whose strips or tiles cannot decode to its pixels: the
/// bytes they occupy in the file, at the compression's largest expansion,
/// must cover the decoded size of every strip or tile.
ErrorCode checkTiffData(TIFF *tif, uint16_t compression, int32_t width, int32_t height) {
  const int64_t ratio = tiffCompressionRatio(compression);
  const int64_t fileSize = static_cast<int64_t>(TIFFGetSizeProc(tif)(TIFFClientdata(tif)));
  if (ratio == 0 || fileSize <= 0)
    return {};
  int64_t needed = 0;
  uint32_t striles = 0;
  if (TIFFIsTiled(tif)) {
    striles = TIFFNumberOfTiles(tif);
    needed = int64_t(striles) * int64_t(TIFFTileSize64(tif));
  } else {
    striles = TIFFNumberOfStrips(tif);
    uint16_t planar = PLANARCONFIG_CONTIG, samples = 1;
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    needed = int64_t(TIFFVStripSize64(tif, uint32_t(height))) * (planar == PLANARCONFIG_SEPARATE ? samples : 1);
  }
  int64_t stored = 0;
  for (uint32_t i = 0; i < striles && stored < fileSize; ++i) {
    const int64_t offset = static_cast<int64_t>(TIFFGetStrileOffset(tif, i));
    const int64_t count = static_cast<int64_t>(TIFFGetStrileByteCount(tif, i));
    if (offset >= 0 && offset < fileSize)
      stored += std::min(count, fileSize - offset);
  }
  stored = std::min(stored, fileSize);
  if (!detail::storedDataCovers(stored, needed, ratio))
    return detail::imageDataTooShort(width, height, needed, stored);
  return {};
}

/// Refuses, for the RGBA path, an image with a strip or tile that cannot
/// decode to its own size: libtiff's RGBA reader sizes a strip's buffer
/// from the strip's decoded size, whatever the bytes present in the file
/// (the byte count, cut at the end of the file) can give at the
/// compression's largest expansion.
ErrorCode checkTiffStriles(TIFF *tif, uint16_t compression, int32_t height) {
  const int64_t ratio = tiffCompressionRatio(compression);
  const int64_t fileSize = static_cast<int64_t>(TIFFGetSizeProc(tif)(TIFFClientdata(tif)));
  if (ratio == 0 || fileSize <= 0)
    return {};
  const bool tiled = TIFFIsTiled(tif);
  const uint32_t striles = tiled ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
  uint32_t rowsPerStrip = 0;
  TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
  if (rowsPerStrip == 0 || rowsPerStrip > uint32_t(height))
    rowsPerStrip = uint32_t(height);
  const uint32_t stripsPerPlane = (uint32_t(height) + rowsPerStrip - 1) / rowsPerStrip;
  const int64_t tileSize = tiled ? static_cast<int64_t>(TIFFTileSize64(tif)) : 0;
  for (uint32_t i = 0; i < striles; ++i) {
    int64_t decoded = tileSize;
    if (!tiled) {
      const uint32_t first = (i % stripsPerPlane) * rowsPerStrip;
      const uint32_t rows = std::min(rowsPerStrip, uint32_t(height) - std::min(first, uint32_t(height)));
      decoded = static_cast<int64_t>(TIFFVStripSize64(tif, rows));
    }
    const int64_t offset = static_cast<int64_t>(TIFFGetStrileOffset(tif, i));
    const int64_t count = static_cast<int64_t>(TIFFGetStrileByteCount(tif, i));
    const int64_t present = offset >= 0 && offset < fileSize ? std::min(count, fileSize - offset) : 0;
    if (!detail::storedDataCovers(present, decoded, ratio))
      return ErrorCode(nullptr, kImageReadError,
                       "error reading file: %s %u decodes to %lld bytes, which its %lld bytes in the file "
                       "cannot hold",
                       tiled ? "tile" : "strip", i, static_cast<long long>(decoded), static_cast<long long>(present));
  }
  return {};
}

/// Rows of raster the RGBA path decodes at a time: whole strips or tile rows
/// while they stay below 256 MiB of raster, else 64 MiB of rows (the strip
/// is then decoded again for each group).
int32_t rgbaChunkRows(TIFF *tif, int32_t width, int32_t height) {
  uint32_t unit = 0;
  if (TIFFIsTiled(tif))
    TIFFGetField(tif, TIFFTAG_TILELENGTH, &unit);
  else
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &unit);
  const int64_t rowBytes = int64_t(width) * 4;
  int64_t rows = unit > 0 && int64_t(unit) * rowBytes <= (int64_t(256) << 20) ? int64_t(unit)
                                                                            : (int64_t(64) << 20) / rowBytes;
  return int32_t(std::clamp<int64_t>(rows, 1, height));
}

struct RgbaImage {
  TIFFRGBAImage img{};
  bool begun = false;
  ~RgbaImage() {
    if (begun)
      TIFFRGBAImageEnd(&img);
  }
};

/// libtiff's RGBA reader, a group of rows at a time, so that the raster is
/// bounded by the group and the sink fills as rows decode. Each group comes
/// back bottom row first; images stored from the top are flipped by libtiff
/// within the group.
int32_t loadTiffRGBA(TIFF *tif, ImageSink &sink, const ImageInfo &info) {
  const int32_t width = info.width, height = info.height;
  if (const int32_t sizeError = detail::checkImageSize(width, height))
    return sizeError;
  char message[1024] = {};
  RgbaImage rgba;
  // A strip that fails to decode ends the load: no image with holes.
  if (!TIFFRGBAImageOK(tif, message) || !TIFFRGBAImageBegin(&rgba.img, tif, 1, message))
    return kImageUnsupported;
  rgba.begun = true;
  const uint16_t orientation = rgba.img.orientation;
  const bool topFirst = orientation == ORIENTATION_TOPLEFT || orientation == ORIENTATION_TOPRIGHT ||
                        orientation == ORIENTATION_LEFTTOP || orientation == ORIENTATION_RIGHTTOP;
  const int32_t chunkRows = rgbaChunkRows(tif, width, height);
  std::unique_ptr<uint32_t[]> raster(new (std::nothrow) uint32_t[size_t(width) * size_t(chunkRows)]);
  if (!raster)
    return kImageNoMemory;
  sink.setSize(width, height);
  if (!sink.isValid())
    return kImageNoMemory;
  constexpr float kScale = 1.0f / 255.0f;
  const std::unique_ptr<float[]> converted(new (std::nothrow) float[size_t(width) * 4]);
  if (!converted)
    return kImageNoMemory;
  for (int32_t first = 0; first < height; first += chunkRows) {
    const int32_t rows = std::min(chunkRows, height - first);
    rgba.img.row_offset = first;
    rgba.img.col_offset = 0;
    if (!TIFFRGBAImageGet(&rgba.img, raster.get(), uint32_t(width), uint32_t(rows))) {
      sink.discard();
      return kImageUnsupported;
    }
    for (int32_t j = 0; j < rows; ++j) {
      // Raster row j is stored row first + rows - 1 - j (top-first files) or
      // first + j (bottom-first files, whose stored row r is image row
      // height - 1 - r).
      const int32_t y = topFirst ? first + rows - 1 - j : height - 1 - (first + j);
      const uint32_t *row = raster.get() + size_t(j) * size_t(width);
      for (int32_t x = 0; x < width; ++x) {
        // libtiff stores 255 where the image has no alpha of its own.
        const uint32_t w = row[x];
        float *pixel = converted.get() + 4 * size_t(x);
        pixel[0] = float(TIFFGetR(w)) * kScale;
        pixel[1] = float(TIFFGetG(w)) * kScale;
        pixel[2] = float(TIFFGetB(w)) * kScale;
        pixel[3] = float(TIFFGetA(w)) * kScale;
      }
      sink.setRowFloat(y, converted.get(), width);
    }
  }
  return detail::sinkResult(sink);
}

struct TiffDirectRead {
  TIFF *tif;
  detail::TiffLayout layout;
  detail::TiffColorTable colors;
  detail::TiffPixelWriter writer;
  uint32_t rowsPerStrip = 1;
  detail::TiffSampleReader readers[4];
};

/// A strip or tile buffer, left uninitialised: its pages are touched only
/// as libtiff decodes into them, and the sample readers see only the bytes
/// a read returned.
std::unique_ptr<uint8_t[]> allocate(int64_t size) {
  if (size <= 0 || size > (int64_t(1) << 32))
    return nullptr;
  return std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[size_t(size)]);
}

/// Strips above this are read a row at a time: libtiff's decoders clear
/// what they could not fill, so decoding a damaged strip whole would touch
/// all of the size it announces.
constexpr int64_t kWholeStripBytes = int64_t(16) << 20;

/// Contiguous samples, one decoded row at a time (libtiff continues the
/// strip's decoding from row to row).
int32_t readTiffScanlines(TiffDirectRead &r) {
  TIFF *tif = r.tif;
  const int64_t rowSize = TIFFScanlineSize64(tif);
  if (rowSize <= 0 || rowSize > UINT32_MAX)
    return kImageReadError;
  const std::unique_ptr<uint8_t[]> row = allocate(rowSize);
  if (!row)
    return kImageNoMemory;
  for (int32_t i = 0; i < r.writer.height; ++i) {
    if (TIFFReadScanline(tif, row.get(), uint32_t(i), 0) < 0)
      return kImageReadError;
    r.readers[0].reset(row.get(), uint32_t(rowSize));
    r.writer.row = i;
    convertTiffPixels(r.layout, r.readers, r.colors, r.writer);
  }
  return kImageNoError;
}

int32_t readTiffStrips(TiffDirectRead &r) {
  TIFF *tif = r.tif;
  const detail::TiffLayout &layout = r.layout;
  const int32_t planes = layout.separatePlanes ? layout.samplesPerPixel : 1;
  const int64_t stripSize = TIFFStripSize(tif);
  if (stripSize <= 0 || stripSize > UINT32_MAX)
    return kImageReadError;
  if (!layout.separatePlanes && stripSize > kWholeStripBytes && r.rowsPerStrip > 1)
    return readTiffScanlines(r);
  const std::unique_ptr<uint8_t[]> buffer = allocate(stripSize * planes);
  if (!buffer)
    return kImageNoMemory;
  const int32_t width = r.writer.width, height = r.writer.height;
  // Bytes a row of a strip must have at least: width x bits per sample,
  // not times the samples per pixel (the sample readers never read past
  // the bytes a strip has).
  const int64_t rowBytes = (int64_t(width) * layout.bitsPerSample + 7) / 8;
  for (int32_t i = 0; i < height; ++i) {
    if (uint32_t(i) % r.rowsPerStrip == 0) {
      tmsize_t firstCount = 0;
      for (int32_t k = 0; k < planes; ++k) {
        uint8_t *plane = buffer.get() + size_t(k) * size_t(stripSize);
        const tmsize_t count =
            TIFFReadEncodedStrip(tif, TIFFComputeStrip(tif, uint32_t(i), uint16_t(k)), plane, stripSize);
        if (count < 0 || (k > 0 && count != firstCount))
          return kImageReadError;
        firstCount = count;
        const int64_t rows = std::min<int64_t>(r.rowsPerStrip, height - i);
        if (r.rowsPerStrip < 65536 && count < rowBytes * rows)
          return kImageReadError;
        r.readers[k].reset(plane, uint32_t(count));
      }
    } else {
      for (int32_t k = 0; k < planes; ++k)
        r.readers[k].alignToByte();
    }
    r.writer.row = i;
    convertTiffPixels(layout, r.readers, r.colors, r.writer);
  }
  return kImageNoError;
}

int32_t readTiffTiles(TiffDirectRead &r) {
  TIFF *tif = r.tif;
  const detail::TiffLayout &layout = r.layout;
  uint32_t tileWidth = 0, tileLength = 0;
  if (!TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tileWidth) ||
      !TIFFGetField(tif, TIFFTAG_TILELENGTH, &tileLength))
    return kImageReadError;
  const int32_t planes = layout.separatePlanes ? layout.samplesPerPixel : 1;
  const int64_t tileSize = TIFFTileSize(tif);
  if (tileSize <= 0 || tileSize > UINT32_MAX)
    return kImageReadError;
  const int64_t bufferSize = tileSize * layout.samplesPerPixel;
  const std::unique_ptr<uint8_t[]> buffer = allocate(bufferSize);
  if (!buffer)
    return kImageNoMemory;
  r.writer.tiled = true;
  r.writer.tileWidth = int32_t(tileWidth);
  r.writer.tileLength = int32_t(tileLength);
  for (int64_t y = 0; y < r.writer.height; y += tileLength) {
    for (int64_t x = 0; x < r.writer.width; x += tileWidth) {
      if (layout.separatePlanes) {
        for (int32_t k = 0; k < planes; ++k) {
          uint8_t *plane = buffer.get() + size_t(k) * size_t(tileSize);
          const tmsize_t count = TIFFReadTile(tif, plane, uint32_t(x), uint32_t(y), 0, uint16_t(k));
          if (count < 0)
            return kImageReadError;
          r.readers[k].reset(plane, uint32_t(count));
        }
      } else {
        const tmsize_t count = TIFFReadTile(tif, buffer.get(), uint32_t(x), uint32_t(y), 0, 0);
        if (count < 0)
          return kImageReadError;
        r.readers[0].reset(buffer.get(), uint32_t(std::min<int64_t>(count, bufferSize)));
      }
      r.writer.tileX = int32_t(x);
      r.writer.tileY = int32_t(y);
      convertTiffPixels(layout, r.readers, r.colors, r.writer);
    }
  }
  return kImageNoError;
}

bool isDirectPhotometric(uint16_t p) {
  return p == PHOTOMETRIC_MINISWHITE || p == PHOTOMETRIC_MINISBLACK || p == PHOTOMETRIC_RGB ||
         p == PHOTOMETRIC_PALETTE || p == PHOTOMETRIC_YCBCR || p == PHOTOMETRIC_LOGL ||
         p == PHOTOMETRIC_LOGLUV;
}

/// The header as the picture is shown: sizes after the orientation tag.
int32_t readDisplayedInfo(TIFF *tif, ImageInfo &info) {
  const int32_t error = readTiffInfo(tif, info);
  if (!error)
    info = displayedInfo(info, orientationOf(tif));
  return error;
}

} // namespace

ErrorCode LoadTIFHeader(const char *path, ImageInfo *info) {
  initTiffLibrary();
  TiffHandle tif = openTiffFile(path, "r");
  if (!tif)
    return openFailure("LoadTIFHeader");
  if (!info)
    return imageError(kImageInternalError);
  return imageError(readDisplayedInfo(tif.get(), *info));
}

ErrorCode LoadTIFStreamHeader(PStream &stream, ImageInfo *info) {
  initTiffLibrary();
  TiffHandle tif = openTiffStream(stream);
  if (!tif)
    return imageError(kImageFormatError);
  if (!info)
    return imageError(kImageInternalError);
  return imageError(readDisplayedInfo(tif.get(), *info));
}

int32_t LoadTIFAttributes(const char *path, char *text, int32_t size) {
  if (!path || !text || size <= kHashTextMinSize)
    return 0;
  initTiffLibrary();
  TiffHandle tif = openTiffFile(path, "r");
  if (!tif)
    return 0;
  const char *description = nullptr;
  if (!TIFFGetField(tif.get(), TIFFTAG_IMAGEDESCRIPTION, &description))
    return 0;
  return extractHashText(description, text);
}

namespace {
ErrorCode decodeTiff(TiffHandle &handle, ImageSink *sink, ImageInfo *info);
} // namespace

ErrorCode LoadTIFFile(const char *path, ImageSink *sink, ImageInfo *info) {
  initTiffLibrary();
  TiffHandle handle = openTiffFile(path, "r");
  if (!handle)
    return openFailure("LoadTIFFile");
  return decodeTiff(handle, sink, info);
}

ErrorCode LoadTIFStream(PStream &stream, ImageSink *sink, ImageInfo *info) {
  initTiffLibrary();
  TiffHandle handle = openTiffStream(stream);
  if (!handle)
    return imageError(kImageFormatError);
  return decodeTiff(handle, sink, info);
}

namespace {

ErrorCode decodeTiff(TiffHandle &handle, ImageSink *sink, ImageInfo *info) {
  if (!sink)
    return imageError(kImageNoMemory);
  TIFF *tif = handle.get();
  ImageInfo own;
  if (const int32_t error = readTiffInfo(tif, own))
    return imageError(error);
  const uint16_t orientation = orientationOf(tif);
  if (info)
    *info = displayedInfo(own, orientation);
  std::optional<TransposingSink> transposing;
  if (isTransposed(orientation))
    sink = &transposing.emplace(*sink, orientation);

  const int32_t bits = own.bitsPerPixel / own.channels;
  const int32_t samples = own.channels;
  uint16_t planar = PLANARCONFIG_CONTIG, compression = 1, photometric = 0;
  const uint16_t format = sampleFormatOf(tif);
  TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
  const bool tiled = TIFFIsTiled(tif) != 0;
  if (!TIFFGetField(tif, TIFFTAG_COMPRESSION, &compression))
    compression = 1;
  const bool hasPhotometric = TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric) != 0;
  const bool separate = planar == PLANARCONFIG_SEPARATE;
  const bool isRgb = photometric == PHOTOMETRIC_RGB || photometric == PHOTOMETRIC_YCBCR;
  const bool isLog = photometric == PHOTOMETRIC_LOGL || photometric == PHOTOMETRIC_LOGLUV;

  bool direct = (samples == 1 || samples == 3 || samples == 4) && hasPhotometric &&
                isDirectPhotometric(photometric) &&
                (!separate || photometric == PHOTOMETRIC_RGB || samples == 1) &&
                (((format == 1 || format == 2) && bits <= 32) ||
                 (format == 3 && (bits == 16 || bits == 32 || bits == 64)));
  if (isLog)
    direct = direct && (compression == COMPRESSION_SGILOG || compression == COMPRESSION_SGILOG24) &&
             samples == (photometric == PHOTOMETRIC_LOGL ? 1 : 3);
  // Colour samples need three per pixel; YCbCr is converted by libtiff only
  // in JPEG-compressed files, the RGBA reader converts the others.
  if (isRgb)
    direct = direct && samples >= 3 &&
             (photometric == PHOTOMETRIC_RGB || compression == COMPRESSION_JPEG);

  if (const int32_t sizeError = detail::checkImageSize(own.width, own.height))
    return imageError(sizeError);
  if (ErrorCode error = checkTiffData(tif, compression, own.width, own.height))
    return error;
  if (!direct) {
    if (ErrorCode error = checkTiffStriles(tif, compression, own.height))
      return error;
    const int32_t error = loadTiffRGBA(tif, *sink, own);
    return imageError(error);
  }
  TiffDirectRead r{tif, {}, {}, {}, 1, {}};
  r.layout.photometric = photometric;
  r.layout.bitsPerSample = bits;
  r.layout.samplesPerPixel = samples;
  r.layout.sampleFormat = format;
  r.layout.separatePlanes = separate;
  if (isLog) {
    TIFFSetField(tif, TIFFTAG_SGILOGDATAFMT, SGILOGDATAFMT_FLOAT);
    r.layout.bitsPerSample = 32;
    r.layout.sampleFormat = 3;
  }
  if (photometric == PHOTOMETRIC_YCBCR)
    TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
  if (!tiled) {
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &r.rowsPerStrip);
  }
  if (buildTiffColorTable(tif, photometric, bits, samples, r.colors) == 0)
    return imageError(kImageReadError);

  sink->setSize(own.width, own.height);
  if (!sink->isValid())
    return imageError(kImageNoMemory);
  r.writer.sink = sink;
  r.writer.width = own.width;
  r.writer.height = own.height;
  r.writer.orientation = orientation;
  std::unique_ptr<float[]> rowBuffer;
  if (!tiled) {
    rowBuffer.reset(new (std::nothrow) float[size_t(own.width) * 4]);
    if (!rowBuffer) {
      sink->discard();
      return imageError(kImageNoMemory);
    }
    r.writer.rowBuffer = rowBuffer.get();
  }
  const int32_t error = tiled ? readTiffTiles(r) : readTiffStrips(r);
  if (error) {
    sink->discard();
    return imageError(error);
  }
  return imageError(detail::sinkResult(*sink));
}

} // namespace

} // namespace ZnUtils
