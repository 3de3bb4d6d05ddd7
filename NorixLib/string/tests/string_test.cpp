// Norix::String: invariants, growth, edits and conversions.

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "NorixLib/common/Exception.h"
#include "NorixLib/string/String.h"

using Norix::String;
using Norix::StringView;

namespace {

// Pins down how Norix::String manages its block and edits its text. Cases build a String, change
// it, and then check the units between begin() and end(), the capacity, which counts the
// terminating zero, or the address of the first unit, which shows whether a block was reused.
// units() copies the whole range rather than stopping at a zero, so a wrong length or an embedded
// zero shows up in the comparison.
std::u16string units(const String& s) {
    return std::u16string(s.begin(), s.end());
}

} // namespace

// A String without a block still gives readable, zero-terminated text. clear() keeps the block of
// 5 units (four plus the zero), yet view() and text() then point at the same empty text as in a
// fresh String, so they can't tell whether a block is held.
TEST(String, EmptyStringsShareTheEmptyLiteral) {
    String fresh;
    EXPECT_EQ(fresh.capacity(), 0);
    EXPECT_EQ(fresh.view().length(), 0);
    String cleared(u"abcd");
    cleared.clear();
    EXPECT_EQ(cleared.capacity(), 5);
    EXPECT_EQ(fresh.view().data(), cleared.view().data());
    EXPECT_EQ(fresh.text(), cleared.text());
    EXPECT_EQ(fresh.text()[0], u'\0');
}

TEST(String, ClearKeepsTheBlockForTheNextAppend) {
    String s(u"abcdef");
    const char16_t* block = s.begin();
    s.clear();
    s << u"xy";
    EXPECT_EQ(s.begin(), block);
    EXPECT_EQ(units(s), u"xy");
    // Index 2 held 'c' before clear(), so the append must write a new zero behind its text.
    EXPECT_EQ(s.text()[2], u'\0');
}

TEST(String, GrowthRuleAndExactCreation) {
    String four(u"abcd");
    EXPECT_EQ(four.capacity(), 5);
    // The fifth unit needs 6 places with its zero and the block has 5, so this append must grow
    // it.
    four << u'e';
    EXPECT_EQ(four.capacity(), 7);  // max(6, 5 + 5 / 2)
    String none;
    none << u'x';
    // From capacity 0 the half-again term gives nothing, so the need decides: max(2, 0 + 0 / 2) =
    // 2.
    EXPECT_EQ(none.capacity(), 2);
    const String hyphens(u'-', 3);
    EXPECT_EQ(units(hyphens), u"---");
    EXPECT_EQ(hyphens.capacity(), 4);
    EXPECT_EQ(String(u'-', 0).capacity(), 0);
    // A negative count acts as zero; taken as an unsigned size it would be huge.
    EXPECT_EQ(String(u'-', -2).length(), 0);
    const String copy(four);
    // A copy is sized by the text, not by the source's block: `four` has 5 units in a block of 7,
    // and the copy gets 6.
    EXPECT_EQ(copy.capacity(), copy.length() + 1);
}

TEST(String, AsciiWideningIsSigned) {
    const String s = String::fromAscii("A\xE9");
    // 0xE9 as a signed char is -23, and widening it to 16 bits keeps the sign, which gives 0xFFE9
    // and not the letter U+00E9. Text beyond ASCII therefore can't go through fromAscii().
    EXPECT_EQ(units(s), (std::u16string{u'A', char16_t(0xFFE9)}));
    EXPECT_TRUE(String::fromAscii(nullptr).isEmpty());
    EXPECT_TRUE(String::fromAscii("abc", 0).isEmpty());
    EXPECT_EQ(units(String::fromLiteral("lit")), u"lit");
}

TEST(String, MoveLeavesSourceEmptyAndSelfMoveKeepsText) {
    String a(u"text");
    String b(std::move(a));
    EXPECT_EQ(units(b), u"text");
    EXPECT_TRUE(a.isEmpty());
    EXPECT_EQ(a.capacity(), 0);
    // Going through a reference makes source and target the same object. A move that released the
    // target's block first would lose the text here.
    String& alias = b;
    b = std::move(alias);
    EXPECT_EQ(units(b), u"text");
    // A moved-from String is not merely destructible: it is empty with capacity 0 and takes new
    // text like a fresh one.
    a << u"reuse";
    EXPECT_EQ(units(a), u"reuse");
}

