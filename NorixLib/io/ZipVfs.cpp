/*
 * Reads zip archives through libzip and writes new ones. Opening an archive makes a second pass
 * over its central directory, independent of libzip, to learn where each local entry lies; from
 * that and the entry names a refusal flag per index is set once, and lookups, listings and reads
 * consult it. Opened streams share ownership of the libzip handle and its lock with the file
 * system, so the handle closes when the last of them goes. The builder only queues directories and
 * sources; the archive is written when it is finalized.
 */
#include "NorixLib/io/ZipVfs.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <typeinfo>
#include <zip.h>

#include "NorixLib/common/Exception.h"
#include "NorixLib/io/ArchiveEntryStream.h"
#include "NorixLib/io/FileStream.h"
#include "NorixLib/utility/TypeIndex.h"

namespace Norix {

using namespace Io;

namespace {

std::string entryName(const Path& path) { return path.genericStr().toStdString(); }
Path fromEntryName(const char* name) { return Path(String::fromUtf8(name, '?')); }

// Starts at the last byte and shifts downwards, so the bytes 50 4B 05 06 give 0x06054B50. The
// caller must have checked that all the bytes are in range; eight is the most that fit.
uint64_t littleEndian(const unsigned char* at, int bytes) {
    uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | at[i];
    return v;
}

/// Reads [offset, offset + size) of the archive's bytes; false when short.
using ArchiveReader = Function<bool(uint64_t offset, uint64_t size, std::string& out)>;

/// Where a central entry says its local entry lies.
struct LocalEntry {
    uint64_t offset = 0;
    uint64_t storedSize = 0;
};

/// The local entry of every central entry, in index order, from the end
/// records (zip64 too); empty when the directory cannot be walked (then
/// libzip's own reading decides).
std::vector<LocalEntry> localEntries(const ArchiveReader& read, uint64_t length) {
    std::vector<LocalEntry> offsets;
    std::string tail;
    // The end record is 22 bytes plus a comment whose 16-bit length allows at most 65535 more, so
    // it must start within this tail.
    const uint64_t tailSize = std::min<uint64_t>(length, 22 + 65535);
    if (tailSize < 22 || !read(length - tailSize, tailSize, tail)) return offsets;
    const auto* t = reinterpret_cast<const unsigned char*>(tail.data());
    int64_t end = -1;
    // Searches backwards, so the last signature wins. Starting 22 bytes before the end keeps a
    // whole record inside the tail: with 100 bytes, the first position tried is 78.
    for (int64_t i = int64_t(tailSize) - 22; i >= 0; --i) {
        if (littleEndian(t + i, 4) == 0x06054B50u) {
            end = i;
            break;
        }
    }
    if (end < 0) return offsets;
    uint64_t count = littleEndian(t + end + 10, 2);
    uint64_t size = littleEndian(t + end + 12, 4);
    uint64_t start = littleEndian(t + end + 16, 4);
    // A maxed-out field means the real value is in the zip64 end record. Its 20-byte locator
    // stands directly before the end record and holds that record's offset at byte 8; the test on
    // end keeps the read inside the tail.
    if ((count == 0xFFFF || size == 0xFFFFFFFFu || start == 0xFFFFFFFFu) && end >= 20 &&
        littleEndian(t + end - 20, 4) == 0x07064B50u) {
        std::string record;
        const uint64_t at = littleEndian(t + end - 20 + 8, 8);
        // Comparing the offset with the length first keeps the subtraction from wrapping below
        // zero.
        if (at > length || length - at < 56 || !read(at, 56, record)) return offsets;
        const auto* r = reinterpret_cast<const unsigned char*>(record.data());
        if (littleEndian(r, 4) != 0x06064B50u) return offsets;
        count = littleEndian(r + 32, 8);
        size = littleEndian(r + 40, 8);
        start = littleEndian(r + 48, 8);
    }
    // Every central entry takes at least 46 bytes: the count is checked
    // against the bytes there before anything is sized by it.
    std::string central;
    // These bounds also limit what the reader is asked for. In a 300-byte archive with the
    // directory at 100, size may be at most 200, and a size of 92 allows at most two entries.
    if (start > length || size > length - start || count > size / 46 || !read(start, size, central)) return offsets;
    const auto* c = reinterpret_cast<const unsigned char*>(central.data());
    uint64_t at = 0;
    for (uint64_t i = 0; i < count; ++i) {
        // The difference cannot wrap, because the previous round checked that its entry ended
        // within the directory. A broken entry gives up the whole list, since a partial one could
        // not be matched to libzip's indices.
        if (size - at < 46 || littleEndian(c + at, 4) != 0x02014B50u) return {};
        const uint64_t nameLength = littleEndian(c + at + 28, 2), extraLength = littleEndian(c + at + 30, 2);
        const uint64_t commentLength = littleEndian(c + at + 32, 2);
        if (size - at - 46 < nameLength + extraLength + commentLength) return {};
        const bool sizeMaxed = littleEndian(c + at + 24, 4) == 0xFFFFFFFFu;
        LocalEntry local{littleEndian(c + at + 42, 4), littleEndian(c + at + 20, 4)};
        const bool storedMaxed = local.storedSize == 0xFFFFFFFFu, offsetMaxed = local.offset == 0xFFFFFFFFu;
        if (storedMaxed || offsetMaxed) {
            // The zip64 field holds the 64-bit values that are maxed out, in
            // order: size, stored size, local offset.
            const unsigned char* extra = c + at + 46 + nameLength;
            // The extra area is a run of blocks, each with a 2-byte id, a 2-byte length and its
            // data. A block that claims to run past the area ends the walk, and the 32-bit values
            // then stay as read.
            for (uint64_t e = 0; e + 4 <= extraLength;) {
                const uint64_t id = littleEndian(extra + e, 2), length64 = littleEndian(extra + e + 2, 2);
                if (e + 4 + length64 > extraLength) break;
                if (id == 1) {
                    // Only maxed-out values are present, so their positions shift. With size and
                    // offset maxed but not the stored size, the offset is at byte 8 of the data
                    // and the block must be at least 16 bytes long.
                    uint64_t field = sizeMaxed ? 8 : 0;
                    if (storedMaxed && field + 8 <= length64) local.storedSize = littleEndian(extra + e + 4 + field, 8);
                    field += storedMaxed ? 8 : 0;
                    if (offsetMaxed && field + 8 <= length64) local.offset = littleEndian(extra + e + 4 + field, 8);
                }
                e += 4 + length64;
            }
        }
        offsets.push_back(local);
        at += 46 + nameLength + extraLength + commentLength;
    }
    return offsets;
}

} // namespace

// Sole owner of the libzip handle, hence not copyable: a copy would discard the same handle twice.
// Discarding closes the archive without writing anything.
struct ZipVfs::Archive {
    zip* archive = nullptr;
    RecursiveMutex mutex;
    explicit Archive(zip* opened) : archive(opened) {}
    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;
    ~Archive() { zip_discard(archive); }
};

namespace {

/// One opened entry read forward; every libzip call holds the archive's lock.
class ZipEntryReader : public BinaryInputStream {
public:
    ZipEntryReader(std::shared_ptr<ZipVfs::Archive> archive, zip_file_t* file, Path name)
        : m_archive(std::move(archive)), m_file(file), m_name(std::move(name)) {}
    ~ZipEntryReader() override {
        // The guard ends with this body, before the members are destroyed. If this reader holds
        // the last reference, the mutex is therefore unlocked by the time the archive is
        // destroyed.
        Mutex::Guard guard(m_archive->mutex);
        zip_fclose(m_file);
    }
    int64_t readImpl(void* dst, int64_t n) override {
        Mutex::Guard guard(m_archive->mutex);
        const zip_int64_t got = zip_fread(m_file, dst, zip_uint64_t(n));
        if (got < 0) throw Exception::fileAccess(m_name);
        // The end is noticed only by a read that returns nothing; one that delivers exactly the
        // last bytes leaves the flag unset.
        if (got == 0) m_end = true;
        return got;
    }
    bool eofImpl() const override { return m_end; }

private:
    std::shared_ptr<ZipVfs::Archive> m_archive;
    zip_file_t* m_file;
    Path m_name;
    bool m_end = false;
};

} // namespace

ZipVfs::ZipVfs(const Path& archive) : m_file(archive) {
    int error = 0;
    zip* opened = zip_open(getPathAs8BitCharacters(archive).text(), ZIP_RDONLY, &error);
    if (opened == nullptr) throw Exception::fileAccess(archive);
    // The handle gets its owner before the entries are examined, so an exception from there still
    // closes it.
    m_archive = std::make_shared<Archive>(opened);
    markRefusedEntries();
}

ZipVfs::ZipVfs(ArrayView<const std::byte> bytes) : m_bytes(bytes) {
    zip_error_t error;
    zip_error_init(&error);
    // The zero tells libzip not to free the buffer, which stays the caller's.
    zip_source_t* source = zip_source_buffer_create(bytes.data(), zip_uint64_t(bytes.size()), 0, &error);
    if (source == nullptr) {
        zip_error_fini(&error);
        throw Exception(u"ZipVfs::ZipVfs() - error while creating zip source buffer from data in memory.");
    }
    zip* opened = zip_open_from_source(source, ZIP_RDONLY, &error);
    zip_error_fini(&error);
    if (opened == nullptr) {
        // The archive takes over the source only when opening succeeds; after a failure it must be
        // freed here.
        zip_source_free(source);
        throw Exception(u"ZipVfs::ZipVfs() - error while opening zip archive from data in memory.");
    }
    m_archive = std::make_shared<Archive>(opened);
    markRefusedEntries();
}

ZipVfs::~ZipVfs() = default;

// Runs once per constructor, after the archive is open. It refuses entries by name first, then by
// how their local entries lie in the archive.
void ZipVfs::markRefusedEntries() {
    const zip_int64_t count = zip_get_num_entries(m_archive->archive, 0);
    m_refused.assign(size_t(std::max<zip_int64_t>(count, 0)), false);
    std::vector<LocalEntry> offsets;
    if (m_file) {
        try {
            FileInputStream in(*m_file);
            in.seekgImpl(0, SeekOrigin::End);
            const uint64_t length = uint64_t(in.tellg());
            offsets = localEntries(
                [&in](uint64_t offset, uint64_t size, std::string& out) {
                    out.resize(size);
                    in.seekgImpl(int64_t(offset), SeekOrigin::Begin);
                    return in.read(out.data(), int64_t(size)) == int64_t(size);
                },
                length);
        } catch (const std::exception&) {
            offsets.clear();
        }
    } else {
        const ArrayView<const std::byte> bytes = m_bytes;
        offsets = localEntries(
            [bytes](uint64_t offset, uint64_t size, std::string& out) {
                // Makes no range check of its own: localEntries compares each offset and size with
                // the length before it asks for bytes.
                out.assign(reinterpret_cast<const char*>(bytes.data()) + offset, size);
                return true;
            },
            uint64_t(bytes.size()));
    }
    // Offsets are paired with libzip's entries by index. If the two counts differ, say 3 against
    // 2, the pairing means nothing, and only the name test below applies.
    if (offsets.size() != m_refused.size()) offsets.clear();
    for (size_t i = 0; i < m_refused.size(); ++i) {
        const char* name = zip_get_name(m_archive->archive, zip_uint64_t(i), 0);
        m_refused[i] = name == nullptr || !isSafeEntryName(String::fromUtf8(name, '?'));
    }
    if (offsets.empty()) return;
    // A local entry named by more than one central entry keeps only its
    // first name; an entry whose stored bytes run over the next local entry
    // (the overlapping bomb: each entry holds all the later ones) is
    // dropped, so every stored byte is inflated through one entry at most.
    std::vector<std::pair<uint64_t, size_t>> byOffset;
    for (size_t i = 0; i < offsets.size(); ++i) byOffset.emplace_back(offsets[i].offset, i);
    // Equal offsets are ordered by index, so the lowest index comes first and is kept. Offsets
    // 500, 40, 500 for entries 0, 1, 2 sort to entries 1, 0, 2, and entry 2 is refused.
    std::sort(byOffset.begin(), byOffset.end());
    for (size_t i = 1; i < byOffset.size(); ++i) {
        if (byOffset[i].first == byOffset[i - 1].first) m_refused[byOffset[i].second] = true;
    }
    constexpr uint64_t kLocalHeaderSize = 30;
    // Index of the kept entry at the latest distinct offset, the one measured against the next
    // distinct offset.
    size_t previous = byOffset.empty() ? 0 : byOffset[0].second;
    for (size_t i = 1; i < byOffset.size(); ++i) {
        // Without this skip, the zero gap between two names of one local entry would refuse the
        // first name as well.
        if (byOffset[i].first == byOffset[i - 1].first) continue;
        const LocalEntry& earlier = offsets[previous];
        const uint64_t next = byOffset[i].first;
        // The first test keeps the second from wrapping. With 100 stored bytes at offset 0, a next
        // entry at 120 leaves only 90 after the fixed header, so the earlier one is refused; at
        // 130 it just fits.
        if (next - earlier.offset < kLocalHeaderSize || next - earlier.offset - kLocalHeaderSize < earlier.storedSize) {
            m_refused[previous] = true;
        }
        previous = byOffset[i].second;
    }
}

// The caller must hold the archive's lock. A refused entry looks the same as a missing one to
// every caller.
Optional<uint64_t> ZipVfs::locate(const Path& path) const {
    const zip_int64_t index = zip_name_locate(m_archive->archive, entryName(path).c_str(), 0);
    if (index < 0 || size_t(index) >= m_refused.size() || m_refused[size_t(index)]) return NONE;
    return uint64_t(index);
}

// Does a real open and discards the handle at once, so a missing or unreadable file also gives
// false.
bool ZipVfs::isZipFile(const Path& archive) {
    int error = 0;
    zip_t* opened = zip_open(getPathAs8BitCharacters(archive).text(), ZIP_RDONLY, &error);
    if (opened == nullptr) return false;
    zip_discard(opened);
    return true;
}

void ZipVfs::setPassword(const String& password) const {
    // Null makes libzip drop the default password, so an empty string clears one set earlier.
    zip_set_default_password(m_archive->archive, password.isEmpty() ? nullptr : password.toStdString().c_str());
}

bool ZipVfs::fileExists(const Path& path) const {
    Mutex::Guard guard(m_archive->mutex);
    return bool(locate(path));
}

Optional<FileId> ZipVfs::fileId(const Path& path) const {
    Optional<uint64_t> index;
    {
        Mutex::Guard guard(m_archive->mutex);
        index = locate(path);
    }
    if (!index) return NONE;
    // Combines the entry's index with the archive's own id. The lock was released above; getVfsId
    // takes it again itself.
    return FileId::createPseudoId(*index, getVfsId());
}

// Gives the size declared in the directory without inflating anything, so it is the archive's
// claim and not a measured length.
Optional<int64_t> ZipVfs::fileSize(const Path& path) const {
    Mutex::Guard guard(m_archive->mutex);
    const Optional<uint64_t> index = locate(path);
    if (!index) return NONE;
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(m_archive->archive, *index, 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE)) return NONE;
    return int64_t(stat.size);
}

