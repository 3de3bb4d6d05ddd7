/*
 * Pins the built-in font's glyph table and the layout that getTextBounds and drawText have in
 * common. Lines go down by one unit each, and a character beyond the ASCII table takes no room.
 * Widths are checked against the glyphs' own advances, the descent against a fixed number.
 */
#include <gtest/gtest.h>

#include <vector>

#include "NorixLib/ui/LineFontRenderer.h"

namespace {

namespace Lf = Norix::LineFontRenderer;

TEST(LineFont, BuiltInFontCoversPrintableAscii) {
    const Lf::LineFont& font = Lf::getFont();
    EXPECT_FLOAT_EQ(font.descent, -0.21874973f);
    for (int c = 0; c < 32; ++c) EXPECT_EQ(font.glyphs[c], nullptr);
    for (int c = 32; c < 128; ++c) ASSERT_NE(font.glyphs[c], nullptr) << c;
    EXPECT_FLOAT_EQ(font.glyphs[' ']->advance, 0.6875004f);
    EXPECT_FLOAT_EQ(font.glyphs['m']->advance, 0.8135004f);
    EXPECT_EQ(font.glyphs[' ']->strokeCount, 0);
    for (int c = 33; c < 128; ++c) EXPECT_GT(font.glyphs[c]->strokeCount, 0) << char(c);
}

TEST(LineFont, BoundsAndSegmentsFollowLinesAndSkipWideCharacters) {
    const Lf::LineFont& font = Lf::getFont();
    const Norix::Vector2 bounds = Lf::getTextBounds(u"a\nbb\u00e9", font);
    EXPECT_FLOAT_EQ(bounds.x, 2 * font.glyphs['b']->advance);
    // Two lines reach down 2 units and the descent adds 0.21874973 below them; x is the width of
    // the wider line, "bb", to which the é adds nothing.
    EXPECT_FLOAT_EQ(bounds.y, -2.21874973f);
    const Norix::Vector2 empty = Lf::getTextBounds(u"", font);
    EXPECT_TRUE(empty.x == 0 && empty.y == 0);

    std::vector<std::pair<Norix::Vector2, Norix::Vector2>> segments;
    Lf::drawText(u"l\n\u00e9l", font, [&](Norix::Vector2 a, Norix::Vector2 b) { segments.emplace_back(a, b); });
    // 'l' is one vertical stroke: on the first baseline, then on the second
    // line at x = 0 again (the wide character is skipped).
    ASSERT_EQ(segments.size(), 2u);
    // The first baseline lies at -1 and the stroke starts 21/32 above it, at -0.34375.
    EXPECT_FLOAT_EQ(segments[0].first.y, -1 + 21.0f / 32);
    EXPECT_FLOAT_EQ(segments[0].second.y, -1.0f);
    EXPECT_FLOAT_EQ(segments[1].first.x, segments[0].first.x);
    EXPECT_FLOAT_EQ(segments[1].second.y, -2.0f);
}

} // namespace
