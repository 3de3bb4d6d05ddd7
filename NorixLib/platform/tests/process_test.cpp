/*
 * Runs real child processes, mostly small shell scripts, and checks what ChildProcess and Process
 * report about them: exit codes, error texts, captured streams, time-outs, kills and lookups by
 * id. ChildProcess::run does everything in one call, while start returns a handle to wait on, kill
 * or query, and several tests put both through the same cases. Some tests swap the process's own
 * standard streams or lower its descriptor limit, and put them back before going on. The exact
 * error texts are part of what is checked, so rewording one in the library breaks tests here.
 */
#include <cstdio>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <string>
#include <utility>
#include <vector>
#include <unistd.h>

#include <gtest/gtest.h>

#include "NorixLib/base/platform/ChildProcess.h"
#include "NorixLib/platform/Process.h"

using namespace Norix;

namespace {

std::string str(const String& text) { return text.toStdString(); }
String s(const char* text) { return String::fromUtf8(text, '?'); }

// The script travels as a single argument after `-c`, so only the shell splits and expands it.
ChildProcessResult shell(const char* script, Flags<ExecutionFlag> flags, const Optional<StringView>& input = NONE) {
    const String arguments[] = {s("-c"), s(script)};
    return ChildProcess::run(s("/bin/sh"), arguments, input, flags, NONE);
}

} // namespace

// The process runner under the formatter gives a child ended by a signal
// the same text as Process does, with and without a time-out to wait in.
TEST(ChildProcess, TheRunnerNamesTheExitCodeAlone) {
    for (bool timed : {false, true}) {
        Platform::ChildProcessRequest request;
        request.program = "/bin/sh";
        // `$$` is the shell's own id, so the shell kills itself. An end by a signal is reported as
        // 128 plus the signal number: 128 + 9 = 137.
        request.arguments = {"-c", "kill -9 $$"};
        if (timed) {
            // Far longer than the script needs: the limit is there to take the waiting path with a
            // time-out, not to run out.
            request.timeoutMilliseconds = 20000;
        }
        const Platform::ChildProcessOutcome killed = Platform::runChildProcess(request);
        ASSERT_TRUE(killed.exitCode.has_value()) << killed.message;
        EXPECT_EQ(*killed.exitCode, 137);
        EXPECT_EQ(killed.message, "Unexpected exit code: 137") << timed;
        request.arguments = {"-c", "exit 3"};
        EXPECT_EQ(Platform::runChildProcess(request).message, "Unexpected exit code: 3") << timed;
    }
}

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
    EXPECT_EQ(str(killed.error), "Unexpected exit code: 137");

    // A program that never started has no exit code at all, which tells it apart from one that
    // failed. run and start give the same text.
    ChildProcessResult missing = ChildProcess::run(s("/nonexistent/program"), {}, NONE, {}, NONE);
    EXPECT_FALSE(missing.exitCode.hasValue());
    EXPECT_EQ(str(missing.error), "Can't start /nonexistent/program as process.");
    Expected<ChildProcess, String> notStarted = ChildProcess::start(s("/nonexistent/program"), {}, {}, NONE);
    ASSERT_FALSE(notStarted.hasValue());
    EXPECT_EQ(str(notStarted.error()), "Can't start /nonexistent/program as process.");
}

TEST(ChildProcess, ArgumentsArriveVerbatim) {
    // Spaces, both kinds of quotes, shell syntax and an empty argument. No shell stands between,
    // so `$HOME` and `id` must come out unexpanded, and the empty argument must still count as
    // one.
    const String arguments[] = {s("a b"), s("\"quoted\" 'single'"), s("x; rm -rf /tmp/nothing; $HOME `id`"), s("")};
    // printf prints each later argument through the format.
    const String withFormat[] = {s("[%s]\\n"), arguments[0], arguments[1], arguments[2], arguments[3]};
    // The program is given without a folder, so the start has to find it on the search path.
    ChildProcessResult result = ChildProcess::run(s("printf"), withFormat, NONE, ExecutionFlag::CaptureStdOut, NONE);
    ASSERT_TRUE(result.isSuccess()) << str(result.error);
    EXPECT_EQ(str(*result.stdOut), "[a b]\n[\"quoted\" 'single']\n[x; rm -rf /tmp/nothing; $HOME `id`]\n[]\n");
}

