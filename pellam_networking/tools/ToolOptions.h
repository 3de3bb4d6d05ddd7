#pragma once
// The command-line conventions shared by pellam_httpd, pellam_http and
// pellam_pump:
// --help / -h print the usage on stdout (exit 0), --version the name and the
// build, an unknown option, a missing value or a malformed number is an
// error naming the option and the value on stderr (exit 2), and a failure
// of the work itself exits 1. Options are read with getopt_long.

#include <getopt.h>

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
/// --version: "<name> (pellam_networking) build <id>" on stdout; kExitOk.
int printVersion(const Tool &tool);
/// "<name>: <option>: <what> '<value>'" (value left out when null) and a
/// pointer to --help, on stderr; returns kExitUsage.
int optionError(const Tool &tool, const char *option, const char *what, const char *value);
/// The error of what getopt_long just refused ('?' or ':' with opterr 0 and
/// an option string beginning with ':'); returns kExitUsage.
int refusedOption(const Tool &tool, int result, char **argv);
/// A whole decimal number within [min, max]; false for anything else.
bool parseNumber(const char *text, long min, long max, long &out);
/// Sets up the networking context with init; on failure "<name>: <why>" on
/// stderr and false (the tool exits kExitFailed).
bool initializeContext(const Tool &tool, Pellam::Networking::NetworkingContextInitializerRAII &init);

} // namespace PellamTools
