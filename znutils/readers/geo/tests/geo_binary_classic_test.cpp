#include "znutils/readers/geo/BGeoInterface.h"

#include <cstring>

#include "znutils/readers/geo/tests/GeoTestSupport.h"
#include "znutils/testing/MeasuredChild.h"
#include "znutils/testing/MessageLog.h"

using namespace ZnUtils;
using namespace ZnUtils::GeoTest;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

using Reader = Probe<BGeoInterface>;

/// Big-endian writer of classic binary fixtures.
struct BE {
  std::string b;
  BE &u8(uint8_t v) { b.push_back(static_cast<char>(v)); return *this; }
  BE &u16(uint16_t v) { return u8(v >> 8).u8(v & 0xFF); }
  BE &i32(int32_t v) { uint32_t u = static_cast<uint32_t>(v); return u16(u >> 16).u16(u & 0xFFFF); }
  BE &f32(float f) { uint32_t u; std::memcpy(&u, &f, 4); return i32(static_cast<int32_t>(u)); }
  BE &str16(const char *s) { u16(static_cast<uint16_t>(std::strlen(s))); b += s; return *this; }
  /// A float attribute definition with zero defaults.
  BE &floatDef(const char *name, int size) {
    str16(name).u16(static_cast<uint16_t>(size)).i32(5);
    for (int i = 0; i < size; ++i)
      f32(0);
    return *this;
  }
};

struct Layout {
  int points = 4;
  std::vector<std::pair<const char *, int>> pointAttrs;
  std::vector<std::vector<float>> pointValues; ///< per point, all attribute values
  bool cornerCd = false;
  const char *cornerName = "Cd"; ///< name of the corner attribute
  int runType = 1;
  int firstPolySize = 4;
  std::vector<std::pair<std::string, uint32_t>> groups; ///< name, membership bits
};

std::string build(const Layout &l) {
  BE w;
  w.i32(0x4267656F).u8('V').i32(5);
  const int prims = 2;
  w.i32(l.points).i32(prims).i32(0).i32(static_cast<int32_t>(l.groups.size()));
  w.i32(static_cast<int32_t>(l.pointAttrs.size())).i32(l.cornerCd ? 1 : 0).i32(0).i32(0);
  for (auto &[name, size] : l.pointAttrs)
    w.floatDef(name, size);
  for (int p = 0; p < l.points; ++p) {
    w.f32(static_cast<float>(p & 1)).f32(static_cast<float>(p >> 1)).f32(0).f32(1);
    if (!l.pointValues.empty())
      for (float v : l.pointValues[static_cast<size_t>(p)])
        w.f32(v);
  }
  if (l.cornerCd)
    w.floatDef(l.cornerName, 3);
  w.i32(-1).u16(prims).i32(l.runType);
  const int polys[2][4] = {{0, 1, 3, 2}, {0, 3, 2, 0}};
  const int sizes[2] = {l.firstPolySize, 3};
  for (int p = 0; p < prims; ++p) {
    w.i32(sizes[p]).u8(0);
    for (int k = 0; k < sizes[p]; ++k) {
      w.u16(static_cast<uint16_t>(polys[p][k % 4]));
      if (l.cornerCd)
        w.f32(static_cast<float>(k)).f32(0).f32(0);
    }
  }
  for (auto &[name, bits] : l.groups)
    w.u8(1).str16(name.c_str()).i32(prims).i32(static_cast<int32_t>(bits));
  return w.b;
}

} // namespace

TEST(GeoBinaryClassicReader, PointsPolygonsAndVelocity) {
  Layout l;
  l.pointAttrs = {{"v", 3}};
  l.pointValues = {{24, 0, 0}, {0, 48, 0}, {0, 0, 0}, {0, 0, 0}};
  l.cornerCd = true;
  TempFile f(build(l), ".bgeo");
  Reader r(nullptr, 1, "v");
  const ErrorCode e = r.load(f.path);
  ASSERT_FALSE(e) << text(e);
  EXPECT_THAT(tris(r.faces), ElementsAre(ElementsAre(0, 1, 3), ElementsAre(0, 3, 2), ElementsAre(0, 3, 2)));
  EXPECT_THAT(vecs(r.velocities)[0], ElementsAre(1, 0, 0));
  EXPECT_THAT(vecs(r.velocities)[1], ElementsAre(0, 2, 0));
  ASSERT_EQ(r.colorSets.size(), 1u);
  EXPECT_EQ(r.colorSets[0].values.size(), 7u);
  EXPECT_THAT(tris(r.colorFaces), ElementsAre(ElementsAre(0, 1, 2), ElementsAre(0, 2, 3), ElementsAre(4, 5, 6)));
}

