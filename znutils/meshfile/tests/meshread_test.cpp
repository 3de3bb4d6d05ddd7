// Reading znmesh files: tables, header and table errors, voxels shared
// between threads, and damaged files.
#include <atomic>
#include <functional>
#include <set>
#include <barrier>
#include <thread>

#include <gtest/gtest.h>

#include "RecordParser.h"
#include "znutils/testing/Files.h"
#include "znutils/testing/TempDir.h"
#include "znutils/testing/VoxelFixtures.h"
#include "znutils/core/DefaultProgress.h"
#include "znutils/core/PFileStream.h"
#include "znutils/meshfile/DefMeshFile.h"

using namespace ZnTest;
using namespace ZnUtils;

namespace {

std::string writeSample(const TempDir &dir, const char *name = "s.znmesh") {
  std::string path = dir.file(name);
  EXPECT_TRUE(makeSource()->saveToFile(path.c_str()));
  return path;
}

/// A file of `frames` frames, one mesh voxel each, written incrementally.
std::string writeFrames(const TempDir &dir, int frames) {
  std::string path = dir.file("frames.znmesh");
  PFileStream out;
  EXPECT_FALSE(out.Create(path.c_str(), 0));
  MemorySource source;
  IncrementalSaveState *s = source.incrementalSave_begin(&out, 0);
  for (int f = 0; f < frames; ++f) {
    if (f)
      source.incrementalSave_nextFrame(s);
    auto v = makeMeshVoxel(float(f));
    source.incrementalSave_addVoxel(v.get(), box(float(f), 0, 0, 1, 1, 0), kVoxelMesh, s);
  }
  source.incrementalSave_end(s);
  EXPECT_FALSE(out.Close());
  return path;
}

std::string firstMessage(const ErrorCode &e) { return e.head() ? e.head()->message : ""; }
std::string causeMessage(const ErrorCode &e) {
  return e.head() && e.head()->cause ? e.head()->cause->message : "";
}

} // namespace

TEST(MeshRead, ReadsBackTheSameChannels) {
  TempDir dir;
  std::string path = writeSample(dir);
  auto source = makeSource();
  DefMeshFile file;
  ASSERT_FALSE(file.init(path.c_str()));
  EXPECT_EQ(file.getNumFrames(), 1);
  ASSERT_EQ(file.getNumVoxels(), 2);
  EXPECT_EQ(file.getSourceKind(), 1);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(file.getVoxelFlags(i), source->flagsOf[i]);
    EXPECT_EQ(file.getVoxelBBox(i).pmax[1], 1.0f);
    uint64_t used = 0;
    MeshVoxel *v = file.getVoxel(i, &used);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(used, v->getMemUsage());
    EXPECT_EQ(v->channelsSorted, 1);
    EXPECT_EQ(v->voxelIndex, i);
    EXPECT_EQ(v->frameIndex, 0u);
    const MeshVoxel &original = *source->voxels[i];
    ASSERT_EQ(v->numChannels, original.numChannels);
    for (int c = 0; c < original.numChannels; ++c) {
      const MeshChannel &o = original.channels[c];
      const MeshChannel *r = v->getChannel(o.channelId);
      ASSERT_NE(r, nullptr) << o.channelId;
      EXPECT_EQ(channelBytes(r), channelBytes(&o)) << o.channelId;
      EXPECT_EQ(r->dependsOnChannelId, o.dependsOnChannelId);
      EXPECT_EQ(r->flags & kChannelOwnsData, 0u) << "loaded data lives in the voxel's block";
      EXPECT_EQ(reinterpret_cast<uintptr_t>(r->data) % 8, 0u);
    }
    uint64_t freed = 0;
    file.releaseVoxel(v, &freed);
    EXPECT_EQ(freed, used);
  }
  // Index outside the frame.
  EXPECT_EQ(file.getVoxel(2, nullptr), nullptr);
  EXPECT_EQ(file.getVoxelFlags(7), 0u);
  EXPECT_EQ(file.getVoxelBBox(-1).pmin[0], 1e20f);
}

