// The abcls tool run as a child process: the text and JSON listings of a
// fixture archive, a chosen sample, names that need escaping, and its
// options and errors.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "TestArchiveWriter.h"
#include "ToolVersion.h"
#include "znutils/testing/Command.h"
#include "znutils/testing/TempDir.h"

namespace {

std::string fixture(const char *name) { return std::string(ZN_TEST_FIXTURES) + "/alembic/" + name; }

/// stdout of the command and its exit status.
std::pair<std::string, int> run(const std::string &args) {
  ZnTest::CommandResult r = ZnTest::runCommand(std::string(ABCLS_PATH) + " " + args + " 2>/dev/null");
  return {r.output, r.exitCode};
}

TEST(Abcls, ListsCubeAsJsonAndText) {
  ASSERT_TRUE(std::filesystem::exists(fixture("cube.abc"))) << fixture("cube.abc");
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
  ASSERT_TRUE(std::filesystem::exists(fixture("points.abc"))) << fixture("points.abc");
  EXPECT_NE(run("--sample 9 " + fixture("points.abc")).first.find("particleShape1  AbcGeom_Points_v1  samples=10  points=9"),
            std::string::npos);
  EXPECT_NE(run(fixture("points.abc")).first.find("samples=10  points=0"), std::string::npos);
  EXPECT_EQ(run("--sample 10 " + fixture("points.abc")), (std::pair<std::string, int>("", 1)));
  EXPECT_NE(run("--json " + fixture("widthTest.abc")).first.find("\"path\":\"/cubic/curve\",\"schema\":\"AbcGeom_Curve_v2\",\"samples\":1,\"points\":4,\"curves\":1"),
            std::string::npos);
}

// Usage on stdout for --help, errors naming the option and its value on
// stderr with status 2, status 1 when the archive cannot be read.
TEST(Abcls, OptionsAndErrors) {
  ZnTest::TempDir dir("abcls_test");
  const std::string err = dir.file("err.txt");
  struct Case {
    const char *args;
    int status;
    std::string out, error; // what stdout and stderr begin with ("" for nothing)
  } cases[] = {
      {"--help", 0, "usage: abcls [options] archive.abc\n", ""},
      {"-h", 0, "usage: abcls", ""},
      {"--version", 0, std::string("abcls ") + ZnVersion::version() + " (build ", ""},
      {"--bogus a.abc", 2, "", "abcls: unknown option '--bogus'\n"},
      {"-x a.abc", 2, "", "abcls: unknown option '-x'\n"},
      {"--json=yes a.abc", 2, "", "abcls: option '--json' takes no value\n"},
      {"a.abc --sample", 2, "", "abcls: option '--sample' needs a value\n"},
      {"--sample x a.abc", 2, "", "abcls: option '--sample': malformed number 'x' (expected an integer >= 0)\n"},
      {"-s -1 a.abc", 2, "", "abcls: option '--sample': malformed number '-1' (expected an integer >= 0)\n"},
      {"--sample 99999999999999999999 a.abc", 2, "",
       "abcls: option '--sample': malformed number '99999999999999999999' (expected an integer >= 0)\n"},
      {"", 2, "", "abcls: missing archive.abc\n"},
      {"a.abc b.abc", 2, "", "abcls: unexpected argument 'b.abc'\n"},
      {"/nonexistent/archive.abc", 1, "", "abcls: "},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.args);
    ZnTest::CommandResult r = ZnTest::runCommand(std::string(ABCLS_PATH) + " " + c.args + " 2>" + err);
    EXPECT_EQ(r.exitCode, c.status);
    EXPECT_EQ(r.output.rfind(c.out, 0), 0u) << r.output;
    EXPECT_EQ(r.output.empty(), c.out.empty()) << r.output;
    const std::string text = ZnTest::runCommand("cat " + err).output;
    EXPECT_EQ(text.rfind(c.error, 0), 0u) << text;
    EXPECT_EQ(text.empty(), c.error.empty()) << text;
  }
}

// A sample past the last one is an error naming the samples there are, not
// a quiet listing of the last one.
TEST(Abcls, SamplePastTheLastIsAnError) {
  ZnTest::TempDir dir("abcls_test");
  ZnAbcTest::ArchivePlan plan;
  plan.top.name = "ABC";
  plan.top.children = {ZnAbcTest::polyMeshObject("tri", {{0, 0, 0, 1, 0, 0, 0, 1, 0}}, {3}, {0, 1, 2})};
  const std::string file = dir.write("one.abc", ZnAbcTest::writeArchive(plan));
  EXPECT_EQ(run("--sample 0 " + file).second, 0);
  const std::string err = dir.file("err.txt");
  ZnTest::CommandResult r = ZnTest::runCommand(std::string(ABCLS_PATH) + " --sample 99 " + file + " 2>" + err);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.output, "");
  EXPECT_EQ(ZnTest::runCommand("cat " + err).output, "abcls: --sample 99: \"" + file + "\" has samples 0-0\n");
}

// Names with quotes, backslashes, control characters and UTF-8 come out as
// valid JSON strings (UTF-8 as it is).
TEST(Abcls, JsonEscapesNames) {
  ZnTest::TempDir dir("abcls_test");
  ZnAbcTest::ArchivePlan plan;
  plan.top.name = "ABC";
  ZnAbcTest::ObjectSpec odd;
  odd.name = "q\"b\\t\tn\x01\xc3\xa9";
  plan.top.children = {odd};
  const std::string file = dir.write("names.abc", ZnAbcTest::writeArchive(plan));
  EXPECT_EQ(run("--json " + file).first,
            "{\"objects\":[{\"path\":\"/\",\"schema\":\"\"},"
            "{\"path\":\"/q\\\"b\\\\t\\tn\\u0001\xc3\xa9\",\"schema\":\"\"}]}\n");
}

}  // namespace