TEST(GeoBinaryClassicReader, VelocitiesAtZeroFpsStayFinite) {
  Layout l;
  l.pointAttrs = {{"v", 3}};
  l.pointValues = {{24, 0, 0}, {0, 48, 0}, {0, 0, 0}, {0, 0, 0}};
  TempFile f(build(l), ".bgeo");
  Reader r(nullptr, 1, "v");
  const ErrorCode e = r.load(f.path, 0, 0, 0.0f);
  ASSERT_FALSE(e) << text(e);
  EXPECT_THAT(vecs(r.velocities), ElementsAre(ElementsAre(24, 0, 0), ElementsAre(0, 48, 0), ElementsAre(0, 0, 0),
                                              ElementsAre(0, 0, 0)));
}

// A per-corner float attribute named like the velocity attribute is no
// velocity (velocities are per point): it becomes a colour set like any
// other corner attribute.
TEST(GeoBinaryClassicReader, CornerAttributeNamedLikeTheVelocityIsAColourSet) {
  Layout l;
  l.cornerCd = true;
  l.cornerName = "v";
  TempFile f(build(l), ".bgeo");
  Reader r(nullptr, 1, "v");
  const ErrorCode e = r.load(f.path);
  ASSERT_FALSE(e) << text(e);
  EXPECT_TRUE(r.velocities.empty());
  ASSERT_EQ(r.colorSets.size(), 1u);
  EXPECT_STREQ(r.colorSets[0].name.ptr(), "v");
  EXPECT_EQ(r.colorSets[0].values.size(), 7u);
  EXPECT_THAT(vecs(r.colorSets[0].values)[1], ElementsAre(1, 0, 0));
}

TEST(GeoBinaryClassicReader, ColourSetPacking) {
  Layout l;
  l.pointAttrs = {{"Alpha", 1}, {"mask", 2}};
  l.pointValues = {{0.5f, 1, 2}, {0.5f, 1, 2}, {0.5f, 1, 2}, {0.5f, 3, 4}};
  struct Case {
    int packing;
    std::vector<std::string> names;
  } cases[] = {{1, {"Alpha_mask"}}, {0, {"Alpha", "mask"}}};
  for (const Case &c : cases) {
    TempFile f(build(l), ".bgeo");
    Reader r(nullptr, c.packing, "v");
    ASSERT_FALSE(r.load(f.path));
    std::vector<std::string> names;
    for (auto &s : r.colorSets)
      names.push_back(s.name.ptr());
    EXPECT_EQ(names, c.names);
    if (c.packing) {
      EXPECT_THAT(vecs(r.colorSets[0].values)[3], ElementsAre(0.5f, 3, 4));
    }
  }
}

TEST(GeoBinaryClassicReader, PrimitiveGroupsBecomeMaterialIds) {
  struct Case {
    std::vector<std::pair<std::string, uint32_t>> groups;
    int mode;
    std::vector<int> ids;
    std::vector<std::string> shaders;
  } cases[] = {
      {{{"a", 3}, {"b", 2}}, 1, {0, 0, 1}, {"0:a", "1:b"}},
      {{{"a", 2 | 0x80}}, 1, {1, 1, 0}, {"0:a", "1:unassigned_shader"}},
      {{{"a", 3}}, 0, {}, {}},
  };
  for (const Case &c : cases) {
    Layout l;
    l.groups = c.groups;
    TempFile f(build(l), ".bgeo");
    Reader r(nullptr, 1, "v");
    const ErrorCode e = r.load(f.path, c.mode);
    ASSERT_FALSE(e) << text(e);
    EXPECT_EQ(r.materialIds, c.ids);
    EXPECT_EQ(shaderList(r.shaderNames), c.shaders);
  }
}

