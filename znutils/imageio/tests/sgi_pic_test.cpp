// SGI and Softimage PIC loaders on crafted files, and SGI files written by
// ImageMagick compared with its decoding.

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TestFiles.h"
#include "znutils/core/CLocale.h"
#include "znutils/imageio/ImageLoaders.h"

using namespace ZnUtils;
using namespace ZnUtils::test;

namespace {

Bytes sgiHeader(uint8_t storage, uint8_t bpc, uint16_t x, uint16_t y, uint16_t z) {
  Bytes b;
  b.be16(474).u8(storage).u8(bpc).be16(3).be16(x).be16(y).be16(z);
  b.fill(512 - b.data.size(), 0);
  return b;
}

std::string save(const std::string &name, const Bytes &b) {
  const std::string path = scratchPath(name);
  writeFile(path, b.data);
  return path;
}

} // namespace

TEST(SgiLoader, VerbatimChannelsAndBottomUpRows) {
  struct Row {
    uint16_t channels;
    uint32_t bottomLeft;
  };
  // Channel c of row r holds 10 * (c + 1) + r at every column.
  const Row rows[] = {{1, 0xFF0A0A0Au}, {2, 0u}, {3, 0xFF0A141Eu}, {4, 0x280A141Eu}};
  for (const Row &row : rows) {
    SCOPED_TRACE(row.channels);
    for (uint8_t bpc : {1, 2}) {
      Bytes b = sgiHeader(0, bpc, 2, 2, row.channels);
      for (int c = 0; c < row.channels; ++c)
        for (int r = 0; r < 2; ++r)
          for (int x = 0; x < 2; ++x) {
            b.u8(uint32_t(10 * (c + 1) + r));
            if (bpc == 2)
              b.u8(0xAB); // low byte, dropped
          }
      MemoryImageSink sink;
      ImageInfo info;
      ASSERT_EQ(describe(LoadSGIFile(save("v.sgi", b).c_str(), &sink, &info)), "ok");
      EXPECT_EQ(sink.packed(0, 1), row.bottomLeft);
      EXPECT_EQ(info.channels, row.channels);
      EXPECT_EQ(info.bitsPerPixel, bpc * row.channels * 8);
      if (row.channels == 1) {
        EXPECT_EQ(sink.packed(1, 0), 0xFF0B0B0Bu);
      }
    }
  }
}

TEST(SgiLoader, OddStorageAndValueSizes) {
  // 2 x 1 grey, storage byte 7: the two values follow the header.
  Bytes b = sgiHeader(7, 1, 2, 1, 1).raw({0x12, 0x34});
  MemoryImageSink sink;
  ASSERT_EQ(describe(LoadSGIFile(save("storage7.sgi", b).c_str(), &sink, nullptr)), "ok");
  EXPECT_EQ(sink.packed(0, 0), 0xFF121212u);
  EXPECT_EQ(sink.packed(1, 0), 0xFF343434u);
  // Three bytes a value: rows start 3 x width bytes apart, and a row's
  // values are read as two-byte ones whose high byte is kept.
  Bytes three = sgiHeader(0, 3, 2, 2, 1).raw({0x01, 9, 0x02, 9, 9, 9, 0x03, 9, 0x04, 9, 9, 9});
  ASSERT_EQ(describe(LoadSGIFile(save("bpc3.sgi", three).c_str(), &sink, nullptr)), "ok");
  EXPECT_EQ(sink.packed(0, 1), 0xFF010101u);
  EXPECT_EQ(sink.packed(1, 1), 0xFF020202u);
  EXPECT_EQ(sink.packed(0, 0), 0xFF030303u);
  EXPECT_EQ(sink.packed(1, 0), 0xFF040404u);
}

TEST(SgiLoader, RunLengthRowsEndAtACountOfZero) {
  // 4 x 1 grey: run of 2 sevens, then end; the rest stays 0.
  Bytes b = sgiHeader(1, 1, 4, 1, 1);
  b.be32(512 + 8).be32(4).raw({0x02, 7, 0x00});
  MemoryImageSink sink;
  ASSERT_EQ(describe(LoadSGIFile(save("rle.sgi", b).c_str(), &sink, nullptr)), "ok");
  EXPECT_EQ(sink.packed(1, 0), 0xFF070707u);
  EXPECT_EQ(sink.packed(2, 0), 0xFF000000u);
  // Two bytes a value: counts take two bytes too (the low one holds the
  // count), values keep their high byte. A literal pair, a run of one, end.
  Bytes wide = sgiHeader(1, 2, 3, 1, 1);
  wide.be32(512 + 8).be32(14).raw({0x00, 0x82, 0x11, 0xAA, 0x22, 0xBB, 0x00, 0x01, 0x33, 0xCC, 0x00, 0x00});
  ASSERT_EQ(describe(LoadSGIFile(save("rle16.sgi", wide).c_str(), &sink, nullptr)), "ok");
  EXPECT_EQ(sink.packed(0, 0), 0xFF111111u);
  EXPECT_EQ(sink.packed(1, 0), 0xFF222222u);
  EXPECT_EQ(sink.packed(2, 0), 0xFF333333u);
  // Literal run longer than the row: refused.
  Bytes over = sgiHeader(1, 1, 2, 1, 1);
  over.be32(512 + 8).be32(4).raw({0x85, 1, 2, 3, 4, 5});
  EXPECT_EQ(LoadSGIFile(save("over.sgi", over).c_str(), &sink, nullptr).getCode(), 3);
}

