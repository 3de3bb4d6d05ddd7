// DDS loader: crafted blocks and pixel formats, and DXT files written by
// ImageMagick compared with its decoding.

#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "TestFiles.h"
#include "znutils/imageio/ImageLoaders.h"
#include "znutils/imageio/detail/DdsDecoders.h"

using namespace ZnUtils;
using namespace ZnUtils::test;

namespace {

Bytes ddsHeader(uint32_t width, uint32_t height, uint32_t flags, const char *code, uint32_t bits = 0,
                uint32_t r = 0, uint32_t g = 0, uint32_t b = 0, uint32_t a = 0, uint32_t numericCode = 0) {
  Bytes h;
  h.text("DDS ").le32(124).le32(0).le32(height).le32(width).fill(4 * 14, 0).le32(32).le32(flags);
  if (code)
    h.text(code);
  else
    h.le32(numericCode);
  h.le32(bits).le32(r).le32(g).le32(b).le32(a).fill(20, 0);
  return h;
}

std::string save(const std::string &name, const Bytes &b) {
  const std::string path = scratchPath(name);
  writeFile(path, b.data);
  return path;
}

} // namespace

TEST(DxtBlocks, ColourBlockPalettes) {
  float pixels[16][4];
  // c0 <= c1: index 3 is transparent black, index 2 the average.
  const uint8_t three[8] = {0x00, 0x00, 0xFF, 0xFF, 0xFE, 0, 0, 0}; // pixel 0 index 2, pixel 1.. 3
  detail::decodeDxtColorBlock(three, false, pixels);
  EXPECT_FLOAT_EQ(pixels[0][0], 0.5f);
  EXPECT_EQ(pixels[0][3], 1.0f);
  for (int c = 0; c < 4; ++c)
    EXPECT_EQ(pixels[1][c], 0.0f);
  // c0 = 0xFFFF > c1 = 0: every index opaque.
  const uint8_t four[8] = {0xFF, 0xFF, 0x00, 0x00, 0xE4, 0xE4, 0xE4, 0xE4};
  detail::decodeDxtColorBlock(four, false, pixels);
  const float levels[4] = {1.0f, 0.0f, 2.0f / 3.0f, 1.0f / 3.0f};
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(pixels[i][1], levels[i], 1e-6) << i;
    EXPECT_EQ(pixels[i][3], 1.0f);
  }
  float white[4];
  detail::dxtColor565(0xFFFF, white);
  EXPECT_EQ(white[0], 1.0f);
  EXPECT_EQ(white[1], 1.0f);
  EXPECT_EQ(white[2], 1.0f);
}

TEST(DxtBlocks, AlphaBlocks) {
  float alphas[16];
  // a0 = 0 <= a1 = 255: six-value form, indices 6 and 7 are 0 and 1.
  const uint8_t indices67[8] = {0, 255, 0x7E, 0, 0, 0, 0, 0}; // pixel 0 idx 6, pixel 1 idx 7
  detail::decodeDxtAlphaBlock(indices67, false, alphas);
  EXPECT_EQ(alphas[0], 0.0f);
  EXPECT_EQ(alphas[1], 1.0f);
  const uint8_t explicitAlpha[8] = {0x0F, 0x00, 0, 0, 0, 0, 0, 0xF0};
  detail::decodeDxtAlphaBlock(explicitAlpha, true, alphas);
  EXPECT_EQ(alphas[0], 1.0f);
  EXPECT_EQ(alphas[1], 0.0f);
  EXPECT_EQ(alphas[15], 1.0f);
}

TEST(DdsLoader, BlockTraversalWritesOnlyPixelsInsideTheImage) {
  // 6 x 1 DXT1: two blocks, the second contributes two columns.
  Bytes b = ddsHeader(6, 1, 0x4, "DXT1");
  b.raw({0xFF, 0xFF, 0, 0, 0, 0, 0, 0}); // white
  b.raw({0x1F, 0, 0, 0, 0, 0, 0, 0});    // blue
  MemoryImageSink sink;
  ImageInfo info;
  ASSERT_EQ(describe(LoadDDSFile(save("six.dds", b).c_str(), &sink, &info)), "ok");
  EXPECT_EQ(sink.floatWrites(), 6);
  EXPECT_EQ(sink.outsideWrites(), 0);
  EXPECT_EQ(sink.pixel(3, 0)[0], 1.0f);
  EXPECT_EQ(sink.pixel(4, 0)[2], 1.0f);
  EXPECT_EQ(sink.pixel(4, 0)[0], 0.0f);
  EXPECT_EQ(info.channels, 3);
}

