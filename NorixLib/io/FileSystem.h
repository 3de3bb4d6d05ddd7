#pragma once
// File-system functions: existence, sizes, identities and times, listing,
// creating, copying, moving, removing, unique names, pruning. They report
// failure by false, an empty optional or an empty list, and do not throw
// (forwardStreamToFile aside). Names are case-sensitive here.

#include <compare>
#include <cstdint>

#include "NorixLib/base/Array.h"
#include "NorixLib/base/ArrayView.h"
#include "NorixLib/base/Export.h"
#include "NorixLib/base/Flags.h"
#include "NorixLib/base/Function.h"
#include "NorixLib/base/Object.h"
#include "NorixLib/base/Optional.h"
#include "NorixLib/base/SharedPtr.h"
#include "NorixLib/base/Stack.h"
#include "NorixLib/io/BinaryStream.h"
#include "NorixLib/io/Path.h"
#include "NorixLib/string/String.h"

namespace Norix::Io {

/// A file time: 100-nanosecond intervals since 1601-01-01 UTC.
struct TimeStamp {
    uint64_t value = 0;
    bool operator==(const TimeStamp&) const noexcept = default;
    std::strong_ordering operator<=>(const TimeStamp& other) const noexcept { return value <=> other.value; }
};

enum class TimeStampType : int32_t { LastWrite = 0, LastAccess = 1, Creation = 2 };

struct NORIX_API FileId {
    uint64_t scope = 0;
    uint64_t index = 0;

    /// The device and the file's number on it.
    static FileId createSystemId(uint64_t scope, uint64_t index) { return FileId{scope, index}; }
    static FileId createPseudoId(uint64_t value, const Optional<FileId>& parent = NONE);
    uint64_t getHash() const noexcept;
    bool operator==(const FileId&) const noexcept = default;
};

struct DiskInfo {
    uint64_t totalBytes = 0;
    uint64_t freeBytes = 0;
};

enum class FileFilterFormat : int32_t { DisplayAndPattern = 0, DisplayOnly = 1 };

struct NORIX_API FileFilter {
    String description = String(u"All files");
    Array<String> extensions;

    static const FileFilter ANY;
    static const FileFilter IRRIN_SETTINGS_FILE;
    static const FileFilter LUT_FILES;
    static String getWildcardString(ArrayView<const FileFilter> filters, FileFilterFormat format);
};

enum class GetFiles : uint32_t { Recursive = 1, PatternsAsGiven = 2 };
enum class CopyFile : uint32_t { Overwrite = 1 };
enum class PruneDirectory : uint32_t { OldestFirst = 1, KeepLast = 2 };
NORIX_DECLARE_FLAGS_OPERATORS(GetFiles)
NORIX_DECLARE_FLAGS_OPERATORS(PruneDirectory)

struct PruneSubset {
    Array<String> extensions;
    Array<String> keep;
};

class NORIX_API FileSystemObserver : public Polymorphic {
public:
    virtual void onDirectoryCreated(const Path& directory) = 0;
};

NORIX_API bool fileExists(const Path& path);
/// True only for a directory that can be examined; errors answer false.
NORIX_API bool dirExists(const Path& path);
NORIX_API bool pathExists(const Path& path);
/// A symbolic link. An entry missing answers false; one whose attributes
/// cannot be read for another reason answers true, as dirExists does.
NORIX_API bool isLink(const Path& path);
NORIX_API Optional<int64_t> fileSize(const Path& path);
NORIX_API bool fileIsEmptyOrNonExistent(const Path& path);
NORIX_API Optional<FileId> fileId(const Path& path);
NORIX_API Optional<TimeStamp> getFileTimeStamp(const Path& path, TimeStampType type);
NORIX_API Optional<DiskInfo> getDiskInfo(const Path& path);

/// Files of a directory, sorted by name per directory; sub-directories follow
/// their parent, last found first. Directory links are not walked into.
NORIX_API Stack<Path> getFiles(const Path& directory, Flags<GetFiles> flags = {},
                               ArrayView<const String> extensions = {});
NORIX_API Stack<Path> getDirs(const Path& directory, Flags<GetFiles> flags = {});
NORIX_API Stack<Path> resolvePathWildcards(const String& pattern);
/// The path, or "stem (n).ext" for the first n whose file does not exist.
NORIX_API Path getUniqueFileName(const Path& path);

NORIX_API bool createDirs(const Path& path);
NORIX_API bool removeFile(const Path& path);
NORIX_API bool removeDir(const Path& path);
/// Removes the tree; a link inside is removed itself, never followed.
NORIX_API bool removeDirRecursive(const Path& directory);
NORIX_API bool copyFile(const Path& from, const Path& to, Flags<CopyFile> flags = {});
NORIX_API bool moveFile(const Path& from, const Path& to, Flags<CopyFile> flags = {});
/// Copies the rest of the stream into a new file; on failure the partial file
/// is removed and the exception passes on.
NORIX_API int64_t forwardStreamToFile(BinaryInputStream& in, const Path& path);
NORIX_API int64_t forwardStreamToFile(BinaryInputStream& in, const Path& path, const Function<void(int64_t)>& progress);
/// Deletes files until the rest fit under the limit; returns the deleted ones.
NORIX_API Stack<Path> pruneDirectory(const Path& directory, uint64_t maxTotalBytes, const PruneSubset& subset,
                                     Flags<PruneDirectory> flags = {});
NORIX_API bool setWorkingDirectory(const Path& path);

namespace Detail {
/// Throws Exception::fileAccess, with the reason, when the path names a
/// FIFO, socket or device: opening one would block or never end.
NORIX_API void refuseSpecialFile(const Path& path);
} // namespace Detail

NORIX_API void registerFileSystemObserver(WeakPtr<FileSystemObserver> observer);

} // namespace Norix::Io
