// Hostile files that announce huge images: each loads in a child process
// whose peak memory must stay small, and fails with the loader's error.
// Also: real panorama sizes pass the size checks, and a sink that runs out
// of storage ends the load with error 4.

#include <string>

#include <OpenEXR/ImfCompression.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include "TestFiles.h"
#include "znutils/core/CLocale.h"
#include "znutils/core/PMemoryStream.h"
#include "znutils/imageio/ImageFormatDesc.h"
#include "znutils/imageio/ImageLoaders.h"
#include "znutils/imageio/detail/LoaderSupport.h"
#include "znutils/testing/MeasuredChild.h"

using namespace ZnUtils;
using namespace ZnUtils::test;

namespace {

constexpr int64_t kPeakLimitKiB = 256 * 1024;

/// A grey 8-bit TIFF: strips of `rowsPerStrip` rows (0: one strip) that all
/// claim `byteCount` bytes of the `stored` ones after the directory; two
/// samples per pixel take the loader's RGBA path.
Bytes tiffFile(uint32_t width, uint32_t height, uint16_t compression, uint32_t byteCount, size_t stored,
               uint16_t samples = 1, uint32_t rowsPerStrip = 0) {
  const uint32_t rows = rowsPerStrip ? rowsPerStrip : height;
  const uint32_t strips = (height + rows - 1) / rows;
  const uint32_t data = 8 + 2 + 9 * 12 + 4;
  const uint32_t arrays = data + uint32_t(stored);
  Bytes tiff;
  tiff.text("II").le16(42).le32(8).le16(9);
  auto entry = [&](uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
    tiff.le16(tag).le16(type).le32(count);
    type == 3 ? tiff.le16(value).le16(0) : tiff.le32(value);
  };
  entry(256, 4, 1, width);
  entry(257, 4, 1, height);
  entry(258, 3, 1, 8);
  entry(259, 3, 1, compression);
  entry(262, 3, 1, 1);
  entry(273, 4, strips, strips == 1 ? data : arrays);
  entry(277, 3, 1, samples);
  entry(278, 4, 1, rows);
  entry(279, 4, strips, strips == 1 ? byteCount : arrays + 4 * strips);
  tiff.le32(0).fill(stored, 0x55);
  if (strips > 1) {
    for (uint32_t i = 0; i < strips; ++i)
      tiff.le32(data);
    for (uint32_t i = 0; i < strips; ++i)
      tiff.le32(byteCount);
  }
  return tiff;
}

/// A run-length SGI image of one channel whose offset table stops after
/// 1000 of its rows.
Bytes cutTableSgi(uint16_t size) {
  Bytes b;
  b.be16(474).u8(1).u8(1).be16(2).be16(size).be16(size).be16(1);
  b.fill(512 - b.data.size(), 0);
  for (int r = 0; r < 1000; ++r)
    b.be32(512 + 8u * size);
  return b;
}

/// A Softimage PIC header of one mixed run-length red packet, then rows of
/// one 16-bit-counted run each.
Bytes picFile(uint16_t width, uint16_t height, int rows) {
  Bytes b;
  b.be32(0x5380F634).be32(0).fill(80, 0).text("PICT").be16(width).be16(height).be32(0).be16(0).be16(0);
  b.raw({0, 8, 2, 0x80});
  for (int r = 0; r < rows; ++r)
    b.raw({128, uint8_t(width >> 8), uint8_t(width), 0x40});
  return b;
}

/// An OpenEXR header of one attribute of `type` that claims `size` bytes,
/// followed by 16 bytes.
Bytes exrFile(const char *attribute, const char *type, uint32_t size) {
  Bytes b;
  b.raw({0x76, 0x2F, 0x31, 0x01}).le32(2).text(attribute).u8(0).text(type).u8(0).le32(size);
  return b.fill(16, 'x');
}

/// One channel whose list lacks its closing empty name, the header's end,
/// then an attribute claiming 1.9 GB where the offset table would be.
Bytes exrOpenChannelList() {
  Bytes b;
  b.raw({0x76, 0x2F, 0x31, 0x01}).le32(2).text("channels").u8(0).text("chlist").u8(0).le32(18);
  b.text("R").u8(0).le32(1).u8(0).u8(0).u8(0).u8(0).le32(1).le32(1);
  b.u8(0).text("x").u8(0).text("string").u8(0).le32(1949245551u);
  return b.fill(16, 'x');
}

/// An OpenEXR file of one part: `channels` float channels (Y; B, G, R) on a
/// width x height window, `compression`, tiles of tileX x tileY unless 0,
/// then `trailing` bytes where the offsets and chunks would be.
Bytes exrImage(uint32_t width, uint32_t height, uint8_t compression, int channels, uint32_t tileX = 0,
               uint32_t tileY = 0, size_t trailing = 64) {
  Bytes b;
  b.raw({0x76, 0x2F, 0x31, 0x01}).le32(tileX ? 0x202 : 2);
  auto attribute = [&](const char *name, const char *type, uint32_t size) -> Bytes & {
    return b.text(name).u8(0).text(type).u8(0).le32(size);
  };
  const char *names = channels == 1 ? "Y" : "BGR";
  attribute("channels", "chlist", uint32_t(18 * channels + 1));
  for (int c = 0; c < channels; ++c)
    b.u8(uint8_t(names[c])).u8(0).le32(2).le32(0).le32(1).le32(1);
  b.u8(0);
  attribute("compression", "compression", 1).u8(compression);
  for (const char *window : {"dataWindow", "displayWindow"})
    attribute(window, "box2i", 16).le32(0).le32(0).le32(width - 1).le32(height - 1);
  attribute("lineOrder", "lineOrder", 1).u8(0);
  attribute("pixelAspectRatio", "float", 4).f32(1);
  attribute("screenWindowCenter", "v2f", 8).f32(0).f32(0);
  attribute("screenWindowWidth", "float", 4).f32(1);
  if (tileX)
    attribute("tiles", "tiledesc", 9).le32(tileX).le32(tileY).u8(0);
  return b.u8(0).fill(trailing, 0);
}

/// A 32-bit BMP header of the given size with no pixel data.
Bytes bmpHeader(int32_t width, int32_t height) {
  Bytes b;
  b.text("BM").le32(54).le32(0).le32(54).le32(40).le32(uint32_t(width)).le32(uint32_t(height));
  b.le16(1).le16(32).le32(0).le32(0).le32(0).le32(0).le32(0).le32(0);
  return b;
}

Bytes tgaHeader(uint8_t type, uint16_t width, uint16_t height, uint8_t depth) {
  Bytes b;
  b.u8(0).u8(0).u8(type).le16(0).le16(0).u8(0).le16(0).le16(0).le16(width).le16(height).u8(depth).u8(0x20);
  return b;
}

/// Loads `bytes` as the format of `name` into a memory sink.
std::string load(const std::string &name, const Bytes &bytes) {
  const ImageFormatDesc *format = findImageFormat(name.c_str());
  if (!format || !format->loadStream)
    return "no loader";
  PMemoryStream stream(bytes.data.data(), bytes.data.size());
  MemoryImageSink sink;
  ImageInfo info;
  return describe(format->loadStream(stream, &sink, &info));
}

/// A sink that records the size it was given and takes no pixels.
class SizeProbeSink final : public ImageSink {
public:
  void setSize(int32_t w, int32_t h) override { width = w, height = h; }
  int32_t isValid() override { return 0; }
  void discard() override {}
  void setPixel(int32_t, int32_t, uint32_t) override { ++pixels; }
  void setPixelFloat(int32_t, int32_t, const float *) override { ++pixels; }
  int32_t width = 0, height = 0;
  int64_t pixels = 0;
};

} // namespace

