/*
 * Feeds OBJ text to ObjInterface, mostly from memory through load(), and compares the voxels with
 * hand-worked values: voxel 0 is the mesh, voxel 1 the preview that also carries the set names.
 * Further tests read from files and from a stream, and require the same result or the same error
 * as the reading from memory. Their texts are made large enough to cross the reader's block
 * borders. The rest covers error texts, warnings and positions that are not finite.
 */
#include "znutils/readers/ObjInterface.h"

#include <cmath>
#include <cstdarg>
#include <filesystem>

#include "ReaderTestSupport.h"
#include "znutils/core/CLocale.h"
#include "znutils/core/DefaultProgress.h"
#include "znutils/core/PStream.h"
#include "znutils/meshfile/MeshFormat.h"
#include "znutils/meshfile/MeshSetsData.h"

using namespace ZnUtils;
using ReaderTest::channelValues;
using ReaderTest::message;

namespace {

// Keeps the reader, the name map it was loaded with and the result of loading together, so a test
// can look at all three after load() returns.
struct Loaded {
  ObjInterface obj{nullptr};
  ObjInterface::ShaderNameMap names{10, 0.8f, 0.25f};
  ErrorCode err;
};

// Takes flip before smooth, while initFromMemory wants smooth before flip; both are int, so a
// mix-up would compile. An error is stored and not checked here, because some tests expect one.
std::unique_ptr<Loaded> load(const std::string &text, int flip = 0, int smooth = 0, int axisFlip = 0,
                             int previewType = 0) {
  auto l = std::make_unique<Loaded>();
  l->err = l->obj.initFromMemory(std::vector<uint8_t>(text.begin(), text.end()), 1.0f, smooth, flip, 1, l->names,
                                 100, axisFlip, previewType);
  return l;
}

const char *kSquare = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n";

/// Keeps the warnings printed, prints nothing.
class Warnings final : public DefaultProgress {
public:
  Warnings() : DefaultProgress(0) {}
  void vprint(int level, const char *format, va_list args) override {
    if (level != kLevelWarning)
      return;
    char text[512];
    // Formats into a fixed buffer; a warning longer than 511 characters would be cut, not overrun
    // it.
    std::vsnprintf(text, sizeof text, format, args);
    texts.emplace_back(text);
  }
  std::vector<std::string> texts;
};

DefaultMeshSetsData previewSets(ObjInterface &obj) {
  DefaultMeshSetsData sets;
  const MeshChannel *c = obj.getVoxel(1, nullptr)->getChannel(kChSetsData);
  // EXPECT and not ASSERT, because a failing ASSERT returns without a value and this function
  // returns one.
  EXPECT_FALSE(sets.load(c->data, c->dataSize()));
  return sets;
}

} // namespace

TEST(ObjInterface, QuadFanWindingAndEdgeBits) {
  struct Case {
    int flip;
    std::vector<int32_t> faces;
  } cases[] = {{0, {0, 1, 2, 0, 2, 3}}, {4, {0, 2, 1, 0, 3, 2}}};
  // An n-sided face becomes a fan around its first corner. Flip 4 swaps the second and third
  // corner of each triangle and keeps the first: {0, 1, 2} becomes {0, 2, 1}.
  for (const Case &c : cases) {
    auto l = load(std::string(kSquare) + "usemtl a\nf 1 2 3 4\n", c.flip);
    ASSERT_FALSE(l->err);
    MeshVoxel *v = l->obj.getVoxel(0, nullptr);
    EXPECT_EQ(channelValues<int32_t>(v, kChFaces), c.faces);
    const auto info = channelValues<int32_t>(v, kChFaceInfo);
    ASSERT_EQ(info.size(), 6u);
    // A set bit marks an edge of the original polygon. In the unflipped case triangle 0-1-2 has
    // edges 0-1 and 1-2 (bits 1 + 2 = 3) and 0-2-3 has 2-3 and 3-0 (2 + 4 = 6); the diagonal 0-2
    // has no bit in either.
    EXPECT_EQ(info[1], 3);
    EXPECT_EQ(info[4], 6);
  }
}

