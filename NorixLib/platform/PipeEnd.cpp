/*
 * Moves bytes through an owned pipe descriptor and closes it exactly once, with -1 marking an end
 * that owns nothing. Reads return what is available and record the end of data, while writes loop
 * until the whole block is out. Failures are reported through errno.
 */
#include "NorixLib/platform/PipeEnd.h"

#include <cerrno>
#include <csignal>
#include <ctime>
#include <pthread.h>
#include <unistd.h>

namespace Norix {

PipeEnd& PipeEnd::operator=(PipeEnd&& other) noexcept {
    if (this != &other) {
        // The descriptor held so far is closed first, or overwriting it would leak it.
        close();
        m_fd = std::exchange(other.m_fd, -1);
        m_endOfData = std::exchange(other.m_endOfData, false);
    }
    return *this;
}

void PipeEnd::close() noexcept {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

// n must be positive: a read of zero bytes also returns 0 and would be taken for the end of the
// data.
int64_t PipeEnd::readSome(void* dst, int64_t n) {
    for (;;) {
        const ssize_t got = ::read(m_fd, dst, size_t(n));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got == 0) {
            m_endOfData = true;
        }
        return int64_t(got);
    }
}

bool PipeEnd::writeAll(const void* data, int64_t n) {
    // SIGPIPE is held back on this thread, and one it raised is taken before
    // the mask returns, so a reader that is gone is only an EPIPE.
    sigset_t pipeSignal, previous;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
    const char* bytes = static_cast<const char*>(data);
    bool ok = true;
    int error = 0;
    while (n > 0) {
        const ssize_t written = ::write(m_fd, bytes, size_t(n));
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            ok = false;
            error = errno;
            break;
        }
        // A pipe may accept only part of the block; the loop goes on with the rest.
        bytes += written;
        n -= written;
    }
    if (!ok && error == EPIPE) {
        const timespec none{0, 0};
        sigtimedwait(&pipeSignal, nullptr, &none);
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    // Set last, since restoring the signal state may change errno.
    errno = error;
    return ok;
}

} // namespace Norix
