// PNG loader against files written by ImageMagick and its decoding of them.

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "TestFiles.h"
#include "znutils/core/PMemoryStream.h"
#include "znutils/imageio/ImageLoaders.h"

using namespace ZnUtils;
using namespace ZnUtils::test;

namespace {

/// Bytes in memory behind a stream that cannot tell its size.
class UnsizedStream final : public PStream {
public:
  // Reads, writes and seeks go to the wrapped memory stream, so a loader sees ordinary stream
  // behaviour apart from the size.
  explicit UnsizedStream(const Bytes &bytes) : bytes_(bytes.data.data(), bytes.data.size()) {}
  ErrorCode Open() override { return bytes_.Open(); }
  ErrorCode Close() override { return bytes_.Close(); }
  // The data is already in memory, so there is nothing to flush; the empty ErrorCode means
  // success.
  ErrorCode Flush() override { return {}; }
  ErrorCode Write(const void *data, int32_t size, int32_t *written) override { return bytes_.Write(data, size, written); }
  ErrorCode WriteString(const char *text) override { return bytes_.WriteString(text); }
  ErrorCode Read(void *data, int32_t size, int32_t *read) override { return bytes_.Read(data, size, read); }
  ErrorCode Seek(int64_t position) override { return bytes_.Seek(position); }
  ErrorCode SeekOff(int64_t offset) override { return bytes_.SeekOff(offset); }
  ErrorCode SeekEnd(int64_t offset) override { return bytes_.SeekEnd(offset); }
  // Answering -1 here takes away the loader's means of checking a chunk's length against the end
  // of the data.
  int64_t getSize() override { return -1; }
  int64_t getPosition() override { return bytes_.getPosition(); }
  int isEof() override { return bytes_.isEof(); }
  int isOpen() override { return bytes_.isOpen(); }

private:
  PMemoryStream bytes_;
};

} // namespace


TEST(PngLoader, DecodesLikeImageMagickForEveryColourTypeAndDepth) {
  ZN_REQUIRE_TOOL("convert");
  struct Row {
    const char *name, *options;
    // These are the values after expansion, not those in the file: 2-bit grey counts as 8 bits,
    // and palette images as three or four 8-bit channels.
    int32_t channels, bits, bytesPerPixel;
    // Set for 16-bit samples, which reach the sink as floats; the other rows arrive as packed
    // pixels.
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
    // Despite its name this is the position of the last space. A format prefix such as PNG24: must
    // touch the output path, so it is split from the options and put in front of the path below.
    // For "PNG64:" there is no space: npos + 1 wraps to 0, the whole text becomes the prefix and
    // the options end up empty.
    const size_t colon = options.rfind(' ');
    std::string prefix = options.back() == ':' ? options.substr(colon + 1) : "";
    if (!prefix.empty())
      options.erase(colon + 1);
    const std::string path = scratchPath(row.name);
    // The transparent pixel at 0,0 gives the alpha formats something to store, and the coloured
    // point at 3,2 would show a shifted or mirrored image. At 2 bits a row of 7 pixels takes 14
    // bits, so its last byte is partly filled.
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
    // 7 x 5 = 35 pixels, each written once through the expected kind of write.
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
  // 50.0008% of 65535 is 32768.02, stored as 32768.
  ASSERT_TRUE(run("convert -size 2x1 xc:'rgb(100%,50.0008%,0%)' -alpha off PNG48:'" + path + "'"));
  MemoryImageSink sink;
  ASSERT_FALSE(LoadPNGFile(path.c_str(), &sink, nullptr));
  EXPECT_EQ(sink.pixel(1, 0)[0], 1.0f);
  // The margin tells the divisors apart: 32768 / 65535 is 0.5000076, while dividing by 65536 would
  // give 0.5, some 76 times the margin away.
  EXPECT_NEAR(sink.pixel(1, 0)[1], 32768.0f / 65535.0f, 1e-7);
  EXPECT_EQ(sink.pixel(1, 0)[2], 0.0f);
  EXPECT_EQ(sink.pixel(1, 0)[3], 1.0f);
}

TEST(PngLoader, HeaderReaderReportsWhatLoadingGives) {
  ZN_REQUIRE_TOOL("convert");
  const std::string grey = scratchPath("hdr-grey1.png"), palette = scratchPath("hdr-pal.png");
  // Nine 1-bit pixels need two bytes per row, the second nearly empty; the reader must still
  // report the expanded 8-bit layout.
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
    // Both readers are held to each other here, so a change to the expansion in one has to be made
    // in the other.
    EXPECT_EQ(header.bitsPerPixel, loaded.bitsPerPixel);
    EXPECT_EQ(header.channels, loaded.channels);
    EXPECT_EQ(header.bytesPerPixel, loaded.bytesPerPixel);
  }
}

