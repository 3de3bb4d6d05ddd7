#pragma once
// Pack files: many files in one, with a deflated directory at the end; the
// directory and every stored byte are scrambled. Read-only.
//
// Layout (little-endian): guard u32, seed u32, data area, directory (D
// bytes), D as i64. Directory records: UTF-8 name, zero, stored size i64,
// size i64, deflated flag u8. The scrambling is obfuscation, not protection:
// anyone with this code reads a pack.
//
// Hostile packs: a directory that inflates past a small multiple of the
// pack's size is refused while it is inflated; records whose names leave the
// pack's root (Io::isSafeEntryName) are neither listed nor opened; deflated
// files are inflated as they are read (Io::ArchiveEntryInputStream), never
// whole into memory.

#include <cstddef>
#include <cstdint>
#include <map>

#include "NorixLib/base/ArrayView.h"
#include "NorixLib/base/Export.h"
#include "NorixLib/io/VirtualFileSystem.h"
#include "NorixLib/thread/Mutex.h"

namespace Norix {

/// The first word of every pack file.
inline constexpr uint32_t kPackFileGuard = 0x4B50584Eu;

/// XORs the keystream of `seed` from stream position `position` into the
/// bytes (scrambling and unscrambling are the same step). Any position is
/// reached in constant time.
NORIX_API void applyPackKeystream(uint32_t seed, int64_t position, unsigned char* bytes, int64_t count) noexcept;

/// A seekable stream over one section of a pack, unscrambling as it reads.
class NORIX_API PackFileInputStream : public Io::SeekableBinaryInputStream {
public:
    /// `keystreamStart` is the keystream position of the section's first byte.
    PackFileInputStream(AutoPtr<Io::SeekableBinaryInputStream>&& source, int64_t offset, int64_t length, uint32_t seed,
                        int64_t keystreamStart);

    int64_t readImpl(void* dst, int64_t n) override;
    bool eofImpl() const override { return m_end; }
    int64_t tellg() const override { return m_position; }
    void seekgImpl(int64_t offset, Io::SeekOrigin origin) override;

private:
    AutoPtr<Io::SeekableBinaryInputStream> m_source;
    int64_t m_offset;
    int64_t m_length;
    int64_t m_position = 0;
    bool m_end = false;
    uint32_t m_seed;
    int64_t m_keystreamStart;
};

class NORIX_API PackFileVfs : public Io::IVirtualFileSystem {
public:
    /// Loads header and directory; throws on a damaged or foreign file.
    explicit PackFileVfs(const Io::Path& pack);
    /// The bytes must outlive the file system and every stream opened from it.
    explicit PackFileVfs(ArrayView<const std::byte> bytes);

    static bool isPackFile(const Io::Path& pack);

    AutoPtr<Io::SeekableBinaryInputStream> openForReading(const Io::Path& path) const override;
    bool fileExists(const Io::Path& path) const override;
    Optional<Io::FileId> fileId(const Io::Path& path) const override;
    Optional<int64_t> fileSize(const Io::Path& path) const override;
    Optional<Io::TimeStamp> getFileTimeStamp(const Io::Path& path, Io::TimeStampType type) const override;
    Stack<Io::Path> getFiles(const Io::Path& directory, Flags<Io::GetFiles> flags,
                             ArrayView<const String> extensions) const override;
    Io::FileId getVfsId() const override;

private:
    struct Entry {
        Io::Path path;
        int64_t storedSize = 0;
        int64_t size = 0;
        int64_t offset = 0;
        int64_t keystreamStart = 0;
        int64_t index = 0;
        bool deflated = false;
    };
    struct UnitOrder {
        bool operator()(const String& a, const String& b) const noexcept;
    };

    static AutoPtr<Io::SeekableBinaryInputStream> openSource(const Optional<Io::Path>& file,
                                                             ArrayView<const std::byte> bytes);
    /// Guard, seed and directory size; the directory's start.
    void readHeader();
    /// The entries of the directory (none when its size is 0).
    void readDirectory();
    const Entry* find(const Io::Path& path) const;

    Optional<Io::Path> m_file;
    ArrayView<const std::byte> m_bytes;
    uint32_t m_seed = 0;
    int64_t m_directorySize = 0;
    int64_t m_directoryStart = 0;
    std::map<String, Entry, UnitOrder> m_entries;
    mutable Mutex m_mutex;
    mutable Optional<Io::FileId> m_identity;
};

} // namespace Norix
