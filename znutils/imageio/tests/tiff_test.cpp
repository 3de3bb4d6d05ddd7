// TIFF loader: files written through libtiff in the test (exact sample
// layouts), re-laid out by tiffcp, and compared with ImageMagick.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <tiffio.h>

#include "TestFiles.h"
#include "znutils/imageio/ImageLoaders.h"

using namespace ZnUtils;
using namespace ZnUtils::test;

namespace {

// Checks the TIFF loader against files with known samples, written through libtiff or tag by tag,
// and against files from tiffcp and ImageMagick. For most layouts a TiffSpec and packed rows go
// through writeTiff to a file, load reads it into a sink, and the test compares float pixels
// scaled so that full intensity is 1. Tests that expect an error call LoadTIFFile themselves and
// look at its code or text. The loader has two routes, a direct conversion of samples and
// libtiff's RGBA reader, and several tests exist to pin down which layouts take which.
struct TiffSpec {
  uint32_t width = 4, height = 3;
  uint16_t bits = 8, samples = 1, photometric = PHOTOMETRIC_MINISBLACK;
  // An orientation of 0 leaves that tag out. Any non-zero extraSamples declares exactly one extra
  // sample; samples has to include it.
  uint16_t sampleFormat = SAMPLEFORMAT_UINT, orientation = 0, extraSamples = 0;
  // 0 puts the whole picture into one strip.
  uint32_t rowsPerStrip = 0;
  uint16_t compression = COMPRESSION_NONE;
  // All reds come first, then all greens, then all blues.
  std::vector<uint16_t> colorMap; // 3 x 2^bits entries
  const char *description = nullptr;
  bool samplesTag = true; ///< false: no SamplesPerPixel tag (its default is 1)
};

/// Writes a contiguous strip TIFF whose rows are `rows` bytes each.
std::string writeTiff(const std::string &name, const TiffSpec &s, const std::vector<uint8_t> &data) {
  const std::string path = scratchPath(name);
  TIFF *tif = TIFFOpen(path.c_str(), "w");
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, s.width);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, s.height);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, s.bits);
  // Leave samples at 1 when the tag is omitted: it still sets the row length below, while a reader
  // will assume one sample.
  if (s.samplesTag)
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, s.samples);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, s.photometric);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, s.sampleFormat);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, s.rowsPerStrip ? s.rowsPerStrip : s.height);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, s.compression);
  if (s.orientation)
    TIFFSetField(tif, TIFFTAG_ORIENTATION, s.orientation);
  if (s.extraSamples) {
    // Unassociated alpha means the colours are stored without having been multiplied by it.
    uint16_t kind = EXTRASAMPLE_UNASSALPHA;
    TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &kind);
  }
  if (!s.colorMap.empty()) {
    // With 4 bits the map has 48 values, so n is 16, green starts at 16 and blue at 32.
    const size_t n = s.colorMap.size() / 3;
    TIFFSetField(tif, TIFFTAG_COLORMAP, s.colorMap.data(), s.colorMap.data() + n,
                 s.colorMap.data() + 2 * n);
  }
  if (s.description)
    TIFFSetField(tif, TIFFTAG_IMAGEDESCRIPTION, s.description);
  // Rows are padded to whole bytes: 3 pixels of one bit take (3 + 7) / 8 = 1 byte. The data must
  // hold this many bytes for each row.
  const size_t rowBytes = (size_t(s.width) * s.samples * s.bits + 7) / 8;
  // Rows go out in ascending order, since a compressed strip can only be written from its start
  // onwards.
  for (uint32_t y = 0; y < s.height; ++y)
    TIFFWriteScanline(tif, const_cast<uint8_t *>(data.data() + y * rowBytes), y, 0);
  // Closing writes out the directory; until then no reader can open the file.
  TIFFClose(tif);
  return path;
}

// Values wrap at 256: with step 17, element 15 is 258 and is stored as 2. An odd step passes
// through all 256 values before it repeats.
std::vector<uint8_t> ramp(size_t n, int step = 17) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i)
    v[i] = uint8_t(i * step + 3);
  return v;
}

// A failed assertion here returns from this helper only. The calling test goes on, and its own
// checks then run on an incomplete sink.
void load(const std::string &path, MemoryImageSink &sink, ImageInfo *info = nullptr) {
  ErrorCode error = LoadTIFFile(path.c_str(), &sink, info);
  ASSERT_FALSE(error) << describe(error);
}

} // namespace

TEST(TiffLoader, EightBitRgbStripsDeliverSamplesOver255) {
  TiffSpec s;
  s.samples = 3;
  s.photometric = PHOTOMETRIC_RGB;
  // Three rows in strips of two leave a last strip of one row.
  s.rowsPerStrip = 2;
  const std::vector<uint8_t> data = ramp(4 * 3 * 3);
  MemoryImageSink sink;
  ImageInfo info;
  load(writeTiff("rgb8.tif", s, data), sink, &info);
  EXPECT_EQ(info.channels, 3);
  EXPECT_EQ(info.bitsPerPixel, 24);
  EXPECT_EQ(info.bytesPerPixel, 3);
  EXPECT_EQ(info.sampleFormat, 0);
  EXPECT_LE(maxDifference(sink, data, 3), 1e-6);
}

