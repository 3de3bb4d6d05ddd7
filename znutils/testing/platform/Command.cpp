/*
 * Runs a shell command through popen, gathers its standard output to the end and reports its exit
 * code, or -1 when no normal exit is known.
 */
#include "znutils/testing/Command.h"

#include <cstdio>
#include <sys/wait.h>

namespace ZnTest {

CommandResult runCommand(const std::string &command) {
  CommandResult result;
  FILE *pipe = popen(command.c_str(), "r");
  if (!pipe) return result;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, n);
  int status = pclose(pipe);
  result.exitCode = status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

}  // namespace ZnTest
