/*
 * Runs subdivideMeshToFile on meshes built in memory and checks what reaches the disk. A test
 * fills a MemoryMeshSource with strips, hair, particles or instances, calls the driver, then opens
 * the output with DefMeshFile and compares voxel flags, face counts and object tables with the
 * input. An ErrorCode that tests true means failure, so ASSERT_FALSE around the driver call
 * demands success. The failure tests compare the output byte for byte with its earlier content and
 * count the folder's entries to catch leftover temporaries. The expected layout of a written frame
 * is its voxels first and one preview voxel last.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>

#include "TestMeshes.h"
#include "tessaconv/SubdivideMeshToFile.h"
#include "znutils/core/PFileStream.h"
#include "znutils/meshfile/DefMeshFile.h"
#include "znutils/meshfile/MeshObjectInfo.h"
#include "znutils/meshfile/VoxelBuilder.h"

using namespace TcTest;

namespace {

/// Preview voxel with a table of `objects` mesh objects.
void addPreview(MemoryMeshSource &src, int frame, int objects) {
  MeshVoxel &p = src.addVoxel(frame, kVoxelPreview, MeshBBox{});
  buildStrip(p, 2);
  // The voxel is added with a default box because its vertices do not exist yet. back() is the
  // voxel just added, so this has to run after buildStrip and before another voxel is added to the
  // frame.
  src.frames[frame].back().box = vertexBox(p);
  MeshObjectInfoTable table;
  // Ids start at 1: two objects get ids 1 and 2. With `objects` 0 the table is stored empty.
  for (int k = 0; k < objects; ++k)
    table.addObject(MeshObjectInfo(k + 1, CharString("object")));
  // Matches the two triangles built above.
  table.setPreviewPrimitives(2);
  VoxelBuilder(p).objectTable(table, kChMeshObjects);
}

// Adds a strip of `triangles` triangles moved by offsetY along y. Each triangle has three vertices
// of its own, so 25000 triangles make 75000 vertices; the loop bound below relies on this.
void addStripVoxel(MemoryMeshSource &src, int frame, uint32_t triangles, float offsetY, uint32_t flags = kVoxelMesh) {
  MeshVoxel &v = src.addVoxel(frame, flags, MeshBBox{});
  buildStrip(v, triangles, 1.0f, true);
  // The channel is a flat run of x, y, z floats, so 3 * i + 1 is the y of vertex i: vertex 2 has
  // its y at index 7.
  auto *pos = static_cast<float *>(v.getChannel(kChVertices)->data);
  for (uint32_t i = 0; i < 3 * triangles; ++i)
    pos[3 * i + 1] += offsetY;
  // Taken after the shift, so that the box encloses the moved vertices.
  src.frames[frame].back().box = vertexBox(v);
}

// What a test needs to know of one voxel read back. The values are copies, so they stay valid
// after the voxel is released.
struct Written {
  uint32_t flags;
  MeshBBox box;
  uint32_t faces;
};

// Reads all voxels of `frame` and leaves that frame current in `file`, so later getVoxel calls
// with the same indices refer to it. On the way it checks that each mesh voxel with vertices has
// face indices below its vertex count and vertices inside its stored box. These checks use EXPECT,
// so a bad voxel is reported and the reading goes on.
std::vector<Written> readFrame(DefMeshFile &file, int frame) {
  file.setCurrentFrame(static_cast<float>(frame));
  std::vector<Written> out;
  for (int i = 0; i < file.getNumVoxels(); ++i) {
    float b[6];
    file.getVoxelBBox(b, i);
    MeshVoxel *v = file.getVoxel(i, nullptr);
    // A voxel that cannot be fetched is still listed, with 0 faces, so positions in the result
    // stay equal to voxel indices in the file.
    out.push_back({file.getVoxelFlags(i), MeshBBox::fromFloats(b), v ? v->getNumFaces() : 0});
    if (v) {
      // An instance voxel carries kVoxelMesh too but has no vertices of its own, so the flag alone
      // does not allow the channel to be used.
      if ((file.getVoxelFlags(i) & kVoxelMesh) && v->getChannel(kChVertices)) {
        const uint32_t nv = v->getChannel(kChVertices)->numElements;
        for (uint32_t idx : channelValues<uint32_t>(*v, kChFaces))
          EXPECT_LT(idx, nv);
        const auto pos = channelValues<float>(*v, kChVertices);
        for (uint32_t k = 0; k < nv; ++k)
          EXPECT_TRUE(inside(out.back().box, &pos[3 * k]));
      }
      // Pairs with getVoxel above; the channel data must not be used after this.
      file.releaseVoxel(v, nullptr);
    }
  }
  return out;
}

// Returns the whole file as bytes, without newline translation, so two results can be compared for
// identity. A file that cannot be opened gives an empty string.
std::string slurp(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

} // namespace

// Two meshes of 25000 and 300 triangles are cut at 10000 faces per voxel. The object table
// describes voxel ranges, so it has to be rewritten to fit the new voxel numbers.
TEST(SubdivideMeshToFile, RecutsMeshesAndKeepsObjectTablesInStep) {
  TempDir dir;
  MemoryMeshSource src;
  addStripVoxel(src, 0, 25000, 0.0f);
  addStripVoxel(src, 0, 300, 5.0f);
  addPreview(src, 0, 2);
  SubdivideSettings settings;
  settings.facesPerVoxel = 10000;
  const std::string out = dir.file("out.znmesh");
  ASSERT_FALSE(subdivideMeshToFile(&src, out.c_str(), settings, nullptr, 0, 0, 0.0f));

  DefMeshFile file;
  ASSERT_FALSE(file.init(out.c_str()));
  ASSERT_EQ(file.getNumFrames(), 1);
  const auto voxels = readFrame(file, 0);
  // 25000 triangles need at least three voxels of 10000, the 300 at least one, and the preview
  // makes five. More are allowed, since the splitter need not fill each voxel.
  ASSERT_GE(voxels.size(), 5u);
  uint64_t total = 0;
  // Stops before the last voxel, the preview, whose two triangles must not enter the total.
  for (size_t i = 0; i + 1 < voxels.size(); ++i) {
    EXPECT_EQ(voxels[i].flags, kVoxelMesh);
    EXPECT_LE(voxels[i].faces, 10000u);
    total += voxels[i].faces;
  }
  EXPECT_EQ(total, 25300u);
  EXPECT_EQ(voxels.back().flags, kVoxelPreview);

  MeshVoxel *preview = file.getVoxel(static_cast<int>(voxels.size()) - 1, nullptr);
  // readObjectInfoChannel sets this pointer, and the test owns the table afterwards and deletes it
  // below. Null means that no table was read.
  MeshObjectInfoTable *table = nullptr;
  readObjectInfoChannel(preview, table, kChMeshObjects);
  ASSERT_NE(table, nullptr);
  ASSERT_EQ(table->getNumObjects(), 2);
  // This count includes the preview voxel, while the object ranges checked next end before it.
  EXPECT_EQ(table->numVoxels, voxels.size());
  const MeshObjectInfo &a = table->getObject(0), &b = table->getObject(1);
  // Ranges are half open and follow each other without a gap: the first object starts at voxel 0,
  // the second starts where the first ends, and the last ends at the index of the preview.
  EXPECT_EQ(a.voxelFirst, 0);
  EXPECT_EQ(a.voxelEnd, b.voxelFirst);
  EXPECT_EQ(b.voxelEnd, static_cast<int32_t>(voxels.size()) - 1);
  uint64_t firstObjectFaces = 0;
  for (int i = a.voxelFirst; i < a.voxelEnd; ++i)
    firstObjectFaces += voxels[static_cast<size_t>(i)].faces;
  // The sum is exact only if no piece mixes triangles of the two input voxels and the range covers
  // all pieces of the first.
  EXPECT_EQ(firstObjectFaces, 25000u);
  EXPECT_EQ(a.numPrimitives, 25000);
  // Three separate vertices for each of the 25000 triangles.
  EXPECT_EQ(a.numVertices, 75000);
  delete table;
  file.releaseVoxel(preview, nullptr);
}

// With subdivision off, voxels are copied in their input order and keep their flags, even a kind
// that could not be cut.
TEST(SubdivideMeshToFile, PassThroughKeepsVoxelsAndWritesOnePreviewLast) {
  TempDir dir;
  MemoryMeshSource src;
  addPreview(src, 0, 1); // an earlier preview is not written
  addStripVoxel(src, 0, 50, 0.0f);
  addStripVoxel(src, 0, 20, 3.0f, 0x100); // a kind the splitters do not know
  addPreview(src, 0, 1);
  SubdivideSettings settings;
  settings.subdivideVoxels = 0;
  const std::string out = dir.file("out.znmesh");
  ASSERT_FALSE(subdivideMeshToFile(&src, out.c_str(), settings, nullptr, 0, 0, 0.0f));
  DefMeshFile file;
  ASSERT_FALSE(file.init(out.c_str()));
  const auto voxels = readFrame(file, 0);
  // Four voxels go in and three come out: the mesh, the unknown kind and a single preview. The
  // preview that came first in the source leaves no trace, so the mesh is voxel 0.
  ASSERT_EQ(voxels.size(), 3u);
  EXPECT_EQ(voxels[0].flags, kVoxelMesh);
  EXPECT_EQ(voxels[0].faces, 50u);
  EXPECT_EQ(voxels[1].flags, 0x100u);
  EXPECT_EQ(voxels[2].flags, kVoxelPreview);
}

// The fifth argument of the driver selects appending. The first call writes both frames, the
// second adds one more to the same file.
TEST(SubdivideMeshToFile, FramesAreWrittenAndAppended) {
  TempDir dir;
  MemoryMeshSource src;
  for (int f = 0; f < 2; ++f) {
    // Frame f gets 10 + f triangles, so the face count tells which source frame a written frame
    // came from.
    addStripVoxel(src, f, 10 + f, 0.0f);
    addPreview(src, f, 1);
  }
  const std::string out = dir.file("anim.znmesh");
  SubdivideSettings settings;
  ASSERT_FALSE(subdivideMeshToFile(&src, out.c_str(), settings, nullptr, 0, 0, 0.0f));
  // singleFrame writes just the frame that is current in the source, so it has to be chosen before
  // the call.
  src.setCurrentFrame(1);
  settings.singleFrame = 1;
  ASSERT_FALSE(subdivideMeshToFile(&src, out.c_str(), settings, nullptr, 1, 0, 0.0f));
  DefMeshFile file;
  ASSERT_FALSE(file.init(out.c_str()));
  ASSERT_EQ(file.getNumFrames(), 3);
  // Frames 0 and 1 come from the first call, and the appended copy of source frame 1 gives the
  // second 11.
  const uint32_t expected[3] = {10, 11, 11};
  for (int f = 0; f < 3; ++f)
    EXPECT_EQ(readFrame(file, f).at(0).faces, expected[f]) << "frame " << f;
}

TEST(SubdivideMeshToFile, APipeOutputIsNeverReplacedByAFile) {
  TempDir dir;
  MemoryMeshSource src;
  addStripVoxel(src, 0, 10, 0.0f);
  addPreview(src, 0, 1);
  const std::string fifo = dir.file("out.znmesh");
  // The quotes keep a folder name with spaces in one shell argument. Without a pipe the rest of
  // the test would prove nothing, hence the assert.
  ASSERT_EQ(std::system(("mkfifo '" + fifo + "'").c_str()), 0);
  // Opened as it is (for reading and writing, so the open does not wait);
  // the stream's create cannot cut a pipe to length and fails.
  EXPECT_TRUE(subdivideMeshToFile(&src, fifo.c_str(), SubdivideSettings{}, nullptr, 0, 0, 0.0f));
  // The error alone does not show what happened to the path, so its type is checked as well.
  EXPECT_TRUE(std::filesystem::is_fifo(fifo)) << "the pipe was replaced by a file";
}

// Asking to append where nothing exists is not an error: the result is an ordinary file with one
// frame.
TEST(SubdivideMeshToFile, AppendToAMissingFileWritesItNew) {
  TempDir dir;
  MemoryMeshSource src;
  addStripVoxel(src, 0, 10, 0.0f);
  addPreview(src, 0, 1);
  const std::string out = dir.file("new.znmesh");
  ASSERT_FALSE(subdivideMeshToFile(&src, out.c_str(), SubdivideSettings{}, nullptr, 1, 0, 0.0f));
  DefMeshFile file;
  ASSERT_FALSE(file.init(out.c_str()));
  EXPECT_EQ(file.getNumFrames(), 1);
}

// Covers three appends: one that fails midway, one onto a file with stray bytes at its end, and
// one onto a file cut in half. The two that fail must leave the file's bytes unchanged.
TEST(SubdivideMeshToFile, AppendIsPublishedWholeOrNotAtAll) {
  TempDir dir;
  MemoryMeshSource good;
  addStripVoxel(good, 0, 10, 0.0f);
  addPreview(good, 0, 1);
  MemoryMeshSource bad; // a face index past the vertices: the frame fails halfway
  addStripVoxel(bad, 0, 10, 0.0f);
  MeshVoxel &broken = bad.addVoxel(0, kVoxelMesh, MeshBBox{});
  addValues<float>(broken, kChVertices, 12, {0, 0, 0}, kChFaces, kChannelPerVertex);
  // The voxel stores a single vertex, so 0 is the only valid index and 9 is out of range.
  addValues<uint32_t>(broken, kChFaces, 12, {0, 0, 9}, 0, kChannelFaces);

  const std::string out = dir.file("a.znmesh");
  ASSERT_FALSE(subdivideMeshToFile(&good, out.c_str(), SubdivideSettings{}, nullptr, 0, 0, 0.0f));
  // The reference for the checks below, which also supplies the bytes of the truncated file.
  const std::string before = slurp(out);
  EXPECT_TRUE(subdivideMeshToFile(&bad, out.c_str(), SubdivideSettings{}, nullptr, 1, 0, 0.0f));
  EXPECT_TRUE(slurp(out) == before) << "a failed append leaves the file as it was";

  // Bytes a killed append left behind the table are reused by the next one.
  const std::string clean = dir.file("clean.znmesh");
  // Both files start from the same bytes and get the same append, but only `out` first receives
  // 50000 stray bytes. Equal results therefore mean that none of the stray bytes remain.
  std::filesystem::copy_file(out, clean);
  ASSERT_FALSE(subdivideMeshToFile(&good, clean.c_str(), SubdivideSettings{}, nullptr, 1, 0, 0.0f));
  { std::ofstream(out, std::ios::app | std::ios::binary) << std::string(50000, 'x'); }
  // The stream above was a temporary and is already closed, so its bytes are in the file before
  // the driver opens it.
  ASSERT_FALSE(subdivideMeshToFile(&good, out.c_str(), SubdivideSettings{}, nullptr, 1, 0, 0.0f));
  EXPECT_TRUE(slurp(out) == slurp(clean));
  DefMeshFile file;
  ASSERT_FALSE(file.init(out.c_str()));
  // One frame from the first write and one from the last append; the failed append added none.
  EXPECT_EQ(file.getNumFrames(), 2);

  // A truncated file is not appended to: its frames would be lost.
  const std::string cut = dir.file("cut.znmesh");
  { std::ofstream(cut, std::ios::binary) << before.substr(0, before.size() / 2); }
  EXPECT_TRUE(subdivideMeshToFile(&good, cut.c_str(), SubdivideSettings{}, nullptr, 1, 0, 0.0f));
  EXPECT_TRUE(slurp(cut) == before.substr(0, before.size() / 2));
}

/// A source that runs out of memory when voxel `failAt` of the frame is fetched.
struct StarvedSource : MemoryMeshSource {
  // Index counted within the frame, previews included. It can be changed after the voxels have
  // been added.
  int failAt = 0;
  // The exception stands in for a real allocation failure. The driver has to catch it and return
  // an ErrorCode, since an escaping exception would fail the test.
  MeshVoxel *getVoxel(int index, uint64_t *memoryUsed) override {
    if (index == failAt)
      throw std::bad_alloc();
    return MemoryMeshSource::getVoxel(index, memoryUsed);
  }
};

// Six runs share one output file, three replacing and three appending. Since each must leave the
// file unchanged, `before` stays the right reference for the next run.
TEST(SubdivideMeshToFile, OutOfMemoryLeavesTheOldFileAndNoTemporary) {
  TempDir dir;
  MemoryMeshSource good;
  addStripVoxel(good, 0, 10, 0.0f);
  addPreview(good, 0, 1);
  const std::string out = dir.file("a.znmesh");
  ASSERT_FALSE(subdivideMeshToFile(&good, out.c_str(), SubdivideSettings{}, nullptr, 0, 0, 0.0f));
  const std::string before = slurp(out);
  SubdivideSettings settings;
  settings.facesPerVoxel = 4; // the first voxel is written as pieces before the second fails
  for (int append : {0, 1})
    for (int failAt : {0, 1, 2}) { // the first voxel, the second, the preview
      SCOPED_TRACE(testing::Message() << "append " << append << ", voxel " << failAt);
      StarvedSource starved;
      addStripVoxel(starved, 0, 10, 0.0f);
      addStripVoxel(starved, 0, 10, 1.0f);
      addPreview(starved, 0, 2);
      starved.failAt = failAt;
      ErrorCode err = subdivideMeshToFile(&starved, out.c_str(), settings, nullptr, append, 0, 0.0f);
      ASSERT_TRUE(err);
      // The text is checked too, so that a failure for some other reason does not pass for the
      // memory error.
      EXPECT_NE(std::string(err.getText().c_str()).find("Out of memory while writing"), std::string::npos)
          << err.getText().c_str();
      EXPECT_TRUE(slurp(out) == before);
      // Counts all entries of the folder; the one expected is a.znmesh itself.
      EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1) << "a temporary was left";
    }
}

TEST(SubdivideMeshToFile, AReplacedOutputKeepsItsModeAndItsLinks) {
  namespace fs = std::filesystem;
  using fs::perms;
  TempDir dir;
  MemoryMeshSource src;
  addStripVoxel(src, 0, 10, 0.0f);
  // Must exist before the loop, because old files and link targets are created inside it.
  fs::create_directories(dir.file("real"));
  // One output path per row, with what stands there before the call and what must be there
  // afterwards. For a link, the file behind it takes the new mesh and the link stays.
  const struct {
    const char *output;   ///< the path given to the driver
    const char *link;     ///< a link at the output to this, or null
    const char *written;  ///< the file that must hold the new mesh
    perms oldMode;        ///< of an existing `written`; none: no old file
    perms newMode;        ///< of `written` afterwards; unknown: the umask decides
  } cases[] = {
      {"plain.znmesh", nullptr, "plain.znmesh", perms::owner_read | perms::owner_write | perms::group_read,
       perms::owner_read | perms::owner_write | perms::group_read},
      {"readonly.znmesh", nullptr, "readonly.znmesh", perms::owner_read, perms::owner_read},
      {"link.znmesh", "real/target.znmesh", "real/target.znmesh", perms::owner_all, perms::owner_all},
      // a relative link to the link above: the chain ends at real/target.znmesh
      {"real/nested.znmesh", "../link.znmesh", "link.znmesh", perms::owner_all, perms::owner_all},
      {"dangling.znmesh", "real/new.znmesh", "real/new.znmesh", perms::none, perms::unknown},
      {"new.znmesh", nullptr, "new.znmesh", perms::none, perms::unknown},
  };
  // The rows depend on their order: the nested link points at link.znmesh, which the row before it
  // creates. For that row `written` is itself a link, so the old content and the mode set below
  // land on real/target.znmesh.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.output);
    const std::string output = dir.file(c.output), written = dir.file(c.written);
    if (c.oldMode != perms::none) {
      { std::ofstream(written) << "old"; }
      // Set after the content is written, because a file with owner_read alone could not normally
      // be opened for writing.
      fs::permissions(written, c.oldMode);
    }
    // The target is stored as given and is resolved from the folder of the link, not from the
    // working directory. This is why the link inside `real` needs "../" to reach link.znmesh.
    if (c.link)
      fs::create_symlink(c.link, output);
    ASSERT_FALSE(subdivideMeshToFile(&src, output.c_str(), SubdivideSettings{}, nullptr, 0, 0, 0.0f));
    // is_symlink looks at the path itself without following it, so a link replaced by a regular
    // file is noticed.
    EXPECT_EQ(fs::is_symlink(output), c.link != nullptr);
    DefMeshFile file;
    ASSERT_FALSE(file.init(written.c_str()));
    EXPECT_EQ(file.getNumFrames(), 1);
    if (c.newMode != perms::unknown) {
      // status follows links, so for the nested row this is the mode of the file at the end of the
      // chain.
      EXPECT_EQ(fs::status(written).permissions(), c.newMode);
    }
  }
  EXPECT_TRUE(fs::is_symlink(dir.file("link.znmesh"))) << "the middle link of a chain was replaced";
  // Only the outputs and their folder: no temporary was left.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), {}), 6);
  // The six entries above are real, plain, readonly, link, dangling and new; the three here are
  // target, nested and new.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.file("real")), {}), 3);
}

TEST(SubdivideMeshToFile, AFileBeingAppendedToIsNotReplaced) {
  TempDir dir;
  MemoryMeshSource src;
  addStripVoxel(src, 0, 10, 0.0f);
  const std::string out = dir.file("busy.znmesh");
  ASSERT_FALSE(subdivideMeshToFile(&src, out.c_str(), SubdivideSettings{}, nullptr, 0, 0, 0.0f));
  const std::string before = slurp(out);
  {
    // Shares the file for reading only, so the checks inside this block can still read it while a
    // second writer is refused.
    PFileStream appender; // opened the way an append opens its file
    ASSERT_FALSE(appender.OpenFile(out.c_str(), PFileStream::kGenericRead | PFileStream::kGenericWrite,
                                   PFileStream::kShareRead, 0));
    ErrorCode err = subdivideMeshToFile(&src, out.c_str(), SubdivideSettings{}, nullptr, 0, 0, 0.0f);
    ASSERT_TRUE(err);
    EXPECT_NE(std::string(err.getText().c_str()).find("is being written by another process"), std::string::npos);
    EXPECT_TRUE(slurp(out) == before);
  }
  // The appender was closed at the end of its block. That the same call now succeeds shows that
  // the open file caused the refusal, not the path or the source.
  EXPECT_FALSE(subdivideMeshToFile(&src, out.c_str(), SubdivideSettings{}, nullptr, 0, 0, 0.0f));
}

TEST(SubdivideMeshToFile, AnEmptyFrameStaysAFrame) {
  TempDir dir;
  MemoryMeshSource src;
  for (int f = 0; f < 3; ++f)
    if (f != 1)
      addStripVoxel(src, f, 10 + f, 0.0f);
  // Makes the source exactly three frames long; frame 1 has no voxels at all.
  src.frames.resize(3);
  const std::string out = dir.file("gap.znmesh");
  ASSERT_FALSE(subdivideMeshToFile(&src, out.c_str(), SubdivideSettings{}, nullptr, 0, 0, 0.0f));
  DefMeshFile file;
  ASSERT_FALSE(file.init(out.c_str()));
  ASSERT_EQ(file.getNumFrames(), 3);
  EXPECT_EQ(readFrame(file, 0).at(0).faces, 10u);
  const auto middle = readFrame(file, 1);
  // The source has no preview anywhere, yet the empty frame is written as one preview voxel
  // without faces. Dropping the frame instead would move frame 2 to index 1.
  ASSERT_EQ(middle.size(), 1u);
  EXPECT_EQ(middle[0].flags, uint32_t(kVoxelPreview));
  EXPECT_EQ(middle[0].faces, 0u);
  EXPECT_EQ(readFrame(file, 2).at(0).faces, 12u);
}

// The old file is plain text and not a mesh, so the test also shows that replacing does not depend
// on the old content. It must survive because the new mesh is never completed.
TEST(SubdivideMeshToFile, FailureLeavesTheOldFileAndNoTemporary) {
  TempDir dir;
  const std::string out = dir.file("keep.znmesh");
  { std::ofstream(out) << "old contents"; }
  MemoryMeshSource src;
  MeshVoxel &bad = src.addVoxel(0, kVoxelMesh, MeshBBox{});
  addValues<float>(bad, kChVertices, 12, {0, 0, 0}, kChFaces, kChannelPerVertex);
  addValues<uint32_t>(bad, kChFaces, 12, {0, 0, 9}, 0, kChannelFaces);
  ErrorCode err = subdivideMeshToFile(&src, out.c_str(), SubdivideSettings{}, nullptr, 0, 0, 0.0f);
  ASSERT_TRUE(err);
  EXPECT_EQ(slurp(out), "old contents");
  int files = 0;
  for (const auto &entry : std::filesystem::directory_iterator(std::filesystem::path(out).parent_path()))
    files += entry.is_regular_file();
  EXPECT_EQ(files, 1);
}

TEST(SubdivideMeshToFile, WriteFailureIsAnError) {
  // /dev/full is a Linux device that refuses writes with "no space left"; other platforms skip the
  // test.
  if (!std::filesystem::exists("/dev/full"))
    GTEST_SKIP() << "no /dev/full";
  MemoryMeshSource src;
  addStripVoxel(src, 0, 100, 0.0f);
  ErrorCode err = subdivideMeshToFile(&src, "/dev/full", SubdivideSettings{}, nullptr, 0, 0, 0.0f);
  EXPECT_TRUE(err); // whether the device refuses the open or the writes
}

// An instance names its source by voxel index, and cutting earlier voxels moves that index. The
// number has to be rewritten both when voxels are merged and when they are cut one by one.
TEST(SubdivideMeshToFile, InstancesKeepPointingAtTheirSource) {
  for (int merge : {0, 1}) {
    SCOPED_TRACE(merge ? "merged voxels" : "voxels cut one by one");
    TempDir dir;
    MemoryMeshSource src;
    addStripVoxel(src, 0, 25000, 0.0f);                                                   // cut into several voxels
    addStripVoxel(src, 0, 12000, 9.0f, kVoxelMesh | kVoxelInstanceSource | kVoxelHidden); // kept whole
    MeshVoxel &inst = src.addVoxel(0, kVoxelMesh | kVoxelInstance, MeshBBox{});
    // Voxel 1 is the hidden source added just above. Voxel 0 becomes several voxels in the output,
    // so a copied 1 could point at one of its pieces.
    addValues<int32_t>(inst, kChInstanceSource, 4, {1}, 0, kChannelBlock);
    // The instance has no vertices to compute a box from, so it takes the box of its source, voxel
    // 1.
    src.frames[0].back().box = src.frames[0][1].box;
    addPreview(src, 0, 1);
    const std::string out = dir.file("inst.znmesh");
    SubdivideSettings settings;
    settings.mergeVoxels = merge;
    ASSERT_FALSE(subdivideMeshToFile(&src, out.c_str(), settings, nullptr, 0, 0, 0.0f));

    DefMeshFile file;
    ASSERT_FALSE(file.init(out.c_str()));
    const auto voxels = readFrame(file, 0);
    int instanceIndex = -1;
    for (size_t i = 0; i < voxels.size(); ++i)
      if (voxels[i].flags & kVoxelInstance)
        instanceIndex = static_cast<int>(i);
    ASSERT_GE(instanceIndex, 0);
    MeshVoxel *v = file.getVoxel(instanceIndex, nullptr);
    int32_t target = -1;
    ASSERT_TRUE(v->getInstanceSource(&target));
    file.releaseVoxel(v, nullptr);
    ASSERT_GE(target, 0);
    ASSERT_LT(target, static_cast<int32_t>(voxels.size()));
    // The exact flags identify the hidden source, so a target that is merely in range is not
    // enough.
    EXPECT_EQ(voxels[static_cast<size_t>(target)].flags, kVoxelMesh | kVoxelInstanceSource | kVoxelHidden);
    EXPECT_EQ(voxels[static_cast<size_t>(target)].faces, 12000u);
    EXPECT_EQ(voxels.back().flags, kVoxelPreview);
    // Only voxels with exactly kVoxelMesh are added up. The source and the instance carry more
    // flags and stay out, so the sum shows that the 12000 source triangles were not merged into
    // the cut mesh.
    uint64_t cut = 0;
    for (const Written &w : voxels)
      cut += w.flags == kVoxelMesh ? w.faces : 0;
    EXPECT_EQ(cut, 25000u);
  }
}

TEST(SubdivideMeshToFile, MergeVoxelsCutsOneMergedVoxel) {
  TempDir dir;
  MemoryMeshSource src;
  addStripVoxel(src, 0, 30, 0.0f);
  addStripVoxel(src, 0, 40, 0.0f);
  addPreview(src, 0, 2);
  SubdivideSettings settings;
  settings.mergeVoxels = 1;
  // Well above the 30 + 40 triangles, so the merged voxel needs no cut and the frame holds one
  // mesh and the preview.
  settings.facesPerVoxel = 1000;
  const std::string out = dir.file("merged.znmesh");
  ASSERT_FALSE(subdivideMeshToFile(&src, out.c_str(), settings, nullptr, 0, 0, 0.0f));
  DefMeshFile file;
  ASSERT_FALSE(file.init(out.c_str()));
  const auto voxels = readFrame(file, 0);
  ASSERT_EQ(voxels.size(), 2u);
  EXPECT_EQ(voxels[0].faces, 70u);
  MeshVoxel *preview = file.getVoxel(1, nullptr);
  MeshObjectInfoTable *table = nullptr;
  readObjectInfoChannel(preview, table, kChMeshObjects);
  ASSERT_NE(table, nullptr);
  // The source table had two objects. After merging, a triangle can no longer be assigned to
  // either, so one object covers voxels [0, 1).
  ASSERT_EQ(table->getNumObjects(), 1);
  EXPECT_EQ(table->getObject(0).voxelFirst, 0);
  EXPECT_EQ(table->getObject(0).voxelEnd, 1);
  delete table;
  file.releaseVoxel(preview, nullptr);
}

TEST(SubdivideMeshToFile, HairAndParticleLimitsHold) {
  TempDir dir;
  MemoryMeshSource src;
  MeshVoxel &hair = src.addVoxel(0, kVoxelHair, MeshBBox{});
  std::vector<float> hv;
  // 2000 strands of 65 points stand on a 50 by 40 grid. Each has 64 segments, 128000 in all, twice
  // the limit of 64000 checked below.
  for (uint32_t s = 0; s < 2000; ++s)
    for (uint32_t k = 0; k < 65; ++k)
      hv.insert(hv.end(), {static_cast<float>(s % 50), static_cast<float>(s / 50), static_cast<float>(k)});
  addValues(hair, kChHairVertices, 12, hv, kChHairStrands, kChannelPerVertex);
  addValues(hair, kChHairStrands, 4, std::vector<uint32_t>(2000, 65), 0, kChannelStrandCounts);
  // hv holds three floats per point, so a third of its size gives one value for each of the 130000
  // hair vertices.
  addValues(hair, 16, 4, std::vector<float>(hv.size() / 3, 0.01f), kChHairStrands, kChannelPerVertex);
  MeshVoxel &particles = src.addVoxel(0, kVoxelParticles, MeshBBox{});
  std::vector<float> pv;
  // 150000 particles on a grid 400 wide: two voxels of 64000 hold only 128000, so at least three
  // are needed.
  for (uint32_t i = 0; i < 150000; ++i)
    pv.insert(pv.end(), {static_cast<float>(i % 400), static_cast<float>(i / 400), 0.0f});
  addValues(particles, kChParticles, 12, pv, 0, kChannelPerParticle);
  addValues(particles, 31, 4, std::vector<float>(150000, 0.1f), 0, kChannelPerParticle);
  addPreview(src, 0, 0);
  const std::string out = dir.file("hp.znmesh");
  ASSERT_FALSE(subdivideMeshToFile(&src, out.c_str(), SubdivideSettings{}, nullptr, 0, 0, 0.0f));

  DefMeshFile file;
  ASSERT_FALSE(file.init(out.c_str()));
  uint64_t strands = 0, points = 0;
  int hairVoxels = 0, particleVoxels = 0;
  for (int i = 0; i < file.getNumVoxels(); ++i) {
    MeshVoxel *v = file.getVoxel(i, nullptr);
    ASSERT_NE(v, nullptr);
    if (file.getVoxelFlags(i) == kVoxelHair) {
      ++hairVoxels;
      const auto counts = channelValues<uint32_t>(*v, kChHairStrands);
      uint64_t segments = 0;
      // A strand of c points has c - 1 segments: 65 points count as 64.
      for (uint32_t c : counts)
        segments += c - 1;
      EXPECT_LE(segments, 64000u);
      strands += counts.size();
    } else if (file.getVoxelFlags(i) == kVoxelParticles) {
      ++particleVoxels;
      EXPECT_LE(v->getNumParticles(), 64000u);
      points += v->getNumParticles();
    }
    file.releaseVoxel(v, nullptr);
  }
  EXPECT_GE(hairVoxels, 2);
  EXPECT_GE(particleVoxels, 3);
  // Strands are dealt out whole: the strand count would rise if a cut went through one.
  EXPECT_EQ(strands, 2000u);
  EXPECT_EQ(points, 150000u);
  EXPECT_EQ(file.getVoxelFlags(file.getNumVoxels() - 1), kVoxelPreview);
}

TEST(SubdivideMeshToFile, ParticlesOfAZnmeshInputWithoutSizesAreCutAndKept) {
  // Every reader of the tool gives particles one size each (channel 31); a
  // znmesh input holds what its writer stored: no sizes, or fewer sizes
  // than particles.
  for (uint32_t sizes : {0u, 3u}) {
    SCOPED_TRACE(sizes);
    TempDir dir;
    MemoryMeshSource src;
    MeshVoxel &particles = src.addVoxel(0, kVoxelParticles, MeshBBox{});
    std::vector<float> pv;
    for (int i = 0; i < 10; ++i)
      pv.insert(pv.end(), {static_cast<float>(i), 0.0f, 0.0f});
    addValues(particles, kChParticles, 12, pv, 0, kChannelPerParticle);
    if (sizes)
      addValues(particles, 31, 4, std::vector<float>(sizes, 0.5f), 0, kChannelPerParticle);
    src.frames[0].back().box = MeshBBox{{0, 0, 0}, {9, 0, 0}};
    addPreview(src, 0, 0);
    const std::string in = dir.file("unsized.znmesh"), out = dir.file("cut.znmesh");
    // saveToFile returns true on success, the opposite of the ErrorCode calls around it.
    ASSERT_TRUE(src.saveToFile(in.c_str()));

    // The opened file is itself the source for the driver, so the particles arrive just as they
    // were stored and not as a reader would prepare them.
    DefMeshFile input;
    ASSERT_FALSE(input.init(in.c_str()));
    SubdivideSettings settings;
    settings.particlesPerVoxel = 4;
    ASSERT_FALSE(subdivideMeshToFile(&input, out.c_str(), settings, nullptr, 0, 0, 0.0f));

    DefMeshFile file;
    ASSERT_FALSE(file.init(out.c_str()));
    uint32_t points = 0;
    int pieces = 0;
    for (int i = 0; i < file.getNumVoxels(); ++i) {
      if (file.getVoxelFlags(i) != kVoxelParticles)
        continue;
      MeshVoxel *v = file.getVoxel(i, nullptr);
      ASSERT_NE(v, nullptr);
      ++pieces;
      EXPECT_LE(v->getNumParticles(), 4u);
      // With three sizes for ten particles, a piece may consist only of particles without one and
      // must still carry a full channel. With no sizes at all the channel must not be invented.
      const MeshChannel *written = v->getChannel(31);
      if (sizes)
        EXPECT_TRUE(written && written->numElements == v->getNumParticles()) << "one size per particle, 0 for the missing";
      else
        EXPECT_EQ(written, nullptr);
      points += v->getNumParticles();
      file.releaseVoxel(v, nullptr);
    }
    // Ten particles at no more than four per voxel need at least three voxels.
    EXPECT_GE(pieces, 3);
    EXPECT_EQ(points, 10u);
  }
}
