#pragma once
// The command-line conventions shared by pellam_httpd, pellam_http and
// pellam_pump:
// --help / -h print the usage on stdout (exit 0), --version prints
// "NAME VERSION (build REV)", an unknown option, a missing value or a
// malformed number is an error naming the option and the value on stderr
// (exit 2), and a failure of the work itself exits 1. Options are read with
// getopt_long. The errors read:
//   unknown option '--x'
//   option '--port' needs a value
//   option '--port': malformed number 'abc' (expected an integer 0-65535)
//   option '--listen': malformed value 'x' (expected ADDR:PORT, PORT 0-65535)

#include <getopt.h>

#include <optional>

namespace Pellam::Networking {
class NetworkingContextInitializerRAII;
}

namespace PellamTools {

enum ExitCode : int { kExitOk = 0, kExitFailed = 1, kExitUsage = 2 };

struct Tool {
  const char *name;
  const char *usage; ///< the whole --help text
};

/// --help: the usage on stdout; returns kExitOk.
int printUsage(const Tool &tool);
/// --version: "<name> <version> (build <revision>)" on stdout; kExitOk.
int printVersion(const Tool &tool);
/// "<name>: <message>" and a pointer to --help on stderr; kExitUsage.
int usageError(const Tool &tool, const char *format, ...) __attribute__((format(printf, 2, 3)));
/// "option '<option>': <what> '<value>'" (value left out when null) as a
/// usage error; returns kExitUsage.
int optionError(const Tool &tool, const char *option, const char *what, const char *value);
/// "option '<option>': malformed value '<value>' (expected <expected>)";
/// returns kExitUsage.
int malformedValue(const Tool &tool, const char *option, const char *value, const char *expected);
/// The error of what getopt_long just refused ('?' or ':' with opterr 0 and
/// an option string beginning with ':'); returns kExitUsage.
int refusedOption(const Tool &tool, int result, char **argv);
/// A whole decimal number within [min, max]; false for anything else.
bool parseNumber(const char *text, long min, long max, long &out);
/// Reports "option '<option>': malformed number '<text>' (expected an
/// integer <min>-<max>)"; returns kExitUsage.
int numberError(const Tool &tool, const char *option, const char *text, long min, long max);
/// The option's value as a whole decimal number within [min, max]; after
/// reporting "option '<option>': malformed number '<text>' (expected an
/// integer <min>-<max>)", nullopt (the tool exits kExitUsage).
std::optional<long> optionNumber(const Tool &tool, const char *option, const char *text, long min, long max);
/// Sets up the networking context with init; on failure "<name>: <why>" on
/// stderr and false (the tool exits kExitFailed).
bool initializeContext(const Tool &tool, Pellam::Networking::NetworkingContextInitializerRAII &init);

} // namespace PellamTools
