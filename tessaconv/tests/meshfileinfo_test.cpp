// The -info report over an in-memory source: what it takes from voxels
// whose lists do not fit, and its progress line for a single slow voxel.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "TestMeshes.h"
#include "tessaconv/MeshFileInfo.h"

using namespace TcTest;

namespace {

// A failed call is reported with EXPECT, not ASSERT, so the captured text still comes back and the
// caller's own checks run on it.
std::string report(MeshInterface &source) {
  ConversionOptions options;
  options.inputFile = "memory";
  testing::internal::CaptureStdout();
  const ErrorCode err = printMeshFileInfo(&source, options);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_FALSE(err) << err.getText().c_str();
  return out;
}

// The box handed to addVoxel as the voxel's own. The vertices of the first test reach y = 2,
// outside it, so the 2.000 expected there has to come from the vertices and cannot be this box
// printed back.
MeshBBox unitBox() {
  MeshBBox b;
  const float lo[3] = {0, 0, 0}, hi[3] = {1, 1, 1};
  b.extend(lo);
  b.extend(hi);
  return b;
}

} // namespace

TEST(MeshFileInfo, FaceCornersPastTheVerticesStayOutOfTheVertexBox) {
  MemoryMeshSource source;
  MeshVoxel &v = source.addVoxel(0, kVoxelMesh, unitBox());
  addValues<float>(v, kChVertices, 12, {0, 0, 0, 1, 0, 0, 0, 2, 0}, kChFaces, kChannelPerVertex);
  // The second face names vertex 7 of three.
  addValues<uint32_t>(v, kChFaces, 12, {0, 1, 2, 0, 1, 7}, 0, kChannelFaces);
  const std::string out = report(source);
  EXPECT_NE(out.find("Vertices bounding box: [0.000, 0.000, 0.000] - [1.000, 2.000, 0.000]"), std::string::npos)
      << out;
  EXPECT_NE(out.find("Total number of triangles: 2"), std::string::npos) << out;
}

namespace {

class SlowSource : public MemoryMeshSource {
public:
  MeshVoxel *getVoxel(int index, uint64_t *memoryUsed) override {
    // The delay comes before the real read, so the time falls within the fetch of the voxel that
    // the progress line reports on.
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    return MemoryMeshSource::getVoxel(index, memoryUsed);
  }
};

} // namespace

TEST(MeshFileInfo, ProgressOfASingleVoxelIsAWholeNumber) {
  SlowSource source;
  MeshVoxel &v = source.addVoxel(0, kVoxelMesh, unitBox());
  buildStrip(v, 2);
  const std::string out = report(source);
  EXPECT_NE(out.find("\r  Reading voxels... 100.00%"), std::string::npos) << out;
  // A progress ratio of 0 over 0 would print as nan, and one voxel is the smallest count where
  // that could show.
  EXPECT_EQ(out.find("nan"), std::string::npos) << out;
}
