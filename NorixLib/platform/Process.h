#pragma once
// Processes: any process known by id, and child processes started by the
// library (an argument vector, never a shell; see base/platform/ChildProcess).
// Paths are UTF-8 file names held in Norix::String.

#include <cstdint>
#include <vector>

#include "NorixLib/base/ArrayView.h"
#include "NorixLib/base/Expected.h"
#include "NorixLib/base/Export.h"
#include "NorixLib/base/Flags.h"
#include "NorixLib/base/Optional.h"
#include "NorixLib/common/Diagnostics.h" // getThisProcessPid
#include "NorixLib/platform/PipeEnd.h"
#include "NorixLib/string/String.h"

namespace Norix {

enum class ExecutionFlag : uint32_t {
    /// Refused: the library never starts programs with raised rights.
    RunElevated = 1,
    /// No window to hide here; accepted and ignored.
    Hidden = 2,
    /// Destroying the ChildProcess leaves a running program alone.
    KeepRunning = 4,
    CaptureStdOut = 8,
    CaptureStdErr = 16,
    OpenStdIn = 32,
};

/// What a wait yields. A success has an empty error; a non-zero exit code
/// also gives "Unexpected exit code: N". A child ended by signal S reports
/// the exit code 128 + S (so "Unexpected exit code: 137" for SIGKILL).
struct ChildProcessResult {
    Optional<int32_t> exitCode;
    String error;
    Optional<String> stdOut;
    Optional<String> stdErr;
    bool isSuccess() const noexcept { return error.isEmpty(); }
};

class NORIX_API Process {
public:
    Process(Process&& other) noexcept;
    Process& operator=(Process&& other) noexcept;
    ~Process();

    /// Any process by id; pid 0 gives "Invalid processId", a process that
    /// does not exist the system's text.
    static Expected<Process, String> getProcessFromId(uint32_t pid);

    /// 0 once a kill succeeded.
    uint32_t pid() const noexcept { return m_pid; }
    /// True while the process exists and has not ended (an ended child not
    /// yet waited for is not running); true also for a process of another
    /// user, which this process can see but not signal.
    bool isRunning() const;
    /// SIGKILL; the system's text ("No such process") once it has ended,
    /// "Access denied" for a process of another user, "Handle is not valid"
    /// after a kill.
    Expected<bool, String> kill();
    /// The executable's full path; empty for a process whose executable this
    /// process may not read; "Handle is not valid" after a kill.
    Expected<String, String> getExecutable() const;

private:
    explicit Process(uint32_t pid) : m_pid(pid) {}
    uint32_t m_pid = 0;
    bool m_killed = false;
};

class NORIX_API ChildProcess {
public:
    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    /// Kills a program still running unless it was started with KeepRunning.
    ~ChildProcess();

    /// Starts the program; the capture flags give it pipes, whose parent
    /// ends the take*Pipe functions hand over (the streams over them:
    /// io/ProcessStreams.h). With CaptureStdOut alone, standard error goes
    /// into the output pipe too. Without any pipe the program inherits the
    /// parent's streams; with one, its standard input and error without a
    /// pipe are /dev/null, and its output without one stays the parent's.
    /// RunElevated gives an error.
    static Expected<ChildProcess, String> start(const String& executable, ArrayView<const String> arguments,
                                                Flags<ExecutionFlag> flags, const Optional<String>& workingDirectory);

    /// Start, feed the input, collect the output and wait for the end.
    static ChildProcessResult run(const String& executable, ArrayView<const String> arguments,
                                  const Optional<StringView>& input, Flags<ExecutionFlag> flags,
                                  const Optional<String>& workingDirectory);

    /// Closes the input pipe still held, reads the output pipes still held
    /// to their end (both at once), then waits for the end; "Timeout" leaves
    /// it running so that wait can be called again; "Process is not running"
    /// after it ended. On an error only the error is set.
    ChildProcessResult wait(const Optional<int64_t>& timeoutMilliseconds);

    /// Each hands its pipe end over once: "Input stream was already closed,
    /// captured or not created" for the outputs, "Output stream was already
    /// closed, captured or not created" for the input.
    Expected<PipeEnd, String> takeStdOutPipe();
    Expected<PipeEnd, String> takeStdErrPipe();
    Expected<PipeEnd, String> takeStdInPipe();

    /// 0 when no process is held (after a kill or the end of a wait).
    uint32_t pid() const noexcept { return m_pid; }
    bool isRunning() const;
    /// "Handle is not valid" after a kill, "No process to kill" after the
    /// end of a wait.
    Expected<bool, String> kill();
    /// The running program's full path (from /proc); "Handle is not valid"
    /// after a kill, "No process" after the end of a wait.
    Expected<String, String> getExecutable() const;
    /// For display: the executable and each argument, quoted when it holds a
    /// space (an inner quote, and the backslashes before it or before the
    /// closing quote, escaped with backslashes).
    String getCommandLine() const;

private:
    ChildProcess() = default;
    uint32_t m_pid = 0;
    String m_executable;
    std::vector<String> m_arguments;
    Flags<ExecutionFlag> m_flags;
    bool m_killed = false;
    PipeEnd m_stdOut;
    PipeEnd m_stdErr;
    PipeEnd m_stdIn;
};

/// The parent id of the first listed process (listProcesses) whose name is
/// this process's executable name, exactly; with two copies of the
/// executable running, the parent of the copy listed first. Empty when this
/// process has no executable name or none matches.
NORIX_API Optional<uint32_t> findParentProcessId();

struct ProcessEntry {
    uint32_t pid = 0;
    uint32_t parentPid = 0;
    /// The executable's file name (/proc/PID/exe); the kernel's process name
    /// where that is hidden from this process.
    String name;
};
/// Every process visible in /proc, in ascending id order.
NORIX_API std::vector<ProcessEntry> listProcesses();

} // namespace Norix
