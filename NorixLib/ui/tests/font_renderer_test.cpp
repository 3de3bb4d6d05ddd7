/*
 * Checks text measuring, rendering into new, tiled and existing bitmaps, the gamma approximations
 * and PNG output. Instead of stored images, the tests compare one rendering with another or pick
 * colours and settings for which the result is known exactly. The linear colour setting matters
 * there, as it lets blended values be compared directly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "NorixLib/common/Exception.h"
#include "NorixLib/ui/FontRenderer.h"
#include "NorixLib/ui/PngFile.h"

namespace {

using Norix::FontRenderer;
using Norix::FontRendererSetting;
using Norix::Pixel;
using Norix::Rgb;

const Norix::Flags<FontRendererSetting> kTopLinear = FontRendererSetting::TopRowFirst | FontRendererSetting::LinearColors;

// The three weights are Open Sans faces: their line box at 10 points and
// 96 dots per inch is ceil(2189 s) - floor(-600 s) = 19 rows, s = 10 * 96 / 72
// / 2048, from the faces' ascender and descender (2048 units an em).
TEST(FontRenderer, TheWeightsAreTheOpenSansFaces) {
    for (Norix::FontWeight weight : {Norix::FontWeight::Regular, Norix::FontWeight::Light, Norix::FontWeight::Bold}) {
        // s is about 0.00651, so the ascender gives ceil(14.25) = 15 and the descender
        // floor(-3.91) = -4: 15 + 4 = 19 rows.
        EXPECT_EQ(FontRenderer(10, weight).getTextExtent(u"Weight").y, 19) << int(weight);
    }
    // Light is narrower than Regular, Regular than Bold.
    EXPECT_LT(FontRenderer(10, Norix::FontWeight::Light).getTextExtent(u"Weight").x,
              FontRenderer(10, Norix::FontWeight::Regular).getTextExtent(u"Weight").x);
    EXPECT_LT(FontRenderer(10, Norix::FontWeight::Regular).getTextExtent(u"Weight").x,
              FontRenderer(10, Norix::FontWeight::Bold).getTextExtent(u"Weight").x);
}

TEST(FontRenderer, FailedFontChangesKeepTheOldFaceAndUnchangedSizesAreNotSetAgain) {
    // 3 is none of the three weights used above, so the constructor has to throw instead of
    // falling back to one of them.
    EXPECT_THROW(FontRenderer(10, Norix::FontWeight(3)), Norix::Exception);
    try {
        FontRenderer(10, Norix::FontWeight(3));
    } catch (const Norix::Exception& e) {
        // FreeType's own text for the code, or none when FreeType has no
        // strings: the text is never made up here.
        EXPECT_EQ(std::string(e.what()).find("FreeType error"), std::string::npos) << e.what();
    }
    FontRenderer renderer(12, Norix::FontWeight::Bold);
    // Taken before the failing call; the same extent afterwards shows that both face and size
    // survived it.
    const Pixel before = renderer.getTextExtent(u"Weight");
    EXPECT_THROW(renderer.setFontWeight(Norix::FontWeight(3)), Norix::Exception);
    EXPECT_EQ(renderer.getFontWeight(), Norix::FontWeight::Bold);
    EXPECT_EQ(renderer.getTextExtent(u"Weight"), before);
    // Measuring alone could pass with a face that no longer draws, so a rendering is made as well.
    EXPECT_FALSE(renderer.renderBitmap<float>(u"Weight", {}, {}).isEmpty());

    // Only differences are compared, because construction may already have counted a size change.
    const int changes = renderer.getSizeChangeCount();
    renderer.setPointSize(12);
    EXPECT_EQ(renderer.getSizeChangeCount(), changes);
    renderer.setPointSize(24);
    EXPECT_EQ(renderer.getSizeChangeCount(), changes + 1);
    EXPECT_GT(renderer.getTextExtent(u"Weight").x, before.x);
}

TEST(FontRenderer, EmptyTextGivesNoBlock) {
    FontRenderer renderer(10, Norix::FontWeight::Regular, Rgb{1, 1, 1, 1}, Rgb{0.25f, 0.5f, 0.75f, 0});
    EXPECT_EQ(renderer.getTextExtent(u""), (Pixel{0, 0}));
    // The margin of 4 is not applied to empty text: the result is 0 x 0, not 8 x 8.
    auto empty = renderer.renderBitmap<Norix::RgbBytes>(u"", {4, 4}, {});
    EXPECT_EQ(empty.width, 0);
    EXPECT_EQ(empty.height, 0);
    EXPECT_TRUE(empty.isEmpty());
    auto tiled = renderer.renderTiledBitmap<Norix::RgbBytes>(u"", {5, 3}, {1, 1}, {});
    // Tiling does keep the requested size, 5 x 3 = 15 pixels, and fills it with background.
    ASSERT_EQ(tiled.pixels.size(), 15u);
    // Channels are rounded to the nearest byte: 0.25 * 255 = 63.75 gives 64, 127.5 gives 128 and
    // 191.25 gives 191.
    for (const auto& pixel : tiled.pixels) EXPECT_EQ(pixel, (Norix::RgbBytes{64, 128, 191}));
    Norix::BitmapImpl<float> target(4, 4, 0.5f);
    renderer.renderToBitmap(target, u"", {0, 0}, {}, {});
    for (float v : target.pixels) EXPECT_EQ(v, 0.5f);
}

TEST(FontRenderer, BlockSizeRowOrderAndExactLinearBlending) {
    FontRenderer renderer(16, Norix::FontWeight::Regular, Rgb{1, 0, 0, 1}, Rgb{0, 0, 1, 0});
    renderer.setAntialiasing(Norix::FontAntialiasing::Monochrome); // coverage is exactly 0 or 1
    const Pixel extent = renderer.getTextExtent(u"Agy");
    auto top = renderer.renderBitmap<Rgb>(u"Agy", {3, 2}, kTopLinear);
    // The margin is added on both sides: 2 * 3 columns and 2 * 2 rows.
    ASSERT_EQ(top.width, extent.x + 6);
    ASSERT_EQ(top.height, extent.y + 4);
    int text = 0, background = 0;
    // Each pixel has to equal one of two colours exactly. The background comes out with alpha 1
    // although it was set with alpha 0.
    for (const Rgb& p : top.pixels) {
        if (p == Rgb{1, 0, 0, 1}) ++text;
        else if (p == Rgb{0, 0, 1, 1}) ++background;
    }
    EXPECT_GT(text, 0);
    EXPECT_EQ(text + background, int(top.pixels.size()));
    // The margin rows and columns stay background.
    for (int x = 0; x < top.width; ++x) EXPECT_EQ(top.at(x, 0), (Rgb{0, 0, 1, 1}));

    // Without TopRowFirst the bottom row comes first: in a block 10 rows high, row 0 equals row 9
    // of the other bitmap.
    auto flipped = renderer.renderBitmap<Rgb>(u"Agy", {3, 2}, FontRendererSetting::LinearColors);
    for (int y = 0; y < top.height; ++y)
        for (int x = 0; x < top.width; ++x) ASSERT_EQ(flipped.at(x, y), top.at(x, top.height - 1 - y));

    // A float bitmap gets the mean of the three blended channels.
    auto grey = renderer.renderBitmap<float>(u"Agy", {3, 2}, kTopLinear);
    // Alpha stays out of the mean, so pure red gives 1/3.
    for (size_t i = 0; i < grey.pixels.size(); ++i) {
        EXPECT_FLOAT_EQ(grey.pixels[i], (top.pixels[i].r + top.pixels[i].g + top.pixels[i].b) / 3);
    }
}

TEST(FontRenderer, TiledRowsShiftByHalfABlock) {
    FontRenderer renderer(11);
    auto block = renderer.renderBitmap<float>(u"Tile", {2, 1}, kTopLinear);
    const int W = block.width, H = block.height;
    auto tiled = renderer.renderTiledBitmap<float>(u"Tile", {2 * W, 2 * H}, {2, 1}, kTopLinear);
    ASSERT_EQ(tiled.width, 2 * W);
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < 2 * W; ++x) {
            ASSERT_EQ(tiled.at(x, y), block.at(x % W, y));
            // The second row of tiles starts W / 2 columns into the block and wraps around. With W
            // = 31, x = 0 shows column 15 and x = 16 shows column 0.
            ASSERT_EQ(tiled.at(x, H + y), block.at((W / 2 + x) % W, y)) << x << "," << y;
        }
    }
}

TEST(FontRenderer, BlendingIntoABitmapClipsAtNegativePositions) {
    FontRenderer renderer(14, Norix::FontWeight::Regular, Rgb{1, 1, 1, 1});
    renderer.setBackgroundColor(Rgb{0, 0, 0, 0}, 0.0f);
    auto block = renderer.renderBitmap<float>(u"Clip", {}, kTopLinear); // on black: the coverage
    Norix::BitmapImpl<float> target(8, 6, 0.0f);
    // Target pixel (0, 0) receives block pixel (3, 2). The comparison reads up to (7 + 3, 5 + 2),
    // so the text must give a block of at least 11 x 8 pixels.
    renderer.renderToBitmap(target, u"Clip", {-3, -2}, {}, kTopLinear);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x) EXPECT_FLOAT_EQ(target.at(x, y), block.at(x + 3, y + 2));
}

// The conversions are the bit-level approximations, not the power curves
// they stand for: pinned by value (a power function would miss every one).
TEST(FontRenderer, GammaApproximationsArePinnedByValue) {
    struct Case {
        float v, linear, display;
    } cases[] = {
        {0.05f, 0.00137325074f, 0.256241292f}, {0.25f, 0.0473678187f, 0.53254813f}, {0.5f, 0.217614964f, 0.729761839f},
        {0.8f, 0.612000704f, 0.903580844f},    {1.0f, 0.999911964f, 1.00003469f},
    };
    for (const Case& c : cases) {
        // The first two checks pin the approximations to within a few float steps; the last two
        // show that they stay within 0.001 of the 2.2 power curve and undo each other. For 0.5 the
        // curve gives about 0.21764 and the pinned value is 0.217615.
        EXPECT_FLOAT_EQ(Norix::Detail::fontToLinear(c.v), c.linear) << c.v;
        EXPECT_FLOAT_EQ(Norix::Detail::fontToDisplay(c.v), c.display) << c.v;
        EXPECT_NEAR(Norix::Detail::fontToLinear(c.v), std::pow(c.v, 2.2f), 0.001f) << c.v;
        EXPECT_NEAR(Norix::Detail::fontToDisplay(Norix::Detail::fontToLinear(c.v)), c.v, 0.001f) << c.v;
    }
    // Zero is checked without tolerance, so that black cannot turn into a very dark grey.
    EXPECT_EQ(Norix::Detail::fontToLinear(0), 0.0f);
    EXPECT_EQ(Norix::Detail::fontToDisplay(0), 0.0f);
}

TEST(FontRenderer, WritesAPng) {
    FontRenderer renderer(28, Norix::FontWeight::Bold, Rgb{1, 0.85f, 0.2f, 1}, Rgb{0.05f, 0.1f, 0.3f, 0});
    auto bitmap = renderer.renderBitmap<Norix::RgbBytes>(u"Norix fonts: Agy 0123 \u00e9\u00df", {8, 6},
                                                         FontRendererSetting::TopRowFirst);
    ASSERT_FALSE(bitmap.isEmpty());
    // A writable array, because mkdtemp replaces the X characters in place.
    char folderName[] = "/tmp/norix_font_XXXXXX";
    ASSERT_NE(mkdtemp(folderName), nullptr);
    // Used as a scope guard: the folder goes away even when an ASSERT leaves the test early.
    // Nothing is freed, as the name lives on the stack, and the error code overload keeps a failed
    // removal from throwing in the destructor.
    const std::unique_ptr<char, void (*)(char*)> removeFolder(folderName, [](char* folder) {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    });
    const auto path = std::filesystem::path(folderName) / "font.png";
    std::string error;
    ASSERT_TRUE(Norix::writePng(path.string(), bitmap, &error)) << error;
    std::ifstream in(path, std::ios::binary);
    char signature[8] = {};
    in.read(signature, 8);
    // The first signature byte is not a letter; "PNG" follows in bytes 1 to 3.
    EXPECT_EQ(std::string(signature + 1, 3), "PNG");
    // A default bitmap has no pixels and is refused; this call also leaves out the optional error
    // string.
    EXPECT_FALSE(Norix::writePng(path.string(), Norix::BitmapImpl<Norix::RgbBytes>()));
}

} // namespace
