// Radiance HDR loader on crafted files and on ImageMagick's output.

#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "TestFiles.h"
#include "znutils/imageio/ImageLoaders.h"

using namespace ZnUtils;
using namespace ZnUtils::test;

namespace {

// The header is a C string and so ends at its first NUL. A test that needs a NUL inside the header
// has to pass those bytes at the front of pixels, as nul.hdr does below.
std::string hdrFile(const std::string &name, const char *header, const std::vector<uint8_t> &pixels) {
  Bytes b;
  b.text(header);
  b.data.insert(b.data.end(), pixels.begin(), pixels.end());
  const std::string path = scratchPath(name);
  writeFile(path, b.data);
  return path;
}

/// Flat pixels: pixel i is (i, 2i, 3i, 136) => (i, 2i, 3i, 1) after decoding.
std::vector<uint8_t> flatPixels(int count) {
  // A mantissa m with exponent byte e decodes to m * 2^(e - 136), so 136 leaves the bytes at face
  // value. The blue byte wraps once i passes 85; the callers ask for 8 pixels at most. Pixel 0
  // starts with 0, 0 and so cannot pass for a run-length marker.
  std::vector<uint8_t> v;
  for (int i = 0; i < count; ++i)
    v.insert(v.end(), {uint8_t(i), uint8_t(2 * i), uint8_t(3 * i), 136});
  return v;
}

} // namespace

// The first number is the height whichever axis letter precedes it: "+X 3 -Y 2" gives height 3 and
// width 2. The rows also vary the first line and the variables, none of which may change the
// outcome.
TEST(HdrLoader, ResolutionLineGivesHeightThenWidthInBothForms) {
  struct Row {
    const char *header;
    int32_t width, height;
  };
  const Row rows[] = {
      {"#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 2 +X 3\n", 3, 2},
      {"FORMAT=32-bit_rle_rgbe\nGAMMA=2.2\nEXPOSURE=0.5\n\n+X 3 -Y 2\n", 2, 3},
      {"#?RGBE\n\n+Y 2 +X 3\n", 3, 2},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.header);
    const std::string path = hdrFile("res.hdr", row.header, flatPixels(6));
    MemoryImageSink sink;
    ImageInfo info;
    ASSERT_EQ(describe(LoadHDRFile(path.c_str(), &sink, &info)), "ok");
    EXPECT_EQ(info.width, row.width);
    EXPECT_EQ(info.height, row.height);
    // These 32 bits are the four bytes stored per pixel, whereas bytesPerPixel counts the four
    // floats delivered.
    EXPECT_EQ(info.bitsPerPixel, 32);
    EXPECT_EQ(info.channels, 4);
    EXPECT_EQ(info.bytesPerPixel, 16);
    // File order, top row first, whatever the signs.
    EXPECT_EQ(sink.pixel(0, 0)[0], 0.0f);
    EXPECT_EQ(sink.pixel(1, 0)[1], 2.0f);
    // The last of the six pixels is number 5, so its blue is 3 * 5 = 15 in either shape.
    EXPECT_EQ(sink.pixel(row.width - 1, row.height - 1)[2], 15.0f);
    EXPECT_EQ(sink.pixel(1, 0)[3], 1.0f);
  }
}

// Exponent 137 doubles the mantissa, so 1 becomes exactly 2; adding half a step before scaling
// would give 3. Exponent 0 means black whatever the mantissas are, here 200, 100, 50.
TEST(HdrLoader, ExponentsScaleWithoutOffset) {
  const std::string path = hdrFile("exp.hdr", "\n-Y 1 +X 3\n",
                                   {128, 64, 32, 136, 200, 100, 50, 0, 1, 1, 1, 137});
  MemoryImageSink sink;
  ASSERT_FALSE(LoadHDRFile(path.c_str(), &sink, nullptr));
  const float expected[3][4] = {{128, 64, 32, 1}, {0, 0, 0, 1}, {2, 2, 2, 1}};
  for (int x = 0; x < 3; ++x)
    for (int c = 0; c < 4; ++c)
      EXPECT_EQ(sink.pixel(x, 0)[c], expected[x][c]);
}

TEST(HdrLoader, RunLengthScanLinesAndTheSwitchToFlat) {
  // Width 8, two scan lines: the first run-length encoded, the second flat
  // (its first bytes are not 2, 2).
  Bytes pixels;
  // The marker 2, 2 is followed by the scan line's width, high byte first: 0 * 256 + 8. The four
  // channels then follow one after another, each filling 8 values.
  pixels.raw({2, 2, 0, 8});
  // A count above 128 repeats the next byte count - 128 times; a smaller one announces that many
  // literal bytes.
  pixels.raw({128 + 8, 10});                         // red: run of 8 tens
  pixels.raw({8, 0, 1, 2, 3, 4, 5, 6, 7});          // green: 8 literals
  pixels.raw({128 + 4, 5, 4, 9, 9, 9, 9});          // blue: run of 4, 4 literals
  pixels.raw({128 + 8, 136});                        // exponent
  const std::vector<uint8_t> flat = flatPixels(8);
  pixels.data.insert(pixels.data.end(), flat.begin(), flat.end());
  const std::string path = hdrFile("rle.hdr", "#?RADIANCE\n\n-Y 2 +X 8\n", pixels.data);
  MemoryImageSink sink;
  ASSERT_EQ(describe(LoadHDRFile(path.c_str(), &sink, nullptr)), "ok");
  for (int x = 0; x < 8; ++x) {
    EXPECT_EQ(sink.pixel(x, 0)[0], 10.0f);
    EXPECT_EQ(sink.pixel(x, 0)[1], float(x));
    EXPECT_EQ(sink.pixel(x, 0)[2], x < 4 ? 5.0f : 9.0f);
    // Row 1 comes out right only if the reader consumed exactly the encoded bytes of row 0.
    EXPECT_EQ(sink.pixel(x, 1)[2], float(3 * x));
  }
}