TEST(GeoBinaryClassicReader, BrokenFilesGiveTheirReason) {
  Layout good;
  const std::string ok = build(good);
  Layout badRun;
  badRun.runType = 2;
  Layout five;
  five.firstPolySize = 5;
  std::string badMagic = ok;
  badMagic[0] = 'X';
  std::string badVersion = ok;
  badVersion[4] = 'W';
  std::string negativeVersion = ok; // the version word after 'V'
  for (int k = 5; k < 9; ++k)
    negativeVersion[size_t(k)] = '\xFF';
  Layout grouped;
  grouped.groups = {{"g", 1u}};
  std::string hugeGroup = build(grouped); // bit count 2^31 - 1, one word stored
  hugeGroup.replace(hugeGroup.size() - 8, 4, std::string("\x7F\xFF\xFF\xFF", 4));
  std::string badIndex = ok;
  // First corner index of the first polygon (after header, counts, points,
  // run header and the vertex count and flag byte).
  const size_t corner = 9 + 32 + 4 * 16 + 10 + 5;
  badIndex[corner + 1] = 9;
  struct Case {
    std::string content;
    const char *expected;
  } cases[] = {
      {"Bge", "Error reading .bgeo file: Unexpected end of file"},
      {badMagic, "Error reading .bgeo file: Magic number not found"},
      {badVersion, "Missing version specifier"},
      {build(badRun), "Unsupported Run Primitive Type"},
      {build(five), "Unsupported number of vertices in a polygon"},
      // Cut inside a value: the value's own short-read message; cut at the
      // end of one: the end of the file.
      {ok.substr(0, ok.size() - 3), "Error reading uint16"},
      {ok.substr(0, 9 + 32 + 4 * 16), "Unexpected end of file"},
      {ok.substr(0, 9 + 32 + 4 * 16 - 2), "Error reading float32"},
      {badIndex, "Point index 9 out of range"},
      // A group whose words the file lacks ends as their reads do.
      {hugeGroup, "Error reading .bgeo file: Unexpected end of file"},
      {hugeGroup + "ab", "Error reading .bgeo file: Error reading uint32"},
  };
  for (const Case &c : cases) {
    Reader r(nullptr, 1, "v");
    const ErrorCode e = r.loadBytes(c.content, 1);
    ASSERT_TRUE(e) << c.expected;
    EXPECT_THAT(text(e), HasSubstr(c.expected));
    EXPECT_EQ(e.getCode(), 2);
  }
  // The version is only reported: a negative one reads like any other.
  Reader r(nullptr, 1, "v");
  const ErrorCode e = r.loadBytes(negativeVersion, 1);
  EXPECT_FALSE(e) << text(e);
  EXPECT_FALSE(r.faces.empty());
}

TEST(GeoBinaryClassicReader, CountsBelowZeroReadNothing) {
  // Point groups and detail attributes counted below 0: there are none.
  std::string bytes = build(Layout{});
  auto put = [&](size_t at, int32_t v) {
    BE w;
    w.i32(v);
    bytes.replace(at, 4, w.b);
  };
  put(17, -1); // point groups
  put(37, -3); // detail attributes
  Reader r(nullptr, 1, "v");
  const ErrorCode e = r.loadBytes(bytes, 1);
  ASSERT_FALSE(e) << text(e);
  EXPECT_EQ(r.vertices.size(), 4u);
  EXPECT_EQ(r.faces.size(), 3u);
}

