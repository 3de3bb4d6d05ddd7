// PSD header reader, colour-mode converters and blend modes.

#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "TestFiles.h"
#include "znutils/imageio/ImageLoaders.h"
#include "znutils/imageio/PsdFormat.h"

using namespace ZnUtils;
using namespace ZnUtils::test;

namespace {

// Fields follow the order of the PSD file header, big-endian, with height ahead of width, so the
// two are easy to swap when adding a row. The fill is the six reserved zero bytes.
Bytes psdHeader(const char *signature, uint32_t version, uint32_t channels, uint32_t height,
                uint32_t width, uint32_t depth, uint32_t mode) {
  Bytes b;
  b.text(signature).be16(version).fill(6, 0).be16(channels).be32(height).be32(width).be16(depth).be16(mode);
  return b;
}

/// The table's entry of a four-character key, or null.
const PsdBlendMode *blendMode(const char *key) {
  // Keys compare whole, trailing spaces included: "mul " is found, "mul" gives null. The first
  // match wins.
  for (const PsdBlendMode &mode : kPsdBlendModes)
    if (std::string(mode.key) == key)
      return &mode;
  return nullptr;
}

} // namespace

TEST(PsdHeader, AcceptedAndRefusedHeaders) {
  struct Row {
    const char *name;
    Bytes bytes;
    int32_t code;
  };
  // The first two rows are accepted, and lab.psd sits on the limits: 56 channels and a width of
  // 30000. The refused rows change one field of a valid header each, with ch57 and w30001 one past
  // those limits, except short.psd, which stops after the version.
  const Row rows[] = {
      {"ok.psd", psdHeader("8BPS", 1, 3, 480, 640, 16, 3), 0},
      {"lab.psd", psdHeader("8BPS", 1, 56, 1, 30000, 1, 9), 0},
      {"v2.psd", psdHeader("8BPS", 2, 3, 480, 640, 8, 3), 3},
      {"mode5.psd", psdHeader("8BPS", 1, 3, 480, 640, 8, 5), 3},
      {"mode10.psd", psdHeader("8BPS", 1, 3, 480, 640, 8, 10), 3},
      {"ch57.psd", psdHeader("8BPS", 1, 57, 480, 640, 8, 3), 3},
      {"ch0.psd", psdHeader("8BPS", 1, 0, 480, 640, 8, 3), 3},
      {"w30001.psd", psdHeader("8BPS", 1, 3, 480, 30001, 8, 3), 3},
      {"depth4.psd", psdHeader("8BPS", 1, 3, 480, 640, 4, 3), 3},
      {"sig.psd", psdHeader("8BPX", 1, 3, 480, 640, 8, 3), 3},
      {"short.psd", Bytes().text("8BPS").be16(1), 3},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    const std::string path = scratchPath(row.name);
    writeFile(path, row.bytes.data);
    ImageInfo info;
    const ErrorCode error = LoadPSDHeader(path.c_str(), &info);
    EXPECT_EQ(error.getCode(), row.code);
    // The reported format doesn't follow the file's own: 16-bit RGB and 1-bit Lab with 56 channels
    // both come back as four channels of 8 bits, thus 32 bits in 4 bytes.
    if (row.code == 0) {
      EXPECT_GT(info.width, 0);
      EXPECT_EQ(info.bitsPerPixel, 32);
      EXPECT_EQ(info.channels, 4);
      EXPECT_EQ(info.bytesPerPixel, 4);
    } else {
      EXPECT_EQ(describe(error), "3|3: error in file format");
    }
  }
  // Reads back the file the loop wrote under this name, so the "ok.psd" row must stay. Unequal
  // sides show that height and width are not exchanged.
  const std::string path = scratchPath("ok.psd");
  ImageInfo info;
  ASSERT_FALSE(LoadPSDHeader(path.c_str(), &info));
  EXPECT_EQ(info.width, 640);
  EXPECT_EQ(info.height, 480);
}

TEST(PsdHeader, StatusNumbersMapToImageErrors) {
  // Indexed by status: 3 becomes error 7 and 4 becomes 3, while 7 and 8 map to 0, the code for no
  // error.
  const int32_t expected[] = {0, 1, 2, 7, 3, 5, 6, 0, 0};
  for (int32_t status = 0; status < 9; ++status)
    EXPECT_EQ(psdStatusToImageError(status).getCode(), expected[status]) << status;
}

