/*
 * Exercises the PLY reader end to end: a test builds a small file as text or bytes, hands it to
 * the reader, and compares the decoded channels or the error with values worked out by hand. The
 * helpers in the unnamed namespaces produce the bodies, and initPly passes them in without
 * touching the disk; two tests go through a path instead. After a successful read, voxel 0 is the
 * full mesh or particle set and voxel 1 its reduced preview. A failed read is judged by its code,
 * message and context. Reading must come before any voxel or box is asked for.
 */
#include "znutils/readers/PlyInterface.h"

#include <filesystem>

#include "ReaderTestSupport.h"
#include "znutils/meshfile/MeshFormat.h"

using namespace ZnUtils;
using ReaderTest::Bytes;
using ReaderTest::channelValues;
using ReaderTest::message;

namespace {

// The result converts to true on failure, so callers assert that it is false when a file should
// read. The fixed 0.5f is the value the particle test later finds in channel 31, so changing it
// here changes that expectation.
ErrorCode initPly(PlyInterface &ply, const std::string &text, int previewFaces = 100,
                  int previewParticles = 100, int axisFlip = 0) {
  return ply.initFromMemory(std::vector<uint8_t>(text.begin(), text.end()), 1.0f, previewFaces,
                            previewParticles, 0.5f, axisFlip);
}

// Stops after the vertex properties, without "end_header", so that a caller can append a face
// element or none and then close the header itself. Vertex records that follow need six values:
// three floats and three colour bytes.
const char *kAsciiHeader = "ply\nformat ascii 1.0\ncomment made here\n"
                           "element vertex 4\nproperty float x\nproperty float y\nproperty float z\n"
                           "property uchar red\nproperty uchar green\nproperty uchar blue\n";

// The four vertices are the corners of a unit square, coloured red, green, blue and black in that
// order. The quad 0 1 2 3 and the triangle 0 2 3 share them, so polygon splitting can be told
// apart from plain copying.
std::string asciiQuadAndTriangle() {
  return std::string(kAsciiHeader) +
         "element face 2\nproperty list uchar int vertex_indices\nend_header\n"
         "0 0 0 255 0 0\n1 0 0 0 255 0\n1 1 0 0 0 255\n0 1 0 0 0 0\n"
         "4 0 1 2 3\n3 0 2 3\n";
}

// A binary body of four vertices (x, y, z float) and one quad.
std::string binaryQuad(bool bigEndian, const std::string &lineEnd) {
  // The flag sets the byte order of the numbers written with put. It has to agree with the format
  // word written into the header below, because the reader has nothing else to tell it how the
  // body is stored.
  Bytes b(bigEndian);
  // The line end after "end_header" touches the first body byte. With CRLF a reader that consumed
  // just one of the two characters would start the vertices one byte off, and all the floats would
  // come out wrong.
  b.raw(std::string("ply") + lineEnd + "format " + (bigEndian ? "binary_big_endian" : "binary_little_endian") +
        " 1.0" + lineEnd + "element vertex 4" + lineEnd + "property float x" + lineEnd + "property float y" +
        lineEnd + "property float z" + lineEnd + "element face 1" + lineEnd +
        "property list uchar uint vertex_indices" + lineEnd + "end_header" + lineEnd);
  const float p[4][3] = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}};
  for (auto &v : p)
    b.put(v[0]).put(v[1]).put(v[2]);
  // One count byte and four 4-byte indices make a 17-byte record, with no padding between count
  // and indices, as the header declares uchar and uint.
  b.put<uint8_t>(4).put<uint32_t>(0).put<uint32_t>(1).put<uint32_t>(2).put<uint32_t>(3);
  return b.str();
}

} // namespace