TEST(TiffLoader, NormalisesEachSampleFormat) {
  struct Row {
    const char *name;
    uint16_t bits, format, photometric;
    std::vector<uint8_t> bytes; // one row of 2 pixels
    float first, second;
    int32_t sampleFormat;
  };
  // Low byte first, as a little-endian machine keeps the 16-bit samples it hands to libtiff.
  auto half = [](uint16_t h) { return std::vector<uint8_t>{uint8_t(h), uint8_t(h >> 8)}; };
  std::vector<uint8_t> halves = half(0x3C00); // 1.0
  // The smallest half above zero is 2^-24, about 6e-8. The table expects 0 for it, and
  // EXPECT_FLOAT_EQ allows only four float steps, so such halves must load as zero itself.
  const std::vector<uint8_t> subnormal = half(0x0001);
  halves.insert(halves.end(), subnormal.begin(), subnormal.end());
  std::vector<uint8_t> floats(8);
  const float fv[2] = {2.5f, -0.25f};
  std::memcpy(floats.data(), fv, 8);
  std::vector<uint8_t> doubles(16);
  const double dv[2] = {0.125, 1e3};
  std::memcpy(doubles.data(), dv, 16);
  // Integers are scaled by their full range: the nibbles of 0xF5 are 15 and 5 and give 1 and 5/15.
  // The signed byte 0x80 is -128 and must come out as -1, not as -128/127 = -1.008. Floating-point
  // samples pass unclamped, as 2.5, -0.25 and 1000 show.
  const Row rows[] = {
      {"white.tif", 8, SAMPLEFORMAT_UINT, PHOTOMETRIC_MINISWHITE, {0, 255}, 1.0f, 0.0f, 0},
      {"signed.tif", 8, SAMPLEFORMAT_INT, PHOTOMETRIC_MINISBLACK, {0x80, 0x7F}, -1.0f, 1.0f, 1},
      {"u16.tif", 16, SAMPLEFORMAT_UINT, PHOTOMETRIC_MINISBLACK, {0xFF, 0xFF, 0x00, 0x80}, 1.0f, 32768.0f / 65535.0f, 0},
      {"half.tif", 16, SAMPLEFORMAT_IEEEFP, PHOTOMETRIC_MINISBLACK, halves, 1.0f, 0.0f, 2},
      {"float.tif", 32, SAMPLEFORMAT_IEEEFP, PHOTOMETRIC_MINISBLACK, floats, 2.5f, -0.25f, 2},
      {"double.tif", 64, SAMPLEFORMAT_IEEEFP, PHOTOMETRIC_MINISBLACK, doubles, 0.125f, 1000.0f, 2},
      {"bits4.tif", 4, SAMPLEFORMAT_UINT, PHOTOMETRIC_MINISBLACK, {0xF5}, 1.0f, 5.0f / 15.0f, 0},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    TiffSpec s;
    s.width = 2;
    s.height = 1;
    s.bits = row.bits;
    s.sampleFormat = row.format;
    s.photometric = row.photometric;
    MemoryImageSink sink;
    ImageInfo info;
    load(writeTiff(row.name, s, row.bytes), sink, &info);
    EXPECT_EQ(info.sampleFormat, row.sampleFormat);
    EXPECT_FLOAT_EQ(sink.pixel(0, 0)[0], row.first);
    // The first pixel is read in red and the second in blue, which also shows that grey is copied
    // across the channels.
    EXPECT_FLOAT_EQ(sink.pixel(1, 0)[2], row.second);
    EXPECT_EQ(sink.pixel(1, 0)[3], 1.0f);
  }
}

TEST(TiffLoader, OrientationTagPlacesPixels) {
  // 3 x 2 grey image whose samples are their index: stored rows 0 1 2 and
  // 3 4 5. Orientations 5 to 8 store the picture's columns as rows, so it
  // is 2 x 3; values outside 1 to 8 are taken as 1.
  struct Row {
    uint16_t orientation;
    int32_t width, height;
    std::vector<int> displayed; // row by row from the top left
  };
  // In orientation 6 the first stored row is the right-hand column from the top down. So 0 1 2
  // runs down the right side, 3 4 5 down the left, and the picture's rows read 3 0, 4 1, 5 2.
  const Row rows[] = {
      {1, 3, 2, {0, 1, 2, 3, 4, 5}}, {2, 3, 2, {2, 1, 0, 5, 4, 3}}, {3, 3, 2, {5, 4, 3, 2, 1, 0}},
      {4, 3, 2, {3, 4, 5, 0, 1, 2}}, {5, 2, 3, {0, 3, 1, 4, 2, 5}}, {6, 2, 3, {3, 0, 4, 1, 5, 2}},
      {7, 2, 3, {5, 2, 4, 1, 3, 0}}, {8, 2, 3, {2, 5, 1, 4, 0, 3}}, {9, 3, 2, {0, 1, 2, 3, 4, 5}},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.orientation);
    TiffSpec s;
    s.width = 3;
    s.height = 2;
    s.orientation = row.orientation;
    const std::string path = writeTiff("orient.tif", s, {0, 1, 2, 3, 4, 5});
    MemoryImageSink sink;
    // The full load and the header reader each have to swap the sides for orientations 5 to 8, so
    // both results are kept and compared.
    ImageInfo info, header;
    load(path, sink, &info);
    ASSERT_FALSE(LoadTIFHeader(path.c_str(), &header));
    ASSERT_EQ(sink.width(), row.width);
    ASSERT_EQ(sink.height(), row.height);
    EXPECT_EQ(info.width, row.width);
    EXPECT_EQ(info.height, row.height);
    EXPECT_EQ(header.width, row.width);
    EXPECT_EQ(header.height, row.height);
    for (int32_t y = 0; y < row.height; ++y)
      for (int32_t x = 0; x < row.width; ++x)
        EXPECT_NEAR(sink.pixel(x, y)[0] * 255.0f, float(row.displayed[size_t(y * row.width + x)]), 1e-3)
            << x << " " << y;
    EXPECT_EQ(sink.outsideWrites(), 0);
    // Six writes, none outside, and every position holding its own value: each pixel is written
    // exactly once.
    EXPECT_EQ(sink.floatWrites(), 6);
  }
}