TEST(ChildProcess, LargeStreamsBothWays) {
    // 1 MiB in, 1 MiB out and 1 MiB of errors at once must not deadlock.
    std::string input(1 << 20, 'x');
    // Puts a line break at every 61st place, which leaves lines of 60 characters.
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
    const String arguments[] = {s("0.3")};
    Expected<ChildProcess, String> child = ChildProcess::start(s("/bin/sleep"), arguments, {}, NONE);
    ASSERT_TRUE(child.hasValue());
    EXPECT_TRUE(child->isRunning());
    // A wait of zero only polls. "Timeout" leaves the child alive and the handle usable, so the
    // unlimited wait below can still collect its exit code.
    EXPECT_EQ(str(child->wait(int64_t(0)).error), "Timeout");
    EXPECT_TRUE(child->isRunning());
    ChildProcessResult ended = child->wait(NONE);
    EXPECT_TRUE(ended.isSuccess());
    EXPECT_EQ(*ended.exitCode, 0);
    // The exit was collected by the wait before, so a second wait or a kill answers with an error
    // at once instead of blocking.
    EXPECT_EQ(str(child->wait(NONE).error), "Process is not running");
    EXPECT_EQ(str(child->kill().error()), "No process to kill");
}

TEST(ChildProcess, DestructionKillsUnlessKeptRunning) {
    const String arguments[] = {s("10")};
    uint32_t pid = 0;
    {
        Expected<ChildProcess, String> child = ChildProcess::start(s("/bin/sleep"), arguments, {}, NONE);
        ASSERT_TRUE(child.hasValue());
        // Copied out because the handle is gone after this block, and the id is all that is left
        // to look the child up by.
        pid = child->pid();
    }
    // Either answer will do: the id is no longer known, or it is found but does not run.
    Expected<Process, String> gone = Process::getProcessFromId(pid);
    EXPECT_FALSE(gone.hasValue() && gone->isRunning());
}

TEST(ChildProcess, RefusedAndDisplayed) {
    // Elevation is refused by run and start alike, even for a program that would succeed without
    // it.
    EXPECT_FALSE(shell("true", ExecutionFlag::RunElevated).isSuccess());
    EXPECT_FALSE(ChildProcess::start(s("/bin/true"), {}, ExecutionFlag::RunElevated, NONE).hasValue());
    const String arguments[] = {s("a b"), s("c")};
    Expected<ChildProcess, String> child = ChildProcess::start(s("/bin/echo"), arguments, {}, NONE);
    ASSERT_TRUE(child.hasValue());
    // Only the argument with a space is put in quotes for display.
    EXPECT_EQ(str(child->getCommandLine()), "/bin/echo \"a b\" c");
    // Lets echo finish by itself; destroying the handle of a running child would kill it.
    child->wait(NONE);
}

TEST(Process, ByIdAndList) {
    EXPECT_EQ(str(Process::getProcessFromId(0).error()), "Invalid processId");
    Expected<Process, String> self = Process::getProcessFromId(getThisProcessPid());
    ASSERT_TRUE(self.hasValue());
    EXPECT_TRUE(self->isRunning());
    EXPECT_FALSE(str(*self->getExecutable()).empty());

    const std::vector<ProcessEntry> list = listProcesses();
    ASSERT_FALSE(list.empty());
    bool foundSelf = false;
    // Stays at the first entry's id, so the loop checks that no later entry has a smaller one.
    uint32_t lowest = list.front().pid;
    for (const ProcessEntry& entry : list) {
        EXPECT_LE(lowest, entry.pid);
        if (entry.pid == getThisProcessPid()) {
            foundSelf = true;
            EXPECT_EQ(entry.parentPid, uint32_t(::getppid()));
            // The executable's whole file name, longer than the kernel's 15 bytes.
            EXPECT_EQ(str(entry.name), "norix_process_test");
        }
    }
    EXPECT_TRUE(foundSelf);
}

