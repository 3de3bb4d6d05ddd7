/*
 * Starts programs with posix_spawn, connects their standard streams to pipes and collects how they
 * ended. runChildProcess does the whole job in one call: it sets up pipes and file actions,
 * spawns, moves input and output in one poll loop, then reaps the child and fills the outcome.
 * spawnChildProcess stops after the start and hands the pid and the parent's pipe ends to the
 * caller, who reaps the child later with waitChildProcess. Failures to make a pipe, start or wait
 * come back as text in the result.
 */
#include "NorixLib/base/platform/ChildProcess.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

extern char** environ;

namespace Norix::Platform {

namespace {

// fd[0] is the read end and fd[1] the write end; -1 marks an end that is closed or handed on. The
// destructor closes what is left, which covers the early returns. O_CLOEXEC keeps the ends out of
// spawned programs except where a dup2 action copies one onto 0, 1 or 2.
struct Pipe {
    int fd[2] = {-1, -1};
    bool open() { return ::pipe2(fd, O_CLOEXEC) == 0; }
    void closeEnd(int i) {
        if (fd[i] >= 0) {
            ::close(fd[i]);
            fd[i] = -1;
        }
    }
    ~Pipe() {
        closeEnd(0);
        closeEnd(1);
    }
};

std::string errnoText(const char* what, int error) { return std::string(what) + ": " + std::strerror(error); }

// Monotonic, so a change of the wall clock does not move a deadline. 12 s and 345678901 ns give
// 12345.
int64_t nowMilliseconds() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Returns 0 or the error number itself, as posix_spawn does; callers must use this result, not
// errno.
int spawn(pid_t* pid, const std::string& program, posix_spawn_file_actions_t* actions, char** argv) {
    // A bare name is looked up on PATH; no shell is involved either way.
    if (program.find('/') == std::string::npos) {
        return ::posix_spawnp(pid, program.c_str(), actions, nullptr, argv, environ);
    }
    return ::posix_spawn(pid, program.c_str(), actions, nullptr, argv, environ);
}

// The pointers borrow from program and arguments, so both must stay alive and unchanged until the
// spawn call returns. The program name as given becomes argv[0], and the list ends with the null
// that exec requires.
std::vector<char*> argumentVector(const std::string& program, const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    return argv;
}

/// Once any standard stream of the child has a pipe, its standard input and
/// error without one are none at all (/dev/null), as a child started with
/// standard handles gets no handle the caller did not set: a child reading
/// its input meets the end at once instead of the parent's own input.
void nullUnpiped(posix_spawn_file_actions_t* actions, bool input, bool output, bool errors) {
    if (!input && !output && !errors) {
        return;
    }
    if (!input) {
        posix_spawn_file_actions_addopen(actions, 0, "/dev/null", O_RDONLY, 0);
    }
    if (!output && !errors) {
        posix_spawn_file_actions_addopen(actions, 2, "/dev/null", O_WRONLY, 0);
    }
}

// A signal is folded into the exit code: SIGKILL, number 9, gives 128 + 9 = 137 with bySignal set.
void decodeStatus(int status, WaitResult& result) {
    result.ended = true;
    if (WIFEXITED(status)) {
        result.exitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.exitCode = kSignalExitCodeBase + WTERMSIG(status);
        result.bySignal = true;
    }
}

// Moves the buffers, so call it once per run. With captureOutput but not separateErrors, output
// holds both streams, as they shared one pipe.
void keepCaptured(const ChildProcessRequest& request, ChildProcessOutcome& outcome, std::string& captured,
                  std::string& capturedErrors) {
    if (request.captureOutput) {
        outcome.output = std::move(captured);
    }
    if (request.separateErrors) {
        outcome.errorOutput = std::move(capturedErrors);
    }
}

} // namespace

ChildProcessOutcome runChildProcess(const ChildProcessRequest& request) {
    ChildProcessOutcome outcome;
    Pipe in, out, err;
    if ((request.input && !in.open()) || (request.captureOutput && !out.open()) ||
        (request.separateErrors && !err.open())) {
        outcome.message = errnoText("Cannot create a pipe", errno);
        return outcome;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (request.input) {
        posix_spawn_file_actions_adddup2(&actions, in.fd[0], 0);
    }
    if (request.captureOutput) {
        posix_spawn_file_actions_adddup2(&actions, out.fd[1], 1);
    }
    if (request.captureOutput || request.separateErrors) {
        posix_spawn_file_actions_adddup2(&actions, request.separateErrors ? err.fd[1] : out.fd[1], 2);
    }
    if (request.noUnpipedStreams) {
        nullUnpiped(&actions, request.input.has_value(), request.captureOutput, request.separateErrors);
    }
    // File actions run in the order added: closing from 3 up any earlier could take away pipe ends
    // before they are copied onto 0 to 2.
    if (request.closeOtherDescriptors) {
        posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    }
    // Takes effect before the program is executed, so a relative program path with a slash is
    // resolved from this directory.
    if (request.workingDirectory) {
        posix_spawn_file_actions_addchdir_np(&actions, request.workingDirectory->c_str());
    }
    std::vector<char*> argv = argumentVector(request.program, request.arguments);
    pid_t pid = -1;
    const int spawned = spawn(&pid, request.program, &actions, argv.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        outcome.message = errnoText(("Cannot start " + request.program).c_str(), spawned);
        return outcome;
    }
    // The parent must drop its copies of the child's ends: while it held a write end open, its
    // reads of that pipe would never meet the end.
    in.closeEnd(0);
    out.closeEnd(1);
    err.closeEnd(1);
    // A blocking write of the whole input would wait for the child, which may
    // itself wait for its full output pipe to be drained: write what fits.
    if (in.fd[1] >= 0) {
        ::fcntl(in.fd[1], F_SETFL, ::fcntl(in.fd[1], F_GETFL) | O_NONBLOCK);
    }

    // Feed the input and drain the outputs together, so that neither side
    // blocks on a full pipe. A child that exits before reading all its input
    // must not end this process with SIGPIPE: it is blocked on this thread
    // and a pending one is consumed before the mask is restored.
    sigset_t pipeSignal, previousMask;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    // Blocked only after the spawn, so the child does not inherit the changed mask.
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &previousMask);
    const std::string& input = request.input ? *request.input : std::string();
    size_t written = 0;
    // Nothing to write: closing at once lets the child see the end of its input.
    if (request.input && input.empty()) {
        in.closeEnd(1);
    }
    std::string captured, capturedErrors;
    // -1 stands for no time limit; a negative timeout counts as 0, which makes the deadline now.
    const int64_t deadline =
        request.timeoutMilliseconds ? nowMilliseconds() + std::max<int64_t>(0, *request.timeoutMilliseconds) : -1;
    bool timedOut = false;
    // Runs until each pipe is closed; with no pipes it is skipped and the timeout applies only to
    // the wait below.
    while (in.fd[1] >= 0 || out.fd[0] >= 0 || err.fd[0] >= 0) {
        pollfd fds[3];
        int n = 0;
        if (in.fd[1] >= 0) {
            fds[n++] = {in.fd[1], POLLOUT, 0};
        }
        if (out.fd[0] >= 0) {
            fds[n++] = {out.fd[0], POLLIN, 0};
        }
        if (err.fd[0] >= 0) {
            fds[n++] = {err.fd[0], POLLIN, 0};
        }
        int waitFor = -1;
        if (deadline >= 0) {
            const int64_t left = deadline - nowMilliseconds();
            if (left <= 0) {
                timedOut = true;
                break;
            }
            waitFor = int(std::min<int64_t>(left, 1 << 30));
        }
        const int ready = ::poll(fds, nfds_t(n), waitFor);
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        for (int i = 0; i < n; ++i) {
            // Hang-ups and errors also show in revents, so a broken pipe reaches the read or write
            // below and is closed there. An end closed earlier in this pass is -1 and matches no
            // entry of fds.
            if (fds[i].revents == 0) {
                continue;
            }
            if (fds[i].fd == in.fd[1]) {
                const ssize_t k = ::write(in.fd[1], input.data() + written, input.size() - written);
                if (k > 0) {
                    written += size_t(k);
                }
                if (k < 0 && errno != EINTR && errno != EAGAIN) {
                    in.closeEnd(1); // the child stopped reading
                } else if (written == input.size()) {
                    in.closeEnd(1);
                }
            } else {
                char buffer[65536];
                // One read per round; whatever is left makes the next poll return at once. A
                // result of 0 means that no write end is open any more.
                const ssize_t k = ::read(fds[i].fd, buffer, sizeof buffer);
                std::string& target = fds[i].fd == out.fd[0] ? captured : capturedErrors;
                if (k > 0) {
                    target.append(buffer, size_t(k));
                } else if (k == 0 || (errno != EINTR && errno != EAGAIN)) {
                    (fds[i].fd == out.fd[0] ? out : err).closeEnd(0);
                }
            }
        }
    }
    const timespec noWait{0, 0};
    while (sigtimedwait(&pipeSignal, nullptr, &noWait) > 0) {
    }
    pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
    in.closeEnd(1);
    out.closeEnd(0);
    err.closeEnd(0);
    if (!timedOut && deadline >= 0) {
        // The pipes closed in time; the child may still be running.
        const int64_t left = std::max<int64_t>(0, deadline - nowMilliseconds());
        // A left of 0 still makes one check, so a child that has already exited is not reported as
        // timed out.
        const WaitResult waited = waitChildProcess(pid, left);
        if (!waited.error.empty()) {
            outcome.message = waited.error;
            return outcome;
        }
        if (!waited.ended) {
            timedOut = true;
        } else {
            keepCaptured(request, outcome, captured, capturedErrors);
            outcome.exitCode = waited.exitCode;
            if (waited.exitCode != 0) {
                outcome.message = exitCodeMessage(waited.exitCode, waited.bySignal);
            }
            return outcome;
        }
    }
    if (timedOut) {
        ::kill(pid, SIGKILL);
        // Reaps the killed child so that no zombie stays behind; its status is dropped and
        // outcome.exitCode keeps its initial value.
        waitChildProcess(pid, -1);
        outcome.timedOut = true;
        outcome.message = "Timeout";
        keepCaptured(request, outcome, captured, capturedErrors);
        return outcome;
    }
    int status = 0;
    // Reached only without a time limit, so this wait may block.
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            outcome.message = errnoText("Cannot wait for the child process", errno);
            return outcome;
        }
    }
    keepCaptured(request, outcome, captured, capturedErrors);
    WaitResult waited;
    decodeStatus(status, waited);
    outcome.exitCode = waited.exitCode;
    if (waited.exitCode != 0) {
        outcome.message = exitCodeMessage(waited.exitCode, waited.bySignal);
    }
    return outcome;
}

