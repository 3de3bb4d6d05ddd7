// Writing znmesh files: header, voxel records, compression, checksums,
// frame tables, appending, and failures that must reach the caller.
#include <filesystem>
#include <gtest/gtest.h>

#include "RecordParser.h"
#include "znutils/testing/Files.h"
#include "znutils/testing/TempDir.h"
#include "znutils/testing/VoxelFixtures.h"
#include "znutils/core/PBufStream.h"
#include "znutils/core/PFileStream.h"
#include "znutils/core/WinThreadManager.h"
#include "znutils/meshfile/MeshFileHeader.h"
#include "znutils/meshfile/PrepareVoxels.h"

using namespace ZnTest;
using namespace ZnUtils;

namespace {

/// Checks header, table offset, contiguous records matching the source's
/// voxels; returns the table offset.
size_t checkHeaderAndRecords(const std::vector<uint8_t> &file, MemorySource &source,
                             std::vector<size_t> &recordOffsets) {
  // Walks the file as a reader would, starting behind the header and taking each record's start
  // from the end of the one before. A gap or an overlap shows up as a wrong channel or as a final
  // position that misses the table.
  Bytes b{file};
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(file.data()), 7), std::string("znmesh\0", 7));
  EXPECT_EQ(b.u32(7), 4096u);
  size_t table = size_t(b.u64(11));
  // The header takes 7 bytes of magic, 4 of version and 8 of table offset, so the first record
  // starts at 7 + 4 + 8 = 19.
  size_t at = 19;
  for (auto &voxel : source.voxels) {
    recordOffsets.push_back(at);
    ParsedRecord r = parseRecord(file, at);
    EXPECT_EQ(r.channels.size(), size_t(voxel->numChannels));
    for (size_t i = 0; i < r.channels.size(); ++i) {
      const ParsedChannel &c = r.channels[i];
      const MeshChannel &m = voxel->channels[i];
      SCOPED_TRACE("channel " + std::to_string(c.id));
      EXPECT_EQ(c.id, m.channelId);
      EXPECT_EQ(c.dep, m.dependsOnChannelId);
      EXPECT_EQ(c.elementSize, m.elementSize);
      EXPECT_EQ(c.numElements, m.numElements);
      // 0x10 exactly on channels above 16 bytes.
      EXPECT_EQ((c.flags & 0x10) != 0, m.dataSize() > 16);
      // The parsed bytes are compared with the buffer in memory whether or not the channel was
      // stored compressed, so this also proves the round trip.
      EXPECT_EQ(c.data, channelBytes(&m));
      EXPECT_EQ(c.checksum, referenceChecksum(c));
    }
    at = r.end;
  }
  EXPECT_EQ(at, table) << "voxel records are contiguous and the table follows them";
  return table;
}

} // namespace

TEST(MeshWrite, SaveWritesTheFormatByteForByte) {
  TempDir dir;
  auto source = makeSource();
  ASSERT_TRUE(source->saveToFile(dir.file("a.znmesh").c_str()));
  std::vector<uint8_t> file = readFile(dir.file("a.znmesh"));
  std::vector<size_t> records;
  size_t table = checkHeaderAndRecords(file, *source, records);

  bool closed = true;
  size_t end = 0;
  auto frames = parseTable(file, table, closed, end);
  // closed starts as true, so the parser has to clear it for this check to pass. Appending depends
  // on the difference between a table with and without a closing 0.
  EXPECT_FALSE(closed) << "a whole-file save has no closing 0";
  EXPECT_EQ(end, file.size());
  ASSERT_EQ(frames.size(), 1u);
  ASSERT_EQ(frames[0].size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    // Table entries keep the order of the source's voxels, and each points at the first byte of
    // its record.
    EXPECT_EQ(frames[0][i].offset, records[i]);
    EXPECT_EQ(frames[0][i].flags, source->flagsOf[i]);
    EXPECT_EQ(frames[0][i].box[3], 1.0f);
  }
  // Voxels are borrowed from the source during a save, and each one fetched has to be handed back.
  EXPECT_EQ(source->gets, source->releases);
}

