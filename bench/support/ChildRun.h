#pragma once
// Runs a program for a whole-process benchmark: its standard output goes to
// a file (or /dev/null), its peak resident memory comes back in KiB.

#include <cstdio>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace ZnBench {

/// True when the program ran and exited with status 0.
inline bool runChild(const std::vector<std::string> &args, long *peakKb, const char *outPath = nullptr) {
  pid_t pid = fork();
  if (pid < 0)
    return false;
  if (pid == 0) {
    std::vector<char *> argv;
    for (const std::string &a : args)
      argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    if (!std::freopen(outPath ? outPath : "/dev/null", "w", stdout)) _exit(126);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  struct rusage usage {};
  if (wait4(pid, &status, 0, &usage) != pid)
    return false;
  *peakKb = usage.ru_maxrss;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace ZnBench
