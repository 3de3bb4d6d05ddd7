#pragma once
// Zip archives: a read-only file system over an archive in a file or in
// memory, and a builder that writes a new archive. Entry names are the
// generic path text in UTF-8, compared exactly.
//
// Hostile archives: entries are inflated as they are read, never whole into
// memory; names that leave the archive's root (Io::isSafeEntryName),
// central entries that point at a local entry an earlier one already uses
// and entries whose stored bytes run over the next local entry are left out
// of listings and refused by name, so a thousand names for one bomb cost
// its bytes once.

#include <cstddef>
#include <memory>
#include <vector>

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
    /// The bytes must outlive the file system and every stream opened from it, unchanged.
    explicit ZipVfs(ArrayView<const std::byte> bytes);
    ~ZipVfs() override;

    static bool isZipFile(const Io::Path& archive);
    /// The default password for encrypted entries (UTF-8, as the zip tool takes it).
    void setPassword(const String& password) const;

    /// A seekable stream that inflates the entry as it is read (it keeps the
    /// archive open, so it may outlive this object); throws
    /// Exception::fileAccess for a missing or refused entry, one it cannot
    /// decode, and one whose declared size is out of proportion to its stored
    /// bytes. Reading fails the same way when the data ends before or runs
    /// past the declared size.
    AutoPtr<Io::SeekableBinaryInputStream> openForReading(const Io::Path& path) const override;
    bool fileExists(const Io::Path& path) const override;
    Optional<Io::FileId> fileId(const Io::Path& path) const override;
    Optional<int64_t> fileSize(const Io::Path& path) const override;
    /// The archive file's time for an existing entry; none in memory or for a missing entry.
    Optional<Io::TimeStamp> getFileTimeStamp(const Io::Path& path, Io::TimeStampType type) const override;
    /// Refused entries (see above) are not listed.
    Stack<Io::Path> getFiles(const Io::Path& directory, Flags<Io::GetFiles> flags,
                             ArrayView<const String> extensions) const override;
    Io::FileId getVfsId() const override;

    struct Archive;

private:
    /// The index of the entry of that name; none when missing or refused.
    Optional<uint64_t> locate(const Io::Path& path) const;
    void markRefusedEntries();

    Optional<Io::Path> m_file;
    ArrayView<const std::byte> m_bytes;
    /// The open archive and the lock of every libzip call on it, shared with the streams.
    std::shared_ptr<Archive> m_archive;
    /// Per entry index: left out of listings and refused by name.
    std::vector<bool> m_refused;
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

} // namespace Norix