TEST(MeshWrite, IncrementalSaveWritesFramesAndClosingZero) {
  TempDir dir;
  auto source = makeSource();
  {
    PFileStream out;
    // Stream calls return an ErrorCode that is true on failure, so success is checked with
    // ASSERT_FALSE. saveToFile() returns true on success instead.
    ASSERT_FALSE(out.Create(dir.file("i.znmesh").c_str(), 0));
    IncrementalSaveState *state = source->incrementalSave_begin(&out, 0);
    ASSERT_NE(state, nullptr);
    // The table offset is not known until the last voxel is written. Its place, right after the 7
    // + 4 bytes of magic and version, is remembered so that it can be filled in later.
    EXPECT_EQ(state->tableOffsetPosition, 11u);
    source->incrementalSave_addVoxel(source->voxels[0].get(), source->boxes[0], kVoxelMesh, state);
    // Voxels go to the current frame until this call, so the first one ends up in frame 0 and the
    // second in frame 1. Their records still follow each other without a gap.
    source->incrementalSave_nextFrame(state);
    source->incrementalSave_addVoxel(source->voxels[1].get(), source->boxes[1], kVoxelPreview, state);
    // The end call completes the table and has to come before the stream is closed; the state is
    // not used after it.
    EXPECT_EQ(source->incrementalSave_end(state), 1);
    ASSERT_FALSE(out.Close());
  }
  std::vector<uint8_t> file = readFile(dir.file("i.znmesh"));
  std::vector<size_t> records;
  size_t table = checkHeaderAndRecords(file, *source, records);
  bool closed = false;
  size_t end = 0;
  auto frames = parseTable(file, table, closed, end);
  // Here closed starts as false, so a true result shows that the final 0 was really found.
  EXPECT_TRUE(closed);
  EXPECT_EQ(end, file.size());
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0].size(), 1u);
  EXPECT_EQ(frames[1][0].offset, records[1]);
  EXPECT_EQ(frames[1][0].flags, uint32_t(kVoxelPreview));
}

TEST(MeshWrite, ChecksumsFollowTheRule) {
  // 7 bytes: the header sum, one 32-bit word and three single bytes.
  const uint8_t seven[7] = {1, 2, 3, 4, 5, 6, 7};
  MeshChannel c;
  // The header sum is 7 + 1 + 13 + 0 + 4 = 25. The last argument allocates nothing, since the data
  // pointer is set by hand.
  c.init(7, 1, 13, 0, 4, 0);
  c.data = const_cast<uint8_t *>(seven);
  // The first four bytes are read as one little-endian word, 0x04030201 = 67305985. With 25 from
  // the header and 5 + 6 + 7 = 18 from the leftover bytes the checksum is 67306028.
  EXPECT_EQ(channelChecksum(c), 7u + 1 + 13 + 0 + 4 + 0x04030201u + 5 + 6 + 7);
  c.data = nullptr;
  EXPECT_EQ(channelChecksum(c), 0u) << "no data buffer";

  struct Case {
    uint32_t size;
    // 16 bytes is the largest size stored raw and 17 the smallest that is compressed, so the two
    // cases pin the threshold from both sides.
    bool compressed;
  } cases[] = {{4, false}, {12, false}, {16, false}, {17, true}, {48, true}, {1003, true}};
  for (const Case &k : cases) {
    SCOPED_TRACE(k.size);
    MeshVoxel v;
    std::vector<uint8_t> data(k.size);
    for (size_t i = 0; i < data.size(); ++i)
      data[i] = uint8_t(i * 37 + 1);
    addBytes(v, 50, k.size, 1, data.data());
    std::vector<uint8_t> buffer(4096);
    PBufStream stream;
    stream.setBuffer(buffer.data(), int64_t(buffer.size()));
    ASSERT_FALSE(v.save(&stream));
    // Cutting the buffer at the write position lets the last check show that the record ends
    // exactly where the writer stopped.
    buffer.resize(size_t(stream.getPosition()));
    ParsedRecord r = parseRecord(buffer, 0);
    ASSERT_EQ(r.channels.size(), 1u);
    EXPECT_EQ((r.channels[0].flags & 0x10) != 0, k.compressed);
    // A raw channel has a stored length of 0, and a compressed one has the length of its deflated
    // bytes.
    EXPECT_EQ(r.channels[0].storedLength != 0, k.compressed);
    EXPECT_EQ(r.channels[0].data, data);
    EXPECT_EQ(r.channels[0].checksum, referenceChecksum(r.channels[0]));
    EXPECT_EQ(r.end, buffer.size());
    // The flag stays on the record in memory.
    EXPECT_EQ((v.channels[0].flags & 0x10) != 0, k.compressed);
  }
}

