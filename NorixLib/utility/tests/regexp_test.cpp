/*
 * Checks RegExp through match, search and replaceAll, with positions counted in UTF-16 units.
 * Patterns are compiled at construction, where bad ones throw, and the resulting object can be
 * copied and used again. Replacement takes either a format text or a function called with each
 * match.
 */
#include <gtest/gtest.h>

#include "NorixLib/common/Exception.h"
#include "NorixLib/utility/RegExp.h"

using namespace Norix;

namespace {
String s(const char16_t* text) { return String(text); }
} // namespace

TEST(RegExp, DefaultConstructedNeverMatches) {
    const RegExp re;
    EXPECT_TRUE(re.match(u"").isEmpty());
    EXPECT_TRUE(re.search(u"abc").isEmpty());
    EXPECT_EQ(re.replaceAll(s(u"abc"), s(u"x")), u"abc");
    int calls = 0;
    EXPECT_EQ(re.replaceAll(s(u"abc"), [&](const RegExpMatch&) { ++calls; return String(u"x"); }), u"abc");
    EXPECT_EQ(calls, 0);
}

TEST(RegExp, EmptyMatchAndUnsetGroups) {
    // The match itself is true although its group 0 is false, because that group has length 0.
    const RegExpMatch empty = RegExp(s(u"a*")).match(u"");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty.size(), 1);
    EXPECT_FALSE(empty[0]);
    EXPECT_EQ(empty[0].first(), 0);

    const RegExpMatch m = RegExp(s(u"(x)?y")).search(u"zy");
    ASSERT_EQ(m.size(), 2);
    EXPECT_EQ(m[0].first(), 1);
    EXPECT_EQ(m.string(), u"y");
    // An unset group is placed at the end of the text, here 2, with length 0. last() is first +
    // length - 1, hence 1.
    EXPECT_EQ(m[1].first(), 2);
    EXPECT_EQ(m[1].length(), 0);
    EXPECT_EQ(m[1].last(), 1);
}

TEST(RegExp, MatchNeedsWholeTextSearchDoesNot) {
    const RegExp re(s(u"b"));
    EXPECT_TRUE(re.match(u"abc").isEmpty());
    const RegExpMatch m = re.search(u"abc");
    ASSERT_TRUE(m);
    EXPECT_EQ(m[0].first(), 1);
    // Whole-text match must try the alternative that reaches the end.
    EXPECT_TRUE(RegExp(s(u"a|ab")).match(u"ab"));
}

TEST(RegExp, PositionsAreUtf16Units) {
    // U+1F600 is two units; the match after it starts at unit 3.
    const RegExpMatch m = RegExp(s(u"b+")).search(u"a\U0001F600bb");
    ASSERT_TRUE(m);
    EXPECT_EQ(m[0].first(), 3);
    EXPECT_EQ(m[0].length(), 2);
    // A lone surrogate is one plain unit, as in ECMAScript without the unicode flag.
    const char16_t lone[] = {u'x', 0xD800, u'y', 0};
    EXPECT_TRUE(RegExp(s(u"x.y")).match(lone));
}

TEST(RegExp, FormatReplacement) {
    const RegExp hyphen(s(u"-"));
    EXPECT_EQ(hyphen.replaceAll(s(u"a-b-c"), s(u"$$")), u"a$b$c");
    EXPECT_EQ(hyphen.replaceAll(s(u"a-b-c"), s(u"[$&]")), u"a[-]b[-]c");
    EXPECT_EQ(RegExp(s(u"(\\w)(\\d)")).replaceAll(s(u"a1 b2"), s(u"$2$1")), u"1a 2b");
    // The text before and after the match replaces the two marks: b becomes <a|c>, between the
    // untouched a and c.
    EXPECT_EQ(RegExp(s(u"b")).replaceAll(s(u"abc"), s(u"<$`|$'>")), u"a<a|c>c");
    // A group number beyond the groups stays literal.
    EXPECT_EQ(RegExp(s(u"(a)")).replaceAll(s(u"a"), s(u"$3")), u"$3");
}

// x* matches nothing at 0, 1 and 2, the end included. The search has to move on by one unit after
// an empty match, or it would stay at 0 forever.
TEST(RegExp, ReplacerVisitsEmptyMatches) {
    std::vector<int64_t> positions;
    const String out = RegExp(s(u"x*")).replaceAll(s(u"ab"), [&](const RegExpMatch& m) {
        positions.push_back(m[0].first());
        return String(u"-");
    });
    EXPECT_EQ(out, u"-a-b-");
    EXPECT_EQ(positions, (std::vector<int64_t>{0, 1, 2}));
}

TEST(RegExp, ZeroUnitEndsPatternTextAndFormat) {
    const char16_t pattern[] = {u'a', 0, u'b'};
    const RegExp re(String(pattern, 3));
    EXPECT_TRUE(re.match(u"a"));
    const char16_t text[] = {u'a', u'a', 0, u'a'};
    const char16_t format[] = {u'x', 0, u'y'};
    // Of the four text units just the first two count, each replaced by x; the a behind the zero
    // is neither replaced nor copied.
    EXPECT_EQ(re.replaceAll(String(text, 4), String(format, 3)), u"xx");
}

TEST(RegExp, BadPatternsThrow) {
    for (const char16_t* bad : {u"(", u"[a", u"a{2,1}", u"*"}) {
        EXPECT_THROW(RegExp{s(bad)}, Exception) << String(bad);
    }
}

TEST(RegExp, CatastrophicPatternFailsInsteadOfHanging) {
    const RegExp re(s(u"(a+)+$"));
    // Forty letters can be shared out between the nested repeats in 2^39 ways, and the final !
    // defeats them all, so the search has to give up by throwing.
    const String text = String(u'a', 40) + StringView(u"!");
    EXPECT_THROW(re.search(text), Exception);
}

TEST(RegExp, CopiesShareOneCompiledBlock) {
    RegExp a(s(u"\\d+"));
    RegExp b = a;
    // Resetting a must leave b's pattern alive.
    a = RegExp();
    EXPECT_TRUE(a.search(u"12").isEmpty());
    EXPECT_EQ(b.search(u"x12").string(), u"12");
}