TEST(ObjInterface, IndexForms) {
  std::string tenPositions;
  for (int i = 0; i < 10; ++i)
    tenPositions += "v " + std::to_string(i) + " 0 0\n";
  // Negative indices count back from the last position read so far: with ten positions, -3 is
  // position 8, stored from zero as 7.
  auto rel = load(tenPositions + "f -3 -2 -1\n");
  ASSERT_FALSE(rel->err);
  EXPECT_EQ(channelValues<int32_t>(rel->obj.getVoxel(0, nullptr), kChFaces), (std::vector<int32_t>{7, 8, 9}));

  auto mixed = load(std::string(kSquare) + "vt 0.5 0.25\nvn 0 0 1\nvn 0 1 0\nvn 1 0 0\nf 1//3 2//3 3//3\n");
  ASSERT_FALSE(mixed->err);
  MeshVoxel *v = mixed->obj.getVoxel(0, nullptr);
  // The corners name no texture index, but the file has a vt line, so the texture faces exist and
  // point to entry 0.
  EXPECT_EQ(channelValues<int32_t>(v, kChMapFaceBase + 1), (std::vector<int32_t>{0, 0, 0}));
  EXPECT_EQ(channelValues<int32_t>(v, kChNormalFaces), (std::vector<int32_t>{2, 2, 2}));
  // The vt line gives two numbers; the third component is filled with 0.
  EXPECT_EQ(channelValues<float>(v, kChMapVertexBase + 1), (std::vector<float>{0.5f, 0.25f, 0.0f}));

  // A face of two corners makes no triangle and is no error. In the next line the comment ends the
  // list of corners.
  auto two = load(std::string(kSquare) + "f 1 2\nf 1 2 3 # comment\n");
  ASSERT_FALSE(two->err);
  EXPECT_EQ(channelValues<int32_t>(two->obj.getVoxel(0, nullptr), kChFaces), (std::vector<int32_t>{0, 1, 2}));
}

TEST(ObjInterface, EmptyTrailingIndicesAreNoIndex) {
  // An index left empty before a blank or the line end names nothing; the
  // next corner's vertex is not taken for it.
  const std::string withUv = std::string(kSquare) + "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n";
  struct Case {
    std::string text;
    // An empty uvFaces means that texture faces are not checked for that case.
    std::vector<int32_t> faces, uvFaces;
  } cases[] = {
      {withUv + "f 2/2/ 4/4/ 1/1/\n", {1, 3, 0}, {1, 3, 0}},
      {withUv + "f 2/2/ \t4/4/\t1/1/ \n", {1, 3, 0}, {1, 3, 0}},
      {std::string(kSquare) + "f 1// 2// 3//\n", {0, 1, 2}, {}},
      {std::string(kSquare) + "f 1/ 2/ 3/ 4/\n", {0, 1, 2, 0, 2, 3}, {}},
      {withUv + "f 1/4 2/3 3/2\n", {0, 1, 2}, {3, 2, 1}},
  };
  for (const Case &c : cases) {
    // Names just the face line in a failure message, from the last "f" of the text on.
    SCOPED_TRACE(c.text.substr(c.text.rfind('f')));
    auto l = load(c.text);
    ASSERT_FALSE(l->err) << message(l->err);
    MeshVoxel *v = l->obj.getVoxel(0, nullptr);
    EXPECT_EQ(channelValues<int32_t>(v, kChFaces), c.faces);
    if (!c.uvFaces.empty()) {
      EXPECT_EQ(channelValues<int32_t>(v, kChMapFaceBase + 1), c.uvFaces);
    }
  }
}

