/*
 * Checks how several mesh sources are joined into one. FakeSource builds its voxels in memory,
 * Merge puts the sources in a table, creates the merger over it and selects frame 0, and the tests
 * then look at the voxels the merger gives out. These are one mesh voxel for each input followed
 * by a common preview. The expected values follow from how set names, shader ids and preview faces
 * of the inputs are renumbered.
 */
#include "znutils/readers/MergeMeshInterfaces.h"

#include "ReaderTestSupport.h"
#include "znutils/core/VectorTypes.h"
#include "znutils/meshfile/MeshFormat.h"
#include "znutils/meshfile/MeshSetsData.h"
#include "znutils/meshfile/VoxelBuilder.h"
#include "znutils/readers/ReaderSupport.h"

using namespace ZnUtils;
using ReaderTest::channelValues;

namespace {

// An in-memory source of one mesh voxel and a preview with given sets.
class FakeSource : public MeshInterface {
public:
  FakeSource(std::vector<std::string> uvSets, std::vector<std::string> shaders, int previewFaces, int frames = 1)
      : uvSets_(std::move(uvSets)), shaders_(std::move(shaders)), previewFaces_(previewFaces), frames_(frames) {}
  int getNumFrames() override { return frames_; }
  int getNumVoxels() override { return 2; }
  float *getVoxelBBox(float *b, int) override {
    const float box[6] = {0, 0, 0, 1, 1, 1};
    ReaderSupport::copyBox(b, box);
    return b;
  }
  uint32_t getVoxelFlags(int i) override { return i == 1 ? kVoxelPreview : kVoxelMesh; }
  using MeshInterface::getVoxel;
  // Each call builds a new voxel on the heap that the caller gives back through releaseVoxel.
  // Index 0 is a mesh with just the channels the merger renumbers, any other index the preview.
  // The using line keeps base overloads of getVoxel visible, which this override would otherwise
  // hide.
  MeshVoxel *getVoxel(int index, uint64_t *) override {
    auto *v = new MeshVoxel();
    if (index == 0) {
      // The face uses the source's last shader. The size is cast before the subtraction, so the
      // sum is done on signed numbers.
      const int32_t info[3] = {0, 7, int32_t(shaders_.size()) - 1};
      VoxelBuilder(*v).copy(kChFaceInfo, 0, kChannelPerFace, 12, 1, info);
      const float uv[3] = {0, 0, 0};
      const int32_t f[3] = {0, 0, 0};
      for (size_t s = 0; s < uvSets_.size(); ++s) {
        // Set s takes the pair 1001 + s for values and 2001 + s for faces, and the first names the
        // second as its dependency. Renumbering has to change both ids and the link.
        VoxelBuilder(*v).copy(uint16_t(1001 + s), uint16_t(2001 + s), kChannelPerVertex, 12, 1, uv);
        VoxelBuilder(*v).copy(uint16_t(2001 + s), 0, kChannelFaces, 12, 1, f);
      }
    } else {
      std::vector<Vector> pts(size_t(previewFaces_) * 3);
      std::vector<int32_t> faces;
      for (int i = 0; i < previewFaces_ * 3; ++i) {
        // Integer division gives a face's three points the same x, the face's own number: points
        // 12 to 14 have x = 4. This lets a test tell which faces were taken.
        pts[size_t(i)] = {float(i / 3), 0, 0};
        faces.push_back(i);
      }
      VoxelBuilder(*v).copy(kChVertices, kChFaces, kChannelPerVertex, 12, pts.size(), pts.data());
      VoxelBuilder(*v).copy(kChFaces, 0, kChannelFaces, 12, size_t(previewFaces_), faces.data());
      DefaultMeshSetsData sets;
      sets.setNumSets(kSetUV, int(uvSets_.size()));
      for (size_t s = 0; s < uvSets_.size(); ++s)
        sets.setSetName(kSetUV, int(s), uvSets_[s].c_str());
      for (size_t s = 0; s < shaders_.size(); ++s)
        sets.setShaderName(int(s), shaders_[s].c_str());
      VoxelBuilder(*v).setsData(sets);
    }
    v->voxelIndex = index;
    return v;
  }
  void releaseVoxel(MeshVoxel *v, uint64_t *) override {
    // The channel data has to go first, while the voxel that points to it still exists.
    v->freeData();
    delete v;
  }

private:
  std::vector<std::string> uvSets_, shaders_;
  int previewFaces_, frames_;
};

// Builds a merger over the given sources, ready to be asked for voxels of frame 0.
struct Merge {
  Merge(std::vector<FakeSource *> sources, int previewFaces, int mergeShaders) {
    for (FakeSource *s : sources)
      table.append(s);
    merger = std::make_unique<MergeMeshInterfaces>(table, previewFaces, 10, 10, mergeShaders, names, 1, true);
    merger->setCurrentFrame(0.0f);
  }
  Table<MeshInterface *> table{100};
  MergeMeshInterfaces::ShaderNameMap names{10, 0.8f, 0.25f};
  // Declared last and so destroyed first, while the table and the name map it was built from still
  // exist.
  std::unique_ptr<MergeMeshInterfaces> merger;
};

} // namespace