TEST(MeshRead, EveryVoxelKindRoundTripsThroughBothSaves) {
  // One voxel of each kind, with channels of no elements, of 16 bytes (the
  // largest stored raw) and of 17 bytes (the smallest compressed), written
  // by the whole-file save and by the incremental save (two frames) and
  // read back channel for channel.
  auto bytes = [](size_t n, uint8_t seed) {
    std::vector<uint8_t> b(n);
    for (size_t i = 0; i < n; ++i)
      b[i] = uint8_t(seed + 7 * i);
    return b;
  };
  struct Kind {
    const char *name;
    uint32_t flags;
    std::function<std::unique_ptr<MeshVoxel>()> make;
  };
  const Kind kinds[] = {
      {"mesh", kVoxelMesh,
       [] { return makeMeshVoxel(3.0f); }},
      {"mesh with normals, face info and an empty map channel", kVoxelMesh | kVoxelHidden,
       [&] {
         auto v = makeMeshVoxel();
         addArray<float>(*v, kChNormals, 12, {0, 0, 1}, kChNormalFaces, kChannelPerVertex);
         addArray<uint32_t>(*v, kChNormalFaces, 12, {0, 0, 0, 0, 0, 0}, 0, kChannelFaces);
         addBytes(*v, kChFaceInfo, 12, 2, bytes(24, 1).data(), kChFaces, kChannelPerFace);
         addBytes(*v, 1001, 12, 0, nullptr, 2001, kChannelPerVertex);
         addBytes(*v, kChUserAttributes, 16, 1, bytes(16, 2).data(), 0, kChannelBlock);
         addBytes(*v, 54, 17, 1, bytes(17, 3).data(), 0, kChannelBlock);
         return v;
       }},
      {"hair", kVoxelHair,
       [&] {
         auto v = std::make_unique<MeshVoxel>();
         addArray<float>(*v, kChHairVertices, 12, {0, 0, 0, 0, 1, 0, 0, 2, 0, 1, 0, 0, 1, 1, 0}, kChHairStrands,
                         kChannelPerVertex);
         addArray<uint32_t>(*v, kChHairStrands, 4, {3, 2}, 0, kChannelStrandCounts);
         addArray<float>(*v, 16, 4, {0.1f, 0.2f, 0.3f, 0.4f, 0.5f}, kChHairStrands, kChannelPerVertex);
         return v;
       }},
      {"particles", kVoxelParticles,
       [&] {
         auto v = std::make_unique<MeshVoxel>();
         addArray<float>(*v, kChParticles, 12, {0, 0, 0, 1, 2, 3}, 0, kChannelPerParticle);
         addArray<float>(*v, 31, 4, {0.5f, 0.25f}, 0, kChannelPerParticle);
         addArray<float>(*v, 32, 12, {1, 0, 0, 0, 1, 0}, 0, kChannelPerParticle);
         addArray<int32_t>(*v, 34, 4, {7, 9}, 0, kChannelPerParticle);
         return v;
       }},
      {"instance source", kVoxelMesh | kVoxelInstanceSource, [] { return makeMeshVoxel(1.0f); }},
      {"instance", kVoxelMesh | kVoxelInstance,
       [&] {
         auto v = std::make_unique<MeshVoxel>();
         addArray<int32_t>(*v, kChInstanceSource, 4, {4}, 0, kChannelBlock);
         addBytes(*v, kChInstanceTransforms, 104, 2, bytes(208, 4).data(), 0, kChannelBlock);
         return v;
       }},
      {"empty", kVoxelMesh, [] { return std::make_unique<MeshVoxel>(); }},
      {"preview", kVoxelPreview, [] { return makePreviewVoxel(); }},
  };
  MemorySource source;
  for (size_t k = 0; k < std::size(kinds); ++k)
    source.add(kinds[k].make(), kinds[k].flags, box(float(k), 0, 0, float(k) + 1, 1, 2));
  // Kept apart from the source: the save marks compressed channels in the
  // records it is given.
  std::vector<std::unique_ptr<MeshVoxel>> expected;
  for (const Kind &kind : kinds)
    expected.push_back(kind.make());

  TempDir dir;
  const std::string whole = dir.file("whole.znmesh"), frames = dir.file("frames.znmesh");
  ASSERT_TRUE(source.saveToFile(whole.c_str()));
  {
    PFileStream out;
    ASSERT_FALSE(out.Create(frames.c_str(), 0));
    IncrementalSaveState *s = source.incrementalSave_begin(&out, 0);
    for (int f = 0; f < 2; ++f) {
      if (f)
        source.incrementalSave_nextFrame(s);
      for (size_t k = 0; k < std::size(kinds); ++k)
        source.incrementalSave_addVoxel(source.voxels[k].get(), source.boxes[k], kinds[k].flags, s);
    }
    source.incrementalSave_end(s);
    ASSERT_FALSE(out.Close());
  }
  for (const auto &[path, numFrames] : {std::pair{whole, 1}, std::pair{frames, 2}}) {
    DefMeshFile file;
    ASSERT_FALSE(file.init(path.c_str()));
    ASSERT_EQ(file.getNumFrames(), numFrames);
    for (int f = 0; f < numFrames; ++f) {
      file.setCurrentFrame(f);
      ASSERT_EQ(file.getNumVoxels(), int(std::size(kinds)));
      for (size_t k = 0; k < std::size(kinds); ++k) {
        SCOPED_TRACE(std::string(kinds[k].name) + ", " + path + ", frame " + std::to_string(f));
        EXPECT_EQ(file.getVoxelFlags(int(k)), kinds[k].flags);
        EXPECT_EQ(file.getVoxelBBox(int(k)).pmin[0], float(k));
        EXPECT_EQ(file.getVoxelBBox(int(k)).pmax[2], 2.0f);
        MeshVoxel *v = file.getVoxel(int(k), nullptr);
        ASSERT_NE(v, nullptr);
        const MeshVoxel &o = *expected[k];
        ASSERT_EQ(v->numChannels, o.numChannels);
        for (int c = 0; c < o.numChannels; ++c) {
          const MeshChannel &oc = o.channels[c];
          const MeshChannel *r = v->getChannel(oc.channelId);
          ASSERT_NE(r, nullptr) << oc.channelId;
          EXPECT_EQ(r->elementSize, oc.elementSize) << oc.channelId;
          EXPECT_EQ(r->numElements, oc.numElements) << oc.channelId;
          EXPECT_EQ(r->dependsOnChannelId, oc.dependsOnChannelId) << oc.channelId;
          EXPECT_EQ(r->flags & ~uint32_t(kChannelCompressed | kChannelOwnsData),
                    oc.flags & ~uint32_t(kChannelOwnsData)) << oc.channelId;
          EXPECT_EQ(bool(r->flags & kChannelCompressed), oc.dataSize() > kCompressThreshold) << oc.channelId;
          if (oc.dataSize()) {
            EXPECT_EQ(channelBytes(r), channelBytes(&oc)) << oc.channelId;
          }
        }
        file.releaseVoxel(v, nullptr);
      }
    }
  }
}