// The parent is found by this executable's name in the list: a second copy
// started later (a forked child) gets the parent of the copy listed first,
// this test's parent, not its own. Copies the test runner starts beside this
// one share that parent.
TEST(Process, TheParentIsThatOfTheFirstListedCopyOfTheExecutable) {
    const Optional<uint32_t> own = findParentProcessId();
    ASSERT_TRUE(own.hasValue());
    EXPECT_EQ(*own, uint32_t(::getppid()));
    // Carries the forked child's answer back, since the child's memory is a copy that the parent
    // cannot see.
    int channel[2];
    ASSERT_EQ(::pipe(channel), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child must leave through _exit: returning would run the remaining tests a second time,
    // and a normal exit would flush the buffers it inherited. It sends 0 when it finds no parent.
    if (child == 0) {
        const Optional<uint32_t> found = findParentProcessId();
        const uint32_t value = found ? *found : 0;
        (void)!::write(channel[1], &value, sizeof value);
        ::_exit(0);
    }
    ::close(channel[1]);
    // The parent's copy of the write end is closed by now, so if the child dies without an answer
    // the read returns 0 instead of waiting for ever.
    uint32_t fromChild = 0;
    const ssize_t n = ::read(channel[0], &fromChild, sizeof fromChild);
    ::close(channel[0]);
    ::waitpid(child, nullptr, 0);
    ASSERT_EQ(n, ssize_t(sizeof fromChild));
    // Say this process is 500: a child 501 is listed after it and gets the parent of 500. A child
    // with a wrapped-around id such as 90 would be listed first and get its own parent, 500, so
    // the check is left out then.
    if (uint32_t(child) > getThisProcessPid()) { // ids did not wrap around between the two
        EXPECT_EQ(fromChild, uint32_t(::getppid()));
        EXPECT_NE(fromChild, getThisProcessPid());
    }
}

namespace {

/// Runs `body` with this process's standard output and error sent to files,
/// and returns what reached each.
template <class Body> std::pair<std::string, std::string> withParentStreams(Body body) {
    // Text still buffered from before would otherwise be flushed into the files and be taken for
    // the child's.
    std::fflush(stdout);
    std::fflush(stderr);
    char outName[] = "/tmp/norix-parent-out-XXXXXX";
    char errName[] = "/tmp/norix-parent-err-XXXXXX";
    const int outFile = ::mkstemp(outName);
    const int errFile = ::mkstemp(errName);
    // Duplicates keep the real streams open while descriptors 1 and 2 point at the files. A child
    // inherits 1 and 2, so its uncaptured output lands there too.
    const int savedOut = ::dup(1);
    const int savedErr = ::dup(2);
    ::dup2(outFile, 1);
    ::dup2(errFile, 2);
    body();
    ::dup2(savedOut, 1);
    ::dup2(savedErr, 2);
    ::close(savedOut);
    ::close(savedErr);
    // Rewinds first: the writers shared this descriptor's offset and left it at the end of the
    // text. Closes the descriptor when done, so it can be used once per file.
    auto readAll = [](int fd) {
        std::string text;
        char buffer[256];
        ::lseek(fd, 0, SEEK_SET);
        for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
            text.append(buffer, size_t(n));
        }
        ::close(fd);
        return text;
    };
    std::pair<std::string, std::string> streams{readAll(outFile), readAll(errFile)};
    ::unlink(outName);
    ::unlink(errName);
    return streams;
}

// Keeps a stream that was not captured ("absent") apart from one that was captured but empty
// ("[]").
std::string shown(const Optional<String>& text) { return text.hasValue() ? "[" + str(*text) + "]" : "absent"; }

} // namespace

