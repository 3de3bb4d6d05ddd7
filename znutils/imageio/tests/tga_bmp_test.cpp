// TGA and BMP loaders: crafted files for each layout, and files written by
// ImageMagick compared with netpbm's (TGA) or ImageMagick's (BMP) decoding.

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TestFiles.h"
#include "znutils/imageio/ImageLoaders.h"

using namespace ZnUtils;
using namespace ZnUtils::test;

namespace {

// Builds small TGA and BMP files byte by byte and checks the pixels, header fields or error codes
// that the loaders give for them. A crafted case starts from a header builder's Bytes, appends
// colour map and pixel data, goes to disk through save, and is loaded into a fresh
// MemoryImageSink, so write counts concern one file. Expected pixels are packed as alpha, red,
// green, blue from the top byte down, while the files store blue first. The comparison tests
// instead let ImageMagick write the file and set a second decoder's result against the loader's.
Bytes tgaHeader(uint8_t type, int w, int h, uint8_t depth, uint8_t descriptor, uint8_t mapType = 0,
                uint16_t first = 0, uint16_t mapLength = 0, uint8_t entrySize = 0) {
  Bytes b;
  // The first byte is the length of the image ID. At 0, whatever the caller appends, colour map
  // first and then pixels, starts right after these 18 bytes.
  b.u8(0).u8(mapType).u8(type).le16(first).le16(mapLength).u8(entrySize);
  // The two zero words are the image origin. A width of 0xFFFF goes out as FF FF, which
  // negative.tga below relies on.
  b.le16(0).le16(0).le16(uint32_t(w)).le16(uint32_t(h)).u8(depth).u8(descriptor);
  return b;
}

// Names are reused inside loops (order.tga four times), so load a file before saving the next one
// under the same name.
std::string save(const std::string &name, const Bytes &b) {
  const std::string path = scratchPath(name);
  writeFile(path, b.data);
  return path;
}

} // namespace

// Bit 0x20 makes the first stored row the top one, and bit 0x10 makes the first stored column the
// right one. With neither set, 10 20 is the bottom row and 30 40 the top, so the top left is 30.
TEST(TgaLoader, DescriptorBitsChooseRowAndColumnOrder) {
  // 2 x 2 grey pixels stored as 10, 20, 30, 40.
  struct Row {
    uint8_t descriptor;
    uint8_t topLeft, topRight, bottomLeft;
  };
  // Three corners are enough, since the fourth is the value left over. Descriptor 0x10 turns only
  // the columns: the top row reads 40 30 and the bottom row 20 10.
  const Row rows[] = {{0x00, 30, 40, 10}, {0x20, 10, 20, 30}, {0x10, 40, 30, 20}, {0x30, 20, 10, 40}};
  for (const Row &row : rows) {
    SCOPED_TRACE(int(row.descriptor));
    Bytes b = tgaHeader(3, 2, 2, 8, row.descriptor);
    b.raw({10, 20, 30, 40});
    MemoryImageSink sink;
    ASSERT_FALSE(LoadTGAFile(save("order.tga", b).c_str(), &sink, nullptr));
    // Multiplying by 0x010101 copies the grey byte into red, green and blue: 30 is 0x1E and gives
    // 0xFF1E1E1E. Grey of one byte has no alpha, hence the fixed FF.
    EXPECT_EQ(sink.packed(0, 0), 0xFF000000u | row.topLeft * 0x010101u);
    EXPECT_EQ(sink.packed(1, 0), 0xFF000000u | row.topRight * 0x010101u);
    EXPECT_EQ(sink.packed(0, 1), 0xFF000000u | row.bottomLeft * 0x010101u);
  }
}