TEST(MeshRead, HeaderAndTableErrors) {
  TempDir dir;
  const std::vector<uint8_t> good = readFile(writeSample(dir));
  const uint64_t table = Bytes{good}.u64(11);

  auto oldHeader = [&] {
    // "zuno" and the offset at 4: the records move 7 bytes forward.
    std::vector<uint8_t> f = {'z', 'u', 'n', 'o', 0, 0, 0, 0, 0, 0, 0, 0};
    f.insert(f.end(), good.begin() + 19, good.end());
    putU64(f, 4, table - 7);
    size_t at = size_t(table - 7);
    uint32_t n = Bytes{f}.u32(at);
    for (uint32_t i = 0; i < n; ++i)
      putU64(f, at + 4 + 36 * i, Bytes{f}.u64(at + 4 + 36 * i) - 7);
    return f;
  };
  auto withVersion = [&](uint32_t v) {
    auto f = good;
    putU32(f, 7, v);
    return f;
  };
  auto with = [&](auto edit) {
    auto f = good;
    edit(f);
    return f;
  };
  struct Case {
    const char *name;
    std::vector<uint8_t> bytes;
    int code;              // 0: opens
    const char *cause;     // message of the record below the init record
  } cases[] = {
      {"old header", oldHeader(), 0, ""},
      {"version 4096", withVersion(4096), 0, ""},
      {"version 0", withVersion(0), 0, ""},
      {"version 4097", withVersion(4097), -2, "Unknown header version (4097)"},
      {"wrong magic", with([](auto &f) { f[2] = 'X'; }), -2, "ID doesn't match"},
      {"3 bytes", {'z', 'n', 'm'}, -2, "Error reading header ID"},
      {"5 bytes", {'z', 'n', 'm', 'e', 's'}, -2, "Error reading new header ID"},
      {"no version", {'z', 'n', 'm', 'e', 's', 'h', 0, 0}, -2, "Error reading header version"},
      {"no table offset", std::vector<uint8_t>(good.begin(), good.begin() + 15), -3, "Error reading table offset"},
      {"zero table offset", with([](auto &f) { putU64(f, 11, 0); }), -3, "Unexpected 0 table offset"},
      {"offset at the end", with([&](auto &f) { putU64(f, 11, good.size()); }), -4, ""},
      {"huge voxel count", with([&](auto &f) { putU32(f, size_t(table), 0x7FFFFFFF); }), -6, ""},
      {"cut table", std::vector<uint8_t>(good.begin(), good.end() - 5), -6, ""},
      // After a frame, a count that cannot be read ends the table.
      {"1 byte after the frame", with([](auto &f) { f.push_back(7); }), 0, ""},
      {"3 bytes after the frame", with([](auto &f) { f.insert(f.end(), {7, 7, 7}); }), 0, ""},
      {"4 bytes after the frame", with([](auto &f) { f.insert(f.end(), {1, 0, 0, 0}); }), -6, ""},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    std::string path = dir.file("case.znmesh");
    writeFile(path, k.bytes);
    DefMeshFile file;
    ErrorCode err = file.init(path.c_str());
    EXPECT_EQ(err.getCode(), k.code) << err.getText().c_str();
    if (k.code == 0) {
      ASSERT_EQ(file.getNumVoxels(), 2);
      MeshVoxel *v = file.getVoxel(0, nullptr);
      ASSERT_NE(v, nullptr);
      EXPECT_EQ(v->getNumFaces(), 2u);
      file.releaseVoxel(v, nullptr);
    } else {
      EXPECT_STREQ(err.head()->context, "DefMeshFile::init");
      if (*k.cause) {
        EXPECT_EQ(causeMessage(err), k.cause);
      }
    }
  }
  DefMeshFile missing;
  ErrorCode err = missing.init(dir.file("nope.znmesh").c_str());
  EXPECT_EQ(err.getCode(), -1);
  EXPECT_EQ(firstMessage(err), "Cannot open input file \"" + dir.file("nope.znmesh") + "\"!");

  Table<CharString> none;
  EXPECT_EQ(firstMessage(missing.init(none)), "No input file(s)!");
}

