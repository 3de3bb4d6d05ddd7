// Free text functions of Norix::Str. The test process runs in the classic
// locale ("." decimal point, no grouping).

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "NorixLib/common/Exception.h"
#include "NorixLib/string/StringUtils.h"

using Norix::String;
using Norix::StringView;
namespace Str = Norix::Str;

namespace {

// Runs the free functions of Norix::Str against fixed expected texts: escaping, export quoting,
// shortening, number, size and time forms, edit distance, wildcards and splitting. Most tests loop
// over a table of inputs and results, and s8() turns each result into UTF-8 so that a failed check
// prints readable text. The last two tests belong together: one starts this program again under a
// locale that is not installed, and the other does the formatting in that child process.
std::string s8(const String& s) {
    return s.toStdString();
}

} // namespace

TEST(StringUtils, Escaping) {
    // "." and ".." name directories, so they are replaced as whole names, while "..." is an
    // ordinary name and stays. Control units such as the tab are replaced as well.
    const std::pair<const char16_t*, std::string> filenames[] = {
        {u".", "_"}, {u"..", "__"}, {u"...", "..."}, {u"a<b>", "a_b_"}, {u"\t", "_"}, {u"a*b;c=d,e", "a_b_c_d_e"}};
    for (const auto& [in, out] : filenames) {
        EXPECT_EQ(s8(Str::escapeFilename(String(in))), out);
    }
    // The "&" of the input is escaped, but those of the new entities are not. Escaping it in a
    // later pass would turn "&lt;" into "&amp;lt;".
    EXPECT_EQ(s8(Str::escapeXmlCharacters(String(u"a<b & 'c'"))), "a&lt;b &amp; &apos;c&apos;");
    EXPECT_EQ(s8(Str::escapeXmlCharacters(String(u"\">"))), "&quot;&gt;");
}

TEST(StringUtils, ExportStrings) {
    EXPECT_EQ(s8(Str::getExportString(String(u"plain"))), "plain");
    // A space brings on the quotes; "plain" above goes out bare. Inside quotes a backslash is
    // doubled and a quote gets a backslash before it, so the text can be read back.
    EXPECT_EQ(s8(Str::getExportString(String(u"two words"))), "\"two words\"");
    EXPECT_EQ(s8(Str::getExportString(String(u"a\\b c"))), "\"a\\\\b c\"");
    EXPECT_EQ(s8(Str::getExportString(String(u"say \"x\""))), "\"say \\\"x\\\"\"");
    const String items[] = {String(u"a"), String(u"b")};
    // In an array even "a" is quoted, though on its own it would go out bare.
    EXPECT_EQ(s8(Str::getExportStringArray(Norix::ArrayView<const String>(items, 2))), "\"a\", \"b\"");
    EXPECT_TRUE(Str::getExportStringArray({}).isEmpty());
    EXPECT_THROW(Str::throwReadExportedStringException(String(u"bad")), Norix::Exception);
}

TEST(StringUtils, Ellipsize) {
    const String ten(u"0123456789");
    // The limit includes the three dots, so 7 leaves 4 units of text.
    EXPECT_EQ(s8(Str::ellipsize(ten, 7, Norix::EllipsisPosition::End)), "0123...");
    EXPECT_EQ(s8(Str::ellipsize(ten, 7, Norix::EllipsisPosition::Middle)), "01...89");
    // Of the 8 - 3 = 5 units kept, the odd one goes to the tail: 2 in front, 3 behind.
    EXPECT_EQ(s8(Str::ellipsize(ten, 8, Norix::EllipsisPosition::Middle)), "01...789");
    EXPECT_EQ(s8(Str::ellipsize(ten, 10, Norix::EllipsisPosition::End)), "0123456789");
    try {
        // The value 7 is no member of the enumeration. The text is longer than 5, so the function
        // must choose a position and reaches its stop exception.
        Str::ellipsize(ten, 5, static_cast<Norix::EllipsisPosition>(7));
        FAIL() << "no stop exception";
    } catch (const Norix::Exception& e) {
        EXPECT_STREQ(e.what(), "NORIX_STOP @ string/StringUtils(327)");
    }
}

