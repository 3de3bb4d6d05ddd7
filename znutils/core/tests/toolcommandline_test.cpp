// The helper programs' command line: options in their forms, the end of
// options, usage errors and whole numbers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ToolVersion.h"
#include "znutils/core/ToolCommandLine.h"

namespace ZnUtils {
namespace {

// Order matters in this table: a parsed option is reported by its index here, so --quiet is number
// 1. A letter of 0 means no short form, and a null value name marks an option that takes no value.
constexpr ToolOption kOptions[] = {
    {"count", 'n', "N", "how many"},
    {"quiet", 0, nullptr, "say less"},
};
constexpr ToolDescription kTool = {"probe", "FILE", "Probes.", kOptions};

struct Parsed {
  std::vector<ToolCommandLine::Given> given;
  std::vector<std::string> values, arguments;
  std::optional<int> status;
  std::string out, err;
};

// The words are taken by value because argv needs writable char pointers that live through the
// parse. Both streams are captured before the ToolCommandLine is built, since parsing can already
// print help or an error.
Parsed parse(std::vector<std::string> words) {
  std::vector<char *> argv{const_cast<char *>("probe")};
  for (std::string &w : words)
    argv.push_back(w.data());
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  ToolCommandLine line(kTool, static_cast<int>(argv.size()), argv.data());
  Parsed p;
  p.given = line.given();
  // A null value is stored as "-", which keeps values in step with given. The std::string copies
  // stay valid after words is destroyed.
  for (const auto &g : line.given())
    p.values.push_back(g.value ? g.value : "-");
  for (const char *a : line.arguments())
    p.arguments.push_back(a);
  p.status = line.exitStatus();
  p.out = testing::internal::GetCapturedStdout();
  p.err = testing::internal::GetCapturedStderr();
  return p;
}

TEST(ToolCommandLine, OptionFormsAndArguments) {
  // Covers a separate value, a glued short value, an = value and a flag, mixed with plain
  // arguments. After -- the last --count is plain text, so four options and three arguments
  // result.
  const Parsed p = parse({"a", "--count", "3", "-n4", "--count=5", "--quiet", "b", "--", "--count"});
  EXPECT_FALSE(p.status);
  EXPECT_EQ(p.values, (std::vector<std::string>{"3", "4", "5", "-"}));
  EXPECT_EQ(p.given[3].option, 1u);
  EXPECT_EQ(p.arguments, (std::vector<std::string>{"a", "b", "--count"}));
  EXPECT_EQ(p.out + p.err, "");
}

TEST(ToolCommandLine, HelpAndVersionStopOnStandardOutput) {
  for (const char *word : {"--help", "-h"}) {
    // The bad option stands after the help word and must not be reported: help ends the parse at
    // once.
    const Parsed p = parse({word, "--bogus"});
    EXPECT_EQ(p.status, 0);
    // With start position 0, rfind can match only at the very beginning, so this is a prefix test.
    EXPECT_EQ(p.out.rfind("usage: probe [options] FILE\nProbes.\n", 0), 0u) << p.out;
    EXPECT_NE(p.out.find("-n, --count N"), std::string::npos) << p.out;
    EXPECT_EQ(p.err, "");
  }
  const Parsed v = parse({"--version"});
  EXPECT_EQ(v.status, 0);
  EXPECT_EQ(v.out, std::string("probe ") + ZnVersion::version() + " (build " + ZnVersion::revision() + ")\n");
}

TEST(ToolCommandLine, UsageErrorsNameTheOptionOnStandardError) {
  const struct {
    std::vector<std::string> words;
    std::string message;
  } cases[] = {
      {{"--bogus"}, "probe: unknown option '--bogus'\n"},
      {{"-x"}, "probe: unknown option '-x'\n"},
      {{"--count"}, "probe: option '--count' needs a value\n"},
      {{"-n"}, "probe: option '--count' needs a value\n"},
      {{"--quiet=1"}, "probe: option '--quiet' takes no value\n"},
  };
  for (const auto &c : cases) {
    const Parsed p = parse(c.words);
    EXPECT_EQ(p.status, 2) << c.words[0];
    EXPECT_EQ(p.err, c.message + "Try 'probe --help'.\n");
    EXPECT_EQ(p.out, "");
  }
}

TEST(ToolCommandLine, NumbersAndArgumentCounts) {
  std::vector<std::string> words{"--count", "12x", "f"};
  std::vector<char *> argv{const_cast<char *>("probe")};
  for (std::string &w : words)
    argv.push_back(w.data());
  testing::internal::CaptureStderr();
  ToolCommandLine line(kTool, static_cast<int>(argv.size()), argv.data());
  EXPECT_FALSE(line.number(line.given()[0], 0, 99));
  line.expectArguments(2, 2); // a second error is not told
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "probe: option '--count': malformed number '12x' (expected an integer 0-99)\nTry 'probe --help'.\n");
  EXPECT_EQ(line.exitStatus(), 2);

  // A new object is needed because line has told its one error and would now stay silent.
  ToolCommandLine decimals(kTool, static_cast<int>(argv.size()), argv.data());
  testing::internal::CaptureStderr();
  EXPECT_FALSE(decimals.decimal(decimals.given()[0], 0, 1));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "probe: option '--count': malformed number '12x' (expected a number 0-1)\nTry 'probe --help'.\n");

  EXPECT_EQ(parseWholeNumber("42", 0, 99), 42);
  EXPECT_EQ(parseWholeNumber("-7", -10, 10), -7);
  // Blank, padded, signed, hexadecimal, above the limit of 99 and too big for 64 bits: each must
  // yield no number.
  for (const char *bad : {"", " 4", "4 ", "+4", "0x10", "100", "99999999999999999999"})
    EXPECT_FALSE(parseWholeNumber(bad, 0, 99)) << bad;
  EXPECT_EQ(parseDecimalNumber("0.25", 0, 1), 0.25);
  for (const char *bad : {"", "x", "0.5x", "nan", "inf", "2"})
    EXPECT_FALSE(parseDecimalNumber(bad, 0, 1)) << bad;
}

} // namespace
} // namespace ZnUtils
