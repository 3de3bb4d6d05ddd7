/*
 * Assembles a pack in one string: an 8-byte header with guard and seed, the scrambled entry data,
 * the scrambled deflated directory and finally the directory's stored length in 8 bytes. Directory
 * records are collected while the entries are appended.
 */
#pragma once
// Builds pack files for tests and fuzz seeds (the library only reads them).

#include <cstdint>
#include <string>
#include <vector>

#include "NorixLib/io/DeflateStream.h"
#include "NorixLib/io/MemoryStream.h"
#include "NorixLib/io/PackFileVfs.h"

namespace NorixTest {

struct PackEntry {
    std::string name;
    std::string content;
    bool deflated = false;
    /// The size the directory claims; the content's size when negative.
    int64_t declaredSize = -1;
};

inline std::string deflated(const std::string& data) {
    std::string out;
    struct Sink : Norix::Io::BinaryOutputStream {
        std::string* into;
        void flush() override {}
        void writeImpl(const void* d, int64_t n) override { into->append(static_cast<const char*>(d), size_t(n)); }
    };
    auto* sink = new Sink;
    sink->into = &out;
    Norix::Io::DeflateOutputStream stream{Norix::AutoPtr<Norix::Io::BinaryOutputStream>(sink)};
    stream.write(data.data(), int64_t(data.size()));
    // Closing must come before the return, so that the compressor's remaining output has reached
    // the string.
    stream.close();
    return out;
}

// Writes the lowest byte first: 0x1234 in 4 bytes becomes 34 12 00 00.
inline void putInt(std::string& out, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(char(value >> (8 * i)));
}

inline void scramble(uint32_t seed, int64_t position, std::string& bytes) {
    Norix::applyPackKeystream(seed, position, reinterpret_cast<unsigned char*>(bytes.data()), int64_t(bytes.size()));
}

inline std::string makePack(const std::vector<PackEntry>& entries, uint32_t seed = 1234) {
    std::string pack;
    putInt(pack, Norix::kPackFileGuard, 4);
    putInt(pack, seed, 4);
    std::string directory;
    for (const PackEntry& entry : entries) {
        std::string stored = entry.deflated ? deflated(entry.content) : entry.content;
        directory += entry.name;
        directory.push_back('\0');
        putInt(directory, stored.size(), 8);
        putInt(directory, entry.declaredSize >= 0 ? uint64_t(entry.declaredSize) : entry.content.size(), 8);
        directory.push_back(entry.deflated ? 1 : 0);
        // Keystream positions count from the end of the 8-byte header: the first entry starts at 0
        // and, if it stores 5 bytes, the second at 5.
        scramble(seed, int64_t(pack.size()) - 8, stored);
        pack += stored;
    }
    std::string stored = entries.empty() ? std::string() : deflated(directory);
    // The directory's keystream starts again at 0, whatever its place in the pack.
    scramble(seed, 0, stored);
    pack += stored;
    putInt(pack, stored.size(), 8);
    return pack;
}

} // namespace NorixTest
