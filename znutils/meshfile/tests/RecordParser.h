/*
 * Decodes saved voxel records and frame tables byte by byte, without the library's own loader, so
 * tests can compare the two. parseRecord and parseTable start at a given offset and report where
 * they stopped, which lets a test check what follows. Inflation problems show up as failed
 * expectations, not as return values.
 */
#pragma once
// An independent reader of znmesh voxel records and tables for the tests.

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>
#include <zlib.h>

#include "znutils/testing/Files.h"
#include "znutils/testing/TempDir.h"
#include "znutils/testing/VoxelFixtures.h"

namespace ZnTest {

struct ParsedChannel {
  uint32_t elementSize, numElements;
  uint16_t id, dep;
  uint32_t flags;
  std::vector<uint8_t> data; ///< inflated when stored compressed
  uint32_t storedLength;     ///< compressed length, or 0
  uint32_t checksum;
  std::vector<uint8_t> stored; ///< the compressed bytes as written, when compressed
};

struct ParsedRecord {
  std::vector<ParsedChannel> channels;
  size_t end; ///< offset after the checksums
};

inline ParsedRecord parseRecord(const std::vector<uint8_t> &file, size_t at) {
  Bytes b{file};
  ParsedRecord r;
  uint32_t n = b.u32(at);
  size_t pos = at + 4;
  // Each header takes 16 bytes after the 4-byte count. With a record at 100 and two channels,
  // headers sit at 104 and 120 and the data starts at 136.
  for (uint32_t i = 0; i < n; ++i, pos += 16)
    r.channels.push_back({b.u32(pos), b.u32(pos + 4), b.u16(pos + 8), b.u16(pos + 10), b.u32(pos + 12), {}, 0, 0, {}});
  for (ParsedChannel &c : r.channels) {
    size_t size = size_t(c.elementSize) * c.numElements;
    // A compressed channel has a 4-byte length before its bytes; a plain one has no length, and
    // its size comes from the header alone.
    if (c.flags & 0x10) {
      c.storedLength = b.u32(pos);
      pos += 4;
      c.data.resize(size);
      uLongf out = uLongf(size);
      EXPECT_EQ(uncompress(c.data.data(), &out, file.data() + pos, c.storedLength), Z_OK);
      // uncompress also succeeds on a stream shorter than the buffer, so the inflated length needs
      // its own check.
      EXPECT_EQ(out, size);
      c.stored.assign(file.begin() + long(pos), file.begin() + long(pos + c.storedLength));
      pos += c.storedLength;
    } else {
      c.data.assign(file.begin() + long(pos), file.begin() + long(pos + size));
      pos += size;
    }
  }
  // Checksums follow all the channel data, in header order, hence a second pass.
  for (ParsedChannel &c : r.channels) {
    c.checksum = b.u32(pos);
    pos += 4;
  }
  r.end = pos;
  return r;
}

/// The checksum rule, written out independently of the library.
inline uint32_t referenceChecksum(const ParsedChannel &c) {
  uint32_t sum = c.elementSize + c.numElements + c.id + c.dep + c.flags;
  // Inflated bytes are summed as little-endian words, the rest one by one, wrapping at 32 bits:
  // bytes 1, 0, 0, 0, 7 add 1 + 7 = 8.
  size_t words = c.data.size() / 4;
  for (size_t i = 0; i < words; ++i)
    sum += uint32_t(c.data[4 * i]) | uint32_t(c.data[4 * i + 1]) << 8 | uint32_t(c.data[4 * i + 2]) << 16 |
           uint32_t(c.data[4 * i + 3]) << 24;
  for (size_t i = 4 * words; i < c.data.size(); ++i)
    sum += c.data[i];
  return sum;
}

struct ParsedEntry {
  uint64_t offset;
  float box[6];
  uint32_t flags;
};

/// Frames of the table at `at`; `closed` tells whether a 0 count ended it.
inline std::vector<std::vector<ParsedEntry>> parseTable(const std::vector<uint8_t> &file, size_t at,
                                                        bool &closed, size_t &end) {
  Bytes b{file};
  std::vector<std::vector<ParsedEntry>> frames;
  closed = false;
  // Running out of bytes before a 0 count ends the loop with closed still false, which marks an
  // unfinished table.
  while (at + 4 <= file.size()) {
    uint32_t n = b.u32(at);
    at += 4;
    if (n == 0) {
      closed = true;
      break;
    }
    std::vector<ParsedEntry> frame;
    // An entry is 36 bytes: offset 8, box 24, flags 4.
    for (uint32_t i = 0; i < n; ++i, at += 36) {
      ParsedEntry e{b.u64(at), {}, b.u32(at + 32)};
      for (int k = 0; k < 6; ++k)
        e.box[k] = b.f32(at + 8 + 4 * k);
      frame.push_back(e);
    }
    frames.push_back(frame);
  }
  end = at;
  return frames;
}

} // namespace ZnTest