TEST(MeshRead, FramesAndTimes) {
  TempDir dir;
  DefMeshFile file;
  ASSERT_FALSE(file.init(writeFrames(dir, 2).c_str()));
  ASSERT_EQ(file.getNumFrames(), 2);
  struct Case {
    float time;
    int frame;
    float fraction;
  } cases[] = {{0.0f, 0, 0.0f}, {1.5f, 1, 0.5f}, {2.25f, 0, 0.25f}, {-0.5f, 1, 0.5f}};
  for (const Case &k : cases) {
    SCOPED_TRACE(k.time);
    file.setCurrentFrame(k.time);
    EXPECT_EQ(file.getCurrentFrame(), k.frame);
    EXPECT_FLOAT_EQ(file.getFrameFraction(), k.fraction);
    EXPECT_EQ(file.getVoxelBBox(0).pmin[0], float(k.frame));
  }
  // One frame without its closing 0 is a complete table.
  DefMeshFile single;
  ASSERT_FALSE(single.init(writeSample(dir).c_str()));
  EXPECT_EQ(single.getNumFrames(), 1);
}

TEST(MeshRead, CreateMeshFileByName) {
  struct Case {
    const char *name;
    int kind; // -1 null, 1 znmesh reader, 2 Alembic stand-in
  } cases[] = {{"", -1}, {nullptr, -1}, {"a.znmesh", 1}, {"noext", 1}, {"x.abcd", 1},
               {"dir.abc/file", 1}, {"scene.ABC", 2}, {"scene.abc", 2}};
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name ? k.name : "null");
    std::unique_ptr<MeshFile> f(createMeshFile(k.name));
    if (k.kind < 0) {
      EXPECT_EQ(f, nullptr);
      continue;
    }
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->getSourceKind(), k.kind);
  }
  std::unique_ptr<MeshFile> abc(createMeshFile("scene.abc"));
  ErrorCode err = abc->init("scene.abc");
  ASSERT_TRUE(err);
  EXPECT_NE(std::string(err.getText().c_str()).find("Alembic input is not available"), std::string::npos);
}

