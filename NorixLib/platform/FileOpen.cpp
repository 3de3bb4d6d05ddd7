/*
 * Opens C streams that are never directories and moves or reads them, either through the stream or
 * directly on its descriptor. The direct calls bypass the stream's buffer, so position and data
 * seen by the two ways can differ.
 */
#include "NorixLib/platform/FileOpen.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace Norix::Platform {

std::FILE* openFile(const std::string& path, const char* mode) {
    std::FILE* file = std::fopen(path.c_str(), mode);
    if (file == nullptr) return nullptr;
    struct stat info {};
    // fopen can open a directory for reading, so the type is checked afterwards.
    if (::fstat(fileno(file), &info) != 0 || S_ISDIR(info.st_mode)) {
        std::fclose(file);
        // Set after fclose, which may change errno itself.
        errno = EISDIR;
        return nullptr;
    }
    return file;
}

bool seekFile(std::FILE* file, int64_t offset, int whence) { return ::fseeko(file, off_t(offset), whence) == 0; }

int64_t tellFile(std::FILE* file) { return int64_t(::ftello(file)); }

int64_t readFileSome(std::FILE* file, void* dst, int64_t n) {
    const int descriptor = fileno(file);
    for (;;) {
        const ssize_t got = ::read(descriptor, dst, size_t(n));
        if (got >= 0) return int64_t(got);
        if (errno != EINTR) return -1;
    }
}

bool seekFileDescriptor(std::FILE* file, int64_t offset) {
    return offset >= 0 && ::lseek(fileno(file), off_t(offset), SEEK_SET) == off_t(offset);
}

} // namespace Norix::Platform