Optional<TimeStamp> ZipVfs::getFileTimeStamp(const Path& path, TimeStampType type) const {
    if (!m_file || !fileExists(path)) return NONE;
    return Io::getFileTimeStamp(*m_file, type);
}

// Walks the entries in index order and leaves the choice by directory, flags and extensions to the
// listing object. An entry whose details cannot be read is skipped and does not fail the call.
Stack<Path> ZipVfs::getFiles(const Path& directory, Flags<GetFiles> flags, ArrayView<const String> extensions) const {
    const ArchiveListing listing(directory, flags, extensions);
    Stack<Path> result;
    Mutex::Guard guard(m_archive->mutex);
    for (size_t i = 0; i < m_refused.size(); ++i) {
        if (m_refused[i]) continue;
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(m_archive->archive, zip_uint64_t(i), 0, &stat) != 0 || stat.name == nullptr) continue;
        Path entry = fromEntryName(stat.name);
        // A directory entry "a/b/" is listed as "a/b".
        if (entry.genericStr().view().endsWith(u"/")) entry = entry.parentDirectory();
        if (listing.takes(entry)) result.push(std::move(entry));
    }
    return result;
}

FileId ZipVfs::getVfsId() const {
    // The cached identity is mutable and handed on from this const method, so the lock covers it
    // too.
    Mutex::Guard guard(m_archive->mutex);
    return archiveVfsId(*this, m_file, m_bytes, m_identity);
}