TEST(ObjInterface, LinesContinuedByABackslash) {
  struct Case {
    std::string text;
    // The second text continues once before CR LF and once with a blank between backslash and line
    // end; both join. In the third the backslash ends the file, with nothing left to join.
    std::vector<int32_t> faces;
  } cases[] = {
      {std::string(kSquare) + "f 1 2 \\\n 3 4\n", {0, 1, 2, 0, 2, 3}},
      {std::string(kSquare) + "f 1 2\\\r\n3\\ \n4\nf 1 2 3\n", {0, 1, 2, 0, 2, 3, 0, 1, 2}},
      {"v 0 0 \\\n0\nv 1 0 0\nv 1 1 0\nf 1 2 3 \\\n", {0, 1, 2}},
      // A comment ending in a backslash takes no line with it.
      {std::string(kSquare) + "# C:\\\nf 1 2 3\n", {0, 1, 2}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    auto l = load(c.text);
    ASSERT_FALSE(l->err) << message(l->err);
    EXPECT_EQ(channelValues<int32_t>(l->obj.getVoxel(0, nullptr), kChFaces), c.faces);
  }
  // An error in a joined line names its first line.
  auto bad = load(std::string(kSquare) + "f 1 2 \\\n 3 9\n");
  EXPECT_EQ(message(bad->err), "Invalid vertex index 9 for face at line 5");
}

TEST(ObjInterface, MaterialsAndSmoothingGroups) {
  std::string text = kSquare;
  // A hundred faces before the first usemtl and s lines. They get smoothing group 0 and material 0
  // without adding a name to the map.
  for (int i = 0; i < 100; ++i)
    text += "f 1 2 3\n";
  // "s smooth" is not a number and leaves group 4 in force, while "s off" sets 0. The second
  // "usemtl red" finds the id that the first one made.
  text += "s 4\nusemtl red\nf 1 2 3\ns smooth\nusemtl blue\nf 1 3 4\ns off\nusemtl red\nf 2 3 4\n";
  auto l = load(text);
  ASSERT_FALSE(l->err);
  const auto info = channelValues<int32_t>(l->obj.getVoxel(0, nullptr), kChFaceInfo);
  ASSERT_EQ(info.size(), 103u * 3);
  EXPECT_EQ(std::vector<int32_t>(info.begin(), info.begin() + 3), (std::vector<int32_t>{0, 7, 0}));
  // The last nine values are the records of the last three faces: group, edge bits, material.
  EXPECT_EQ(std::vector<int32_t>(info.end() - 9, info.end()), (std::vector<int32_t>{4, 7, 0, 4, 7, 1, 0, 7, 0}));
  EXPECT_EQ(l->names.getCount(), 2u);
  DefaultMeshSetsData sets = previewSets(l->obj);
  EXPECT_STREQ(sets.getSetName(kSetShader, 0), "red");
  EXPECT_STREQ(sets.getSetName(kSetShader, 1), "blue");

  // A map that already holds names keeps their ids.
  auto pre = std::make_unique<Loaded>();
  // Takes id 0 before the file is read, so "red" gets 1 although it comes first in the file.
  // load() starts from an empty map, hence the direct call below.
  pre->names.findOrInsert("blue", 0);
  const std::string t2 = std::string(kSquare) + "usemtl red\nf 1 2 3\nusemtl blue\nf 1 3 4\n";
  ASSERT_FALSE(pre->obj.initFromMemory(std::vector<uint8_t>(t2.begin(), t2.end()), 1.0f, 0, 0, 1, pre->names, 100, 0, 0));
  const auto info2 = channelValues<int32_t>(pre->obj.getVoxel(0, nullptr), kChFaceInfo);
  EXPECT_EQ(info2[2], 1);
  EXPECT_EQ(info2[5], 0);
}

TEST(ObjInterface, AxisFlipAndNormalFlip) {
  struct Case {
    int axis;
    std::vector<float> position;
  } cases[] = {{0, {1, 2, 3}}, {1, {1, 3, 2}}, {2, {1, 3, -2}}, {3, {1, 3, 2}}};
  // Position (1, 2, 3) tells the axes apart: modes 1 and 3 swap y and z, and mode 2 also negates
  // the new z, giving (1, 3, -2).
  for (const Case &c : cases) {
    auto l = load("v 1 2 3\nvn 0 0 1\n", 2, 0, c.axis);
    ASSERT_FALSE(l->err);
    MeshVoxel *v = l->obj.getVoxel(0, nullptr);
    EXPECT_EQ(channelValues<float>(v, kChVertices), c.position);
    // Flip 2 negates the file's normals. The normal (0, 0, 1) goes through the axis swap as well,
    // so its -1 is found in z for mode 0 and in y for the others.
    EXPECT_EQ(channelValues<float>(v, kChNormals)[c.axis == 0 ? 2 : 1], -1.0f);
  }
}

TEST(ObjInterface, SmoothNormalsFollowTheWinding) {
  // With smoothing on, normals are computed from the triangles and the file's "vn 0 0 5" is not
  // used. They follow the winding, so flip 4 turns them round, while flip 2 has no effect on them.
  for (int flip : {0, 2, 4}) {
    auto l = load(std::string(kSquare) + "vn 0 0 5\nf 1 2 3\n", flip, 1);
    ASSERT_FALSE(l->err);
    MeshVoxel *v = l->obj.getVoxel(0, nullptr);
    const auto n = channelValues<float>(v, kChNormals);
    ASSERT_EQ(n.size(), 12u);
    EXPECT_EQ(n[2], flip == 4 ? -1.0f : 1.0f) << flip;
    EXPECT_EQ(n[11], 0.0f); // position 4 is in no triangle
    // There is one computed normal for each position, so the normal faces repeat the position
    // faces.
    EXPECT_EQ(channelValues<int32_t>(v, kChNormalFaces), channelValues<int32_t>(v, kChFaces));
  }
}

// Each colour is eight hex digits, a leading byte and then red, green and blue: ffff0080 gives red
// 255, green 0 and blue 128. There are 65 colours for 64 positions, so the last one is left out,
// and so is the incomplete "123" at the end.
TEST(ObjInterface, ZBrushColours) {
  std::string line = "#MRGB ";
  for (int i = 0; i < 65; ++i)
    line += "ffff0080";
  std::string positions;
  for (int i = 0; i < 64; ++i)
    positions += "v 0 0 0\n";
  auto l = load(positions + line + "123\nf 1 2 3\n");
  ASSERT_FALSE(l->err);
  const auto colours = channelValues<float>(l->obj.getVoxel(0, nullptr), kChMapVertexBase + 1);
  ASSERT_EQ(colours.size(), 64u * 3);
  EXPECT_FLOAT_EQ(colours[0], 1.0f);
  EXPECT_FLOAT_EQ(colours[1], 0.0f);
  EXPECT_NEAR(colours[2], 128.0f / 255.0f, 1e-6f);
  DefaultMeshSetsData sets = previewSets(l->obj);
  EXPECT_EQ(sets.getNumSets(kSetColor), 1);

  // One colour for two positions: the colours are dropped as a whole and loading still succeeds.
  auto tooFew = load("v 0 0 0\nv 0 0 0\n#MRGB ff000000\n");
  ASSERT_FALSE(tooFew->err);
  EXPECT_EQ(tooFew->obj.getVoxel(0, nullptr)->getChannel(kChMapVertexBase + 1), nullptr);
}

TEST(ObjInterface, LineEndings) {
  // With CR LF the CR must not become part of the line's last number or index.
  auto crlf = load("v 0 0 0\r\nv 1 0 0\r\nv 0 1 0\r\nf 1 2 3\r\n");
  ASSERT_FALSE(crlf->err);
  EXPECT_EQ(crlf->obj.getVoxel(0, nullptr)->getChannel(kChFaces)->numElements, 1u);
  // A CR alone ends its line and keeps every byte of the next one: taking
  // the byte after it as a line feed dropped each line's "v" and "f".
  auto cr = load("v 0 0 0\rv 1 0 0\rv 0 1 0\rf 1 2 3\rf 3 2 1\r");
  ASSERT_FALSE(cr->err) << message(cr->err);
  EXPECT_EQ(cr->obj.getVoxel(0, nullptr)->getChannel(kChVertices)->numElements, 3u);
  EXPECT_EQ(cr->obj.getVoxel(0, nullptr)->getChannel(kChFaces)->numElements, 2u);
  auto mixed = load("v 0 0 0\r\nv 1 0 0\rv 0 1 0\nf 1 2 3\r");
  ASSERT_FALSE(mixed->err) << message(mixed->err);
  EXPECT_EQ(mixed->obj.getVoxel(0, nullptr)->getChannel(kChFaces)->numElements, 1u);
  // A line far longer than any fixed buffer.
  auto longLine = load("v 0 0 0" + std::string(100000, ' ') + "\nf 1 1 1\n");
  ASSERT_FALSE(longLine->err);
}

TEST(ObjInterface, Errors) {
  // Indices count from 1, so 0 is invalid. A negative index may not reach back before the first
  // entry: with one position, -2 fails.
  struct Case {
    std::string text;
    std::string message;
  } cases[] = {
      {"v 1 2\n", "Error in vertex definition at line 1"},
      {"v 1 2 3\nvp 0.5 0.5\n", "Error in vertex definition at line 2"},
      {"vn 1\n", "Error in normal definition at line 1"},
      {"usemtl\n", "Error in usemtl definition at line 1"},
      {"f 1 2 3\n", "No vertices defined for face at line 1"},
      {"v 0 0 0\nf\n", "No vertex info for face at line 2"},
      {"v 0 0 0\nf 0 1 1\n", "Invalid vertex index 0 for face at line 2"},
      {"v 0 0 0\nf 1 1 2\n", "Invalid vertex index 2 for face at line 2"},
      {"v 0 0 0\nf 1 1 -2\n", "Invalid vertex index -2 for face at line 2"},
      {"v 0 0 0\nvt 0 0\nf 1/2 1/1 1/1\n", "Invalid texture index 2 for face at line 3"},
      {"v 0 0 0\nvn 0 0 1\nf 1//1 1//1 1//-2\n", "Invalid normal index -2 for face at line 3"},
  };
  for (const Case &c : cases) {
    auto l = load(c.text);
    ASSERT_TRUE(l->err) << c.message;
    // Bad content gives code 2, a file that cannot be opened or read gives code 1. The context
    // names init even though these texts came through initFromMemory.
    EXPECT_EQ(l->err.getCode(), 2);
    EXPECT_EQ(message(l->err), c.message);
    EXPECT_STREQ(l->err.head()->context, "ZnUtils::ObjInterface::init");
  }
  // Lines the reader does not know are passed over, whatever bytes they
  // hold: a file of none gives an empty mesh, a NUL byte ends no line.
  const struct {
    // Texts that hold NUL bytes are built with an explicit length (9 and 36), since a string made
    // from a plain literal ends at the first NUL. The literal after \x7f is split because E and F
    // would otherwise count as further hex digits.
    std::string text;
    // Counts floats, not points: 9 stands for three positions.
    size_t vertices;
  } read[] = {
      {"", 0},
      {"# only a comment\n\n", 0},
      {std::string("\x7f" "ELF\2\1\1\0\0", 9), 0},
      {std::string("v 0 0 0\nv 1 0 0\nv 0 1 0\n\0\0\nf 1 2 3\n\0", 36), 9},
  };
  for (const auto &r : read) {
    auto l = load(r.text);
    ASSERT_FALSE(l->err) << message(l->err);
    EXPECT_EQ(channelValues<float>(l->obj.getVoxel(0, nullptr), kChVertices).size(), r.vertices);
  }
  ObjInterface obj(nullptr);
  ObjInterface::ShaderNameMap names;
  const ErrorCode err = obj.init("/nonexistent/a.obj", 1.0f, 0, 0, 1, names, 10, 0, 0);
  EXPECT_EQ(err.getCode(), 1);
  EXPECT_EQ(message(err), "Cannot open file \"/nonexistent/a.obj\"");
}

namespace {
/// A stream of a given size whose reads fail, as a device error does.
class FailingStream final : public PStream {
public:
  ErrorCode Open() override { return {}; }
  ErrorCode Close() override { return {}; }
  ErrorCode Flush() override { return {}; }
  ErrorCode Write(const void *, int32_t, int32_t *) override { return ErrorCode("test", 5, "read-only"); }
  ErrorCode WriteString(const char *) override { return ErrorCode("test", 5, "read-only"); }
  // Reports zero bytes together with an error. Code that looks only at the count would take this
  // for the end of the file, although getSize promises 1000 bytes.
  ErrorCode Read(void *, int32_t, int32_t *read) override {
    *read = 0;
    return ErrorCode("test", 5, "Input/output error");
  }
  ErrorCode Seek(int64_t) override { return {}; }
  ErrorCode SeekOff(int64_t) override { return {}; }
  ErrorCode SeekEnd(int64_t) override { return {}; }
  int64_t getSize() override { return 1000; }
  int64_t getPosition() override { return 0; }
  int isEof() override { return 0; }
  int isOpen() override { return 1; }
};
} // namespace

// A read that fails is an error, not the end of a file read as empty.
TEST(ObjInterface, AFailedReadIsAnError) {
  FailingStream stream;
  ObjInterface obj(nullptr);
  ObjInterface::ShaderNameMap names;
  const ErrorCode err = obj.init(stream, "a.obj", 1.0f, 0, 0, 1, names, 10, 0, 0);
  ASSERT_TRUE(err);
  EXPECT_EQ(err.getCode(), 1);
  // The message carries the name given to init, not the stream's own error text, and the code is 1
  // instead of the stream's 5.
  EXPECT_EQ(message(err), "Cannot read file \"a.obj\"");
}

TEST(ObjInterface, ThirdPartyFixtureWithMaterials) {
  const std::string path = ReaderTest::fixture("suzanne_cube.obj");
  ASSERT_TRUE(std::filesystem::exists(path)) << path;
  // The preview type must not change the mesh, so all checks on voxel 0 are the same for both
  // types.
  for (int previewType : {0, 3}) {
    ObjInterface obj(nullptr);
    ObjInterface::ShaderNameMap names;
    ASSERT_FALSE(obj.init(path.c_str(), 1.0f, 0, 0, 1, names, 9973, 0, previewType));
    MeshVoxel *v = obj.getVoxel(0, nullptr);
    EXPECT_EQ(v->getChannel(kChFaces)->numElements, 2u * 7878u);
    EXPECT_EQ(v->getChannel(kChVertices)->numElements, 7966u);
    EXPECT_NE(v->getChannel(kChMapVertexBase + 1), nullptr);
    EXPECT_NE(v->getChannel(kChNormals), nullptr);
    // Giving back the mesh must leave the preview usable, as the set names and preview faces are
    // read after it.
    obj.releaseVoxel(v, nullptr);
    DefaultMeshSetsData sets = previewSets(obj);
    EXPECT_STREQ(sets.getSetName(kSetShader, 0), "skin");
    EXPECT_STREQ(sets.getSetName(kSetShader, 1), "eyes");
    EXPECT_STREQ(sets.getSetName(kSetShader, 2), "box");
    EXPECT_STREQ(sets.getSetName(kSetUV, 0), "uvmap1");
    const MeshChannel *pf = obj.getVoxel(1, nullptr)->getChannel(kChFaces);
    EXPECT_GT(pf->numElements, 0u);
    EXPECT_LE(pf->numElements, 9973u);
  }
}

// Reads six lines of three numbers and compares each with strtof. "1,5" counts as 1, because the
// comma ends the number, and the rest of that line is ignored.
TEST(ObjInterface, NumberFormsReadAsTheCLibraryReadsThem) {
  // Plain decimals are converted in place; the other forms keep the C
  // library's reading.
  const std::string text = "v 0.1234567 -7.5e-3 +12\nv .5 1e40 0x10\nv 1.e2 -0 3.40282347e38\n"
                           "v 1e-50 inf -nan\nv 0.30000001192092896 16777217 1,5 2 3\nv 1e40 0.25 0x1.8p1\n";
  auto l = load(text);
  ASSERT_FALSE(l->err);
  const auto v = channelValues<float>(l->obj.getVoxel(0, nullptr), kChVertices);
  const char *numbers[] = {"0.1234567", "-7.5e-3", "+12",  ".5",   "1e40",     "0x10",  "1.e2", "-0",
                           "3.40282347e38", "1e-50", "inf", "-nan", "0.30000001192092896", "16777217", "1",
                           "1e40", "0.25", "0x1.8p1"};
  ASSERT_EQ(v.size(), 18u);
  // strtof takes its decimal point from the current locale, so without this scope a locale with a
  // decimal comma would read "0.25" as 0.
  const ZnUtils::CLocaleScope c; // the oracle: the C library's reading in the C locale
  for (size_t i = 0; i < 18; ++i) {
    const float want = std::strtof(numbers[i], nullptr);
    // Compares bits and not values: -0 and 0 compare equal as floats, and a nan is not equal to
    // itself.
    EXPECT_EQ(std::memcmp(&v[i], &want, 4), 0) << numbers[i];
  }
}

TEST(ObjInterface, ReadFromAFileInBlocksAsFromMemory) {
  // A CR LF pair split across the first 16 MiB block, and a comment line
  // longer than a block.
  const size_t block = size_t(16) << 20;
  std::string text = "v 0 0 0\nv 1 0 0\r\nv 1 1 0\n";
  const std::string filler = "# " + std::string(60, 'x') + "\n";
  // Stops at least 20 bytes before the border, so that the count of y characters below cannot fall
  // under zero and wrap.
  while (text.size() + filler.size() < block - 20)
    text += filler;
  // Fills the text to exactly block - 1 bytes. The CR added next is then the last byte of the
  // first block and its LF the first byte of the second.
  text += "# " + std::string(block - 1 - text.size() - 2, 'y');
  // Position 4 comes only after a comment longer than a block that ends in a lone CR. The final "f
  // 1 2" has no line end and, with two corners, adds no triangle.
  text += "\r\nf 1 2 3\n# " + std::string(block + 1000, 'z') + "\rv 0 1 0\nf 1 3 4\nf 1 2";
  ASSERT_EQ(text[block - 1], '\r');
  ReaderTest::TempDir dir;
  const std::string path = dir.path() + "/blocks.obj";
  {
    // Binary mode keeps the CR and LF bytes exactly as built; a translated line end would move the
    // block border.
    FILE *f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(text.data(), 1, text.size(), f), text.size());
    ASSERT_EQ(std::fclose(f), 0);
  }
  auto memory = load(text);
  ASSERT_FALSE(memory->err);
  ObjInterface file(nullptr);
  ObjInterface::ShaderNameMap names{10, 0.8f, 0.25f};
  ASSERT_FALSE(file.init(path.c_str(), 1.0f, 0, 0, 1, names, 100, 0, 0));
  MeshVoxel *a = memory->obj.getVoxel(0, nullptr), *b = file.getVoxel(0, nullptr);
  EXPECT_EQ(channelValues<float>(b, kChVertices), channelValues<float>(a, kChVertices));
  EXPECT_EQ(channelValues<int32_t>(b, kChFaces), (std::vector<int32_t>{0, 1, 2, 0, 2, 3}));
  EXPECT_EQ(channelValues<int32_t>(b, kChFaces), channelValues<int32_t>(a, kChFaces));

  // A NUL byte past the first block is read as text like any other byte.
  text += std::string(1, '\0');
  {
    FILE *f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(text.data(), 1, text.size(), f), text.size());
    ASSERT_EQ(std::fclose(f), 0);
  }
  // The added NUL follows the unfinished "f 1 2", so the faces must be the same as before.
  ObjInterface withNul(nullptr);
  const ErrorCode err = withNul.init(path.c_str(), 1.0f, 0, 0, 1, names, 100, 0, 0);
  ASSERT_FALSE(err) << message(err);
  EXPECT_EQ(channelValues<int32_t>(withNul.getVoxel(0, nullptr), kChFaces), channelValues<int32_t>(a, kChFaces));
}