TEST(PsdColorConverters, ConvertOnePixelPerMode) {
  uint8_t table[768];
  // The palette is planar: 256 reds, then 256 greens, then 256 blues. Index 10 therefore gives 10,
  // 255 - 10 = 245 and 7.
  for (int i = 0; i < 256; ++i)
    table[i] = uint8_t(i), table[256 + i] = uint8_t(255 - i), table[512 + i] = 7;
  struct Row {
    int mode;
    uint8_t samples[4];
    bool withTable;
    uint8_t rgb[3];
  };
  // Mode 4 samples are inverted, 255 meaning no ink: a fourth sample of 255 leaves the colour as
  // it is and 0 turns it black. Mode 8 looks its sample up when given a table and otherwise
  // repeats it as grey.
  const Row rows[] = {
      {1, {90}, false, {90, 90, 90}},
      {2, {10}, true, {10, 245, 7}},
      {3, {1, 2, 3}, false, {1, 2, 3}},
      {4, {255, 128, 0, 255}, false, {255, 128, 0}},
      {4, {255, 255, 255, 0}, false, {0, 0, 0}},
      {8, {20}, true, {20, 235, 7}},
      {8, {20}, false, {20, 20, 20}},
      {9, {255, 128, 128}, false, {255, 255, 255}},
      {9, {0, 128, 128}, false, {0, 0, 0}},
      // Coloured Lab samples (a and b apart from 128, and from each other):
      // the formula transcribed independently gives these bytes.
      {9, {180, 100, 160}, false, {140, 185, 112}},
      {9, {128, 200, 60}, false, {175, 60, 237}},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.mode);
    // Converters take one pointer per channel plane, so a single pixel needs four pointers to one
    // byte each. Samples a row leaves out are zero.
    const uint8_t *channels[4] = {&row.samples[0], &row.samples[1], &row.samples[2], &row.samples[3]};
    uint8_t rgb[3] = {1, 1, 1};
    ASSERT_NE(kPsdColorConverters[row.mode], nullptr);
    kPsdColorConverters[row.mode](channels, rgb, row.withTable ? table : nullptr);
    for (int c = 0; c < 3; ++c)
      EXPECT_NEAR(rgb[c], row.rgb[c], 1) << c;
  }
  // Modes without a converter hold null, so an entry has to be checked before it is called.
  for (int mode : {0, 5, 6, 7})
    EXPECT_EQ(kPsdColorConverters[mode], nullptr);
}

TEST(PsdBlendModes, TableOrderAndKeys) {
  const char *keys[] = {"norm", "dark", "mul ", "idiv", "lbrn", "dkCl", "lite", "scrn",
                        "div ", "lddg", "lgCl", "over", "sLit", "hLit", "vLit", "lLit",
                        "pLit", "hMix", "diff", "smud", "hue ", "sat ", "colr", "lum "};
  // Must stop the test on a mismatch, since the loop indexes keys by this count.
  ASSERT_EQ(kPsdBlendModeCount, 24);
  for (int i = 0; i < kPsdBlendModeCount; ++i) {
    EXPECT_STREQ(kPsdBlendModes[i].key, keys[i]);
    // Comparing addresses also rules out duplicates: a repeated key would yield its earlier entry.
    EXPECT_EQ(blendMode(keys[i]), &kPsdBlendModes[i]);
  }
  EXPECT_EQ(blendMode("none"), nullptr);
}

