/*
 * Builds small particle files in memory, feeds them to PrtInterface and checks the voxels or the
 * error that come back. prtFile writes header, channel table and compressed body, so a test can
 * describe a good file or bend a single field of it. After a successful init, voxel 0 holds the
 * particles and voxel 1 a thinned preview; channelValues unpacks a channel of either by its id.
 * Two tests run the reader in a child process to measure or cap its memory, and the last one
 * watches the stream reads through RecordingStream.
 */
#include "znutils/readers/PrtInterface.h"

#include <zlib.h>

#include "ReaderTestSupport.h"
#include "znutils/core/PMemoryStream.h"
#include "znutils/meshfile/MeshFormat.h"
#include "znutils/meshfile/MeshObjectInfo.h"
#include "znutils/meshfile/MeshSetsData.h"
#include "znutils/testing/MeasuredChild.h"

using namespace ZnUtils;
using ReaderTest::Bytes;
using ReaderTest::channelValues;
using ReaderTest::message;

namespace {

// One entry of the channel table. The records built below show the widths the reader must assume:
// type 1 and type 4 take 4 bytes per value, type 2 takes 8, type 3 takes 2, type 5 takes 8 and
// type 9 takes 1. offset counts bytes from the start of a record.
struct Channel {
  std::string name;
  int32_t type, arity, offset;
};

// A PRT file of the given channels; records is the uncompressed body.
std::vector<uint8_t> prtFile(const std::vector<Channel> &channels, int64_t count, const std::string &records,
                             size_t truncateCompressedTo = SIZE_MAX, int32_t version = 1) {
  // The fixed header adds up to the 56 it announces: 8 bytes of magic, 4 of length, 32 of
  // signature, 4 of version and 8 of count. Tests that patch bytes by index rely on this layout.
  Bytes b;
  b.raw(std::string("\xC0PRT\r\n\x1A\n", 8)).put<int32_t>(56);
  std::string signature = "Extensible Particle Format";
  signature.resize(32, '\0');
  b.raw(signature).put<int32_t>(version).put<int64_t>(count);
  // The last number is the size of a table entry: 32 bytes of name and three 4-byte integers make
  // 44. The body therefore starts at 56 + 12 + 44 times the number of channels.
  b.put<int32_t>(4).put<int32_t>(int32_t(channels.size())).put<int32_t>(44);
  for (const Channel &c : channels) {
    std::string name = c.name;
    name.resize(32, '\0');
    b.raw(name).put(c.type).put(c.arity).put(c.offset);
  }
  // compressBound gives the worst case, so compress2 has room enough; it then overwrites size with
  // the real length, which the resize below uses to drop the unused tail.
  uLongf size = compressBound(records.size());
  std::string z(size, '\0');
  compress2(reinterpret_cast<Bytef *>(z.data()), &size, reinterpret_cast<const Bytef *>(records.data()),
            records.size(), 6);
  // The default SIZE_MAX keeps the whole stream; a smaller value cuts it off and leaves the
  // header's count as it was.
  z.resize(std::min<size_t>(size, truncateCompressedTo));
  b.raw(z);
  return std::vector<uint8_t>(b.data.begin(), b.data.end());
}

// Makes n records of 12 bytes with x equal to the record index and y and z fixed at 2 and 3, so a
// test can tell from x which record it got.
std::string positions(int n) {
  Bytes b;
  for (int i = 0; i < n; ++i)
    b.put(float(i)).put(2.0f).put(3.0f);
  return b.str();
}

} // namespace

