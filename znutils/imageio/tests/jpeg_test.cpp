// JPEG loader against files written by ImageMagick and decoded by djpeg.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <jpeglib.h>

#include "TestFiles.h"
#include "znutils/imageio/ImageLoaders.h"

using namespace ZnUtils;
using namespace ZnUtils::test;

// Each image is written by convert and decoded twice, by djpeg and by the loader. No pixel values
// are fixed here, so the test does not depend on what the plasma generator draws.
TEST(JpegLoader, PixelsMatchDjpegForColourAndGrey) {
  ZN_REQUIRE_TOOL("convert");
  ZN_REQUIRE_TOOL("djpeg");
  struct Row {
    const char *name, *options;
    int32_t channels;
    // Rows that give no size take this one. Neither side is a multiple of 8, so the blocks at the
    // right and bottom edges are only partly used; 1003 x 67 keeps that property.
    int32_t width = 19, height = 13;
  };
  // Colour images are decoded into packed pixels directly; the large ones
  // take the decoder's vector paths over whole rows.
  const Row rows[] = {
      {"colour.jpg", "-quality 90", 3},
      {"grey.jpg", "-colorspace gray -type grayscale", 1},
      {"progressive.jpg", "-interlace JPEG -sampling-factor 2x2", 3},
      {"large420.jpg", "-quality 85 -sampling-factor 2x2", 3, 1003, 67},
      {"large444.jpg", "-quality 95 -sampling-factor 1x1", 3, 1003, 67},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    const std::string path = scratchPath(row.name), ppm = scratchPath("ref.pnm");
    ASSERT_TRUE(run("convert -size " + std::to_string(row.width) + "x" + std::to_string(row.height) +
                    " plasma:fractal -seed 5 " + std::string(row.options) + " '" + path + "' 2>/dev/null"));
    ASSERT_TRUE(run("djpeg -pnm -outfile '" + ppm + "' '" + path + "'"));
    int32_t w = 0, h = 0, channels = 0;
    const std::vector<uint8_t> reference = readPnm(ppm, w, h, channels);
    // djpeg writes one sample per pixel for grey and three for colour. A wrong count would make
    // the comparison step through the reference at the wrong stride, so the test stops here.
    ASSERT_EQ(channels, row.channels);
    MemoryImageSink sink;
    ImageInfo info;
    ASSERT_EQ(describe(LoadJPGFile(path.c_str(), &sink, &info)), "ok");
    EXPECT_EQ(sink.width(), row.width);
    EXPECT_EQ(sink.height(), row.height);
    EXPECT_EQ(info.channels, row.channels);
    // The info describes the file's components, not the sink's packed 32-bit pixels: 3 bytes for
    // colour and 1 for grey.
    EXPECT_EQ(info.bytesPerPixel, row.channels);
    EXPECT_EQ(info.bitsPerPixel, row.channels * 8);
    // One level of an 8-bit sample is about 0.004, so this tolerance asks for identical bytes.
    EXPECT_LE(maxDifference(sink, reference, channels), 1e-6);
    if (row.channels == 1) {
      const uint32_t p = sink.packed(4, 4);
      // Multiplying by 0x010101 copies the grey byte into all three colours: 0x7A gives
      // 0xFF7A7A7A.
      EXPECT_EQ(p, 0xFF000000u | (p & 0xFF) * 0x010101u);
    }
  }
}

// A uniform image keeps JPEG loss small, so the ink formula can be checked against numbers worked
// out by hand.
TEST(JpegLoader, CmykFilesConvertToOpaqueRgb) {
  ZN_REQUIRE_TOOL("convert");
  const std::string path = scratchPath("cmyk.jpg");
  ASSERT_TRUE(run("convert -size 8x8 xc:'cmyk(10%,40%,70%,20%)' -colorspace cmyk -quality 100 '" +
                  path + "'"));
  MemoryImageSink sink;
  ImageInfo info;
  ASSERT_EQ(describe(LoadJPGFile(path.c_str(), &sink, &info)), "ok");
  // Both readers report the four components stored in the file, although the pixels delivered are
  // opaque RGB.
  EXPECT_EQ(info.channels, 4);
  ImageInfo header;
  ASSERT_FALSE(LoadJPGHeader(path.c_str(), &header));
  EXPECT_EQ(header.channels, 4);
  // All pixels equal: 255 (1 - C)(1 - K) and so on, opaque.
  const uint32_t p = sink.packed(3, 3);
  EXPECT_EQ(p >> 24, 0xFFu);
  // With C 10%, M 40%, Y 70% and K 20% the expected values are 183.6 red, 122.4 green and 61.2
  // blue. The margin of 3 takes up rounding and coding loss.
  EXPECT_NEAR(int((p >> 16) & 0xFF), 255 * 0.9 * 0.8, 3);
  EXPECT_NEAR(int((p >> 8) & 0xFF), 255 * 0.6 * 0.8, 3);
  EXPECT_NEAR(int(p & 0xFF), 255 * 0.3 * 0.8, 3);
  EXPECT_EQ(sink.packed(0, 7), p);
}