TEST(TgaLoader, PixelDepthsAndColourMaps) {
  {
    Bytes b = tgaHeader(2, 2, 1, 32, 0x20);
    // At 32 bits the fourth byte counts as alpha even though the descriptor declares no attribute
    // bits, unlike the 16-bit case further down.
    b.raw({1, 2, 3, 4, 5, 6, 7, 8});
    MemoryImageSink sink;
    ImageInfo info;
    ASSERT_FALSE(LoadTGAFile(save("bgra.tga", b).c_str(), &sink, &info));
    EXPECT_EQ(sink.packed(0, 0), 0x04030201u);
    EXPECT_EQ(info.bitsPerPixel, 32);
    EXPECT_EQ(info.channels, 4);
  }
  {
    // Map of 3 entries starting at index 5; index 9 lies outside it.
    Bytes b = tgaHeader(1, 4, 1, 8, 0x20, 1, 5, 3, 24);
    // The entries are red, green and blue. The first index, 5, is subtracted from each pixel
    // value, so 5, 6 and 7 pick entries 0, 1 and 2, while 9 would be entry 4 of 3.
    b.raw({0, 0, 255, 0, 255, 0, 255, 0, 0}).raw({5, 6, 7, 9});
    MemoryImageSink sink;
    ImageInfo info;
    ASSERT_FALSE(LoadTGAFile(save("mapped.tga", b).c_str(), &sink, &info));
    EXPECT_EQ(sink.packed(0, 0), 0xFFFF0000u);
    EXPECT_EQ(sink.packed(1, 0), 0xFF00FF00u);
    EXPECT_EQ(sink.packed(2, 0), 0xFF0000FFu);
    // An index outside the map is no error: it gives transparent black, with alpha 0 as well.
    EXPECT_EQ(sink.packed(3, 0), 0u);
    // For a mapped image the depth reported is that of the map entries, not the 8 bits of an
    // index.
    EXPECT_EQ(info.bitsPerPixel, 24);
    EXPECT_EQ(info.channels, 3);
  }
  {
    // A true-colour image that carries a colour map does not index it.
    Bytes b = tgaHeader(2, 1, 1, 24, 0x20, 1, 0, 2, 24);
    // The map's two entries of 3 bytes have to be skipped. Pixels read straight after the header
    // would come out as 0xFF111111.
    b.fill(6, 0x11).raw({3, 2, 1});
    MemoryImageSink sink;
    ASSERT_FALSE(LoadTGAFile(save("truemap.tga", b).c_str(), &sink, nullptr));
    EXPECT_EQ(sink.packed(0, 0), 0xFF010203u);
  }
}

TEST(TgaLoader, FiveFiveFiveColourAndItsAttributeBit) {
  // Two-byte values hold 5-5-5 colour, blue in the lowest bits; the top bit
  // is alpha (set: opaque) only where the descriptor declares an attribute
  // bit, and 15-bit values have none. Pixels: 0x7FFF white, 0x7C00 red,
  // 0x83E0 green with the top bit set, 0x0011 a dark blue (17 -> 0x8C).
  const std::string pixels("\xFF\x7F\x00\x7C\xE0\x83\x11\x00", 8);
  struct Row {
    const char *name;
    Bytes bytes;
    uint32_t expected[4];
  };
  const uint32_t opaque[4] = {0xFFFFFFFFu, 0xFFFF0000u, 0xFF00FF00u, 0xFF00008Cu};
  // Green alone has its top bit set. The other three keep their colour under alpha 0 instead of
  // being cleared to 0.
  const uint32_t withAlpha[4] = {0x00FFFFFFu, 0x00FF0000u, 0xFF00FF00u, 0x0000008Cu};
  // Colour-mapped: the same four values as map entries, indexed 0 to 3.
  auto mapped = [&](uint8_t entrySize, uint8_t descriptor) {
    // Entries of 15 bits take two bytes just like those of 16, so the map fills exactly the 8
    // bytes of pixels and the four indexes follow it.
    Bytes b = tgaHeader(1, 4, 1, 8, descriptor, 1, 0, 4, entrySize);
    b.raw(pixels).raw({0, 1, 2, 3});
    return b;
  };
  std::vector<Row> rows;
  rows.push_back({"16.tga", tgaHeader(2, 4, 1, 16, 0x20).raw(pixels), {}});
  rows.push_back({"16-attribute.tga", tgaHeader(2, 4, 1, 16, 0x21).raw(pixels), {}});
  // Depth 15 stays opaque although the descriptor declares an attribute bit, and although green
  // has its top bit set.
  rows.push_back({"15.tga", tgaHeader(2, 4, 1, 15, 0x21).raw(pixels), {}});
  // Type 10 is run-length encoded true colour. The packet byte 3 announces 3 + 1 = 4 literal
  // pixels.
  rows.push_back({"16-rle.tga", tgaHeader(10, 4, 1, 16, 0x20).u8(3).raw(pixels), {}});
  rows.push_back({"map15.tga", mapped(15, 0x20), {}});
  rows.push_back({"map16.tga", mapped(16, 0x20), {}});
  rows.push_back({"map16-attribute.tga", mapped(16, 0x21), {}});
  for (Row &row : rows) {
    // The name decides which colours are expected: a row gets alpha only if its name contains
    // 16-attribute, so name new rows with that in mind.
    const bool alpha = std::string(row.name).find("16-attribute") != std::string::npos;
    std::copy(alpha ? withAlpha : opaque, (alpha ? withAlpha : opaque) + 4, row.expected);
  }
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    MemoryImageSink sink;
    ASSERT_EQ(describe(LoadTGAFile(save(row.name, row.bytes).c_str(), &sink, nullptr)), "ok");
    for (int x = 0; x < 4; ++x)
      EXPECT_EQ(sink.packed(x, 0), row.expected[x]) << x;
  }
}

