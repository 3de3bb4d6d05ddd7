// Norix::StringView: searching (short and long strategies), slicing,
// splitting, trimming and comparisons.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "NorixLib/string/String.h"
#include "NorixLib/string/StringView.h"

using Norix::NONE;
using Norix::Optional;
using Norix::String;
using Norix::StringView;

namespace {

// Checks the read-only operations of Norix::StringView: searching in both directions, slicing,
// splitting, trimming and comparing. Searches return an Optional index, so "not found" is an empty
// value and not a special number, and the bounds passed to them are tested at and beyond the ends
// of the text. units() copies the viewed range by its length, since a slice generally has no zero
// behind it. Long searches are compared with std::u16string as the reference.
std::u16string units(StringView v) {
    return std::u16string(v.begin(), v.end());
}

} // namespace

TEST(StringView, Find) {
    const StringView abcb(u"abcb");
    // An empty needle is found at the start position itself, even at 7 in a text of 3 units.
    EXPECT_EQ(StringView(u"abc").find(u"", 7), Optional<int>(7));
    // The third argument is an exclusive bound on where a match may start: "b" at 1 is found with
    // bound 2 but not with bound 1.
    EXPECT_EQ(abcb.find(u"b", 0, 2), Optional<int>(1));
    EXPECT_FALSE(abcb.find(u"b", 0, 1).hasValue());
    EXPECT_EQ(abcb.find(u"cb", 0, 3), Optional<int>(2));  // the match may run past end
    EXPECT_EQ(abcb.find(u"b", 2), Optional<int>(3));
    EXPECT_FALSE(abcb.find(u"abcbx").hasValue());
    EXPECT_FALSE(abcb.find(u"b", 4).hasValue());
}

TEST(StringView, ReverseFind) {
    const StringView abcb(u"abcb");
    EXPECT_EQ(abcb.reverseFind(u"b"), Optional<int>(3));
    // The second argument rules out the "b" at 3, so the one at 1 is the last left.
    EXPECT_EQ(abcb.reverseFind(u"b", 3), Optional<int>(1));
    // The third argument is the lower bound. An empty needle gives that bound, 2, and not the end
    // of the text; below, "a" at 0 lies under the bound 1 and is not found.
    EXPECT_EQ(abcb.reverseFind(u"", NONE, 2), Optional<int>(2));
    EXPECT_FALSE(abcb.reverseFind(u"a", NONE, 1).hasValue());
}

TEST(StringView, LongPatternSearchAgreesWithDirectSearch) {
    // Texts of 128 units and more with needles of 8 and more take the skip
    // search; each case is checked against a plain scan.
    struct Case {
        std::u16string text;
        std::u16string needle;
    };
    std::u16string mixed(300, u'x');
    // Seven units replace eight, so the text ends up with 299 units and the match stands at 250.
    mixed.replace(250, 8, u"\u00e9needle");
    // Forty copies of nine units give 360 units in which the needle's own beginning keeps
    // returning, so a skip that is too long would jump over a match.
    std::u16string repeated;
    for (int i = 0; i < 40; ++i) {
        repeated += u"abcabcabd";
    }
    // The match stands at the end, inside and at the start. "bdabcabca" straddles two copies,
    // first at 7 and last at 349. In the last case "aaaaaaab" agrees with the text in seven units
    // at each position and still never matches.
    const Case cases[] = {
        {std::u16string(200, u'a') + u"needle12", u"needle12"},
        {std::u16string(200, u'a') + u"needle12" + std::u16string(10, u'b'), u"needle12"},
        {u"needle12" + std::u16string(200, u'a'), u"needle12"},
        {mixed, u"\u00e9needle"},
        {repeated, u"abcabcabd"},
        {repeated, u"bdabcabca"},
        {std::u16string(200, u'a'), u"aaaaaaab"},
    };
    for (const Case& c : cases) {
        const StringView text(c.text.data(), int64_t(c.text.size()));
        const StringView needle(c.needle.data(), int64_t(c.needle.size()));
        const size_t first = c.text.find(c.needle);
        const size_t last = c.text.rfind(c.needle);
        const Optional<int> found = text.find(needle);
        const Optional<int> foundBack = text.reverseFind(needle);
        // npos has to be handled apart, as it doesn't fit the int that an Optional result holds.
        if (first == std::u16string::npos) {
            EXPECT_FALSE(found.hasValue());
            EXPECT_FALSE(foundBack.hasValue());
        } else {
            EXPECT_EQ(found, Optional<int>(int(first)));
            EXPECT_EQ(foundBack, Optional<int>(int(last)));
            // Starting one past the first match must give the next one, counted from the start of
            // the view and not from the start position. For the repeated text that is 9 after 0.
            EXPECT_EQ(text.find(needle, int(first) + 1), c.text.find(c.needle, first + 1) == std::u16string::npos
                                                              ? Optional<int>()
                                                              : Optional<int>(int(c.text.find(c.needle, first + 1))));
        }
    }
    const std::u16string longText = std::u16string(200, u'a') + u"needle12";
    EXPECT_EQ(StringView(longText.data(), int64_t(longText.size())).countOccurrences(u"needle12"), 1);
}