TEST(String, AssignmentReusesALargeEnoughBlock) {
    String target(u"a long enough text");
    const char16_t* block = target.begin();
    target = String(u"short");
    // Move assignment exchanges blocks; copy and view assignment reuse.
    String other(u"0123456789012345678901");
    const char16_t* otherBlock = other.begin();
    // "short" needs 6 units with its zero, and the block made for 22 units has room, so the
    // address must not change.
    other = target;
    EXPECT_EQ(other.begin(), otherBlock);
    EXPECT_EQ(units(other), u"short");
    other = StringView(u"");
    EXPECT_TRUE(other.isEmpty());
    // begin() still gives the block's own address while the String is empty, so it can prove that
    // assigning an empty view released nothing.
    EXPECT_EQ(other.begin(), otherBlock);
    (void)block;
}

TEST(String, Erase) {
    struct Case {
        int index;
        Norix::Optional<int> count;
        std::u16string expected;
    };
    // The cases run on "abcdef". No count erases to the end, {2, 3} removes "cde", an index past
    // the end changes nothing, and a count that is too large is cut at the end.
    const Case cases[] = {
        {2, Norix::NONE, u"ab"}, {2, 3, u"abf"}, {10, 1, u"abcdef"}, {1, 0, u"abcdef"}, {0, 100, u""},
    };
    for (const Case& c : cases) {
        String s(u"abcdef");
        s.erase(c.index, c.count);
        EXPECT_EQ(units(s), c.expected) << c.index;
    }
}

TEST(String, ReplaceAndGetWithReplacement) {
    struct Case {
        const char16_t* text;
        int start;
        int end;
        std::u16string expected;
    };
    // The range is half-open: 1 to 3 in "abcd" replaces "bc". Equal bounds insert, so 4 to 4
    // appends. The nine units of "long text" don't fit the block made for "abcd" and force it to
    // grow.
    const Case cases[] = {
        {u"XY", 1, 3, u"aXYd"}, {u"", 1, 3, u"ad"}, {u"XYZ", 4, 4, u"abcdXYZ"},
        {u"Q", 0, 1, u"Qbcd"},  {u"long text", 0, 4, u"long text"},
    };
    for (const Case& c : cases) {
        String s(u"abcd");
        EXPECT_EQ(units(s.getWithReplacement(c.text, c.start, c.end)), c.expected);
        // The copying form must leave its source alone; this has to be checked before replace()
        // edits the same String in place.
        EXPECT_EQ(units(s), u"abcd");
        s.replace(c.text, c.start, c.end);
        EXPECT_EQ(units(s), c.expected);
        EXPECT_EQ(s.text()[s.length()], u'\0');
    }
}

TEST(String, ReplaceWithAViewOfItself) {
    String s(u"abcd");
    // The inserted view "abc" lies in the String's own block. The result needs 7 units with its
    // zero, more than the 5 there, so the block moves, and the view's units must be read before
    // the old block goes.
    s.replace(s.view().getSubstr(0, 3), 3, 4);
    EXPECT_EQ(units(s), u"abcabc");
}

TEST(String, ReplaceAll) {
    struct Case {
        const char16_t* text;
        const char16_t* from;
        const char16_t* to;
        int count;
        std::u16string expected;
    };
    // Matches don't overlap, so "aaaa" holds "aa" twice. Equal search and replacement texts count
    // as 0 replacements, and an empty search text matches nothing instead of matching at every
    // position.
    const Case cases[] = {
        {u"aaaa", u"aa", u"b", 2, u"bb"},     {u"abab", u"ab", u"", 2, u""},
        {u"abc", u"abc", u"abc", 0, u"abc"},  {u"abc", u"x", u"y", 0, u"abc"},
        {u"a.b.c", u".", u"--", 2, u"a--b--c"}, {u"abc", u"", u"x", 0, u"abc"},
    };
    for (const Case& c : cases) {
        String s(c.text);
        EXPECT_EQ(s.replaceAll(c.from, c.to), c.count) << std::string(String(c.text).toStdString());
        EXPECT_EQ(units(s), c.expected);
    }
}

