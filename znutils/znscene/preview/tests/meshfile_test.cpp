// Previews of referenced znmesh files: the file's preview voxel (whole or
// sampled), thinned mesh voxels, the up-axis flip, the probe and failures.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "PreviewTestUtil.h"
#include "znutils/meshfile/MeshInterface.h"
#include "znutils/meshfile/MeshVoxel.h"
#include "znutils/znscene/preview/MeshFilePreview.h"

using namespace ZnUtils::Znscene::Preview;
using ZnUtils::CharString;
using ZnUtils::MeshVoxel;

namespace {

// A source of in-memory voxels, written with the file layer's own save.
class VoxelSource final : public ZnUtils::MeshInterface {
public:
  using MeshInterface::getVoxel;
  using MeshInterface::getVoxelBBox;

  /// A voxel of `triangles` separate triangles along x at height y.
  void addTriangles(uint32_t flags, int triangles, float y) {
    auto v = std::make_unique<MeshVoxel>();
    ZnUtils::MeshChannel *c = v->addChannel();
    c->init(12, uint32_t(3 * triangles), ZnUtils::kChVertices, ZnUtils::kChFaces, ZnUtils::kChannelPerVertex, 1);
    auto *p = static_cast<float *>(c->data);
    for (int i = 0; i < 3 * triangles; ++i) {
      p[3 * i] = float(i / 3) + (i % 3 == 1 ? 1.0f : 0.0f);
      p[3 * i + 1] = y + (i % 3 == 2 ? 1.0f : 0.0f);
      p[3 * i + 2] = 0.0f;
    }
    c = v->addChannel();
    c->init(12, uint32_t(triangles), ZnUtils::kChFaces, ZnUtils::kChVertices, ZnUtils::kChannelFaces, 1);
    for (int i = 0; i < 3 * triangles; ++i)
      static_cast<int32_t *>(c->data)[i] = i;
    voxels_.push_back({std::move(v), flags});
  }
  int getNumVoxels() override { return int(voxels_.size()); }
  float *getVoxelBBox(float *b, int) override {
    const float box[6] = {0, 0, 0, 1, 1, 1};
    std::memcpy(b, box, sizeof box);
    return b;
  }
  uint32_t getVoxelFlags(int i) override { return voxels_[size_t(i)].flags; }
  MeshVoxel *getVoxel(int i, uint64_t *) override { return voxels_[size_t(i)].voxel.get(); }
  /// Sets corner k of face f of voxel i.
  void setCorner(int i, int f, int k, int32_t vertex) {
    static_cast<int32_t *>(voxels_[size_t(i)].voxel->getChannel(ZnUtils::kChFaces)->data)[3 * f + k] = vertex;
  }
  void releaseVoxel(MeshVoxel *, uint64_t *) override {}
  /// Gives channel `id` of voxel i elements of `size` bytes, as many as fit
  /// in its data.
  void narrowChannel(int i, uint16_t id, uint32_t size) {
    ZnUtils::MeshChannel *c = voxels_[size_t(i)].voxel->getChannel(id);
    c->numElements = c->numElements * c->elementSize / size;
    c->elementSize = size;
  }

private:
  struct Entry {
    std::unique_ptr<MeshVoxel> voxel;
    uint32_t flags;
  };
  std::vector<Entry> voxels_;
};

class MeshFiles : public ::testing::Test {
protected:
  int preview(const std::string &file, int faces, int flip = 0) {
    settings.previewFaces = faces;
    request = std::make_unique<MeshFilePreviewRequest>(&settings, &content);
    request->flipAxis = flip;
    return loadMeshFilePreview(*request, CharString(file.c_str()), CharString(), 0.0);
  }

  PreviewTest::ScratchFolder dir;
  ZnscenePreviewSettings settings;
  int32_t content = 64;
  std::unique_ptr<MeshFilePreviewRequest> request;
};

} // namespace

TEST_F(MeshFiles, PreviewVoxelWholeOrSampled) {
  VoxelSource source;
  source.addTriangles(ZnUtils::kVoxelMesh, 40, 0.0f);
  source.addTriangles(ZnUtils::kVoxelPreview, 500, 5.0f);
  const std::string file = dir.file("p.znmesh");
  ASSERT_TRUE(source.saveToFile(file.c_str()));

  ASSERT_EQ(preview(file, 1000), 1);
  EXPECT_EQ(content, 65);
  EXPECT_EQ(request->faces.count, 1500);
  EXPECT_EQ(request->vertices.count, 1500);
  EXPECT_EQ(request->vertices[0].y, 5.0f);

  ASSERT_EQ(preview(file, 100), 1);
  EXPECT_EQ(request->faces.count, 300);
  EXPECT_EQ(request->vertices.count, 300);

  // Flip 1 takes (x, y, z) to (x, -z, y).
  ASSERT_EQ(preview(file, 1000, 1), 1);
  EXPECT_EQ(request->vertices[2].z, 6.0f);
  EXPECT_EQ(request->vertices[2].y, 0.0f);
}