TEST(TiffLoader, FilesWithoutASamplesPerPixelTagLoad) {
  // One sample a pixel by the tag's default: grey and palette strips of 3
  // x 2 whose decoded length is width x bits per sample a row.
  struct Row {
    const char *name;
    uint16_t bits, photometric;
    std::vector<uint8_t> data;
    float expected[6];
  };
  // Steps of 51 are fifths of 255. In the bilevel row 0xA0 starts with the bits 1 0 1 and 0x40
  // with 0 1 0; the other five bits of each byte are padding.
  const Row rows[] = {
      {"grey-nospp.tif", 8, PHOTOMETRIC_MINISBLACK, {0, 51, 102, 153, 204, 255}, {0, 0.2f, 0.4f, 0.6f, 0.8f, 1}},
      {"white-nospp.tif", 8, PHOTOMETRIC_MINISWHITE, {0, 51, 102, 153, 204, 255}, {1, 0.8f, 0.6f, 0.4f, 0.2f, 0}},
      {"bilevel-nospp.tif", 1, PHOTOMETRIC_MINISBLACK, {0xA0, 0x40}, {1, 0, 1, 0, 1, 0}},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    TiffSpec s;
    s.width = 3;
    s.height = 2;
    s.bits = row.bits;
    s.photometric = row.photometric;
    s.samplesTag = false;
    const std::string path = writeTiff(row.name, s, row.data);
    MemoryImageSink sink;
    ImageInfo info;
    load(path, sink, &info);
    ASSERT_EQ(sink.width(), 3);
    EXPECT_EQ(info.channels, 1);
    EXPECT_EQ(info.bitsPerPixel, row.bits);
    for (int i = 0; i < 6; ++i) {
      EXPECT_NEAR(sink.pixel(i % 3, i / 3)[0], row.expected[i], 1e-6) << i;
      EXPECT_NEAR(sink.pixel(i % 3, i / 3)[2], row.expected[i], 1e-6) << i;
      EXPECT_EQ(sink.pixel(i % 3, i / 3)[3], 1.0f) << i;
    }
  }
}

TEST(TiffLoader, FilesWithoutABitsPerSampleTagAreBilevel) {
  // 2 x 2 grey without BitsPerSample: one bit a sample, a byte a row (0x80
  // then 0x40: white, black / black, white), in one strip of 2 or 65536
  // rows, as ImageMagick reads it.
  for (uint32_t rows : {2u, 65536u}) {
    SCOPED_TRACE(rows);
    Bytes tiff;
    // Little-endian mark, the number 42, then the directory at byte 8 with 8 entries. That count
    // has to match the calls to entry below.
    tiff.text("II").le16(42).le32(8).le16(8);
    auto entry = [&](uint16_t tag, uint16_t type, uint32_t value) {
      tiff.le16(tag).le16(type).le32(1);
      // Type 3 is a 16-bit value. It takes the first half of the four-byte value field and the
      // rest is padding, so each entry stays 12 bytes long.
      type == 3 ? tiff.le16(value).le16(0) : tiff.le32(value);
    };
    // Entries must stand in ascending tag order. Tag 258, bits per sample, is the one left out.
    entry(256, 3, 2);
    entry(257, 3, 2);
    entry(259, 3, 1);
    entry(262, 3, 1);
    // The pixel data follows the 8-byte header, the 2-byte count, eight entries of 12 bytes and
    // the 4-byte link to a next directory: byte 110.
    entry(273, 4, 8 + 2 + 8 * 12 + 4);
    entry(277, 3, 1);
    // 65536 does not fit 16 bits, hence type 4. A strip may claim more rows than the picture has,
    // and only the 2 real rows count.
    entry(278, 4, rows);
    entry(279, 4, 2);
    tiff.le32(0).raw({0x80, 0x40});
    const std::string path = scratchPath("nobits.tif");
    writeFile(path, tiff.data);
    MemoryImageSink sink;
    ImageInfo info;
    ASSERT_EQ(describe(LoadTIFFile(path.c_str(), &sink, &info)), "ok");
    EXPECT_EQ(info.bitsPerPixel, 1);
    const float expected[4] = {1, 0, 0, 1};
    for (int i = 0; i < 4; ++i)
      EXPECT_EQ(sink.pixel(i % 2, i / 2)[0], expected[i]) << i;
  }
}