TEST(StringView, OccurrencesAndAffixes) {
    // Overlapping matches count here: "aa" starts at 0, 1 and 2. String::replaceAll() on the same
    // text makes only two replacements, so this count can't predict its result.
    EXPECT_EQ(StringView(u"aaaa").countOccurrences(u"aa"), 3);
    EXPECT_EQ(StringView(u"aaaa").countOccurrences(u""), 0);
    EXPECT_TRUE(StringView(u"abc").startsWith(u""));
    EXPECT_TRUE(StringView(u"abc").startsWith(u"ab"));
    EXPECT_FALSE(StringView(u"abc").startsWith(u"bc"));
    EXPECT_FALSE(StringView(u"ab").startsWith(u"abc"));
    EXPECT_TRUE(StringView(u"abcd").endsWith(u"cd"));
    EXPECT_FALSE(StringView(u"cdab").endsWith(u"cd"));
    EXPECT_TRUE(StringView(u"abcd").contains(u"bc"));
}

TEST(StringView, FirstAndLastOf) {
    const StringView v(u"a-b_c");
    EXPECT_EQ(v.findFirstOf(u"_-"), Optional<int>(1));
    EXPECT_EQ(v.findFirstOf(u'_', 2), Optional<int>(3));
    // A negative start searches from 0, while a start past the end finds nothing.
    EXPECT_EQ(v.findFirstOf(u'-', -5), Optional<int>(1));
    EXPECT_FALSE(v.findFirstOf(u'-', 99).hasValue());
    EXPECT_EQ(v.findFirstNotOf(u"a-"), Optional<int>(2));
    EXPECT_EQ(v.findLastOf(u"_-"), Optional<int>(3));
    // The start is inclusive and the search runs backwards: from 2 it passes "b" and stops at the
    // "-" at 1.
    EXPECT_EQ(v.findLastOf(u"_-", 2), Optional<int>(1));
    // Backwards the limits are mirrored: a start past the end means the last unit, and a negative
    // one finds nothing.
    EXPECT_EQ(v.findLastOf(u'c', 99), Optional<int>(4));
    EXPECT_FALSE(v.findLastOf(u'a', -1).hasValue());
    EXPECT_EQ(v.findLastNotOf(u'c'), Optional<int>(3));
    EXPECT_FALSE(StringView().findLastOf(u'a').hasValue());
}

TEST(StringView, SlicesAndSplits) {
    EXPECT_EQ(units(StringView(u"abcdef").getSubstr(2, 3)), u"cde");
    EXPECT_EQ(units(StringView(u"abcdef").getSubstr(4)), u"ef");
    // A length beyond the end is cut to what is there.
    EXPECT_EQ(units(StringView(u"abcdef").getSubstr(4, 10)), u"ef");
    // The unit at the split position belongs to neither half, so the "=" is gone.
    const auto [left, right] = StringView(u"a=b").splitAt(1);
    EXPECT_EQ(units(left), u"a");
    EXPECT_EQ(units(right), u"b");
    EXPECT_FALSE(StringView(u"ab").maybeGet(-1).hasValue());
    EXPECT_FALSE(StringView(u"ab").maybeGet(2).hasValue());
    EXPECT_EQ(StringView(u"ab").maybeGet(1), Optional<char16_t>(u'b'));
}

TEST(StringView, Explode) {
    struct Case {
        const char16_t* text;
        StringView::ExplodeMode mode;
        std::vector<std::u16string> parts;
    };
    // With KeepEmpty, n separators give n + 1 parts: three commas in "a,,b," make four, and an
    // empty text makes one empty part. With SkipEmpty the empty text makes none.
    const Case cases[] = {
        {u"a,,b,", StringView::ExplodeMode::KeepEmpty, {u"a", u"", u"b", u""}},
        {u"a,,b,", StringView::ExplodeMode::SkipEmpty, {u"a", u"b"}},
        {u"", StringView::ExplodeMode::KeepEmpty, {u""}},
        {u"", StringView::ExplodeMode::SkipEmpty, {}},
        {u",a", StringView::ExplodeMode::KeepEmpty, {u"", u"a"}},
    };
    for (const Case& c : cases) {
        const auto parts = StringView(c.text).explode(u",", c.mode);
        // The loop indexes both lists by the same i, so a wrong count must end the test here.
        ASSERT_EQ(parts.size(), int(c.parts.size()));
        const auto copies = StringView(c.text).explodeCopy(u",", c.mode);
        for (int i = 0; i < parts.size(); ++i) {
            EXPECT_EQ(units(parts[i]), c.parts[size_t(i)]);
            EXPECT_EQ(units(copies[i]), c.parts[size_t(i)]);
        }
    }
    // The separator is matched as a whole text; splitting at each ":" would give an empty part in
    // the middle.
    const auto multi = StringView(u"a::b").explode(u"::");
    ASSERT_EQ(multi.size(), 2);
    EXPECT_EQ(units(multi[1]), u"b");
}