// Checks everything the directory says about the entry before a stream exists; the entry itself is
// opened through the function passed to that stream.
AutoPtr<SeekableBinaryInputStream> ZipVfs::openForReading(const Path& path) const {
    Mutex::Guard guard(m_archive->mutex);
    const Optional<uint64_t> index = locate(path);
    if (!index) throw Exception::fileAccess(path);
    // Methods the library cannot decode are refused before it opens the
    // entry: on that path it leaks the reader it has begun to build.
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(m_archive->archive, *index, 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE) ||
        !(stat.valid & ZIP_STAT_COMP_SIZE) ||
        ((stat.valid & ZIP_STAT_ENCRYPTION_METHOD) && !zip_encryption_method_supported(stat.encryption_method, 0)) ||
        ((stat.valid & ZIP_STAT_COMP_METHOD) && stat.size > 0 && !zip_compression_method_supported(stat.comp_method, 0))) {
        throw Exception::fileAccess(path);
    }
    // The declared size is the archive's claim: it sizes nothing, it must be
    // one the stored bytes can give, and the bytes delivered must match it.
    const bool stored = (stat.valid & ZIP_STAT_COMP_METHOD) && stat.comp_method == ZIP_CM_STORE &&
                        (!(stat.valid & ZIP_STAT_ENCRYPTION_METHOD) || stat.encryption_method == ZIP_EM_NONE);
    // The limits come first because the sizes are cast to signed 64-bit values afterwards.
    if (stat.size > uint64_t(INT64_MAX) || stat.comp_size > uint64_t(INT64_MAX) || (stored && stat.size != stat.comp_size) ||
        !ArchiveEntryInputStream::isPlausibleSize(int64_t(stat.size), int64_t(stat.comp_size))) {
        throw Exception::fileAccess(path);
    }
    const std::shared_ptr<Archive> archive = m_archive;
    const uint64_t at = *index;
    // Captures the shared archive, index and path by value and not this object, which lets the
    // stream outlive the file system. Each call opens a new reader at the start of the entry.
    auto open = [archive, at, path]() -> AutoPtr<BinaryInputStream> {
        Mutex::Guard lock(archive->mutex);
        zip_file_t* file = zip_fopen_index(archive->archive, at, 0);
        if (file == nullptr) throw Exception::fileAccess(path);
        return AutoPtr<BinaryInputStream>(new ZipEntryReader(archive, file, path));
    };
    return AutoPtr<SeekableBinaryInputStream>(new ArchiveEntryInputStream(open, int64_t(stat.size), path, ArchiveEntryInputStream::End::MustMatch));
}

