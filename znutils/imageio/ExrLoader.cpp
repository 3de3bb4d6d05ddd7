// OpenEXR entries of the format table: colour channels (or a luminance
// channel) and alpha read as floats in chunks of rows of at most 200 MiB.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <exception>
#include <filesystem>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include <OpenEXR/Iex.h>
#include <OpenEXR/ImfChannelList.h>
#include <OpenEXR/ImfDeepFrameBuffer.h>
#include <OpenEXR/ImfDeepCompositing.h>
#include <OpenEXR/ImfDeepScanLineInputFile.h>
#include <OpenEXR/ImfDeepTiledInputFile.h>
#include <OpenEXR/ImfFrameBuffer.h>
#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfPartType.h>
#include <OpenEXR/ImfRgbaFile.h>
#include <OpenEXR/ImfStringAttribute.h>
#include <OpenEXR/ImfThreading.h>

#include "znutils/core/platform/System.h"
#include "znutils/imageio/EXRInputStream.h"
#include "znutils/imageio/ExrHashAttributes.h"
#include "znutils/imageio/HashText.h"
#include "znutils/imageio/ImageLoaders.h"
#include "znutils/imageio/detail/ExrRowChunks.h"
#include "znutils/imageio/detail/LoaderSupport.h"

namespace ZnUtils {

namespace detail {

namespace {
std::atomic<int64_t> rowChunkBytes{kExrRowChunkBytes};
} // namespace

int64_t exrRowChunkBytes() { return rowChunkBytes.load(std::memory_order_relaxed); }
void setExrRowChunkBytes(int64_t bytes) {
  rowChunkBytes.store(bytes > 0 ? bytes : kExrRowChunkBytes, std::memory_order_relaxed);
}

} // namespace detail

namespace {

constexpr int64_t kChunkBytes = detail::kExrRowChunkBytes; // 200 MiB of deep samples

void initExrLibrary() {
  static std::once_flag once;
  std::call_once(once, [] { (void)Imf::globalThreadCount(); });
}

bool nameIs(const char *name, const char *role) { return Platform::compareNoCase(name, role) == 0; }

/// Luminance and chroma channels ("Y" with "RY" or "BY", as the library's
/// RGBA interface names them) and no colour channel: the colours are read
/// through that interface, which converts them to RGB.
bool isLuminanceChroma(const Imf::Header &header) {
  const Imf::ChannelList &channels = header.channels();
  if (!channels.findChannel("Y") || (!channels.findChannel("RY") && !channels.findChannel("BY")))
    return false;
  for (auto it = channels.begin(); it != channels.end(); ++it)
    if (nameIs(it.name(), "R") || nameIs(it.name(), "G") || nameIs(it.name(), "B"))
      return false;
  return true;
}

bool isDeepScanLine(const Imf::Header &header) {
  return header.hasType() && header.type() == Imf::DEEPSCANLINE;
}

/// Fills info from the header; luminanceName receives the channel to read
/// in luminance mode (empty in colour mode).
void readExrInfo(const Imf::Header &header, ImageInfo &info, std::string &luminanceName) {
  bool color = false, alpha = false, luminance = false;
  int colorCount = 0;
  Imf::PixelType colorType = Imf::HALF, luminanceType = Imf::HALF;
  std::string colorName;
  luminanceName.clear();
  for (auto it = header.channels().begin(); it != header.channels().end(); ++it) {
    const char *name = it.name();
    if (nameIs(name, "R") || nameIs(name, "G") || nameIs(name, "B")) {
      color = true;
      colorType = it.channel().type;
      ++colorCount;
      colorName = name;
    } else if (nameIs(name, "A")) {
      alpha = true;
    } else if (nameIs(name, "Y")) {
      luminanceType = it.channel().type;
      luminanceName = name;
      luminance = true;
    }
  }
  bool colorMode = color || !luminance;
  if (colorCount == 1 && !luminance) {
    luminanceType = colorType;
    luminanceName = colorName;
    colorMode = false;
  }
  if (isLuminanceChroma(header)) {
    colorMode = true;
    colorType = luminanceType;
  }
  if (colorMode)
    luminanceName.clear();
  const Imath::Box2i &data = header.dataWindow();
  const Imath::Box2i &display = header.displayWindow();
  const int64_t width = int64_t(data.max.x) - data.min.x + 1;
  const int64_t height = int64_t(data.max.y) - data.min.y + 1;
  info.width = static_cast<int32_t>(width);
  info.height = static_cast<int32_t>(height);
  info.channels = (colorMode ? 3 : 1) + (alpha ? 1 : 0);
  const Imf::PixelType type = colorMode ? colorType : luminanceType;
  info.bitsPerPixel = info.channels * (type == Imf::HALF ? 16 : 32);
  info.dataX = data.min.x;
  info.dataY = data.min.y;
  info.dataWidth = info.width;
  info.dataHeight = info.height;
  info.displayX = display.min.x;
  info.displayY = display.min.y;
  info.displayWidth = static_cast<int32_t>(int64_t(display.max.x) - display.min.x + 1);
  info.displayHeight = static_cast<int32_t>(int64_t(display.max.y) - display.min.y + 1);
}

/// Slice base such that data-window pixel (x, y) of rows from firstRow on
/// lands in buffer row y - firstRow. Computed on integers: the base itself
/// lies outside the buffer.
char *sliceBase(char *buffer, int64_t firstRow, int64_t dataX, int64_t width, int64_t pixelSize,
                int64_t offset) {
  const int64_t shift = (firstRow * width + dataX) * pixelSize;
  return reinterpret_cast<char *>(reinterpret_cast<intptr_t>(buffer) - shift + offset);
}

/// Whether any of the floats is not finite (v - v is 0 for every finite v,
/// NaN for infinities and NaNs): four at a time in vector compares, so rows
/// with only finite values, the usual case, are passed over quickly.
bool hasNonFinite(const float *values, size_t count) {
  using Floats4 = float __attribute__((vector_size(16)));
  using Mask4 = int32_t __attribute__((vector_size(16)));
  size_t i = 0;
  Mask4 found = {0, 0, 0, 0};
  for (; i + 4 <= count; i += 4) {
    Floats4 v;
    std::memcpy(&v, values + i, sizeof v);
    found |= (v - v) != 0.0f;
  }
  bool any = (found[0] | found[1] | found[2] | found[3]) != 0;
  for (; i < count; ++i)
    any |= values[i] - values[i] != 0.0f;
  return any;
}

/// Reads rows first to last of a deep scan-line file through `file`, which
/// composites their samples. The library holds every sample of the rows it
/// is asked for as floats, so the rows are read in runs that stay within
/// kChunkBytes, counted from the sample counts `deep` (a second reader of
/// the same file) reads first; a single row beyond that, or more samples
/// than the stored bytes can decode to, is refused before the library
/// allocates for them. `samplesSoFar` counts across calls.
ErrorCode readDeepRows(Imf::InputFile &file, Imf::DeepScanLineInputFile &deep, int64_t first, int64_t last,
                       int64_t dataX, int64_t width, int64_t compositedChannels, int64_t bytesInFile,
                       int64_t &samplesSoFar) {
  const int64_t rows = last - first + 1;
  std::vector<uint32_t> counts;
  std::vector<int64_t> rowSamples;
  try {
    counts.resize(size_t(width * rows));
    rowSamples.resize(size_t(rows));
  } catch (const std::bad_alloc &) {
    return detail::imageError(kImageNoMemory);
  }
  Imf::DeepFrameBuffer frame;
  frame.insertSampleCountSlice(Imf::Slice(Imf::UINT,
                                          sliceBase(reinterpret_cast<char *>(counts.data()), first, dataX, width,
                                                    int64_t(sizeof(uint32_t)), 0),
                                          sizeof(uint32_t), size_t(width) * sizeof(uint32_t)));
  deep.setFrameBuffer(frame);
  deep.readPixelSampleCounts(int(first), int(last));
  for (int64_t r = 0; r < rows; ++r) {
    int64_t sum = 0;
    for (int64_t x = 0; x < width; ++x)
      sum += counts[size_t(r * width + x)];
    rowSamples[size_t(r)] = sum;
  }
  int64_t storedPerSample = 0;
  for (auto it = deep.header().channels().begin(); it != deep.header().channels().end(); ++it)
    storedPerSample += it.channel().type == Imf::HALF ? 2 : 4;
  const int64_t ratio = std::max<int64_t>(1, exrLargestExpansion(deep.header().compression()));
  // Per pixel the library keeps its sample count and a pointer for each
  // channel, per sample a float for each.
  const auto cost = [&](int64_t pixels, int64_t samples) {
    return detail::sizeProduct(pixels, 8 + 8 * compositedChannels) +
           detail::sizeProduct(samples, 4 * compositedChannels);
  };
  for (int64_t a = 0; a < rows;) {
    int64_t b = a, samples = 0;
    while (b < rows && (b == a || cost((b - a + 1) * width, samples + rowSamples[size_t(b)]) <= kChunkBytes))
      samples += rowSamples[size_t(b++)];
    if (cost(width, samples) > kChunkBytes)
      return ErrorCode(nullptr, kImageReadError,
                       "error reading file: deep scan line %lld holds %lld samples, more than %lld bytes of them "
                       "can be decoded at a time",
                       static_cast<long long>(first + a), static_cast<long long>(samples),
                       static_cast<long long>(kChunkBytes));
    samplesSoFar += samples;
    const int64_t stored = detail::sizeProduct(samplesSoFar, storedPerSample);
    if (!detail::storedDataCovers(bytesInFile, stored, ratio))
      return ErrorCode(nullptr, kImageReadError,
                       "error reading file: deep scan lines up to %lld hold %lld samples of %lld bytes, which the "
                       "%lld bytes of the file cannot hold",
                       static_cast<long long>(first + b - 1), static_cast<long long>(samplesSoFar),
                       static_cast<long long>(storedPerSample), static_cast<long long>(bytesInFile));
    file.readPixels(int(first + a), int(first + b - 1));
    a = b;
  }
  return {};
}

/// Sets the sink's size from info; 0 or an image error.
int32_t sizeSink(ImageSink &sink, const ImageInfo &info) {
  if (const int32_t sizeError = detail::checkImageSize(info.width, info.height))
    return sizeError;
  sink.setSize(info.width, info.height);
  return sink.isValid() ? kImageNoError : kImageNoMemory;
}

/// `deep`: a second reader of a deep scan-line file, for its sample counts
/// (null for other files); `bytesInFile` the file's length (negative:
/// unknown).
ErrorCode readExrPixels(Imf::InputFile &file, Imf::DeepScanLineInputFile *deep, int64_t bytesInFile,
                        ImageSink &sink, ImageInfo *callerInfo) {
  ImageInfo info;
  std::string luminanceName;
  readExrInfo(file.header(), info, luminanceName);
  if (callerInfo)
    *callerInfo = info;
  if (const int32_t status = sizeSink(sink, info))
    return detail::imageError(status);

  const bool luminanceMode = info.channels < 3;
  const int64_t width = info.width, height = info.height;
  const int64_t pixelFloats = luminanceMode ? 2 : 4;
  const int64_t pixelSize = pixelFloats * int64_t(sizeof(float));
  const int64_t rowSize = pixelSize * width;
  const int64_t rowsPerChunk = std::clamp<int64_t>(detail::exrRowChunkBytes() / rowSize, 1, height);
  // Left uninitialised: OpenEXR writes every slot of the rows it reads (data
  // or fill value), so pages are only touched as rows really decode.
  const std::unique_ptr<float[]> buffer(new (std::nothrow) float[size_t(width * rowsPerChunk * pixelFloats)]);
  if (!buffer)
    return detail::imageError(kImageNoMemory);
  std::unique_ptr<float[]> scratch;
  if (luminanceMode) {
    scratch.reset(new (std::nothrow) float[size_t(width) * 4]);
    if (!scratch)
      return detail::imageError(kImageNoMemory);
  }
  // The library composites Z, ZBack and A besides the channels asked for.
  const int64_t compositedChannels = 3 + (luminanceMode ? 1 : 3);
  int64_t samplesSoFar = 0;
  char *start = reinterpret_cast<char *>(buffer.get());
  const int64_t dataY = info.dataY, dataX = info.dataX;
  for (int64_t y = dataY; y < dataY + height; y += rowsPerChunk) {
    const int64_t last = std::min(y + rowsPerChunk - 1, dataY + height - 1);
    Imf::FrameBuffer frame;
    auto slice = [&](const char *name, int64_t offset, double fill) {
      frame.insert(name, Imf::Slice(Imf::FLOAT, sliceBase(start, y, dataX, width, pixelSize, offset),
                                    size_t(pixelSize), size_t(rowSize), 1, 1, fill));
    };
    if (luminanceMode) {
      slice(luminanceName.empty() ? "Y" : luminanceName.c_str(), 0, 0.0);
      slice("A", 4, 1.0);
    } else {
      slice("R", 0, 0.0);
      slice("G", 4, 0.0);
      slice("B", 8, 0.0);
      slice("A", 12, 1.0);
    }
    file.setFrameBuffer(frame);
    if (!deep)
      file.readPixels(static_cast<int>(y), static_cast<int>(last));
    else if (ErrorCode error = readDeepRows(file, *deep, y, last, dataX, width, compositedChannels, bytesInFile,
                                            samplesSoFar))
      return error;
    for (int64_t row = y; row <= last; ++row) {
      const float *p = buffer.get() + (row - y) * width * pixelFloats;
      // RGBA rows are converted in place (the chunk buffer is written anew
      // for the next chunk), luminance rows into the scratch row.
      float *out = luminanceMode ? scratch.get() : const_cast<float *>(p);
      if (luminanceMode) {
        for (int64_t x = 0; x < width; ++x, p += pixelFloats) {
          float *rgba = out + 4 * x;
          rgba[0] = rgba[1] = rgba[2] = p[0];
          rgba[3] = p[1];
        }
      } else if (hasNonFinite(p, size_t(width) * 4)) {
        // A pixel whose sum is NaN (a NaN, or infinities of both signs)
        // becomes transparent black.
        for (int64_t x = 0; x < width; ++x, p += pixelFloats) {
          if (std::isnan(p[1] + p[0] + p[2] + p[3])) {
            float *rgba = out + 4 * x;
            rgba[0] = rgba[1] = rgba[2] = rgba[3] = 0.0f;
          }
        }
      }
      sink.setRowFloat(int32_t(row - dataY), out, int32_t(width));
    }
  }
  return detail::imageError(detail::sinkResult(sink));
}

/// Deep tiles of the first level, each composited pixel by pixel by the
/// library's compositing (samples sorted by Z and laid over each other front
/// to back), which is what the library gives deep scan lines, and handed to
/// the sink one pixel at a time. A tile's samples are held at most
/// kChunkBytes at a time, and every sample must be one the stored bytes can
/// decode to, checked before the library allocates for them.
ErrorCode readDeepTiles(Imf::DeepTiledInputFile &file, int64_t bytesInFile, ImageSink &sink,
                        ImageInfo *callerInfo) {
  ImageInfo info;
  std::string luminanceName;
  const Imf::Header &header = file.header();
  readExrInfo(header, info, luminanceName);
  if (callerInfo)
    *callerInfo = info;
  if (const int32_t status = sizeSink(sink, info))
    return detail::imageError(status);
  const bool luminanceMode = info.channels < 3;
  const bool zBack = header.channels().findChannel("ZBack") != nullptr;
  std::vector<const char *> names = {"Z", zBack ? "ZBack" : "Z", "A"};
  if (luminanceMode)
    names.push_back(luminanceName.empty() ? "Y" : luminanceName.c_str());
  else
    names.insert(names.end(), {"R", "G", "B"});
  const int64_t channels = int64_t(names.size());
  int64_t storedPerSample = 0;
  for (auto it = header.channels().begin(); it != header.channels().end(); ++it)
    storedPerSample += it.channel().type == Imf::HALF ? 2 : 4;
  const int64_t ratio = std::max<int64_t>(1, exrLargestExpansion(header.compression()));
  const int64_t dataX = info.dataX, dataY = info.dataY;
  Imf::DeepCompositing compositing;
  std::vector<float> outputs(size_t(channels), 0.0f);
  std::vector<const float *> inputs(static_cast<size_t>(channels));
  int64_t samplesSoFar = 0;
  for (int ty = 0; ty < file.numYTiles(0); ++ty)
    for (int tx = 0; tx < file.numXTiles(0); ++tx) {
      const Imath::Box2i box = file.dataWindowForTile(tx, ty, 0);
      const int64_t x0 = box.min.x, y0 = box.min.y;
      const int64_t w = int64_t(box.max.x) - x0 + 1, h = int64_t(box.max.y) - y0 + 1;
      std::vector<uint32_t> counts;
      std::vector<float *> pointers;
      std::vector<float> samples;
      try {
        counts.resize(size_t(w * h));
        pointers.resize(size_t(w * h * channels));
      } catch (const std::bad_alloc &) {
        return detail::imageError(kImageNoMemory);
      }
      Imf::DeepFrameBuffer frame;
      frame.insertSampleCountSlice(Imf::Slice(
          Imf::UINT, sliceBase(reinterpret_cast<char *>(counts.data()), y0, x0, w, int64_t(sizeof(uint32_t)), 0),
          sizeof(uint32_t), size_t(w) * sizeof(uint32_t)));
      file.setFrameBuffer(frame);
      file.readPixelSampleCount(tx, ty, 0, 0);
      int64_t total = 0;
      for (const uint32_t count : counts)
        total += count;
      const int64_t cost = detail::sizeProduct(total, 4 * channels);
      if (cost > kChunkBytes)
        return ErrorCode(nullptr, kImageReadError,
                         "error reading file: deep tile %d, %d holds %lld samples, more than %lld bytes of them can "
                         "be decoded at a time",
                         tx, ty, static_cast<long long>(total), static_cast<long long>(kChunkBytes));
      samplesSoFar += total;
      if (!detail::storedDataCovers(bytesInFile, detail::sizeProduct(samplesSoFar, storedPerSample), ratio))
        return ErrorCode(nullptr, kImageReadError,
                         "error reading file: deep tiles up to %d, %d hold %lld samples of %lld bytes, which the "
                         "%lld bytes of the file cannot hold",
                         tx, ty, static_cast<long long>(samplesSoFar), static_cast<long long>(storedPerSample),
                         static_cast<long long>(bytesInFile));
      try {
        samples.resize(size_t(total * channels));
      } catch (const std::bad_alloc &) {
        return detail::imageError(kImageNoMemory);
      }
      // Channel c of pixel p: samples from c * total + the samples of the
      // pixels before p.
      for (int64_t p = 0, at = 0; p < w * h; at += counts[size_t(p)], ++p)
        for (int64_t c = 0; c < channels; ++c)
          pointers[size_t(c * w * h + p)] = samples.data() + c * total + at;
      for (int64_t c = 0; c < channels; ++c) {
        if (c == 1 && !zBack)
          continue;
        char *base = sliceBase(reinterpret_cast<char *>(pointers.data() + c * w * h), y0, x0, w,
                               int64_t(sizeof(float *)), 0);
        frame.insert(names[size_t(c)], Imf::DeepSlice(Imf::FLOAT, base, sizeof(float *), size_t(w) * sizeof(float *),
                                                      sizeof(float)));
      }
      file.setFrameBuffer(frame);
      file.readTile(tx, ty, 0, 0);
      for (int64_t p = 0; p < w * h; ++p) {
        for (int64_t c = 0; c < channels; ++c)
          inputs[size_t(c)] = pointers[size_t((c == 1 && !zBack ? 0 : c) * w * h + p)];
        compositing.composite_pixel(outputs.data(), inputs.data(), names.data(), int(channels),
                                    int(counts[size_t(p)]), 1);
        float rgba[4];
        if (luminanceMode) {
          rgba[0] = rgba[1] = rgba[2] = outputs[3];
        } else {
          rgba[0] = outputs[3], rgba[1] = outputs[4], rgba[2] = outputs[5];
        }
        rgba[3] = outputs[2];
        if (!luminanceMode && std::isnan(rgba[1] + rgba[0] + rgba[2] + rgba[3]))
          rgba[0] = rgba[1] = rgba[2] = rgba[3] = 0.0f;
        sink.setPixelFloat(int32_t(x0 + p % w - dataX), int32_t(y0 + p / w - dataY), rgba);
      }
    }
  return detail::imageError(detail::sinkResult(sink));
}

/// A pixel of halves to four floats; a sum that is not a number becomes
/// transparent black, as in readExrPixels.
void rgbaToFloats(const Imf::Rgba &pixel, float *rgba) {
  rgba[0] = pixel.r, rgba[1] = pixel.g, rgba[2] = pixel.b, rgba[3] = pixel.a;
  if (std::isnan(rgba[1] + rgba[0] + rgba[2] + rgba[3]))
    rgba[0] = rgba[1] = rgba[2] = rgba[3] = 0.0f;
}

/// The decoding of a luminance-chroma file through the library's RGBA
/// interface, in chunks of rows as readExrPixels reads them.
ErrorCode readRgbaPixels(Imf::RgbaInputFile &file, ImageSink &sink, ImageInfo *callerInfo) {
  ImageInfo info;
  std::string luminanceName;
  readExrInfo(file.header(), info, luminanceName);
  if (callerInfo)
    *callerInfo = info;
  if (const int32_t status = sizeSink(sink, info))
    return detail::imageError(status);
  const int64_t width = info.width, height = info.height;
  const int64_t pixelSize = int64_t(sizeof(Imf::Rgba));
  const int64_t rowsPerChunk = std::clamp<int64_t>(detail::exrRowChunkBytes() / (pixelSize * width), 1, height);
  const std::unique_ptr<Imf::Rgba[]> buffer(new (std::nothrow) Imf::Rgba[size_t(width * rowsPerChunk)]);
  const std::unique_ptr<float[]> row(new (std::nothrow) float[size_t(width) * 4]);
  if (!buffer || !row)
    return detail::imageError(kImageNoMemory);
  char *start = reinterpret_cast<char *>(buffer.get());
  const int64_t dataY = info.dataY, dataX = info.dataX;
  for (int64_t y = dataY; y < dataY + height; y += rowsPerChunk) {
    const int64_t last = std::min(y + rowsPerChunk - 1, dataY + height - 1);
    file.setFrameBuffer(reinterpret_cast<Imf::Rgba *>(sliceBase(start, y, dataX, width, pixelSize, 0)), 1,
                        size_t(width));
    file.readPixels(static_cast<int>(y), static_cast<int>(last));
    for (int64_t r = y; r <= last; ++r) {
      const Imf::Rgba *p = buffer.get() + (r - y) * width;
      for (int64_t x = 0; x < width; ++x)
        rgbaToFloats(p[x], row.get() + 4 * x);
      sink.setRowFloat(int32_t(r - dataY), row.get(), int32_t(width));
    }
  }
  return detail::imageError(detail::sinkResult(sink));
}

/// The loader's error for a header refused before the library read it; info
/// (if any) describes the image as a load that went on would.
ErrorCode refusedHeader(const EXRHeaderRefusal &refusal, ImageInfo *info) {
  if (info) {
    std::string luminanceName;
    readExrInfo(refusal.header(), *info, luminanceName);
  }
  return refusal.error();
}

/// Length of the well-formed UTF-8 sequence of a printable character at p
/// (at most `left` bytes), 0 when there is none: controls (C0, DEL, C1),
/// stray or overlong bytes and surrogates are not printable.
size_t printableUtf8Length(const unsigned char *p, size_t left) {
  const unsigned c = p[0];
  if (c < 0x80)
    return c >= 0x20 && c != 0x7F ? 1 : 0;
  const size_t length = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
  if (length == 0 || length > left)
    return 0;
  uint32_t code = c & (0x7F >> length);
  for (size_t i = 1; i < length; ++i) {
    if ((p[i] & 0xC0) != 0x80)
      return 0;
    code = code << 6 | (p[i] & 0x3F);
  }
  const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < least[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF) || code <= 0x9F)
    return 0;
  return length;
}

/// The library's message quotes bytes of the file (names, values): every
/// byte that is not part of a printable character is shown as \xHH, and a
/// backslash as two, so the message stays one line and cannot steer a
/// terminal.
std::string printableMessage(const char *message) {
  std::string out;
  const auto *p = reinterpret_cast<const unsigned char *>(message);
  for (size_t left = std::strlen(message); left > 0;) {
    if (*p == '\\') {
      out += "\\\\";
      ++p, --left;
      continue;
    }
    if (const size_t length = printableUtf8Length(p, left)) {
      out.append(reinterpret_cast<const char *>(p), length);
      p += length, left -= length;
      continue;
    }
    static const char kDigits[] = "0123456789abcdef";
    out += "\\x";
    out += kDigits[*p >> 4];
    out += kDigits[*p & 15];
    ++p, --left;
  }
  return out;
}

ErrorCode exrError(const char *context, const std::exception &e) {
  ErrorCode result;
  const char *message = e.what();
  result.makeFormatted(context, kImageReadError, "OpenEXR error: %s",
                       message ? printableMessage(message).c_str() : "NULL");
  return result;
}

bool copyStringAttribute(const Imf::Header &header, const char *name, char *text, int32_t size) {
  const auto *attribute = header.findTypedAttribute<Imf::StringAttribute>(name);
  if (!attribute)
    return false;
  const std::string &value = attribute->value();
  const size_t n = std::min(value.size(), size_t(size - 1));
  std::memcpy(text, value.data(), n);
  text[n] = '\0';
  return true;
}

} // namespace

