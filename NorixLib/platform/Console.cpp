/*
 * Reads the terminal width, writes colour escapes and lets a process react to SIGINT, SIGQUIT and
 * SIGHUP on an ordinary thread. setConsoleControlHandler stores the handler under the mutex,
 * creates the pipe and its thread on first use, and changes the signal dispositions after that.
 * Pipe and thread stay once started, so later calls just swap the handler or the dispositions.
 */
#include "NorixLib/platform/Console.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <sys/ioctl.h>
#include <thread>
#include <unistd.h>

#include "NorixLib/base/StopException.h"

namespace Norix {

namespace {

const int kSignals[] = {SIGINT, SIGQUIT, SIGHUP};

// The signal handler only writes the signal number into a pipe; a thread of
// the library reads it and calls the stored handler there.
struct ControlState {
    std::mutex mutex;
    Function<void(ConsoleSignal)> handler;
    std::atomic<bool> installed{false};
    int pipe[2] = {-1, -1};
    bool threadStarted = false;
};

// The state is not freed because the detached dispatch thread may still use it while static
// objects are destroyed at exit.
ControlState& controlState() {
    static ControlState* state = new ControlState; // lives to the end of the process
    return *state;
}

// The signal handler reads this atomic because it must not lock the mutex that guards
// ControlState; -1 until the pipe exists.
std::atomic<int> g_signalPipe{-1};

void onSignal(int number) {
    // The interrupted code may be about to read errno, which write can change.
    const int saved = errno;
    const int fd = g_signalPipe.load(std::memory_order_relaxed);
    if (fd >= 0) {
        const unsigned char byte = static_cast<unsigned char>(number);
        [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
    }
    errno = saved;
}

void dispatch(int readEnd) {
    ControlState& state = controlState();
    for (;;) {
        unsigned char number = 0;
        const ssize_t n = ::read(readEnd, &number, 1);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return;
        }
        Function<void(ConsoleSignal)> handler;
        {
            // The handler is copied here and runs outside the lock, so it may call
            // setConsoleControlHandler itself without a deadlock.
            std::lock_guard<std::mutex> lock(state.mutex);
            handler = state.handler;
        }
        if (handler) {
            handler(number == SIGINT ? ConsoleSignal::Interrupt : ConsoleSignal::Quit);
        }
    }
}

// The caller holds state.mutex, which keeps two threads from creating two pipes.
bool startDispatcher(ControlState& state) {
    if (state.threadStarted) {
        return true;
    }
    if (::pipe2(state.pipe, O_CLOEXEC) != 0) {
        return false;
    }
    ::fcntl(state.pipe[1], F_SETFL, O_NONBLOCK); // a full pipe drops signals, never blocks the handler
    g_signalPipe.store(state.pipe[1]);
    std::thread(dispatch, state.pipe[0]).detach();
    state.threadStarted = true;
    return true;
}

void setDisposition(void (*action)(int)) {
    for (const int number : kSignals) {
        struct sigaction request{};
        request.sa_handler = action;
        sigemptyset(&request.sa_mask);
        request.sa_flags = SA_RESTART;
        ::sigaction(number, &request, nullptr);
    }
}

int colorCode(ConsoleColor color) {
    switch (color) {
    case ConsoleColor::Default: return 0;
    case ConsoleColor::Green: return 1;
    case ConsoleColor::Yellow: return 2;
    case ConsoleColor::Red: return 3;
    }
    // Reached for a value outside the enum, which would otherwise index past kEscapes.
    Detail::throwStopException(__FILE__, __LINE__);
}

} // namespace

Optional<int> getConsoleLineWidth() {
    winsize size{};
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) {
        return NONE;
    }
    return int(size.ws_col);
}

const char* consoleColorEscape(ConsoleColor color) {
    static const char* const kEscapes[] = {"\033[0;0m", "\033[0;32m", "\033[0;33m", "\033[0;31m"};
    return kEscapes[colorCode(color)];
}

void setConsoleColor(ConsoleColor color) {
    // A terminal takes the escape; a file or pipe gets it as it stands.
    std::fputs(consoleColorEscape(color), stdout);
    std::fflush(stdout);
}

void setConsoleControlHandler(Function<void(ConsoleSignal)> handler) {
    ControlState& state = controlState();
    std::lock_guard<std::mutex> lock(state.mutex);
    // Tested before the move, after which the parameter no longer tells whether a handler was
    // given.
    const bool empty = !handler;
    state.handler = std::move(handler);
    if (empty) {
        // SIG_DFL is set only if onSignal was installed here, so an empty handler leaves
        // dispositions set elsewhere alone.
        if (state.installed.exchange(false)) {
            setDisposition(SIG_DFL);
        }
        return;
    }
    if (!state.installed.load() && startDispatcher(state)) {
        setDisposition(onSignal);
        state.installed.store(true);
    }
}

} // namespace Norix