TEST(ObjInterface, PlainBlocksReadOnTheWorkersAsLineByLine) {
  // Several megabytes of plain lines (read in pieces on the workers) with
  // CR LF ends, tabs, comments, ignored lines and polygons; then the same
  // text with a relative index (not plain) and with a face naming a vertex
  // defined only after it, which must fail with the line-by-line error.
  std::string text;
  // Round i defines position i + 1 and then uses it in a face, so faces name positions from just
  // before them. Faces start at i = 3, when all the indices are at least 1: round 3 gives "f 1 3
  // 4". Every fifth round writes a quad instead, as round 5 does with "f 2 3 5 6".
  for (int i = 0; text.size() < (size_t(5) << 20); ++i) {
    text += "v " + std::to_string(i % 97) + ".25 -" + std::to_string(i % 13) + "e-3 \t" + std::to_string(i) + "\r\n";
    text += i % 7 ? "" : "# comment\ng group\n";
    if (i >= 3)
      text += i % 5 ? "f " + std::to_string(i - 2) + " " + std::to_string(i) + "\t" + std::to_string(i + 1) + "\n"
                    : "f " + std::to_string(i - 3) + " " + std::to_string(i - 2) + " " + std::to_string(i) + " " +
                          std::to_string(i + 1) + " \n";
  }
  ReaderTest::TempDir dir;
  const std::string path = dir.path() + "/plain.obj";
  // Writes the text to a file, reads it both ways and requires the same outcome. If both fail, the
  // messages must match too, line number included, and there are no voxels to compare.
  auto expectSame = [&](const std::string &t, int flip, int axisFlip) {
    FILE *f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(t.data(), 1, t.size(), f), t.size());
    ASSERT_EQ(std::fclose(f), 0);
    auto memory = load(t, flip, 0, axisFlip);
    ObjInterface file(nullptr);
    ObjInterface::ShaderNameMap names{10, 0.8f, 0.25f};
    const ErrorCode err = file.init(path.c_str(), 1.0f, 0, flip, 1, names, 100, axisFlip, 0);
    ASSERT_EQ(bool(err), bool(memory->err));
    if (err) {
      EXPECT_EQ(message(err), message(memory->err));
      return;
    }
    MeshVoxel *a = memory->obj.getVoxel(0, nullptr), *b = file.getVoxel(0, nullptr);
    // Bit patterns, so that positions that are not numbers compare too.
    EXPECT_EQ(channelValues<uint32_t>(b, kChVertices), channelValues<uint32_t>(a, kChVertices));
    EXPECT_EQ(channelValues<int32_t>(b, kChFaces), channelValues<int32_t>(a, kChFaces));
  };
  expectSame(text, 0, 0);
  expectSame(text, 4, 2);
  expectSame(text + "f -1 -2 -3\n" + text, 0, 0);
  // The cut at a third may fall inside a line. That does no harm to the test, because both
  // readings get the same broken line and only have to agree.
  expectSame(text.substr(0, text.size() / 3) + "\nf 1 2 \\\n 3\n" + text.substr(text.size() / 3), 0, 0);
  const size_t late = text.size() - 1000;
  // Moves on to the start of the next line, so that the added face stands on a line of its own and
  // no other line is damaged.
  const size_t lineStart = text.find('\n', late) + 1;
  expectSame(text.substr(0, lineStart) + "f 1 2 999999999\n" + text.substr(lineStart), 0, 0);
  // A position that is not a finite number in the middle of a plain block:
  // the faces using it go on both readings.
  const size_t middle = text.find('\n', text.size() / 2) + 1;
  // The added position takes an index of its own, so the faces after it reach positions shifted by
  // one; those that hit the nan are dropped.
  const std::string odd = text.substr(0, middle) + "v 1 nan 2\n" + text.substr(middle);
  expectSame(odd, 0, 0);
  auto memory = load(odd);
  ASSERT_FALSE(memory->err);
  // The temporary from load(text) lives until the whole expression ends, long enough for its
  // channel to be read.
  EXPECT_LT(channelValues<int32_t>(memory->obj.getVoxel(0, nullptr), kChFaces).size(),
            channelValues<int32_t>(load(text)->obj.getVoxel(0, nullptr), kChFaces).size());
}