namespace {

/// Where a file is read from: a path, or a stream from its position (with
/// the name the library's messages give it). Each reader of the file opens
/// it anew.
struct ExrSource {
  const char *path = nullptr;
  PStream *stream = nullptr;
  const char *name = nullptr;
  int64_t start = 0;

  static ExrSource of(const char *path) { return {path, nullptr, nullptr, 0}; }
  static ExrSource of(PStream &stream, const char *name) { return {nullptr, &stream, name, stream.getPosition()}; }

  template <class File>
  std::unique_ptr<EXRFileOn<File>> open() const {
    if (path)
      return std::make_unique<EXRFileOn<File>>(path, Imf::globalThreadCount());
    if (ErrorCode error = stream->Seek(start))
      throw Iex::IoExc("Seek input  EXR file failed (" + std::string(error.getText().c_str()) + ")");
    return std::make_unique<EXRFileOn<File>>(*stream, name, Imf::globalThreadCount());
  }
  /// The file's length in bytes, negative when unknown.
  int64_t size() const {
    if (stream)
      return stream->getSize() < 0 ? -1 : stream->getSize() - start;
    std::error_code failed;
    const auto length = std::filesystem::file_size(path, failed);
    return failed ? -1 : int64_t(length);
  }
  /// The first part's type ("deeptile", ...), after the header checks.
  std::string partType() const {
    if (path)
      return EXRHeaderPeek(path).partType();
    if (ErrorCode error = stream->Seek(start))
      throw Iex::IoExc("Seek input  EXR file failed (" + std::string(error.getText().c_str()) + ")");
    return EXRHeaderPeek(*stream, name).partType();
  }
};

/// The loader reads channels named R, G, B, A or Y (any case); a file with
/// none of them (every channel in a layer, "Layer 1.R") is refused with the
/// names it has, where it would load as an image of fill values; info (if
/// any) describes the image as the header reader does.
ErrorCode checkChannelsRead(const Imf::Header &header, ImageInfo *info) {
  std::string names;
  int listed = 0;
  for (auto it = header.channels().begin(); it != header.channels().end(); ++it) {
    for (const char *role : {"R", "G", "B", "A", "Y"})
      if (nameIs(it.name(), role))
        return {};
    if (listed++ < 4)
      names += std::string(listed > 1 ? ", " : "") + "\"" + it.name() + "\"";
    else if (listed == 5)
      names += ", ...";
  }
  if (info) {
    std::string luminanceName;
    readExrInfo(header, *info, luminanceName);
  }
  ErrorCode result;
  result.makeFormatted("LoadEXRFile", kImageReadError,
                       "OpenEXR error: no channel named R, G, B, A or Y (the file has %s)",
                       names.empty() ? "no channel" : printableMessage(names.c_str()).c_str());
  return result;
}

ErrorCode loadExrPixels(const ExrSource &source, ImageSink *sink, ImageInfo *info) {
  try {
    initExrLibrary();
    // The library's scan-line interface composites deep scan lines but
    // refuses deep tiles: they are composited here.
    if (source.partType() == Imf::DEEPTILE) {
      const auto tiles = source.open<Imf::DeepTiledInputFile>();
      if (!sink)
        return detail::imageError(kImageNoMemory);
      if (ErrorCode error = checkChannelsRead(tiles->header(), info))
        return error;
      return readDeepTiles(*tiles, source.size(), *sink, info);
    }
    std::unique_ptr<EXRInputFile> file = source.open<Imf::InputFile>();
    if (!sink)
      return detail::imageError(kImageNoMemory);
    if (ErrorCode error = checkChannelsRead(file->header(), info))
      return error;
    if (isLuminanceChroma(file->header())) {
      file.reset();
      return readRgbaPixels(*source.open<Imf::RgbaInputFile>(), *sink, info);
    }
    std::unique_ptr<EXRFileOn<Imf::DeepScanLineInputFile>> deep;
    if (isDeepScanLine(file->header()))
      deep = source.open<Imf::DeepScanLineInputFile>();
    return readExrPixels(*file, deep.get(), source.size(), *sink, info);
  } catch (const EXRHeaderRefusal &refusal) {
    return refusedHeader(refusal, info);
  } catch (const std::exception &e) {
    return exrError("LoadEXRFile", e);
  }
}

ErrorCode loadExrHeader(const ExrSource &source, ImageInfo *info) {
  if (!info)
    return detail::imageError(kImageInternalError);
  info->clear();
  try {
    initExrLibrary();
    std::string luminanceName;
    if (source.partType() == Imf::DEEPTILE) {
      readExrInfo(source.open<Imf::DeepTiledInputFile>()->header(), *info, luminanceName);
      return {};
    }
    const std::unique_ptr<EXRInputFile> file = source.open<Imf::InputFile>();
    readExrInfo(file->header(), *info, luminanceName);
    return {};
  } catch (const EXRHeaderRefusal &refusal) {
    return refusedHeader(refusal, info);
  } catch (const std::exception &e) {
    return exrError("LoadEXRHeader", e);
  }
}

} // namespace

