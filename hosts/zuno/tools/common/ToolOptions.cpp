/*
 * Parses a tool's command line from a table of options. parse() translates the table for
 * getopt_long, files each value under the option's long name and gathers the operands; integer()
 * and decimal() then check and convert the last value given. Usage errors all end in fail(), which
 * prints the message and sets the exit code, so parse() must run before the lookups and a false
 * result means the error has been reported or, from parse(), that help or version was printed.
 */
#include "ToolOptions.h"

#include "ToolVersion.h"

#include <getopt.h>

#include <charconv>
#include <cmath>
#include <cstdio>

namespace ZunoTools {

namespace {
// Lies above any one-byte character, so these codes cannot clash with option letters: the option
// at index 3 gets 0x103.
constexpr int kLongOnly = 0x100; // getopt values of options without a short form
// values() returns a reference, so an absent option needs an empty list that outlives the call.
const std::vector<std::string> kNone;
} // namespace

CommandLine::CommandLine(const char *program, const char *usage, std::vector<OptionSpec> options)
    : program_(program), usage_(usage), options_(std::move(options)) {
  options_.push_back({"help", 'h', false});
  options_.push_back({"version", 0, false});
}

int CommandLine::fail(const std::string &message) {
  std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", program_.c_str(), message.c_str(), program_.c_str());
  exitCode_ = kExitUsage;
  return exitCode_;
}

int CommandLine::malformedValue(const char *name, const std::string &value, const std::string &expected) {
  return fail(std::string("option '--") + name + "': malformed value '" + value + "' (expected " + expected + ")");
}

bool CommandLine::refuse(const std::string &message) {
  fail(message);
  return false;
}

bool CommandLine::parse(int argc, char **argv, bool operandsEnd) {
  // The ':' makes getopt return ':' for a missing value instead of '?', which keeps the two
  // messages apart. The '+' stops the scan at the first operand.
  std::string shortOptions = operandsEnd ? "+:" : ":";
  std::vector<option> longOptions;
  for (size_t i = 0; i < options_.size(); ++i) {
    const OptionSpec &o = options_[i];
    const int code = o.shortName ? o.shortName : kLongOnly + static_cast<int>(i);
    longOptions.push_back({o.name, o.takesValue ? required_argument : no_argument, nullptr, code});
    if (o.shortName) {
      shortOptions += o.shortName;
      if (o.takesValue)
        shortOptions += ':';
    }
  }
  // getopt_long finds the end of the table by this zero entry.
  longOptions.push_back({nullptr, 0, nullptr, 0});
  // Maps a getopt code back to its option, by letter or by index.
  auto specOf = [&](int code) -> const OptionSpec * {
    for (size_t i = 0; i < options_.size(); ++i)
      if ((options_[i].shortName && options_[i].shortName == code) || kLongOnly + static_cast<int>(i) == code)
        return &options_[i];
    return nullptr;
  };
  // Silences getopt's own messages, since refuse() prints ours.
  opterr = 0;
  optind = 0; // a fresh scan
  for (;;) {
    const int c = getopt_long(argc, argv, shortOptions.c_str(), longOptions.data(), nullptr);
    if (c == -1)
      break;
    if (c == '?') {
      // optopt names a known option given a value it does not take, or an
      // unknown short option; 0 for an unknown long one.
      if (const OptionSpec *o = optopt ? specOf(optopt) : nullptr)
        return refuse("option '--" + std::string(o->name) + "' takes no value");
      // A short option is shown by its letter because it may sit in a cluster: in "-hq" with q
      // unknown, the message names "-q". For a long one the word just scanned is shown.
      const std::string text = optopt > 0 && optopt < kLongOnly ? std::string("-") + static_cast<char>(optopt)
                                                                 : std::string(argv[optind - 1]);
      return refuse("unknown option '" + text + "'");
    }
    if (c == ':') {
      // optopt holds the code of the option lacking its value, so the message gives the long name
      // even when the letter was typed.
      const OptionSpec *o = specOf(optopt);
      const std::string name = o ? std::string("--") + o->name : std::string(argv[optind - 1]);
      return refuse("option '" + name + "' needs a value");
    }
    const OptionSpec *o = specOf(c);
    if (!o)
      return refuse("unknown option '" + std::string(argv[optind - 1]) + "'");
    // Options without a value store an empty entry, which is what has() finds.
    values_[o->name].push_back(o->takesValue && optarg ? optarg : "");
  }
  // Without '+', GNU getopt has moved the operands behind the options, so they all start at
  // optind.
  for (int i = optind; i < argc; ++i)
    operands_.push_back(argv[i]);
  // Checked after the whole scan, so an unknown option is reported even beside --help, and --help
  // wins over --version.
  if (has("help")) {
    std::fputs(usage_.c_str(), stdout);
    exitCode_ = 0;
    return false;
  }
  if (has("version")) {
    ZnVersion::printToolVersion(program_.c_str());
    exitCode_ = 0;
    return false;
  }
  return true;
}

const std::vector<std::string> &CommandLine::values(const char *name) const {
  const auto it = values_.find(name);
  return it == values_.end() ? kNone : it->second;
}

// The last use of a repeated option wins; null when it was not given.
const std::string *CommandLine::lastValue(const char *name) const {
  const std::vector<std::string> &v = values(name);
  return v.empty() ? nullptr : &v.back();
}

bool CommandLine::integer(const char *name, long long min, long long max, long long &out) {
  const std::string *text = lastValue(name);
  if (!text)
    return true;
  // Whole decimal digits only: no blanks, no '+', no hexadecimal.
  long long v = 0;
  const char *end = text->data() + text->size();
  const auto [stop, error] = std::from_chars(text->data(), end, v);
  // The end check refuses "80x", and a number too big for long long fails through error. With a
  // negative minimum the range reads "from -5 to 5", as "-5-5" would be hard to read.
  if (text->empty() || error != std::errc() || stop != end || v < min || v > max)
    return refuse("option '--" + std::string(name) + "': malformed number '" + *text + "' (expected an integer " +
                  (min < 0 ? "from " + std::to_string(min) + " to " + std::to_string(max)
                           : std::to_string(min) + "-" + std::to_string(max)) +
                  ")");
  // Written after all checks, so the caller's default survives a refusal.
  out = v;
  return true;
}

bool CommandLine::decimal(const char *name, double min, double max, double &out) {
  const std::string *text = lastValue(name);
  if (!text)
    return true;
  double v = 0;
  const char *end = text->data() + text->size();
  const auto [stop, error] = std::from_chars(text->data(), end, v);
  // from_chars accepts "nan", which compares false with both bounds and would pass the range check
  // without isfinite.
  if (text->empty() || error != std::errc() || stop != end || !std::isfinite(v) || v < min || v > max) {
    char range[96];
    std::snprintf(range, sizeof range, min < 0 ? "from %.10g to %.10g" : "%.10g-%.10g", min, max);
    return refuse("option '--" + std::string(name) + "': malformed number '" + *text + "' (expected a number " +
                  range + ")");
  }
  out = v;
  return true;
}

} // namespace ZunoTools
