#pragma once
// Keeps some processors busy while a benchmark case runs: child processes
// that spin until they are killed, as other programs on a shared machine
// would. The children are forked before the case times and killed when the
// object goes; they run nothing but a plain loop.

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace ZnBench {

class CompetingLoad {
public:
  explicit CompetingLoad(int processes) {
    for (int i = 0; i < processes; ++i) {
      const pid_t pid = fork();
      if (pid == 0) {
        volatile unsigned long spin = 0;
        for (;;)
          spin = spin + 1;
      }
      if (pid > 0)
        m_children.push_back(pid);
    }
  }
  CompetingLoad(const CompetingLoad &) = delete;
  CompetingLoad &operator=(const CompetingLoad &) = delete;
  ~CompetingLoad() {
    for (const pid_t pid : m_children)
      kill(pid, SIGKILL);
    for (const pid_t pid : m_children)
      waitpid(pid, nullptr, 0);
  }

private:
  std::vector<pid_t> m_children;
};

/// Half the processors, at least one: "some cores busy".
inline int halfTheProcessors() {
  const long n = sysconf(_SC_NPROCESSORS_ONLN);
  return n > 1 ? int(n / 2) : 1;
}

} // namespace ZnBench