TEST(SgiLoader, RunLengthRowsMayShareOneRun) {
  // 300 x 200 RGB whose every row of a channel points at that channel's one
  // run data: 7 bytes a channel decode to 60,000 values.
  constexpr uint16_t kWidth = 300, kHeight = 200;
  Bytes b = sgiHeader(1, 1, kWidth, kHeight, 3);
  const uint32_t runs = 512 + 3 * kHeight * 8;
  for (uint32_t c = 0; c < 3; ++c)
    for (int r = 0; r < kHeight; ++r)
      b.be32(runs + 7 * c);
  for (int i = 0; i < 3 * kHeight; ++i)
    b.be32(7);
  for (uint8_t value : {0x10, 0x20, 0x30})
    b.raw({127, value, 127, value, 46, value, 0});
  MemoryImageSink sink;
  ASSERT_EQ(describe(LoadSGIFile(save("shared.sgi", b).c_str(), &sink, nullptr)), "ok");
  EXPECT_EQ(sink.packed(0, 0), 0xFF102030u);
  EXPECT_EQ(sink.packed(kWidth - 1, kHeight - 1), 0xFF102030u);
  EXPECT_EQ(sink.packed(150, 100), 0xFF102030u);
}

TEST(SgiLoader, BrokenFiles) {
  struct Row {
    const char *name;
    Bytes bytes;
    int32_t code;
  };
  Bytes offsets = sgiHeader(1, 1, 4, 1, 1);
  offsets.be32(0x7FFFFFF0).be32(4);
  const Row rows[] = {
      {"magic.sgi", Bytes().be16(475).fill(510, 0), 3},
      {"short-header.sgi", Bytes().be16(474).fill(100, 0), 3},
      {"short-data.sgi", sgiHeader(0, 1, 64, 64, 3).fill(100, 0), 2},
      {"short-tables.sgi", sgiHeader(1, 1, 64, 64, 3).fill(10, 0), 2},
      {"bad-offset.sgi", offsets, 2},
      {"bpc0.sgi", sgiHeader(0, 0, 1, 1, 1).fill(3, 0), 3},
      {"empty.sgi", sgiHeader(0, 1, 0, 4, 1), 3},
      {"channels0.sgi", sgiHeader(0, 1, 65535, 65535, 0), 3},
      {"channels0-rle.sgi", sgiHeader(1, 1, 65535, 65535, 0), 3},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    MemoryImageSink sink;
    EXPECT_EQ(LoadSGIFile(save(row.name, row.bytes).c_str(), &sink, nullptr).getCode(), row.code);
  }
}

TEST(SgiLoader, AgreesWithImageMagick) {
  ZN_REQUIRE_TOOL("convert");
  for (const char *options : {"-compress none", "-compress RLE", "-alpha on -compress RLE",
                              "-depth 16 -compress none", "-colorspace gray -compress RLE"}) {
    SCOPED_TRACE(options);
    const std::string path = scratchPath("magick.sgi");
    ASSERT_TRUE(run("convert -size 23x11 plasma:fractal -seed 6 " + std::string(options) + " '" + path + "'"));
    MemoryImageSink sink;
    ASSERT_EQ(describe(LoadSGIFile(path.c_str(), &sink, nullptr)), "ok");
    int32_t w, h;
    const std::vector<uint8_t> reference = magickRgba8(path, w, h);
    EXPECT_LE(maxDifference(sink, reference, 4), 1.0 / 255 + 1e-6);
  }
}

namespace {

Bytes picFile(uint16_t w, uint16_t h, std::initializer_list<std::array<uint8_t, 4>> packets) {
  Bytes b;
  b.be32(0x5380F634).fill(84, 0).text("PICT").be16(w).be16(h).fill(8, 0);
  for (const auto &p : packets)
    b.raw({p[0], p[1], p[2], p[3]});
  return b;
}

} // namespace

