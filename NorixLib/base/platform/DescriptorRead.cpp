/*
 * Gathers a descriptor's bytes in chunks of up to 64 KiB; a short read just goes on, and only a
 * zero read ends it.
 */
#include "NorixLib/base/platform/DescriptorRead.h"

#include <cerrno>
#include <unistd.h>

namespace Norix::Platform {

int readToEnd(int fd, std::string& out) {
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            out.append(buffer, size_t(n));
        } else if (n == 0) {
            return 0;
        } else if (errno != EINTR) {
            return errno;
        }
    }
}

} // namespace Norix::Platform