TEST(DdsLoader, PremultipliedAlphaIsDivided) {
  // DXT2: explicit alpha 0.5 (nibble 8 ~ 0.533), colour 0x7BEF ~ 0.48.
  Bytes b = ddsHeader(4, 4, 0x4, "DXT2");
  b.fill(8, 0x88).raw({0xEF, 0x7B, 0xEF, 0x7B, 0, 0, 0, 0});
  MemoryImageSink sink;
  ASSERT_FALSE(LoadDDSFile(save("dxt2.dds", b).c_str(), &sink, nullptr));
  const float alpha = 8.0f * 0.06666667f, stored = float(0x7800) / 63488.0f;
  EXPECT_NEAR(sink.pixel(2, 2)[3], alpha, 1e-6);
  EXPECT_NEAR(sink.pixel(2, 2)[0], stored / alpha, 1e-5);
}

TEST(DdsLoader, UncompressedPixelFormats) {
  struct Row {
    const char *name;
    Bytes file;
    float expected[4];
  };
  const Row rows[] = {
      {"bgra.dds", ddsHeader(1, 1, 0x41, nullptr, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000).raw({0, 0, 0xFF, 0}),
       {float(0xFF0000) / float(0xFF0000), 0, 0, 0}},
      {"lum.dds", ddsHeader(1, 1, 0x20000, nullptr, 8, 0xFF).raw({51}), {0.2f, 0.2f, 0.2f, 1}},
      {"rgb565.dds", ddsHeader(1, 1, 0x40, nullptr, 16, 0xF800, 0x07E0, 0x001F).le16(0x07E0), {0, 1, 0, 1}},
      {"a8.dds", ddsHeader(1, 1, 0x2, nullptr, 8, 0, 0, 0, 0xFF).raw({255}), {0, 0, 0, 1}},
      // A zero mask gives 0, not 0 x infinity.
      {"no-alpha-mask.dds", ddsHeader(1, 1, 0x41, nullptr, 32, 0xFF0000, 0xFF00, 0xFF, 0).raw({1, 2, 3, 4}),
       {3.0f / 255, 2.0f / 255, 1.0f / 255, 0}},
      // 10:10:10:2 is read by the file's own masks, in either order of red
      // and blue: full red, half green, no blue, opaque.
      {"rgb10a2.dds", ddsHeader(1, 1, 0x41, nullptr, 32, 0x3FF, 0xFFC00, 0x3FF00000, 0xC0000000)
                          .le32(0xC0000000u | 0x80000u | 0x3FFu),
       {1, float(0x80000) / float(0xFFC00), 0, 1}},
      {"bgr10a2.dds", ddsHeader(1, 1, 0x41, nullptr, 32, 0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000)
                          .le32(0xC0000000u | 0x80000u | 0x3FF00000u),
       {1, float(0x80000) / float(0xFFC00), 0, 1}},
      // RGB flags take the masks also beside the code bit: 4 bytes a pixel,
      // however long the numeric formats' pixels are.
      {"bgra-code-bit.dds", ddsHeader(1, 1, 0x45, nullptr, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000).raw({0x33, 0x66, 0x99, 0xFF}),
       {0.6f, 0.4f, 0.2f, 1}},
      // The code names a DXT format even without the code bit: a 4 x 4 block
      // of c0 = white, c1 = black, every index 0.
      {"dxt1-rgb-flags.dds", ddsHeader(4, 4, 0x40, "DXT1", 32).le16(0xFFFF).le16(0).le32(0), {1, 1, 1, 1}},
      {"rgba16.dds", ddsHeader(1, 1, 0x4, nullptr, 64, 0, 0, 0, 0, 36).le16(65535).le16(0).le16(32768).le16(65535),
       {1, 0, 32768.0f / 65535.0f, 1}},
      {"rgba16f.dds", ddsHeader(1, 1, 0x4, nullptr, 64, 0, 0, 0, 0, 113).le16(0x3C00).le16(0x8001).le16(0x4000).le16(0x7C00),
       {1, -0.0f, 2, INFINITY}},
      {"rgba32f.dds", ddsHeader(1, 1, 0x4, nullptr, 128, 0, 0, 0, 0, 116).f32(0.25f).f32(-3).f32(7).f32(0.5f),
       {0.25f, -3, 7, 0.5f}},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    MemoryImageSink sink;
    ASSERT_EQ(describe(LoadDDSFile(save(row.name, row.file).c_str(), &sink, nullptr)), "ok");
    for (int c = 0; c < 4; ++c)
      EXPECT_FLOAT_EQ(sink.pixel(0, 0)[c], row.expected[c]) << c;
  }
}

