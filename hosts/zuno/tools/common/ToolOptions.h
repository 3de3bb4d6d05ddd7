#ifndef ZUNO_TOOL_OPTIONS_H
#define ZUNO_TOOL_OPTIONS_H
// The command line of the host's tools (getopt_long underneath), by the
// project's convention: --help/-h print the usage on stdout (exit 0);
// --version prints "NAME VERSION (build REV)"; an unknown option, a missing
// value or a malformed number is reported on stderr, naming the option and
// the value, with a pointer to --help (exit 2):
//   unknown option '--x'
//   option '--port' needs a value
//   option '--port': malformed number 'abc' (expected an integer 0-65535)
//   option '--host': malformed value 'x' (expected A.B.C.D or A.B.C.D:PORT)
// Exit 1 is left for failures of the work.

#include <map>
#include <string>
#include <vector>

namespace ZunoTools {

inline constexpr int kExitUsage = 2;

struct OptionSpec {
  const char *name;       ///< long name, without the dashes
  char shortName = 0;     ///< 0 when it has none
  bool takesValue = false;
};

class CommandLine {
public:
  /// `usage` is the whole help text.
  CommandLine(const char *program, const char *usage, std::vector<OptionSpec> options);

  /// Parses argv[1..argc). With `operandsEnd` the first operand ends the
  /// options (what follows it is operands even when it starts with '-').
  /// False when the program must end now with exitCode(): after --help or
  /// --version (0) or a usage error (2, already reported).
  bool parse(int argc, char **argv, bool operandsEnd = false);
  int exitCode() const noexcept { return exitCode_; }

  bool has(const char *name) const { return values_.count(name) != 0; }
  /// Every value an option was given, in order (repeated options).
  const std::vector<std::string> &values(const char *name) const;
  const std::vector<std::string> &operands() const noexcept { return operands_; }

  /// The option's value as a whole number within [min, max]; `out` is left
  /// as it is when the option is absent. False after reporting a malformed
  /// or out-of-range value.
  bool integer(const char *name, long long min, long long max, long long &out);
  /// The same for a decimal number.
  bool decimal(const char *name, double min, double max, double &out);

  /// Reports a value of the wrong form, "option '--NAME': malformed value
  /// 'VALUE' (expected EXPECTED)"; answers the exit code, 2.
  int malformedValue(const char *name, const std::string &value, const std::string &expected);

  /// Reports a usage error ("NAME: message" and a pointer to --help on
  /// stderr); answers the exit code, 2.
  int fail(const std::string &message);

private:
  bool refuse(const std::string &message); // fail(), answering false
  const std::string *lastValue(const char *name) const;

  std::string program_;
  std::string usage_;
  std::vector<OptionSpec> options_;
  std::map<std::string, std::vector<std::string>> values_;
  std::vector<std::string> operands_;
  int exitCode_ = 0;
};

} // namespace ZunoTools

#endif // ZUNO_TOOL_OPTIONS_H
