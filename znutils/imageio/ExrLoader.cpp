// OpenEXR entries of the format table: colour channels (or a luminance
// channel) and alpha read as floats in chunks of rows of at most 200 MiB.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <exception>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include <OpenEXR/ImfChannelList.h>
#include <OpenEXR/ImfFrameBuffer.h>
#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfStringAttribute.h>
#include <OpenEXR/ImfThreading.h>

#include "znutils/core/platform/System.h"
#include "znutils/imageio/EXRInputStream.h"
#include "znutils/imageio/ExrHashAttributes.h"
#include "znutils/imageio/HashText.h"
#include "znutils/imageio/ImageLoaders.h"
#include "znutils/imageio/detail/LoaderSupport.h"

namespace ZnUtils {

namespace {

constexpr int64_t kChunkBytes = 209715200; // 200 MiB of decoded rows

void initExrLibrary() {
  static std::once_flag once;
  std::call_once(once, [] { (void)Imf::globalThreadCount(); });
}

bool nameIs(const char *name, const char *role) { return Platform::compareNoCase(name, role) == 0; }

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

int32_t readExrPixels(Imf::InputFile &file, ImageSink &sink, ImageInfo *callerInfo) {
  ImageInfo info;
  std::string luminanceName;
  readExrInfo(file.header(), info, luminanceName);
  if (callerInfo)
    *callerInfo = info;
  if (const int32_t sizeError = detail::checkImageSize(info.width, info.height))
    return sizeError;
  sink.setSize(info.width, info.height);
  if (!sink.isValid())
    return kImageNoMemory;

  const bool luminanceMode = info.channels < 3;
  const int64_t width = info.width, height = info.height;
  const int64_t pixelFloats = luminanceMode ? 2 : 4;
  const int64_t pixelSize = pixelFloats * int64_t(sizeof(float));
  const int64_t rowSize = pixelSize * width;
  const int64_t rowsPerChunk = std::clamp<int64_t>(kChunkBytes / rowSize, 1, height);
  // Left uninitialised: OpenEXR writes every slot of the rows it reads (data
  // or fill value), so pages are only touched as rows really decode.
  const std::unique_ptr<float[]> buffer(new (std::nothrow) float[size_t(width * rowsPerChunk * pixelFloats)]);
  if (!buffer)
    return kImageNoMemory;
  std::unique_ptr<float[]> scratch;
  if (luminanceMode) {
    scratch.reset(new (std::nothrow) float[size_t(width) * 4]);
    if (!scratch)
      return kImageNoMemory;
  }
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
    file.readPixels(static_cast<int>(y), static_cast<int>(last));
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
  return detail::sinkResult(sink);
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

ErrorCode exrError(const char *context, const std::exception &e) {
  ErrorCode result;
  const char *message = e.what();
  makeFormattedError(result, context, kImageReadError, "OpenEXR error: %s",
                     message ? message : "NULL");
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

template <class Source>
ErrorCode loadExrPixels(Source &&source, ImageSink *sink, ImageInfo *info) {
  try {
    initExrLibrary();
    EXRInputFile file(source, Imf::globalThreadCount());
    if (!sink)
      return detail::imageError(kImageNoMemory);
    return detail::imageError(readExrPixels(file, *sink, info));
  } catch (const EXRHeaderRefusal &refusal) {
    return refusedHeader(refusal, info);
  } catch (const std::exception &e) {
    return exrError("LoadEXRFile", e);
  }
}

template <class Source>
ErrorCode loadExrHeader(Source &&source, ImageInfo *info) {
  if (!info)
    return detail::imageError(kImageInternalError);
  info->clear();
  try {
    initExrLibrary();
    EXRInputFile file(source, Imf::globalThreadCount());
    std::string luminanceName;
    readExrInfo(file.header(), *info, luminanceName);
    return {};
  } catch (const EXRHeaderRefusal &refusal) {
    return refusedHeader(refusal, info);
  } catch (const std::exception &e) {
    return exrError("LoadEXRHeader", e);
  }
}

} // namespace

ErrorCode LoadEXRFile(const char *path, ImageSink *sink, ImageInfo *info) { return loadExrPixels(path, sink, info); }
ErrorCode LoadEXRStream(PStream &stream, ImageSink *sink, ImageInfo *info) {
  return loadExrPixels(stream, sink, info);
}
ErrorCode LoadEXRHeader(const char *path, ImageInfo *info) { return loadExrHeader(path, info); }
ErrorCode LoadEXRStreamHeader(PStream &stream, ImageInfo *info) { return loadExrHeader(stream, info); }

int32_t LoadEXRAttributes(const char *path, char *text, int32_t size) {
  if (!path || !text || size <= kHashTextMinSize)
    return 0;
  try {
    initExrLibrary();
    EXRInputFile file(path, Imf::globalThreadCount());
    const Imf::Header &header = file.header();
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
