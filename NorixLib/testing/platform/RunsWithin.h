#pragma once
// Runs a piece of a test in a forked child under a memory limit, so that a
// test can show that hostile input ends in an error rather than in an
// allocation the machine cannot give.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <functional>

namespace Norix::Testing {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kSanitized = true; // shadow memory would count against the limit
#else
inline constexpr bool kSanitized = false;
#endif

/// Runs `body` in a child whose data segment may grow by `headroom` bytes
/// at most (no limit in sanitizer builds); true when `body` returned true
/// (not false, and no exception).
inline bool runsWithin(int64_t headroom, const std::function<bool()>& body) {
    const pid_t child = ::fork();
    if (child == 0) {
        long dataKiB = -1;
        if (std::FILE* status = std::fopen("/proc/self/status", "r")) {
            char line[256];
            while (std::fgets(line, sizeof line, status) != nullptr) {
                std::sscanf(line, "VmData: %ld kB", &dataKiB);
            }
            std::fclose(status);
        }
        if (!kSanitized && dataKiB >= 0) {
            const rlim_t limit = rlim_t(dataKiB) * 1024 + rlim_t(headroom);
            const rlimit data{limit, limit};
            ::setrlimit(RLIMIT_DATA, &data);
        }
        bool passed = false;
        try {
            passed = dataKiB >= 0 && body();
        } catch (...) {
        }
        ::_exit(passed ? 0 : 1);
    }
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace Norix::Testing
