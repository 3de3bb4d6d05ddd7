/*
 * Wraps POSIX file calls for private folders and files, reporting failure through return values.
 * Folders are made for the owner alone and checked for ownership, files are written whole or
 * removed again, and reads and writes loop until the requested size is done or the system stops
 * them. No state is kept between calls.
 */
#include "Tintwork/platform/OffloadFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

namespace Norix::Tintwork::Platform {

// lstat does not follow links, so a link to a folder is refused even if its target is owned.
bool isOwnedFolder(const std::string& path) {
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid();
}

bool entryExists(const std::string& path) {
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0;
}

bool makePrivateFolder(const std::string& path) {
    if (path.empty()) {
        return false;
    }
    // Each missing component from the root down, 0700; existing ones are
    // left as they are (the last one is checked below).
    for (size_t at = path.find('/', 1);; at = path.find('/', at + 1)) {
        // For "/a/b" this makes "/a", then "/a/b"; at the end, npos makes substr return the whole
        // path.
        const std::string part = path.substr(0, at);
        if (!part.empty() && ::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            return false;
        }
        if (at == std::string::npos) {
            break;
        }
    }
    // EEXIST also covers a file, a link or another user's folder, so the final component is
    // checked here.
    return isOwnedFolder(path);
}

bool writeNewFile(const std::string& path, const uint8_t* data, int64_t size) {
    ::unlink(path.c_str());
    // The old entry was unlinked above; O_EXCL makes the open fail if another has appeared since.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    int64_t written = 0;
    while (written < size) {
        // Each call moves at most 1 GiB, so 3 GiB takes at least three rounds.
        const ssize_t n = ::write(fd, data + written, size_t(std::min<int64_t>(size - written, int64_t(1) << 30)));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        written += n;
    }
    // close can report a write error that earlier calls did not.
    const bool closed = ::close(fd) == 0;
    if (written != size || !closed) {
        ::unlink(path.c_str());
        return false;
    }
    return true;
}

int64_t readFile(const std::string& path, uint8_t* data, int64_t size) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    int64_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, data + done, size_t(std::min<int64_t>(size - done, int64_t(1) << 30)));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        done += n;
    }
    ::close(fd);
    // May be less than size, after an early end of file or a read error; -1 means only that the
    // open failed.
    return done;
}

bool removeEntry(const std::string& path) { return ::unlink(path.c_str()) == 0; }

bool removeFolder(const std::string& path) { return ::rmdir(path.c_str()) == 0; }

std::vector<std::string> listFolder(const std::string& path) {
    std::vector<std::string> names;
    DIR* folder = ::opendir(path.c_str());
    if (folder == nullptr) {
        return names;
    }
    while (const dirent* entry = ::readdir(folder)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") {
            names.push_back(name);
        }
    }
    ::closedir(folder);
    return names;
}

bool processIsRunning(uint32_t pid) {
    char path[32];
    std::snprintf(path, sizeof path, "/proc/%u", pid);
    struct stat info;
    // An exited process still counts until its parent has collected it, as its /proc entry
    // remains.
    return pid != 0 && ::stat(path, &info) == 0;
}

} // namespace Norix::Tintwork::Platform
