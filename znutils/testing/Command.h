#pragma once
// Runs a shell command line for a test and collects what it printed.

#include <string>

namespace ZnTest {

struct CommandResult {
  std::string output;  ///< standard output of the command
  int exitCode = -1;   ///< its exit status; -1 when it did not exit normally
};

/// Runs `command` through the shell; standard error is left as it is.
CommandResult runCommand(const std::string &command);

}  // namespace ZnTest