std::string exitCodeMessage(int32_t exitCode, bool) {
    // A child ended by a signal reads as its code 128 + S alone: the text
    // is the same whatever ended the child.
    return "Unexpected exit code: " + std::to_string(exitCode);
}

SpawnResult spawnChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                              const std::optional<std::string>& workingDirectory) {
    SpawnPipes none;
    return spawnChildProcess(program, arguments, workingDirectory, none);
}

// pipes carries requests in and descriptors out. On failure its descriptor fields are not written,
// and the local Pipe objects close what was opened.
SpawnResult spawnChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                              const std::optional<std::string>& workingDirectory, SpawnPipes& pipes) {
    SpawnResult result;
    Pipe in, out, err;
    if ((pipes.openInput && !in.open()) || (pipes.captureOutput && !out.open()) ||
        (pipes.captureErrors && !err.open())) {
        result.error = errnoText("Cannot create a pipe", errno);
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (pipes.openInput) {
        posix_spawn_file_actions_adddup2(&actions, in.fd[0], 0);
    }
    if (pipes.captureOutput) {
        posix_spawn_file_actions_adddup2(&actions, out.fd[1], 1);
    }
    if (pipes.captureErrors || pipes.captureOutput) {
        posix_spawn_file_actions_adddup2(&actions, pipes.captureErrors ? err.fd[1] : out.fd[1], 2);
    }
    nullUnpiped(&actions, pipes.openInput, pipes.captureOutput, pipes.captureErrors);
    if (workingDirectory) {
        posix_spawn_file_actions_addchdir_np(&actions, workingDirectory->c_str());
    }
    std::vector<char*> argv = argumentVector(program, arguments);
    pid_t pid = -1;
    const int spawned = spawn(&pid, program, &actions, argv.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        result.error = errnoText(("Cannot start " + program).c_str(), spawned);
        return result;
    }
    result.pid = int32_t(pid);
    // Ownership of the parent's ends passes to the caller, who must close them; storing -1 keeps
    // the Pipe destructors from closing them too. A stream not asked for yields -1.
    pipes.inputWrite = std::exchange(in.fd[1], -1);
    pipes.outputRead = std::exchange(out.fd[0], -1);
    pipes.errorRead = std::exchange(err.fd[0], -1);
    return result;
}

// A negative timeout blocks until the child ends; 0 checks once. Success reaps the child, so its
// pid must not be waited on or signalled afterwards. When time runs out, ended is not set and the
// child keeps running, so the caller can wait again.
WaitResult waitChildProcess(int32_t pid, int64_t timeoutMilliseconds) {
    WaitResult result;
    const int64_t deadline = timeoutMilliseconds >= 0 ? nowMilliseconds() + timeoutMilliseconds : -1;
    int64_t pause = 1;
    while (true) {
        int status = 0;
        const pid_t done = ::waitpid(pid_t(pid), &status, deadline >= 0 ? WNOHANG : 0);
        if (done == pid_t(pid)) {
            decodeStatus(status, result);
            return result;
        }
        // An interrupted wait is no failure and goes round again. A pid that is not an unreaped
        // child of this process fails with ECHILD and ends here.
        if (done < 0 && errno != EINTR) {
            result.exitCode = -1;
            result.systemError = errno;
            result.error = errnoText("Cannot wait for the child process", errno);
            return result;
        }
        if (deadline >= 0) {
            const int64_t left = deadline - nowMilliseconds();
            if (left <= 0) {
                return result;
            }
            // Polls with a growing pause, at most 20 ms, never past the deadline.
            const int64_t sleep = std::min<int64_t>({pause, left, 20});
            pause *= 2;
            const timespec step{time_t(sleep / 1000), long(sleep % 1000) * 1000000};
            ::nanosleep(&step, nullptr);
        }
    }
}

} // namespace Norix::Platform