TEST(PrtInterface, PositionOnlyGetsIdsAndConstantSizes) {
  PrtInterface prt;
  // In order: the preview limit, the particle size, the velocity factor and the axis flip, as the
  // later tests show by varying them.
  PrtParameters p{100, 0.25f, 1.0f / 24, 0};
  // The lower-case name is deliberate input: other tests write "Position", and both spellings must
  // be found.
  ASSERT_FALSE(prt.initFromMemory(prtFile({{"position", 4, 3, 0}}, 3, positions(3)), p));
  MeshVoxel *v = prt.getVoxel(0, nullptr);
  ASSERT_EQ(v->numChannels, 3);
  EXPECT_EQ(v->channels[0].channelId, kChParticles);
  EXPECT_EQ(v->channels[1].channelId, 35);
  EXPECT_EQ(v->channels[2].channelId, 31);
  // Without a "Size" channel the size parameter itself becomes the size of the three particles.
  EXPECT_EQ(channelValues<float>(v, 31), (std::vector<float>{0.25f, 0.25f, 0.25f}));
  EXPECT_EQ(channelValues<int32_t>(v, 35), (std::vector<int32_t>{0, 0, 0}));
  float box[6];
  prt.getVoxelBBox(box, 0);
  // Three minima, then three maxima. The centres span x 0 to 2 at y 2 and z 3, and the size of
  // 0.25 pads both ends: x runs from -0.25 to 2.25.
  EXPECT_EQ(std::vector<float>(box, box + 6), (std::vector<float>{-0.25f, 1.75f, 2.75f, 2.25f, 2.25f, 3.25f}));
  MeshVoxel *preview = prt.getVoxel(1, nullptr);
  EXPECT_EQ(prt.getVoxelFlags(1), kVoxelPreview);
  EXPECT_EQ(prt.getVoxelFlags(0), kVoxelParticles);
  MeshObjectInfoTable table;
  const MeshChannel *objects = preview->getChannel(kChMeshObjects);
  ASSERT_NE(objects, nullptr);
  // An ErrorCode converts to true on failure, hence ASSERT_FALSE for a load that must succeed.
  ASSERT_FALSE(table.load(objects->data, objects->dataSize()));
  ASSERT_EQ(table.getNumObjects(), 1);
  EXPECT_STREQ(table.getObject(0).name.c_str(), "particles");
  DefaultMeshSetsData sets;
  const MeshChannel *setsChannel = preview->getChannel(kChSetsData);
  ASSERT_FALSE(sets.load(setsChannel->data, setsChannel->dataSize()));
  EXPECT_EQ(sets.getNumSets(kSetColor), 0);
}

TEST(PrtInterface, ChannelTypesFlipsAndVelocityScale) {
  // Record: ID int64 (skipped, 8 bytes), Position float16 x3, Velocity
  // float64 x3, Size float32, Color float32 x3.
  Bytes rec;
  // The three half floats are 1, 2 and 3. With the 8-byte ID before them they end at byte 14,
  // where Velocity starts; its 24 bytes lead to Size at 38 and Color at 42.
  rec.put<int64_t>(7).put<uint16_t>(0x3C00).put<uint16_t>(0x4000).put<uint16_t>(0x4200);
  rec.put(25.0).put(50.0).put(75.0).put(2.0f).put(0.5f).put(0.25f).put(1.0f);
  const std::vector<Channel> channels = {{"ID", 2, 1, 0}, {"Position", 3, 3, 8}, {"Velocity", 5, 3, 14},
                                         {"Size", 4, 1, 38}, {"Color", 4, 3, 42}};
  struct Case {
    // Flip 0 keeps (x, y, z), 1 gives (x, z, y), 2 gives (x, -z, y) and 3 gives (z, y, x).
    // Positions and velocities must turn alike, so both columns hold the same numbers.
    int flip;
    std::vector<float> position, velocity;
  } cases[] = {{0, {1, 2, 3}, {1, 2, 3}}, {1, {1, 3, 2}, {1, 3, 2}}, {2, {1, -3, 2}, {1, -3, 2}},
               {3, {3, 2, 1}, {3, 2, 1}}};
  for (const Case &c : cases) {
    PrtInterface prt;
    ASSERT_FALSE(prt.initFromMemory(prtFile(channels, 1, rec.str()), PrtParameters{100, 2.0f, 1.0f / 25, c.flip}));
    MeshVoxel *v = prt.getVoxel(0, nullptr);
    EXPECT_EQ(channelValues<float>(v, kChParticles), c.position) << c.flip;
    const auto vel = channelValues<float>(v, 32);
    ASSERT_EQ(vel.size(), 3u);
    // The stored 25, 50 and 75 times 1/25 give 1, 2 and 3, but 1/25 has no exact float form, so a
    // small tolerance is needed.
    for (int k = 0; k < 3; ++k)
      EXPECT_NEAR(vel[k], c.velocity[k], 1e-5f);
    // A stored size is multiplied by the size parameter: 2 times 2 is 4.
    EXPECT_EQ(channelValues<float>(v, 31), std::vector<float>{4.0f});
    // Colours are no directions and keep their order whatever the flip.
    EXPECT_EQ(channelValues<float>(v, kChMapVertexBase), (std::vector<float>{0.5f, 0.25f, 1.0f}));
  }
}