TEST(TgaLoader, SixteenBitGreyIsGreyThenAlpha) {
  // Grey images of two bytes a pixel store the grey byte, then the alpha
  // byte (descriptor: 8 attribute bits), plain and run-length encoded.
  const std::string pixels("\x80\xFF\x20\x40\xFF\x00", 6);
  // The second pixel, 0x20 then 0x40, is grey 0x20 under alpha 0x40. Read as 5-5-5 colour, the
  // same two bytes would give three unequal channels.
  const uint32_t expected[3] = {0xFF808080u, 0x40202020u, 0x00FFFFFFu};
  std::vector<std::pair<const char *, Bytes>> files;
  files.emplace_back("grey16.tga", tgaHeader(3, 3, 1, 16, 0x28).raw(pixels));
  files.emplace_back("grey16-rle.tga", tgaHeader(11, 3, 1, 16, 0x28).u8(2).raw(pixels));
  for (auto &[name, bytes] : files) {
    SCOPED_TRACE(name);
    MemoryImageSink sink;
    ASSERT_EQ(describe(LoadTGAFile(save(name, bytes).c_str(), &sink, nullptr)), "ok");
    for (int x = 0; x < 3; ++x)
      EXPECT_EQ(sink.packed(x, 0), expected[x]) << x;
  }
}

TEST(TgaLoader, RunLengthPacketsEndAtTheLastPixel) {
  Bytes b = tgaHeader(11, 3, 2, 8, 0x20);
  // The low seven bits hold the count less one, and the top bit marks a repeated value. The run
  // fills the three pixels of row 0 and goes on into row 1, so packets may cross rows.
  b.raw({0x80 + 3, 50});     // run of 4
  b.raw({0x00 + 1, 1, 2});   // the 2 literals left
  MemoryImageSink sink;
  ASSERT_EQ(describe(LoadTGAFile(save("rle.tga", b).c_str(), &sink, nullptr)), "ok");
  EXPECT_EQ(sink.packed(2, 0) & 0xFF, 50u);
  EXPECT_EQ(sink.packed(0, 1) & 0xFF, 50u);
  EXPECT_EQ(sink.packed(1, 1) & 0xFF, 1u);
  EXPECT_EQ(sink.packed(2, 1) & 0xFF, 2u);
  // Six writes for six pixels: none is skipped or written twice.
  EXPECT_EQ(sink.packedWrites(), 6);
  // A packet running past the image stops at its last pixel, run or literal.
  for (uint8_t last : {uint8_t(0x00 + 3), uint8_t(0x80 + 2)}) {
    SCOPED_TRACE(int(last));
    Bytes past = tgaHeader(11, 3, 2, 8, 0x20);
    // Two pixels are left after the run. The literal packet offers 1 2 3 4 and only 1 and 2 are
    // used; the run packet would repeat 1 three times and does so twice.
    past.raw({0x80 + 3, 50}).raw({last, 1, 2, 3, 4});
    MemoryImageSink sink2;
    ASSERT_EQ(describe(LoadTGAFile(save("past.tga", past).c_str(), &sink2, nullptr)), "ok");
    EXPECT_EQ(sink2.packedWrites(), 6);
    EXPECT_EQ(sink2.packed(1, 1) & 0xFF, 1u);
    EXPECT_EQ(sink2.packed(2, 1) & 0xFF, last >= 0x80 ? 1u : 2u);
  }
  // One run of 5 over a 3 x 1 true-colour image.
  Bytes run5 = tgaHeader(10, 3, 1, 24, 0x20);
  // 0x84 is a run of 5 where 3 pixels exist. Its value is blue 9, green 8, red 7.
  run5.raw({0x84, 9, 8, 7});
  MemoryImageSink sink3;
  ASSERT_EQ(describe(LoadTGAFile(save("run5.tga", run5).c_str(), &sink3, nullptr)), "ok");
  for (int x = 0; x < 3; ++x)
    EXPECT_EQ(sink3.packed(x, 0), 0xFF070809u) << x;
}

