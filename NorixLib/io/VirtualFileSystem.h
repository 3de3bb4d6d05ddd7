#pragma once
// Read-only file systems: the interface, the operating system's, one rooted
// in a folder, and an ordered combination of others; whole-file helpers.

#include <cstddef>

#include "NorixLib/base/Array.h"
#include "NorixLib/base/AutoPtr.h"
#include "NorixLib/base/Expected.h"
#include "NorixLib/base/Export.h"
#include "NorixLib/base/SharedPtr.h"
#include "NorixLib/io/FileSystem.h"
#include "NorixLib/io/TextStream.h"

namespace Norix::Io {

class NORIX_API IVirtualFileSystem : public Polymorphic {
public:
    IVirtualFileSystem() = default;
    IVirtualFileSystem(const IVirtualFileSystem&) = delete;
    IVirtualFileSystem& operator=(const IVirtualFileSystem&) = delete;

    /// Throws when the file cannot be opened.
    virtual AutoPtr<SeekableBinaryInputStream> openForReading(const Path& path) const = 0;
    virtual bool fileExists(const Path& path) const = 0;
    virtual Optional<FileId> fileId(const Path& path) const = 0;
    virtual Optional<int64_t> fileSize(const Path& path) const = 0;
    virtual Optional<TimeStamp> getFileTimeStamp(const Path& path, TimeStampType type) const = 0;
    virtual Stack<Path> getFiles(const Path& directory, Flags<GetFiles> flags,
                                 ArrayView<const String> extensions) const = 0;
    /// The identity of the file system itself.
    virtual FileId getVfsId() const = 0;
};

/// The identity shared by all file systems of the dynamic type of `vfs`.
NORIX_API FileId typeVfsId(const IVirtualFileSystem& vfs, const Optional<FileId>& parent = NONE);

/// The identity of an archive file system (zip, pack) over a file or over
/// bytes in memory: the type's identity below the file's system identity, or
/// below the hash of every byte. `cache` keeps the part below the type (an
/// archive file without a system identity is asked again next time); the
/// caller holds the lock that guards it.
NORIX_API FileId archiveVfsId(const IVirtualFileSystem& vfs, const Optional<Path>& file,
                              ArrayView<const std::byte> bytes, Optional<FileId>& cache);

/// The selection of an archive file system's getFiles: with Recursive every
/// entry below the directory (all of them for an empty directory), without
/// it the entries whose parent is the directory; then, when extensions are
/// given, only those whose lower-cased extension equals one lower-cased.
class NORIX_API ArchiveListing {
public:
    ArchiveListing(const Path& directory, Flags<GetFiles> flags, ArrayView<const String> extensions);
    bool takes(const Path& entry) const;

private:
    String m_directory;
    String m_prefix;
    bool m_recursive;
    Stack<String> m_extensions;
};

/// The one rule for entry names of archives (zip, pack): true when the name
/// stays inside the archive's root. Refused: empty names, absolute ones
/// ("/x", "\\x"), a drive letter ("C:x"), any ".." component (with "/" or
/// "\\" as separator) and NUL code units. An archive opens with such
/// entries, but they are not listed and cannot be opened by name.
NORIX_API bool isSafeEntryName(StringView name);

class NORIX_API DirectoryVfs : public IVirtualFileSystem {
public:
    explicit DirectoryVfs(const Path& root) : m_root(root) {}

    AutoPtr<SeekableBinaryInputStream> openForReading(const Path& path) const override;
    bool fileExists(const Path& path) const override;
    Optional<FileId> fileId(const Path& path) const override;
    Optional<int64_t> fileSize(const Path& path) const override;
    Optional<TimeStamp> getFileTimeStamp(const Path& path, TimeStampType type) const override;
    Stack<Path> getFiles(const Path& directory, Flags<GetFiles> flags, ArrayView<const String> extensions) const override;
    FileId getVfsId() const override;

    /// root / path, or none when the path is absolute or climbs out of the root.
    Optional<Path> inside(const Path& path) const;

private:
    Path m_root;
};

class NORIX_API CombinedVfs : public IVirtualFileSystem {
public:
    void addFileSystem(SharedPtr<IVirtualFileSystem> member);

    AutoPtr<SeekableBinaryInputStream> openForReading(const Path& path) const override;
    bool fileExists(const Path& path) const override;
    Optional<FileId> fileId(const Path& path) const override;
    Optional<int64_t> fileSize(const Path& path) const override;
    Optional<TimeStamp> getFileTimeStamp(const Path& path, TimeStampType type) const override;
    Stack<Path> getFiles(const Path& directory, Flags<GetFiles> flags, ArrayView<const String> extensions) const override;
    FileId getVfsId() const override;

private:
    Stack<SharedPtr<IVirtualFileSystem>> m_members;
};

NORIX_API SharedPtr<IVirtualFileSystem> getSystemVfs();
NORIX_API void setSystemVfs(SharedPtr<IVirtualFileSystem> vfs);

NORIX_API Expected<Array<std::byte>, String> readBinaryFile(const Path& path);
NORIX_API Expected<String, String> readTextFile(const Path& path, TextEncoding encoding = TextEncoding::Detect,
                                               Flags<TextInputStream::Open> flags = {});
NORIX_API void writeBinaryFile(const Path& path, ArrayView<const std::byte> bytes);
NORIX_API void writeTextFile(const Path& path, const String& text, TextEncoding encoding = TextEncoding::Utf8,
                             Flags<TextOutputStream::Open> flags = TextOutputStream::Open::Truncate);
NORIX_API Expected<Path, String> createRandomNamedDirectory(const Path& folder);
NORIX_API Expected<Path, String> createRandomNamedFile(const Path& folder, const String& extension);

} // namespace Norix::Io

namespace Norix {

/// The operating system's files, by the paths as given.
class NORIX_API SystemVfs : public Io::IVirtualFileSystem {
public:
    AutoPtr<Io::SeekableBinaryInputStream> openForReading(const Io::Path& path) const override;
    bool fileExists(const Io::Path& path) const override;
    Optional<Io::FileId> fileId(const Io::Path& path) const override;
    Optional<int64_t> fileSize(const Io::Path& path) const override;
    Optional<Io::TimeStamp> getFileTimeStamp(const Io::Path& path, Io::TimeStampType type) const override;
    Stack<Io::Path> getFiles(const Io::Path& directory, Flags<Io::GetFiles> flags,
                             ArrayView<const String> extensions) const override;
    Io::FileId getVfsId() const override;
};

} // namespace Norix
