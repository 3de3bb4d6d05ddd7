// The shared command-line helpers of the networking tools.
#include "ToolOptions.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "pellam_context.h"

#ifndef PELLAM_TOOLS_BUILD
#define PELLAM_TOOLS_BUILD "unknown"
#endif

namespace PellamTools {

int printUsage(const Tool &tool) {
  std::fputs(tool.usage, stdout);
  return kExitOk;
}

int printVersion(const Tool &tool) {
  std::printf("%s (pellam_networking) build %s\n", tool.name, PELLAM_TOOLS_BUILD);
  return kExitOk;
}

int optionError(const Tool &tool, const char *option, const char *what, const char *value) {
  if (value) std::fprintf(stderr, "%s: %s: %s '%s'\n", tool.name, option, what, value);
  else std::fprintf(stderr, "%s: %s: %s\n", tool.name, option, what);
  std::fprintf(stderr, "Try '%s --help'.\n", tool.name);
  return kExitUsage;
}

int refusedOption(const Tool &tool, int result, char **argv) {
  // optind has moved past the refused word; a short option is in optopt.
  const std::string word = optind > 0 ? argv[optind - 1] : "";
  const std::string name = word.compare(0, 2, "--") == 0 ? word.substr(0, word.find('='))
                                                          : std::string("-") + static_cast<char>(optopt);
  return optionError(tool, name.c_str(), result == ':' ? "missing value" : "unknown option", nullptr);
}

bool parseNumber(const char *text, long min, long max, long &out) {
  if (!text || !*text) return false;
  errno = 0;
  char *end = nullptr;
  const long v = std::strtol(text, &end, 10);
  if (errno || *end || end == text || v < min || v > max) return false;
  out = v;
  return true;
}

bool initializeContext(const Tool &tool, Pellam::Networking::NetworkingContextInitializerRAII &init) {
  ZnUtils::CharString text;
  if (init.initializeDefault("$$temp", text)) return true;
  std::fprintf(stderr, "%s: %s\n", tool.name, text.ptr() ? text.ptr() : "initialisation failed");
  return false;
}

} // namespace PellamTools
