#pragma once
// The file-system calls of the files layer, by UTF-8 path. Every call reports
// failure by its result and never throws.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "NorixLib/base/Export.h"

namespace Norix::Platform {

enum class EntryKind { Missing, File, Directory, Other, Unknown };

struct EntryInfo {
    EntryKind kind = EntryKind::Missing;
    bool isLink = false;
    int64_t size = 0;
    uint64_t device = 0;
    uint64_t inode = 0;
    /// Nanoseconds since 1970: last write, last access, creation (birth when
    /// the file system keeps it, else the last status change).
    int64_t writeNs = 0;
    int64_t accessNs = 0;
    int64_t creationNs = 0;
};

/// What the path names; links are followed unless `followLinks` is false.
/// Kind Unknown when the system failed for another reason than a missing
/// entry (permissions, I/O).
NORIX_API EntryInfo entryInfo(const std::string& path, bool followLinks = true);

struct DirectoryEntry {
    std::string name;
    /// The entry itself, a link not followed.
    bool isDirectory = false;
    bool isLink = false;
};
/// The entries of a directory without "." and "..", sorted by name; none
/// when it cannot be read.
NORIX_API std::vector<DirectoryEntry> listDirectory(const std::string& path);

NORIX_API bool makeDirectory(const std::string& path);
NORIX_API bool removeFile(const std::string& path);
NORIX_API bool removeDirectory(const std::string& path);
/// Renames, replacing an existing target; across file systems it copies and
/// removes the source.
NORIX_API bool moveEntry(const std::string& from, const std::string& to);
NORIX_API std::string currentDirectory();
NORIX_API bool changeDirectory(const std::string& path);
/// The resolved path of an existing entry.
NORIX_API std::optional<std::string> realPath(const std::string& path);
/// Shell-style matches of the pattern (wildcards in the last component only).
NORIX_API std::vector<std::string> matchWildcards(const std::string& pattern);

struct DiskSpace {
    uint64_t totalBytes = 0;
    uint64_t freeBytes = 0;
};
NORIX_API std::optional<DiskSpace> diskSpace(const std::string& path);

/// A new empty file "<random>.tmp" or a new empty directory in the folder.
NORIX_API std::optional<std::string> createUniqueFile(const std::string& folder);
NORIX_API std::optional<std::string> createUniqueDirectory(const std::string& folder);

/// The system's text for the last error.
NORIX_API std::string lastErrorText();

} // namespace Norix::Platform