// Polygons are split as a fan around their first corner. The quad 0 1 2 3 gives 0 1 2 and 0 2 3,
// and the triangle 0 2 3 follows unchanged, which makes the nine expected indices in file order.
TEST(PlyInterface, AsciiMeshFansPolygonsAndKeepsColours) {
  PlyInterface ply(nullptr);
  ASSERT_FALSE(initPly(ply, asciiQuadAndTriangle()));
  ASSERT_EQ(ply.getNumVoxels(), 2);
  EXPECT_EQ(ply.getVoxelFlags(0), kVoxelMesh);
  EXPECT_EQ(ply.getVoxelFlags(1), kVoxelPreview);
  MeshVoxel *mesh = ply.getVoxel(0, nullptr);
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(channelValues<int32_t>(mesh, kChFaces), (std::vector<int32_t>{0, 1, 2, 0, 2, 3, 0, 2, 3}));
  // Colours are three floats per vertex, scaled so that byte 255 becomes 1.0. Entries 0, 4 and 8
  // are therefore the red of vertex 0, the green of vertex 1 and the blue of vertex 2.
  const auto colours = channelValues<float>(mesh, kChMapVertexBase);
  ASSERT_EQ(colours.size(), 12u);
  EXPECT_FLOAT_EQ(colours[0], 1.0f);
  EXPECT_FLOAT_EQ(colours[4], 1.0f);
  EXPECT_FLOAT_EQ(colours[8], 1.0f);
  float box[6];
  // The box is filled as the three minima followed by the three maxima.
  ply.getVoxelBBox(box, 0);
  EXPECT_EQ(std::vector<float>(box, box + 6), (std::vector<float>{0, 0, 0, 1, 1, 0}));
  ply.releaseVoxel(mesh, nullptr);
  MeshVoxel *preview = ply.getVoxel(1, nullptr);
  ASSERT_NE(preview, nullptr);
  // The preview limit of 100 is above the three triangles, so the preview keeps them all: 3 x 3 =
  // 9 indices.
  EXPECT_EQ(channelValues<int32_t>(preview, kChFaces).size(), 9u);
  // The preview must carry the sets channel but not the export info, which is how the two channels
  // are pinned for this voxel.
  EXPECT_NE(preview->getChannel(kChSetsData), nullptr);
  EXPECT_EQ(preview->getChannel(kChExportInfo), nullptr);
  ply.releaseVoxel(preview, nullptr);
}

TEST(PlyInterface, BinaryBodiesInBothByteOrdersAndLineEnds) {
  for (bool big : {false, true})
    for (const char *lineEnd : {"\n", "\r\n"}) {
      SCOPED_TRACE(std::string(big ? "big" : "little") + (lineEnd[0] == '\r' ? " CRLF" : " LF"));
      PlyInterface ply(nullptr);
      ASSERT_FALSE(initPly(ply, binaryQuad(big, lineEnd)));
      // Binary formats are numbered 1 for big-endian and 2 for little-endian, the same positions
      // they have in the format table of typedTriangle.
      EXPECT_EQ(ply.getFormat(), big ? 1 : 2);
      MeshVoxel *mesh = ply.getVoxel(0, nullptr);
      EXPECT_EQ(channelValues<float>(mesh, kChVertices),
                (std::vector<float>{0, 0, 0, 10, 0, 0, 10, 10, 0, 0, 10, 0}));
      EXPECT_EQ(channelValues<int32_t>(mesh, kChFaces), (std::vector<int32_t>{0, 1, 2, 0, 2, 3}));
      ply.releaseVoxel(mesh, nullptr);
    }
}

TEST(PlyInterface, FacelessFileBecomesParticles) {
  // A file without a face element and one that declares zero faces must behave alike: both have
  // vertices but nothing to connect them.
  for (const char *faces : {"", "element face 0\nproperty list uchar int vertex_indices\n"}) {
    const std::string text = std::string(kAsciiHeader) + faces + "end_header\n" +
                             "0 0 0 1 2 3\n1 0 0 1 2 3\n1 1 0 1 2 3\n0 1 0 1 2 3\n";
    PlyInterface ply(nullptr);
    // The last argument limits the preview to two particles, while the full voxel still holds all
    // four.
    ASSERT_FALSE(initPly(ply, text, 100, 2));
    EXPECT_EQ(ply.getVoxelFlags(0), kVoxelParticles);
    MeshVoxel *v = ply.getVoxel(0, nullptr);
    // Four positions of three floats each.
    EXPECT_EQ(channelValues<float>(v, kChParticles).size(), 12u);
    // One value per particle, taken from the 0.5f that initPly passes and not from the file.
    EXPECT_EQ(channelValues<float>(v, 31), (std::vector<float>{0.5f, 0.5f, 0.5f, 0.5f}));
    EXPECT_EQ(v->getChannel(kChParticles)->flags, kChannelPerParticle);
    MeshVoxel *preview = ply.getVoxel(1, nullptr);
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(channelValues<float>(preview, kChParticles).size(), 6u); // 2 of 4
    EXPECT_EQ(preview->getChannel(kChFaces), nullptr);
  }
}

