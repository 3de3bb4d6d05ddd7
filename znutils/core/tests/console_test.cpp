/*
 * Tests console printing with colour escapes, debug output, memory and date texts, environment
 * expansion and string splitting. Console tests read what arrives at a ConsoleCapture, which
 * replaces the process-wide sink and debug receiver while it lives; loops therefore create a new
 * one for each pass. Time zone and environment variables are process-wide too, so fixtures hold
 * the objects that change them.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>
#include <ctime>
#include <optional>
#include <regex>
#include <string>

#include "ConsoleCapture.h"
#include "znutils/core/Console.h"
#include "znutils/core/TextTools.h"
#include "znutils/testing/ScopedEnvironment.h"

namespace {

using namespace ZnUtils;
using Testing::ConsoleCapture;

// --- console colours -------------------------------------------------------

TEST(Console, ColourEscapesBecomeAttributesOrAreStripped) {
  // With colour on, a known escape becomes an attribute, shown as <hex>, and a final <7> resets
  // the console even after plain text. Unsupported escapes such as ESC[4m vanish in both modes. A
  // leading 1 adds 8 to the attribute: 0;34 gives 3 and 1;34 gives b.
  struct Case {
    int colour;
    const char *text;
    const char *expected;
  } cases[] = {
      {1, "x\x1b[0;31merr\x1b[0my", "x<4>err<7>y<7>"},
      {0, "x\x1b[0;31merr\x1b[0my", "xerry"},
      {1, "a\x1b[4mb", "ab<7>"},
      {0, "a\x1b[4mb", "ab"},
      {1, "\x1b[0;32mg\x1b[0;33my\x1b[0;34mc\x1b[1;34mB\x1b[0;35mm", "<2>g<6>y<3>c<b>B<5>m<7>"},
      {1, "plain", "plain<7>"},
      {1, "cut\x1b[0;3", "cut<7>"}, // unterminated escape is not written
      {0, "cut\x1b[0;3", "cut"},
  };
  for (const Case &c : cases) {
    ConsoleCapture capture;
    // znutils_cprint() takes a writable pointer, so it gets a copy instead of the literal.
    std::string text = c.text;
    znutils_cprint(c.colour, text.data());
    EXPECT_EQ(capture.console, c.expected) << c.text;
  }
}

TEST(Console, OverlongEscapeStopsTheScan) {
  ConsoleCapture capture;
  std::string text = "ok\x1b[" + std::string(70, '1') + "m tail";
  znutils_cprint(1, text.data());
  // The complaint is written before "ok", so text ahead of the bad escape is still pending when
  // the scan stops. The rest of the text is dropped, but the reset to 7 still happens.
  EXPECT_EQ(capture.console, "znutils_cprint: Incorrect ESC length!\nok<7>");
}

TEST(Console, NullOrEmptyTextWritesNothing) {
  ConsoleCapture capture;
  znutils_cprint(1, nullptr);
  char empty[] = "";
  znutils_cprint(1, empty);
  cprintf(1, nullptr);
  cprintf(1, "%s", "");
  // Even the closing <7> must be missing: with no text there is nothing to reset.
  EXPECT_EQ(capture.console, "");
}

TEST(Console, CprintfFormatsShortAndLongTexts) {
  // Long texts must arrive whole, unlike debugPrint(), which cuts them.
  for (size_t length : {size_t(10), size_t(2047), size_t(2048), size_t(5000)}) {
    ConsoleCapture capture;
    const std::string body(length, 'q');
    cprintf(0, "[%s]\x1b[0;31m", body.c_str());
    EXPECT_EQ(capture.console, "[" + body + "]") << length;
  }
}

TEST(Console, DebugPrintNeverReachesTheConsole) {
  {
    // The inner scope ends the capture and removes the debug receiver, which the second half of
    // the test depends on.
    ConsoleCapture capture;
    debugPrint("thread %d ready\n", 7);
    EXPECT_EQ(capture.console, "");
    EXPECT_EQ(capture.debugger, "thread 7 ready\n");
    debugPrint("%s", std::string(5000, 'z').c_str());
    // The first message stays in the capture, so the total is 15 characters plus the 4095 kept of
    // 5000.
    EXPECT_EQ(capture.debugger.size(), std::string("thread 7 ready\n").size() + 4095);
  }
  // Without a receiver the channel is quiet: nothing is written anywhere.
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  debugPrint("%s", "should stay silent");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// --- memory, date and time -------------------------------------------------

TEST(Console, WorkingSetText) {
  char buffer[64];
  ASSERT_TRUE(getWorkingSetText(buffer, sizeof buffer));
  EXPECT_TRUE(std::regex_match(buffer, std::regex("Working set: [0-9]+ MB"))) << buffer;
  EXPECT_GE(getWorkingSetMB(), 0);

  // Eight bytes cannot hold the text, so the call must report failure yet still leave a terminated
  // string in the buffer.
  char small[8];
  EXPECT_FALSE(getWorkingSetText(small, sizeof small));
  EXPECT_LT(std::strlen(small), sizeof small);
  EXPECT_FALSE(getWorkingSetText(buffer, 0));
}

// Fixes the zone to UTC so the expected clock texts hold on any machine. tzset() makes the C
// library read TZ again, so it has to follow both the change and its removal.
class LocalTime : public ::testing::Test {
protected:
  void SetUp() override {
    zone.emplace("TZ", "UTC");
    tzset();
  }
  void TearDown() override {
    zone.reset();
    tzset();
  }
  std::optional<ZnTest::ScopedEnvironment> zone;
};

TEST_F(LocalTime, DateAndTimeText) {
  char buffer[32];
  const int64_t t = 1515157449; // 2018-01-05 13:04:09 UTC
  // The return value is the text length without the terminator. The day is not padded, so
  // "2018/Jan/5" has 10 characters.
  EXPECT_EQ(formatDate(buffer, sizeof buffer, t), 10);
  EXPECT_STREQ(buffer, "2018/Jan/5");
  EXPECT_EQ(formatTime(buffer, sizeof buffer, t), 8);
  EXPECT_STREQ(buffer, "13:04:09");
  EXPECT_EQ(formatDate(buffer, sizeof buffer, t + 334 * 86400), 10);
  EXPECT_STREQ(buffer, "2018/Dec/5");
}

TEST_F(LocalTime, UnconvertibleTimeGivesEmptyText) {
  char buffer[32] = "old";
  EXPECT_EQ(formatDate(buffer, sizeof buffer, INT64_MAX), 0);
  EXPECT_STREQ(buffer, "");
  // The buffer is filled again so that formatTime() has to clear it itself.
  std::strcpy(buffer, "old");
  EXPECT_EQ(formatTime(buffer, sizeof buffer, INT64_MAX), 0);
  EXPECT_STREQ(buffer, "");
}

// --- text tools ------------------------------------------------------------

class EnvExpansion : public ::testing::Test {
protected:
  // A null value is allowed; ZNT_B is set that way and expands to nothing.
  void set(const char *name, const char *value) { environment.set(name, value); }
  std::string expand(const char *text) {
    CharString s(text);
    expandEnvVariables(s);
    return s.c_str();
  }
  ZnTest::ScopedEnvironment environment;
};

// Expansion works from the inside out and looks again at what it inserted: ${${ZNT_X}} becomes
// ${ZNT_Y} and then 5. An unterminated reference stays as written, and a closing brace ahead of
// the first reference leaves the whole text unchanged.
TEST_F(EnvExpansion, ExpandsInnermostReferencesFirst) {
  set("ZNT_A", "1");
  set("ZNT_B", nullptr);
  set("ZNT_X", "ZNT_Y");
  set("ZNT_Y", "5");
  set("ZNT_P", "${ZNT_A}+${ZNT_A}");
  struct Case {
    const char *text;
    const char *expected;
  } cases[] = {
      {"${ZNT_A}/${ZNT_B}", "1/"},
      {"${${ZNT_X}}", "5"},
      {"a}${ZNT_A}", "a}${ZNT_A}"},
      {"${ZNT_P}!", "1+1!"},
      {"no references", "no references"},
      {"${ZNT_A", "${ZNT_A"},
      {"", ""},
  };
  for (const Case &c : cases)
    EXPECT_EQ(expand(c.text), c.expected) << c.text;
}

TEST_F(EnvExpansion, EveryReferenceOfALongTextIsExpanded) {
  // More plain references than the bound on self-referring rounds.
  std::string text, expected;
  // Three times the bound proves that references to distinct plain variables are not counted
  // against it.
  for (int i = 0; i < 3 * kMaxEnvExpansions; ++i) {
    const std::string name = "ZNT_V" + std::to_string(i);
    set(name.c_str(), std::to_string(i).c_str());
    text += "${" + name + "}/";
    expected += std::to_string(i) + "/";
  }
  EXPECT_EQ(expand(text.c_str()), expected);
}

TEST_F(EnvExpansion, SelfReferenceTerminates) {
  set("ZNT_SELF", "${ZNT_SELF}");
  EXPECT_EQ(expand("<${ZNT_SELF}>"), "<${ZNT_SELF}>");

  set("ZNT_C1", "${ZNT_C2}");
  set("ZNT_C2", "${ZNT_C1}");
  const std::string cycle = expand("${ZNT_C1}");
  // Each round swaps one name for the other, so the name left over depends on where the bound
  // stops; both are accepted.
  EXPECT_TRUE(cycle == "${ZNT_C1}" || cycle == "${ZNT_C2}") << cycle;

  set("ZNT_GROW", "x${ZNT_GROW}");
  // Each round adds one x and brings the reference back, so the number of x equals the bound.
  EXPECT_EQ(expand("${ZNT_GROW}"), std::string(kMaxEnvExpansions, 'x') + "${ZNT_GROW}");

  set("ZNT_DOUBLE", "${ZNT_DOUBLE}${ZNT_DOUBLE}");
  // Doubling grows far faster than the round count, so the length limit has to stop it.
  EXPECT_LE(int64_t(expand("${ZNT_DOUBLE}").size()), kMaxEnvExpandedLength);
}

// Matches are taken from left to right without overlap, and inserted text is not searched again:
// "aaa" becomes "aaaa" plus the remaining "a". An empty pattern changes nothing.
TEST(TextTools, ReplaceAll) {
  struct Case {
    const char *text, *pattern, *replacement, *expected;
  } cases[] = {
      {"aaaa", "aa", "b", "bb"},
      {"abcabc", "bc", "", "aa"},
      {"xyz", "q", "r", "xyz"},
      {"aaa", "aa", "aaaa", "aaaaa"},
      {"abc", "", "z", "abc"},
  };
  for (const Case &c : cases) {
    CharString s(c.text);
    replaceAll(s, c.pattern, c.replacement);
    EXPECT_STREQ(s.c_str(), c.expected) << c.text;
  }
}

std::vector<std::string> parts(const Table<CharString> &table) {
  std::vector<std::string> out;
  for (const CharString &s : table)
    out.push_back(s.c_str());
  return out;
}

// Empty parts are dropped by default, so a text of separators alone gives no parts. With
// kSplitKeepEmpty, separators at either end also yield an empty part.
TEST(TextTools, SplitString) {
  using V = std::vector<std::string>;
  struct Case {
    const char *text;
    char separator;
    int flags;
    V expected;
  } cases[] = {
      {"a,,b", ',', 0, {"a", "b"}},
      {"a,,b", ',', kSplitKeepEmpty, {"a", "", "b"}},
      {",a,", ',', kSplitKeepEmpty, {"", "a", ""}},
      {"whole", ',', 0, {"whole"}},
      {",,,", ',', 0, {}},
  };
  for (const Case &c : cases) {
    Table<CharString> result;
    EXPECT_EQ(splitString(c.text, c.separator, result, c.flags), int(c.expected.size())) << c.text;
    EXPECT_EQ(parts(result), c.expected) << c.text;
  }
}

TEST(TextTools, SplitEmptyPartsAllocatedOnlyWithBothFlags) {
  for (int flags : {int(kSplitKeepEmpty), kSplitKeepEmpty | kSplitAllocateEmpty}) {
    Table<CharString> result;
    ASSERT_EQ(splitString("a,,b", ',', result, flags), 3);
    // An empty part has a null pointer unless both flags are given; its length is 0 either way.
    EXPECT_EQ(result[1].ptr() != nullptr, flags == (kSplitKeepEmpty | kSplitAllocateEmpty));
    EXPECT_EQ(result[1].length(), 0);
  }
}

TEST(TextTools, SplitAppendsLengthsAndNulSeparatedLists) {
  Table<CharString> result;
  Table<int32_t> lengths;
  EXPECT_EQ(splitString("ab;c", ';', result, 0, &lengths), 2);
  // With NUL as the separator, a double NUL ends the list, so "ignored" is never reached. The
  // return value counts the parts added by this call, 2, and not the 4 now in the table.
  EXPECT_EQ(splitString("one\0three\0\0ignored", '\0', result, kSplitAppend, &lengths), 2);
  EXPECT_EQ(parts(result), (std::vector<std::string>{"ab", "c", "one", "three"}));
  ASSERT_EQ(lengths.count, 4);
  EXPECT_EQ((std::vector<int32_t>(lengths.begin(), lengths.end())), (std::vector<int32_t>{2, 1, 3, 5}));

  // Without the append flag the result starts again; null and empty inputs
  // leave it alone.
  EXPECT_EQ(splitString("x", ',', result), 1);
  EXPECT_EQ(parts(result), (std::vector<std::string>{"x"}));
  EXPECT_EQ(splitString(nullptr, ',', result), 0);
  EXPECT_EQ(splitString("", ',', result), 0);
  EXPECT_EQ(splitStringBySet("a b", "", result), 0);
  EXPECT_EQ(parts(result), (std::vector<std::string>{"x"}));
}

TEST(TextTools, SplitBySet) {
  Table<CharString> result;
  EXPECT_EQ(splitStringBySet("a b\tc  d", " \t", result), 4);
  EXPECT_EQ(parts(result), (std::vector<std::string>{"a", "b", "c", "d"}));
}

// Later separators stay in the tail. An allocated but empty tail tells "k=" apart from "key",
// where no separator was found. A NUL separator leaves both halves empty.
TEST(TextTools, StringPairSplitsAtFirstSeparator) {
  struct Case {
    const char *text;
    char separator;
    const char *head, *tail;
    bool tailAllocated;
  } cases[] = {
      {"key=value", '=', "key", "value", true},
      {"=v", '=', "", "v", true},
      {"key", '=', "key", "", false},
      {"k=", '=', "k", "", true},
      {"a=b=c", '=', "a", "b=c", true},
      {"", '=', "", "", false},
      {"a=b", '\0', "", "", false},
  };
  for (const Case &c : cases) {
    StringPair pair(c.text, c.separator);
    EXPECT_STREQ(pair.head.c_str(), c.head) << c.text;
    EXPECT_STREQ(pair.tail.c_str(), c.tail) << c.text;
    EXPECT_EQ(pair.tail.ptr() != nullptr, c.tailAllocated) << c.text;
  }
  StringPair none(nullptr, '=');
  EXPECT_TRUE(none.head.empty() && none.tail.empty());
}

// Trimming happens in place and returns the number of characters removed from both ends; inner
// blanks stay.
TEST(TextTools, TrimWhitespace) {
  struct Case {
    const char *text, *expected;
    int removed;
  } cases[] = {
      {"  ab\t", "ab", 3}, {"ab", "ab", 0}, {" \n\r\v\f", "", 5}, {"a b", "a b", 0}, {"", "", 0},
  };
  for (const Case &c : cases) {
    std::string buffer = c.text;
    EXPECT_EQ(trimWhitespace(buffer.data()), c.removed) << c.text;
    // The std::string keeps its old size after the trim, so the comparison goes by the terminator.
    EXPECT_STREQ(buffer.c_str(), c.expected);
  }
}

} // namespace