// SGI log files decode to floats (X Y Z, or Y), which the loader turns into
// RGB by its fixed factors: the rows of factors are applied here to the
// values libtiff decodes from the file.
TEST(TiffLoader, LogLuvAndLogLConvertByTheirFactors) {
  struct Row {
    const char *name;
    uint16_t photometric, samples;
    std::vector<float> stored;
    // The LogL rows set only their first factor. The others are 0 and are not used, because the
    // sum below stops at the number of samples.
    float factors[3][3]; ///< red, green, blue from X Y Z (LogL: from Y alone)
  };
  const Row rows[] = {
      {"logluv.tif", PHOTOMETRIC_LOGLUV, 3, {0.3f, 0.4f, 0.5f},
       {{2.5656195f, -1.1669891f, -0.39851087f},
        {-1.0220947f, 1.9782606f, 0.04382098f},
        {0.07469799f, -0.2518506f, 1.1767995f}}},
      {"logl.tif", PHOTOMETRIC_LOGL, 1, {0.4f}, {{1.0001194f}, {0.9999869f}, {0.9996469f}}},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    const std::string path = scratchPath(row.name);
    {
      TIFF *tif = TIFFOpen(path.c_str(), "w");
      ASSERT_NE(tif, nullptr);
      TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 1u);
      TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 1u);
      TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, row.samples);
      TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, row.photometric);
      TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
      TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_SGILOG);
      TIFFSetField(tif, TIFFTAG_SGILOGDATAFMT, SGILOGDATAFMT_FLOAT);
      TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 1u);
      // The table is const and TIFFWriteScanline takes a pointer it could write through, so it
      // gets a copy.
      std::vector<float> line = row.stored;
      ASSERT_EQ(TIFFWriteScanline(tif, line.data(), 0, 0), 1);
      TIFFClose(tif);
    }
    float decoded[3] = {};
    {
      TIFF *tif = TIFFOpen(path.c_str(), "r");
      ASSERT_NE(tif, nullptr);
      // The data format is a setting of the open handle and is not stored in the file, so it has
      // to be given again before floats are read.
      TIFFSetField(tif, TIFFTAG_SGILOGDATAFMT, SGILOGDATAFMT_FLOAT);
      ASSERT_EQ(TIFFReadScanline(tif, decoded, 0, 0), 1);
      TIFFClose(tif);
    }
    // The log encoding is lossy, so Y returns within one percent. It is the second of X Y Z but
    // the only value of LogL.
    EXPECT_NEAR(decoded[row.samples == 3 ? 1 : 0], 0.4f, 0.004f) << "libtiff keeps Y";
    MemoryImageSink sink;
    load(path, sink);
    const float *p = sink.pixel(0, 0);
    for (int c = 0; c < 3; ++c) {
      float want = 0;
      // The sum uses the decoded values, as the encoding loss would exceed the tolerance of 1e-6.
      // With the stored values, red would be 2.5656 x 0.3 - 1.1670 x 0.4 - 0.3985 x 0.5, about
      // 0.104.
      for (int k = 0; k < row.samples; ++k)
        want += row.factors[c][k] * decoded[k];
      EXPECT_NEAR(p[c], want, 1e-6f) << c;
    }
    EXPECT_EQ(p[3], 1.0f);
  }
}

TEST(TiffLoader, PaletteImagesUseTheirColourMapAtEveryDepth) {
  for (uint16_t bits : {1, 4, 8}) {
    SCOPED_TRACE(bits);
    const size_t n = size_t(1) << bits;
    TiffSpec s;
    s.width = 8;
    s.height = 1;
    s.bits = bits;
    s.photometric = PHOTOMETRIC_PALETTE;
    s.colorMap.assign(3 * n, 0);
    for (size_t i = 0; i < n; ++i) {
      // With 4 bits the step is 65535 / 16 = 4095, so entry 1 is 61440. Green keeps the 0 it was
      // assigned.
      s.colorMap[i] = uint16_t(65535 - i * (65535 / n)); // red falls
      s.colorMap[2 * n + i] = 65535;                      // blue always full
    }
    // Pixel x holds index x mod n.
    std::vector<uint8_t> row((8 * bits + 7) / 8, 0);
    for (int x = 0; x < 8; ++x) {
      const uint32_t index = uint32_t(x) % n;
      const int bit = x * bits;
      // Samples are packed from the top bit down. With 4 bits, pixel 1 starts at bit 4 and is
      // shifted by 8 - 4 - 4 = 0 into the low half. Depths of 1, 4 and 8 divide a byte, so no
      // sample straddles two.
      row[size_t(bit / 8)] |= uint8_t(index << (8 - bits - bit % 8));
    }
    MemoryImageSink sink;
    load(writeTiff("palette.tif", s, row), sink);
    for (int x = 0; x < 8; ++x) {
      const size_t index = size_t(x) % n;
      // The map's 16 bits must survive. Entry 1 of the 4-bit map is 61440 / 65535 = 0.9375; cut to
      // 8 bits it would be 240 / 255 = 0.9412 and miss the tolerance.
      EXPECT_NEAR(sink.pixel(x, 0)[0], s.colorMap[index] / 65535.0f, 1e-6) << x;
      EXPECT_EQ(sink.pixel(x, 0)[1], 0.0f);
      EXPECT_EQ(sink.pixel(x, 0)[2], 1.0f);
    }
  }
}

TEST(TiffLoader, OtherLayoutsTakeTheRgbaPathKeepingAlpha) {
  {
    TiffSpec s;
    s.width = 2;
    s.height = 2;
    s.samples = 2;
    s.extraSamples = 1;
    MemoryImageSink sink;
    load(writeTiff("greyalpha.tif", s, {10, 20, 30, 40, 50, 60, 70, 80}), sink);
    // Grey comes back as stored. Multiplied by its alpha of 20 / 255 it would be less than 1 /
    // 255.
    EXPECT_NEAR(sink.pixel(0, 0)[0], 10 / 255.0f, 1e-6);
    EXPECT_NEAR(sink.pixel(0, 0)[3], 20 / 255.0f, 1e-6);
    EXPECT_NEAR(sink.pixel(1, 1)[3], 80 / 255.0f, 1e-6);
  }
  {
    TiffSpec s;
    s.width = 1;
    s.height = 2;
    s.samples = 4;
    // The fourth sample is black ink here, not alpha, so it is written without an extra-sample tag
    // and the pixels must come out opaque although it is 0.
    s.photometric = PHOTOMETRIC_SEPARATED;
    MemoryImageSink sink;
    ImageInfo info;
    load(writeTiff("cmyk.tif", s, {0, 0, 0, 0, 255, 0, 0, 0}), sink, &info);
    EXPECT_EQ(info.channels, 4);
    EXPECT_EQ(sink.pixel(0, 0)[0], 1.0f); // no ink: white
    EXPECT_EQ(sink.pixel(0, 1)[0], 0.0f); // full cyan: no red
    EXPECT_EQ(sink.pixel(0, 1)[1], 1.0f);
    EXPECT_EQ(sink.pixel(0, 1)[3], 1.0f);
  }
}