TEST(StringView, Trimming) {
    const StringView padded(u"\tab \n");
    EXPECT_EQ(units(padded.getTrimmed(StringView::Trim::Both)), u"ab");
    EXPECT_EQ(units(padded.getTrimmed(StringView::Trim::Start)), u"ab \n");
    EXPECT_EQ(units(padded.getTrimmed(StringView::Trim::End)), u"\tab");
    const StringView blank(u" \t\v\f\r\n");
    for (auto sides : {StringView::Trim::Start, StringView::Trim::End, StringView::Trim::Both}) {
        const StringView trimmed = blank.getTrimmed(sides);
        EXPECT_TRUE(trimmed.isEmpty());
        // When nothing is left, the result points at the shared empty text and not into the
        // trimmed one, so its address can't be used to find a place in the source.
        EXPECT_EQ(trimmed.data(), String().view().data());
    }
}

TEST(StringView, Comparisons) {
    EXPECT_TRUE(StringView::compareCi(u"ABC", u"abd") < 0);
    EXPECT_TRUE(StringView::compareCi(u"ABC", u"abc") == 0);
    // The common part is equal after folding, so the shorter text comes first.
    EXPECT_TRUE(StringView::compareCi(u"ab", u"ABC") < 0);
    // The folded units decide, not the units as written ('a' > 'B' unfolded).
    EXPECT_TRUE(StringView::compareCi(u"a", u"B") < 0);
    EXPECT_TRUE(StringView::compareCi(u"b", u"A") > 0);
    // Folding works unit by unit and doesn't turn U+00DF into "ss"; the texts have 6 and 7 units
    // and can't be equal.
    EXPECT_FALSE(StringView::equalsCi(u"Stra\u00dfe", u"STRASSE"));
    EXPECT_TRUE(StringView::equalsCi(u"MiXed", u"mixED"));
    EXPECT_TRUE((StringView(u"ab") <=> StringView(u"abc")) < 0);
    // Units compare as unsigned 16-bit values. Read as signed, 0xE000 would be negative and sort
    // first, and a bytewise comparison on a little-endian machine would also put it first, because
    // its low byte is 00 against E9.
    const char16_t high[] = {0xE000, 0};
    const char16_t low[] = {0x00E9, 0};
    EXPECT_TRUE((StringView(high) <=> StringView(low)) > 0);
    EXPECT_TRUE(StringView(static_cast<const char16_t*>(nullptr)) == u"");
}

TEST(StringView, QuotedAndCaseCopies) {
    const String q = StringView(u"a\"b").quoted();
    // quoted() only puts a quote at each end and leaves the inner one bare, unlike
    // Str::getExportString(), so the result may not be readable back. Length: 3 + 2 = 5.
    EXPECT_EQ(std::u16string(q.begin(), q.end()), u"\"a\"b\"");
    EXPECT_EQ(q.length(), 5);
    const String lower = StringView(u"AbC").getLowerCase();
    EXPECT_EQ(std::u16string(lower.begin(), lower.end()), u"abc");
}

// The 32-bit values of the view's enumerations, row by row.
TEST(StringView, EnumerationValues) {
    // The numbers are written out so that reordering the members fails here with the row's name in
    // the message.
    const struct {
        const char* name;
        int32_t actual;
        int32_t expected;
    } rows[] = {
        {"Trim::Start", int32_t(StringView::Trim::Start), 0},
        {"Trim::End", int32_t(StringView::Trim::End), 1},
        {"Trim::Both", int32_t(StringView::Trim::Both), 2},
        {"ExplodeMode::KeepEmpty", int32_t(StringView::ExplodeMode::KeepEmpty), 0},
        {"ExplodeMode::SkipEmpty", int32_t(StringView::ExplodeMode::SkipEmpty), 1},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(row.actual, row.expected) << row.name;
    }
    // The size is checked while compiling, so a smaller underlying type stops the build and not
    // just the test.
    static_assert(sizeof(StringView::Trim) == 4 && sizeof(StringView::ExplodeMode) == 4);
    // Any mode other than KeepEmpty skips empty parts.
    EXPECT_EQ(StringView(u"a,,b").explode(u",", StringView::ExplodeMode(7)).size(), 2);
}