// The limit sets a whole-number stride and is no hard cap: 250 / 100 gives 2, which leaves 125
// particles. The second one is record 3, which fits keeping the last record of each pair. A count
// below the limit is kept whole, and a limit of 0 empties the preview.
TEST(PrtInterface, PreviewStride) {
  struct Case {
    int count, limit;
    size_t previewCount;
    float second;
  } cases[] = {{250, 100, 125, 3.0f}, {50, 100, 50, 1.0f}, {50, 0, 0, 0.0f}};
  for (const Case &c : cases) {
    PrtInterface prt;
    ASSERT_FALSE(prt.initFromMemory(prtFile({{"Position", 4, 3, 0}}, c.count, positions(c.count)),
                                    PrtParameters{c.limit, 1.0f, 1.0f, 0}));
    const auto p = channelValues<float>(prt.getVoxel(1, nullptr), kChParticles);
    ASSERT_EQ(p.size(), 3 * c.previewCount) << c.count << "/" << c.limit;
    if (c.previewCount > 1) {
      EXPECT_EQ(p[3], c.second);
    }
  }
}

// The offset and arity cases turn on the computed record size. Position at offset 4 would end at
// byte 16 of a 12-byte record; a Junk arity of -1 shrinks the record to 8 bytes, and -9 takes it
// to 12 - 36 = -24.
TEST(PrtInterface, DamagedFiles) {
  const std::vector<Channel> pos = {{"Position", 4, 3, 0}};
  struct Case {
    const char *what;
    std::vector<uint8_t> bytes;
    // Part of the expected text, searched for as a substring because some messages go on with
    // numbers.
    std::string message;
  } cases[] = {
      {"short header", std::vector<uint8_t>(20, 0), "File is shorter than its header"},
      // Versions past 1 lay the table out otherwise; a file without the
      // magic is no PRT file at all.
      {"version 2", prtFile(pos, 1, positions(1), SIZE_MAX, 2), "Unsupported version: 2"},
      {"version 3", prtFile(pos, 1, positions(1), SIZE_MAX, 3), "Unsupported version: 3"},
      {"version -1", prtFile(pos, 1, positions(1), SIZE_MAX, -1), "Unsupported version: -1"},
      {"no magic", [&] {
         auto b = prtFile(pos, 1, positions(1));
         // Index 1 is the P of the magic.
         b[1] = 'X';
         return b;
       }(),
       "Format error: magic number not found"},
      {"truncated zlib", prtFile(pos, 1000, positions(1000), 100), "Particle data is truncated"},
      {"count beyond the data", prtFile(pos, int64_t(1) << 40, positions(1)), "Particle count"},
      {"no position", prtFile({{"Size", 4, 1, 0}}, 1, positions(1).substr(0, 4)),
       "Format error: no \"Position\" channel"},
      {"arity too small", prtFile({{"Position", 4, 2, 0}}, 1, positions(1).substr(0, 8)), "Channel \"Position\" has 2"},
      {"offset outside the record", prtFile({{"Position", 4, 3, 4}}, 1, positions(1)), "lies outside"},
      {"record shrunk by a negative arity", prtFile({{"Position", 4, 3, 0}, {"Junk", 4, -1, 12}}, 1, positions(1)),
       "lies outside"},
      {"record below zero bytes", prtFile({{"Position", 4, 3, 0}, {"Junk", 4, -9, 12}}, 1, positions(1)),
       "lies outside"},
      {"not zlib", [&] {
         auto b = prtFile(pos, 1, positions(1));
         b[b.size() - 10] ^= 0xFF;
         // With one channel the body starts at byte 112. A zero there names no compression method
         // zlib knows, so inflating fails at the stream's header.
         b[56 + 12 + 44] = 0x00; // break the zlib header byte
         return b;
       }(),
       "zlib error"},
  };
  for (const Case &c : cases) {
    PrtInterface prt;
    const ErrorCode err = prt.initFromMemory(c.bytes, PrtParameters{});
    ASSERT_TRUE(err) << c.what;
    // Code 2 marks bad content, as opposed to the 1 that OpenErrors expects for a file that cannot
    // be opened.
    EXPECT_EQ(err.getCode(), 2) << c.what;
    EXPECT_NE(message(err).find(c.message), std::string::npos) << c.what << ": " << message(err);
    EXPECT_STREQ(err.head()->context, "ZnUtils::PrtInterface::init");
  }
}

TEST(PrtInterface, VersionZeroReadsAsOne) {
  PrtInterface prt;
  // SIZE_MAX has to be spelled out to reach the version argument behind it.
  const ErrorCode err = prt.initFromMemory(prtFile({{"Position", 4, 3, 0}}, 2, positions(2), SIZE_MAX, 0), PrtParameters{});
  ASSERT_FALSE(err) << message(err);
  EXPECT_EQ(channelValues<float>(prt.getVoxel(0, nullptr), 30), (std::vector<float>{0, 2, 3, 1, 2, 3}));
}

