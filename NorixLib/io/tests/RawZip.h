#pragma once
// Zip archives written byte by byte for tests: entries with the stored bytes,
// method and sizes given, and central entries that may point at the local
// entry of another one (as an archive bomb does).

#include <cstdint>
#include <string>
#include <vector>

namespace NorixTest {

struct RawZipEntry {
    std::string name;
    /// The bytes as stored (deflated already when method is 8).
    std::string stored;
    uint16_t method = 0;
    uint32_t crc = 0;
    /// The uncompressed size; that of `stored` when negative.
    int64_t size = -1;
    /// When not negative: no local entry of its own, the central entry
    /// points at that earlier entry's.
    int localOf = -1;
};

inline uint32_t crc32Of(const std::string& bytes) {
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char c : bytes) {
        crc ^= c;
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

inline std::string rawZip(const std::vector<RawZipEntry>& entries) {
    std::string out;
    auto u16 = [&out](uint32_t v) { out += char(v & 0xFF); out += char(v >> 8 & 0xFF); };
    auto u32 = [&u16](uint32_t v) { u16(v & 0xFFFF); u16(v >> 16); };
    std::vector<uint32_t> local(entries.size());
    auto sizeOf = [](const RawZipEntry& e) { return uint32_t(e.size >= 0 ? uint64_t(e.size) : e.stored.size()); };
    for (size_t i = 0; i < entries.size(); ++i) {
        const RawZipEntry& e = entries[i];
        if (e.localOf >= 0) continue;
        local[i] = uint32_t(out.size());
        u32(0x04034B50); u16(20); u16(0); u16(e.method); u16(0); u16(0x21);
        u32(e.crc); u32(uint32_t(e.stored.size())); u32(sizeOf(e)); u16(uint32_t(e.name.size())); u16(0);
        out += e.name + e.stored;
    }
    const uint32_t central = uint32_t(out.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        const RawZipEntry& e = entries[i];
        const RawZipEntry& data = e.localOf >= 0 ? entries[size_t(e.localOf)] : e;
        u32(0x02014B50); u16(20); u16(20); u16(0); u16(data.method); u16(0); u16(0x21);
        u32(data.crc); u32(uint32_t(data.stored.size())); u32(sizeOf(data)); u16(uint32_t(e.name.size()));
        u16(0); u16(0); u16(0); u16(0); u32(0); u32(local[e.localOf >= 0 ? size_t(e.localOf) : i]);
        out += e.name;
    }
    const uint32_t centralSize = uint32_t(out.size()) - central;
    u32(0x06054B50); u16(0); u16(0); u16(uint32_t(entries.size())); u16(uint32_t(entries.size()));
    u32(centralSize); u32(central); u16(0);
    return out;
}

/// A stored entry of that name and content.
inline RawZipEntry storedEntry(const std::string& name, const std::string& content) {
    return RawZipEntry{name, content, 0, crc32Of(content), -1, -1};
}

} // namespace NorixTest