TEST(ChildProcess, EveryCaptureCombination) {
    // One row of flags with what the result must hold and what must reach the parent's own
    // streams.
    struct Case {
        Flags<ExecutionFlag> flags;
        const char* stdOut;
        const char* stdErr;
        const char* parentOut;
        const char* parentErr;
    };
    const Flags<ExecutionFlag> out = ExecutionFlag::CaptureStdOut;
    const Flags<ExecutionFlag> err = ExecutionFlag::CaptureStdErr;
    // A stream that is not captured goes to the parent, with one exception: when only the output
    // is captured, the error text joins it and the parent sees neither.
    const Case cases[] = {
        {{}, "absent", "absent", "OUT-LINE\n", "ERR-LINE\n"},
        {out, "[OUT-LINE\nERR-LINE\n]", "absent", "", ""},
        {err, "absent", "[ERR-LINE\n]", "OUT-LINE\n", ""},
        {out | err, "[OUT-LINE\n]", "[ERR-LINE\n]", "", ""},
    };
    const String arguments[] = {s("-c"), s("echo OUT-LINE; echo ERR-LINE >&2")};
    for (const Case& c : cases) {
        // Names the failing row by its flag bits.
        SCOPED_TRACE(c.flags.raw());
        ChildProcessResult ran;
        const auto parent = withParentStreams(
            [&] { ran = ChildProcess::run(s("/bin/sh"), arguments, NONE, c.flags, NONE); });
        EXPECT_TRUE(ran.isSuccess()) << str(ran.error);
        EXPECT_EQ(shown(ran.stdOut), c.stdOut);
        EXPECT_EQ(shown(ran.stdErr), c.stdErr);
        EXPECT_EQ(parent.first, c.parentOut);
        EXPECT_EQ(parent.second, c.parentErr);

        // start and wait give the same.
        ChildProcessResult waited;
        const auto parentOfStarted = withParentStreams([&] {
            Expected<ChildProcess, String> child = ChildProcess::start(s("/bin/sh"), arguments, c.flags, NONE);
            // A failed ASSERT returns from this lambda only, so withParentStreams still puts the
            // streams back.
            ASSERT_TRUE(child.hasValue());
            waited = child->wait(NONE);
        });
        EXPECT_EQ(shown(waited.stdOut), c.stdOut);
        EXPECT_EQ(shown(waited.stdErr), c.stdErr);
        EXPECT_EQ(parentOfStarted.first, c.parentOut);
        EXPECT_EQ(parentOfStarted.second, c.parentErr);
    }
}

// Once any stream of the child has a pipe, its standard input and error
// without one are none: a read meets the end at once, whatever the parent's
// own input holds, and error text without a pipe goes nowhere. Standard
// output without a pipe stays the parent's.
TEST(ChildProcess, StreamsWithoutAPipeAreNoneOnceOneHasOne) {
    char inName[] = "/tmp/norix-parent-in-XXXXXX";
    // Becomes the parent's standard input below. Its single line shows up in a child's output only
    // if the child really inherited that input.
    const int inFile = ::mkstemp(inName);
    ASSERT_EQ(::write(inFile, "PARENT-IN\n", 10), 10);
    const Flags<ExecutionFlag> out = ExecutionFlag::CaptureStdOut;
    const Flags<ExecutionFlag> err = ExecutionFlag::CaptureStdErr;
    const Flags<ExecutionFlag> in = ExecutionFlag::OpenStdIn;
    // As in the test above, with the input added. The first row, without any pipe, is the only one
    // in which the child reads the parent's line.
    struct Case {
        Flags<ExecutionFlag> flags;
        const char* input; ///< null: none given
        const char* stdOut;
        const char* stdErr;
        const char* parentOut;
        const char* parentErr;
    } cases[] = {
        {{}, nullptr, "absent", "absent", "in:PARENT-IN\n", "ERR-LINE\n"},
        {out, nullptr, "[in:none\nERR-LINE\n]", "absent", "", ""},
        {err, nullptr, "absent", "[ERR-LINE\n]", "in:none\n", ""},
        {out | err, nullptr, "[in:none\n]", "[ERR-LINE\n]", "", ""},
        {in, "CHILD-IN\n", "absent", "absent", "in:CHILD-IN\n", ""},
        {in | out, "CHILD-IN\n", "[in:CHILD-IN\nERR-LINE\n]", "absent", "", ""},
        {in, "", "absent", "absent", "in:none\n", ""}, // the pipe without an input text
    };
    // `read` fails at the end of input, so the script prints "in:none" if there is nothing to read
    // and "in:" with the line otherwise. The error line is written in both cases.
    const String arguments[] = {s("-c"), s("if read x; then echo \"in:$x\"; else echo in:none; fi; echo ERR-LINE >&2")};
    const int savedIn = ::dup(0);
    // The file is rewound before every run, because a child that reads it moves the offset shared
    // by all duplicates, and the next one would find the end.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags.raw());
        ::lseek(inFile, 0, SEEK_SET);
        ::dup2(inFile, 0);
        ChildProcessResult ran;
        // The row with an empty text passes NONE as well: OpenStdIn makes the pipe, nothing is
        // written into it, and the child meets the end.
        const Optional<StringView> input =
            c.input && c.input[0] ? Optional<StringView>(StringView(u"CHILD-IN\n")) : NONE;
        const auto parent = withParentStreams([&] { ran = ChildProcess::run(s("/bin/sh"), arguments, input, c.flags, NONE); });
        ::dup2(savedIn, 0);
        EXPECT_TRUE(ran.isSuccess()) << str(ran.error);
        EXPECT_EQ(shown(ran.stdOut), c.stdOut);
        EXPECT_EQ(shown(ran.stdErr), c.stdErr);
        EXPECT_EQ(parent.first, c.parentOut);
        EXPECT_EQ(parent.second, c.parentErr);
        // start takes no input text, so the rows with an input pipe are checked through run alone.
        if (c.input) {
            continue;
        }
        // start and wait give the same.
        ::lseek(inFile, 0, SEEK_SET);
        ::dup2(inFile, 0);
        ChildProcessResult waited;
        const auto parentOfStarted = withParentStreams([&] {
            Expected<ChildProcess, String> child = ChildProcess::start(s("/bin/sh"), arguments, c.flags, NONE);
            ASSERT_TRUE(child.hasValue());
            waited = child->wait(NONE);
        });
        ::dup2(savedIn, 0);
        EXPECT_EQ(shown(waited.stdOut), c.stdOut);
        EXPECT_EQ(shown(waited.stdErr), c.stdErr);
        EXPECT_EQ(parentOfStarted.first, c.parentOut);
        EXPECT_EQ(parentOfStarted.second, c.parentErr);
    }
    ::close(savedIn);
    ::close(inFile);
    ::unlink(inName);
}