TEST(MergeMeshInterfaces, SetNamesShareMergedIndices) {
  Merge m({new FakeSource({"B"}, {"x"}, 1), new FakeSource({"A", "B"}, {"y"}, 1)}, 10, 0);
  EXPECT_EQ(m.merger->setRemap(0), (std::vector<int32_t>{0}));
  // "B" comes first and takes merged index 0, then "A" from input 1 takes 1. Input 1 lists A, B,
  // so its remap is {1, 0}.
  EXPECT_EQ(m.merger->setRemap(1), (std::vector<int32_t>{1, 0}));
  // Input 1 writes set 0 ("A") as 1001/2001 and set 1 ("B") as 1002/2002.
  MeshVoxel *v = m.merger->getVoxel(1, nullptr);
  ASSERT_NE(v, nullptr);
  const MeshChannel *a = v->getChannel(1002);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->dependsOnChannelId, 2002);
  EXPECT_NE(v->getChannel(1001), nullptr);
  EXPECT_NE(v->getChannel(2001), nullptr);
  // Renumbering turns input 1's ids 1001, 2001, 1002, 2002 into 1002, 2002, 1001, 2001, yet the
  // voxel must still be marked as sorted.
  EXPECT_EQ(v->channelsSorted, 1);
  m.merger->releaseVoxel(v, nullptr);
}

TEST(MergeMeshInterfaces, ShaderMerging) {
  for (int mergeShaders : {0, 1}) {
    Merge m({new FakeSource({}, {"metal"}, 1), new FakeSource({}, {"metal"}, 1)}, 10, mergeShaders);
    MeshVoxel *v = m.merger->getVoxel(1, nullptr);
    // Both inputs call their shader 0 "metal". Merged by name they share id 0; kept apart, the
    // second input's shader becomes 1.
    EXPECT_EQ(channelValues<int32_t>(v, kChFaceInfo)[2], mergeShaders ? 0 : 1);
    m.merger->releaseVoxel(v, nullptr);
  }
}

TEST(MergeMeshInterfaces, PreviewStepAndRelease) {
  struct Case {
    int limit;
    std::vector<float> firstX; // x of each taken face within its input
  } cases[] = {{3, {0, 4, 2}}, {0, {}}, {100, {0, 1, 2, 3, 4, 5, 0, 1, 2, 3}}};
  for (const Case &c : cases) {
    Merge m({new FakeSource({}, {"a"}, 6), new FakeSource({}, {"b"}, 4)}, c.limit, 0);
    ASSERT_EQ(m.merger->getNumVoxels(), 3);
    MeshVoxel *p = m.merger->getVoxel(2, nullptr);
    ASSERT_NE(p, nullptr);
    const auto pts = channelValues<float>(p, kChVertices);
    std::vector<float> xs;
    // A face has three points of three floats, so 9 values further on the next face begins.
    for (size_t i = 0; i < pts.size(); i += 9)
      xs.push_back(pts[i]);
    EXPECT_EQ(xs, c.firstX) << c.limit;
    // The inputs' previews have no face information: the merged records are zero.
    EXPECT_EQ(channelValues<int32_t>(p, kChFaceInfo), std::vector<int32_t>(c.firstX.size() * 3, 0)) << c.limit;
    m.merger->releaseVoxel(p, nullptr);
    // The preview is given out once for a frame; after its release the same index yields null.
    EXPECT_EQ(m.merger->getVoxel(2, nullptr), nullptr);
  }
}

TEST(MergeMeshInterfaces, FramesOfUnequalInputs) {
  Merge m({new FakeSource({}, {"a"}, 1, 5), new FakeSource({}, {"b"}, 1, 1)}, 10, 0);
  EXPECT_EQ(m.merger->getNumFrames(), 5);
  m.merger->setCurrentFrame(3.0f);
  // At frame 3 the input with a single frame drops out, which leaves the other input's mesh and
  // the preview. The frame count is that of the longest input.
  EXPECT_EQ(m.merger->getNumVoxels(), 2);
}