TEST(StringUtils, PaddingHexadecimalAndSurround) {
    // 5 - 2 = 3 fill units are split 1 before and 2 after, so the odd one goes behind. At a width
    // of 2 there is nothing to add.
    EXPECT_EQ(s8(Str::surroundWithCharacter(String(u"ab"), '-', 5)), "-ab--");
    EXPECT_EQ(s8(Str::surroundWithCharacter(String(u"ab"), '-', 2)), "ab");
    EXPECT_EQ(s8(Str::toHexadecimal(255, true)), "0xff");
    EXPECT_EQ(s8(Str::toHexadecimal(0, false)), "0");
    EXPECT_EQ(s8(Str::toHexadecimal(UINT64_MAX, false)), "ffffffffffffffff");
    // The sign counts towards the width and stays in front of the zeros: -7 at width 3 gives
    // "-07", not "0-7". A number wider than asked is never cut.
    const std::pair<std::pair<int64_t, int>, std::string> pads[] = {
        {{7, 3}, "007"}, {{-7, 3}, "-07"}, {{1234, 2}, "1234"}, {{-5, 4}, "-005"}, {{1234567, 9}, "001234567"}};
    for (const auto& [args, out] : pads) {
        EXPECT_EQ(s8(Str::leftPad(args.first, args.second, u'0')), out);
    }
}

TEST(StringUtils, DatesAndTimestamps) {
    std::tm date{};
    // std::tm counts years from 1900 and months from 0, so 124 and 2 mean March 2024; getIsoDate()
    // has to add both offsets.
    date.tm_year = 124;
    date.tm_mon = 2;
    date.tm_mday = 5;
    EXPECT_EQ(s8(Str::getIsoDate(date)), "2024-03-05");
    using Norix::TimestampFormat;
    // The clock makes the text unpredictable, so only lengths are checked: 10 for the date, 8 for
    // the time and 1 for the unit between them.
    EXPECT_EQ(Str::getCurrentTimestamp(TimestampFormat::Date | TimestampFormat::Time).length(), 19);
    EXPECT_EQ(Str::getCurrentTimestamp(TimestampFormat::Date).length(), 10);
    EXPECT_EQ(Str::getCurrentTimestamp(TimestampFormat::Time).length(), 8);
    EXPECT_TRUE(Str::getCurrentTimestamp({}).isEmpty());
}

TEST(StringUtils, NumberDisplayForms) {
    EXPECT_EQ(s8(Str::getFormatted(1234567.891, 2)), "1234567.89");
    EXPECT_EQ(s8(Str::getFormatted(2.5, 0)), "3");  // halfway rounds away from zero
    EXPECT_EQ(s8(Str::getFormatted(-2.5, 0)), "-3");
    EXPECT_EQ(s8(Str::getFormattedWithoutTrailingZeros(2.5, 2)), "2.5");
    // When all decimals are zeros, the point goes with them.
    EXPECT_EQ(s8(Str::getFormattedWithoutTrailingZeros(3.0, 2)), "3");
    // Without decimals there is no point, and the zeros belong to the whole number. Stripping
    // zeros blindly would give "1".
    EXPECT_EQ(s8(Str::getFormattedWithoutTrailingZeros(100.0, 0)), "100");
    EXPECT_EQ(s8(Str::getFormattedWithoutTrailingZeros(10.0, 1)), "10");
    // Large counts are shortened to a unit, while 1234567 below is still written in full.
    EXPECT_EQ(s8(Str::getFormatted(uint64_t(123456789))), "123 M");
    EXPECT_EQ(s8(Str::getFormatted(uint64_t(1234567))), "1234567");
    EXPECT_EQ(s8(Str::getFormatted(uint64_t(0))), "0");
}

TEST(StringUtils, MemorySizes) {
    // The step between units is 1024 although the names are kB, MB and GB: 1536 / 1024 = 1.5.
    // Trailing zeros go, so 1024 gives "1 kB", and the single byte above 5 GB disappears in
    // rounding.
    const std::pair<uint64_t, std::string> cases[] = {
        {0, "0 B"},           {1023, "1023 B"},      {1024, "1 kB"},
        {1536, "1.5 kB"},     {1048576, "1 MB"},     {1073741824, "1 GB"},
        {5368709121, "5 GB"}, {1048576 * 3 / 2, "1.5 MB"},
    };
    for (const auto& [bytes, text] : cases) {
        EXPECT_EQ(s8(Str::getFormattedMemorySize(bytes)), text) << bytes;
    }
    EXPECT_EQ(s8(Str::getFormattedMemorySize(Norix::Expected<uint64_t, String>(uint64_t(2048)))), "2 kB");
    // A failed size is not thrown but written into the text, so a caller can display either
    // outcome.
    const Norix::Expected<uint64_t, String> failed = Norix::Unexpected(String(u"no size"));
    EXPECT_EQ(s8(Str::getFormattedMemorySize(failed)), "<ERROR: no size>");
}