TEST(JpegLoader, HeaderReaderReportsComponentsOfTheFile) {
  ZN_REQUIRE_TOOL("convert");
  const std::string path = scratchPath("hdr.jpg");
  ASSERT_TRUE(run("convert -size 33x21 xc:orange '" + path + "'"));
  ImageInfo info;
  ASSERT_EQ(describe(LoadJPGHeader(path.c_str(), &info)), "ok");
  // Width and height differ so that swapping them would show.
  EXPECT_EQ(info.width, 33);
  EXPECT_EQ(info.height, 21);
  EXPECT_EQ(info.channels, 3);
  EXPECT_EQ(info.bytesPerPixel, 3);
  EXPECT_EQ(info.bitsPerPixel, 24);
}

// A cut file of each coding libjpeg decodes differently loads as libjpeg's
// standard handling gives (djpeg's pixels), with its warning printed.
TEST(JpegLoader, FilesCutShortLoadWithLibjpegsWarning) {
  ZN_REQUIRE_TOOL("convert");
  ZN_REQUIRE_TOOL("djpeg");
  const struct {
    const char *name;
    const char *options;
  } codings[] = {{"baseline", ""}, {"progressive", "-interlace Plane"}, {"grey", "-colorspace Gray"}};
  for (const auto &coding : codings) {
    SCOPED_TRACE(coding.name);
    const std::string path = scratchPath(std::string(coding.name) + ".jpg");
    ASSERT_TRUE(run(std::string("convert -size 64x256 plasma:fractal -seed 3 ") + coding.options + " '" + path + "'"));
    // The cut falls inside the first scan: halfway between the first start
    // of scan and the next (or the end of the file).
    const std::vector<unsigned char> file = readFile(path);
    const std::string bytes(file.begin(), file.end());
    // Inside coded scan data an FF byte is followed by 00 or a restart marker, so this pair cannot
    // turn up there by chance and the search for the next scan is reliable.
    const size_t firstScan = bytes.find("\xFF\xDA");
    ASSERT_NE(firstScan, std::string::npos);
    // With a single scan, find returns npos, the largest size_t, and min turns it into the file
    // size. For a scan at 600 in a file of 5000 bytes the cut then falls at 2800.
    const size_t nextScan = std::min(bytes.find("\xFF\xDA", firstScan + 2), bytes.size());
    const std::string cut =
        truncatedCopy(path, (firstScan + nextScan) / 2, std::string("half-") + coding.name + ".jpg");
    const std::string ppm = scratchPath("cut.pnm");
    // djpeg exits 2 after a warning.
    ASSERT_TRUE(run("djpeg -pnm -outfile '" + ppm + "' '" + cut + "' 2>/dev/null; test $? -eq 2"));
    int32_t w = 0, h = 0, channels = 0;
    const std::vector<uint8_t> reference = readPnm(ppm, w, h, channels);
    MemoryImageSink sink;
    testing::internal::CaptureStderr();
    // No assertion that returns early may stand between the two capture calls: googletest allows
    // one stderr capture at a time, and the next coding would start another.
    const std::string result = describe(LoadJPGFile(cut.c_str(), &sink, nullptr));
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, "ok");
    EXPECT_NE(printed.find("Premature end of JPEG file"), std::string::npos) << printed;
    EXPECT_EQ(sink.discardCount(), 0);
    // The size has to match before the pixels are compared with the reference.
    ASSERT_EQ(sink.width(), w);
    ASSERT_EQ(sink.height(), h);
    EXPECT_LE(maxDifference(sink, reference, channels), 1e-6);
  }
}