TEST(ImageBombs, AnnouncedSizesBeyondTheDataAreRefusedInLittleMemory) {
  const std::string shortOf16k = "2|2: error reading file: 16384 x 16384 pixels need ";
  // 100 rows of a 1-bit 16384-wide image, then the stream stops; 40 KB of
  // text make the file long enough for its size.
  const std::string hundredRows(100 * (1 + 16384 / 8), '\0');
  struct Case {
    const char *name;
    Bytes bytes;
    std::string error; ///< expected start of the error
  };
  const Case cases[] = {
      {"rgb-no-data.png", pngFile(16384, 16384, 8, 2, zlibBytes(std::string(1000, '\0'))), shortOf16k},
      {"cut-stream.png", pngFile(16384, 16384, 1, 0, zlibBytes(hundredRows, false), 40000, false),
       "6|6: Not enough image data"},
      {"deflate-strip.tif", tiffFile(16384, 16384, 8, 100, 100), shortOf16k},
      {"raw-strip.tif", tiffFile(16384, 16384, 1, 16384u * 16384u, 1000), shortOf16k},
      // zstd has no useful ratio bound: the RGBA path reads row groups, so
      // a failing strip costs one group, not a 3.6 GB raster.
      {"zstd-rgba.tif", tiffFile(30000, 30000, 50000, 100, 100, 2, 16), "5|5: format is not supported"},
      {"cut-table.sgi", cutTableSgi(16384), shortOf16k},
      {"rows-missing.pic", picFile(16384, 16384, 7000), shortOf16k},
      {"header-only.tga", tgaHeader(10, 16384, 16384, 32), shortOf16k},
      // Rows of 8 GiB times 2^31 rows: a product past 64 bits is short of data.
      {"huge.bmp", bmpHeader(0x7FFFFFFF, 0x7FFFFFFF), "2|2: error reading file: 2147483647 x 2147483647 pixels need "},
      // Found by fuzzing: OpenEXR sized a string from its claim (1.9 GB).
      {"long-attribute.exr", exrFile("comments", "string", 1949245551u),
       "2|[LoadEXRFile] 2: OpenEXR error: Attribute \"comments\" claims 1949245551 bytes"},
      {"negative-attribute.exr", exrFile("comments", "string", 0xFFFFFFFFu),
       "2|[LoadEXRFile] 2: OpenEXR error: Attribute \"comments\" has a negative size (-1 bytes)"},
      // Also found by fuzzing: a value shorter than its size made OpenEXR
      // read a later size from inside a text.
      {"misread-attribute.exr", exrFile("Software", "envmap", 12),
       "2|[LoadEXRFile] 2: OpenEXR error: Attribute \"Software\" of type envmap: size does not match"},
      // And: a channel list without its closing empty name made OpenEXR take
      // the header's end as that name and read what follows as attributes.
      {"open-channel-list.exr", exrOpenChannelList(),
       "2|[LoadEXRFile] 2: OpenEXR error: Attribute \"channels\" of type chlist: channel list runs past"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const ZnTest::MeasuredChildResult run =
        ZnTest::runMeasuredChild([&] { return load(c.name, c.bytes); }, int64_t(2) << 30);
    EXPECT_TRUE(run.exited);
    EXPECT_EQ(run.output.rfind(c.error, 0), 0u) << run.output;
    EXPECT_LT(run.peakKiB, kPeakLimitKiB);
  }
}

TEST(ImageBombs, PngSidesBeyondTheDataAreRefusedBeforeLibpngSizesItsRows) {
  // A valid 67-byte file of one deflated row whose header claims sides up
  // to 2^31 - 1: libpng sizes two row buffers from the width as it starts
  // the rows, so the loader must refuse first. The header reader reports
  // the size without starting the rows.
  constexpr uint32_t kSide = 0x7FFFFFFF;
  struct Case {
    uint32_t width, height;
    uint8_t bits, colorType;
    const char *needs; ///< bytes of image data the size needs
  };
  const Case cases[] = {
      {kSide, 1, 8, 0, "2147483648"},
      {kSide, kSide, 8, 0, "4611686016279904256"},
      {1, kSide, 8, 0, "4294967294"},
      {kSide, 1, 16, 6, "17179869177"},
      {1, kSide, 16, 6, "19327352823"},
  };
  for (const Case &c : cases) {
    const std::string size = std::to_string(c.width) + " x " + std::to_string(c.height);
    SCOPED_TRACE(size + " bits " + std::to_string(c.bits));
    const Bytes png = pngFile(c.width, c.height, c.bits, c.colorType, zlibBytes(std::string(2, '\0')));
    const ZnTest::MeasuredChildResult run = ZnTest::runMeasuredChild(
        [&] {
          PMemoryStream stream(png.data.data(), png.data.size());
          ImageInfo info;
          const std::string header = describe(LoadPNGStreamHeader(stream, &info));
          return load("wide.png", png) + "\n" + header + " " + std::to_string(info.width) + " x " +
                 std::to_string(info.height);
        },
        int64_t(2) << 30);
    EXPECT_TRUE(run.exited);
    EXPECT_EQ(run.output, "2|2: error reading file: " + size + " pixels need " + c.needs +
                              " bytes of image data, which the 26 bytes left in the file cannot hold\nok " + size);
    EXPECT_LT(run.peakKiB, kPeakLimitKiB);
  }
}

TEST(ImageBombs, ExrChunksBeyondTheDataAreRefusedBeforeTheLibrarySizesThem) {
  // OpenEXR sizes a buffer and a decompressor for one tile, or one block of
  // the coding's scan lines, when it opens the file, and a buffer of a row
  // of tiles when the rows start: each header below asks for 0.8 GiB or
  // more there, from a file of at most 4.5 KB.
  enum : uint8_t { kNone, kRle, kZips, kZip, kPiz, kPxr24, kB44, kB44a, kDwaa, kDwab };
  const std::string tooLarge = "3|3: error in file format";
  const auto beyond = [](const char *what, const char *size, const char *bytes) {
    return std::string("2|2: error reading file: ") + what + " of " + size + " pixels need " + bytes +
           " bytes each, which the 64 bytes left in the file cannot hold";
  };
  const std::string tiles = beyond("tiles", "16384 x 16384", "1073741824");
  struct Case {
    const char *name;
    Bytes bytes;
    std::string error;
    const char *size; ///< what the header reader reports
  };
  const Case cases[] = {
      // Found by fuzzing: tiles taller than the 9 x 7 image by millions of rows.
      {"tall-tiles.exr", exrImage(9, 7, kZip, 3, 16, 2686992), tooLarge, "9 x 7"},
      {"taller-tiles.exr", exrImage(9, 7, kNone, 1, 16, 16777216), tooLarge, "9 x 7"},
      {"wide-tiles.exr", exrImage(9, 7, kRle, 1, 16777216, 16), tooLarge, "9 x 7"},
      // Tiles of 2 MiB, 65,536 rows on an image of one: the library's row of
      // tiles would take 16 GiB (the 512 offsets are in the file).
      {"tall-tile-row.exr", exrImage(65535, 1, kZip, 1, 128, 65536, 4200), tooLarge, "65535 x 1"},
      // Tiles no larger than the image, which the file cannot fill.
      {"none-tiles.exr", exrImage(16384, 16384, kNone, 1, 16384, 16384), tiles, "16384 x 16384"},
      {"rle-tiles.exr", exrImage(16384, 16384, kRle, 1, 16384, 16384), tiles, "16384 x 16384"},
      {"zip-tiles.exr", exrImage(16384, 16384, kZip, 1, 16384, 16384), tiles, "16384 x 16384"},
      {"piz-tiles.exr", exrImage(16384, 16384, kPiz, 1, 16384, 16384), tiles, "16384 x 16384"},
      {"pxr24-tiles.exr", exrImage(16384, 16384, kPxr24, 1, 16384, 16384), tiles, "16384 x 16384"},
      {"b44-tiles.exr", exrImage(16384, 16384, kB44, 1, 16384, 16384), tiles, "16384 x 16384"},
      {"dwab-tiles.exr", exrImage(16384, 16384, kDwab, 1, 16384, 16384), tiles, "16384 x 16384"},
      {"rgb-tiles.exr", exrImage(8192, 8192, kZip, 3, 8192, 8192), beyond("tiles", "8192 x 8192", "805306368"),
       "8192 x 8192"},
      // Scan-line blocks of one row of 2^24 to 2^28 pixels.
      {"zip-lines.exr", exrImage(1 << 24, 1, kZip, 1), beyond("scan-line blocks", "16777216 x 16", "1073741824"),
       "16777216 x 1"},
      {"piz-lines.exr", exrImage(1 << 23, 1, kPiz, 1), beyond("scan-line blocks", "8388608 x 32", "1073741824"),
       "8388608 x 1"},
      {"rle-lines.exr", exrImage(1 << 28, 1, kRle, 1), beyond("scan-line blocks", "268435456 x 1", "1073741824"),
       "268435456 x 1"},
      {"zips-lines.exr", exrImage(1 << 28, 1, kZips, 1), beyond("scan-line blocks", "268435456 x 1", "1073741824"),
       "268435456 x 1"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const ZnTest::MeasuredChildResult run = ZnTest::runMeasuredChild(
        [&] {
          PMemoryStream stream(c.bytes.data.data(), c.bytes.data.size());
          ImageInfo info;
          const std::string header = describe(LoadEXRStreamHeader(stream, &info));
          return load(c.name, c.bytes) + "\n" + header + " " + std::to_string(info.width) + " x " +
                 std::to_string(info.height);
        },
        int64_t(512) << 20);
    EXPECT_TRUE(run.exited);
    EXPECT_EQ(run.output, c.error + "\n" + c.error + " " + c.size);
    EXPECT_LT(run.peakKiB, kPeakLimitKiB);
  }
}

TEST(ImageBombs, ExrLineOffsetTablesCostLittleBeforeTheFileFillsThem) {
  // A scan-line file of 2^20 lines or fewer has its offset table, and the
  // library's two tables of every line, sized from the header alone (24
  // bytes a line, 24 MiB at most); for more the library first seeks to
  // where the table's end would be, so a tiny file claiming more fails
  // before anything is reserved. Either way the file's end is error 2.
  enum : uint8_t { kNone = 0, kZip = 3, kDwab = 9 };
  struct Case {
    uint32_t height;
    uint8_t compression;
  };
  for (const Case &c : {Case{1u << 20, kNone}, Case{1u << 20, kZip}, Case{(1u << 20) + 1, kNone},
                        Case{(1u << 20) + 1, kZip}, Case{1u << 24, kZip}, Case{1u << 29, kDwab}}) {
    SCOPED_TRACE(std::to_string(c.height) + " lines, coding " + std::to_string(c.compression));
    const Bytes bytes = exrImage(1, c.height, c.compression, 1);
    const ZnTest::MeasuredChildResult run = ZnTest::runMeasuredChild(
        [&] {
          PMemoryStream stream(bytes.data.data(), bytes.data.size());
          ImageInfo info;
          return load("lines.exr", bytes) + "\n" + describe(LoadEXRStreamHeader(stream, &info));
        },
        int64_t(512) << 20);
    EXPECT_TRUE(run.exited);
    const auto failed = [](const char *context) {
      return std::string("2|[") + context + "] 2: OpenEXR error: Cannot read image file \"stream\". ";
    };
    const size_t lines = run.output.find('\n');
    ASSERT_NE(lines, std::string::npos) << run.output;
    for (const auto &[line, context] : {std::pair(run.output.substr(0, lines), "LoadEXRFile"),
                                        std::pair(run.output.substr(lines + 1), "LoadEXRHeader")}) {
      EXPECT_EQ(line.substr(0, failed(context).size()), failed(context));
      EXPECT_NE(line.find(" failed ([P"), std::string::npos) << line;
    }
    if (run.limited) {
      EXPECT_LT(run.peakKiB, kPeakLimitKiB);
    }
  }
}

TEST(ImageBombs, PanoramaSizesPassTheSizeChecks) {
  EXPECT_EQ(detail::checkImageSize(32768, 16384), kImageNoError);
  EXPECT_EQ(detail::checkImageSize(int64_t(1) << 20 | 1, 3), kImageNoError);
  EXPECT_EQ(detail::checkImageSize(0, 5), kImageFormatError);
  EXPECT_EQ(detail::checkImageSize(5, -1), kImageFormatError);
  EXPECT_EQ(detail::checkImageSize(int64_t(INT32_MAX) + 1, 1), kImageFormatError);
  // A 32768 x 16384 file long enough for its deflated rows reaches the sink,
  // which alone decides whether it can hold the pixels.
  const Bytes panorama = pngFile(32768, 16384, 1, 0, zlibBytes(std::string(4097, '\0'), false), 70000);
  PMemoryStream stream(panorama.data.data(), panorama.data.size());
  SizeProbeSink sink;
  EXPECT_EQ(describe(LoadPNGStream(stream, &sink, nullptr)), "4|4: cannot allocate memory");
  EXPECT_EQ(sink.width, 32768);
  EXPECT_EQ(sink.height, 16384);
  EXPECT_EQ(sink.pixels, 0);
}

TEST(ImageBombs, SinkOutOfStorageEndsTheLoadWithError4) {
  // A whole, valid 4096 x 4096 image needs 320 MB in the memory sink; the
  // child may take 128 MB.
  const std::string rows(4096 * (1 + 4096 / 8), '\0');
  const Bytes png = pngFile(4096, 4096, 1, 0, zlibBytes(rows));
  const ZnTest::MeasuredChildResult run =
      ZnTest::runMeasuredChild([&] { return load("whole.png", png); }, int64_t(128) << 20);
  if (!run.limited)
    GTEST_SKIP() << "memory limits are not applied in sanitizer builds";
  EXPECT_TRUE(run.exited);
  EXPECT_EQ(run.output, "4|4: cannot allocate memory");
}

// Interlaced rows arrive over seven passes: the pixels of each pass go to
// the sink as they decode, so a tall image of one column costs the sink's
// storage and a row, not an allocation per row (2.6 GB for 67 M rows).
TEST(ImageBombs, InterlacedPngCostsNoMoreThanTheSink) {
  for (const uint32_t height : {8388608u, 8388609u}) {
    SCOPED_TRACE(height);
    const Bytes png = pngFile(1, height, 8, 6, zlibBytes(std::string(size_t(height) * 5, '\0')), 100000, true, "",
                              true);
    const ZnTest::MeasuredChildResult run = ZnTest::runMeasuredChild(
        [&] {
          PMemoryStream stream(png.data.data(), png.data.size());
          MemoryImageSink sink;
          const std::string result = describe(LoadPNGStream(stream, &sink, nullptr));
          const float *last = sink.pixel(0, int32_t(height) - 1);
          const CLocaleScope c; // to_string's "%f"
          return result + " " + std::to_string(sink.height()) + " " + std::to_string(last[3]);
        },
        int64_t(2) << 30);
    EXPECT_TRUE(run.exited);
    EXPECT_EQ(run.output, "ok " + std::to_string(height) + " 0.000000");
    EXPECT_LT(run.peakKiB, kPeakLimitKiB);
  }
}

namespace {

float deepSample(char channel, int k) { return channel == 'Z' ? float(k + 1) : channel == 'A' ? 0.01f : 0.001f; }
uint32_t samples64(int, int) { return 64; }
uint32_t samples128(int, int) { return 128; }

} // namespace

// A deep file of a few megabytes can hold hundreds of millions of samples,
// which the library holds as floats for every row it is asked for: rows are
// read in runs of at most 200 MiB of them, scan lines and tiles alike.
TEST(ImageBombs, DeepSamplesAreDecodedInBoundedRuns) {
  // Decoded whole, each would take 290 MiB or more.
  struct Case {
    const char *name;
    bool tiled;
    int width, height;
    uint32_t (*count)(int, int);
  };
  for (const Case &c : {Case{"deep64.exr", false, 512, 448, samples64}, Case{"deep128.exr", false, 384, 384, samples128},
                        Case{"deep-tiles128.exr", true, 384, 384, samples128}}) {
    SCOPED_TRACE(c.name);
    const std::string path = scratchPath(c.name);
    writeDeepExr(path, c.tiled, c.width, c.height, Imf::ZIPS_COMPRESSION, c.count, deepSample, 128);
    const ZnTest::MeasuredChildResult run = ZnTest::runMeasuredChild(
        [&] {
          MemoryImageSink sink;
          const std::string result = describe(LoadEXRFile(path.c_str(), &sink, nullptr));
          return result + " " + std::to_string(sink.pixel(c.width - 1, c.height - 1)[3] > 0.4f);
        },
        int64_t(2) << 30);
    EXPECT_TRUE(run.exited);
    EXPECT_EQ(run.output, "ok 1");
    // A sanitizer's quarantine keeps freed runs: peaks are only measured
    // without one.
    if (run.limited) {
      EXPECT_LT(run.peakKiB, kPeakLimitKiB);
    }
  }
}