// A pipe that cannot be made (no descriptor left) ends the start with
// "Cannot create pipe object.", for start and run alike.
TEST(ChildProcess, APipeThatCannotBeMadeIsTheStartsError) {
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &old), 0);
    rlimit low = old;
    // Only the soft limit goes down. The hard one stays, which lets the process raise the soft
    // limit again at the end.
    low.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    std::vector<int> fillers;
    // Takes descriptors until open fails at the limit; the bound of 256 only keeps the loop
    // finite.
    for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0 && fillers.size() < 256;) {
        fillers.push_back(fd);
    }
    const String arguments[] = {s("-c"), s("true")};
    // Both results are taken while no descriptor is free but checked only after the limit is back,
    // since an ASSERT that returned early would leave the later tests without descriptors.
    Expected<ChildProcess, String> started = ChildProcess::start(s("/bin/sh"), arguments, ExecutionFlag::CaptureStdOut, NONE);
    ChildProcessResult ran = ChildProcess::run(s("/bin/sh"), arguments, NONE, ExecutionFlag::CaptureStdOut, NONE);
    for (int fd : fillers) {
        ::close(fd);
    }
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &old), 0);
    ASSERT_FALSE(started.hasValue());
    EXPECT_EQ(str(started.error()), "Cannot create pipe object.");
    EXPECT_EQ(str(ran.error), "Cannot create pipe object.");
    EXPECT_FALSE(ran.exitCode.hasValue());
}

TEST(ChildProcess, KilledAndEndedStates) {
    const String arguments[] = {s("10")};
    Expected<ChildProcess, String> child = ChildProcess::start(s("/bin/sleep"), arguments, {}, NONE);
    ASSERT_TRUE(child.hasValue());
    // Only the leading slash and the last part are compared, because /bin may be a link and the
    // path reported may name another folder.
    const Expected<String, String> running = child->getExecutable();
    ASSERT_TRUE(running.hasValue());
    EXPECT_EQ(str(*running).substr(str(*running).rfind('/')), "/sleep");
    EXPECT_EQ(str(*running)[0], '/');
    // A kill that succeeds empties the handle: the id becomes 0, and kill and getExecutable say
    // the handle is not valid.
    EXPECT_TRUE(*child->kill());
    EXPECT_FALSE(child->isRunning());
    EXPECT_EQ(child->pid(), 0u);
    EXPECT_EQ(str(child->kill().error()), "Handle is not valid");
    EXPECT_EQ(str(child->getExecutable().error()), "Handle is not valid");
    EXPECT_EQ(str(child->wait(NONE).error), "Process is not running");

    // A child that ended by itself and was waited for answers with other texts than a killed one.
    Expected<ChildProcess, String> ended = ChildProcess::start(s("/bin/true"), {}, {}, NONE);
    ASSERT_TRUE(ended.hasValue());
    EXPECT_TRUE(ended->wait(NONE).isSuccess());
    EXPECT_EQ(str(ended->kill().error()), "No process to kill");
    EXPECT_EQ(str(ended->getExecutable().error()), "No process");
}

