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

struct ChildProcessOutcome {
    /// Absent when the program could not be started or waited for.
    std::optional<int32_t> exitCode;
    /// Why it failed: a start error, a signal, or "Unexpected exit code: N".
    std::string message;
    /// Present when output was captured.
    std::optional<std::string> output;
    std::optional<std::string> errorOutput;
};

struct ChildProcessRequest {
    std::string program;
    std::vector<std::string> arguments;
    std::optional<std::string> input;
    bool captureOutput = false;
    /// With captureOutput: keep the error stream apart instead of merging it.
    bool separateErrors = false;
    /// Close every descriptor above the standard three in the child, also
    /// those opened without close-on-exec.
    bool closeOtherDescriptors = false;
};

/// Starts the program, feeds its input, collects its output and waits for
/// its end. Never throws for a program that fails to start.
NORIX_API ChildProcessOutcome runChildProcess(const ChildProcessRequest& request);

} // namespace Norix::Platform
