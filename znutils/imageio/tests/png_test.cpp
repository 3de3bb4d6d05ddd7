// PNG loader against files written by ImageMagick and its decoding of them.

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "TestFiles.h"
#include "znutils/imageio/ImageLoaders.h"

using namespace ZnUtils;
using namespace ZnUtils::test;


TEST(PngLoader, DecodesLikeImageMagickForEveryColourTypeAndDepth) {
  ZN_REQUIRE_TOOL("convert");
  struct Row {
    const char *name, *options;
    int32_t channels, bits, bytesPerPixel;
    bool floats;
  };
  const Row rows[] = {
      {"rgb8.png", "-alpha off -depth 8 PNG24:", 3, 24, 3, false},
      {"rgba8.png", "-depth 8 PNG32:", 4, 32, 4, false},
      {"rgb16.png", "-alpha off PNG48:", 3, 48, 6, true},
      {"rgba16.png", "PNG64:", 4, 64, 8, true},
      {"grey8.png", "-alpha off -colorspace gray -depth 8 -define png:color-type=0", 1, 8, 1, false},
      {"grey2.png", "-alpha off -colorspace gray -depth 2 -define png:bit-depth=2 -define png:color-type=0", 1, 8, 1, false},
      {"greyalpha.png", "-colorspace gray -depth 8 -define png:color-type=4", 2, 16, 2, false},
      {"palette.png", "-alpha off PNG8:", 3, 24, 3, false},
      {"palette-trns.png", "PNG8:", 4, 32, 4, false},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    std::string options = row.options;
    const size_t colon = options.rfind(' ');
    std::string prefix = options.back() == ':' ? options.substr(colon + 1) : "";
    if (!prefix.empty())
      options.erase(colon + 1);
    const std::string path = scratchPath(row.name);
    ASSERT_TRUE(run("convert -size 7x5 gradient:'#ff8000-#0040c0' -fill '#20a060' -draw 'point 3,2' "
                    "-alpha set -fill none -draw 'color 0,0 point' " + options + " " + prefix + "'" +
                    path + "' 2>/dev/null"));
    MemoryImageSink sink;
    ImageInfo info;
    ASSERT_EQ(describe(LoadPNGFile(path.c_str(), &sink, &info)), "ok");
    EXPECT_EQ(info.width, 7);
    EXPECT_EQ(info.height, 5);
    EXPECT_EQ(info.channels, row.channels);
    EXPECT_EQ(info.bitsPerPixel, row.bits);
    EXPECT_EQ(info.bytesPerPixel, row.bytesPerPixel);
    EXPECT_EQ(row.floats ? sink.floatWrites() : sink.packedWrites(), 35);
    int32_t w = 0, h = 0;
    const std::vector<uint8_t> reference = magickRgba8(path, w, h);
    ASSERT_EQ(w * h, 35);
    // 16-bit samples differ from the 8-bit reference by rounding only.
    EXPECT_LE(maxDifference(sink, reference, 4), row.floats ? 1.0 / 255 : 1e-6);
  }
}

TEST(PngLoader, SixteenBitSamplesScaleBy1Over65535) {
  ZN_REQUIRE_TOOL("convert");
  const std::string path = scratchPath("levels16.png");
  ASSERT_TRUE(run("convert -size 2x1 xc:'rgb(100%,50.0008%,0%)' -alpha off PNG48:'" + path + "'"));
  MemoryImageSink sink;
  ASSERT_FALSE(LoadPNGFile(path.c_str(), &sink, nullptr));
  EXPECT_EQ(sink.pixel(1, 0)[0], 1.0f);
  EXPECT_NEAR(sink.pixel(1, 0)[1], 32768.0f / 65535.0f, 1e-7);
  EXPECT_EQ(sink.pixel(1, 0)[2], 0.0f);
  EXPECT_EQ(sink.pixel(1, 0)[3], 1.0f);
}

TEST(PngLoader, HeaderReaderReportsWhatLoadingGives) {
  ZN_REQUIRE_TOOL("convert");
  const std::string grey = scratchPath("hdr-grey1.png"), palette = scratchPath("hdr-pal.png");
  ASSERT_TRUE(run("convert -size 9x4 pattern:gray50 -depth 1 -define png:color-type=0 -define "
                  "png:bit-depth=1 '" + grey + "'"));
  ASSERT_TRUE(run("convert -size 9x4 gradient:red-blue PNG8:'" + palette + "'"));
  for (const std::string &path : {grey, palette}) {
    SCOPED_TRACE(path);
    ImageInfo header, loaded;
    MemoryImageSink sink;
    ASSERT_EQ(describe(LoadPNGHeader(path.c_str(), &header)), "ok");
    ASSERT_EQ(describe(LoadPNGFile(path.c_str(), &sink, &loaded)), "ok");
    EXPECT_EQ(header.width, 9);
    EXPECT_EQ(header.height, 4);
    EXPECT_EQ(header.bitsPerPixel, loaded.bitsPerPixel);
    EXPECT_EQ(header.channels, loaded.channels);
    EXPECT_EQ(header.bytesPerPixel, loaded.bytesPerPixel);
  }
}