TEST(Process, KillOfAChildNotYetWaitedFor) {
    const String arguments[] = {s("10")};
    Expected<ChildProcess, String> child = ChildProcess::start(s("/bin/sleep"), arguments, ExecutionFlag::KeepRunning, NONE);
    ASSERT_TRUE(child.hasValue());
    // Two handles now refer to one child. Killing through this one empties it alone; the
    // ChildProcess still has the id and the exit code to collect.
    Expected<Process, String> process = Process::getProcessFromId(child->pid());
    ASSERT_TRUE(process.hasValue());
    EXPECT_TRUE(process->isRunning());
    EXPECT_TRUE(*process->kill());
    EXPECT_FALSE(process->isRunning());
    EXPECT_EQ(process->pid(), 0u);
    EXPECT_EQ(str(process->kill().error()), "Handle is not valid");
    EXPECT_EQ(str(process->getExecutable().error()), "Handle is not valid");
    // The child ends (the signal takes a moment) but is not waited for: not
    // running either.
    for (int i = 0; i < 200 && child->isRunning(); ++i) { // bounded: 2 s
        ::usleep(10000);
    }
    EXPECT_FALSE(child->isRunning());
    // Until it is waited for, an ended child keeps its id in the process table, so the lookup
    // succeeds although nothing runs.
    Expected<Process, String> ended = Process::getProcessFromId(child->pid());
    ASSERT_TRUE(ended.hasValue());
    EXPECT_FALSE(ended->isRunning());
    // Killing a process that has ended fails with the system's text.
    EXPECT_EQ(str(ended->kill().error()), std::strerror(ESRCH));
    // The isRunning calls above must not use up the exit status, or this wait could not report 128
    // + 9.
    EXPECT_EQ(str(child->wait(NONE).error), "Unexpected exit code: 137");
}

TEST(Process, AnotherUsersProcess) {
    // Seen from an unprivileged user: as root, a child that has given up its rights.
    auto check = []() -> int {
        // Process 1 exists on every Unix system and belongs to root. Each failure returns its own
        // number, because a forked child can hand back only an exit status.
        Expected<Process, String> init = Process::getProcessFromId(1);
        if (!init.hasValue()) return 1;
        if (!init->isRunning()) return 2; // it exists; this process may only not signal it
        if (str(init->kill().error()) != "Access denied") return 3;
        const Expected<String, String> path = init->getExecutable();
        // An executable that may not be read comes back as an empty path, not as an error.
        if (!path.hasValue() || !str(*path).empty()) return 4;
        return 0;
    };
    if (::geteuid() != 0) {
        EXPECT_EQ(check(), 0);
        return;
    }
    const pid_t child = ::fork();
    // The groups go first: once the user id is given up, the process may no longer change them.
    // Status 9 means that the rights could not be dropped, so the check never ran.
    if (child == 0) {
        ::_exit(::setresgid(65534, 65534, 65534) == 0 && ::setresuid(65534, 65534, 65534) == 0 ? check() : 9);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(ChildProcess, CommandLineQuoting) {
    const String arguments[] = {s("say \"hi\""), s("dir\\ name\\"), s("a\\\"b c"), s("plain\\x"), s("q\"r")};
    Expected<ChildProcess, String> child = ChildProcess::start(s("/bin/true"), arguments, {}, NONE);
    ASSERT_TRUE(child.hasValue());
    EXPECT_EQ(str(child->getCommandLine()),
              "/bin/true \"say \\\"hi\\\"\" \"dir\\ name\\\\\" \"a\\\\\\\"b c\" plain\\x q\"r");
    child->wait(NONE);
}