ZipArchiveBuilder::ZipArchiveBuilder(const Path& archive) {
    int error = 0;
    m_archive = zip_open(archive.platformStr().text(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (m_archive == nullptr) throw Exception(String(u"Failed to create zip archive: ") << archive.genericStr());
}

ZipArchiveBuilder::~ZipArchiveBuilder() {
    // Reached with a handle when finalize was not called or failed; a successful finalize has
    // cleared it.
    if (m_archive != nullptr) zip_discard(m_archive);
}

void ZipArchiveBuilder::addDirectory(const Path& name) {
    const String message = String(u"Failed to create directory: ") << name.genericStr();
    if (m_archive == nullptr || !isSafeEntryName(name.genericStr())) throw Exception(message);
    // Without an overwrite flag libzip rejects a name that is already present, so adding a
    // directory twice throws.
    if (zip_dir_add(m_archive, entryName(name).c_str(), ZIP_FL_ENC_UTF_8) < 0) throw Exception(message);
}

void ZipArchiveBuilder::addFile(const Path& name, const Path& file) {
    const String message = String(u"Failed to add file to zip: ") << name.genericStr();
    if (m_archive == nullptr || !isSafeEntryName(name.genericStr())) throw Exception(message);
    // Start 0 and length -1 mean the whole file. libzip reads it when the archive is closed, so
    // the file must stay in place until finalize.
    zip_source_t* source = zip_source_file(m_archive, file.platformStr().text(), 0, -1);
    if (source == nullptr) throw Exception(message);
    // A successful add hands the source to the archive; after a failure, such as a duplicate name,
    // it is still owned here and must be freed.
    if (zip_file_add(m_archive, entryName(name).c_str(), source, ZIP_FL_ENC_UTF_8) < 0) {
        zip_source_free(source);
        throw Exception(message);
    }
}

void ZipArchiveBuilder::addFile(const Path& name, ArrayView<const std::byte> bytes) {
    const String message = String(u"Failed to add file to zip: ") << name.genericStr();
    if (m_archive == nullptr || !isSafeEntryName(name.genericStr())) throw Exception(message);
    zip_source_t* source = zip_source_buffer(m_archive, bytes.data(), zip_uint64_t(bytes.size()), 0);
    if (source == nullptr) throw Exception(message);
    if (zip_file_add(m_archive, entryName(name).c_str(), source, ZIP_FL_ENC_UTF_8) < 0) {
        zip_source_free(source);
        throw Exception(message);
    }
}

void ZipArchiveBuilder::finalize() {
    if (m_archive == nullptr) throw Exception(u"Failed to create zip archive: already finalized");
    // A failed close leaves the handle valid, so its error text can be read and the destructor can
    // discard it. A successful close frees it, which is why the pointer is cleared next.
    if (zip_close(m_archive) != 0) throw Exception(String::fromUtf8(zip_strerror(m_archive), '?'));
    m_archive = nullptr;
}

} // namespace Norix