// Channels are deflated one after another on a thread's one deflate state:
// each is stored as the bytes compress() gives for it alone, whatever was
// deflated before it, on the caller's thread and on a pool's workers.
TEST(MeshWrite, EachChannelIsDeflatedAsOnItsOwn) {
  std::vector<std::vector<uint8_t>> contents;
  // Sizes alternate between large and small, so the 17-byte channel follows one of 70000. History
  // left in the deflate state would then change its stored bytes.
  for (uint32_t size : {70000u, 17u, 300000u, 4096u}) {
    std::vector<uint8_t> data(size);
    uint32_t x = size;
    for (size_t i = 0; i < data.size(); ++i) {
      // Unsigned arithmetic wraps at 32 bits, and the seed is the size, so each run produces the
      // same content.
      x = x * 1103515245u + 12345u;
      data[i] = uint8_t(i % 251 < 120 ? i % 7 : x >> 24); // runs and noise, so matches reach far back
    }
    contents.push_back(std::move(data));
  }
  // The pool has its own delete function. Giving it to the unique_ptr releases the pool even when
  // a failed ASSERT leaves the test early.
  std::unique_ptr<WinThreadManager, void (*)(WinThreadManager *)> pool(createWinThreadManager(),
                                                                        &WinThreadManager::deleteManager);
  for (ThreadManager *manager : {static_cast<ThreadManager *>(nullptr), static_cast<ThreadManager *>(pool.get())}) {
    // The second round meets deflate states that the first has already used.
    for (int round = 0; round < 2; ++round) {
      SCOPED_TRACE(std::string(manager ? "pool" : "caller") + ", round " + std::to_string(round));
      MeshVoxel v;
      for (size_t k = 0; k < contents.size(); ++k)
        addBytes(v, uint16_t(50 + k), 1, uint32_t(contents[k].size()), contents[k].data());
      // With a pool the channels are deflated here, ahead of the save, which then writes the
      // prepared bytes. Without one, save() does the work on the calling thread. Both ways have to
      // store the same bytes.
      MeshVoxel *list[] = {&v};
      if (manager)
        prepareVoxels(list, 1, manager, 4);
      // One mebibyte is ample: the four channels hold 374113 bytes before compression.
      std::vector<uint8_t> buffer(1 << 20);
      PBufStream stream;
      stream.setBuffer(buffer.data(), int64_t(buffer.size()));
      ASSERT_FALSE(v.save(&stream));
      buffer.resize(size_t(stream.getPosition()));
      ParsedRecord r = parseRecord(buffer, 0);
      ASSERT_EQ(r.channels.size(), contents.size());
      for (size_t k = 0; k < contents.size(); ++k) {
        // compressBound() gives the worst case, which compress() needs as room. It then sets size
        // to the real length, and the vector is cut to that before the comparison.
        std::vector<uint8_t> expect(compressBound(uLong(contents[k].size())));
        uLongf size = uLongf(expect.size());
        ASSERT_EQ(compress(expect.data(), &size, contents[k].data(), uLong(contents[k].size())), Z_OK);
        expect.resize(size);
        // Comparing the stored bytes is stricter than comparing the inflated ones, since different
        // deflate output can inflate to the same data.
        EXPECT_EQ(r.channels[k].stored, expect) << "channel " << k;
        EXPECT_EQ(r.channels[k].data, contents[k]);
      }
    }
  }
}

