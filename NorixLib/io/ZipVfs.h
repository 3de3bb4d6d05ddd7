#pragma once
// Zip archives: a read-only file system over an archive in a file or in
// memory, and a builder that writes a new archive. Entry names are the
// generic path text in UTF-8, compared exactly.

#include <cstddef>

#include "NorixLib/base/ArrayView.h"
#include "NorixLib/base/Export.h"
#include "NorixLib/base/Optional.h"
#include "NorixLib/io/VirtualFileSystem.h"
#include "NorixLib/thread/Mutex.h"

struct zip;

namespace Norix {

class NORIX_API ZipVfs : public Io::IVirtualFileSystem {
public:
    /// Throws Exception::fileAccess when the file is no readable archive.
    explicit ZipVfs(const Io::Path& archive);
    /// The bytes must outlive the file system unchanged.
    explicit ZipVfs(ArrayView<const std::byte> bytes);
    ~ZipVfs() override;

    static bool isZipFile(const Io::Path& archive);
    /// The default password for encrypted entries (UTF-8, as the zip tool takes it).
    void setPassword(const String& password) const;

    /// The whole entry inflated into memory; throws Exception::fileAccess.
    AutoPtr<Io::SeekableBinaryInputStream> openForReading(const Io::Path& path) const override;
    bool fileExists(const Io::Path& path) const override;
    Optional<Io::FileId> fileId(const Io::Path& path) const override;
    Optional<int64_t> fileSize(const Io::Path& path) const override;
    /// The archive file's time for an existing entry; none in memory or for a missing entry.
    Optional<Io::TimeStamp> getFileTimeStamp(const Io::Path& path, Io::TimeStampType type) const override;
    /// Entries whose names would lead outside the archive ("../", "/") are not listed.
    Stack<Io::Path> getFiles(const Io::Path& directory, Flags<Io::GetFiles> flags,
                             ArrayView<const String> extensions) const override;
    Io::FileId getVfsId() const override;

private:
    Optional<Io::Path> m_file;
    ArrayView<const std::byte> m_bytes;
    zip* m_archive = nullptr;
    mutable RecursiveMutex m_mutex;
    mutable Optional<Io::FileId> m_identity;
};

class NORIX_API ZipArchiveBuilder {
public:
    /// Creates the archive; an existing file is replaced only by finalize.
    explicit ZipArchiveBuilder(const Io::Path& archive);
    ZipArchiveBuilder(const ZipArchiveBuilder&) = delete;
    ZipArchiveBuilder& operator=(const ZipArchiveBuilder&) = delete;
    /// Without a successful finalize nothing is written.
    ~ZipArchiveBuilder();

    /// Names are relative and stay inside the archive; others throw.
    void addDirectory(const Io::Path& name);
    void addFile(const Io::Path& name, const Io::Path& file);
    /// The bytes must stay alive until finalize.
    void addFile(const Io::Path& name, ArrayView<const std::byte> bytes);
    void finalize();

private:
    zip* m_archive = nullptr;
};

/// True when the entry name stays inside an archive's root: relative, and no
/// ".." climbing above the start.
NORIX_API bool isSafeEntryName(StringView name);

} // namespace Norix