TEST(MeshRead, ThreadsShareOneLoad) {
  TempDir dir;
  DefMeshFile file;
  ASSERT_FALSE(file.init(writeSample(dir).c_str()));
  constexpr int kThreads = 8;
  for (int round = 0; round < 20; ++round) {
    std::barrier sync(kThreads);
    std::atomic<uint64_t> used{0}, freed{0};
    std::vector<MeshVoxel *> got(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([&, t] {
        sync.arrive_and_wait();
        uint64_t u = 0;
        got[t] = file.getVoxel(0, &u);
        used += u;
        sync.arrive_and_wait(); // everybody holds it now
        uint64_t f = 0;
        file.releaseVoxel(got[t], &f);
        freed += f;
      });
    for (auto &t : threads)
      t.join();
    ASSERT_NE(got[0], nullptr);
    for (MeshVoxel *v : got)
      EXPECT_EQ(v, got[0]) << "one voxel for all";
    // Only the loading thread is charged, only the last releaser credited.
    EXPECT_GT(used.load(), 0u);
    EXPECT_EQ(used.load(), freed.load());
  }
  // A release of a voxel nobody holds (already freed) leaves the slot
  // unloaded: the next getter loads it afresh instead of finding a loaded
  // bit with no voxel behind it.
  {
    uint64_t freed = 7;
    file.releaseVoxelByIndex(0, &freed);
    EXPECT_EQ(freed, 0u);
    MeshVoxel *again = file.getVoxel(0, nullptr);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->voxelIndex, 0);
    file.releaseVoxel(again, nullptr);
  }
  // With caching on, a released voxel stays loaded.
  file.setVoxelCaching(1);
  MeshVoxel *a = file.getVoxel(0, nullptr);
  file.releaseVoxel(a, nullptr);
  uint64_t used = 1;
  MeshVoxel *b = file.getVoxel(0, &used);
  EXPECT_EQ(a, b);
  EXPECT_EQ(used, b->getMemUsage()) << "loaded without users: the getter is charged again";
  file.releaseVoxel(b, nullptr);
  file.releaseVoxel(b, nullptr); // one release too many changes nothing
  EXPECT_EQ(file.getVoxel(0, nullptr), a);
  a->timeSample = 77; // marks this load
  file.releaseVoxel(a, nullptr);
  // Switching caching off leaves a loaded, unused voxel alone; its next
  // release (caching off) frees it.
  file.setVoxelCaching(0);
  MeshVoxel *c = file.getVoxel(0, nullptr);
  EXPECT_EQ(c, a);
  EXPECT_EQ(c->timeSample, 77u) << "kept when caching ends";
  file.releaseVoxel(c, nullptr);
  MeshVoxel *d = file.getVoxel(0, nullptr);
  EXPECT_EQ(d->timeSample, 0u) << "freed by the release with caching off";
  // Switching caching on keeps a voxel in use and tells it; it frees a
  // loaded voxel without users.
  d->timeSample = 55;
  file.setVoxelCaching(1);
  EXPECT_TRUE(d->caching);
  EXPECT_EQ(file.getVoxel(0, nullptr), d);
  file.releaseVoxel(d, nullptr);
  file.releaseVoxel(d, nullptr); // loaded, no users
  file.setVoxelCaching(0);
  EXPECT_FALSE(d->caching);
  file.setVoxelCaching(1);
  MeshVoxel *e = file.getVoxel(0, nullptr);
  EXPECT_EQ(e->timeSample, 0u) << "freed when caching is switched on";
  file.releaseVoxel(e, nullptr);
}

TEST(MeshRead, IndexOutOfRangeGivesNullWithoutMessage) {
  struct CountingProgress : DefaultProgress {
    CountingProgress() : DefaultProgress(0) {}
    int chains = 0;
    void printErrorCode(const ErrorCode &) override { ++chains; }
  } report;
  TempDir dir;
  DefMeshFile file;
  ASSERT_FALSE(file.init(writeSample(dir).c_str()));
  file.setErrorReport(&report);
  for (int index : {-1, 2, 1000}) {
    SCOPED_TRACE(index);
    EXPECT_EQ(file.getVoxel(index, nullptr), nullptr);
    ErrorCode err;
    EXPECT_EQ(file.loadVoxel(index, nullptr, nullptr, err), nullptr);
    EXPECT_FALSE(err);
  }
  EXPECT_EQ(report.chains, 0);
  // A voxel that cannot be read is reported once.
  std::vector<uint8_t> bytes = readFile(writeSample(dir, "bad_source.znmesh"));
  putU64(bytes, size_t(Bytes{bytes}.u64(11)) + 4, bytes.size() + 100);
  std::string bad = dir.file("bad.znmesh");
  writeFile(bad, bytes);
  DefMeshFile damaged;
  ASSERT_FALSE(damaged.init(bad.c_str()));
  damaged.setErrorReport(&report);
  EXPECT_EQ(damaged.getVoxel(0, nullptr), nullptr);
  EXPECT_EQ(report.chains, 1);
}