TEST(GeoBinaryClassicReader, AttributeSizesOfAnyCountAreRead) {
  // Sizes 0 and below hold no value; a size past any fixed limit is read
  // value by value and is a colour set like any other float attribute.
  struct Case {
    int size;
    size_t colourSets;
  } cases[] = {{0, 1}, {-2, 1}, {2000, 1}};
  for (const Case &c : cases) {
    Layout l;
    l.pointAttrs = {{"w", c.size}};
    if (c.size > 0)
      l.pointValues.assign(4, std::vector<float>(static_cast<size_t>(c.size), 0.25f));
    Reader r(nullptr, 1, "v");
    const ErrorCode e = r.loadBytes(build(l), 1);
    ASSERT_FALSE(e) << c.size << ": " << text(e);
    EXPECT_EQ(r.vertices.size(), 4u) << c.size;
    EXPECT_EQ(r.faces.size(), 3u) << c.size;
    ASSERT_EQ(r.colorSets.size(), c.colourSets) << c.size;
    EXPECT_EQ(r.colorSets[0].values.size(), 4u) << c.size;
    if (c.size > 0) {
      EXPECT_THAT(vecs(r.colorSets[0].values)[3], ElementsAre(0.25f, 0.25f, 0.25f)) << c.size;
    }
  }
}

TEST(GeoBinaryClassicReader, PointsAloneSayTheMeshIsEmpty) {
  BE w;
  w.i32(0x4267656F).u8('V').i32(5).i32(2).i32(0).i32(0).i32(0).i32(0).i32(0).i32(0).i32(0);
  w.f32(0).f32(0).f32(0).f32(1).f32(1).f32(2).f32(3).f32(1);
  ZnTest::MessageLog log;
  Reader r(&log, 1, "v");
  const ErrorCode e = r.loadBytes(w.b, 1);
  ASSERT_FALSE(e) << text(e);
  EXPECT_EQ(r.vertices.size(), 2u);
  EXPECT_TRUE(log.has("The input file contains no faces. The mesh is empty.")) << log.text;
}

TEST(GeoBinaryClassicReader, AttributeSizesTheFileCannotHoldCostNothing) {
  // A point attribute of 2^31 - 1 (float or int) or 2^28 components in a
  // file of a few hundred bytes, read by a child that may take 256 MiB: the
  // size fails as the reads of its defaults do, with no memory taken.
  for (int32_t code : {5, 0, 1})
    for (int32_t size : {INT32_MAX, 1 << 28}) {
      SCOPED_TRACE(std::to_string(code) + " " + std::to_string(size));
      BE w;
      w.i32(0x4267656F).u8('V').i32(5).i32(4).i32(0).i32(0).i32(0).i32(1).i32(0).i32(0).i32(0);
      w.str16("w").u16(0xFFFF).i32(size).i32(code);
      for (int k = 0; k < 40; ++k)
        w.f32(0.5f);
      for (const std::string &bytes : {w.b, w.b + "ab"}) {
        const ZnTest::MeasuredChildResult run = ZnTest::runMeasuredChild(
            [&] {
              Reader r(nullptr, 1, "v");
              return text(r.loadBytes(bytes, 1));
            },
            int64_t(256) << 20);
        EXPECT_TRUE(run.exited);
        EXPECT_THAT(run.output, HasSubstr(bytes.size() % 4 == w.b.size() % 4 ? "Unexpected end of file"
                                                                              : "Error reading int32"));
        EXPECT_LT(run.peakKiB, 128 * 1024);
      }
    }
}

TEST(GeoBinaryClassicReader, PointIndexWidthFollowsPointCount) {
  // 65,535 points use 16-bit indices, 65,536 use 32-bit ones: a fixture
  // written with the wrong width misreads its corners.
  for (int points : {65535, 65536}) {
    BE w;
    w.i32(0x4267656F).u8('V').i32(5).i32(points).i32(1);
    for (int i = 0; i < 6; ++i)
      w.i32(0);
    for (int p = 0; p < points; ++p)
      w.f32(static_cast<float>(p)).f32(0).f32(0).f32(1);
    w.i32(-1).u16(1).i32(1).i32(3).u8(0);
    for (int idx : {points - 1, 1, 2}) {
      if (points > 65535)
        w.i32(idx);
      else
        w.u16(static_cast<uint16_t>(idx));
    }
    TempFile f(w.b, ".bgeo");
    Reader r(nullptr, 1, "v");
    const ErrorCode e = r.load(f.path);
    ASSERT_FALSE(e) << text(e);
    EXPECT_THAT(tris(r.faces)[0], ElementsAre(points - 1, 1, 2));
  }
}
