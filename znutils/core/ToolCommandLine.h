#pragma once
// The command line of the tool's helper programs (probes and fixture
// makers; not tessaconv, whose options are its own): long options "--name"
// with an optional one-letter form, "--name value" or "--name=value",
// "--help"/"-h" (usage on standard output, exit 0) and "--version"
// ("NAME VERSION (build REV)") for every program. An unknown option, a
// missing value or a malformed number is reported on standard error, naming
// the option and the value, and the run ends with exit status 2:
//   unknown option '--x'
//   option '--rings' needs a value
//   option '--rings': malformed number 'x' (expected an integer 2-4096)
//   option '--pixel': malformed value 'x' (expected X,Y of two integers)
//
//   ToolCommandLine line(kTool, argc, argv);
//   for (const ToolCommandLine::Given &given : line.given()) ...
//   if (std::optional<int> status = line.exitStatus()) return *status;

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace ZnUtils {

struct ToolOption {
  const char *name;      ///< long name without the dashes
  char letter;           ///< short form, 0 for none
  const char *valueName; ///< placeholder of the value in the usage; null for a flag
  const char *help;
};

struct ToolDescription {
  const char *name;      ///< program name, the prefix of every message
  const char *arguments; ///< synopsis of the arguments after the options ("FILE"), may be empty
  const char *summary;   ///< what the program does, one line
  std::span<const ToolOption> options;
};

class ToolCommandLine {
public:
  /// One option as given: its index in the description's table and its
  /// value (null for a flag).
  struct Given {
    size_t option;
    const char *value;
  };

  /// Parses the options; prints the usage or the version and stops for
  /// --help, -h and --version, and reports the first usage error.
  ToolCommandLine(const ToolDescription &tool, int argc, char **argv);

  /// The options in command-line order.
  const std::vector<Given> &given() const { return given_; }
  /// The arguments that are no options, in order ("--" ends the options).
  const std::vector<const char *> &arguments() const { return arguments_; }

  /// The value of an option as a whole decimal number in [low, high]; a
  /// malformed or out-of-range value is a usage error (nullopt).
  std::optional<int64_t> number(const Given &given, int64_t low, int64_t high);
  /// The same for a finite decimal number ("0.5", "1e3").
  std::optional<double> decimal(const Given &given, double low, double high);
  /// Reports a value of the wrong form: "option '--NAME': malformed value
  /// 'VALUE' (expected EXPECTED)".
  void malformedValue(const Given &given, const char *expected);
  /// Reports a usage error: "<name>: <message>" and a hint to --help on
  /// standard error; the exit status becomes 2.
  void usageError(const char *format, ...) __attribute__((format(printf, 2, 3)));
  /// Checks the count of arguments after the options.
  void expectArguments(size_t low, size_t high);

  /// Set when the run ends here: 0 after --help or --version, 2 after a
  /// usage error.
  std::optional<int> exitStatus() const { return exitStatus_; }

  /// The usage text: synopsis, summary and one line per option.
  void printUsage() const;

private:
  const ToolDescription &tool_;
  std::vector<Given> given_;
  std::vector<const char *> arguments_;
  std::optional<int> exitStatus_;
};

/// Parses a whole decimal number in [low, high]; nullopt when the text is
/// empty, has anything else or lies outside.
std::optional<int64_t> parseWholeNumber(const char *text, int64_t low, int64_t high);
/// Parses a finite decimal number in [low, high]; nullopt otherwise.
std::optional<double> parseDecimalNumber(const char *text, double low, double high);

} // namespace ZnUtils
