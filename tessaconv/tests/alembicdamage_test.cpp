// Alembic objects damaged while their voxel is built: the conversion fails
// naming frame, voxel and object instead of passing the object over; an
// object without geometry at a frame is still no error.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestArchiveWriter.h"
#include "tessaconv/SubdivideMeshToFile.h"
#include "znutils/alembic/AlembicMeshFile.h"
#include "znutils/meshfile/DefMeshFile.h"
#include "znutils/testing/TempDir.h"

using namespace ZnAbcTest;
using ZnUtils::ErrorCode;

namespace {

const std::vector<float> kQuad = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};

ArchivePlan archiveWith(std::vector<ObjectSpec> objects, uint32_t samples) {
  ArchivePlan plan;
  TimeSamplingSpec ts;
  ts.maxSamples = samples;
  ts.timePerCycle = 1.0 / 24;
  plan.timeSamplings.push_back(ts);
  plan.top.name = "ABC";
  plan.top.children = std::move(objects);
  return plan;
}

/// Converts the archive into a fresh file.
ErrorCode convert(const ArchivePlan &plan, const std::string &out) {
  ZnUtils::AlembicMeshFile file;
  ErrorCode error = file.initMemory(writeArchive(plan), "test.abc");
  if (error)
    return error;
  return ZnUtils::subdivideMeshToFile(&file, out.c_str(), ZnUtils::SubdivideSettings{}, nullptr, 0, 0, 0.0f);
}

} // namespace

TEST(AlembicDamage, ADamagedObjectFailsTheConversion) {
  ZnTest::TempDir dir("alembic_damage");
  const std::string out = dir.file("out.znmesh");
  ErrorCode error = convert(archiveWith({polyMeshObject("good", {kQuad}, {4}, {0, 1, 2, 3}),
                                         polyMeshObject("bad", {kQuad}, {4}, {0, 1, 2, 9})},
                                        1),
                            out);
  ASSERT_TRUE(error);
  const std::string text = error.getText().c_str();
  EXPECT_NE(text.find("Cannot load voxel 1"), std::string::npos) << text;
  EXPECT_NE(text.find("Error reading Alembic object \"/bad\" at time 0: face indices refer to points that do not "
                      "exist"),
            std::string::npos)
      << text;
}

TEST(AlembicDamage, AnObjectWithoutGeometryAtAFrameIsNoError) {
  ZnTest::TempDir dir("alembic_damage");
  const std::string out = dir.file("out.znmesh");
  // Frame 0 has no points, frame 1 the quad.
  ErrorCode error = convert(archiveWith({polyMeshObject("late", {{}, kQuad}, {4}, {0, 1, 2, 3}, {}, 1)}, 2), out);
  ASSERT_FALSE(error) << error.getText().c_str();
  ZnUtils::DefMeshFile written;
  ASSERT_FALSE(written.init(out.c_str()));
  EXPECT_EQ(written.getNumFrames(), 2);
}