TEST(String, CaseFilenameIdentifierReverse) {
    String r(u"abc");
    r.reverse();
    EXPECT_EQ(units(r), u"cba");
    // toFilename() drops the units it rejects, whereas Str::escapeFilename() puts "_" in their
    // place. A text made only of such units therefore becomes empty, as "<>" shows.
    String f(u"a:b/c?.txt");
    f.toFilename();
    EXPECT_EQ(units(f), u"abc.txt");
    String g(u"<>");
    g.toFilename();
    EXPECT_TRUE(g.isEmpty());
    // Units other than ASCII letters and digits become "_", one for one, and an empty text becomes
    // "BLANK". A leading digit stays, so the result need not be a valid C++ identifier.
    const std::pair<const char16_t*, std::u16string> identifiers[] = {
        {u"a-b c9", u"a_b_c9"}, {u"", u"BLANK"}, {u"1x", u"1x"}, {u"\u00e9t\u00e9", u"_t_"}};
    for (const auto& [in, out] : identifiers) {
        String s(in);
        s.toIdentifier();
        EXPECT_EQ(units(s), out);
    }
    String upper(u"MiXeD");
    upper.toLowerCase();
    EXPECT_EQ(units(upper), u"mixed");
    upper.toUpperCase();
    EXPECT_EQ(units(upper), u"MIXED");
}

TEST(String, AppendingAViewOfItselfThatMovesTheBlock) {
    String s(u"abcd");
    // Eight units and the zero exceed the block of 5, so the append moves the block that its own
    // argument points into.
    s << s.view();
    EXPECT_EQ(units(s), u"abcdabcd");
}

TEST(String, ConcatenationAllocatesExactly) {
    const String joined = StringView(u"ab") + StringView(u"cde");
    EXPECT_EQ(units(joined), u"abcde");
    EXPECT_EQ(joined.capacity(), 6);
    const String narrow = StringView(u"x") + Norix::NarrowStringView("yz");
    EXPECT_EQ(units(narrow), u"xyz");
    EXPECT_EQ(units(String(u"a") + StringView(u"b")), u"ab");
}

TEST(String, StreamsUseUtf8AndStopAtZero) {
    std::ostringstream out;
    String s(u"\u00e9x");
    // The String keeps all 9 units; only the stream output ends at the zero, after two of them.
    s << u'\0' << u"hidden";
    out << s;
    EXPECT_EQ(out.str(), "\xC3\xA9x");
    std::istringstream in("  word rest");
    String word;
    in >> word;
    EXPECT_EQ(units(word), u"word");
}

TEST(String, WideStreamsCarryCodePointsAndStopAtZero) {
    std::wostringstream out;
    // U+1F36E takes two units (a surrogate pair) in the String but one wchar_t where that type has
    // 32 bits, so writing must join the pair and reading must split it again.
    String s(u"\u00e9x\U0001F36E");
    s << u'\0' << u"hidden";
    out << s;
    EXPECT_EQ(out.str(), L"\u00e9x\U0001F36E");
    std::wistringstream in(L"  w\u00f6rd\U0001F36E rest");
    String word;
    in >> word;
    EXPECT_EQ(units(word), u"w\u00f6rd\U0001F36E");
    in >> word;
    EXPECT_EQ(units(word), u"rest");
    in >> word; // nothing left: the string stays as it was
    EXPECT_EQ(units(word), u"rest");
}

TEST(String, WideConstructorDropsUnpairedSurrogates) {
    // 0xD800 opens a surrogate pair, but 'b' can't close it, so the lone unit is dropped and its
    // neighbours stay.
    const char16_t text[] = {u'a', char16_t(0xD800), u'b', 0};
    EXPECT_EQ(units(String(text)), u"ab");
    EXPECT_TRUE(String(static_cast<const char16_t*>(nullptr)).isEmpty());
    EXPECT_TRUE(String(u"abc", 0).isEmpty());
}

TEST(String, ComparesThroughViews) {
    EXPECT_EQ(String(u"abc"), String(u"abc"));
    EXPECT_NE(String(u"abc"), StringView(u"abd"));
    EXPECT_TRUE(String(u"ab") < String(u"abc"));
    EXPECT_TRUE(String(u"abc") == u"abc");
}

// A String holds at most MAX_LENGTH units; a longer text is refused before its
// block is made or a unit copied (its 32-bit length and capacity would wrap).
TEST(String, TextBeyondTheLengthLimitThrows) {
    const char16_t unit = u'x';
    // The view claims one unit more than the limit over a single real unit, and the sum is formed
    // in 64 bits so that it can't wrap.
    const Norix::StringView claimed(&unit, int64_t(String::MAX_LENGTH) + 1);
    try {
        const String copy(claimed);
        FAIL() << "no exception";
    } catch (const Norix::Exception& e) {
        EXPECT_STREQ(e.what(), "String length limit exceeded");
    }
    String text(u"ab");
    EXPECT_THROW(text << claimed, Norix::Exception);
    // A refused append leaves the earlier text as it was.
    EXPECT_EQ(text.toStdString(), "ab");
}
