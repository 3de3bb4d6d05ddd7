#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

#include "NorixLib/platform/Process.h"

using namespace Norix;

namespace {

std::string str(const String& text) { return text.toStdString(); }
String s(const char* text) { return String::fromUtf8(text, '?'); }

ChildProcessResult shell(const char* script, Flags<ExecutionFlag> flags, const Optional<StringView>& input = NONE,
                         const Optional<int64_t>& timeout = NONE) {
    const String arguments[] = {s("-c"), s(script)};
    return ChildProcess::run(s("/bin/sh"), arguments, input, flags, NONE, timeout);
}

} // namespace

TEST(ChildProcess, ExitCodesAndOutput) {
    ChildProcessResult ok = shell("echo out; echo err >&2", ExecutionFlag::CaptureStdOut);
    EXPECT_TRUE(ok.isSuccess());
    EXPECT_EQ(*ok.exitCode, 0);
    EXPECT_EQ(str(*ok.stdOut), "out\nerr\n"); // the error stream joins the output
    EXPECT_FALSE(ok.stdErr.hasValue());

    ChildProcessResult split = shell("echo out; echo err >&2; exit 2",
                                     Flags<ExecutionFlag>(ExecutionFlag::CaptureStdOut) | ExecutionFlag::CaptureStdErr);
    EXPECT_EQ(*split.exitCode, 2);
    EXPECT_EQ(str(split.error), "Unexpected exit code: 2");
    EXPECT_EQ(str(*split.stdOut), "out\n");
    EXPECT_EQ(str(*split.stdErr), "err\n");

    ChildProcessResult killed = shell("kill -9 $$", {});
    EXPECT_EQ(*killed.exitCode, 128 + 9);
    EXPECT_EQ(str(killed.error), "Unexpected exit code: 137 (signal 9)");

    ChildProcessResult missing = ChildProcess::run(s("/nonexistent/program"), {}, NONE, {}, NONE);
    EXPECT_FALSE(missing.exitCode.hasValue());
    EXPECT_EQ(str(missing.error), "Can't start /nonexistent/program as process.");
    Expected<ChildProcess, String> notStarted = ChildProcess::start(s("/nonexistent/program"), {}, {}, NONE);
    ASSERT_FALSE(notStarted.hasValue());
    EXPECT_EQ(str(notStarted.error()), "Can't start /nonexistent/program as process.");
}

TEST(ChildProcess, ArgumentsArriveVerbatim) {
    const String arguments[] = {s("a b"), s("\"quoted\" 'single'"), s("x; rm -rf /tmp/nothing; $HOME `id`"), s("")};
    // printf prints each later argument through the format.
    const String withFormat[] = {s("[%s]\\n"), arguments[0], arguments[1], arguments[2], arguments[3]};
    ChildProcessResult result = ChildProcess::run(s("printf"), withFormat, NONE, ExecutionFlag::CaptureStdOut, NONE);
    ASSERT_TRUE(result.isSuccess()) << str(result.error);
    EXPECT_EQ(str(*result.stdOut), "[a b]\n[\"quoted\" 'single']\n[x; rm -rf /tmp/nothing; $HOME `id`]\n[]\n");
}

TEST(ChildProcess, LargeStreamsBothWays) {
    // 1 MiB in, 1 MiB out and 1 MiB of errors at once must not deadlock.
    std::string input(1 << 20, 'x');
    for (size_t i = 0; i < input.size(); i += 61) {
        input[i] = '\n';
    }
    const String text = s(input.c_str());
    ChildProcessResult result = shell("tee /dev/stderr", Flags<ExecutionFlag>(ExecutionFlag::CaptureStdOut) | ExecutionFlag::CaptureStdErr,
                                      text.view());
    ASSERT_TRUE(result.isSuccess()) << str(result.error);
    EXPECT_EQ(result.stdOut->length(), text.length());
    EXPECT_EQ(result.stdErr->length(), text.length());
    EXPECT_TRUE(*result.stdOut == text);
}

TEST(ChildProcess, TimeOuts) {
    ChildProcessResult result = shell("sleep 10", ExecutionFlag::CaptureStdOut, NONE, int64_t(100));
    EXPECT_EQ(str(result.error), "Timeout");
    EXPECT_FALSE(result.exitCode.hasValue());

    const String arguments[] = {s("0.3")};
    Expected<ChildProcess, String> child = ChildProcess::start(s("/bin/sleep"), arguments, {}, NONE);
    ASSERT_TRUE(child.hasValue());
    EXPECT_TRUE(child->isRunning());
    EXPECT_EQ(str(child->wait(int64_t(0)).error), "Timeout");
    EXPECT_TRUE(child->isRunning());
    ChildProcessResult ended = child->wait(NONE);
    EXPECT_TRUE(ended.isSuccess());
    EXPECT_EQ(*ended.exitCode, 0);
    EXPECT_EQ(str(child->wait(NONE).error), "Process is not running");
    EXPECT_EQ(str(child->kill().error()), "No process to kill");
}

TEST(ChildProcess, DestructionKillsUnlessKeptRunning) {
    const String arguments[] = {s("10")};
    uint32_t pid = 0;
    {
        Expected<ChildProcess, String> child = ChildProcess::start(s("/bin/sleep"), arguments, {}, NONE);
        ASSERT_TRUE(child.hasValue());
        pid = child->pid();
    }
    Expected<Process, String> gone = Process::getProcessFromId(pid);
    EXPECT_FALSE(gone.hasValue() && gone->isRunning());
}

TEST(ChildProcess, RefusedAndDisplayed) {
    EXPECT_FALSE(shell("true", ExecutionFlag::RunElevated).isSuccess());
    EXPECT_FALSE(ChildProcess::start(s("/bin/true"), {}, ExecutionFlag::RunElevated, NONE).hasValue());
    const String arguments[] = {s("a b"), s("c")};
    Expected<ChildProcess, String> child = ChildProcess::start(s("/bin/echo"), arguments, {}, NONE);
    ASSERT_TRUE(child.hasValue());
    EXPECT_EQ(str(child->getCommandLine()), "/bin/echo \"a b\" c");
    child->wait(NONE);
}

TEST(Process, ByIdAndList) {
    EXPECT_EQ(str(Process::getProcessFromId(0).error()), "Invalid processId");
    Expected<Process, String> self = Process::getProcessFromId(getThisProcessPid());
    ASSERT_TRUE(self.hasValue());
    EXPECT_TRUE(self->isRunning());
    EXPECT_FALSE(str(*self->getExecutable()).empty());
    EXPECT_EQ(findParentProcessId(), uint32_t(::getppid()));

    const std::vector<ProcessEntry> list = listProcesses();
    ASSERT_FALSE(list.empty());
    bool foundSelf = false;
    uint32_t lowest = list.front().pid;
    for (const ProcessEntry& entry : list) {
        EXPECT_LE(lowest, entry.pid);
        if (entry.pid == getThisProcessPid()) {
            foundSelf = true;
            EXPECT_EQ(entry.parentPid, findParentProcessId());
        }
    }
    EXPECT_TRUE(foundSelf);
}