TEST(TgaLoader, BrokenFilesGiveTheDocumentedCodes) {
  struct Row {
    const char *name;
    Bytes bytes;
    int32_t code;
  };
  Bytes rleShort = tgaHeader(10, 4, 4, 24, 0);
  // The second packet needs 6 x 3 = 18 bytes and finds 3.
  rleShort.raw({0x83, 1, 2, 3, 0x05, 1, 2, 3}); // a run of 4, then 6 literals cut short
  // Code 3 stands for a header that is refused, code 2 for data that ends too early. A width of
  // 0xFFFF is -1 as a signed 16-bit number. In huge.tga each packet takes 5 bytes and repeats a
  // pixel 128 times, so 100 bytes give 2560 of 900 million pixels.
  const Row rows[] = {
      {"head.tga", Bytes().raw({0, 0, 2, 0, 0}), 3},
      {"type.tga", tgaHeader(4, 2, 2, 8, 0).fill(4, 0), 3},
      {"raw-short.tga", tgaHeader(2, 100, 100, 24, 0).fill(30, 0), 2},
      {"rle-short.tga", rleShort, 2},
      {"negative.tga", tgaHeader(2, 0xFFFF, 2, 24, 0), 3},
      {"huge.tga", tgaHeader(10, 30000, 30000, 32, 0).fill(100, 0xFF), 2},
      {"big-rle.tga", tgaHeader(10, 8000, 8000, 32, 0).fill(100, 0xFF), 2},
      {"depth0.tga", tgaHeader(2, 2, 2, 0, 0).fill(16, 0), 3},
      {"depth7.tga", tgaHeader(2, 2, 2, 7, 0).fill(16, 0), 3},
      {"depth64.tga", tgaHeader(2, 2, 2, 64, 0).fill(32, 0), 3},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    MemoryImageSink sink;
    EXPECT_EQ(LoadTGAFile(save(row.name, row.bytes).c_str(), &sink, nullptr).getCode(), row.code);
  }
  ImageInfo info;
  EXPECT_EQ(LoadTGAHeader(save("h.tga", Bytes().raw({0, 1})).c_str(), &info).getCode(), 3);
  // This file ends after its 18 header bytes: the header reader needs no pixel data.
  ASSERT_FALSE(LoadTGAHeader(save("h2.tga", tgaHeader(9, 7, 5, 8, 0)).c_str(), &info));
  EXPECT_EQ(info.width, 7);
  EXPECT_EQ(info.height, 5);
  EXPECT_EQ(info.bitsPerPixel, 8);
  // The header reader looks neither at the image type nor at the depth.
  ASSERT_FALSE(LoadTGAHeader(save("h4.tga", tgaHeader(4, 3, 6, 24, 0)).c_str(), &info));
  EXPECT_EQ(info.width, 3);
  EXPECT_EQ(info.height, 6);
  EXPECT_EQ(info.channels, 3);
  ASSERT_FALSE(LoadTGAHeader(save("h12.tga", tgaHeader(2, 4, 2, 12, 0)).c_str(), &info));
  EXPECT_EQ(info.bitsPerPixel, 12);
  EXPECT_EQ(info.channels, 1);
}

TEST(TgaLoader, AgreesWithNetpbmOnImageMagickFiles) {
  ZN_REQUIRE_TOOL("convert");
  ZN_REQUIRE_TOOL("tgatoppm");
  for (const char *options : {"-compress none", "-compress RLE", "-colorspace gray -compress RLE"}) {
    SCOPED_TRACE(options);
    const std::string path = scratchPath("magick.tga"), ppm = scratchPath("magick.ppm");
    ASSERT_TRUE(run("convert -size 13x7 plasma:fractal -seed 2 " + std::string(options) + " '" + path + "'"));
    ASSERT_TRUE(run("tgatoppm '" + path + "' > '" + ppm + "' 2>/dev/null"));
    int32_t w, h, channels;
    // Both decoders read the same file, so the picture itself may be anything. The channel count
    // comes from the reference and limits what is compared.
    std::vector<uint8_t> reference = readPnm(ppm, w, h, channels);
    MemoryImageSink sink;
    ASSERT_FALSE(LoadTGAFile(path.c_str(), &sink, nullptr));
    // The tolerance covers float rounding only, as one 8-bit step is already about 0.0039.
    EXPECT_LE(maxDifference(sink, reference, channels), 1e-6);
  }
}