// A voxel its source cannot give is written as an empty record of its own,
// so that the table entries of the others still point at their records.
TEST(MeshWrite, SaveWritesAnEmptyRecordForAVoxelTheSourceCannotGive) {
  MemorySource source;
  source.add(makeMeshVoxel(), kVoxelMesh);
  // The null entry sits between two good ones, so both the entry before it and the entry after it
  // can be checked.
  source.add(nullptr, kVoxelMesh);
  source.add(makeMeshVoxel(), kVoxelMesh);
  std::vector<uint8_t> buffer(4096);
  PBufStream stream;
  stream.setBuffer(buffer.data(), int64_t(buffer.size()));
  // A missing voxel does not fail the save as a whole.
  ASSERT_EQ(source.save(&stream), 1);
  const size_t table = size_t(Bytes{buffer}.u64(11));
  // The table is a 4-byte count followed by three entries of 36 bytes, 112 bytes in all.
  buffer.resize(table + 4 + 3 * 36); // save leaves the stream at the table offset
  Bytes b{buffer};
  ASSERT_EQ(b.u32(table), 3u);
  // Entry k starts at table + 4 + 36 x k, and its first 8 bytes are the record's offset.
  const size_t first = size_t(b.u64(table + 4)), second = size_t(b.u64(table + 4 + 36)),
               third = size_t(b.u64(table + 4 + 72));
  EXPECT_EQ(second, parseRecord(buffer, first).end);
  EXPECT_EQ(b.u32(second), 0u) << "no channels";
  // An empty record is nothing but its 4-byte channel count of 0, so the next record starts 4
  // bytes on.
  EXPECT_EQ(third, second + 4);
  EXPECT_EQ(parseRecord(buffer, third).channels.size(), size_t(source.voxels[2]->numChannels));
}

TEST(MeshWrite, EmptySourceWritesAnEmptyTable) {
  TempDir dir;
  MemorySource empty;
  ASSERT_TRUE(empty.saveToFile(dir.file("e.znmesh").c_str()));
  std::vector<uint8_t> file = readFile(dir.file("e.znmesh"));
  // A file without voxels is the 19-byte header and a 4-byte count of 0, with the table offset
  // pointing just past the header.
  ASSERT_EQ(file.size(), 23u);
  EXPECT_EQ(Bytes{file}.u64(11), 19u);
  EXPECT_EQ(Bytes{file}.u32(19), 0u);
}

