// The text map: the text rasterised at three times the font size with its
// margins, the screen-space pattern (one tile is a third of the bitmap, each
// tile row moved a third of a tile to the left), the screen position of
// surface hits and environment lookups, the background where there is no
// bitmap or no finite position, fillBitmap, and the entity around it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "LibraryEnvironment.h"
#include "MapTestSupport.h"
#include "NorixLib/common/Exception.h"
#include "NorixLib/ui/FontRenderer.h"
#include "Tintwork/maps/MapEntity.h"
#include "Tintwork/maps/TextMap.h"

namespace {

using namespace Norix;

TextMapSettings settingsOf(const char* text, Rgb background = Rgb{}) {
    TextMapSettings settings;
    settings.text = String::fromAscii(text);
    settings.backgroundColor = background;
    return settings;
}

TEST(TintworkTextMap, DefaultTextIsRasterisedAtThreeTimesTheFontSizeWithItsMargins) {
    const TextMapEvaluator evaluator{TextMapSettings{}};
    const Pixel extent = FontRenderer(36).getTextExtent(u"TextMap");
    const BitmapImpl<Rgb>& bitmap = evaluator.bitmap();
    ASSERT_GT(extent.x, 0);
    EXPECT_EQ(bitmap.width, extent.x + 40);
    EXPECT_EQ(bitmap.height, extent.y + 8);
    // White glyphs on black; the margins are background.
    float brightest = 0.0f;
    for (const Rgb& p : bitmap.pixels) {
        brightest = std::max(brightest, p.r);
        EXPECT_TRUE(p.r == p.g && p.g == p.b);
    }
    EXPECT_GT(brightest, 0.99f);
    for (int32_t x = 0; x < bitmap.width; ++x) {
        EXPECT_EQ(bitmap.at(x, 0).r, 0.0f);
        EXPECT_EQ(bitmap.at(x, bitmap.height - 1).r, 0.0f);
    }
}

TEST(TintworkTextMap, RowsAreStoredBottomRowFirst) {
    // "T" has its bar at the top: the bar's rows lie in the upper half of the
    // stored rows.
    const TextMapEvaluator evaluator{settingsOf("T")};
    const BitmapImpl<Rgb>& bitmap = evaluator.bitmap();
    int32_t widestRow = 0, widest = 0;
    for (int32_t y = 0; y < bitmap.height; ++y) {
        int32_t lit = 0;
        for (int32_t x = 0; x < bitmap.width; ++x) {
            lit += bitmap.at(x, y).r > 0.5f;
        }
        if (lit > widest) {
            widest = lit;
            widestRow = y;
        }
    }
    EXPECT_GT(widestRow, bitmap.height / 2);
}

TEST(TintworkTextMap, OneTileIsAThirdOfTheBitmapAndEachTileRowMovesAThirdOfATileLeft) {
    const TextMapEvaluator evaluator{TextMapSettings{}};
    const BitmapImpl<Rgb>& bitmap = evaluator.bitmap();
    const float w = float(bitmap.width), h = float(bitmap.height);
    // Screen positions whose pattern falls on the middle of bitmap pixel
    // (c, l), for tile rows 0, 1, 2 and a tile further right.
    for (int32_t c = 0; c < bitmap.width; c += 7) {
        for (int32_t l = 0; l < bitmap.height - 1; l += 5) {
            for (int32_t row = 0; row < 3; ++row) {
                for (int32_t tile = 0; tile < 2; ++tile) {
                    const float x = (float(c) + 0.5f) / 3.0f - 0.5f - float(row) * w / 9.0f + float(tile) * w / 3.0f;
                    const float y = (float(l) + 0.5f) / 3.0f - 0.5f + float(row) * h / 3.0f;
                    ASSERT_EQ(evaluator.patternColor(x, y), bitmap.at(c, l))
                        << "pixel " << c << "," << l << " tile row " << row << " tile " << tile;
                }
            }
        }
    }
}

TEST(TintworkTextMap, FillBitmapSamplesPixelCentres) {
    const TextMapEvaluator evaluator{TextMapSettings{}};
    const BitmapImpl<Rgb>& bitmap = evaluator.bitmap();
    const BitmapImpl<Rgb> image = evaluator.fill(Pixel{bitmap.width, bitmap.height});
    ASSERT_EQ(image.width, bitmap.width);
    ASSERT_EQ(image.height, bitmap.height);
    // Screen pixel (j, i) of the first tile shows bitmap pixel (3j + 1, 3i + 1).
    for (int32_t i = 0; 3 * i + 1 < bitmap.height; ++i) {
        for (int32_t j = 0; 3 * j + 1 < bitmap.width; ++j) {
            ASSERT_EQ(image.at(j, i), bitmap.at(3 * j + 1, 3 * i + 1)) << j << "," << i;
        }
    }
    EXPECT_TRUE(evaluator.fill(Pixel{0, 0}).isEmpty());
    EXPECT_TRUE(evaluator.fill(Pixel{5, 0}).isEmpty());
    EXPECT_TRUE(evaluator.fill(Pixel{-2, 3}).isEmpty());
}

TEST(TintworkTextMap, EmptyTextShowsTheBackgroundEverywhere) {
    const Rgb red{1.0f, 0.0f, 0.0f, 0.0f};
    const TextMapEvaluator evaluator{settingsOf("", red)};
    EXPECT_TRUE(evaluator.bitmap().isEmpty());
    const BitmapImpl<Rgb> image = evaluator.fill(Pixel{4, 3});
    ASSERT_EQ(image.pixels.size(), 12u);
    for (const Rgb& p : image.pixels) {
        EXPECT_EQ(p, red);
    }
}

TEST(TintworkTextMap, HugeCoordinatesStayInsideTheBitmap) {
    const TextMapEvaluator evaluator{TextMapSettings{}};
    const float huge = std::numeric_limits<float>::max();
    for (const float x : {huge, -huge, 1e30f, -1e30f, 0.0f}) {
        for (const float y : {huge, -huge, 1e30f, -1e30f, 0.0f}) {
            (void)evaluator.patternColor(x, y);
        }
    }
    // At |y| near the float limit the row shift row * W / 9 overflows, so the
    // horizontal fraction is inf - inf = NaN; a NaN column index read far
    // outside the bitmap. It is taken as column 0 (the row is y's own).
    const BitmapImpl<Rgb>& bitmap = evaluator.bitmap();
    const float h = float(bitmap.height);
    for (const float y : {huge, -huge, 3e38f}) {
        const float row = std::trunc(3.0f / h * (y + 0.5f));
        const float sx = (row * float(bitmap.width) * 0.11111112f + 2.5f) / (float(bitmap.width) * 0.33333334f);
        ASSERT_TRUE(std::isnan(sx - std::floor(sx))) << y;
        const float sy = (y + 0.5f) / (h * 0.33333334f);
        const int32_t line = int32_t(h * std::min(sy - std::floor(sy), 0.99999994f));
        for (const float x : {2.0f, -7.0f}) {
            EXPECT_EQ(evaluator.patternColor(x, y), bitmap.at(0, line)) << x << " " << y;
        }
    }
}

TEST(TintworkTextMap, ColourAndMonoAtTheScreenPositionOfThePoint) {
    const Rgb blue{0.0f, 0.0f, 1.0f, 0.0f};
    const TextMapEvaluator evaluator{settingsOf("TextMap", blue)};
    const BitmapImpl<Rgb>& bitmap = evaluator.bitmap();
    MapTest::Context context;
    context.setPosition(PrecisePos{10.0, 4.0, 0.0}, PrecisePos{});
    // The host projects a position to its x and y.
    context.setUnprojector([](const PrecisePos& p) { return Vector2{float(p.x), float(p.y)}; });
    const Rgb expected = evaluator.patternColor(10.0f, 4.0f);
    MapTest::expectColor(evaluator.evalColor(context, nullptr), expected.r, expected.g, expected.b, 1.0f, 0.0f);
    EXPECT_EQ(evaluator.evalMono(context, nullptr).value, monoOf(expected.r, expected.g, expected.b));
    EXPECT_EQ(evaluator.evalMono(context, nullptr).alpha, 1.0f);

    // The margin shows the background, with alpha 1.
    context.setPosition(PrecisePos{0.0, 0.0, 0.0}, PrecisePos{});
    MapTest::expectColor(evaluator.evalColor(context, nullptr), 0.0f, 0.0f, 1.0f, 1.0f, 0.0f);
    EXPECT_EQ(evaluator.patternColor(0.0f, 0.0f), bitmap.at(1, 1));

    // An environment lookup projects the ray's origin plus its direction.
    context.setContextType(IShadeContext::kEnvironmentLookup);
    context.setRay(PrecisePos{8.0, 1.0, 0.0}, Dir(2.0f, 3.0f, 0.0f));
    const Rgb environment = evaluator.patternColor(10.0f, 4.0f);
    MapTest::expectColor(evaluator.evalColor(context, nullptr), environment.r, environment.g, environment.b, 1.0f,
                         0.0f);

    // No finite screen position: the background.
    context.setUnprojector([](const PrecisePos&) { return Vector2{std::nanf(""), 3.0f}; });
    MapTest::expectColor(evaluator.evalColor(context, nullptr), 0.0f, 0.0f, 1.0f, 1.0f, 0.0f);
    context.setUnprojector(
        [](const PrecisePos&) { return Vector2{2.0f, std::numeric_limits<float>::infinity()}; });
    MapTest::expectColor(evaluator.evalColor(context, nullptr), 0.0f, 0.0f, 1.0f, 1.0f, 0.0f);
}

TEST(TintworkTextMap, EntityDefaultsEvaluatorAndFillBitmap) {
    const EntityHolder<IMap> map = Entity::makeEntityByClassName<IMap>(u"Pellam.TextMap");
    ASSERT_TRUE(map);
    EXPECT_EQ(String(map->getClassName()), String(u"Pellam.TextMap"));
    auto* text = dynamic_cast<TextMap*>(map.get());
    ASSERT_NE(text, nullptr);
    const TextMapSettings defaults = text->getSettings();
    EXPECT_EQ(defaults.text, String(u"TextMap"));
    EXPECT_EQ(defaults.textColor, (Rgb{1.0f, 1.0f, 1.0f, 0.0f}));
    EXPECT_EQ(defaults.backgroundColor, Rgb{});
    EXPECT_EQ(defaults.fontSize, 12);

    const IMap::OptimizedResult built = map->getEvaluator();
    ASSERT_TRUE(built.evaluator);
    EXPECT_FALSE(built.constant);
    const auto* evaluator = dynamic_cast<const TextMapEvaluator*>(built.evaluator.get());
    ASSERT_NE(evaluator, nullptr);
    const BitmapImpl<Rgb> filled = text->fillBitmap(Pixel{50, 20});
    EXPECT_EQ(filled.pixels, evaluator->fill(Pixel{50, 20}).pixels);
    EXPECT_TRUE(text->fillBitmap(Pixel{0, 0}).isEmpty());

    // fillBitmap rasterises the data of now; the built evaluator stays.
    MapEntity::write(*map->getData(), u"text", String());
    MapEntity::write(*map->getData(), u"backgroundColor", Rgb{0.5f, 0.25f, 0.0f, 0.0f});
    for (const Rgb& p : text->fillBitmap(Pixel{3, 2}).pixels) {
        EXPECT_EQ(p, (Rgb{0.5f, 0.25f, 0.0f, 0.0f}));
    }
    EXPECT_EQ(map->getEvaluator().evaluator.get(), built.evaluator.get());
}

TEST(TintworkTextMap, TextColourAndFontSizeFromTheData) {
    TextMapSettings settings = settingsOf("Hi");
    settings.textColor = Rgb{1.0f, 0.0f, 0.0f, 0.0f};
    settings.fontSize = 4;
    const TextMapEvaluator small{settings};
    settings.fontSize = 24;
    const TextMapEvaluator large{settings};
    EXPECT_GT(large.bitmap().height - 8, 4 * (small.bitmap().height - 8));
    float red = 0.0f;
    for (const Rgb& p : large.bitmap().pixels) {
        red = std::max(red, p.r);
        EXPECT_EQ(p.g, 0.0f);
        EXPECT_EQ(p.b, 0.0f);
    }
    EXPECT_GT(red, 0.99f);
}

TEST(TintworkTextMap, ATextTooLargeToRasteriseIsRefusedWhenBuilt) {
    const EntityHolder<IMap> map = Entity::makeEntityByClassName<IMap>(u"Pellam.TextMap");
    MapEntity::write(*map->getData(), u"fontSize", int32_t(2000));
    try {
        (void)map->getEvaluator();
        FAIL() << "built";
    } catch (const Exception& error) {
        const std::string message = String(exceptionToString(error)).toUtf8('?').text();
        EXPECT_NE(message.find("more than the limit of 16777216"), std::string::npos) << message;
    }
    // The font size's triple is held to the range of int.
    MapEntity::write(*map->getData(), u"fontSize", std::numeric_limits<int32_t>::max());
    EXPECT_THROW((void)map->getEvaluator(), std::exception);
}

} // namespace