TEST(PlyInterface, AxisFlipsAndVersionForms) {
  // One vertex at 1 2 3 has three different coordinates, so both a swap and a sign change show.
  // Flip 0 keeps it, 1 exchanges y and z, and 2 exchanges them and negates the new z, giving 1 3
  // -2. Flip 3 gives the same result as 1 for this point.
  struct Case {
    int flip;
    std::vector<float> expected;
  } cases[] = {{0, {1, 2, 3}}, {1, {1, 3, 2}}, {2, {1, 3, -2}}, {3, {1, 3, 2}}};
  for (const Case &c : cases)
    for (const char *version : {"1", "1.0", "1.0e0"}) {
      // The upper-case "PLY" and the capital in "Format" check that these words are matched
      // without regard to case. The version is compared as a number, so "1", "1.0" and "1.0e0" are
      // equal.
      const std::string text = std::string("PLY\nFormat ascii ") + version +
                               "\nelement vertex 1\nproperty float x\nproperty float y\nproperty float z\n"
                               "end_header\n1 2 3\n";
      PlyInterface ply(nullptr);
      ASSERT_FALSE(initPly(ply, text, 10, 10, c.flip)) << version;
      EXPECT_EQ(channelValues<float>(ply.getVoxel(0, nullptr), kChParticles), c.expected) << c.flip;
    }
}