TEST(HdrLoader, NarrowAndWideImagesAreReadFlat) {
  // Width 7: bytes 2, 2, ... are pixels, not a run-length marker.
  std::vector<uint8_t> pixels = {2, 2, 0, 7};
  const std::vector<uint8_t> rest = flatPixels(6);
  pixels.insert(pixels.end(), rest.begin(), rest.end());
  const std::string path = hdrFile("narrow.hdr", "\n-Y 1 +X 7\n", pixels);
  MemoryImageSink sink;
  ASSERT_FALSE(LoadHDRFile(path.c_str(), &sink, nullptr));
  // Exponent byte 7 gives 2 * 2^-129 = 2^-128, below the normal float range but still exact, so
  // equality can be asked for.
  EXPECT_EQ(sink.pixel(0, 0)[0], 2.0f * std::ldexp(1.0f, 7 - 136));
  EXPECT_EQ(sink.floatWrites(), 7);
}

TEST(HdrLoader, MalformedFilesGiveTheDocumentedCodesAndMessages) {
  struct Row {
    const char *name, *header;
    std::vector<uint8_t> pixels;
    // The header reader stops before the pixels, so faults in scan lines give it code 0. The
    // negative height also passes there, and the file loader alone refuses it, without printing.
    int32_t fileCode, headerCode;
    std::string printed; ///< what the file loader prints on stderr
  };
  // A read that met the end of the data says so (not the "Success" of an
  // unset errno). Scan lines of 8 pixels take at least 12 bytes.
  const Row rows[] = {
      {"nosize.hdr", "#?RADIANCE\n\nsize unknown\n", {}, 3, 2,
       "RGBE bad file format: missing image size specifier\n"},
      {"noend.hdr", "#?RADIANCE\nFORMAT=x\n", {}, 3, 2, "RGBE read error: unexpected end of file\n"},
      {"nul.hdr", "#?RADIANCE\n", {0, '\n'}, 3, 2, "RGBE bad file format: no FORMAT specifier found\n"},
      {"width.hdr", "\n-Y 1 +X 8\n", {2, 2, 0, 9, 0, 0, 0, 0, 0, 0, 0, 0}, 2, 0, "RGBE bad file format: wrong scanline width\n"},
      {"badrun.hdr", "\n-Y 1 +X 8\n", {2, 2, 0, 8, 128 + 9, 1, 0, 0, 0, 0, 0, 0}, 2, 0, "RGBE bad file format: bad scanline data\n"},
      {"zero.hdr", "\n-Y 1 +X 8\n", {2, 2, 0, 8, 0, 1, 0, 0, 0, 0, 0, 0}, 2, 0, "RGBE bad file format: bad scanline data\n"},
      {"short.hdr", "\n-Y 4 +X 4\n", {1, 2, 3, 4}, 2, 0, "RGBE read error: unexpected end of file\n"},
      {"negative.hdr", "\n-Y -4 +X 4\n", {}, 3, 0, ""},
  };
  // Among the scan line faults, 128 + 9 is a run of 9 in a line of 8, and a count of 0 would make
  // no progress. The short file holds 4 of the 64 bytes that 4 x 4 flat pixels need.
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    const std::string path = hdrFile(row.name, row.header, row.pixels);
    MemoryImageSink sink;
    ImageInfo info;
    testing::internal::CaptureStderr();
    EXPECT_EQ(LoadHDRFile(path.c_str(), &sink, &info).getCode(), row.fileCode);
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(printed, row.printed);
    testing::internal::CaptureStderr();
    EXPECT_EQ(LoadHDRHeader(path.c_str(), &info).getCode(), row.headerCode);
    // The header reader's output is captured just to keep it out of the test log.
    testing::internal::GetCapturedStderr();
  }
}

TEST(HdrLoader, AgreesWithImageMagick) {
  ZN_REQUIRE_TOOL("convert");
  const std::string path = scratchPath("magick.hdr");
  ASSERT_TRUE(run("convert -size 41x9 gradient:'#ff2000-#0030ff' '" + path + "'"));
  MemoryImageSink sink;
  ASSERT_EQ(describe(LoadHDRFile(path.c_str(), &sink, nullptr)), "ok");
  int32_t w, h;
  const std::vector<uint8_t> reference = magickRgba8(path, w, h, "-set colorspace sRGB"); // stored values, no gamma
  // The three colours share one exponent, so precision depends on the largest: 1.0 is stored as
  // 128 / 128, which makes a step there 1/128, about 2/255.
  EXPECT_LE(maxDifference(sink, reference, 4), 2.0 / 255);
}
