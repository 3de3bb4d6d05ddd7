// Previews of referenced Alembic archives: an object path previews only the
// object it names (with its parents' transforms), an empty one the whole
// archive, and a path that names nothing gives no preview.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "PreviewTestUtil.h"
#include "TestArchiveWriter.h"
#include "znutils/alembic/AlembicMeshFile.h"
#include "znutils/znscene/preview/MeshFilePreview.h"

using namespace ZnUtils::Znscene::Preview;
using namespace ZnAbcTest;
using ZnUtils::CharString;

namespace {

const std::vector<float> kQuad = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};

// Two quads, the second under a transform that moves it 10 along x.
std::string writeTwoQuads(const PreviewTest::ScratchFolder &dir) {
  ArchivePlan plan;
  plan.top.name = "ABC";
  plan.top.children.push_back(polyMeshObject("quadA", {kQuad}, {4}, {0, 1, 2, 3}));
  // One translate op (type 1, hint 0) with its three channels.
  plan.top.children.push_back(
      xformObject("move", {0x10}, {{10.0, 0.0, 0.0}}, 0, {polyMeshObject("quadB", {kQuad}, {4}, {0, 1, 2, 3})}));
  const Bytes bytes = writeArchive(plan);
  const std::string path = dir.file("quads.abc");
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
  return path;
}

class AlembicPreviews : public ::testing::Test {
protected:
  void SetUp() override { ZnUtils::registerAlembicInput(); }

  int preview(const std::string &file, const char *objectPath) {
    settings.previewFaces = 500;
    request = std::make_unique<MeshFilePreviewRequest>(&settings, &content);
    return loadMeshFilePreview(*request, CharString(file.c_str()), CharString(objectPath), 0.0);
  }

  PreviewTest::ScratchFolder dir;
  ZnscenePreviewSettings settings;
  int32_t content = 64;
  std::unique_ptr<MeshFilePreviewRequest> request;
};

} // namespace

TEST_F(AlembicPreviews, AnObjectPathPreviewsOnlyThatObject) {
  const std::string file = writeTwoQuads(dir);

  ASSERT_EQ(preview(file, ""), 1);
  EXPECT_EQ(request->faces.count, 12); // both quads, two triangles each

  ASSERT_EQ(preview(file, "/quadA"), 1);
  EXPECT_EQ(request->faces.count, 6);
  for (const auto &v : request->vertices)
    EXPECT_LE(v.x, 1.0f);

  // The object under a transform keeps the transform of its parent.
  ASSERT_EQ(preview(file, "/move/quadB"), 1);
  EXPECT_EQ(request->faces.count, 6);
  for (const auto &v : request->vertices)
    EXPECT_GE(v.x, 10.0f);

  content = 64;
  EXPECT_EQ(preview(file, "/nothing"), 0);
  EXPECT_EQ(content, 64);
}