TEST_F(MeshFiles, MeshVoxelsThinnedWithinTheTarget) {
  VoxelSource source;
  for (int k = 0; k < 4; ++k)
    source.addTriangles(ZnUtils::kVoxelMesh, 1000, float(k));
  const std::string file = dir.file("m.znmesh");
  ASSERT_TRUE(source.saveToFile(file.c_str()));
  ASSERT_EQ(preview(file, 100), 1);
  // Quota 25 per voxel, stride 40.
  EXPECT_EQ(request->faces.count, 300);
  EXPECT_EQ(request->vertices[3].x, 40.0f);
}

TEST_F(MeshFiles, ProbeAndFailures) {
  VoxelSource source;
  source.addTriangles(ZnUtils::kVoxelMesh, 2, 0.0f);
  const std::string file = dir.file("ok.znmesh");
  ASSERT_TRUE(source.saveToFile(file.c_str()));
  MeshFilePreviewRequest probe(&settings, &content);
  probe.probeOnly = 1;
  EXPECT_EQ(loadMeshFilePreview(probe, CharString(file.c_str()), CharString(), 0.0), 1);
  EXPECT_EQ(content, 65);
  EXPECT_TRUE(probe.faces.empty());

  content = 64;
  EXPECT_EQ(preview(dir.file("none.znmesh"), 10), 0);
  EXPECT_EQ(preview(dir.write("junk.znmesh", "not a mesh file"), 10), 0);
  EXPECT_EQ(preview(dir.write("text.obj", "v 0 0 0"), 10), 0);
  EXPECT_EQ(content, 64);
  // Any extension other than .abc is read as znmesh, by its content.
  const std::string renamed = dir.file("ok.proxy");
  ASSERT_TRUE(source.saveToFile(renamed.c_str()));
  EXPECT_EQ(preview(renamed, 10), 1);
  EXPECT_EQ(content, 65);
  EXPECT_EQ(request->faces.count, 6);
  content = 64;

  // Box mode: the box of the file's content, 8 corners and 12 triangles.
  settings.previewFlags = 0x08;
  EXPECT_EQ(preview(file, 10), 1);
  EXPECT_EQ(request->vertices.count, 8);
  EXPECT_EQ(request->faces.count, 36);
  EXPECT_EQ(request->vertices[7].x, 1.0f);
}

TEST_F(MeshFiles, FacesNamingMissingVerticesAreLeftOut) {
  // A stored face whose corner lies past the voxel's vertices is left out of
  // the preview, whole or sampled, instead of being read out of range.
  VoxelSource source;
  source.addTriangles(ZnUtils::kVoxelPreview, 10, 0.0f);
  source.setCorner(0, 4, 1, 30);
  source.setCorner(0, 7, 2, -1);
  const std::string file = dir.file("bad.znmesh");
  ASSERT_TRUE(source.saveToFile(file.c_str()));
  ASSERT_EQ(preview(file, 100), 1);
  EXPECT_EQ(request->faces.count, 24);
  EXPECT_EQ(request->vertices.count, 30);
  ASSERT_EQ(preview(file, 9), 1);
  EXPECT_EQ(request->faces.count, 21); // 9 picked of 10, two of them unusable
}

TEST_F(MeshFiles, ListsOfAnotherElementSizeAreLeftOut) {
  // Vertices stored as 4-byte elements hold a third of the vertices their
  // count would take as 12-byte ones; the preview leaves them out.
  for (uint16_t id : {ZnUtils::kChVertices, ZnUtils::kChFaces}) {
    VoxelSource source;
    source.addTriangles(ZnUtils::kVoxelPreview, 10, 0.0f);
    source.narrowChannel(0, id, 4);
    const std::string file = dir.file("narrow" + std::to_string(id) + ".znmesh");
    ASSERT_TRUE(source.saveToFile(file.c_str()));
    ASSERT_EQ(preview(file, 100), 1) << id;
    EXPECT_TRUE(request->faces.empty()) << id;
    EXPECT_TRUE(request->vertices.empty()) << id;
  }
}
