// imgprobe: loads an image through the format table and prints what the
// loader made of it: the info record, the sink size, pixel samples and a
// digest of all pixels.
//
//   imgprobe [--header] [--attributes] [--pixel X,Y]... [--max-pixels N] FILE
//
// An image of more than --max-pixels pixels (kDefaultMaxPixels unless
// given) is refused when the loader sizes the sink, before its pixels are
// stored: the memory sink takes 20 bytes a pixel.

#include <cinttypes>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "znutils/core/PFileStream.h"
#include "znutils/core/ToolCommandLine.h"
#include "znutils/imageio/ImageFormatDesc.h"
#include "znutils/imageio/MemoryImageSink.h"

using namespace ZnUtils;

namespace {

void printInfo(const ImageInfo &info) {
  std::printf("width %d\nheight %d\nbitsPerPixel %d\nchannels %d\nbytesPerPixel %d\n", info.width,
              info.height, info.bitsPerPixel, info.channels, info.bytesPerPixel);
  std::printf("dataWindow %d %d %d %d\ndisplayWindow %d %d %d %d\nsampleFormat %d\n", info.dataX,
              info.dataY, info.dataWidth, info.dataHeight, info.displayX, info.displayY,
              info.displayWidth, info.displayHeight, info.sampleFormat);
}

/// FNV-1a over the float pixels in row order.
uint64_t digest(const MemoryImageSink &sink) {
  uint64_t hash = 0xcbf29ce484222325ull;
  for (int32_t y = 0; y < sink.height(); ++y)
    for (int32_t x = 0; x < sink.width(); ++x) {
      const auto *bytes = reinterpret_cast<const unsigned char *>(sink.pixel(x, y));
      for (size_t i = 0; i < 4 * sizeof(float); ++i)
        hash = (hash ^ bytes[i]) * 0x100000001b3ull;
    }
  return hash;
}

/// 8192 x 8192 pixels, 1.3 GB in the memory sink.
constexpr int64_t kDefaultMaxPixels = int64_t(1) << 26;
/// Above every size a loader may ask for ((2^31 - 1)^2 pixels).
constexpr int64_t kLargestMaxPixels = int64_t(1) << 62;

enum Option : size_t { kHeader, kAttributes, kPixel, kMaxPixels };
constexpr ToolOption kOptions[] = {
    {"header", 'H', nullptr, "load the header only"},
    {"attributes", 'a', nullptr, "print the loader's attribute hash"},
    {"pixel", 'p', "X,Y", "print the pixel at column X, row Y (repeatable)"},
    {"max-pixels", 0, "N",
     "refuse images of more than N pixels, 1 to 4611686018427387904 (default 67108864: 8192 x 8192)"},
};
constexpr ToolDescription kTool = {"imgprobe", "FILE",
                                   "Loads an image through the format table and prints what the loader made of it.",
                                   kOptions};

/// "X,Y" as two whole numbers; a usage error otherwise.
std::optional<std::pair<int, int>> pixelPosition(ToolCommandLine &line, const ToolCommandLine::Given &given) {
  const char *comma = std::strchr(given.value, ',');
  const std::string x = comma ? std::string(given.value, comma) : std::string();
  const std::optional<int64_t> column = parseWholeNumber(x.c_str(), INT32_MIN, INT32_MAX);
  const std::optional<int64_t> row = comma ? parseWholeNumber(comma + 1, INT32_MIN, INT32_MAX) : std::nullopt;
  if (!column || !row) {
    line.malformedValue(given, "X,Y, two integers");
    return std::nullopt;
  }
  return std::pair<int, int>(static_cast<int>(*column), static_cast<int>(*row));
}

} // namespace

int main(int argc, char **argv) {
  ToolCommandLine line(kTool, argc, argv);
  bool headerOnly = false, attributes = false;
  int64_t maxPixels = kDefaultMaxPixels;
  std::vector<std::pair<int, int>> samples;
  for (const ToolCommandLine::Given &given : line.given()) {
    if (given.option == kHeader)
      headerOnly = true;
    else if (given.option == kAttributes)
      attributes = true;
    else if (given.option == kMaxPixels)
      maxPixels = line.number(given, 1, kLargestMaxPixels).value_or(maxPixels);
    else if (const auto position = pixelPosition(line, given))
      samples.push_back(*position);
  }
  line.expectArguments(1, 1);
  if (std::optional<int> status = line.exitStatus())
    return *status;
  const char *path = line.arguments()[0];
  const ImageFormatDesc *format = findImageFormat(path);
  if (!format) {
    std::fprintf(stderr, "imgprobe: no loader for %s\n", path);
    return 1;
  }
  // Nothing goes to standard output before the image has loaded: a failed
  // run prints its one error line and no half of a report.
  char hash[64] = {};
  const int32_t hashFound =
      attributes && format->loadAttributes ? format->loadAttributes(path, hash, sizeof hash) : 0;
  ImageInfo info;
  ErrorCode error;
  MemoryImageSink sink(maxPixels);
  if (headerOnly || !format->loadFile)
    error = format->loadHeader(path, &info);
  else
    error = format->loadFile(path, &sink, &info);
  if (error) {
    // The loaders give the bare error number: say which file and why.
    if (const int64_t asked = int64_t(sink.askedWidth()) * sink.askedHeight(); asked > maxPixels) {
      std::fprintf(stderr,
                   "imgprobe: cannot load \"%s\": %d x %d pixels exceed the limit of --max-pixels %" PRId64 "\n",
                   path, sink.askedWidth(), sink.askedHeight(), maxPixels);
    } else if (error.getCode() == 1) {
      PFileStream file;
      const ErrorCode why = file.OpenFile(path, PFileStream::kGenericRead, PFileStream::kShareRead, 0);
      std::fprintf(stderr, "imgprobe: cannot open \"%s\": %s\n", path,
                   why ? why.getText().c_str() : error.getText().c_str());
    } else {
      std::fprintf(stderr, "imgprobe: cannot load \"%s\": %s\n", path, error.getText().c_str());
    }
    return 1;
  }
  std::printf("format %" PRIu64 " %s\n", format->formatId, format->extensions);
  if (attributes)
    std::printf("hash %s\n", hashFound ? hash : "(none)");
  printInfo(info);
  if (headerOnly || !format->loadFile)
    return 0;
  std::printf("size %d %d\nwrites packed %" PRId64 " float %" PRId64 "\n", sink.width(),
              sink.height(), sink.packedWrites(), sink.floatWrites());
  for (auto [x, y] : samples) {
    if (x < 0 || y < 0 || x >= sink.width() || y >= sink.height()) {
      std::printf("pixel %d %d outside\n", x, y);
      continue;
    }
    const float *p = sink.pixel(x, y);
    std::printf("pixel %d %d %.6g %.6g %.6g %.6g\n", x, y, p[0], p[1], p[2], p[3]);
  }
  std::printf("digest %016" PRIx64 "\n", digest(sink));
  return 0;
}