TEST(PsdBlendModes, OpaqueBlendsGiveTheModeFormula) {
  struct Row {
    const char *key;
    float backdrop[3], source[3], expected[3];
  };
  // The less obvious rows: "hMix" thresholds the sum, so 0.6 + 0.3 gives 0 and 0.6 + 0.8 gives 1.
  // "div " computes 0.3 / (1 - 0.5) = 0.6. "idiv" with a zero source keeps a backdrop of 1 but
  // turns 0.5 into 0. In "colr", pure red has the HSL lightness of the grey backdrop, 0.5, so it
  // comes through unchanged.
  const Row rows[] = {
      {"norm", {0.1f, 0.2f, 0.3f}, {0.7f, 0.5f, 0.9f}, {0.7f, 0.5f, 0.9f}},
      {"diff", {0.7f, 0.5f, 0.1f}, {0.2f, 0.5f, 0.9f}, {0.5f, 0.0f, 0.8f}},
      {"hMix", {0.6f, 0.0f, 0.6f}, {0.3f, 0.9f, 0.8f}, {0.0f, 0.0f, 1.0f}},
      {"mul ", {0.5f, 1.0f, 0.0f}, {0.5f, 0.3f, 0.9f}, {0.25f, 0.3f, 0.0f}},
      {"scrn", {0.5f, 0.0f, 1.0f}, {0.5f, 0.3f, 0.2f}, {0.75f, 0.3f, 1.0f}},
      {"dark", {0.2f, 0.8f, 0.5f}, {0.4f, 0.1f, 0.5f}, {0.2f, 0.1f, 0.5f}},
      {"idiv", {1.0f, 0.5f, 0.5f}, {0.0f, 0.0f, 0.5f}, {1.0f, 0.0f, 0.0f}},
      {"div ", {0.0f, 0.5f, 0.3f}, {0.5f, 1.0f, 0.5f}, {0.0f, 1.0f, 0.6f}},
      {"dkCl", {0.2f, 0.2f, 0.2f}, {0.9f, 0.9f, 0.9f}, {0.2f, 0.2f, 0.2f}},
      {"lgCl", {0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}},
      {"lum ", {0.5f, 0.5f, 0.5f}, {0.2f, 0.2f, 0.2f}, {0.2f, 0.2f, 0.2f}},
      {"colr", {0.5f, 0.5f, 0.5f}, {1.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.key);
    // With both alphas at 1 compositing drops out, leaving the bare blend formula.
    const float backdrop[4] = {row.backdrop[0], row.backdrop[1], row.backdrop[2], 1.0f};
    const float source[4] = {row.source[0], row.source[1], row.source[2], 1.0f};
    float result[4];
    blendMode(row.key)->function(backdrop, source, result);
    for (int c = 0; c < 3; ++c)
      EXPECT_NEAR(result[c], row.expected[c], 1e-5) << c;
    EXPECT_EQ(result[3], 1.0f);
  }
}

TEST(PsdBlendModes, AlphaCompositing) {
  // The colours are non-zero on purpose: two fully transparent inputs must give zeros in all four
  // components, and a division by the zero result alpha would show up as NaN, which equals
  // nothing.
  const float clear[4] = {0.3f, 0.4f, 0.5f, 0.0f};
  float result[4];
  for (const PsdBlendMode &mode : kPsdBlendModes) {
    mode.function(clear, clear, result);
    for (float v : result)
      EXPECT_EQ(v, 0.0f) << mode.key;
  }
  const float backdrop[4] = {1.0f, 0.0f, 0.0f, 1.0f};
  // Colour is not premultiplied: blue 1.0 at alpha 0.5 contributes 0.5, red keeps 1.0 * (1 - 0.5)
  // = 0.5, and alpha becomes 0.5 + 1.0 * 0.5 = 1.
  const float half[4] = {0.0f, 0.0f, 1.0f, 0.5f};
  blendMode("norm")->function(backdrop, half, result);
  EXPECT_FLOAT_EQ(result[0], 0.5f);
  EXPECT_FLOAT_EQ(result[2], 0.5f);
  EXPECT_FLOAT_EQ(result[3], 1.0f);
}

TEST(PsdColorConversions, HslRoundTrip) {
  // Blue, red and green are the largest component in turn, which covers each hue sector formula.
  // The grey has no saturation, so its hue is undefined and must not disturb the way back.
  const float colours[][3] = {{0.2f, 0.4f, 0.6f}, {0.9f, 0.1f, 0.1f}, {0.3f, 0.8f, 0.3f}, {0.5f, 0.5f, 0.5f}};
  for (const auto &rgb : colours) {
    float hsl[3], back[3];
    rgbToHsl(rgb, hsl);
    hslToRgb(hsl, back);
    for (int c = 0; c < 3; ++c)
      EXPECT_NEAR(back[c], rgb[c], 1e-4);
  }
}
