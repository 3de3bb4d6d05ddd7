#include "NorixLib/base/platform/ChildProcess.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace Norix::Platform {

namespace {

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

} // namespace

ChildProcessOutcome runChildProcess(const ChildProcessRequest& request) {
    ChildProcessOutcome outcome;
    Pipe in, out, err;
    if ((request.input && !in.open()) || (request.captureOutput && !out.open()) ||
        (request.captureOutput && request.separateErrors && !err.open())) {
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
        posix_spawn_file_actions_adddup2(&actions, request.separateErrors ? err.fd[1] : out.fd[1], 2);
    }
    if (request.closeOtherDescriptors) {
        posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(request.program.c_str()));
    for (const std::string& argument : request.arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, request.program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        outcome.message = errnoText(("Cannot start " + request.program).c_str(), spawned);
        return outcome;
    }
    in.closeEnd(0);
    out.closeEnd(1);
    err.closeEnd(1);

    // Feed the input and drain the outputs together, so that neither side
    // blocks on a full pipe. A child that exits before reading all its input
    // must not end this process with SIGPIPE: it is blocked on this thread
    // and a pending one is consumed before the mask is restored.
    sigset_t pipeSignal, previousMask;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &previousMask);
    const std::string& input = request.input ? *request.input : std::string();
    size_t written = 0;
    if (request.input && input.empty()) {
        in.closeEnd(1);
    }
    std::string captured, capturedErrors;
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
        if (::poll(fds, nfds_t(n), -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        for (int i = 0; i < n; ++i) {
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
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            outcome.message = errnoText("Cannot wait for the child process", errno);
            return outcome;
        }
    }
    if (request.captureOutput) {
        outcome.output = std::move(captured);
        if (request.separateErrors) {
            outcome.errorOutput = std::move(capturedErrors);
        }
    }
    if (WIFEXITED(status)) {
        outcome.exitCode = WEXITSTATUS(status);
        if (*outcome.exitCode != 0) {
            outcome.message = "Unexpected exit code: " + std::to_string(*outcome.exitCode);
        }
    } else if (WIFSIGNALED(status)) {
        outcome.message = "Ended by signal " + std::to_string(WTERMSIG(status));
    }
    return outcome;
}

} // namespace Norix::Platform
