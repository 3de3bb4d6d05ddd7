// The abcls tool run as a child process: the text and JSON listings of a
// fixture archive, a chosen sample, and its errors.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "znutils/testing/Command.h"

namespace {

std::string fixture(const char *name) { return std::string(ZN_SHARED_FIXTURES) + "/alembic/" + name; }

/// stdout of the command and its exit status.
std::pair<std::string, int> run(const std::string &args) {
  ZnTest::CommandResult r = ZnTest::runCommand(std::string(ABCLS_PATH) + " " + args + " 2>/dev/null");
  return {r.output, r.exitCode};
}

TEST(Abcls, ListsCubeAsJsonAndText) {
  if (!std::filesystem::exists(fixture("cube.abc"))) GTEST_SKIP() << "no fixtures";
  auto [json, rc] = run("--json " + fixture("cube.abc"));
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(json,
            "{\"objects\":[{\"path\":\"/\",\"schema\":\"\"},"
            "{\"path\":\"/group1\",\"schema\":\"AbcGeom_Xform_v3\",\"samples\":1,"
            "\"matrix\":[2,0,0,0,0,2,0,0,0,0,2,0,2,0,0,1]},"
            "{\"path\":\"/group1/pCube1\",\"schema\":\"AbcGeom_Xform_v3\",\"samples\":1,"
            "\"matrix\":[1,0,0,0,0,1,0,0,0,0,1,0,-1,0,0,1]},"
            "{\"path\":\"/group1/pCube1/pCubeShape1\",\"schema\":\"AbcGeom_PolyMesh_v1\",\"samples\":1,"
            "\"points\":8,\"faces\":6,\"faceIndices\":24}]}\n");
  auto [text, rc2] = run(fixture("cube.abc"));
  EXPECT_EQ(rc2, 0);
  EXPECT_NE(text.find("/group1/pCube1/pCubeShape1  AbcGeom_PolyMesh_v1  samples=1  points=8  faces=6  faceIndices=24\n"),
            std::string::npos)
      << text;
}

TEST(Abcls, ChosenSampleAndCurves) {
  if (!std::filesystem::exists(fixture("points.abc"))) GTEST_SKIP() << "no fixtures";
  EXPECT_NE(run("--sample 9 " + fixture("points.abc")).first.find("particleShape1  AbcGeom_Points_v1  samples=10  points=9"),
            std::string::npos);
  EXPECT_NE(run(fixture("points.abc")).first.find("samples=10  points=0"), std::string::npos);
  EXPECT_NE(run("--json " + fixture("widthTest.abc")).first.find("\"path\":\"/cubic/curve\",\"schema\":\"AbcGeom_Curve_v2\",\"samples\":1,\"points\":4,\"curves\":1"),
            std::string::npos);
}

TEST(Abcls, Errors) {
  EXPECT_EQ(run("/nonexistent/archive.abc").second, 1);
  EXPECT_EQ(run("").second, 2);
  EXPECT_EQ(run("--sample x a.abc").second, 2);
  EXPECT_EQ(run("--bogus a.abc").second, 2);
}

}  // namespace
