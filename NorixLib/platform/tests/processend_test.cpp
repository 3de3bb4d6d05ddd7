/*
 * Ends a forked child in each of three ways and checks its wait status, so the test process itself
 * lives on.
 */
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "NorixLib/platform/ProcessEnd.h"

using namespace Norix;

namespace {
int statusOfChildThat(Terminate how) {
    const pid_t child = ::fork();
    if (child == 0) {
        terminateProcess(how);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return status;
}
} // namespace

TEST(ProcessEnd, EachWayEndsAsDocumented) {
    const int exited = statusOfChildThat(Terminate::Exit);
    EXPECT_TRUE(WIFEXITED(exited) && WEXITSTATUS(exited) == 1);
    // Seen from the parent this is a plain exit with code 3; only Crash ends by a signal.
    const int killed = statusOfChildThat(Terminate::Kill);
    EXPECT_TRUE(WIFEXITED(killed) && WEXITSTATUS(killed) == 3);
    const int crashed = statusOfChildThat(Terminate::Crash);
    EXPECT_TRUE(WIFSIGNALED(crashed) && WTERMSIG(crashed) == SIGABRT);
}