TEST(PrtInterface, ChannelsNotConvertedAreOnlyCounted) {
  // A negative header length skips nothing; a wide channel and one whose
  // offset lies past the record are never read, only their bytes counted.
  const std::vector<Channel> channels = {
      {"Position", 4, 3, 0}, {"Blob", 9, 70000, 12}, {"Junk", 4, 1, 999999}};
  std::string records;
  for (int i = 0; i < 2; ++i) {
    Bytes b;
    b.put(float(i + 1)).put(2.0f).put(3.0f);
    // A record is 12 + 70000 + 4 bytes. If Blob's arity were cut to 16 bits it would count as
    // 4464, and the second particle would be read out of this filler instead of giving x = 2.
    records += b.str() + std::string(70000 + 4, char(0x7F));
  }
  auto bytes = prtFile(channels, 2, records);
  // Bytes 8 to 11 hold the header length, right behind the magic; four 0xFF make it -1.
  bytes[8] = bytes[9] = bytes[10] = bytes[11] = 0xFF;
  PrtInterface prt;
  const ErrorCode err = prt.initFromMemory(bytes, PrtParameters{100, 1.0f, 1.0f, 0});
  ASSERT_FALSE(err) << message(err);
  EXPECT_EQ(channelValues<float>(prt.getVoxel(0, nullptr), kChParticles),
            (std::vector<float>{1, 2, 3, 2, 2, 3}));
}

TEST(PrtInterface, NegativeArityOfAChannelNotConvertedCountsInTheRecord) {
  // 12 bytes of position, 8 of "ID" and -4 of "Junk": records of 16 bytes.
  const std::vector<Channel> channels = {{"Position", 4, 3, 0}, {"ID", 1, 2, 12}, {"Junk", 1, -1, 16}};
  std::string records;
  for (int i = 0; i < 3; ++i) {
    Bytes b;
    // These four bytes are what ID and Junk leave together, 8 - 4. Read as a float they are NaN,
    // so a wrong record size would spoil the comparison.
    b.put(float(i + 1)).put(2.0f).put(3.0f).put(int32_t(-1));
    records += b.str();
  }
  PrtInterface prt;
  const ErrorCode err = prt.initFromMemory(prtFile(channels, 3, records), PrtParameters{100, 1.0f, 1.0f, 0});
  ASSERT_FALSE(err) << message(err);
  EXPECT_EQ(channelValues<float>(prt.getVoxel(0, nullptr), kChParticles),
            (std::vector<float>{1, 2, 3, 2, 2, 3, 3, 2, 3}));
}

TEST(PrtInterface, OpenErrors) {
  PrtInterface prt;
  ErrorCode err = prt.init(nullptr, PrtParameters{});
  EXPECT_EQ(message(err), "Cannot open file, invalid filename.\"");
  EXPECT_EQ(err.getCode(), 1);
  // The same object is used again after a failed init, so the failure must not block a second
  // attempt.
  err = prt.init("/nonexistent/a.prt", PrtParameters{});
  EXPECT_EQ(message(err), "Cannot open file \"/nonexistent/a.prt\"");
  EXPECT_EQ(err.getCode(), 1);
}

namespace {

/// Bytes that zlib cannot shrink.
std::string noise(size_t size) {
  std::string s(size, '\0');
  uint32_t x = 12345;
  for (char &c : s) {
    x = x * 1664525u + 1013904223u;
    // The top byte is taken because the low bits of such a generator repeat after short cycles,
    // which zlib could exploit. The fixed seed gives the same bytes on each run.
    c = char(x >> 24);
  }
  return s;
}

// Runs the reader in a child under a limit in bytes and returns the error text it reports. The
// measurements go to run, so a test can check memory use without disturbing its own process.
std::string initInChild(const std::vector<uint8_t> &bytes, ZnTest::MeasuredChildResult &run, int64_t limit) {
  run = ZnTest::runMeasuredChild(
      [&] {
        PrtInterface prt;
        return message(prt.initFromMemory(bytes, PrtParameters{}));
      },
      limit);
  return run.output;
}

} // namespace

