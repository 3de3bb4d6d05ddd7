/*
 * Reads a pack in two stages: construction takes in the header and then the directory as a map of
 * entries, and later lookups answer from that map. Each opened file gets its own source stream, so
 * open files do not share a position. Directory and file data both pass through
 * PackFileInputStream, which undoes the keystream, and deflated data then goes through an
 * inflating stream. The map does not change after construction, while the cached identity is
 * reached under a mutex.
 */
#include "NorixLib/io/PackFileVfs.h"

#include <algorithm>
#include <cstring>

#include "NorixLib/base/StopException.h"
#include "NorixLib/common/Exception.h"
#include "NorixLib/io/ArchiveEntryStream.h"
#include "NorixLib/io/DeflateStream.h"
#include "NorixLib/io/FileStream.h"
#include "NorixLib/io/MemoryStream.h"
#include "NorixLib/io/TextStream.h"
#include "NorixLib/utility/TypeIndex.h"

namespace Norix {

using namespace Io;

namespace {

const char16_t* const kLoadFailed = u"Could not load object from the stream.";

// Adding a constant, xoring with a right shift and multiplying by an odd number can each be undone
// modulo 2^64, so different inputs give different outputs. A changed result would make packs
// already written unreadable.
uint64_t mix(uint64_t x) noexcept {
    x += 0x9e3779b97f4a7c15ull;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
    return x ^ (x >> 31);
}

/// Passes at most `limit` bytes of its target, then refuses.
class LimitedInput : public BinaryInputStream {
public:
    LimitedInput(BinaryInputStream& target, int64_t limit) : m_target(target), m_left(limit) {}
    int64_t readImpl(void* dst, int64_t n) override {
        const int64_t got = m_target.read(dst, n);
        // Counted after the read, so reaching the limit exactly passes and the first byte beyond
        // it throws: a limit of 10 allows reads of 6 and 4, then refuses one more byte.
        m_left -= got;
        if (m_left < 0) throw Exception(u"Pack file directory is larger than allowed.");
        return got;
    }
    bool eofImpl() const override { return m_target.eof(); }

private:
    BinaryInputStream& m_target;
    int64_t m_left;
};

int64_t readInt64(BinaryInputStream& in) {
    unsigned char b[8];
    if (in.read(b, 8) < 8) throw Exception(kLoadFailed);
    uint64_t v = 0;
    // Starts from the last byte because the lowest comes first in the file: hex 10 01 and six
    // zeros give 0x110, or 272. A set top bit gives a negative number, which the callers test for.
    for (int i = 7; i >= 0; --i) v = (v << 8) | b[i];
    return int64_t(v);
}

uint32_t readUint32(BinaryInputStream& in) {
    unsigned char b[4];
    if (in.read(b, 4) < 4) throw Exception(kLoadFailed);
    // Each byte is widened before its shift; a promoted int shifted left by 24 could reach the
    // sign bit.
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

[[noreturn]] void outside(const String& name) {
    throw Exception(String(u"Pack file entry lies outside the file: ") << name);
}

} // namespace

// Each 64-bit word covers 8 stream positions and depends on the seed and its own number, so no
// earlier bytes are needed. For position 13 and count 5, word 1 supplies its bytes 5 to 7, then
// word 2 its bytes 0 and 1.
void applyPackKeystream(uint32_t seed, int64_t position, unsigned char* bytes, int64_t count) noexcept {
    const uint64_t key = mix(uint64_t(seed) | (uint64_t(0x5041434b) << 32));
    int64_t i = 0;
    while (i < count) {
        const int64_t at = position + i;
        const uint64_t word = mix(key ^ uint64_t(at >> 3));
        for (int shift = int(at & 7); shift < 8 && i < count; ++shift, ++i) bytes[i] ^= (unsigned char)(word >> (8 * shift));
    }
}

PackFileInputStream::PackFileInputStream(AutoPtr<SeekableBinaryInputStream>&& source, int64_t offset, int64_t length,
                                         uint32_t seed, int64_t keystreamStart)
    : m_source(std::move(source)), m_offset(offset), m_length(length), m_seed(seed), m_keystreamStart(keystreamStart) {
    // readImpl does not seek, so the source has to stand at m_offset + m_position between calls;
    // this sets it up for position 0.
    m_source->seekgImpl(offset, SeekOrigin::Begin);
}

int64_t PackFileInputStream::readImpl(void* dst, int64_t n) {
    // Cuts the request at the section's end: with length 10 and position 8, a read of 5 takes 2.
    // That short count sets the end flag, while a read of exactly the remaining bytes leaves it
    // clear until a further read.
    const int64_t k = std::max<int64_t>(0, std::min(n, m_length - m_position));
    int64_t got = 0;
    if (k > 0) got = m_source->read(dst, k);
    if (got < n) m_end = true;
    // Has to run before m_position moves, because the keystream position wanted is that of the
    // first byte just read.
    applyPackKeystream(m_seed, m_keystreamStart + m_position, static_cast<unsigned char*>(dst), got);
    m_position += got;
    return got;
}

void PackFileInputStream::seekgImpl(int64_t offset, SeekOrigin origin) {
    const int64_t target = seekTarget(offset, origin, m_position, m_length);
    // The end itself is a legal position. A target outside the section throws before either stream
    // has moved.
    if (target < 0 || target > m_length) throw Exception(u"Error seeking packed file stream");
    m_source->seekgImpl(m_offset + target, SeekOrigin::Begin);
    m_position = target;
    m_end = false;
}

// Compares unsigned UTF-16 units without folding case, so lookups are case-sensitive and "B" sorts
// before "a".
bool PackFileVfs::UnitOrder::operator()(const String& a, const String& b) const noexcept {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char16_t x, char16_t y) { return uint16_t(x) < uint16_t(y); });
}