TEST(DdsLoader, StatusesBecomeImageErrors) {
  struct Row {
    const char *name;
    Bytes file;
    int32_t fileCode, headerCode;
  };
  Bytes dx10 = ddsHeader(4, 4, 0x4, "DX10");
  dx10.fill(20, 0).fill(64, 0);
  Bytes badSize = ddsHeader(4, 4, 0x4, "DXT1");
  badSize.data[4] = 100;
  const Row rows[] = {
      {"dx10.dds", dx10, 5, 0},
      {"short-header.dds", Bytes().text("DDS ").le32(124), 3, 3},
      {"magic.dds", Bytes().text("DDX ").fill(124, 0), 3, 3},
      {"size.dds", badSize, 3, 3},
      {"cut.dds", ddsHeader(8, 8, 0x4, "DXT5").fill(20, 0), 3, 0},
      {"bits.dds", ddsHeader(1, 1, 0x40, nullptr, 12), 5, 0},
      {"code.dds", ddsHeader(1, 1, 0x4, "ABCD"), 5, 0},
      {"noflags.dds", ddsHeader(1, 1, 0, nullptr), 5, 0},
      // Sizes whose pixel bytes do not fit 64 bits are short of data, not
      // a wrapped product that passes the check.
      {"huge-rgb.dds", ddsHeader(0x7FFFFFFF, 0x7FFFFFFF, 0x40, nullptr, 32), 3, 0},
      {"huge-float.dds", ddsHeader(0x7FFFFFFF, 0x7FFFFFFF, 0x4, nullptr, 0, 0, 0, 0, 0, 116), 3, 0},
      // Sides the sink cannot take are a bad header, not a failing sink.
      {"wide.dds", ddsHeader(0x80000000u, 1, 0x4, "DXT1"), 3, 0},
      {"tall.dds", ddsHeader(1, 0xFFFFFFFFu, 0x40, nullptr, 8, 0xFF), 3, 0},
      {"empty.dds", ddsHeader(0, 4, 0x4, "DXT1"), 3, 0},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    const std::string path = save(row.name, row.file);
    MemoryImageSink sink;
    ImageInfo info;
    EXPECT_EQ(LoadDDSFile(path.c_str(), &sink, nullptr).getCode(), row.fileCode);
    EXPECT_EQ(LoadDDSHeader(path.c_str(), &info).getCode(), row.headerCode);
  }
  Bytes ok = ddsHeader(4, 4, 0x4, "DXT1");
  ok.fill(8, 0);
  MemoryImageSink tiny(2);
  EXPECT_EQ(describe(LoadDDSFile(save("tiny.dds", ok).c_str(), &tiny, nullptr)), "6|6: internal error");
  // A sink that loses its storage while the pixels arrive: the same status.
  struct LosingSink final : ImageSink {
    void setSize(int32_t, int32_t) override {}
    int32_t isValid() override { return pixels == 0; }
    void discard() override {}
    void setPixel(int32_t, int32_t, uint32_t) override { ++pixels; }
    void setPixelFloat(int32_t, int32_t, const float *) override { ++pixels; }
    int pixels = 0;
  } losing;
  EXPECT_EQ(describe(LoadDDSFile(save("losing.dds", ok).c_str(), &losing, nullptr)), "6|6: internal error");
  EXPECT_EQ(losing.pixels, 16);
}

TEST(DdsLoader, AgreesWithImageMagickOnDxtAndBitMaskFiles) {
  ZN_REQUIRE_TOOL("convert");
  struct Case {
    const char *options;
    double tolerance;
  };
  // The DXT decoders expand 5- and 6-bit end points slightly differently;
  // 32-bit BGRA and 24-bit BGR pixels (bit masks) agree exactly.
  const Case cases[] = {
      {"-alpha off -define dds:compression=dxt1", 6.0 / 255},
      {"-alpha on -define dds:compression=dxt5", 6.0 / 255},
      {"-alpha on -define dds:compression=none", 1e-6},
      {"-alpha off -define dds:compression=none", 1e-6},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.options);
    const std::string path = scratchPath("magick.dds");
    ASSERT_TRUE(run("convert -size 18x10 plasma:fractal -seed 8 -channel A -fx 'i/w' +channel " +
                    std::string(c.options) + " -define dds:mipmaps=0 '" + path + "'"));
    MemoryImageSink sink;
    ASSERT_EQ(describe(LoadDDSFile(path.c_str(), &sink, nullptr)), "ok");
    int32_t w, h;
    const std::vector<uint8_t> reference = magickRgba8(path, w, h);
    EXPECT_LE(maxDifference(sink, reference, 4), c.tolerance);
  }
}