// Three triangles are lost: the first face through position 5, the second half of the quad (1, 4,
// 6) through position 6, and the last face through position 7. What remains is 0-1-2 with material
// a and 0-2-3 with material b.
TEST(ObjInterface, PositionsThatAreNotFiniteNumbers) {
  // Lines 5 to 7 hold positions that are no place (nan, beyond a float,
  // inf): the triangles using them go, the others keep their materials
  // and texture faces, and the box is that of the finite positions.
  const std::string text = "v 0 0 0\nv 2 0 0\nv 2 3 0\nv 0 3 -1\nv nan 0 0\nv 1e39 0 0\nv 0 -inf 0\n"
                           "vt 0 0\nvt 1 0\nvt 1 1\n"
                           "usemtl a\nf 1/1 5/2 3/3\nf 1/1 2/2 3/3\nusemtl b\nf 1/1 3/2 4/3 6/1\nf 2/1 7/2 3/3\n";
  for (int previewType : {0, 1, 2}) {
    Warnings warnings;
    ObjInterface obj(&warnings);
    ObjInterface::ShaderNameMap names{10, 0.8f, 0.25f};
    ASSERT_FALSE(obj.initFromMemory(std::vector<uint8_t>(text.begin(), text.end()), 1.0f, 1, 0, 1, names, 100, 0,
                                    previewType));
    // One warning covers all the bad positions. It names the line of the first and counts the
    // others.
    ASSERT_EQ(warnings.texts.size(), 1u) << previewType;
    EXPECT_EQ(warnings.texts[0], "Vertex at line 5 is not a finite number (3 such vertices): 3 triangles using them "
                                 "are dropped");
    MeshVoxel *v = obj.getVoxel(0, nullptr);
    EXPECT_EQ(channelValues<int32_t>(v, kChFaces), (std::vector<int32_t>{0, 1, 2, 0, 2, 3}));
    // Texture faces are dropped along with their triangles. If they were not, the two lists would
    // no longer match up face by face.
    EXPECT_EQ(channelValues<int32_t>(v, kChMapFaceBase + 1), (std::vector<int32_t>{0, 1, 2, 0, 1, 2}));
    const auto info = channelValues<int32_t>(v, kChFaceInfo);
    ASSERT_EQ(info.size(), 6u);
    EXPECT_EQ(info[2], 0);
    EXPECT_EQ(info[5], 1);
    EXPECT_EQ(info[4], 3); // first triangle of the quad-plus-one polygon
    // Smoothed normals are sums over the kept triangles only.
    for (float n : channelValues<float>(v, kChNormals))
      EXPECT_TRUE(std::isfinite(n));
    float box[6];
    obj.getVoxelBBox(box, 0);
    // The four finite positions span x 0 to 2, y 0 to 3 and z -1 to 0.
    EXPECT_EQ(std::vector<float>(box, box + 6), (std::vector<float>{0, 0, -1, 2, 3, 0}));
    for (float c : channelValues<float>(obj.getVoxel(1, nullptr), kChVertices))
      EXPECT_TRUE(std::isfinite(c)) << previewType;
  }
}