TEST(MeshWrite, AppendAddsAFrameOrJoinsTheLastOne) {
  // The old table's ending decides where new voxels go. After a closing 0 a new frame starts: 1 +
  // 1 = 2 frames, the last with one voxel. Without it the last frame is still open and grows from
  // two voxels to three.
  struct Case {
    bool incremental;
    size_t frames;
    size_t lastFrameVoxels;
  } cases[] = {{true, 2, 1}, {false, 1, 3}};
  for (const Case &k : cases) {
    SCOPED_TRACE(k.incremental ? "written incrementally" : "written by save");
    TempDir dir;
    std::string path = dir.file("f.znmesh");
    auto source = makeSource();
    if (k.incremental) {
      PFileStream out;
      ASSERT_FALSE(out.Create(path.c_str(), 0));
      IncrementalSaveState *s = source->incrementalSave_begin(&out, 0);
      for (int i = 0; i < 2; ++i)
        source->incrementalSave_addVoxel(source->voxels[i].get(), source->boxes[i], source->flagsOf[i], s);
      source->incrementalSave_end(s);
      ASSERT_FALSE(out.Close());
    } else {
      ASSERT_TRUE(source->saveToFile(path.c_str()));
    }
    const std::vector<uint8_t> before = readFile(path);
    const size_t oldTable = size_t(Bytes{before}.u64(11));

    PFileStream io;
    // Appending has to read the old header and table before it writes, so the file is opened for
    // both.
    ASSERT_FALSE(io.OpenFile(path.c_str(), PFileStream::kGenericRead | PFileStream::kGenericWrite,
                             PFileStream::kShareRead, 0));
    IncrementalSaveState *s = source->incrementalSave_begin(&io, 1);
    ASSERT_NE(s, nullptr);
    auto extra = makeMeshVoxel(5.0f);
    source->incrementalSave_addVoxel(extra.get(), box(5, 0, 0, 6, 1, 0), kVoxelMesh, s);
    source->incrementalSave_end(s);
    ASSERT_FALSE(io.Close());

    const std::vector<uint8_t> after = readFile(path);
    // Everything of the old file but the table offset is still in place.
    ASSERT_GT(after.size(), before.size());
    // The first 19 bytes are left out because the table offset among them changes. Everything
    // after them is kept, the old table included, since a new table is written further on.
    EXPECT_TRUE(std::equal(before.begin() + 19, before.end(), after.begin() + 19));
    bool closed = false;
    size_t end = 0;
    auto frames = parseTable(after, size_t(Bytes{after}.u64(11)), closed, end);
    EXPECT_TRUE(closed);
    EXPECT_EQ(end, after.size());
    ASSERT_EQ(frames.size(), k.frames);
    ASSERT_EQ(frames.back().size(), k.lastFrameVoxels);
    // The new record starts at the old end of the file, not over the old table.
    EXPECT_EQ(frames.back().back().offset, before.size()) << "new records follow the old table";
    EXPECT_GE(frames.back().back().offset, oldTable);
    ParsedRecord r = parseRecord(after, size_t(frames.back().back().offset));
    EXPECT_EQ(r.channels[0].data, channelBytes(&extra->channels[0]));
  }
}

TEST(MeshWrite, AppendRefusesFilesItCannotRead) {
  TempDir dir;
  std::string path = dir.file("bad.znmesh");
  // These 12 bytes have the wrong magic and are also shorter than the 19-byte header.
  writeFile(path, {'n', 'o', 't', ' ', 'a', ' ', 'm', 'e', 's', 'h', 0, 0});
  PFileStream io;
  ASSERT_FALSE(io.OpenFile(path.c_str(), PFileStream::kGenericRead | PFileStream::kGenericWrite,
                           PFileStream::kShareRead, 0));
  MemorySource s;
  // Refusal is a null state, so a caller has to test it before adding voxels.
  EXPECT_EQ(s.incrementalSave_begin(&io, 1), nullptr);
}

TEST(MeshWrite, FailedWritesReachTheCaller) {
  // A device that refuses every write: the save still returns, the close fails.
  if (std::filesystem::exists("/dev/full")) {
    auto source = makeSource();
    EXPECT_FALSE(source->saveToFile("/dev/full"));
  }
  TempDir dir;
  // Saving does not create missing directories; the failure comes back as false.
  EXPECT_FALSE(makeSource()->saveToFile(dir.file("missing/dir/x.znmesh").c_str()));

  // A voxel record cut short by a full buffer ends its chain with the voxel record.
  auto voxel = makeMeshVoxel();
  // Thirty bytes have room for the channel count and some of the first channel, but not for the
  // whole record.
  uint8_t small[30];
  PBufStream stream;
  stream.setBuffer(small, sizeof small);
  ErrorCode err = voxel->save(&stream);
  ASSERT_TRUE(err);
  // The head of the chain is the outermost message, added by the voxel. The stream's own message
  // about the bytes written is deeper down and appears only in the full text.
  EXPECT_STREQ(err.head()->context, "ZnUtils::MeshVoxel::save");
  EXPECT_STREQ(err.head()->message, "Error writing mesh voxel");
  EXPECT_NE(std::string(err.getText().c_str()).find("bytes written"), std::string::npos);
}