// Layouts the direct conversion would misread go through libtiff's RGBA
// reader: YCbCr that is not JPEG-compressed (libtiff converts only those
// for the direct path, whose samples would show as RGB) loads as that
// reader converts it, and RGB of one sample a pixel (three samples would be
// read from each pixel's one) is refused there, as libtiff refuses it.
TEST(TiffLoader, LayoutsTheDirectPathWouldMisreadTakeTheRgbaPath) {
  auto write = [](const std::string &name, uint16_t photometric, uint16_t samples, std::vector<uint8_t> line) {
    const std::string path = scratchPath(name);
    TIFF *tif = TIFFOpen(path.c_str(), "w");
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 2u);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 1u);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, photometric);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // Subsampling of 1, 1 gives each pixel its own Cb and Cr, which is why a line holds three
    // bytes a pixel. libtiff's default of 2, 2 would expect another packing.
    if (photometric == PHOTOMETRIC_YCBCR)
      TIFFSetField(tif, TIFFTAG_YCBCRSUBSAMPLING, 1, 1);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 1u);
    TIFFWriteScanline(tif, line.data(), 0, 0);
    TIFFClose(tif);
    return path;
  };
  const std::string ycbcr = write("ycbcr.tif", PHOTOMETRIC_YCBCR, 3, {100, 200, 50, 100, 200, 50});
  uint32_t raster[2] = {};
  {
    TIFF *tif = TIFFOpen(ycbcr.c_str(), "r");
    ASSERT_NE(tif, nullptr);
    // The last argument makes libtiff stop at an error. This call fills the raster from the bottom
    // row up, which makes no difference with a single row.
    ASSERT_TRUE(TIFFReadRGBAImage(tif, 2, 1, raster, 1));
    TIFFClose(tif);
  }
  MemoryImageSink sink;
  load(ycbcr, sink);
  for (int x = 0; x < 2; ++x) {
    const float *p = sink.pixel(x, 0);
    EXPECT_NEAR(p[0] * 255.0f, float(TIFFGetR(raster[x])), 1e-3) << x;
    EXPECT_NEAR(p[1] * 255.0f, float(TIFFGetG(raster[x])), 1e-3) << x;
    EXPECT_NEAR(p[2] * 255.0f, float(TIFFGetB(raster[x])), 1e-3) << x;
  }
  // Taken for RGB, the second sample would show as green 200. Converted by the usual factors,
  // green is about 100 - 25 + 56 = 131.
  EXPECT_GT(std::fabs(sink.pixel(0, 0)[1] * 255.0f - 200.0f), 20.0f) << "Cb is not green";
  MemoryImageSink one;
  EXPECT_EQ(describe(LoadTIFFile(write("rgb1.tif", PHOTOMETRIC_RGB, 1, {100, 200}).c_str(), &one, nullptr)),
            "5|5: format is not supported");
}

TEST(TiffLoader, RgbaPathPlacesRowsOfEveryStripGroupByOrientation) {
  // Grey with alpha, 2 x 5, two rows per strip: the RGBA path reads strip
  // groups, the last one short. Stored pixel i has grey 10 i.
  std::vector<uint8_t> data;
  // Each pixel adds two bytes, grey and a full alpha, so the greys run from 0 to 90 without being
  // scaled by alpha.
  for (int i = 0; i < 10; ++i)
    data.insert(data.end(), {uint8_t(10 * i), 255});
  struct Row {
    uint16_t orientation;
    bool flipX, flipY;
  };
  // Orientations 5 to 8 are transposed (stored row r is displayed column
  // r) and then flipped as listed, in the 5 x 2 picture.
  const Row rows[] = {{1, false, false}, {2, true, false}, {3, true, true}, {4, false, true},
                      {5, false, false}, {6, true, false}, {7, true, true}, {8, false, true}};
  for (const Row &row : rows) {
    SCOPED_TRACE(row.orientation);
    TiffSpec s;
    s.width = 2;
    s.height = 5;
    s.samples = 2;
    s.extraSamples = 1;
    // Five rows make strip groups of 2, 2 and 1.
    s.rowsPerStrip = 2;
    s.orientation = row.orientation;
    const bool transposed = row.orientation >= 5;
    const int32_t width = transposed ? 5 : 2, height = transposed ? 2 : 5;
    MemoryImageSink sink;
    load(writeTiff("rgba-strips.tif", s, data), sink);
    ASSERT_EQ(sink.width(), width);
    ASSERT_EQ(sink.height(), height);
    ASSERT_EQ(sink.floatWrites(), 10);
    for (int r = 0; r < 5; ++r)
      for (int c = 0; c < 2; ++c) {
        const int across = transposed ? r : c, down = transposed ? c : r;
        // For orientation 6 the sample at stored row 0, column 1 has across 0 and down 1. The
        // horizontal flip moves it to x = 5 - 1 - 0 = 4, y = 1, where grey 10 is expected.
        const int x = row.flipX ? width - 1 - across : across, y = row.flipY ? height - 1 - down : down;
        EXPECT_NEAR(sink.pixel(x, y)[0] * 255.0f, float(10 * (2 * r + c)), 1e-3) << r << " " << c;
      }
  }
}

