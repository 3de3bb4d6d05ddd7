/*
 * Settles whether a file is empty by reading one byte instead of trusting its reported size.
 */
#include "Tintwork/platform/EmptyFileProbe.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace Norix::Tintwork::Platform {

bool readsAsEmpty(const std::string& path) {
    // O_NONBLOCK keeps a FIFO without a writer from hanging the open.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    char byte;
    ssize_t n;
    do {
        n = ::read(fd, &byte, 1);
    } while (n < 0 && errno == EINTR);
    ::close(fd);
    return n == 0;
}

} // namespace Norix::Tintwork::Platform