TEST(StringUtils, Durations) {
    struct Case {
        int64_t ms;
        char separator;
        int decimals;
        std::string text;
    };
    // 3723004 ms is 1 h, 2 min, 3 s and 4 ms, and the 4 ms don't show in two decimals. The sign
    // stands once in front of the hours, and hours run past 24 instead of turning into days:
    // 90000000 ms is 25 h.
    const Case cases[] = {
        {3723004, ':', 2, "1:02:03.00"}, {45296789, ':', 3, "12:34:56.789"}, {-61000, ':', 0, "-0:01:01"},
        {90000000, ':', 0, "25:00:00"},  {0, '-', 0, "0-00-00"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(s8(Str::getTime(c.ms, c.separator, c.decimals)), c.text) << c.ms;
    }
}

TEST(StringUtils, Levenshtein) {
    // Three edits: k to s, e to i, and a g added. Against an empty text the distance is the other
    // text's length, and a change of case costs one edit.
    EXPECT_EQ(Str::levenshteinDistance(String(u"kitten"), String(u"sitting")), 3);
    EXPECT_EQ(Str::levenshteinDistance(String(), String(u"abc")), 3);
    EXPECT_EQ(Str::levenshteinDistance(String(u"abc"), String()), 3);
    EXPECT_EQ(Str::levenshteinDistance(String(u"a"), String(u"A")), 1);
    EXPECT_EQ(Str::levenshteinDistance(String(u"same"), String(u"same")), 0);
}

TEST(StringUtils, Wildcards) {
    struct Case {
        const char16_t* text;
        const char16_t* pattern;
        bool match;
    };
    // "?" takes exactly one unit and "*" any number, even none, so the last star of "a*c*" may
    // stay empty. The pattern must cover the whole text: "a?" leaves the "c" over and fails.
    // "*b*b" needs two b units where "ab" has one.
    const Case cases[] = {
        {u"abc", u"a?c", true}, {u"abc", u"*", true},   {u"abc", u"a*c*", true}, {u"abc", u"a?", false},
        {u"", u"*", true},      {u"", u"?", false},     {u"", u"", true},        {u"abc", u"", false},
        {u"abc", u"A*", false}, {u"aXbXc", u"a*b*c", true}, {u"ab", u"*b*b", false}, {u"mississippi", u"m*iss*ppi", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Str::matchWildcard(c.text, c.pattern), c.match)
            << String(c.text).toStdString() << " / " << String(c.pattern).toStdString();
    }
    // Many stars against a long non-matching text must finish quickly.
    const String text(u'a', 5000);
    // The text has no "b", so every way of sharing the units among the stars fails, and a search
    // that tried them all would take far too long.
    EXPECT_FALSE(Str::matchWildcard(text, u"*a*a*a*a*a*a*a*a*a*a*b"));
    // A star over a text of millions of units: one call level per unit taken
    // would overflow the stack.
    const String longText(u'a', 4000000);
    EXPECT_FALSE(Str::matchWildcard(longText, u"*b"));
    // The star has to leave the last unit for the "a" behind it, so it takes 3999999 of the
    // 4000000.
    EXPECT_TRUE(Str::matchWildcard(longText, u"*a"));
}

TEST(StringUtils, SplitWithSubParts) {
    const std::pair<char16_t, char16_t> brackets[] = {{u'(', u')'}, {u'{', u'}'}, {u'[', u']'}, {u'<', u'>'}};
    const char16_t quotes[] = {u'\'', u'"'};
    const Norix::ArrayView<const std::pair<char16_t, char16_t>> bracketView(brackets, 4);
    const Norix::ArrayView<const char16_t> quoteView(quotes, 2);
    struct Case {
        const char16_t* text;
        std::vector<std::string> parts;
    };
    // Commas inside closed brackets or quotes don't split, and blanks around a part are removed.
    // An escaped quote doesn't end its quoted stretch, an unclosed "(" holds the rest together,
    // and a stray ")" has no effect. "d < e" is a part of its own although "<" is listed as a
    // bracket. Empty text gives no parts, but "a,,b" keeps its empty middle one.
    const Case cases[] = {
        {u"a, f(b, c), 'x,y', d < e, g<h, i>", {"a", "f(b, c)", "'x,y'", "d < e", "g<h, i>"}},
        {u"a,,b", {"a", "", "b"}},
        {u"", {}},
        {u"'a\\',b', c", {"'a\\',b'", "c"}},
        {u"f(a, b", {"f(a, b"}},
        {u"a), b", {"a)", "b"}},
    };
    for (const Case& c : cases) {
        const auto parts = Str::splitStringWithSubParts(String(c.text), u',', bracketView, quoteView);
        // ASSERT stops the test when the counts differ, because the loop below indexes both lists
        // with the same i.
        ASSERT_EQ(parts.size(), int(c.parts.size())) << String(c.text).toStdString();
        for (int i = 0; i < parts.size(); ++i) {
            EXPECT_EQ(s8(parts[i]), c.parts[size_t(i)]);
        }
    }
}

TEST(StringUtils, CaseStyles) {
    // Each capital gets a space before it and the first letter is raised; toTitleCase() instead
    // raises the first letter of words already separated.
    EXPECT_EQ(s8(Str::camelCaseToTitleCase(u"camelCaseText")), "Camel Case Text");
    EXPECT_TRUE(Str::camelCaseToTitleCase(u"").isEmpty());
    EXPECT_EQ(s8(Str::toTitleCase(String(u"hello big world"))), "Hello Big World");
    EXPECT_EQ(Str::toUpper(u'a'), u'A');
    EXPECT_EQ(Str::toLower(u'Q'), u'q');
}

// escapeFilename over every ASCII unit: the 14-unit set and the units below
// 0x20 become "_", every other unit stays.
TEST(StringUtils, EscapeFilenameSet) {
    const std::u16string set = u"*\"/\\[]:;|=,<>?";
    ASSERT_EQ(set.size(), 14u);
    // The loop starts at 1 because a zero would end the text early. The letters around the unit
    // keep "." from being a whole name, which would be replaced.
    for (char16_t unit = 1; unit < 128; ++unit) {
        const char16_t text[] = {u'a', unit, u'b', 0};
        const bool escaped = unit < 0x20 || set.find(unit) != std::u16string::npos;
        const String result = Str::escapeFilename(String(text));
        ASSERT_EQ(result.length(), 3) << int(unit);
        EXPECT_EQ(result[1], escaped ? u'_' : unit) << int(unit);
    }
}

// Run again by the test below, with a locale named that is not installed.
TEST(StringUtilsChild, FormatsUnderAMissingLocale) {
    // In a normal run the variable is absent and the case skips, since the parent's environment
    // doesn't have the missing locale that it is about.
    if (std::getenv("NORIX_MISSING_LOCALE_CHILD") == nullptr) {
        GTEST_SKIP() << "runs only as the child of StringUtils.MissingUserLocaleFallsBackToClassic";
    }
    EXPECT_EQ(s8(Str::getFormatted(1.5, 2)), "1.50");
    EXPECT_EQ(s8(Str::getFormattedMemorySize(1536)), "1.5 kB");
}

// The environment here may name a locale that was never generated; the user
// locale is then unavailable and the classic one formats instead.
TEST(StringUtils, MissingUserLocaleFallsBackToClassic) {
    // The link is read in this process. Left to the command line, /proc/self would mean whichever
    // process opens it there, not this test program.
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    // The assignments in front of the command apply to the child alone. The variable and the test
    // name must stay the same as in the child case above: a skipped test, or a filter that matches
    // none, also exits with 0, and the check below would then prove nothing.
    const std::string command = "NORIX_MISSING_LOCALE_CHILD=1 LC_ALL=xx_NOWHERE.UTF-8 LANG=xx_NOWHERE.UTF-8 '" + self +
                                "' --gtest_filter=StringUtilsChild.FormatsUnderAMissingLocale > /dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0);
}