PackFileVfs::PackFileVfs(const Path& pack) : m_file(pack) {
    readHeader();
    readDirectory();
}

PackFileVfs::PackFileVfs(ArrayView<const std::byte> bytes) : m_bytes(bytes) {
    readHeader();
    readDirectory();
}

AutoPtr<SeekableBinaryInputStream> PackFileVfs::openSource(const Optional<Path>& file, ArrayView<const std::byte> bytes) {
    if (file) return AutoPtr<SeekableBinaryInputStream>(new FileInputStream(*file));
    return AutoPtr<SeekableBinaryInputStream>(new MemoryInputStream(bytes.data(), bytes.size()));
}

void PackFileVfs::readHeader() {
    AutoPtr<SeekableBinaryInputStream> in = openSource(m_file, m_bytes);
    if (readUint32(*in) != kPackFileGuard)
        throw Exception(String(u"checkGuard() failed. Guard: ") << std::to_string(kPackFileGuard).c_str());
    m_seed = readUint32(*in);
    in->seekgImpl(0, SeekOrigin::End);
    const int64_t length = in->tellg();
    // Eight header bytes and the eight-byte size at the end are the least a pack can have. In a
    // pack of 1000 bytes, a directory of 100 starts at 892 and leaves 8 to 891 for data.
    if (length < 16) throw Exception(kLoadFailed);
    in->seekgImpl(length - 8, SeekOrigin::Begin);
    m_directorySize = readInt64(*in);
    // The directory lies between the header and the trailing size.
    if (m_directorySize < 0 || m_directorySize > length - 16) throw Exception(String(u"Pack file directory lies outside the file."));
    m_directoryStart = length - 8 - m_directorySize;
}

void PackFileVfs::readDirectory() {
    if (m_directorySize == 0) return;
    const int64_t length = m_directoryStart + m_directorySize + 8; // the whole pack
    AutoPtr<BinaryInputStream> section(new PackFileInputStream(openSource(m_file, m_bytes), m_directoryStart, m_directorySize, m_seed, 0));
    DeflateInputStream inflated(std::move(section));
    const int64_t budget = directoryInflationLimit(length);
    // Counts inflated bytes, not stored ones, so the loop below ends with an exception once the
    // directory outgrows the budget.
    LimitedInput records(inflated, budget);
    // Records carry no offsets: each file starts where the one before it ended, the first right
    // after the header. Stored sizes of 100 and 50 give offsets 8 and 108 and keystream positions
    // 0 and 100.
    int64_t offset = 8, index = 0;
    while (Optional<String> name = readLineUtf8(records, '\0')) {
        Entry entry;
        entry.path = Path(*name);
        entry.storedSize = readInt64(records);
        entry.size = readInt64(records);
        unsigned char deflated = 0;
        if (records.read(&deflated, 1) < 1) throw Exception(kLoadFailed);
        entry.deflated = deflated != 0;
        // Comparing with the room left, instead of adding first, cannot overflow, and it keeps
        // offset at or below m_directoryStart for the next record.
        if (entry.storedSize < 0 || entry.size < 0 || entry.storedSize > m_directoryStart - offset) outside(*name);
        entry.offset = offset;
        entry.keystreamStart = offset - 8;
        entry.index = index++;
        offset += entry.storedSize;
        // Names leading outside the pack keep their place in the data area
        // but are neither listed nor opened.
        if (!isSafeEntryName(*name)) continue;
        const String key = entry.path.genericStr();
        // A repeated name replaces the earlier entry, index included. The key is a copy made
        // before entry is moved from.
        m_entries.insert_or_assign(key, std::move(entry));
    }
}