// A channel whose size passes the 32-bit record or whose data is missing is
// refused before any of its bytes: its header would promise bytes that are
// never written, or the data would be read at address 0.
TEST(MeshWrite, ChannelsTheRecordCannotHoldAreRefused) {
  uint8_t byte = 0;
  // 65536 x 65536 is 2^32, which wraps to 0 in 32 bits and would pass for an empty channel. The
  // two cases without data cover both paths: 12 bytes would be stored raw and 48 would be
  // compressed.
  struct Case {
    uint32_t elementSize, numElements;
    void *data;
    const char *message;
  } cases[] = {{65536, 65536, &byte, "Mesh channel 0 too large (65536 x 65536 bytes)"},
               {12, 1, nullptr, "Mesh channel 0 has no data"},
               {12, 4, nullptr, "Mesh channel 0 has no data"}};
  for (const Case &k : cases) {
    SCOPED_TRACE(k.message);
    MeshVoxel v;
    addBytes(v, 50, 1, 1, &byte);
    // The buffer made by addBytes() is released before the record is bent into shape, because the
    // next lines overwrite the pointer to it.
    v.channels[0].freeData();
    v.channels[0].elementSize = k.elementSize;
    v.channels[0].numElements = k.numElements;
    v.channels[0].data = k.data;
    std::vector<uint8_t> buffer(64);
    PBufStream stream;
    stream.setBuffer(buffer.data(), int64_t(buffer.size()));
    ErrorCode err = v.save(&stream);
    ASSERT_TRUE(err);
    EXPECT_NE(std::string(err.getText().c_str()).find(k.message), std::string::npos);
    // The count is written before the channels are looked at, so its 4 bytes are in the stream
    // when the channel is refused.
    EXPECT_EQ(stream.getPosition(), 4) << "only the channel count is written";
    // freeData() leaves the ownership flag set, so the voxel would otherwise try to free the local
    // byte when it is destroyed.
    v.channels[0].data = nullptr;
  }
}

TEST(MeshWrite, WriteHeaderAndComputeBBox) {
  uint8_t buffer[11];
  PBufStream stream;
  stream.setBuffer(buffer, sizeof buffer);
  ASSERT_FALSE(writeHeader(&stream));
  // Version 4096 is 0x1000, stored low byte first as 00 10 00 00. memcmp is needed because the
  // header contains zero bytes, where a string comparison would stop.
  EXPECT_EQ(std::memcmp(buffer, "znmesh\0\0\x10\0\0", 11), 0);
  // Five bytes cannot even hold the magic, so the write has to fail.
  stream.setBuffer(buffer, 5);
  ErrorCode err = writeHeader(&stream);
  ASSERT_TRUE(err);
  EXPECT_STREQ(err.head()->message, "Error writing znmesh header");

  MemorySource s;
  // Only the visible mesh and hair voxels count. Their union runs from (0, 0, -1) to (2, 1, 1):
  // the hair gives the low z and high x, the mesh the high y and z. The -9 of the preview and the
  // -5 of the hidden mesh must not appear.
  s.add(std::make_unique<MeshVoxel>(), kVoxelMesh, box(0, 0, 0, 1, 1, 1));
  s.add(std::make_unique<MeshVoxel>(), kVoxelPreview, box(-9, -9, -9, 9, 9, 9));
  s.add(std::make_unique<MeshVoxel>(), kVoxelMesh | kVoxelHidden, box(-5, 0, 0, 0, 0, 0));
  s.add(std::make_unique<MeshVoxel>(), kVoxelHair, box(0, 0, -1, 2, 0.5f, 0));
  MeshBBox b = s.computeBBox();
  EXPECT_EQ(std::vector<float>(b.pmin, b.pmin + 3), (std::vector<float>{0, 0, -1}));
  EXPECT_EQ(std::vector<float>(b.pmax, b.pmax + 3), (std::vector<float>{2, 1, 1}));
}