TEST(PngLoader, HeaderLayoutIsLoadingsForEveryColourTypeAndTransparency) {
  // The header reader works the expanded layout out from the chunks before
  // the image data; loading takes it from libpng's transforms.
  const std::string palette = pngChunk("PLTE", std::string("\xff\0\0\0\0\xff", 6));
  struct Case {
    const char *name;
    uint8_t bits, colorType;
    // Ready-made chunks to go in before the image data. The palette comes ahead of its tRNS chunk,
    // the order PNG demands.
    std::string chunks;
    // A tRNS chunk adds an alpha channel: 16-bit RGB becomes 4 channels of 16 bits, 64 in all.
    // Samples of fewer than 8 bits are widened to 8.
    int32_t channels, bitsPerPixel;
  };
  const Case cases[] = {
      {"grey1", 1, 0, "", 1, 8},
      {"grey8-trns", 8, 0, pngChunk("tRNS", std::string("\0\x10", 2)), 2, 16},
      {"grey16-trns", 16, 0, pngChunk("tRNS", std::string("\0\x10", 2)), 2, 32},
      {"rgb8", 8, 2, "", 3, 24},
      {"rgb16-trns", 16, 2, pngChunk("tRNS", std::string(6, '\0')), 4, 64},
      {"palette4", 4, 3, palette, 3, 24},
      {"palette8-trns", 8, 3, palette + pngChunk("tRNS", std::string(1, '\0')), 4, 32},
      {"greyalpha8", 8, 4, "", 2, 16},
      {"rgba16", 16, 6, "", 4, 64},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Samples per pixel as stored: 3 for RGB, 2 for grey with alpha, 4 for RGBA, and 1 for grey or
    // a palette index.
    const int samples = c.colorType == 2 ? 3 : c.colorType == 4 ? 2 : c.colorType == 6 ? 4 : 1;
    // One filter byte, then the pixel bits rounded up to whole bytes. Three 4-bit indices give 1 +
    // (12 + 7) / 8 = 3 bytes, three 16-bit RGB pixels 1 + (144 + 7) / 8 = 19. Zeros mean no filter
    // and, for palettes, index 0, which exists.
    const std::string row(1 + (3 * c.bits * samples + 7) / 8, '\0');
    const Bytes png = pngFile(3, 2, c.bits, c.colorType, zlibBytes(row + row), 0, true, c.chunks);
    const std::string path = scratchPath(std::string(c.name) + ".png");
    writeFile(path, png.data);
    ImageInfo header, loaded;
    MemoryImageSink sink;
    ASSERT_EQ(describe(LoadPNGHeader(path.c_str(), &header)), "ok");
    ASSERT_EQ(describe(LoadPNGFile(path.c_str(), &sink, &loaded)), "ok");
    EXPECT_EQ(header.channels, c.channels);
    EXPECT_EQ(header.bitsPerPixel, c.bitsPerPixel);
    EXPECT_EQ(header.bytesPerPixel, c.bitsPerPixel / 8);
    EXPECT_EQ(loaded.channels, header.channels);
    EXPECT_EQ(loaded.bitsPerPixel, header.bitsPerPixel);
    EXPECT_EQ(loaded.bytesPerPixel, header.bytesPerPixel);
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
  // Only the presence of a text is checked, which leaves libpng free to word it.
  EXPECT_GT(std::strlen(cut.head()->message), 0u);
  // Five bytes do not even complete the 8-byte signature, so the file counts as not being a PNG
  // and gets code 3 rather than libpng's 6.
  EXPECT_EQ(describe(LoadPNGFile(truncatedCopy(path, 5, "sig.png").c_str(), &sink, nullptr)),
            "3|3: error in file format");
  ImageInfo info;
  // Twenty bytes are the signature, the chunk's length and type, and the width; the height is
  // missing.
  EXPECT_EQ(LoadPNGHeader(truncatedCopy(path, 20, "ihdr.png").c_str(), &info).getCode(), 6);
  // A corrupted byte in the header chunk fails its checksum.
  std::vector<uint8_t> bytes = readFile(path);
  // Offset 20 is the high byte of the height, behind 8 + 4 + 4 + 4 bytes. The stored checksum
  // stays as it was and no longer fits.
  bytes[20] ^= 0x40;
  writeFile(scratchPath("crc.png"), bytes);
  EXPECT_EQ(LoadPNGFile(scratchPath("crc.png").c_str(), &sink, nullptr).getCode(), 6);
}

TEST(PngLoader, SinkWithoutStorageStopsWithError4) {
  ZN_REQUIRE_TOOL("convert");
  const std::string path = scratchPath("small.png");
  ASSERT_TRUE(run("convert -size 4x4 xc:red '" + path + "'"));
  MemoryImageSink sink(8);
  // The limit of 8 cannot hold 4 x 4 pixels. Unlike the JPEG loader, this one gives a message with
  // code 4.
  EXPECT_EQ(describe(LoadPNGFile(path.c_str(), &sink, nullptr)), "4|4: cannot allocate memory");
  EXPECT_EQ(sink.packedWrites() + sink.floatWrites(), 0);
}

TEST(PngLoader, HugeDeclaredSizeIsRefusedBeforeTheSinkIsSized) {
  // Signature and an IHDR claiming 2^20 + 1 pixels per side.
  const std::string path = scratchPath("huge.png");
  Bytes png;
  png.raw({0x89, 'P', 'N', 'G', 13, 10, 26, 10}).be32(13).text("IHDR");
  // The shift binds before the or, so each side is 1048576 + 1. The five bytes after them stand
  // for 8 bits, RGB, and the default compression, filter and interlace methods.
  png.be32(1 << 20 | 1).be32(1 << 20 | 1).raw({8, 2, 0, 0, 0}).be32(0);
  writeFile(path, png.data);
  MemoryImageSink sink;
  ErrorCode error = LoadPNGFile(path.c_str(), &sink, nullptr);
  EXPECT_EQ(error.getCode(), 6) << describe(error);
  // The refusal has to come before the sink is asked for storage, since the declared size is far
  // beyond what the file could fill.
  EXPECT_EQ(sink.setSizeCalls(), 0);
}

TEST(PngLoader, ChunkClaimingMoreThanTheFileFailsAtOnce) {
  // Found by fuzzing: an ancillary chunk of 628 MB in a 100-byte file made
  // libpng buffer and clear the claimed size before failing.
  Bytes png;
  png.raw({0x89, 'P', 'N', 'G', 13, 10, 26, 10}).be32(13).text("IHDR");
  png.be32(5).be32(3).raw({16, 2, 0, 0, 0}).be32(0x84C48EEC);
  // The claimed length is 628,376,920 bytes, with four bytes of data behind it. The lower-case
  // first letter of the type marks the chunk as ancillary, one a decoder may skip.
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
  // The image data is just the two-byte zlib header, enough to make the chunk that follows one
  // behind the image data.
  png.be32(2).text("IDAT").raw({0x78, 0x01}).be32(0);
  png.be32(0x25744558).text("tEXt").raw({'0', 0x60, '0', 0x82});
  const std::string path = scratchPath("longchunkafterdata.png");
  writeFile(path, png.data);
  MemoryImageSink sink;
  ImageInfo info;
  // The same text as for a chunk ahead of the image data: the bound on chunk lengths holds on both
  // sides of it.
  EXPECT_EQ(describe(LoadPNGFile(path.c_str(), &sink, &info)), "6|6: chunk data runs past the end of the file");
}

TEST(PngLoader, StreamOfUnknownSizeKeepsLibpngsLimitOfAMillionPerSide) {
  // Without the stream's size no data bound applies: libpng's own limits
  // keep its row buffers small.
  struct Case {
    uint32_t width, height;
    // The start of the expected text, not the whole of it.
    std::string error;
  };
  const Case cases[] = {
      {1000000, 1, "6|6: Not enough image data"},
      {1000001, 1, "6|6: Invalid IHDR data"}, // libpng warns of the limit
      {1, 1000000, "6|6: Not enough image data"},
      {1, 1000001, "6|6: Invalid IHDR data"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    // Two bytes are one complete row of a 1-pixel-wide grey image: filter and sample. The accepted
    // sizes need far more, 1,000,001 bytes for the wide one and 2,000,000 for the tall one, so
    // they fail later, for want of data.
    const Bytes png = pngFile(c.width, c.height, 8, 0, zlibBytes(std::string(2, '\0')));
    UnsizedStream stream(png);
    MemoryImageSink sink;
    const std::string result = describe(LoadPNGStream(stream, &sink, nullptr));
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    EXPECT_EQ(result.rfind(c.error, 0), 0u) << result;
    // A size within the limit gets as far as sizing the sink once before the data runs out; a
    // refused header never reaches it.
    EXPECT_EQ(sink.setSizeCalls(), c.error.find("IHDR") == std::string::npos ? 1 : 0);
  }
}