TEST(TiffLoader, StripsOfManyMegabytesAreReadRowByRow) {
  // One deflated strip of 4096 x 4100 grey samples (16.4 MB, above what is
  // decoded whole); row y holds y mod 251 + x mod 2. A sink that checks
  // every pixel as it arrives keeps the test small.
  TiffSpec s;
  s.width = 4096;
  s.height = 4100;
  s.compression = COMPRESSION_ADOBE_DEFLATE;
  std::vector<uint8_t> data(size_t(s.width) * s.height);
  // The width is even, so i mod 2 equals x mod 2. The largest value is 250 + 1 = 251, which fits a
  // byte without wrapping.
  for (size_t i = 0; i < data.size(); ++i)
    data[i] = uint8_t((i / s.width) % 251 + i % 2);
  const std::string path = writeTiff("bigstrip.tif", s, data);
  data.clear();
  struct CheckingSink final : ImageSink {
    void setSize(int32_t, int32_t) override {}
    int32_t isValid() override { return 1; }
    void discard() override {}
    // Pixels are expected as floats, so a packed write counts as wrong.
    void setPixel(int32_t, int32_t, uint32_t) override { ++wrong; }
    // Nothing is stored: each pixel is checked against the formula that made the file, and alpha
    // has to be exactly 1.
    void setPixelFloat(int32_t x, int32_t y, const float *rgba) override {
      ++pixels;
      if (std::fabs(rgba[0] * 255.0f - float(y % 251 + x % 2)) > 1e-3f || rgba[3] != 1.0f)
        ++wrong;
    }
    int64_t pixels = 0, wrong = 0;
  } sink;
  ASSERT_EQ(describe(LoadTIFFile(path.c_str(), &sink, nullptr)), "ok");
  // The count is needed next to the check for wrong values, because a load that delivered nothing
  // would have none wrong either.
  EXPECT_EQ(sink.pixels, int64_t(4096) * 4100);
  EXPECT_EQ(sink.wrong, 0);
  // The strip's byte count cut by a tenth: the first row past the data fails the
  // load.
  std::vector<uint8_t> bytes = readFile(path);
  // Reads n bytes with the lowest first, matching a file written in the order of a little-endian
  // machine.
  auto le = [&](size_t at, int n) {
    uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i)
      v = v << 8 | bytes[at + size_t(i)];
    return v;
  };
  // Byte 4 of a classic TIFF holds the directory's position. There a 2-byte count is followed by
  // entries of 12 bytes: tag, type, count and value.
  const size_t ifd = le(4, 4);
  for (size_t e = ifd + 2; e < ifd + 2 + 12 * le(ifd, 2); e += 12)
    if (le(e, 2) == TIFFTAG_STRIPBYTECOUNTS) {
      // With a single strip the byte count lies in the entry's own value field. With more, the
      // field would hold the position of a list and must not be patched like this.
      ASSERT_EQ(le(e + 4, 4), 1u);
      const uint32_t shorter = le(e + 8, 4) / 10 * 9;
      for (int i = 0; i < 4; ++i)
        bytes[e + 8 + size_t(i)] = uint8_t(shorter >> (8 * i));
    }
  const std::string cut = scratchPath("bigstrip-short.tif");
  writeFile(cut, bytes);
  CheckingSink partial;
  EXPECT_EQ(describe(LoadTIFFile(cut.c_str(), &partial, nullptr)), "2|2: error reading file");
  // Reading row by row means that rows may reach the sink before the error shows, but never all of
  // them.
  EXPECT_LT(partial.pixels, int64_t(4096) * 4100);
}

TEST(TiffLoader, TiledAndSeparatePlaneFilesMatchTheStripOriginal) {
  ZN_REQUIRE_TOOL("tiffcp");
  TiffSpec s;
  // The size is no multiple of a tile side. Tiles of 16 x 16 cover 48 x 32, so those at the right
  // and bottom edges hang over by 11, and outsideWrites below shows that this padding is not
  // delivered.
  s.width = 37;
  s.height = 21;
  s.samples = 4;
  s.extraSamples = 1;
  s.photometric = PHOTOMETRIC_RGB;
  s.rowsPerStrip = 5;
  const std::vector<uint8_t> data = ramp(size_t(37) * 21 * 4, 7);
  const std::string original = writeTiff("source.tif", s, data);
  struct Row {
    const char *name, *options;
  };
  // Each row changes only how the samples are stored: tiles, separate planes, compression or strip
  // height. The picture has to stay the same.
  const Row rows[] = {
      {"tiled.tif", "-t -w 16 -l 16"},
      {"separate.tif", "-p separate"},
      {"tiled-separate.tif", "-t -w 16 -l 32 -p separate"},
      {"lzw.tif", "-c lzw -r 3"},
      {"deflate-tiled.tif", "-c zip -t -w 32 -l 16"},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    const std::string path = scratchPath(row.name);
    ASSERT_TRUE(run("tiffcp " + std::string(row.options) + " '" + original + "' '" + path + "'"));
    MemoryImageSink sink;
    load(path, sink);
    // The comparison is with the samples in memory, not with a load of the original file, so an
    // error common to both files would still show. Alpha is included.
    EXPECT_LE(maxDifference(sink, data, 4), 1e-6);
    EXPECT_EQ(sink.outsideWrites(), 0);
  }
}

TEST(TiffLoader, AgreesWithImageMagickOnItsOwnFiles) {
  ZN_REQUIRE_TOOL("convert");
  const char *options[] = {"-depth 8 -compress none", "-depth 16 -compress lzw",
                           "-colorspace gray -depth 8", "-compress jpeg -quality 100",
                           "-depth 8 -alpha on -define tiff:tile-geometry=16x16"};
  for (const char *option : options) {
    SCOPED_TRACE(option);
    const std::string path = scratchPath("magick.tif");
    ASSERT_TRUE(run("convert -size 23x17 plasma:fractal -seed 9 " + std::string(option) + " '" + path +
                    "' 2>/dev/null"));
    MemoryImageSink sink;
    load(path, sink);
    int32_t w, h;
    const std::vector<uint8_t> reference = magickRgba8(path, w, h);
    // The reference has 8 bits a channel, so a 16-bit sample can differ from it by up to one step,
    // 1 / 255.
    EXPECT_LE(maxDifference(sink, reference, 4), 1.0 / 255 + 1e-6);
  }
}