ErrorCode LoadEXRFile(const char *path, ImageSink *sink, ImageInfo *info) {
  return loadExrPixels(ExrSource::of(path), sink, info);
}
ErrorCode LoadEXRStream(PStream &stream, ImageSink *sink, ImageInfo *info) {
  return loadExrPixels(ExrSource::of(stream, nullptr), sink, info);
}
ErrorCode LoadEXRNamedStream(PStream &stream, const char *name, ImageSink *sink, ImageInfo *info) {
  return loadExrPixels(ExrSource::of(stream, name), sink, info);
}
ErrorCode LoadEXRHeader(const char *path, ImageInfo *info) { return loadExrHeader(ExrSource::of(path), info); }
ErrorCode LoadEXRStreamHeader(PStream &stream, ImageInfo *info) {
  return loadExrHeader(ExrSource::of(stream, nullptr), info);
}
ErrorCode LoadEXRNamedStreamHeader(PStream &stream, const char *name, ImageInfo *info) {
  return loadExrHeader(ExrSource::of(stream, name), info);
}

int32_t LoadEXRAttributes(const char *path, char *text, int32_t size) {
  if (!path || !text || size <= kHashTextMinSize)
    return 0;
  try {
    initExrLibrary();
    // The scan-line interface refuses deep tiles, whose header is the same.
    std::unique_ptr<EXRFileOn<Imf::DeepTiledInputFile>> deepTiles;
    std::unique_ptr<EXRInputFile> file;
    if (EXRHeaderPeek(path).partType() == Imf::DEEPTILE)
      deepTiles = std::make_unique<EXRFileOn<Imf::DeepTiledInputFile>>(path, Imf::globalThreadCount());
    else
      file = std::make_unique<EXRInputFile>(path, Imf::globalThreadCount());
    const Imf::Header &header = deepTiles ? deepTiles->header() : file->header();
    if (const auto *comments = header.findTypedAttribute<Imf::StringAttribute>("comments"))
      return extractHashText(comments->value().c_str(), text);
    if (copyStringAttribute(header, "oiio:SHA-1", text, size))
      return 1;
    for (const CharString &name : exrHashAttributeList())
      if (copyStringAttribute(header, name.c_str(), text, size))
        return 1;
    return 0;
  } catch (...) {
    return 0;
  }
}

} // namespace ZnUtils