namespace {

// A colors of 0 stands for a full palette of 2^bits entries, and a negative height for rows stored
// from the top. The caller appends the palette and then the pixels, in the sizes announced here;
// headerSize must be at least 40.
Bytes bmpHeaders(int32_t width, int32_t height, uint16_t bits, uint32_t colors, uint32_t compression = 0,
                 uint32_t headerSize = 40) {
  const uint32_t paletteBytes = bits <= 8 ? (colors ? colors : 1u << bits) * 4 : 0;
  // One bit with 2 colours gives 14 + 40 + 8 = 62. Above 8 bits there is no palette and the pixels
  // follow the headers directly.
  const uint32_t offset = 14 + headerSize + paletteBytes;
  Bytes b;
  b.text("BM").le32(0).le32(0).le32(offset);
  b.le32(headerSize).le32(uint32_t(width)).le32(uint32_t(height)).le16(1).le16(bits);
  b.le32(compression).le32(0).le32(0).le32(0).le32(colors).le32(0);
  // With this filler, a palette wrongly read from byte 54 of a larger header would show up as
  // 0xFFEEEEEE.
  b.fill(headerSize - 40, 0xEE);
  return b;
}

} // namespace

TEST(BmpLoader, PalettedDepthsAndRowOrder) {
  {
    // 1 bit, width 1: rows of 4 bytes, the pixel in the top bit.
    Bytes b = bmpHeaders(1, 2, 1, 2);
    b.raw({0, 0, 0, 0, 255, 255, 255, 0}).raw({0x80, 0, 0, 0}).raw({0x00, 0, 0, 0});
    MemoryImageSink sink;
    ImageInfo info;
    ASSERT_EQ(describe(LoadBMPFile(save("one.bmp", b).c_str(), &sink, &info)), "ok");
    EXPECT_EQ(sink.packed(0, 1), 0xFFFFFFFFu); // first stored row is the bottom
    EXPECT_EQ(sink.packed(0, 0), 0xFF000000u);
    EXPECT_EQ(info.bitsPerPixel, 1);
    EXPECT_EQ(info.reserved, 0);
  }
  {
    // 4 bits, top-down; the reserved fourth byte of an entry is not alpha.
    Bytes b = bmpHeaders(3, -1, 4, 3);
    // The high half of a byte comes first, so 0x12 0x00 holds the indexes 1, 2, 0. Index 0 leads
    // to the entry whose fourth byte is 0x40, and its pixel is still opaque.
    b.raw({1, 2, 3, 0x40, 4, 5, 6, 0, 7, 8, 9, 0}).raw({0x12, 0x00, 0, 0});
    MemoryImageSink sink;
    ASSERT_FALSE(LoadBMPFile(save("four.bmp", b).c_str(), &sink, nullptr));
    EXPECT_EQ(sink.packed(0, 0), 0xFF060504u);
    EXPECT_EQ(sink.packed(1, 0), 0xFF090807u);
    EXPECT_EQ(sink.packed(2, 0), 0xFF030201u);
  }
  {
    // A larger information header: the palette follows it.
    Bytes b = bmpHeaders(2, 1, 8, 2, 0, 124);
    // The palette starts at 14 + 124 = 138. Pixel 0 has index 1, whose bytes 40 50 60 are blue,
    // green, red and give 0xFF3C3228.
    b.raw({10, 20, 30, 0, 40, 50, 60, 0}).raw({1, 0, 0, 0});
    MemoryImageSink sink;
    ASSERT_FALSE(LoadBMPFile(save("v5.bmp", b).c_str(), &sink, nullptr));
    EXPECT_EQ(sink.packed(0, 0), 0xFF3C3228u);
    EXPECT_EQ(sink.packed(1, 0), 0xFF1E140Au);
  }
}