TEST(JpegLoader, BrokenFilesGiveError3AndSinkFailureError4) {
  ZN_REQUIRE_TOOL("convert");
  const std::string path = scratchPath("ok.jpg");
  ASSERT_TRUE(run("convert -size 40x40 plasma:fractal '" + path + "'"));
  const std::string notJpeg = scratchPath("not.jpg");
  writeFile(notJpeg, Bytes().text("this is not a jpeg file at all").data);
  MemoryImageSink sink;
  ImageInfo info;
  EXPECT_EQ(describe(LoadJPGFile(notJpeg.c_str(), &sink, &info)), "3|3: error in file format");
  EXPECT_EQ(describe(LoadJPGHeader(notJpeg.c_str(), &info)), "3|3: error in file format");
  // Thirty bytes end before the frame header that holds the size, so the header reader has nothing
  // to report.
  EXPECT_EQ(describe(LoadJPGHeader(truncatedCopy(path, 30, "hcut.jpg").c_str(), &info)),
            "3|3: error in file format");
  // A complete image whose end marker alone is missing loads.
  const size_t size = readFile(path).size();
  // The end marker is two bytes, FF D9, so this cut removes no coded data.
  EXPECT_EQ(describe(LoadJPGFile(truncatedCopy(path, size - 2, "noeoi.jpg").c_str(), &sink, nullptr)), "ok");
  MemoryImageSink tiny(4);
  ErrorCode error = LoadJPGFile(path.c_str(), &tiny, nullptr);
  // The limit of 4 cannot hold 40 x 40 pixels. The code alone tells of the failure, the message
  // being empty, and no pixel may have been written.
  EXPECT_EQ(error.getCode(), 4);
  EXPECT_STREQ(error.head()->message, "");
  EXPECT_EQ(tiny.packedWrites(), 0);
}

namespace {

/// A small baseline grey JPEG written by libjpeg.
std::vector<uint8_t> greyJpeg(int width, int height) {
  jpeg_compress_struct c{};
  jpeg_error_mgr errors{};
  // The error manager must be in place before jpeg_create_compress, which may already report
  // through it. The standard one ends the process on an error, so there is no failure return to
  // check.
  c.err = jpeg_std_error(&errors);
  jpeg_create_compress(&c);
  unsigned char *out = nullptr;
  unsigned long size = 0;
  // The library allocates the buffer itself and sets out and size. Their final values are there
  // after jpeg_finish_compress, which is why the copy is made below it.
  jpeg_mem_dest(&c, &out, &size);
  c.image_width = JDIMENSION(width);
  c.image_height = JDIMENSION(height);
  c.input_components = 1;
  c.in_color_space = JCS_GRAYSCALE;
  // The defaults follow from in_color_space, so that has to be set first.
  jpeg_set_defaults(&c);
  jpeg_start_compress(&c, TRUE);
  std::vector<JSAMPLE> row(size_t(width), 128);
  JSAMPROW rows[1] = {row.data()};
  // jpeg_write_scanlines advances next_scanline, which ends the loop; the same grey row serves for
  // each line.
  while (c.next_scanline < c.image_height)
    jpeg_write_scanlines(&c, rows, 1);
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  std::vector<uint8_t> bytes(out, out + size);
  // jpeg_mem_dest leaves its malloc'd buffer to the caller, and jpeg_destroy_compress does not
  // release it.
  std::free(out);
  return bytes;
}

} // namespace

TEST(JpegLoader, A12BitFileNamesItsPrecision) {
  // The library reads 8-bit samples: a file of 12-bit samples (its frame
  // header's precision byte) is refused with error 3 naming the precision.
  std::vector<uint8_t> bytes = greyJpeg(8, 8);
  // The walk starts behind the two bytes of the start marker. Each segment is FF, a marker byte
  // and a big-endian length that counts itself but not the marker. A segment at 2 with length 16
  // therefore puts the next at 2 + 2 + 16 = 20.
  size_t sof = 2;
  while (sof + 4 < bytes.size() && !(bytes[sof] == 0xFF && bytes[sof + 1] == 0xC0))
    sof += 2 + (size_t(bytes[sof + 2]) << 8 | bytes[sof + 3]);
  ASSERT_LT(sof + 4, bytes.size());
  const std::string path8 = scratchPath("8bit.jpg"), path12 = scratchPath("12bit.jpg");
  writeFile(path8, bytes);
  // Two marker bytes and two length bytes precede the precision. The files differ in this byte
  // alone, so the 8-bit one loading shows that the precision causes the refusal.
  bytes[sof + 4] = 12;
  writeFile(path12, bytes);
  MemoryImageSink sink;
  ImageInfo info;
  EXPECT_EQ(describe(LoadJPGFile(path8.c_str(), &sink, &info)), "ok");
  EXPECT_EQ(describe(LoadJPGFile(path12.c_str(), &sink, &info)),
            "3|3: error in file format: Unsupported JPEG data precision 12");
  EXPECT_EQ(describe(LoadJPGHeader(path12.c_str(), &info)),
            "3|3: error in file format: Unsupported JPEG data precision 12");
}