// Tests the guard alone, so true does not promise that the constructor accepts the file. A file
// that cannot be opened or is shorter than four bytes counts as no pack.
bool PackFileVfs::isPackFile(const Path& pack) {
    try {
        FileInputStream in(pack);
        return readUint32(in) == kPackFileGuard;
    } catch (...) {
        return false;
    }
}

const PackFileVfs::Entry* PackFileVfs::find(const Path& path) const {
    auto found = m_entries.find(path.genericStr());
    return found == m_entries.end() ? nullptr : &found->second;
}

bool PackFileVfs::fileExists(const Path& path) const { return find(path) != nullptr; }

Optional<FileId> PackFileVfs::fileId(const Path& path) const {
    const Entry* entry = find(path);
    if (entry == nullptr) return NONE;
    return FileId::createPseudoId(uint64_t(entry->index), getVfsId());
}

Optional<int64_t> PackFileVfs::fileSize(const Path& path) const {
    const Entry* entry = find(path);
    return entry ? Optional<int64_t>(entry->size) : NONE;
}

Optional<TimeStamp> PackFileVfs::getFileTimeStamp(const Path& path, TimeStampType type) const {
    // Entries carry no times of their own, so each reports those of the pack file; a pack held in
    // memory has none.
    if (!m_file || find(path) == nullptr) return NONE;
    return Io::getFileTimeStamp(*m_file, type);
}

Stack<Path> PackFileVfs::getFiles(const Path& directory, Flags<GetFiles> flags, ArrayView<const String> extensions) const {
    const ArchiveListing listing(directory, flags, extensions);
    Stack<Path> result;
    for (const auto& [key, entry] : m_entries) {
        if (listing.takes(entry.path)) result.push(entry.path);
    }
    return result;
}

FileId PackFileVfs::getVfsId() const {
    // m_identity is mutable and used from const calls, so concurrent callers, fileId included,
    // take turns here.
    Mutex::Guard guard(m_mutex);
    return archiveVfsId(*this, m_file, m_bytes, m_identity);
}

AutoPtr<SeekableBinaryInputStream> PackFileVfs::openForReading(const Path& path) const {
    const Entry* entry = find(path);
    if (entry == nullptr) throw Exception::fileAccess(path);
    auto section = AutoPtr<SeekableBinaryInputStream>(
        new PackFileInputStream(openSource(m_file, m_bytes), entry->offset, entry->storedSize, m_seed, entry->keystreamStart));
    // A file stored without deflation needs no further layer; its length is the stored size, and
    // the recorded size is not consulted.
    if (!entry->deflated) return section;
    if (!ArchiveEntryInputStream::isPlausibleSize(entry->size, entry->storedSize)) throw Exception::fileAccess(path);
    // Inflated as it is read, never whole into memory; the stream owns its
    // sources, so it may outlive this object.
    const Optional<Path> file = m_file;
    const ArrayView<const std::byte> bytes = m_bytes;
    const Entry at = *entry;
    const uint32_t seed = m_seed;
    section.reset();
    // Captures copies, so it does not depend on this object or its map. Each call builds a new
    // chain from the entry's first byte, which lets inflation start afresh.
    auto open = [file, bytes, at, seed]() -> AutoPtr<BinaryInputStream> {
        AutoPtr<BinaryInputStream> stored(
            new PackFileInputStream(openSource(file, bytes), at.offset, at.storedSize, seed, at.keystreamStart));
        return AutoPtr<BinaryInputStream>(new DeflateInputStream(std::move(stored)));
    };
    return AutoPtr<SeekableBinaryInputStream>(new ArchiveEntryInputStream(open, entry->size, path, ArchiveEntryInputStream::End::Ignore));
}

} // namespace Norix
