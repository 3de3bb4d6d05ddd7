#pragma once
// The operating-system calls of the out-of-core level files: private
// folders (made 0700; a folder that is a symbolic link or belongs to another
// user is refused), level files created afresh without following links,
// reading them back, listing and removing, and whether a process id is
// still running. Paths are UTF-8. Nothing here throws.

#include <cstdint>
#include <string>
#include <vector>

namespace Norix::Tintwork::Platform {

/// Creates the folder and its missing parents, each new one 0700; true when
/// the folder then is a real directory owned by this user.
bool makePrivateFolder(const std::string& path);
/// A directory, not a symbolic link, owned by this user.
bool isOwnedFolder(const std::string& path);
/// Any entry (a dangling link too) of that name exists.
bool entryExists(const std::string& path);
/// Removes an existing entry of that name, creates the file with
/// O_CREAT|O_EXCL|O_NOFOLLOW (0600) and writes every byte. On failure the
/// new file is removed and false returned.
bool writeNewFile(const std::string& path, const uint8_t* data, int64_t size);
/// Reads up to `size` bytes without following a link: the count read, or
/// -1 when the file cannot be opened.
int64_t readFile(const std::string& path, uint8_t* data, int64_t size);
/// Removes a file or link (never what a link points at).
bool removeEntry(const std::string& path);
/// Removes an empty directory.
bool removeFolder(const std::string& path);
/// The names in a folder (without "." and ".."); empty when unreadable.
std::vector<std::string> listFolder(const std::string& path);
/// The process has an entry in /proc.
bool processIsRunning(uint32_t pid);

} // namespace Norix::Tintwork::Platform
