// The stream entries of the format table: bytes in memory load exactly as
// the same bytes from a file, and fail where the file fails when cut short.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TestFiles.h"
#include "znutils/core/PMemoryStream.h"
#include "znutils/imageio/ImageFormatDesc.h"

using namespace ZnUtils;
using namespace ZnUtils::test;

namespace {

struct Result {
  std::string error;
  int32_t width = 0, height = 0;
  std::vector<float> pixels;
  bool operator==(const Result &) const = default;
};

Result fromFile(const ImageFormatDesc &desc, const std::string &path) {
  Result r;
  MemoryImageSink sink;
  ImageInfo info;
  r.error = describe(desc.loadFile ? desc.loadFile(path.c_str(), &sink, &info) : desc.loadHeader(path.c_str(), &info));
  r.width = info.width;
  r.height = info.height;
  r.pixels = sink.floats();
  return r;
}

Result fromMemory(const ImageFormatDesc &desc, const std::vector<uint8_t> &bytes) {
  Result r;
  MemoryImageSink sink;
  ImageInfo info;
  PMemoryStream stream(bytes.data(), bytes.size());
  r.error = describe(desc.loadStream ? desc.loadStream(stream, &sink, &info) : desc.loadStreamHeader(stream, &info));
  r.width = info.width;
  r.height = info.height;
  r.pixels = sink.floats();
  return r;
}

} // namespace

TEST(ImageStreams, MemoryLoadsLikeTheFileWholeAndTruncated) {
  ZN_REQUIRE_TOOL("convert");
  // Every format ImageMagick writes; PIC has no writer there.
  const struct {
    int format;
    const char *prefix;
    const char *extension;
  } cases[] = {{kImageFormatPNG, "PNG32", "png"}, {kImageFormatTGA, "TGA", "tga"}, {kImageFormatJPG, "JPG", "jpg"},
               {kImageFormatBMP, "BMP3", "bmp"},  {kImageFormatEXR, "EXR", "exr"}, {kImageFormatHDR, "HDR", "hdr"},
               {kImageFormatSGI, "SGI", "sgi"},   {kImageFormatTIF, "TIFF", "tif"}, {kImageFormatPSD, "PSD", "psd"},
               {kImageFormatDDS, "DDS", "dds"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.extension);
    const ImageFormatDesc *desc = nullptr;
    for (const ImageFormatDesc &d : kImageFormats)
      if (d.formatId == uint64_t(c.format))
        desc = &d;
    ASSERT_NE(desc, nullptr);
    ASSERT_NE(desc->loadStreamHeader, nullptr);
    EXPECT_EQ(desc->loadStream != nullptr, desc->loadFile != nullptr);
    const std::string path = scratchPath(std::string("stream.") + c.extension);
    // ImageMagick has no EXR writer here: OpenImageIO's tool writes that one.
    const std::string make =
        c.format == kImageFormatEXR
            ? "oiiotool --pattern fill:top=1,0.5,0:bottom=0,0.25,0.75 9x5 3 -d half -o '" + path + "'"
            : std::string("convert -size 9x5 gradient:'#ff8000-#0040c0' ") + c.prefix + ":'" + path + "'";
    if (c.format == kImageFormatEXR && !haveTool("oiiotool"))
      continue;
    ASSERT_TRUE(run(make + " 2>/dev/null"));
    const std::vector<uint8_t> bytes = readFile(path);
    ASSERT_FALSE(bytes.empty());
    const Result whole = fromFile(*desc, path);
    EXPECT_EQ(whole.error, "ok") << "the file itself loads";
    EXPECT_EQ(fromMemory(*desc, bytes), whole);
    for (size_t cut : {size_t(0), size_t(20), bytes.size() / 2, bytes.size() - 1}) {
      SCOPED_TRACE(cut);
      const std::string shortPath =
          truncatedCopy(path, cut, std::string("stream_cut.") + c.extension);
      const Result fileResult = fromFile(*desc, shortPath);
      const Result memoryResult = fromMemory(*desc, ZnTest::truncated(bytes, cut));
      // The texts may differ: a file's message names its path, and libtiff
      // refusing a damaged header is an open failure for a file.
      EXPECT_EQ(memoryResult.error == "ok", fileResult.error == "ok") << memoryResult.error << " / " << fileResult.error;
      EXPECT_EQ(memoryResult.width, fileResult.width);
    }
  }
}
