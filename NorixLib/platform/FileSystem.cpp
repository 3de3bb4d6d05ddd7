/*
 * Wraps the system's file calls so that failure comes back as false, an empty result or a kind,
 * never as an error code. Queries translate the system's structures into the plain types of the
 * header. Moving tries a rename first and copies only when source and target lie on different file
 * systems. Where the cause matters, errno has to be read right after the failed call.
 */
#include "NorixLib/platform/FileSystem.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <glob.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "NorixLib/platform/FileOpen.h"

namespace Norix::Platform {

namespace {
int64_t nanos(const struct statx_timestamp& t) { return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec; }

bool copyThenRemove(const std::string& from, const std::string& to) {
    std::FILE* in = openFile(from, "rb");
    if (in == nullptr) return false;
    // The copy grows under a temporary name in the target's folder, so the target appears by a
    // rename only once the copy is complete.
    std::string temporary = to + ".moving~";
    std::FILE* out = std::fopen(temporary.c_str(), "wb");
    bool ok = out != nullptr;
    char buffer[65536];
    while (ok) {
        size_t n = std::fread(buffer, 1, sizeof buffer, in);
        if (n == 0) {
            // A count of zero means either the end or a read error; only ferror tells them apart.
            ok = std::ferror(in) == 0;
            break;
        }
        ok = std::fwrite(buffer, 1, n, out) == n;
    }
    std::fclose(in);
    // fclose writes out the last buffered bytes, so a full disk may show up only here.
    if (out != nullptr && std::fclose(out) != 0) ok = false;
    if (ok) ok = std::rename(temporary.c_str(), to.c_str()) == 0;
    if (!ok) {
        ::unlink(temporary.c_str());
        return false;
    }
    // The source goes last. If it cannot be removed the result is false, although the target is
    // already in place.
    return ::unlink(from.c_str()) == 0;
}
} // namespace

EntryInfo entryInfo(const std::string& path, bool followLinks) {
    EntryInfo info;
    if (path.empty()) return info;
    struct statx sx {};
    int flags = followLinks ? 0 : AT_SYMLINK_NOFOLLOW;
    if (::statx(AT_FDCWD, path.c_str(), flags, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) {
        // These three errors mean that no such entry exists. A dangling link that is followed also
        // ends here, as Missing and with isLink false.
        info.kind = (errno == ENOENT || errno == ENOTDIR || errno == ENAMETOOLONG) ? EntryKind::Missing : EntryKind::Unknown;
        return info;
    }
    mode_t mode = sx.stx_mode;
    // With links not followed, a link is neither directory nor regular file and gets kind Other.
    info.kind = S_ISDIR(mode) ? EntryKind::Directory : S_ISREG(mode) ? EntryKind::File : EntryKind::Other;
    if (followLinks) {
        // The first call described the link's target, so a second look at the path itself is
        // needed to learn whether it is a link.
        struct stat own {};
        info.isLink = ::lstat(path.c_str(), &own) == 0 && S_ISLNK(own.st_mode);
    } else {
        info.isLink = S_ISLNK(mode);
    }
    info.size = int64_t(sx.stx_size);
    // Major number in the upper 32 bits, minor in the lower: 8 and 1 give 0x800000001.
    info.device = (uint64_t(sx.stx_dev_major) << 32) | sx.stx_dev_minor;
    info.inode = sx.stx_ino;
    info.writeNs = nanos(sx.stx_mtime);
    info.accessNs = nanos(sx.stx_atime);
    // The mask tells whether the file system supplied a birth time; without that bit the field
    // holds nothing usable.
    info.creationNs = (sx.stx_mask & STATX_BTIME) ? nanos(sx.stx_btime) : nanos(sx.stx_ctime);
    return info;
}

std::vector<DirectoryEntry> listDirectory(const std::string& path) {
    std::vector<DirectoryEntry> entries;
    DIR* dir = ::opendir(path.empty() ? "." : path.c_str());
    if (dir == nullptr) return entries;
    while (struct dirent* entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
        DirectoryEntry item{entry->d_name, false, false};
        unsigned char type = entry->d_type;
        // Some file systems leave the type out of the entry, so it is looked up. Anything but a
        // directory or link may pass as DT_REG, since only those two are reported.
        if (type == DT_UNKNOWN) {
            struct stat info {};
            if (::fstatat(::dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0)
                type = S_ISDIR(info.st_mode) ? DT_DIR : S_ISLNK(info.st_mode) ? DT_LNK : DT_REG;
        }
        item.isDirectory = type == DT_DIR;
        item.isLink = type == DT_LNK;
        if (item.isLink) {
            // A link to a directory lists as a directory; walkers check isLink.
            struct stat target {};
            item.isDirectory = ::fstatat(::dirfd(dir), entry->d_name, &target, 0) == 0 && S_ISDIR(target.st_mode);
        }
        entries.push_back(std::move(item));
    }
    ::closedir(dir);
    // readdir gives no useful order; sorting compares the names byte by byte.
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    return entries;
}

bool makeDirectory(const std::string& path) { return ::mkdir(path.c_str(), 0777) == 0; }
bool removeFile(const std::string& path) { return ::unlink(path.c_str()) == 0; }
bool removeDirectory(const std::string& path) { return ::rmdir(path.c_str()) == 0; }

bool moveEntry(const std::string& from, const std::string& to) {
    if (std::rename(from.c_str(), to.c_str()) == 0) return true;
    // Only EXDEV leads to the copy; any other rename error is final.
    return errno == EXDEV && copyThenRemove(from, to);
}

std::string currentDirectory() {
    // With a null buffer getcwd allocates one of the needed size, which has to be freed here.
    char* text = ::getcwd(nullptr, 0);
    if (text == nullptr) return std::string();
    std::string result(text);
    std::free(text);
    return result;
}

bool changeDirectory(const std::string& path) { return ::chdir(path.c_str()) == 0; }

std::optional<std::string> realPath(const std::string& path) {
    char* text = ::realpath(path.c_str(), nullptr);
    if (text == nullptr) return std::nullopt;
    std::string result(text);
    std::free(text);
    return result;
}

std::vector<std::string> matchWildcards(const std::string& pattern) {
    std::vector<std::string> matches;
    glob_t found{};
    // No match is also a nonzero result and gives an empty list.
    if (::glob(pattern.c_str(), 0, nullptr, &found) == 0) {
        for (size_t i = 0; i < found.gl_pathc; ++i) matches.emplace_back(found.gl_pathv[i]);
    }
    ::globfree(&found);
    return matches;
}

std::optional<DiskSpace> diskSpace(const std::string& path) {
    struct statvfs info {};
    if (::statvfs(path.c_str(), &info) != 0) return std::nullopt;
    // Both counts are in units of f_frsize: 1000 blocks of 4096 give 4096000 bytes. f_bavail
    // leaves out blocks reserved for privileged users.
    return DiskSpace{uint64_t(info.f_blocks) * info.f_frsize, uint64_t(info.f_bavail) * info.f_frsize};
}

std::optional<std::string> createUniqueFile(const std::string& folder) {
    std::string pattern = folder + "/XXXXXX.tmp";
    // The 4 is the length of ".tmp", which stays. The X characters are replaced in place, so the
    // pattern becomes the name of the created file.
    int fd = ::mkstemps(pattern.data(), 4);
    if (fd < 0) return std::nullopt;
    ::close(fd);
    return pattern;
}

std::optional<std::string> createUniqueDirectory(const std::string& folder) {
    std::string pattern = folder + "/XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) return std::nullopt;
    return pattern;
}

std::string lastErrorText() { return std::strerror(errno); }

} // namespace Norix::Platform