TEST(PicLoader, PacketEncodingsBuildThePixelWords) {
  {
    // Uncompressed RGB packet and no alpha packet: the picture is opaque.
    Bytes b = picFile(2, 1, {{0, 8, 0, 0xE0}});
    b.raw({1, 2, 3, 4, 5, 6});
    MemoryImageSink sink;
    ImageInfo info;
    ASSERT_EQ(describe(LoadPICFile(save("raw.pic", b).c_str(), &sink, &info)), "ok");
    EXPECT_EQ(sink.packed(0, 0), 0xFF010203u);
    EXPECT_EQ(sink.packed(1, 0), 0xFF040506u);
    EXPECT_EQ(info.channels, 3);
    EXPECT_EQ(info.bitsPerPixel, 24);
  }
  {
    // Chained: pure run-length RGB, then mixed run-length alpha with the
    // 16-bit count form.
    Bytes b = picFile(300, 1, {{1, 8, 1, 0xE0}, {0, 8, 2, 0x10}});
    b.raw({255, 9, 8, 7, 45, 1, 2, 3});      // 255 + 45 pixels
    b.raw({128, 0x01, 0x00, 0x77});           // 256 alphas of 0x77
    b.raw({2, 1, 2, 3}).raw({128 + 40, 0x55}); // 3 literals, then 41 copies
    MemoryImageSink sink;
    ASSERT_EQ(describe(LoadPICFile(save("chain.pic", b).c_str(), &sink, nullptr)), "ok");
    EXPECT_EQ(sink.packed(0, 0), 0x77090807u);
    EXPECT_EQ(sink.packed(254, 0), 0x77090807u);
    EXPECT_EQ(sink.packed(255, 0), 0x77010203u);
    EXPECT_EQ(sink.packed(256, 0), 0x01010203u);
    EXPECT_EQ(sink.packed(258, 0), 0x03010203u);
    EXPECT_EQ(sink.packed(299, 0), 0x55010203u);
  }
}

TEST(PicLoader, MixedRunsOf128PixelsFromOneCountByte) {
  // A count byte of 255 repeats one value 128 times: a 128-pixel row fits
  // in 4 bytes (count and red, green, blue), and 256 pixels in 8.
  for (uint16_t width : {128, 256}) {
    SCOPED_TRACE(width);
    Bytes b = picFile(width, 2, {{0, 8, 2, 0xE0}});
    for (int run = 0; run < 2 * width / 128; ++run)
      b.raw({255, 0xC8, 0x64, 0x32});
    MemoryImageSink sink;
    ASSERT_EQ(describe(LoadPICFile(save("run128.pic", b).c_str(), &sink, nullptr)), "ok");
    EXPECT_EQ(sink.packed(0, 0), 0xFFC86432u);
    EXPECT_EQ(sink.packed(width - 1, 1), 0xFFC86432u);
  }
}

namespace {

/// Value of channel c (0 red .. 3 alpha) at (x, y): constant across the
/// runs of encodedPicRow, varying across its literal pixels.
uint8_t picValue(int32_t x, int32_t y, int c, bool inRun, int32_t runStart) {
  const int32_t at = inRun ? runStart : x;
  return uint8_t(at * 7 + y * 31 + c * 64 + 5);
}

/// One mixed run-length packet's share of row y over `channels` (in file
/// order): literals of 5 and then up to 128 pixels, between them runs of
/// 130 (the 16-bit count) and 40 in turn.
void encodedPicRow(Bytes &b, int32_t width, int32_t y, const std::vector<int> &channels) {
  auto values = [&](int32_t x, bool inRun, int32_t start) {
    for (int c : channels)
      b.u8(picValue(x, y, c, inRun, start));
  };
  int32_t x = 0;
  for (int32_t segment = 0; x < width; ++segment) {
    const bool run = segment % 2 == 1;
    const int32_t n = std::min(width - x, run ? (segment % 4 == 1 ? 130 : 40) : (segment == 0 ? 5 : 128));
    if (!run) {
      b.u8(uint32_t(n - 1));
      for (int32_t i = 0; i < n; ++i)
        values(x + i, false, 0);
    } else if (n > 128) {
      b.u8(128).be16(uint32_t(n));
      values(x, true, x);
    } else {
      b.u8(uint32_t(n + 127));
      values(x, true, x);
    }
    x += n;
  }
}

} // namespace

