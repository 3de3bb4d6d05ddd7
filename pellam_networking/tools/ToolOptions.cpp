// The shared command-line helpers of the networking tools.
#include "ToolOptions.h"

#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "ToolVersion.h"
#include "pellam_context.h"

namespace PellamTools {

int printUsage(const Tool &tool) {
  std::fputs(tool.usage, stdout);
  return kExitOk;
}

int printVersion(const Tool &tool) {
  ZnVersion::printToolVersion(tool.name);
  return kExitOk;
}

int usageError(const Tool &tool, const char *format, ...) {
  // The line is written in pieces: the tool's name, the caller's formatted text, then the hint.
  // The fixed return value lets a caller report and leave in one statement.
  std::fprintf(stderr, "%s: ", tool.name);
  va_list list;
  va_start(list, format);
  std::vfprintf(stderr, format, list);
  va_end(list);
  std::fprintf(stderr, "\nTry '%s --help'.\n", tool.name);
  return kExitUsage;
}

int optionError(const Tool &tool, const char *option, const char *what, const char *value) {
  // The option, the text and the value go in as arguments, not as the format, so a '%' typed by
  // the user is printed as it stands.
  if (value) return usageError(tool, "option '%s': %s '%s'", option, what, value);
  return usageError(tool, "option '%s': %s", option, what);
}

int malformedValue(const Tool &tool, const char *option, const char *value, const char *expected) {
  return usageError(tool, "option '%s': malformed value '%s' (expected %s)", option, value, expected);
}

int refusedOption(const Tool &tool, int result, char **argv) {
  // optind has moved past the refused word; a short option is in optopt.
  const std::string word = optind > 0 ? argv[optind - 1] : "";
  const bool isLong = word.compare(0, 2, "--") == 0;
  // The name is cut at '=': '--port=5' gives '--port', and a word without '=' stays whole because
  // find returns npos. A short option is rebuilt from its letter in optopt.
  const std::string name = isLong ? word.substr(0, word.find('=')) : std::string("-") + static_cast<char>(optopt);
  if (result == ':') return usageError(tool, "option '%s' needs a value", name.c_str());
  // A long option known to getopt (optopt set) was given a value it takes none.
  if (isLong && optopt != 0 && word.find('=') != std::string::npos)
    return usageError(tool, "option '%s' takes no value", name.c_str());
  return usageError(tool, "unknown option '%s'", isLong ? word.c_str() : name.c_str());
}

bool parseNumber(const char *text, long min, long max, long &out) {
  if (!text || !*text) return false;
  const char *end = text + std::strlen(text);
  long v = 0;
  const auto [stop, error] = std::from_chars(text, end, v);
  // from_chars skips no blanks, takes no '+' and reports overflow as an error. Stopping before end
  // refuses trailing text: '80x' stops at 'x'. '-5' does parse, and fails the range check when min
  // is 0. out is written only on success.
  if (error != std::errc() || stop != end || v < min || v > max) return false;
  out = v;
  return true;
}

int numberError(const Tool &tool, const char *option, const char *text, long min, long max) {
  return usageError(tool, "option '%s': malformed number '%s' (expected an integer %ld-%ld)", option, text ? text : "",
                    min, max);
}

std::optional<long> optionNumber(const Tool &tool, const char *option, const char *text, long min, long max) {
  long value = 0;
  // Failure is an empty optional, so a valid 0 stays distinct from it; callers must test the
  // optional, not the number in it.
  if (parseNumber(text, min, max, value)) return value;
  numberError(tool, option, text, min, max);
  return std::nullopt;
}

bool initializeContext(const Tool &tool, Pellam::Networking::NetworkingContextInitializerRAII &init) {
  ZnUtils::CharString text;
  if (init.initializeDefault("$$temp", text)) return true;
  std::fprintf(stderr, "%s: %s\n", tool.name, text.ptr() ? text.ptr() : "initialisation failed");
  return false;
}

} // namespace PellamTools