TEST(PrtInterface, ShortStreamsCostWhatTheyHoldNotWhatTheyAnnounce) {
  // 1 MB of records that do not compress, announced as 960 MB of particles
  // (within zlib's largest ratio): the reader grows its buffer as the
  // stream gives bytes and reports the cut.
  const std::vector<Channel> pos = {{"Position", 4, 3, 0}};
  // 80,000,000 records of 12 bytes make the announced 960,000,000, about 915 times the 1,048,576
  // really held; deflate can reach about 1032, so the ratio alone does not give the cut away.
  const std::vector<uint8_t> bytes = prtFile(pos, 80'000'000, noise(1 << 20));
  ZnTest::MeasuredChildResult run;
  const std::string text = initInChild(bytes, run, int64_t(2) << 30);
  EXPECT_TRUE(run.exited);
  EXPECT_NE(text.find("Particle data is truncated: 1048576 of 960000000 bytes"), std::string::npos) << text;
  // The limit of 2 GiB leaves room for the full announced size, so it is this bound of 256 MiB
  // that catches a buffer allocated up front.
  EXPECT_LT(run.peakKiB, 256 * 1024);
}

TEST(PrtInterface, ParticleDataBeyondMemoryIsAnError) {
  // 96 MB of real (zero) records in a 96 KB stream, read by a child that may
  // take 48 MB.
  const std::vector<Channel> pos = {{"Position", 4, 3, 0}};
  const std::vector<uint8_t> bytes = prtFile(pos, 8'000'000, std::string(96'000'000, '\0'));
  ZnTest::MeasuredChildResult run;
  const std::string text = initInChild(bytes, run, int64_t(48) << 20);
  // Without a limit the 96 MB would simply be allocated and no error would arise, so there is
  // nothing to check.
  if (!run.limited)
    GTEST_SKIP() << "memory limits are not applied in sanitizer builds";
  EXPECT_TRUE(run.exited);
  EXPECT_NE(text.find("Out of memory: cannot allocate"), std::string::npos) << text;
}

namespace {

/// A stream over memory that records the largest read asked of it.
class RecordingStream final : public PStream {
public:
  explicit RecordingStream(std::vector<uint8_t> bytes) : inner_(std::move(bytes)) {}
  ErrorCode Open() override { return inner_.Open(); }
  ErrorCode Close() override { return inner_.Close(); }
  ErrorCode Flush() override { return {}; }
  ErrorCode Write(const void *data, int32_t size, int32_t *written) override { return inner_.Write(data, size, written); }
  ErrorCode WriteString(const char *text) override { return inner_.WriteString(text); }
  ErrorCode Read(void *data, int32_t size, int32_t *read) override {
    // Notes the size asked for, before the call, so a short read still counts with its full
    // request.
    largestRead = std::max(largestRead, size);
    ++reads;
    return inner_.Read(data, size, read);
  }
  ErrorCode Seek(int64_t position) override { return inner_.Seek(position); }
  ErrorCode SeekOff(int64_t offset) override { return inner_.SeekOff(offset); }
  ErrorCode SeekEnd(int64_t offset) override { return inner_.SeekEnd(offset); }
  int64_t getSize() override { return inner_.getSize(); }
  int64_t getPosition() override { return inner_.getPosition(); }
  int isEof() override { return inner_.isEof(); }
  int isOpen() override { return inner_.isOpen(); }

  int32_t largestRead = 0;
  int reads = 0;

private:
  PMemoryStream inner_;
};

} // namespace

// The compressed records are streamed through a buffer of 100,000 bytes:
// the file is never read into memory whole.
TEST(PrtInterface, BodyIsReadInChunksOf100000Bytes) {
  const int n = 60000;
  Bytes b;
  uint32_t state = 1;
  for (int i = 0; i < n; ++i) {
    state = state * 1664525u + 1013904223u;
    // The shift leaves 24 bits, which a float holds exactly.
    b.put(float(i)).put(float(state >> 8)).put(3.0f); // little to compress
  }
  const std::vector<uint8_t> file = prtFile({{"Position", 4, 3, 0}}, n, b.str());
  // Guards the test itself: a body that compressed too well would fit into a few reads and prove
  // nothing about chunks.
  ASSERT_GT(file.size(), 300000u);
  RecordingStream stream(file);
  ASSERT_FALSE(stream.Open());
  PrtInterface prt;
  // The stream is already open, and the name stands for no file on disk.
  ASSERT_FALSE(prt.init(stream, "records.prt", PrtParameters{}));
  EXPECT_LE(stream.largestRead, 100000);
  EXPECT_GE(stream.reads, int(file.size() / 100000));
  const auto pos = channelValues<float>(prt.getVoxel(0, nullptr), kChParticles);
  ASSERT_EQ(pos.size(), size_t(3 * n));
  // The last record must arrive intact, x = 59999, which shows that records split between two
  // chunks are joined again.
  EXPECT_EQ(pos[3 * (n - 1)], float(n - 1));
}

