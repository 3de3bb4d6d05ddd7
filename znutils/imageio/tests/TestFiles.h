#pragma once
// Helpers of the loader tests: a scratch folder, byte builders for crafted
// files, external tools that make or decode fixtures, pixel comparison.

#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "znutils/core/ErrorCode.h"
#include "znutils/imageio/MemoryImageSink.h"
#include "znutils/testing/ByteWriter.h"
#include "znutils/testing/Files.h"

namespace ZnUtils::test {

/// A fresh folder for this test binary, removed at exit.
const std::string &scratchDir();
/// scratchDir() + "/" + name.
std::string scratchPath(const std::string &name);
using ZnTest::readFile;
using ZnTest::writeFile;
/// The file cut to its first n bytes, written under a new name.
std::string truncatedCopy(const std::string &path, size_t n, const std::string &name);

using Bytes = ZnTest::ByteWriter;

/// True when the program is on PATH.
bool haveTool(const char *name);
/// Runs a shell command; true on exit status 0.
bool run(const std::string &command);
/// Runs a command and returns its standard output.
std::string capture(const std::string &command);

/// 8-bit RGBA pixels as ImageMagick decodes the file (empty on failure).
/// readOptions go right after the input (for example "-set colorspace sRGB"
/// to take stored values as they are).
std::vector<uint8_t> magickRgba8(const std::string &path, int32_t &width, int32_t &height,
                                 const std::string &readOptions = "");
/// 8-bit RGB or grey pixels of a binary PPM/PGM file (P5/P6).
std::vector<uint8_t> readPnm(const std::string &path, int32_t &width, int32_t &height,
                             int32_t &channels);

/// Largest difference, over all pixels and channels, between the sink and
/// 8-bit reference pixels with `channels` values per pixel (1 grey, 3 RGB,
/// 4 RGBA; grey and RGB compare alpha with 1).
double maxDifference(const MemoryImageSink &sink, const std::vector<uint8_t> &reference,
                     int32_t channels);

/// zlib stream of `raw`; without `finish` it stops after a sync flush, as a
/// cut-off stream does.
std::string zlibBytes(const std::string &raw, bool finish = true);
/// One PNG chunk: length, type, data and checksum.
std::string pngChunk(const char *type, const std::string &data);
/// Signature and IHDR (not interlaced), then `chunks` (PLTE, tRNS ...) and
/// the image data `idat` (none when empty); `pad` bytes of text after it
/// (what follows the header is what the image data may decode from), and
/// IEND unless `end` is false.
Bytes pngFile(uint32_t width, uint32_t height, uint8_t bits, uint8_t colorType, const std::string &idat,
              size_t pad = 0, bool end = true, const std::string &chunks = "", bool interlaced = false);

/// Writes a deep OpenEXR file through the library: float channels A, B, G,
/// R, Z on width x height pixels (deep tiles of 4 x 4 when `tiled`), pixel
/// (x, y) holding count(x, y) samples, sample k of channel "A", "B", ...
/// being value(channel name, k) (k below `mostSamples`).
/// `strings` are added to the header as string attributes.
void writeDeepExr(const std::string &path, bool tiled, int width, int height, int compression,
                  uint32_t (*count)(int x, int y), float (*value)(char channel, int k), int mostSamples,
                  const std::map<std::string, std::string> &strings = {});

/// Loader result in one string: "code|text", for table assertions.
std::string describe(const ErrorCode &error);

} // namespace ZnUtils::test

#define ZN_REQUIRE_TOOL(name)                                                                      \
  do {                                                                                             \
    if (!::ZnUtils::test::haveTool(name))                                                          \
      GTEST_SKIP() << name << " is not installed";                                                 \
  } while (0)
