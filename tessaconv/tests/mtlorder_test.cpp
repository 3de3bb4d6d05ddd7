/*
 * Checks how material names are read from a .mtl file into the materialOrder map of the options,
 * and which errors come back for unusable input. The tests write small files into a temporary
 * folder, point inputFile at a model.obj that is never created, and call readMtlMaterialOrder,
 * which fills both the map and the path of the file it used. Each name maps to its zero-based
 * position by first appearance. The last test gives mergeFiles bad arguments and compares the
 * exact message.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "TestMeshes.h"
#include "tessaconv/MergeFiles.h"

namespace {

// Gives -1 for a name that is not in the map, which no real position equals, so a missing name
// fails the comparison instead of dereferencing null.
int32_t indexOf(ConversionOptions &o, const char *name) {
  const int32_t *v = o.materialOrder.findValue(name);
  return v ? *v : -1;
}

} // namespace

TEST(MtlMaterialOrder, NamesInFileOrderWhateverTheLineEnds) {
  for (const char *eol : {"\n", "\r\n", "\r"}) {
    TcTest::TempDir dir;
    const std::string obj = dir.file("model.obj");
    std::string text;
    // Four names result: the second red keeps position 0, "blue shiny" ends at the space, and
    // newmtlcyan counts as cyan even without a space. The indented, bare and upper-case lines add
    // nothing, or the count would pass 4.
    for (const char *line : {"newmtl red", "Kd 1 0 0", "newmtl green", "newmtl red", "newmtl blue shiny", "newmtlcyan",
                             "  newmtl indented", "newmtl", "NEWMTL upper"})
      text += std::string(line) + eol;
    // Binary mode keeps the line ends exactly as built. The temporary stream closes at the end of
    // the statement, so the text is on disk before it is read.
    std::ofstream(dir.file("model.mtl"), std::ios::binary) << text;
    ConversionOptions o;
    o.inputFile = obj.c_str();
    ZnUtils::CharString path;
    ASSERT_FALSE(readMtlMaterialOrder(o, path));
    EXPECT_TRUE(path == dir.file("model.mtl").c_str());
    EXPECT_EQ(o.materialOrder.getCount(), 4u);
    EXPECT_EQ(indexOf(o, "red"), 0);
    EXPECT_EQ(indexOf(o, "green"), 1);
    EXPECT_EQ(indexOf(o, "blue"), 2);
    EXPECT_EQ(indexOf(o, "cyan"), 3);
  }
}

TEST(MtlMaterialOrder, MissingFilesAreErrors) {
  TcTest::TempDir dir;
  const std::string obj = dir.file("model.obj");
  ConversionOptions o;
  o.inputFile = obj.c_str();
  ZnUtils::CharString path;
  ZnUtils::ErrorCode err = readMtlMaterialOrder(o, path);
  ASSERT_TRUE(err);
  EXPECT_EQ(err.getCode(), -2);
  EXPECT_NE(std::string(err.getText().c_str()).find("wasn't found."), std::string::npos);

  o.mergeFiles = 1;
  err = readMtlMaterialOrder(o, path);
  ASSERT_TRUE(err);
  EXPECT_NE(std::string(err.getText().c_str()).find("No .mtl file was found in the directory with files to merge."),
            std::string::npos);
  // With mergeFiles set, a .mtl file of another name than the input is accepted, as lib.mtl is
  // here beside model.obj.
  std::ofstream(dir.file("lib.mtl")) << "newmtl only\n";
  ASSERT_FALSE(readMtlMaterialOrder(o, path));
  EXPECT_EQ(indexOf(o, "only"), 0);
}

TEST(MergeFiles, ArgumentErrors) {
  struct Case {
    int32_t count;
    const char *output;
    const char *message;
  } cases[] = {
      {0, "out.znmesh", "No input files specified."},
      {1, "out.znmesh", "Only one input file specified. Specify at least two files to merge."},
      {2, nullptr, "No output file specified."},
  };
  const char *names[] = {"a.znmesh", "b.znmesh"};
  for (const Case &c : cases) {
    ConversionOptions o;
    o.outputFile = c.output;
    ZnUtils::ErrorCode err = mergeFiles(o, names, c.count);
    ASSERT_TRUE(err);
    EXPECT_EQ(err.getCode(), -2);
    EXPECT_STREQ(err.head()->message, c.message);
  }
}