TEST(PicLoader, AgreesWithOiiotoolOnMixedRunLengthPackets) {
  ZN_REQUIRE_TOOL("oiiotool");
  struct Case {
    const char *name;
    std::vector<std::array<uint8_t, 4>> packets; ///< chained, size, type, mask
  };
  // Mixed run-length packets only: the installed oiiotool reads
  // uncompressed and pure run-length packets as 0 and stops on chained ones
  // (those are held by PacketEncodingsBuildThePixelWords).
  const Case cases[] = {
      {"mixed-rgba.pic", {{0, 8, 2, 0xF0}}},
      {"mixed-rgb.pic", {{0, 8, 2, 0xE0}}},
  };
  constexpr int32_t kWidth = 300, kHeight = 3;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Bytes b = picFile(kWidth, kHeight, {});
    // Ratio 1.0 and fields 3 (a full frame), which the loader skips.
    const uint8_t frame[6] = {0x3F, 0x80, 0, 0, 0, 3};
    std::copy(frame, frame + 6, b.data.begin() + 96);
    for (const auto &p : c.packets)
      b.raw({p[0], p[1], p[2], p[3]});
    for (int32_t y = 0; y < kHeight; ++y) {
      for (const auto &p : c.packets) {
        std::vector<int> channels;
        for (int ch = 0; ch < 4; ++ch)
          if (p[3] & (0x80 >> ch))
            channels.push_back(ch);
        encodedPicRow(b, kWidth, y, channels);
      }
    }
    const std::string path = save(c.name, b);
    MemoryImageSink sink;
    ASSERT_EQ(describe(LoadPICFile(path.c_str(), &sink, nullptr)), "ok");
    const std::string dump = capture("oiiotool --dumpdata '" + path + "'");
    const CLocaleScope cNumbers; // oiiotool prints its numbers with a "."
    int compared = 0;
    for (size_t at = dump.find("Pixel ("); at != std::string::npos; at = dump.find("Pixel (", at + 1)) {
      int x, y;
      float v[4] = {0, 0, 0, 1}; // a picture without alpha is opaque
      // "Pixel (x, y): 8-bit values (the same over 255)"
      ASSERT_EQ(std::sscanf(dump.c_str() + at, "Pixel (%d, %d):", &x, &y), 2);
      const size_t open = dump.find('(', dump.find(':', at));
      ASSERT_NE(open, std::string::npos);
      const int n = std::sscanf(dump.c_str() + open, "(%f %f %f %f", &v[0], &v[1], &v[2], &v[3]);
      ASSERT_GE(n, 3);
      for (int ch = 0; ch < 4; ++ch)
        ASSERT_NEAR(sink.pixel(x, y)[ch], v[ch], 1e-6) << x << "," << y << " channel " << ch;
      ++compared;
    }
    EXPECT_EQ(compared, kWidth * kHeight);
  }
}

TEST(PicLoader, RefusalsAndBrokenFiles) {
  struct Row {
    const char *name;
    Bytes bytes;
    int32_t code;
    bool discarded;
  };
  const Row rows[] = {
      {"magic.pic", Bytes().be32(0x5380F635).fill(100, 0), 3, false},
      {"pict.pic", Bytes().be32(0x5380F634).fill(84, 0).text("PICX").fill(20, 0), 3, false},
      {"size16.pic", picFile(1, 1, {{0, 16, 0, 0xE0}}), 5, false},
      {"type.pic", picFile(1, 1, {{0, 8, 0x10, 0xE0}}), 5, false},
      {"mask.pic", picFile(1, 1, {{0, 8, 0, 0xE1}}), 5, false},
      {"lowtype.pic", picFile(1, 1, {{0, 8, 3, 0x80}}).raw({1}), 5, true},
      {"run.pic", picFile(4, 1, {{0, 8, 1, 0x80}}).raw({5, 1}), 2, true},
      {"mixed.pic", picFile(4, 1, {{0, 8, 2, 0x80}}).raw({128, 0, 9, 1}), 2, true},
      {"eof.pic", picFile(4, 2, {{0, 8, 0, 0x80}}).raw({1, 2, 3, 4, 5}), 2, false},
      {"nopackets.pic", picFile(4, 2, {}), 2, false},
      {"cut-magic.pic", Bytes().raw({0x53, 0x80}), 2, false},
      {"cut-pict.pic", Bytes().be32(0x5380F634).fill(84, 0).text("PI"), 2, false},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    MemoryImageSink sink;
    EXPECT_EQ(LoadPICFile(save(row.name, row.bytes).c_str(), &sink, nullptr).getCode(), row.code);
    EXPECT_EQ(sink.discardCount(), row.discarded ? 1 : 0);
  }
  ImageInfo info;
  ASSERT_FALSE(LoadPICHeader(save("hdr.pic", picFile(640, 480, {{0, 8, 2, 0xF0}})).c_str(), &info));
  EXPECT_EQ(info.width, 640);
  EXPECT_EQ(info.height, 480);
  EXPECT_EQ(info.channels, 4);
}