TEST(ObjInterface, AFileWithoutFacesWarns) {
  // The first text has only lines, points and a two-corner face. The second has one real triangle,
  // which is dropped because of its nan position.
  for (const char *text : {"v 0 0 0\nv 1 0 0\nv 1 1 0\nl 1 2 3\nf 1 2\np 3\n", "v nan 0 0\nv 1 0 0\nv 1 1 0\nf 1 2 3\n"}) {
    Warnings warnings;
    ObjInterface obj(&warnings);
    ObjInterface::ShaderNameMap names{10, 0.8f, 0.25f};
    const std::string t(text);
    ASSERT_FALSE(obj.initFromMemory(std::vector<uint8_t>(t.begin(), t.end()), 1.0f, 0, 0, 1, names, 100, 0, 0));
    ASSERT_FALSE(warnings.texts.empty()) << text;
    // Checks the last warning, because the second text first gets the one about dropped triangles.
    EXPECT_EQ(warnings.texts.back(), "The input file contains no faces. The mesh is empty.") << text;
  }
  Warnings none;
  ObjInterface obj(&none);
  ObjInterface::ShaderNameMap names{10, 0.8f, 0.25f};
  const std::string t = std::string(kSquare) + "f 1 2 3\n";
  ASSERT_FALSE(obj.initFromMemory(std::vector<uint8_t>(t.begin(), t.end()), 1.0f, 0, 0, 1, names, 100, 0, 0));
  // A file with a usable triangle must load without any warning.
  EXPECT_TRUE(none.texts.empty());
}
