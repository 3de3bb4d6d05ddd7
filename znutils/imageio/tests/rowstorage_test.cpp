// Loaders that convert decoded rows straight into the memory sink's own
// rows give the same pixels as through a sink that takes them one by one.
// The images are 1000 pixels wide, so some of their rows straddle two of
// the memory sink's blocks and go through setRow or setRowFloat instead.

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TestFiles.h"
#include "znutils/imageio/ImageLoaders.h"

using namespace ZnUtils;
using namespace ZnUtils::test;

namespace {

/// Keeps every pixel as its setPixel or setPixelFloat call gave it, and
/// offers no rows of its own.
class PixelByPixelSink final : public ImageSink {
public:
  void setSize(int32_t width, int32_t height) override {
    width_ = width;
    height_ = height;
    rgba_.assign(size_t(width) * size_t(height) * 4, 0.0f);
    packed_.assign(size_t(width) * size_t(height), 0u);
  }
  int32_t isValid() override { return 1; }
  void discard() override {}
  void setPixel(int32_t x, int32_t y, uint32_t argb) override {
    const size_t i = index(x, y);
    packed_[i] = argb;
    const float unpacked[4] = {float((argb >> 16) & 0xFF) / 255.0f, float((argb >> 8) & 0xFF) / 255.0f,
                               float(argb & 0xFF) / 255.0f, float(argb >> 24) / 255.0f};
    std::memcpy(&rgba_[4 * i], unpacked, sizeof unpacked);
  }
  void setPixelFloat(int32_t x, int32_t y, const float *rgba) override {
    const size_t i = index(x, y);
    packed_[i] = 0;
    std::memcpy(&rgba_[4 * i], rgba, 4 * sizeof(float));
  }

  int32_t width_ = 0, height_ = 0;
  std::vector<float> rgba_;
  std::vector<uint32_t> packed_;

private:
  size_t index(int32_t x, int32_t y) const { return size_t(y) * size_t(width_) + size_t(x); }
};

using LoadFn = ErrorCode (*)(const char *, ImageSink *, ImageInfo *);

/// Loads the file both ways and compares every pixel bit for bit.
void expectSamePixels(LoadFn load, const std::string &path) {
  PixelByPixelSink reference;
  MemoryImageSink sink;
  ASSERT_EQ(describe(load(path.c_str(), &reference, nullptr)), "ok");
  ASSERT_EQ(describe(load(path.c_str(), &sink, nullptr)), "ok");
  ASSERT_EQ(sink.width(), reference.width_);
  ASSERT_EQ(sink.height(), reference.height_);
  EXPECT_EQ(sink.outsideWrites(), 0);
  EXPECT_EQ(sink.packedWrites() + sink.floatWrites(), int64_t(sink.width()) * sink.height());
  int64_t differing = 0;
  for (int32_t y = 0; y < sink.height(); ++y)
    for (int32_t x = 0; x < sink.width(); ++x) {
      const size_t i = size_t(y) * size_t(sink.width()) + size_t(x);
      if (std::memcmp(sink.pixel(x, y), &reference.rgba_[4 * i], 4 * sizeof(float)) != 0 ||
          sink.packed(x, y) != reference.packed_[i])
        ++differing;
    }
  EXPECT_EQ(differing, 0);
}

struct Case {
  const char *name;
  const char *extension;
  LoadFn load;
  const char *options; ///< ImageMagick output options, then the file name
};

class RowStorage : public testing::TestWithParam<Case> {};

} // namespace

TEST_P(RowStorage, GivesThePixelsOfAPixelByPixelSink) {
  ZN_REQUIRE_TOOL("convert");
  const Case &c = GetParam();
  const std::string path = scratchPath(std::string(c.name) + c.extension);
  ASSERT_TRUE(run("convert -size 1000x140 plasma:fractal -seed 7 \\( -size 1000x140 gradient: \\) "
                  "-alpha off -compose copy-opacity -composite " +
                  std::string(c.options) + "'" + path + "' 2>/dev/null"));
  expectSamePixels(c.load, path);
}

INSTANTIATE_TEST_SUITE_P(
    Loaders, RowStorage,
    testing::Values(
        // Strips of 8-bit RGB and RGBA: converted into the sink's rows.
        Case{"tiff_rgb8", ".tif", LoadTIFFile, "-alpha off -depth 8 -compress zip "},
        Case{"tiff_rgba8", ".tif", LoadTIFFile, "-depth 8 -compress lzw "},
        // Other strip layouts and orientations: the general conversion.
        Case{"tiff_rgb16", ".tif", LoadTIFFile, "-alpha off -depth 16 "},
        Case{"tiff_grey8", ".tif", LoadTIFFile, "-alpha off -colorspace gray -depth 8 "},
        Case{"tiff_planes", ".tif", LoadTIFFile, "-depth 8 -interlace plane "},
        Case{"tiff_palette", ".tif", LoadTIFFile, "-alpha off -type palette "},
        Case{"tiff_mirrored", ".tif", LoadTIFFile, "-alpha off -depth 8 -orient TopRight "},
        Case{"tiff_flipped", ".tif", LoadTIFFile, "-depth 8 -orient BottomRight "},
        // Tiles and the RGBA reader: pixel by pixel or setRowFloat as before.
        Case{"tiff_tiled", ".tif", LoadTIFFile, "-depth 8 -define tiff:tile-geometry=64x64 "},
        Case{"tiff_cmyk", ".tif", LoadTIFFile, "-alpha off -colorspace cmyk -depth 8 "},
        Case{"png_rgb8", ".png", LoadPNGFile, "-alpha off -depth 8 PNG24:"},
        Case{"png_rgba16", ".png", LoadPNGFile, "PNG64:"},
        Case{"png_interlaced", ".png", LoadPNGFile, "-depth 8 -interlace PNG PNG32:"},
        Case{"jpeg_rgb", ".jpg", LoadJPGFile, "-alpha off -quality 90 JPG:"},
        Case{"jpeg_grey", ".jpg", LoadJPGFile, "-alpha off -colorspace gray JPG:"}),
    [](const testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });
