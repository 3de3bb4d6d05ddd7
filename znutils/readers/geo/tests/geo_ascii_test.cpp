#include "znutils/readers/geo/GeoInterface.h"

#include <cstring>

#include "znutils/readers/geo/tests/GeoTestSupport.h"
#include "znutils/testing/MeasuredChild.h"
#include "znutils/testing/MessageLog.h"

using namespace ZnUtils;
using namespace ZnUtils::GeoTest;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

using Reader = Probe<GeoInterface>;

const char *kHeader = "PGEOMETRY V5\n";

std::string quadAndTriangle(const std::string &groups, int numGroups) {
  return std::string(kHeader) + "NPoints 4 NPrims 2\nNPointGroups 0 NPrimGroups " + std::to_string(numGroups) +
         "\nNPointAttrib 3 NVertexAttrib 1 NPrimAttrib 0 NAttrib 0\nPointAttrib\n"
         "N 3 vector 0 0 0\nv 3 vector 0 0 0\nAlpha 1 float 1\n"
         "0 0 0 1 (0 0 1 24 0 0 0.5)\n1 0 0 1 (0 0 1 0 0 0 0.5)\n1 1 0 1 (0 0 1 0 0 0 0.5)\n"
         "0 1 0 1 (0 0 1 0 0 0 0.5)\n"
         "VertexAttrib\nCd 3 float 1 1 1\nRun 2 Poly\n"
         " 4 < 0 (1 0 0) 1 (0 1 0) 2 (0 0 1) 3 (1 1 1)\n"
         " 3 : 0 (0.5 0 0) 2 (0 0.5 0) 3 (0 0 0.5)\n" +
         groups;
}

} // namespace

TEST(GeoAsciiReader, PolygonsPointAndCornerAttributes) {
  TempFile f(quadAndTriangle("", 0));
  Reader r(nullptr, 1, "v");
  ASSERT_FALSE(r.load(f.path)) << text(r.load(f.path));
  EXPECT_EQ(r.vertices.size(), 4u);
  EXPECT_THAT(tris(r.faces), ElementsAre(ElementsAre(0, 1, 2), ElementsAre(0, 2, 3), ElementsAre(0, 2, 3)));
  EXPECT_EQ(r.normals.size(), 4u);
  EXPECT_TRUE(r.normalFaces.empty());
  ASSERT_EQ(r.velocities.size(), 4u);
  EXPECT_THAT(vecs(r.velocities)[0], ElementsAre(1, 0, 0));
  // Point Alpha is one set without own faces, vertex Cd one with its faces.
  ASSERT_EQ(r.colorSets.size(), 2u);
  EXPECT_STREQ(r.colorSets[0].name.ptr(), "Alpha");
  EXPECT_EQ(r.colorSets[0].values.size(), 4u);
  EXPECT_STREQ(r.colorSets[1].name.ptr(), "Cd");
  EXPECT_EQ(r.colorSets[1].hasOwnFaces, 1);
  EXPECT_EQ(r.colorSets[1].values.size(), 7u);
  EXPECT_THAT(vecs(r.colorSets[1].values)[3], ElementsAre(1, 1, 1));
  EXPECT_THAT(vecs(r.colorSets[1].values)[4], ElementsAre(0.5f, 0, 0)); // a "." whatever the process's locale
  EXPECT_THAT(tris(r.colorFaces), ElementsAre(ElementsAre(0, 1, 2), ElementsAre(0, 2, 3), ElementsAre(4, 5, 6)));
  EXPECT_TRUE(r.materialIds.empty());
}

TEST(GeoAsciiReader, PointsAloneSayTheMeshIsEmpty) {
  TempFile f(std::string(kHeader) + "NPoints 2 NPrims 0\nNPointGroups 0 NPrimGroups 0\n"
             "NPointAttrib 0 NVertexAttrib 0 NPrimAttrib 0 NAttrib 0\n0 0 0 1\n1 2 3 1\nbeginExtra\nendExtra\n");
  ZnTest::MessageLog log;
  Reader r(&log, 1, "v");
  const ErrorCode e = r.load(f.path);
  ASSERT_FALSE(e) << text(e);
  EXPECT_EQ(r.vertices.size(), 2u);
  EXPECT_TRUE(log.has("The input file contains no faces. The mesh is empty.")) << log.text;
  ZnTest::MessageLog withFaces;
  TempFile mesh(quadAndTriangle("", 0));
  Reader m(&withFaces, 1, "v");
  ASSERT_FALSE(m.load(mesh.path));
  EXPECT_FALSE(withFaces.has("contains no faces")) << withFaces.text;
}

namespace {

/// A file without points whose `count` point attributes have `size`
/// components each.
std::string declaredOnly(int count, int size) {
  std::string text = std::string(kHeader) + "NPoints 0 NPrims 0\nNPointGroups 0 NPrimGroups 0\nNPointAttrib " +
                     std::to_string(count) + " NVertexAttrib 0 NPrimAttrib 0 NAttrib 0\nPointAttrib\n";
  for (int i = 0; i < count; ++i)
    text += "a" + std::to_string(i) + " " + std::to_string(size) + " float 0\n";
  return text + "beginExtra\nendExtra\n";
}

} // namespace

TEST(GeoAsciiReader, AttributeSizesTogetherAreBoundedByTheFile) {
  // Each size fits the file, their sum does not: the first attribute that
  // passes it is refused, as a single one larger than the file is.
  {
    TempFile f(declaredOnly(40, 400));
    Reader r(nullptr, 1, "v");
    EXPECT_THAT(text(r.load(f.path)), HasSubstr("Unsupported attribute size 400 for a1"));
    TempFile fits(declaredOnly(4, 40));
    Reader ok(nullptr, 1, "v");
    const ErrorCode e = ok.load(fits.path);
    EXPECT_FALSE(e) << text(e);
  }
  // 5,000 attributes of 100,000 components in 104 KB: refused by a child
  // that may take 256 MiB, with hardly any memory taken.
  TempFile big(declaredOnly(5000, 100000));
  const ZnTest::MeasuredChildResult run = ZnTest::runMeasuredChild(
      [&] {
        Reader r(nullptr, 1, "v");
        return text(r.load(big.path));
      },
      int64_t(256) << 20);
  EXPECT_TRUE(run.exited);
  EXPECT_THAT(run.output, HasSubstr("Unsupported attribute size 100000 for a1"));
  EXPECT_LT(run.peakKiB, 128 * 1024);
}

TEST(GeoAsciiReader, BlankLinesBetweenAttributeDeclarationsArePassedOver) {
  // Blank lines (empty, spaces, a tab, CR LF) after each section word and
  // between the declarations read as the file without them.
  std::string spaced = quadAndTriangle("", 0);
  for (const char *after : {"PointAttrib\n", "N 3 vector 0 0 0\n", "VertexAttrib\n"})
    spaced.replace(spaced.find(after), std::strlen(after), std::string(after) + "\n  \t\r\n");
  TempFile plain(quadAndTriangle("", 0)), blank(spaced);
  Reader want(nullptr, 1, "v"), got(nullptr, 1, "v");
  ASSERT_FALSE(want.load(plain.path));
  const ErrorCode e = got.load(blank.path);
  ASSERT_FALSE(e) << text(e);
  EXPECT_EQ(tris(got.faces), tris(want.faces));
  EXPECT_EQ(vecs(got.velocities), vecs(want.velocities));
  EXPECT_EQ(vecs(got.normals), vecs(want.normals));
  ASSERT_EQ(got.colorSets.size(), want.colorSets.size());
  for (size_t i = 0; i < got.colorSets.size(); ++i)
    EXPECT_EQ(vecs(got.colorSets[i].values), vecs(want.colorSets[i].values));
}

// -fps 0 is a valid option value: the velocities are then taken as stored,
// not scaled by 1 / 0 into infinities.
TEST(GeoAsciiReader, VelocitiesAtZeroFpsStayFinite) {
  TempFile f(quadAndTriangle("", 0));
  Reader r(nullptr, 1, "v");
  const ErrorCode e = r.load(f.path, 0, 0, 0.0f);
  ASSERT_FALSE(e) << text(e);
  EXPECT_THAT(vecs(r.velocities), ElementsAre(ElementsAre(24, 0, 0), ElementsAre(0, 0, 0), ElementsAre(0, 0, 0),
                                              ElementsAre(0, 0, 0)));
}

TEST(GeoAsciiReader, LineEndsOfCarriageReturnsAloneKeepEveryByte) {
  // The byte after a lone CR begins the next line: taking it as the LF of
  // a pair would eat the first digit of every point.
  std::string doc = quadAndTriangle("", 0);
  for (const char *end : {"\r\n", "\r"}) {
    SCOPED_TRACE(end[1] ? "CR LF" : "CR");
    std::string bytes;
    for (char c : doc)
      bytes += c == '\n' ? std::string(end) : std::string(1, c);
    TempFile f(bytes);
    Reader r(nullptr, 1, "v");
    ASSERT_FALSE(r.load(f.path)) << text(r.load(f.path));
    EXPECT_THAT(vecs(r.vertices), ElementsAre(ElementsAre(0, 0, 0), ElementsAre(1, 0, 0), ElementsAre(1, 1, 0),
                                              ElementsAre(0, 1, 0)));
    EXPECT_EQ(r.faces.size(), 3u);
  }
}

TEST(GeoAsciiReader, WindingReversedByFlipBit) {
  TempFile f(quadAndTriangle("", 0));
  Reader r(nullptr, 1, "v");
  ASSERT_FALSE(r.load(f.path, 0, 4));
  EXPECT_THAT(tris(r.faces)[0], ElementsAre(2, 1, 0));
}

TEST(GeoAsciiReader, PrimitiveGroupsBecomeMaterialIds) {
  struct Case {
    const char *groups;
    int count;
    int mode;
    std::vector<int> ids;
    std::vector<std::string> shaders;
  } cases[] = {
      // Overlap: the later group wins; every primitive assigned.
      {"a unordered\n2 11\nb unordered\n2 0 1\n", 2, 1, {0, 0, 1}, {"0:a", "1:b"}},
      // The quad is in no group: both its triangles get the default entry.
      {"a unordered\n2\n0\n1\n", 1, 1, {1, 1, 0}, {"0:a", "1:unassigned_shader"}},
      // Material ids off: groups are parsed, not recorded.
      {"a unordered\n2 11\n", 1, 0, {}, {}},
  };
  for (const Case &c : cases) {
    TempFile f(quadAndTriangle(c.groups, c.count));
    Reader r(nullptr, 1, "v");
    const ErrorCode e = r.load(f.path, c.mode);
    ASSERT_FALSE(e) << text(e);
    EXPECT_EQ(r.materialIds, c.ids) << c.groups;
    EXPECT_EQ(shaderList(r.shaderNames), c.shaders) << c.groups;
  }
}

TEST(GeoAsciiReader, BrokenFilesGiveLineAndReason) {
  const std::string ok = quadAndTriangle("", 0);
  struct Case {
    std::string content;
    const char *expected;
  } cases[] = {
      {"HELLO\n", "Error reading .geo file at line 2: Magic number not found"},
      {std::string(kHeader) + "NPoints x\n", "at line 3: Expected NPoints/NPrims"},
      {std::string(kHeader) + "NPoints 1 NPrims 0\n", "at line 3: Unexpected end of file"},
      {std::string(ok).replace(ok.find(" 4 <"), 4, " 5 <"), "Unsupported number of polygon vertices"},
      {std::string(ok).replace(ok.find(" 3 :"), 4, " 3 ;"), "Expected '<' or ':'"},
      {std::string(ok).replace(ok.find("3 (1 1 1)"), 1, "9"), "Point index 9 out of range"},
      {std::string(ok).replace(ok.find("(0 0 1 24"), 1, "["), "Expected '('"},
      {std::string(ok).replace(ok.find("NPrimGroups 0"), 13, "NPrimGroups 1") + "g ordered\n",
       "Ordered groups are currently not supported in group g."},
      {std::string(ok).replace(ok.find("NPrimGroups 0"), 13, "NPrimGroups 1") + "g unordered\n2 1x\n",
       "Unknown group set bit x for element 1 of group g"},
      // A count the file does not hold runs out of lines.
      {std::string(ok).replace(ok.find("NPrimGroups 0"), 13, "NPrimGroups 1") + "g unordered\n99999999 1\n",
       "at line 20: Unexpected end of file"},
  };
  for (const Case &c : cases) {
    Reader r(nullptr, 1, "v");
    const ErrorCode e = r.loadBytes(c.content, 1);
    ASSERT_TRUE(e) << c.expected;
    EXPECT_THAT(text(e), HasSubstr(c.expected));
    EXPECT_EQ(e.getCode(), 2);
  }
}

namespace {
/// The quad and triangle with the point attribute Alpha declared as `decl`
/// and its values left out of every point.
std::string withoutAlpha(std::string text, const std::string &decl) {
  text.replace(text.find("Alpha 1 float 1"), 15, decl);
  for (size_t at = text.find(" 0.5)\n"); at != std::string::npos; at = text.find(" 0.5)\n"))
    text.replace(at, 5, ")");
  return text;
}
} // namespace

TEST(GeoAsciiReader, CountsBelowZeroAndLongRunsAreRead) {
  // Counts below 0 read nothing; a run longer than the primitive count is
  // read as it stands.
  const std::string ok = quadAndTriangle("", 0);
  const std::string texts[] = {
      std::string(ok).replace(ok.find("NPrims 2"), 8, "NPrims 1"),
      std::string(ok).replace(ok.find("NPrimGroups 0"), 13, "NPrimGroups -3"),
      std::string(ok).replace(ok.find("NPrimAttrib 0 NAttrib 0"), 23, "NPrimAttrib -1 NAttrib -2"),
      std::string(ok).replace(ok.find("NPrimGroups 0"), 13, "NPrimGroups 1") + "g unordered\n-2\n",
      // An attribute of size 0 or below holds no value: its parentheses
      // hold the other attributes' values alone.
      withoutAlpha(ok, "Alpha 0 float"),
      withoutAlpha(ok, "Alpha -2 float"),
  };
  for (const std::string &t : texts) {
    Reader r(nullptr, 1, "v");
    const ErrorCode e = r.loadBytes(t, 1);
    ASSERT_FALSE(e) << text(e);
    EXPECT_EQ(r.vertices.size(), 4u);
    EXPECT_THAT(tris(r.faces), ElementsAre(ElementsAre(0, 1, 2), ElementsAre(0, 2, 3), ElementsAre(0, 2, 3)));
  }
}

TEST(GeoAsciiReader, OverlongLineKeepsItsStart) {
  std::string content = quadAndTriangle("", 0);
  content.replace(content.find(" 4 < 0"), 0, std::string(5000, ' '));
  TempFile f(content);
  Reader r(nullptr, 1, "v");
  // The primitive line is cut after 4095 blanks, so its count reads as 0.
  EXPECT_THAT(text(r.load(f.path)), HasSubstr("Unsupported number of polygon vertices"));
}