TEST(TiffLoader, ShortStripsAndBrokenFilesFail) {
  TiffSpec s;
  s.width = 16;
  s.height = 16;
  s.samples = 3;
  s.photometric = PHOTOMETRIC_RGB;
  const std::string path = writeTiff("whole.tif", s, ramp(16 * 16 * 3));
  // A hand-made grey file whose single PackBits strip decodes to 6 of the
  // 16 bytes its rows need.
  Bytes tiff;
  tiff.text("II").le16(42).le32(8).le16(9);
  auto entry = [&](uint16_t tag, uint16_t type, uint32_t value) {
    tiff.le16(tag).le16(type).le32(1);
    type == 3 ? tiff.le16(value).le16(0) : tiff.le32(value);
  };
  entry(256, 3, 4);
  entry(257, 3, 4);
  entry(258, 3, 8);
  // 32773 is the code for PackBits compression.
  entry(259, 3, 32773);
  entry(262, 3, 1);
  // Here nine entries put the data at 8 + 2 + 108 + 4 = byte 122.
  entry(273, 4, 8 + 2 + 9 * 12 + 4);
  entry(277, 3, 1);
  entry(278, 3, 4);
  entry(279, 4, 7);
  // In PackBits the byte 5 announces 5 + 1 = 6 literal bytes. The strip's 7 bytes are therefore
  // used up in good order, and only the decoded length falls short of 4 x 4.
  tiff.le32(0).raw({5, 1, 2, 3, 4, 5, 6});
  const std::string shortStrip = scratchPath("short.tif");
  writeFile(shortStrip, tiff.data);
  MemoryImageSink sink;
  EXPECT_EQ(describe(LoadTIFFile(shortStrip.c_str(), &sink, nullptr)), "2|2: error reading file");
  EXPECT_EQ(sink.discardCount(), 1);
  ImageInfo info;
  // Six bytes are less than the 8-byte file header, so the file cannot even be opened as a TIFF:
  // code 1.
  EXPECT_EQ(LoadTIFHeader(truncatedCopy(path, 6, "head.tif").c_str(), &info).getCode(), 1);
  MemoryImageSink tiny(4);
  // The file is the undamaged one, so code 4 comes from the sink and not from the data.
  EXPECT_EQ(describe(LoadTIFFile(path.c_str(), &tiny, nullptr)), "4|4: cannot allocate memory");
}

// Two deflated strips of a grey-and-alpha image (the RGBA path): the first
// holds 1 MiB of noise, the second is written whole or replaced by ten raw
// bytes. The file as a whole could still decode to every pixel; the second
// strip alone cannot, and is refused before the sink is sized.
// libtiff's RGBA reader told to go on after a strip that fails leaves its
// rows empty and reports success: the load stops there with error 5.
TEST(TiffLoader, RgbaPathFailsOnAStripThatDoesNotDecode) {
  TiffSpec s;
  s.width = 4;
  s.height = 4;
  s.samples = 4;
  s.photometric = PHOTOMETRIC_SEPARATED;
  s.rowsPerStrip = 2;
  s.compression = COMPRESSION_LZW;
  const std::string path = writeTiff("cmyk-lzw.tif", s, ramp(4 * 4 * 4));
  // The untouched file has to load first, so that the later failure can only come from the
  // overwritten strip.
  MemoryImageSink whole;
  load(path, whole);
  uint64_t offset = 0, count = 0;
  {
    TIFF *tif = TIFFOpen(path.c_str(), "r");
    ASSERT_NE(tif, nullptr);
    // Strip 1 holds rows 2 and 3. Its place is asked from libtiff, as the compressed length is not
    // known beforehand.
    offset = TIFFGetStrileOffset(tif, 1);
    count = TIFFGetStrileByteCount(tif, 1);
    TIFFClose(tif);
  }
  std::vector<uint8_t> bytes = readFile(path);
  ASSERT_LE(offset + count, bytes.size());
  // Overwriting in place keeps the file's length and all its tags valid. Only decoding can notice:
  // nine one-bits are the LZW code 511, which is not in the table at the start of a strip.
  std::fill(bytes.begin() + std::ptrdiff_t(offset), bytes.begin() + std::ptrdiff_t(offset + count), uint8_t(0xFF));
  const std::string broken = scratchPath("cmyk-lzw-broken.tif");
  writeFile(broken, bytes);
  MemoryImageSink sink;
  EXPECT_EQ(describe(LoadTIFFile(broken.c_str(), &sink, nullptr)), "5|5: format is not supported");
  EXPECT_EQ(sink.discardCount(), 1);
}