TEST(BmpLoader, ThirtyTwoBitsWithTheFourthByteZeroThroughoutLoadOpaque) {
  // 2 x 2, bottom-up: the fourth byte is alpha unless it is 0 in every
  // pixel; one non-zero byte, in the last row stored, keeps them all.
  struct Row {
    const char *name;
    uint8_t lastAlpha;
    uint32_t topLeft, bottomRight;
  };
  const Row rows[] = {{"zero-alpha.bmp", 0, 0xFF070809u, 0xFF040506u},
                      {"some-alpha.bmp", 0x80, 0x80070809u, 0x00040506u}};
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    Bytes b = bmpHeaders(2, 2, 32, 0);
    // The first four pixel bytes belong to the bottom left and row.lastAlpha to the top left, so
    // the choice between opaque and alpha is open until the last row is read.
    b.raw({3, 2, 1, 0, 6, 5, 4, 0}).raw({9, 8, 7, row.lastAlpha, 12, 11, 10, 0});
    MemoryImageSink sink;
    ASSERT_EQ(describe(LoadBMPFile(save(row.name, b).c_str(), &sink, nullptr)), "ok");
    EXPECT_EQ(sink.packed(0, 0), row.topLeft);
    EXPECT_EQ(sink.packed(1, 1), row.bottomRight);
  }
}

TEST(BmpLoader, RefusalsAndBrokenFiles) {
  struct Row {
    const char *name;
    Bytes bytes;
    int32_t fileCode, headerCode;
  };
  // The two readers judge differently. Palette files load whole, yet the header reader answers 5
  // for them. In rows.bmp the header is sound, but 10 of 30000 pixel bytes exist, so only the full
  // load fails. In colors.bmp 300 colours exceed the 256 that 8 bits can index.
  const Row rows[] = {
      {"rle.bmp", bmpHeaders(2, 2, 8, 0, 1), 5, 5},
      {"16.bmp", bmpHeaders(2, 2, 16, 0), 5, 5},
      {"8.bmp", bmpHeaders(1, 1, 8, 1).raw({1, 2, 3, 0, 0, 0, 0, 0}), 0, 5},
      {"4.bmp", bmpHeaders(1, 1, 4, 1).raw({1, 2, 3, 0, 0, 0, 0, 0}), 0, 5},
      {"1.bmp", bmpHeaders(1, 1, 1, 1).raw({1, 2, 3, 0, 0, 0, 0, 0}), 0, 5},
      {"32.bmp", bmpHeaders(1, 1, 32, 0).raw({1, 2, 3, 4}), 0, 0},
      {"magic.bmp", Bytes().text("XX").fill(60, 0), 3, 3},
      {"short.bmp", Bytes().text("BM").fill(20, 0), 2, 2},
      {"rows.bmp", bmpHeaders(100, 100, 24, 0).fill(10, 0), 2, 0},
      {"colors.bmp", bmpHeaders(2, 2, 8, 300), 3, 5},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    const std::string path = save(row.name, row.bytes);
    MemoryImageSink sink;
    ImageInfo info;
    EXPECT_EQ(LoadBMPFile(path.c_str(), &sink, nullptr).getCode(), row.fileCode);
    EXPECT_EQ(LoadBMPHeader(path.c_str(), &info).getCode(), row.headerCode);
  }
}

TEST(BmpLoader, AgreesWithImageMagick) {
  ZN_REQUIRE_TOOL("convert");
  for (const char *options : {"-type truecolor", "-type palette -colors 16", "-type palette -colors 200 -compress none",
                              "-type bilevel"}) {
    SCOPED_TRACE(options);
    const std::string path = scratchPath("magick.bmp");
    ASSERT_TRUE(run("convert -size 13x7 plasma:fractal -seed 4 -alpha off " + std::string(options) + " BMP3:'" +
                    path + "'"));
    MemoryImageSink sink;
    ImageInfo info;
    ASSERT_EQ(describe(LoadBMPFile(path.c_str(), &sink, &info)), "ok");
    int32_t w, h;
    std::vector<uint8_t> reference = magickRgba8(path, w, h);
    // Palette images load opaque, alpha 1, as the reference decodes them.
    if (info.bitsPerPixel <= 8) {
      for (size_t i = 3; i < reference.size(); i += 4) {
        EXPECT_EQ(reference[i], 255u);
      }
    }
    // Four channels are compared, so alpha has to agree for the true-colour file too.
    EXPECT_LE(maxDifference(sink, reference, 4), 1e-6);
  }
}
