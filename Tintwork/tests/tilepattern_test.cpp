// Tile patterns: the presets' extents, custom strings, and the text of the
// row that failed to parse.

#include <gtest/gtest.h>

#include "NorixLib/common/Exception.h"
#include "Tintwork/maps/TilePattern.h"

namespace {

using Norix::PatternType;
using Norix::String;
namespace Patterns = Norix::TileMapPatterns;

String text(const char* ascii) { return String::fromAscii(ascii); }

// name becomes part of the generated test's name, so it has to be unique and made of letters,
// digits and underscores.
struct ExtentCase {
    const char* name;
    PatternType type;
    const char* custom;
    float w, h;
};

class GapCount : public ::testing::TestWithParam<ExtentCase> {};

TEST_P(GapCount, IsTheWidestRowAndTheSumOfHeights) {
    const ExtentCase& c = GetParam();
    const Norix::Vector2 extent = Patterns::getGapCount(c.type, text(c.custom));
    EXPECT_EQ(extent.x, c.w);
    EXPECT_EQ(extent.y, c.h);
}

INSTANTIATE_TEST_SUITE_P(
    Patterns, GapCount,
    ::testing::Values(ExtentCase{"stretcher", PatternType::StretcherBond, "", 1, 2},
                      ExtentCase{"stack", PatternType::StackBond, "", 1, 1},
                      ExtentCase{"flemish_stretcher", PatternType::FlemishStretcherBond, "", 1.5f, 5},
                      ExtentCase{"monk", PatternType::MonkBond, "", 3.5f, 2},
                      ExtentCase{"flemish_garden_wall", PatternType::FlemishGardenWallBond, "", 3.5f, 2},
                      ExtentCase{"double_english_cross", PatternType::DoubleEnglishCrossBond, "", 1, 4},
                      ExtentCase{"custom_default", PatternType::CustomPattern, "0 1 1 | .25 .5 1 | .125 .25 .25 .5", 1, 1.75f},
                      ExtentCase{"custom_empty", PatternType::CustomPattern, "", 0, 0},
                      // An unparsable custom pattern falls back to StretcherBond
                      // (a blank row is not an empty one).
                      ExtentCase{"custom_blank_rows", PatternType::CustomPattern, " || ", 1, 2},
                      ExtentCase{"custom_short_row", PatternType::CustomPattern, "0 1", 1, 2}),
    [](const auto& info) { return std::string(info.param.name); });

// A row needs at least three numbers, and all of them must parse. The error is the raw text
// between the bars with its blanks kept. In "0 1 1 | 0 1 x | 0" the last row is too short as well,
// but the earlier one is reported.
TEST(PatternString, ReportsTheFirstFailingRowAsSplit) {
    EXPECT_TRUE(Patterns::parsePatternString(text("0 1 1 | 0.5 1 1 2")).hasValue());
    // The empty string parses successfully, which is why custom_empty above has extent 0 by 0 and
    // does not fall back to a preset.
    EXPECT_TRUE(Patterns::parsePatternString(text("")).hasValue());
    struct Case {
        const char* pattern;
        const char* error;
    } cases[] = {
        {"0 1", "0 1"},
        {"0 1 1 | 0 1 ", " 0 1 "},
        {"0 1 1 | 0 1 x | 0", " 0 1 x "},
        {"a b c", "a b c"},
    };
    for (const Case& c : cases) {
        const auto result = Patterns::parsePatternString(text(c.pattern));
        // Stops the test here, because error() below is meaningful only when there is no value.
        ASSERT_FALSE(result.hasValue()) << c.pattern;
        EXPECT_EQ(result.error().toStdString(), c.error);
    }
}

TEST(PatternString, RowsKeepOffsetHeightAndWidthsInOrder) {
    const Norix::TilePattern p = Norix::resolvePattern(PatternType::MonkBond, String());
    // The size checks must abort on failure, since the lines after them index into the arrays.
    ASSERT_EQ(p.rows.size(), 2);
    EXPECT_EQ(p.rows[1].offset, 1.25f);
    EXPECT_EQ(p.rows[1].height, 1.0f);
    ASSERT_EQ(p.rows[1].widths.size(), 3);
    EXPECT_EQ(p.rows[1].widths[2], 0.5f);
    EXPECT_EQ(p.rowHeights.size(), 2);
    // The cast makes an enum value that patternString has to refuse by throwing.
    EXPECT_THROW(Norix::patternString(PatternType(11), String()), Norix::Exception);
}

} // namespace