TEST(TiffLoader, RgbaPathRefusesAStripItsBytesCannotDecodeTo) {
  const auto write = [](const std::string &name, bool cutSecondStrip) {
    const std::string path = scratchPath(name);
    TIFF *tif = TIFFOpen(path.c_str(), "w");
    // Each strip decodes to 2048 x 256 x 2 = 1048576 bytes, the number in the message expected
    // below.
    const uint32_t width = 2048, height = 512, rows = 256;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 2);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    uint16_t kind = EXTRASAMPLE_UNASSALPHA;
    TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &kind);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rows);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    std::vector<uint8_t> strip(size_t(width) * rows * 2);
    uint32_t seed = 12345;
    for (uint8_t &b : strip) {
      seed = seed * 1664525u + 1013904223u;
      // The multiplication wraps at 32 bits, and the top byte is taken because the low bits of
      // such a generator repeat soon. Deflate cannot shrink the result, so strip 0 stays near 1
      // MiB.
      b = uint8_t(seed >> 24);
    }
    TIFFWriteEncodedStrip(tif, 0, strip.data(), tmsize_t(strip.size()));
    // A strip of zeros deflates to about 1 kB, close to the best deflate can do, and must still be
    // accepted. Ten bytes could give some 10 kB at most.
    std::fill(strip.begin(), strip.end(), uint8_t(0));
    if (cutSecondStrip)
      TIFFWriteRawStrip(tif, 1, strip.data(), 10);
    else
      TIFFWriteEncodedStrip(tif, 1, strip.data(), tmsize_t(strip.size()));
    TIFFClose(tif);
    return path;
  };
  MemoryImageSink whole;
  load(write("deflated.tif", false), whole);
  EXPECT_EQ(whole.width(), 2048);
  MemoryImageSink sink;
  EXPECT_EQ(describe(LoadTIFFile(write("cutstrip.tif", true).c_str(), &sink, nullptr)),
            "2|2: error reading file: strip 1 decodes to 1048576 bytes, which its 10 bytes in the file cannot hold");
  EXPECT_EQ(sink.setSizeCalls(), 0);
}

TEST(TiffLoader, HeaderAndAttributeReaders) {
  TiffSpec s;
  s.width = 5;
  s.height = 7;
  s.bits = 16;
  s.samples = 3;
  s.photometric = PHOTOMETRIC_RGB;
  s.sampleFormat = SAMPLEFORMAT_INT;
  s.description = "made here SHA-1=0123456789abcdef";
  // Three samples of two bytes make 6 bytes a pixel, which is also where the 48 bits and 6 bytes
  // below come from.
  const std::string path = writeTiff("attrs.tif", s, std::vector<uint8_t>(5 * 7 * 6, 0));
  ImageInfo info;
  ASSERT_FALSE(LoadTIFHeader(path.c_str(), &info));
  EXPECT_EQ(info.width, 5);
  EXPECT_EQ(info.height, 7);
  EXPECT_EQ(info.bitsPerPixel, 48);
  EXPECT_EQ(info.channels, 3);
  EXPECT_EQ(info.bytesPerPixel, 6);
  EXPECT_EQ(info.sampleFormat, 1);
  char text[41 + 8];
  EXPECT_EQ(LoadTIFAttributes(path.c_str(), text, sizeof text), 1);
  // Only what follows SHA-1= is returned; the words before it are dropped.
  EXPECT_STREQ(text, "0123456789abcdef");
  // A full SHA-1 has 40 hex digits and needs 41 bytes with its terminator. A buffer of 40 is
  // refused even though the 16 digits in this file would fit.
  EXPECT_EQ(LoadTIFAttributes(path.c_str(), text, 40), 0);
  s.description = nullptr;
  const std::string plain = writeTiff("noattrs.tif", s, std::vector<uint8_t>(5 * 7 * 6, 0));
  // Without a description there is nothing to search, and the answer is 0 as well.
  EXPECT_EQ(LoadTIFAttributes(plain.c_str(), text, sizeof text), 0);
}

// Hand-made 4 x 4 grey files with one tag at a value that leaves nothing
// to step by: the load fails with an error instead of dividing by zero or
// walking tiles that never advance.
TEST(TiffLoader, ZeroSampleCountsAndTileSidesAreErrors) {
  struct Case {
    const char *name;
    uint16_t tag;
    uint32_t value;
  } cases[] = {
      {"no samples a pixel", 277, 0},
      {"no bits a sample", 258, 0},
      {"rows per strip 0", 278, 0},
      {"tile width 0", 322, 0},
  };
  for (const Case &c : cases) {
    Bytes tiff;
    const bool tiled = c.tag == 322;
    const uint16_t entries = tiled ? 11 : 9;
    tiff.text("II").le16(42).le32(8).le16(entries);
    const uint32_t data = 8 + 2 + entries * 12 + 4;
    auto entry = [&](uint16_t tag, uint16_t type, uint32_t value) {
      // The tag under test gets its zero here, so the calls below can list ordinary values and
      // each case differs from them in one place.
      if (tag == c.tag)
        value = c.value;
      tiff.le16(tag).le16(type).le32(1);
      type == 3 ? tiff.le16(uint16_t(value)).le16(0) : tiff.le32(value);
    };
    entry(256, 3, 4);
    entry(257, 3, 4);
    entry(258, 3, 8);
    entry(259, 3, 1);
    entry(262, 3, 1);
    if (!tiled) {
      entry(273, 4, data);
      entry(277, 3, 1);
      entry(278, 3, 4);
      entry(279, 4, 16);
    } else {
      entry(277, 3, 1);
      entry(322, 3, 16);
      entry(323, 3, 16);
      entry(324, 4, data);
      // A grey tile of 16 x 16 takes 256 bytes even though the picture is only 4 x 4, because
      // tiles are stored whole.
      entry(325, 4, 256);
    }
    tiff.le32(0).fill(tiled ? 256 : 16, 7);
    const std::string path = scratchPath("zero.tif");
    writeFile(path, tiff.data);
    MemoryImageSink sink;
    // Any error will do: the cases may be refused at different points, so no code is fixed.
    EXPECT_TRUE(LoadTIFFile(path.c_str(), &sink, nullptr).isError()) << c.name;
  }
}
