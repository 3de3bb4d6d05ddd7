/*
 * Forks a child that runs a callback and sends the resulting text back through a pipe. The parent
 * collects the text, reaps the child and records whether it exited with 0 and its peak resident
 * size. The data-size limit is set in the child alone, and only in builds without sanitizers.
 */
#include "znutils/testing/MeasuredChild.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ZN_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define ZN_TEST_SANITIZED 1
#endif
#endif

namespace ZnTest {

namespace {

void writeAll(int fd, const std::string &text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n <= 0)
      return;
    done += size_t(n);
  }
}

} // namespace

MeasuredChildResult runMeasuredChild(const std::function<std::string()> &body, int64_t memoryLimitBytes) {
  MeasuredChildResult result;
  int fds[2];
  if (pipe(fds) != 0)
    return result;
  const pid_t pid = fork();
  if (pid < 0) {
    close(fds[0]);
    close(fds[1]);
    return result;
  }
#ifndef ZN_TEST_SANITIZED
  result.limited = memoryLimitBytes > 0;
#endif
  if (pid == 0) {
    close(fds[0]);
#ifndef ZN_TEST_SANITIZED
    if (memoryLimitBytes > 0) {
      const rlimit limit{rlim_t(memoryLimitBytes), rlim_t(memoryLimitBytes)};
      setrlimit(RLIMIT_DATA, &limit);
    }
#else
    (void)memoryLimitBytes;
#endif
    writeAll(fds[1], body());
    close(fds[1]);
    _exit(0);
  }
  // While the parent holds its own write end, read would never report end of file.
  close(fds[1]);
  char buffer[4096];
  ssize_t n;
  // Draining comes before wait4, because a child with more text than the pipe holds blocks in
  // write until someone reads.
  while ((n = read(fds[0], buffer, sizeof buffer)) > 0)
    result.output.append(buffer, size_t(n));
  close(fds[0]);
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) == pid) {
    result.exited = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    result.peakKiB = usage.ru_maxrss;
  }
  return result;
}

} // namespace ZnTest
