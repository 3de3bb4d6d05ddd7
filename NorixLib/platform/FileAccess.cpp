/*
 * Reads whole regular files, replaces files through a temporary one, and lists the regular files
 * of a directory. A read reports either bytes or an error text, while a write reports only success
 * or failure.
 */
#include "NorixLib/platform/FileAccess.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "NorixLib/base/platform/DescriptorRead.h"

namespace Norix::Platform {

FileBytes readWholeFile(const std::string& path) {
    FileBytes result;
    // Opened without blocking, so that a FIFO is refused here instead of
    // waiting for a writer in open().
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        result.error = std::strerror(errno);
        return result;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        result.error = std::strerror(errno);
        ::close(fd);
        return result;
    }
    // Checked on the open descriptor, not the path, so the answer is about the very file that gets
    // read.
    if (!S_ISREG(info.st_mode)) {
        result.error = S_ISDIR(info.st_mode) ? "is a directory" : "not a regular file (a FIFO, socket or device)";
        ::close(fd);
        return result;
    }
    std::string bytes;
    const int readError = readToEnd(fd, bytes);
    ::close(fd);
    if (readError != 0) {
        result.error = std::strerror(readError);
        return result;
    }
    // Set only on success, so an empty file gives an empty string and a failure gives no value.
    result.bytes = std::move(bytes);
    return result;
}

bool writeFileReplacing(const std::string& path, const std::string& bytes) {
    // Beside the target, because rename works only within one file system. A leftover of the same
    // name is truncated by the open.
    const std::string temporary = path + ".tmp" + std::to_string(::getpid());
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        return false;
    }
    size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            ::close(fd);
            ::unlink(temporary.c_str());
            return false;
        }
        // write may accept only part of the data; the loop goes on from the first byte not yet
        // taken.
        written += size_t(n);
    }
    // Data is flushed to disk before the rename, so the target's name is not moved to contents
    // still waiting to be written.
    if (::fsync(fd) != 0 || ::close(fd) != 0 || ::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

std::vector<std::string> listFiles(const std::string& directory) {
    std::vector<std::string> files;
    DIR* dir = ::opendir(directory.empty() ? "." : directory.c_str());
    if (dir == nullptr) {
        return files;
    }
    // Both "logs" and "logs/" give "logs/a.txt"; an empty directory gives plain "a.txt".
    const std::string prefix = directory.empty() || directory.back() == '/' ? directory : directory + "/";
    while (const dirent* entry = ::readdir(dir)) {
        const std::string full = prefix + entry->d_name;
        struct stat info {};
        // stat follows links, so a link to a regular file is listed and a dangling one is skipped.
        if (::stat(full.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
            files.push_back(full);
        }
    }
    ::closedir(dir);
    return files;
}

} // namespace Norix::Platform