TEST(PngLoader, DamagedFilesGiveTheFrameCodesAndLibpngText) {
  ZN_REQUIRE_TOOL("convert");
  const std::string path = scratchPath("big.png");
  ASSERT_TRUE(run("convert -size 64x64 plasma:fractal -seed 3 -depth 8 PNG24:'" + path + "'"));
  const size_t size = readFile(path).size();
  MemoryImageSink sink;
  // Cut inside the image data: libpng's message with code 6.
  ErrorCode cut = LoadPNGFile(truncatedCopy(path, size / 2, "cut.png").c_str(), &sink, nullptr);
  EXPECT_EQ(cut.getCode(), 6);
  EXPECT_EQ(cut.head()->context, nullptr);
  EXPECT_GT(std::strlen(cut.head()->message), 0u);
  EXPECT_EQ(describe(LoadPNGFile(truncatedCopy(path, 5, "sig.png").c_str(), &sink, nullptr)),
            "3|3: error in file format");
  ImageInfo info;
  EXPECT_EQ(LoadPNGHeader(truncatedCopy(path, 20, "ihdr.png").c_str(), &info).getCode(), 6);
  // A corrupted byte in the header chunk fails its checksum.
  std::vector<uint8_t> bytes = readFile(path);
  bytes[20] ^= 0x40;
  writeFile(scratchPath("crc.png"), bytes);
  EXPECT_EQ(LoadPNGFile(scratchPath("crc.png").c_str(), &sink, nullptr).getCode(), 6);
}

TEST(PngLoader, SinkWithoutStorageStopsWithError4) {
  ZN_REQUIRE_TOOL("convert");
  const std::string path = scratchPath("small.png");
  ASSERT_TRUE(run("convert -size 4x4 xc:red '" + path + "'"));
  MemoryImageSink sink(8);
  EXPECT_EQ(describe(LoadPNGFile(path.c_str(), &sink, nullptr)), "4|4: cannot allocate memory");
  EXPECT_EQ(sink.packedWrites() + sink.floatWrites(), 0);
}

TEST(PngLoader, HugeDeclaredSizeIsRefusedBeforeTheSinkIsSized) {
  // Signature and an IHDR claiming 2^20 + 1 pixels per side.
  const std::string path = scratchPath("huge.png");
  Bytes png;
  png.raw({0x89, 'P', 'N', 'G', 13, 10, 26, 10}).be32(13).text("IHDR");
  png.be32(1 << 20 | 1).be32(1 << 20 | 1).raw({8, 2, 0, 0, 0}).be32(0);
  writeFile(path, png.data);
  MemoryImageSink sink;
  ErrorCode error = LoadPNGFile(path.c_str(), &sink, nullptr);
  EXPECT_EQ(error.getCode(), 6) << describe(error);
  EXPECT_EQ(sink.setSizeCalls(), 0);
}

TEST(PngLoader, ChunkClaimingMoreThanTheFileFailsAtOnce) {
  // Found by fuzzing: an ancillary chunk of 628 MB in a 100-byte file made
  // libpng buffer and clear the claimed size before failing.
  Bytes png;
  png.raw({0x89, 'P', 'N', 'G', 13, 10, 26, 10}).be32(13).text("IHDR");
  png.be32(5).be32(3).raw({16, 2, 0, 0, 0}).be32(0x84C48EEC);
  png.be32(0x25744558).text("tda:").raw({'0', 0x60, '0', 0x82});
  const std::string path = scratchPath("longchunk.png");
  writeFile(path, png.data);
  MemoryImageSink sink;
  ImageInfo info;
  EXPECT_EQ(describe(LoadPNGFile(path.c_str(), &sink, &info)), "6|6: chunk data runs past the end of the file");
  EXPECT_EQ(LoadPNGHeader(path.c_str(), &info).getCode(), 6);
}

TEST(PngLoader, ChunkAfterTheImageDataClaimingMoreThanTheFileFailsAtOnce) {
  // Found by fuzzing: the same fault behind the image data took seconds in
  // the end-of-image read.
  Bytes png;
  png.raw({0x89, 'P', 'N', 'G', 13, 10, 26, 10}).be32(13).text("IHDR");
  png.be32(5).be32(3).raw({16, 2, 0, 0, 0}).be32(0x84C48EEC);
  png.be32(2).text("IDAT").raw({0x78, 0x01}).be32(0);
  png.be32(0x25744558).text("tEXt").raw({'0', 0x60, '0', 0x82});
  const std::string path = scratchPath("longchunkafterdata.png");
  writeFile(path, png.data);
  MemoryImageSink sink;
  ImageInfo info;
  EXPECT_EQ(describe(LoadPNGFile(path.c_str(), &sink, &info)), "6|6: chunk data runs past the end of the file");
}
