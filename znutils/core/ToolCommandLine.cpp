/*
 * Turns argv into recognised options and remaining arguments for a program that supplies a table
 * of its options. The constructor translates the table for getopt_long, walks the command line and
 * stops at the first help, version or usage error. Callers then convert values with number() and
 * decimal() and check the argument count. Failures go through usageError() and share one exit
 * status; once that is set, later errors print nothing, so exitStatus() can be read after several
 * checks.
 */
#include "znutils/core/ToolCommandLine.h"

#include "ToolVersion.h"

#include <getopt.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

namespace ZnUtils {
namespace {

// getopt_long's codes: an option's letter, or kFirstLongCode + its index
// for one without a letter; --help and --version follow the table.
constexpr int kFirstLongCode = 256;

std::string optionText(const ToolOption &option) {
  std::string text = "--";
  text += option.name;
  return text;
}

} // namespace

std::optional<int64_t> parseWholeNumber(const char *text, int64_t low, int64_t high) {
  if (!text || !*text)
    return std::nullopt;
  const char *end = text + std::strlen(text);
  int64_t value = 0;
  // from_chars takes a leading '-' but no '+' or spaces, and reports overflow as an error.
  // Comparing stop with end rejects trailing text: "12x" stops at the x.
  const auto [stop, error] = std::from_chars(text, end, value);
  if (error != std::errc() || stop != end || value < low || value > high)
    return std::nullopt;
  return value;
}

std::optional<double> parseDecimalNumber(const char *text, double low, double high) {
  if (!text || !*text)
    return std::nullopt;
  const char *end = text + std::strlen(text);
  double value = 0;
  const auto [stop, error] = std::from_chars(text, end, value);
  // from_chars also reads "inf" and "nan". A NaN would pass both range comparisons, and an
  // infinite bound would let infinity in, so isfinite has to rule them out.
  if (error != std::errc() || stop != end || !std::isfinite(value) || value < low || value > high)
    return std::nullopt;
  return value;
}

// The description is kept by reference and values as pointers into argv, so both must outlive this
// object.
ToolCommandLine::ToolCommandLine(const ToolDescription &tool, int argc, char **argv) : tool_(tool) {
  const size_t count = tool.options.size();
  // Codes from 256 up cannot meet a letter. With 3 options they are 256 to 258, then 259 for help
  // and 260 for version.
  const int helpCode = kFirstLongCode + static_cast<int>(count);
  const int versionCode = helpCode + 1;
  std::vector<option> table;
  std::string letters = ":h"; // ':' first: a missing value is told apart from an unknown option
  for (size_t i = 0; i < count; ++i) {
    const ToolOption &o = tool.options[i];
    const int code = o.letter ? o.letter : kFirstLongCode + static_cast<int>(i);
    table.push_back({o.name, o.valueName ? required_argument : no_argument, nullptr, code});
    // A letter n with a value and then a flag q make ":hn:q".
    if (o.letter) {
      letters += o.letter;
      if (o.valueName)
        letters += ':';
    }
  }
  table.push_back({"help", no_argument, nullptr, helpCode});
  table.push_back({"version", no_argument, nullptr, versionCode});
  table.push_back({nullptr, 0, nullptr, 0});

  auto indexOf = [&](int code) -> std::optional<size_t> {
    if (code >= kFirstLongCode && code < helpCode)
      return static_cast<size_t>(code - kFirstLongCode);
    for (size_t i = 0; i < count; ++i)
      if (tool.options[i].letter && tool.options[i].letter == code)
        return i;
    return std::nullopt;
  };
  auto nameOf = [&](int code) -> std::string {
    if (code == helpCode)
      return "--help";
    if (code == versionCode)
      return "--version";
    if (const std::optional<size_t> i = indexOf(code))
      return optionText(tool.options[*i]);
    return std::string("-") + static_cast<char>(code);
  };

  // Silences getopt's own messages; usageError() words them instead.
  opterr = 0;
  optind = 0; // a full restart of getopt's state
  int code;
  while ((code = getopt_long(argc, argv, letters.c_str(), table.data(), nullptr)) != -1) {
    if (code == 'h' || code == helpCode) {
      printUsage();
      exitStatus_ = 0;
      return;
    }
    if (code == versionCode) {
      ZnVersion::printToolVersion(tool.name);
      exitStatus_ = 0;
      return;
    }
    if (code == ':') {
      usageError("option '%s' needs a value", nameOf(optopt).c_str());
      return;
    }
    // getopt leaves optopt 0 for an unknown long option, the letter for an unknown short one, and
    // the table's code for a flag written as --name=value. The leading dashes tell the last two
    // apart.
    if (code == '?') {
      const char *given = argv[optind - 1];
      if (optopt != 0 && std::strncmp(given, "--", 2) == 0)
        usageError("option '%s' takes no value", nameOf(optopt).c_str());
      else if (optopt != 0)
        usageError("unknown option '-%c'", optopt);
      else
        usageError("unknown option '%s'", given);
      return;
    }
    // Only codes from the table get this far, so indexOf() has a result. optarg is null for a
    // flag.
    given_.push_back({*indexOf(code), optarg});
  }
  // By default getopt_long has moved the other arguments behind the options, so they start at
  // optind wherever they were typed.
  for (int i = optind; i < argc; ++i)
    arguments_.push_back(argv[i]);
}

std::optional<int64_t> ToolCommandLine::number(const Given &given, int64_t low, int64_t high) {
  const std::optional<int64_t> value = parseWholeNumber(given.value, low, high);
  if (!value) {
    char expected[80];
    // A negative lower bound is worded "from -5 to 5", since "-5-5" would be hard to read.
    if (low == INT64_MIN && high == INT64_MAX)
      std::snprintf(expected, sizeof expected, "an integer");
    else if (high == INT64_MAX)
      std::snprintf(expected, sizeof expected, "an integer >= %lld", static_cast<long long>(low));
    else if (low < 0)
      std::snprintf(expected, sizeof expected, "an integer from %lld to %lld", static_cast<long long>(low),
                    static_cast<long long>(high));
    else
      std::snprintf(expected, sizeof expected, "an integer %lld-%lld", static_cast<long long>(low),
                    static_cast<long long>(high));
    usageError("option '%s': malformed number '%s' (expected %s)", optionText(tool_.options[given.option]).c_str(),
               given.value ? given.value : "", expected);
  }
  return value;
}

std::optional<double> ToolCommandLine::decimal(const Given &given, double low, double high) {
  const std::optional<double> value = parseDecimalNumber(given.value, low, high);
  if (!value) {
    char expected[80];
    if (std::isinf(low) && std::isinf(high))
      std::snprintf(expected, sizeof expected, "a finite number");
    else if (low < 0)
      std::snprintf(expected, sizeof expected, "a number from %.10g to %.10g", low, high);
    else
      std::snprintf(expected, sizeof expected, "a number %.10g-%.10g", low, high);
    usageError("option '%s': malformed number '%s' (expected %s)", optionText(tool_.options[given.option]).c_str(),
               given.value ? given.value : "", expected);
  }
  return value;
}

void ToolCommandLine::malformedValue(const Given &given, const char *expected) {
  usageError("option '%s': malformed value '%s' (expected %s)", optionText(tool_.options[given.option]).c_str(),
             given.value ? given.value : "", expected);
}

// A status of 0 from --help or --version blocks errors too, so a later expectArguments() on the
// empty list cannot turn it into 2.
void ToolCommandLine::usageError(const char *format, ...) {
  if (exitStatus_)
    return; // the first error is the one told
  std::fprintf(stderr, "%s: ", tool_.name);
  va_list list;
  va_start(list, format);
  std::vfprintf(stderr, format, list);
  va_end(list);
  std::fprintf(stderr, "\nTry '%s --help'.\n", tool_.name);
  exitStatus_ = 2;
}

void ToolCommandLine::expectArguments(size_t low, size_t high) {
  const size_t n = arguments_.size();
  // With high = 1 and the arguments a and b, index 1 names b, the first one too many.
  if (n > high)
    usageError("unexpected argument '%s'", arguments_[high]);
  else if (n < low)
    usageError("missing %s", tool_.arguments && *tool_.arguments ? tool_.arguments : "arguments");
}

void ToolCommandLine::printUsage() const {
  std::printf("usage: %s [options]%s%s\n%s\n\noptions:\n", tool_.name, *tool_.arguments ? " " : "",
              tool_.arguments, tool_.summary);
  auto line = [](const std::string &names, const char *help) {
    std::printf("  %-26s %s\n", names.c_str(), help);
  };
  for (const ToolOption &o : tool_.options) {
    // Four spaces stand in for "-x, " so that the long names line up.
    std::string names = o.letter ? std::string("-") + o.letter + ", " : std::string("    ");
    names += optionText(o);
    if (o.valueName)
      names += std::string(" ") + o.valueName;
    line(names, o.help);
  }
  line("-h, --help", "print this text and exit");
  line("    --version", "print the program's name, version and build and exit");
}

} // namespace ZnUtils
