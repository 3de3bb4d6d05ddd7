/*
 * Starts, watches, ends and lists processes, using signals and the /proc file system. One type
 * refers to a process by its id alone and leaves it running when destroyed; the other owns a
 * child, its pipe ends and the duty to wait for it. A child is either run to completion in one
 * call, or started and later waited for, killed or dropped. In both types a process id of 0 means
 * there is nothing left to act on, and successful kills also set a flag that makes later calls
 * report an invalid handle.
 */
#include "NorixLib/platform/Process.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <climits>
#include <string>

#include "NorixLib/base/platform/ChildProcess.h"
#include "NorixLib/platform/WinApiHelpers.h"

namespace Norix {

namespace {

String fromUtf8(const std::string& text) { return String::fromUtf8(text.c_str(), int(text.size()), '?'); }

String errnoText(int error) { return String::fromUtf8(std::strerror(error), '?'); }

/// A program that could not be started reads "Can't start <path> as
/// process.", a pipe that could not be made "Cannot create pipe object.";
/// other failures keep their own text.
String startError(const std::string& message, const String& executable) {
    // Searching backwards from position 0 can only match at the very start, so this is a prefix
    // test. The match depends on the wording of the process layer's messages; if that wording
    // changes, the text passes through untranslated.
    if (message.rfind("Cannot start " + executable.toStdString(), 0) == 0) {
        return String(u"Can't start ") + executable + u" as process.";
    }
    if (message.rfind("Cannot create a pipe", 0) == 0) {
        return String(u"Cannot create pipe object.");
    }
    return String::fromUtf8(message.data(), int(message.size()), '?');
}

std::vector<std::string> utf8Arguments(ArrayView<const String> arguments) {
    std::vector<std::string> result;
    result.reserve(size_t(arguments.size()));
    for (int64_t i = 0; i < arguments.size(); ++i) {
        result.push_back(arguments.data()[i].toStdString());
    }
    return result;
}

std::optional<std::string> utf8Folder(const Optional<String>& folder) {
    if (!folder.hasValue()) {
        return std::nullopt;
    }
    return folder->toStdString();
}

// Signal 0 delivers nothing and only checks the target. EPERM still proves that the process
// exists, under another user. Id 0 is ruled out first because kill would take it as the caller's
// own process group.
bool processExists(uint32_t pid) { return pid != 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM); }

Expected<String, String> executableOf(uint32_t pid, int* failure = nullptr) {
    char buffer[PATH_MAX];
    const std::string link = "/proc/" + std::to_string(pid) + "/exe";
    const ssize_t n = ::readlink(link.c_str(), buffer, sizeof buffer - 1);
    if (n < 0) {
        // errno is saved at once, before building the message can change it.
        const int error = errno;
        if (failure != nullptr) {
            *failure = error;
        }
        return Unexpected(errnoText(error));
    }
    // readlink does not end the text with a NUL, so its length comes from the return value.
    return fromUtf8(std::string(buffer, size_t(n)));
}

/// An argument with a space goes between double quotes; inside them a quote
/// is escaped with a backslash, and the backslashes directly before a quote
/// or before the closing quote are doubled, so that a command-line parser
/// reads the argument back unchanged.
void appendForDisplay(String& line, const String& text) {
    if (!text.view().contains(u" ")) {
        line << text;
        return;
    }
    line << u"\"";
    const std::u16string units(text.view().data(), size_t(text.view().size()));
    size_t backslashes = 0;
    for (const char16_t unit : units) {
        if (unit == u'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes are held back until the next unit shows what they mean. One backslash before
        // a quote gives 2 * 1 + 1 = 3 backslashes and then the quote; one before a letter stays
        // single.
        const size_t count = unit == u'"' ? 2 * backslashes + 1 : backslashes;
        for (size_t i = 0; i < count; ++i) {
            line << u"\\";
        }
        backslashes = 0;
        line << String(std::u16string(1, unit));
    }
    // Backslashes at the end would otherwise escape the closing quote: a text ending in one
    // backslash is written with two before it.
    for (size_t i = 0; i < 2 * backslashes; ++i) {
        line << u"\\";
    }
    line << u"\"";
}

/// An ended child not yet waited for is a zombie: it exists but does not run.
bool isZombie(uint32_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    // A process that is already gone has no stat file and counts as not a zombie, which is why
    // callers also test that it exists.
    if (!std::getline(stat, line)) {
        return false;
    }
    // The name stands in parentheses and may itself contain a closing one, so the last is searched
    // for. In "42 (a) b) Z 1" the state letter is two places after it.
    const size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

/// The message of a non-zero exit code, the same for a child ended by a
/// signal (whose code is 128 + the signal).
String exitCodeError(int32_t exitCode) { return fromUtf8("Unexpected exit code: " + std::to_string(exitCode)); }

} // namespace

Process::Process(Process&& other) noexcept
    : m_pid(std::exchange(other.m_pid, 0)), m_killed(std::exchange(other.m_killed, false)) {}
// Moving an object onto itself is harmless without a check: exchange clears the field and returns
// the old value, which is then stored back.
Process& Process::operator=(Process&& other) noexcept {
    m_pid = std::exchange(other.m_pid, 0);
    m_killed = std::exchange(other.m_killed, false);
    return *this;
}
Process::~Process() = default;

Expected<Process, String> Process::getProcessFromId(uint32_t pid) {
    if (pid == 0) {
        return Unexpected(String(u"Invalid processId"));
    }
    if (!processExists(pid)) {
        return Unexpected(errnoText(ESRCH));
    }
    return Process(pid);
}

// After a successful kill the id is 0, which processExists refuses, so this is false without
// asking the system.
bool Process::isRunning() const { return processExists(m_pid) && !isZombie(m_pid); }

Expected<bool, String> Process::kill() {
    if (m_killed) {
        return Unexpected(String(u"Handle is not valid"));
    }
    if (!processExists(m_pid) || isZombie(m_pid)) {
        // An ended process cannot be killed: the system's text, as for any
        // other failed kill (signalling a zombie would report success).
        return Unexpected(errnoText(ESRCH));
    }
    // The process need not be a child of this one, so nothing waits for it here; success means
    // that the signal was sent.
    if (::kill(pid_t(m_pid), SIGKILL) != 0) {
        return Unexpected(errno == EPERM ? String(u"Access denied") : errnoText(errno));
    }
    // Forgetting the id keeps later calls from signalling a number the system may give to a new
    // process. The flag tells this state from an object that never had a process.
    m_pid = 0;
    m_killed = true;
    return true;
}

Expected<String, String> Process::getExecutable() const {
    if (m_killed) {
        return Unexpected(String(u"Handle is not valid"));
    }
    if (m_pid == 0) {
        return Unexpected(String(u"Pid is not valid"));
    }
    // The error number is needed beside the text to tell a process hidden by access rights from
    // one that has ended. Existence is asked again because the process may end between the two
    // steps.
    int failure = 0;
    Expected<String, String> path = executableOf(m_pid, &failure);
    if (!path.hasValue() && (failure == EACCES || failure == EPERM) && processExists(m_pid)) {
        return String(); // another user's process: no path is known
    }
    return path;
}

// The source's id becomes 0, so its destructor neither kills nor waits for the child that now
// belongs here.
ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : m_pid(std::exchange(other.m_pid, 0)), m_executable(std::move(other.m_executable)),
      m_arguments(std::move(other.m_arguments)), m_flags(other.m_flags),
      m_killed(std::exchange(other.m_killed, false)), m_stdOut(std::move(other.m_stdOut)),
      m_stdErr(std::move(other.m_stdErr)), m_stdIn(std::move(other.m_stdIn)) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    if (this != &other) {
        // Destroying the old value first kills and reaps a child it still owns, unless KeepRunning
        // is set, and closes its pipes. Rebuilding in place cannot throw, so the object is not
        // left destroyed. The self check is essential: without it the source would be gone before
        // it is moved from.
        this->~ChildProcess();
        new (this) ChildProcess(std::move(other));
    }
    return *this;
}

ChildProcess::~ChildProcess() {
    // The id is 0 once wait or kill has collected the child, so only a child still owed a wait
    // gets here. Waiting after SIGKILL removes the zombie; -1 means no time limit.
    if (m_pid != 0 && !m_flags.has(ExecutionFlag::KeepRunning)) {
        ::kill(pid_t(m_pid), SIGKILL);
        Platform::waitChildProcess(int32_t(m_pid), -1);
    }
}

Expected<ChildProcess, String> ChildProcess::start(const String& executable, ArrayView<const String> arguments,
                                                   Flags<ExecutionFlag> flags,
                                                   const Optional<String>& workingDirectory) {
    if (flags.has(ExecutionFlag::RunElevated)) {
        return Unexpected(String(u"Starting a process with raised rights is not supported"));
    }
    Platform::SpawnPipes pipes;
    pipes.captureOutput = flags.has(ExecutionFlag::CaptureStdOut);
    pipes.captureErrors = flags.has(ExecutionFlag::CaptureStdErr);
    pipes.openInput = flags.has(ExecutionFlag::OpenStdIn);
    const Platform::SpawnResult spawned = Platform::spawnChildProcess(
        executable.toStdString(), utf8Arguments(arguments), utf8Folder(workingDirectory), pipes);
    // No child object exists yet on this path, so a failed start has nothing to kill or wait for.
    if (!spawned.error.empty()) {
        return Unexpected(startError(spawned.error, executable));
    }
    ChildProcess child;
    child.m_pid = uint32_t(spawned.pid);
    child.m_executable = executable;
    child.m_arguments.assign(arguments.data(), arguments.data() + arguments.size());
    // Kept for the destructor, which looks for KeepRunning.
    child.m_flags = flags;
    // From here the pipe ends are owned by the child object and close with it, unless a caller
    // takes them out.
    child.m_stdOut = PipeEnd(pipes.outputRead);
    child.m_stdErr = PipeEnd(pipes.errorRead);
    child.m_stdIn = PipeEnd(pipes.inputWrite);
    return child;
}

// Runs the program to its end without creating a ChildProcess, so the rules of its destructor do
// not apply. No exit code means that the run itself failed and the message tells why. A non-zero
// code fills both exitCode and error, and output that was captured is still returned with it.
ChildProcessResult ChildProcess::run(const String& executable, ArrayView<const String> arguments,
                                     const Optional<StringView>& input, Flags<ExecutionFlag> flags,
                                     const Optional<String>& workingDirectory) {
    ChildProcessResult result;
    if (flags.has(ExecutionFlag::RunElevated)) {
        result.error = u"Starting a process with raised rights is not supported";
        return result;
    }
    Platform::ChildProcessRequest request;
    request.program = executable.toStdString();
    request.arguments = utf8Arguments(arguments);
    // Given input takes precedence: OpenStdIn matters only when there is none.
    if (input.hasValue()) {
        request.input = String(*input).toStdString();
    } else if (flags.has(ExecutionFlag::OpenStdIn)) {
        request.input = std::string(); // the pipe is made and closed at once: the child reads its end
    }
    // CaptureStdOut alone takes the error stream into the output as well;
    // CaptureStdErr keeps it apart, and alone leaves the output the parent's.
    request.captureOutput = flags.has(ExecutionFlag::CaptureStdOut);
    request.separateErrors = flags.has(ExecutionFlag::CaptureStdErr);
    request.noUnpipedStreams = true;
    request.workingDirectory = utf8Folder(workingDirectory);
    const Platform::ChildProcessOutcome outcome = Platform::runChildProcess(request);
    if (outcome.exitCode) {
        result.exitCode = *outcome.exitCode;
    }
    if (!outcome.exitCode) {
        result.error = startError(outcome.message, executable);
    } else if (*outcome.exitCode != 0) {
        result.error = exitCodeError(*outcome.exitCode);
    }
    if (outcome.output) {
        result.stdOut = fromUtf8(*outcome.output);
    }
    if (outcome.errorOutput) {
        result.stdErr = fromUtf8(*outcome.errorOutput);
    }
    return result;
}

namespace {

/// Reads both ends (either may be closed) to their end at once, so that a
/// child filling one pipe cannot block while the other is read.
void drain(PipeEnd& first, std::string& firstText, PipeEnd& second, std::string& secondText) {
    PipeEnd* ends[2] = {&first, &second};
    std::string* texts[2] = {&firstText, &secondText};
    char buffer[65536];
    for (;;) {
        pollfd watched[2];
        int count = 0;
        int which[2];
        for (int i = 0; i < 2; ++i) {
            // An end leaves the watch list when it is closed or has met its end of data; the loop
            // finishes when neither remains.
            if (ends[i]->isOpen() && !ends[i]->endOfData()) {
                watched[count] = pollfd{ends[i]->fd(), POLLIN, 0};
                // The poll list is packed, so its positions are mapped back to the streams. If
                // only the second end is still open, count is 1 and which[0] is 1.
                which[count++] = i;
            }
        }
        if (count == 0) {
            return;
        }
        if (::poll(watched, nfds_t(count), -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        for (int k = 0; k < count; ++k) {
            // Any event leads to a read, not just POLLIN. When the writer closes, poll may report
            // only a hang-up, and the read that returns 0 is what marks the end of data.
            if (watched[k].revents == 0) {
                continue;
            }
            PipeEnd& end = *ends[which[k]];
            const int64_t got = end.readSome(buffer, sizeof buffer);
            if (got > 0) {
                texts[which[k]]->append(buffer, size_t(got));
            } else if (got < 0) {
                end.close(); // a failed read ends that stream
            }
        }
    }
}

} // namespace

ChildProcessResult ChildProcess::wait(const Optional<int64_t>& timeoutMilliseconds) {
    ChildProcessResult result;
    // The input end first: a child waiting for the end of its input then ends.
    m_stdIn.close();
    // Noted before draining, which may close an end after a failed read. A captured stream that
    // stayed silent thus gives an empty text, while one that was not captured leaves its result
    // unset.
    const bool readOut = m_stdOut.isOpen();
    const bool readErr = m_stdErr.isOpen();
    std::string out, err;
    // The pipes are emptied before waiting for the exit: a child blocked on a full pipe would
    // never end.
    drain(m_stdOut, out, m_stdErr, err);
    m_stdOut.close();
    m_stdErr.close();
    if (m_pid == 0) {
        result.error = u"Process is not running";
        return result;
    }
    const Platform::WaitResult waited =
        Platform::waitChildProcess(int32_t(m_pid), timeoutMilliseconds.hasValue() ? std::max<int64_t>(0, *timeoutMilliseconds) : -1);
    if (!waited.error.empty()) {
        result.error = errnoText(waited.systemError);
        return result;
    }
    // The id stays set, so the child is still owned and can be waited for again or killed.
    if (!waited.ended) {
        result.error = u"Timeout";
        return result;
    }
    // The child has been collected, so its id is dropped and the destructor will not signal it.
    m_pid = 0;
    result.exitCode = waited.exitCode;
    if (waited.exitCode != 0) {
        result.error = exitCodeError(waited.exitCode);
    }
    if (readOut) {
        result.stdOut = fromUtf8(out);
    }
    if (readErr) {
        result.stdErr = fromUtf8(err);
    }
    return result;
}

namespace {
// Hands the end over to the caller and leaves the member closed, so a second take returns the
// error. An output end taken this way is no longer read by wait, and a taken input end is no
// longer closed by it; both become the caller's task.
Expected<PipeEnd, String> takePipe(PipeEnd& end, const char16_t* error) {
    if (!end.isOpen()) {
        return Unexpected(String(error));
    }
    return std::move(end);
}
} // namespace

Expected<PipeEnd, String> ChildProcess::takeStdOutPipe() {
    return takePipe(m_stdOut, u"Input stream was already closed, captured or not created");
}
Expected<PipeEnd, String> ChildProcess::takeStdErrPipe() {
    return takePipe(m_stdErr, u"Input stream was already closed, captured or not created");
}
Expected<PipeEnd, String> ChildProcess::takeStdInPipe() {
    return takePipe(m_stdIn, u"Output stream was already closed, captured or not created");
}

bool ChildProcess::isRunning() const {
    return m_pid != 0 && processExists(m_pid) && !isZombie(m_pid);
}

Expected<bool, String> ChildProcess::kill() {
    if (m_killed) {
        return Unexpected(String(u"Handle is not valid"));
    }
    if (m_pid == 0) {
        return Unexpected(String(u"No process to kill"));
    }
    // An ended child that was not waited for is still a zombie, and signalling it succeeds.
    // Killing such a child therefore reports success here, where Process::kill reports that there
    // is no such process.
    if (::kill(pid_t(m_pid), SIGKILL) != 0) {
        return Unexpected(errnoText(errno));
    }
    // The child is reaped before its id is forgotten, or it would stay a zombie with nothing left
    // to wait for it.
    Platform::waitChildProcess(int32_t(m_pid), -1);
    m_pid = 0;
    m_killed = true;
    return true;
}

Expected<String, String> ChildProcess::getExecutable() const {
    if (m_killed) {
        return Unexpected(String(u"Handle is not valid"));
    }
    if (m_pid == 0) {
        return Unexpected(String(u"No process"));
    }
    // Without the failure argument, a path hidden by access rights is returned as an error text,
    // not as the empty path that Process gives.
    return executableOf(m_pid);
}

// Joins the stored program and arguments for reading, not for starting: start passes the arguments
// as a list. The program /opt/my app with -n and 5 reads "/opt/my app" -n 5.
String ChildProcess::getCommandLine() const {
    String line;
    appendForDisplay(line, m_executable);
    for (const String& argument : m_arguments) {
        line << u" ";
        appendForDisplay(line, argument);
    }
    return line;
}

Optional<uint32_t> findParentProcessId() {
    // By name, as the list gives it: with two copies of this executable
    // running, the parent of the one listed first.
    const Optional<String> name = WinApi::getProcessExecutableName(uint32_t(::getpid()));
    if (!name) {
        return NONE;
    }
    // The list is sorted by process id, so the entry listed first is the one with the lowest id.
    for (const ProcessEntry& entry : listProcesses()) {
        if (entry.name == *name) {
            return entry.parentPid;
        }
    }
    return NONE;
}

std::vector<ProcessEntry> listProcesses() {
    std::vector<ProcessEntry> entries;
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) {
        return entries;
    }
    while (const dirent* entry = ::readdir(proc)) {
        char* end = nullptr;
        const unsigned long pid = std::strtoul(entry->d_name, &end, 10);
        // Only names made up wholly of a number are processes. In "self" no digit is read, and
        // "12a" leaves a rest, so both are passed over.
        if (end == entry->d_name || *end != '\0' || pid == 0) {
            continue;
        }
        std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
        std::string line;
        if (!std::getline(stat, line)) {
            continue; // ended meanwhile
        }
        // The first opening and the last closing parenthesis enclose the name, which may contain
        // either. From "42 (a (b) c) S 1" the name is "a (b) c", and the rest gives state S and
        // parent 1.
        const size_t open = line.find('(');
        const size_t close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close < open) {
            continue;
        }
        ProcessEntry process;
        process.pid = uint32_t(pid);
        // The executable's file name; where it is hidden from this process
        // (another user's process, a kernel thread), the kernel's name of
        // the process: the executable's name cut to 15 bytes, or what the
        // process set.
        Optional<String> executable = WinApi::getProcessExecutableName(process.pid);
        process.name = executable ? std::move(*executable) : fromUtf8(line.substr(open + 1, close - open - 1));
        std::istringstream rest(line.substr(close + 1));
        std::string state;
        unsigned long parent = 0;
        // The state is read only to step over it to the parent's id. A parent of 0 is valid and
        // means the process has no parent visible here.
        rest >> state >> parent;
        process.parentPid = uint32_t(parent);
        entries.push_back(std::move(process));
    }
    ::closedir(proc);
    // readdir promises no order; findParentProcessId relies on this one.
    std::sort(entries.begin(), entries.end(), [](const ProcessEntry& a, const ProcessEntry& b) { return a.pid < b.pid; });
    return entries;
}

} // namespace Norix