TEST(MeshRead, DamagedFilesGiveErrorsNotCrashes) {
  TempDir dir;
  std::vector<std::vector<uint8_t>> samples = {readFile(writeSample(dir, "a.znmesh")),
                                               readFile(writeFrames(dir, 2))};
  std::string path = dir.file("damaged.znmesh");
  // True when the damage was reported: by init, or by a voxel that does not
  // load; a voxel that does not load always says why.
  auto exercise = [&](const std::vector<uint8_t> &bytes) {
    writeFile(path, bytes);
    DefMeshFile file;
    if (ErrorCode err = file.init(path.c_str())) {
      EXPECT_FALSE(firstMessage(err).empty());
      return true;
    }
    bool reported = false;
    for (int f = 0; f < file.getNumFrames(); ++f) {
      file.setCurrentFrame(float(f));
      for (int i = 0; i < file.getNumVoxels(); ++i) {
        ErrorCode err;
        if (MeshVoxel *v = file.loadVoxel(i, nullptr, nullptr, err)) {
          file.releaseVoxel(v, nullptr);
        } else {
          EXPECT_TRUE(err) << "voxel " << i << " failed without an error";
          reported = true;
        }
      }
      (void)file.getTotalPrimitiveCount(0xFFFFFFFF);
    }
    return reported;
  };
  for (const auto &good : samples) {
    ASSERT_FALSE(exercise(good));
    // Every cut loses table or voxel bytes: it is always reported.
    // Only a cut right after a frame's entries, or inside the count that
    // follows them, reads as a shorter table (the format cannot tell it from
    // a whole-file save).
    std::set<size_t> frameEnds;
    for (size_t at = size_t(Bytes{good}.u64(11)); at + 4 <= good.size();) {
      const uint32_t count = Bytes{good}.u32(at);
      if (count == 0)
        break;
      at += 4 + size_t(count) * kVoxelTableEntrySize;
      for (size_t k = 0; k < 4; ++k) // a count cut short ends the table too
        frameEnds.insert(at + k);
    }
    for (size_t n = 0; n < good.size(); ++n)
      if (!frameEnds.count(n)) {
        EXPECT_TRUE(exercise(std::vector<uint8_t>(good.begin(), good.begin() + long(n)))) << "cut at " << n;
      }
    for (size_t i = 0; i < good.size(); ++i)
      for (uint8_t value : {uint8_t(0xFF), uint8_t(0x00), uint8_t(good[i] ^ 0x10)}) {
        auto bad = good;
        bad[i] = value;
        exercise(bad);
      }
  }
}

TEST(MeshRead, HostileVoxelRecordsAreRefused) {
  TempDir dir;
  const std::vector<uint8_t> good = readFile(writeSample(dir));
  const size_t record = 19; // the mesh voxel
  // Channel 0 is the compressed vertex channel: header at 23, data after the
  // four headers at 23 + 64.
  struct Case {
    const char *name;
    size_t at;
    uint32_t value;
    const char *expect;
  } cases[] = {
      {"channel count", record, 0x10000000, "Channel count"},
      {"element count", record + 4 + 4, 0xFFFFFFFF, "do not fit the format"},
      {"inflated size", record + 4 + 4, 5, "Error uncompressing mesh channel 0: 60 bytes expected, 48 uncompressed"},
      {"compressed length", record + 4 + 64, 0x7FFFFFF0, "exceeds the file"},
      {"raw size", record + 4 + 48 + 4, 0x01000000, "exceed the file"},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    auto bad = good;
    putU32(bad, k.at, k.value);
    std::string path = dir.file("hostile.znmesh");
    writeFile(path, bad);
    DefMeshFile file;
    ASSERT_FALSE(file.init(path.c_str()));
    ErrorCode err;
    EXPECT_EQ(file.loadVoxel(0, nullptr, nullptr, err), nullptr);
    std::string text = err.getText().c_str();
    EXPECT_NE(text.find(k.expect), std::string::npos) << text;
    EXPECT_NE(text.find("Error loading voxel 0 for mesh file"), std::string::npos);
    EXPECT_NE(text.find("Error loading mesh voxel"), std::string::npos);
    // The failed attempt leaves the slot unloaded and without users.
    EXPECT_EQ(file.loadVoxel(0, nullptr, nullptr, err), nullptr);
  }
}
