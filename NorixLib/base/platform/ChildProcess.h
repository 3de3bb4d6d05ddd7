#pragma once
// Running a program as a child process with an argument vector (no shell),
// an optional standard input and captured output. The library's process
// services build on this; here it carries only what the formatter runner
// needs. Texts are UTF-8 bytes.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "NorixLib/base/Export.h"

namespace Norix::Platform {

/// A child ended by signal S reports the exit code 128 + S, as shells do.
constexpr int32_t kSignalExitCodeBase = 128;

struct ChildProcessOutcome {
    /// Absent when the program could not be started or waited for, or was
    /// stopped at the time-out.
    std::optional<int32_t> exitCode;
    /// Why it failed: a start error, "Timeout", or "Unexpected exit code: N"
    /// (N is 128 + S for a child ended by signal S).
    std::string message;
    bool timedOut = false;
    /// Present when output was captured.
    std::optional<std::string> output;
    std::optional<std::string> errorOutput;
};

struct ChildProcessRequest {
    std::string program;
    std::vector<std::string> arguments;
    std::optional<std::string> input;
    bool captureOutput = false;
    /// Capture the error stream apart (in errorOutput). Without it, and with
    /// captureOutput, the error stream joins the output; with it alone the
    /// output stays the parent's own.
    bool separateErrors = false;
    /// Close every descriptor above the standard three in the child, also
    /// those opened without close-on-exec.
    bool closeOtherDescriptors = false;
    /// When any stream gets a pipe, a standard input or error stream without
    /// one is none at all (/dev/null) instead of the parent's; standard output
    /// without a pipe stays the parent's.
    bool noUnpipedStreams = false;
    /// Started in this folder instead of the parent's current one.
    std::optional<std::string> workingDirectory;
    /// Past this many milliseconds the child is killed and waited for, and
    /// the outcome says "Timeout".
    std::optional<int64_t> timeoutMilliseconds;
};

/// Starts the program, feeds its input, collects its output and waits for
/// its end. Never throws for a program that fails to start.
/// A program without '/' is looked up on PATH. Never throws for a program
/// that fails to start.
NORIX_API ChildProcessOutcome runChildProcess(const ChildProcessRequest& request);

/// Starts the program without pipes; the process id, or the error text.
struct SpawnResult {
    int32_t pid = 0;
    std::string error;
};
NORIX_API SpawnResult spawnChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                                        const std::optional<std::string>& workingDirectory);

/// Which standard streams of the child get a pipe, and the parent's ends
/// (close-on-exec; -1 for none). Standard error shares the output pipe when
/// only the output is captured. Without any pipe the streams are inherited;
/// with one, standard input and error without a pipe are none (/dev/null)
/// and standard output without one is the parent's.
struct SpawnPipes {
    bool captureOutput = false;
    bool captureErrors = false;
    bool openInput = false;
    int outputRead = -1;
    int errorRead = -1;
    int inputWrite = -1;
};
/// spawnChildProcess with pipes; on failure no descriptor stays open.
NORIX_API SpawnResult spawnChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                                        const std::optional<std::string>& workingDirectory, SpawnPipes& pipes);

/// Waits for a child of spawnChildProcess: its exit code (128 + S for a
/// signal), nothing at the time-out (it keeps running), or -1 and the error
/// text when it cannot be waited for. A negative time-out waits for good.
struct WaitResult {
    bool ended = false;
    int32_t exitCode = 0;
    bool bySignal = false;
    std::string error;
    /// The errno of the failed wait, 0 otherwise.
    int systemError = 0;
};
NORIX_API WaitResult waitChildProcess(int32_t pid, int64_t timeoutMilliseconds);

/// "Unexpected exit code: N" for a failure; a child ended by signal S has
/// the code 128 + S and no other mark.
NORIX_API std::string exitCodeMessage(int32_t exitCode, bool bySignal);

} // namespace Norix::Platform