// A property that is not used still takes up values in its record, so the reader has to step over
// it to reach the next one. Here the first list of each face is skipped and the second supplies
// the corners.
TEST(PlyInterface, PropertiesThatAreNotUsed) {
  // Ushort index lists are not faces; float colours are not colours;
  // "vertex_index" of uint is used.
  const std::string text =
      "ply\nformat ascii 1.0\nelement vertex 3\nproperty double x\nproperty double y\nproperty double z\n"
      "property float red\nproperty float green\nproperty float blue\n"
      "element face 2\nproperty list uchar ushort vertex_indices\nproperty list uchar uint vertex_index\nend_header\n"
      "1 2 3 1 1 1\n4 5 6 1 1 1\n7 8 9 1 1 1\n3 0 1 2 3 2 1 0\n3 0 1 2 3 0 2 1\n";
  PlyInterface ply(nullptr);
  ASSERT_FALSE(initPly(ply, text));
  MeshVoxel *v = ply.getVoxel(0, nullptr);
  EXPECT_EQ(channelValues<float>(v, kChVertices), (std::vector<float>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
  // These are the values of the second list, 2 1 0 and 0 2 1. Had the ushort list been taken, both
  // triangles would read 0 1 2.
  EXPECT_EQ(channelValues<int32_t>(v, kChFaces), (std::vector<int32_t>{2, 1, 0, 0, 2, 1}));
  EXPECT_EQ(v->getChannel(kChMapVertexBase), nullptr);
}

// With a face limit of 0 the preview voxel comes back null, so whoever asks for voxel 1 must be
// ready for that.
TEST(PlyInterface, PreviewLimitZeroGivesNoPreview) {
  PlyInterface ply(nullptr);
  ASSERT_FALSE(initPly(ply, asciiQuadAndTriangle(), 0));
  ply.getVoxel(0, nullptr);
  EXPECT_EQ(ply.getVoxel(1, nullptr), nullptr);
}

// The comment with the NUL byte is built with an explicit length of 12, because a string made from
// the bare literal would end at the NUL and lose the rest of the line, including its line end.
TEST(PlyInterface, HeadersAndElementsThatAreNotReadAreNoError) {
  // Long words, a NUL byte in a comment, and elements after the faces
  // (unknown types, a count below 0, records the file lacks) are no part
  // of what is read.
  const std::string head = "ply\nformat ascii 1.0\ncomment " + std::string(300, 'c') + "\n" +
                           std::string("comment a\0b\n", 12) +
                           "element vertex 3\nproperty float x\nproperty float y\nproperty float z\n"
                           "property uchar " + std::string(200, 'n') + "\n";
  const std::string faces = "element face 1\nproperty list uchar int vertex_indices\n";
  // Holds the face record too: the first three lines are x, y, z and the value 9 for the
  // long-named property, and the last line is a triangle. Data of the extra element can thus be
  // appended directly.
  const std::string vertexBody = "0 0 0 9\n1 0 0 9\n0 1 0 9\n3 0 1 2\n";
  const std::string texts[] = {
      head + faces + "element extra 2\nproperty int128 big\nend_header\n" + vertexBody,
      head + faces + "element extra -4\nproperty float v\nend_header\n" + vertexBody,
      head + faces + "element extra 1000\nproperty float v\nend_header\n" + vertexBody + "1.5\n",
  };
  // The same mesh is expected from all three texts, which shows that whatever is declared after
  // the faces has no influence on what was read before.
  for (const std::string &text : texts) {
    PlyInterface ply(nullptr);
    const ErrorCode err = initPly(ply, text);
    ASSERT_FALSE(err) << message(err);
    MeshVoxel *mesh = ply.getVoxel(0, nullptr);
    EXPECT_EQ(channelValues<int32_t>(mesh, kChFaces), (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(channelValues<float>(mesh, kChVertices), (std::vector<float>{0, 0, 0, 1, 0, 0, 0, 1, 0}));
    ply.releaseVoxel(mesh, nullptr);
  }
}

TEST(PlyInterface, FormatErrors) {
  // Completes a header and adds its single record. The version cases append it so that the version
  // number is the one thing the reader can object to.
  const std::string vertexBody = "element vertex 1\nproperty float x\nend_header\n1\n";
  // Some inputs are chosen for their numbers. The count 4294967300 is 2^32 + 4 and would turn into
  // a plausible 4 if it were cut to 32 bits. "1e9" starts with a valid digit, but the count must
  // be whole to its last character. The binary file declares 1000000 floats, 4000000 bytes, and
  // holds four bytes. With two vertices the valid indices are 0 and 1, so index 2 is already out
  // of range.
  struct Case {
    std::string text;
    std::string message;
  } cases[] = {
      {"plx\n", "Format error: 'ply' expecter"},
      {"ply\nformt ascii 1.0\n", "Format error: 'format' expected"},
      {"ply\nformat text 1.0\n", "Format error: unknown format 'text'"},
      {"ply\nformat ascii 2.0\n" + vertexBody, "Unsupported version: 2"},
      {"ply\nformat ascii 1.5\n" + vertexBody, "Unsupported version: 1.5"}, // a "." whatever the locale
      {"ply\nformat ascii 1.0\nelement face 1\nproperty list uchar int vertex_indices\nend_header\n3 0 0 0\n",
       "No vertex element or vertex count is zero"},
      {"ply\nformat ascii 1.0\nelement vertex 0\nend_header\n", "No vertex element or vertex count is zero"},
      {"ply\nformat ascii 1.0\nelement vertex 1\nproperty float x\n", "Format error: end of file before 'end_header'"},
      {"ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nend_header\n1 2\n",
       "Unexpected end of file in element 'vertex' record 2"},
      {"ply\nformat binary_little_endian 1.0\nelement vertex 1000000\nproperty float x\nend_header\n1234",
       "Element 'vertex' declares 1000000 records, more than the file holds"},
      {"ply\nformat ascii 1.0\nelement vertex 2\nproperty float x\nelement face 1\n"
       "property list uchar int vertex_indices\nend_header\n1\n2\n3 0 1 2\n",
       "Face 0 refers to vertex 2 of 2"},
      {"ply\nformat ascii 1.0\nelement vertex 2\nproperty float x\nelement face 1\n"
       "property list int int vertex_indices\nend_header\n1\n2\n-3 0 1 2\n",
       "Invalid list count -3 in element 'face' record 0"},
      {"ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nelement face 2\n"
       "property list uchar int vertex_indices\nproperty uchar flag\nend_header\n1\n2\n3\n3 0 1 2 7\n3 0 1\n",
       "Unexpected end of file in element 'face' record 1"},
      // Counts are read whole and must fit; types of the elements read must
      // be known.
      {"ply\nformat ascii 1.0\nelement vertex 4294967300\nproperty float x\nend_header\n1\n",
       "Format error: element 'vertex' count is too large"},
      {"ply\nformat ascii 1.0\nelement vertex 1e9\nproperty float x\nend_header\n1\n",
       "Format error: element 'vertex' has no valid count"},
      {"ply\nformat ascii 1.0\nelement vertex\nproperty float x\nend_header\n1\n",
       "Format error: element 'vertex' has no valid count"},
      {"ply\nformat ascii 1.0\nelement vertex 1\nproperty float128 x\nend_header\n1\n",
       "Format error: unknown property type 'float128'"},
      {"ply\nformat ascii 1.0\nelement vertex 1\nproperty float x\nelement face 1\n"
       "property list big int vertex_indices\nend_header\n1\n3 0 0 0\n",
       "Format error: unknown list count type 'big'"},
      {"ply\nformat ascii 1.0\nelement vertex 1\nproperty float x\nelement face 1\n"
       "property int128 id\nproperty list uchar int vertex_indices\nend_header\n1\n3 0 0 0\n",
       "Format error: unknown property type 'int128'"},
  };
  for (const Case &c : cases) {
    PlyInterface ply(nullptr);
    const ErrorCode err = initPly(ply, c.text);
    ASSERT_TRUE(err) << c.message;
    // Faults in the content share code 2, whereas a file that cannot be opened gives code 1.
    EXPECT_EQ(err.getCode(), 2);
    EXPECT_EQ(message(err), c.message);
    EXPECT_STREQ(err.head()->context, "ZnUtils::PlyInterface::init");
    // A failed read must leave no voxels behind, even when the vertices were already read before
    // the faces failed.
    EXPECT_EQ(ply.getNumVoxels(), 0);
  }
}

TEST(PlyInterface, MissingFileIsCode1ChainedOnTheStreamError) {
  PlyInterface ply(nullptr);
  const ErrorCode err = ply.init("/nonexistent/none.ply", 1.0f, 10, 10, 1.0f, 0);
  ASSERT_TRUE(err);
  EXPECT_EQ(err.getCode(), 1);
  EXPECT_EQ(message(err), "Error opening file \"/nonexistent/none.ply\"");
  // The reader's own message is the head of the chain, and the error that led to it stays
  // reachable as its cause.
  EXPECT_NE(err.head()->cause, nullptr);
}

TEST(PlyInterface, ThirdPartyFixtures) {
  for (const char *name : {"suzanne_cube_ascii.ply", "suzanne_cube_binary.ply"}) {
    const std::string path = ReaderTest::fixture(name);
    // Stops with the path when the fixture is absent, instead of failing later with a less direct
    // open error.
    ASSERT_TRUE(std::filesystem::exists(path)) << path;
    PlyInterface ply(nullptr);
    ASSERT_FALSE(ply.init(path.c_str(), 1.0f, 9973, 20000, 1.0f, 0)) << name;
    MeshVoxel *mesh = ply.getVoxel(0, nullptr);
    // The full mesh has 15756 face elements. That is more than the preview limit of 9973 passed
    // above, so the preview has to be thinned.
    EXPECT_EQ(mesh->getChannel(kChFaces)->numElements, 2u * 7878u) << name;
    ply.releaseVoxel(mesh, nullptr);
    MeshVoxel *preview = ply.getVoxel(1, nullptr);
    ASSERT_NE(preview, nullptr);
    EXPECT_LE(preview->getChannel(kChFaces)->numElements, 9973u);
    // The lower bound keeps the thinning honest: the preview must come close to its limit, not
    // merely stay under it.
    EXPECT_GT(preview->getChannel(kChFaces)->numElements, 9000u);
  }
}

// A few bytes of input declare two billion items or records. Looping over them before checking
// would stall the test, so a quick refusal is the point. Just success or failure is compared, not
// the message.
TEST(PlyInterface, HugeCountsOfEmptyRecordsAreRejectedNotLooped) {
  struct Case {
    std::string text;
    bool ok;
  } cases[] = {
      // Items of an unknown type are refused before any count is used.
      {"ply\nformat ascii 1.0\nelement vertex 1\nproperty float x\nproperty list int foo bar\nend_header\n"
       "1 2000000000\n",
       false},
      // Records without readable bytes still count one byte each.
      {"ply\nformat binary_little_endian 1.0\nelement vertex 2000000000\nproperty foo x\nend_header\n", false},
  };
  for (const Case &c : cases) {
    PlyInterface ply(nullptr);
    EXPECT_EQ(!initPly(ply, c.text), c.ok) << c.text;
  }
}

namespace {

// Three vertices with a double and colours between the positions, and two
// faces with a scalar before and after the index list: the same mesh as
// text and as binary in both byte orders.
const char *kMixedHeader = "element vertex 3\nproperty float x\nproperty double w\nproperty float y\n"
                           "property uchar red\nproperty float z\nproperty uchar green\nproperty uchar blue\n"
                           "element face 2\nproperty short tag\nproperty list uchar uint vertex_indices\n"
                           "property float weight\nend_header\n";

// The order of the put calls has to follow kMixedHeader field by field. A vertex record is 4 + 8 +
// 4 + 1 + 4 + 1 + 1 = 23 bytes, which places y at offset 12 and z at offset 17, so the floats are
// not aligned and the positions are not contiguous.
std::string mixedBinary(bool big) {
  Bytes b(big);
  b.raw(std::string("ply\nformat ") + (big ? "binary_big_endian" : "binary_little_endian") + " 1.0\n" + kMixedHeader);
  // These values are exact in binary floating point, so the text and binary readings can be
  // compared for equality without a tolerance.
  const float p[3][3] = {{1, 2, 3}, {-4, 5.5f, 6}, {7, 8, -9.25f}};
  for (int i = 0; i < 3; ++i)
    b.put(p[i][0]).put<double>(42.0).put(p[i][1]).put<uint8_t>(uint8_t(50 * i)).put(p[i][2]).put<uint8_t>(255).put<uint8_t>(0);
  b.put<int16_t>(7).put<uint8_t>(3).put<uint32_t>(0).put<uint32_t>(1).put<uint32_t>(2).put(0.5f);
  // A quad after a triangle: 23 bytes against 19 for the record before it, so the position of a
  // face record cannot be found by multiplying a fixed size.
  b.put<int16_t>(8).put<uint8_t>(4).put<uint32_t>(2).put<uint32_t>(1).put<uint32_t>(0).put<uint32_t>(1).put(0.5f);
  return b.str();
}

} // namespace

TEST(PlyInterface, BinaryRecordsReadLikeTheirText) {
  const std::string text = std::string("ply\nformat ascii 1.0\n") + kMixedHeader +
                           "1 42 2 0 3 255 0\n-4 42 5.5 50 6 255 0\n7 42 8 100 -9.25 255 0\n"
                           "7 3 0 1 2 0.5\n8 4 2 1 0 1 0.5\n";
  PlyInterface reference(nullptr);
  ASSERT_FALSE(initPly(reference, text));
  MeshVoxel *want = reference.getVoxel(0, nullptr);
  ASSERT_NE(want, nullptr);
  // The text reading is checked against known indices first, since it serves as the yardstick for
  // the binary ones. The quad 2 1 0 1 fans into 2 1 0 and 2 0 1, even though it names vertex 1
  // twice.
  EXPECT_EQ(channelValues<int32_t>(want, kChFaces), (std::vector<int32_t>{0, 1, 2, 2, 1, 0, 2, 0, 1}));
  for (bool big : {false, true}) {
    SCOPED_TRACE(big ? "big" : "little");
    PlyInterface ply(nullptr);
    ASSERT_FALSE(initPly(ply, mixedBinary(big)));
    MeshVoxel *got = ply.getVoxel(0, nullptr);
    ASSERT_NE(got, nullptr);
    for (uint16_t id : {kChVertices, kChMapVertexBase})
      EXPECT_EQ(channelValues<float>(got, id), channelValues<float>(want, id)) << id;
    EXPECT_EQ(channelValues<int32_t>(got, kChFaces), channelValues<int32_t>(want, kChFaces));
    EXPECT_EQ(channelValues<float>(ply.getVoxel(1, nullptr), kChVertices),
              channelValues<float>(reference.getVoxel(1, nullptr), kChVertices));
  }
}

TEST(PlyInterface, BinaryFaceErrors) {
  // The count byte is passed separately from the indices so that the two can disagree.
  auto file = [](uint8_t count, std::initializer_list<int32_t> indices, bool cut) {
    Bytes b(false);
    b.raw("ply\nformat binary_little_endian 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
          "property float z\nelement face 2\nproperty list uchar int vertex_indices\nend_header\n");
    for (int i = 0; i < 9; ++i)
      b.put(float(i));
    // The first face is always valid, which puts the fault into record 1 and checks that the
    // message gives the right number.
    b.put<uint8_t>(3).put<int32_t>(0).put<int32_t>(1).put<int32_t>(2).put<uint8_t>(count);
    for (int32_t i : indices)
      b.put(i);
    std::string s = b.str();
    // Dropping two bytes leaves the last 4-byte index half written. The case with count 200 fails
    // without a cut: it asks for 800 bytes of indices where 12 remain.
    return cut ? s.substr(0, s.size() - 2) : s;
  };
  struct Case {
    std::string text;
    const char *message;
  } cases[] = {
      {file(3, {0, 1, 2}, true), "Unexpected end of file in element 'face' record 1"},
      {file(3, {0, 3, 2}, false), "Face 1 refers to vertex 3 of 3"},
      {file(3, {0, -1, 2}, false), "Face 1 refers to vertex -1 of 3"},
      {file(200, {0, 1, 2}, false), "Unexpected end of file in element 'face' record 1"},
  };
  for (const Case &c : cases) {
    PlyInterface ply(nullptr);
    const ErrorCode err = initPly(ply, c.text);
    ASSERT_TRUE(err) << c.message;
    EXPECT_EQ(message(err), c.message);
  }
  // A signed count below zero.
  Bytes b(true);
  b.raw("ply\nformat binary_big_endian 1.0\nelement vertex 1\nproperty float x\nelement face 1\n"
        "property list int int vertex_indices\nend_header\n");
  // The count is a signed int here, so -2 must be reported as such and not be taken for a huge
  // unsigned number.
  b.put(1.0f).put<int32_t>(-2).put<int32_t>(0);
  PlyInterface ply(nullptr);
  const ErrorCode err = initPly(ply, b.str());
  ASSERT_TRUE(err);
  EXPECT_EQ(message(err), "Invalid list count -2 in element 'face' record 0");
}

namespace {

// A triangle whose x, y, z are of type `type`, as text or binary; `w` is a
// float before them that is not a coordinate.
std::string typedTriangle(const char *type, int format) {
  // The position in this table is the format argument: 0 is text, 1 big-endian and 2
  // little-endian. Both the text branch and the byte order chosen below depend on that order.
  static const char *const formats[] = {"ascii", "binary_big_endian", "binary_little_endian"};
  std::string header = std::string("ply\nformat ") + formats[format] + " 1.0\nelement vertex 3\nproperty float w\n";
  for (const char *axis : {"x", "y", "z"})
    header += std::string("property ") + type + " " + axis + "\n";
  header += "element face 1\nproperty list uchar int vertex_indices\nend_header\n";
  // All coordinates lie between -6 and 120, so they fit even the one-byte signed type and one
  // expected list serves all types.
  const int p[3][3] = {{-6, 1, 2}, {7, -1, 120}, {0, 3, -2}};
  if (format == 0) {
    std::string body;
    for (auto &v : p)
      body += "9 " + std::to_string(v[0]) + " " + std::to_string(v[1]) + " " + std::to_string(v[2]) + "\n";
    return header + body + "3 0 1 2\n";
  }
  Bytes b(format == 1);
  b.raw(header);
  // Compared as a string because comparing two char pointers would test addresses, not the
  // letters.
  const std::string t = type;
  for (auto &v : p) {
    b.put(9.0f);
    for (int k = 0; k < 3; ++k) {
      // The width written must match the declared type. A type name not listed here is written as
      // a 4-byte float, so a new type of another size needs its own branch.
      if (t == "double" || t == "float64") b.put(double(v[k]));
      else if (t == "int") b.put<int32_t>(v[k]);
      else if (t == "short") b.put<int16_t>(int16_t(v[k]));
      else if (t == "char") b.put<int8_t>(int8_t(v[k]));
      else b.put(float(v[k]));
    }
  }
  b.put<uint8_t>(3).put<int32_t>(0).put<int32_t>(1).put<int32_t>(2);
  return b.str();
}

} // namespace

TEST(PlyInterface, PositionsOfEveryScalarTypeAreReadAsFloats) {
  const std::vector<float> want{-6, 1, 2, 7, -1, 120, 0, 3, -2};
  for (const char *type : {"double", "float64", "int", "short", "char", "float"})
    for (int format = 0; format < 3; ++format)
      for (bool fixed : {true, false}) {
        SCOPED_TRACE(std::string(type) + " format " + std::to_string(format) + (fixed ? " chunked" : ""));
        PlyInterface ply(nullptr);
        PlyReadOptions options;
        options.fixedRecords = fixed;
        // Has to come before the read, since initPly decodes the whole body.
        ply.setReadOptions(options);
        ASSERT_FALSE(initPly(ply, typedTriangle(type, format)));
        EXPECT_EQ(channelValues<float>(ply.getVoxel(0, nullptr), kChVertices), want);
        float box[6];
        ply.getVoxelBBox(box, 0);
        EXPECT_EQ(std::vector<float>(box, box + 6), (std::vector<float>{-6, -1, -2, 7, 3, 120}));
      }
}

TEST(PlyInterface, TextPositionsThatAreNoNumberAreKeptAndTheirTrianglesDropped) {
  // Two triangles, the second using vertex 3 whose y is "nan" (or "-inf",
  // "Infinity"); the box holds the finite vertices only.
  for (const char *word : {"nan", "-nan", "-inf", "Infinity", "NaN"}) {
    SCOPED_TRACE(word);
    const std::string text = std::string("ply\nformat ascii 1.0\nelement vertex 4\nproperty float x\n"
                                          "property float y\nproperty float z\nelement face 2\n"
                                          "property list uchar int vertex_indices\nend_header\n"
                                          "0 0 0\n1 0 0\n1 1 0\n2 ") +
                             word + " 0\n3 0 1 2\n3 1 2 3\n";
    // The reader reports dropped triangles through the log it is constructed with and not as an
    // error, so this test supplies one where the others pass null.
    ZnTest::MessageLog log;
    PlyInterface ply(&log);
    const ErrorCode err = initPly(ply, text);
    ASSERT_FALSE(err) << message(err);
    MeshVoxel *v = ply.getVoxel(0, nullptr);
    EXPECT_EQ(channelValues<int32_t>(v, kChFaces), (std::vector<int32_t>{0, 1, 2}));
    // All four vertices stay, 4 x 3 = 12 floats. Removing vertex 3 would shift the numbering of
    // any vertices after it.
    EXPECT_EQ(channelValues<float>(v, kChVertices).size(), 12u);
    float box[6];
    ply.getVoxelBBox(box, 0);
    // Vertex 3 has a finite x of 2, yet the maximum x stays 1: one bad coordinate excludes the
    // whole vertex from the box.
    EXPECT_EQ(std::vector<float>(box, box + 6), (std::vector<float>{0, 0, 0, 1, 1, 0}));
    EXPECT_TRUE(log.has("Vertex 3 is not a finite number (1 such vertices): 1 triangles using them are dropped"))
        << log.text;
  }
}
