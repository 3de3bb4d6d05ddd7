/*
 * Writes RFBin files chunk by chunk into memory, loads them through RFBinInterface and compares
 * the resulting mesh channels or error text. Tests start from header, add geometry and further
 * chunks, and close with the end chunk; load then runs init with fixed settings apart from rate
 * and flip. Voxel 0 carries the mesh and voxel 1 the preview with the set names. Order matters in
 * these files, because texture and velocity chunks carry no vertex count and depend on the
 * geometry before them.
 */
#include "znutils/readers/RFBinInterface.h"

#include "ReaderTestSupport.h"
#include "znutils/core/PMemoryStream.h"
#include "znutils/meshfile/MeshFormat.h"
#include "znutils/meshfile/MeshSetsData.h"

using namespace ZnUtils;
using ReaderTest::Bytes;
using ReaderTest::channelValues;
using ReaderTest::message;

namespace {

// The ID code and version 4, the start that the reader accepts; FormatErrors shows version 3 being
// refused.
Bytes header() {
  Bytes b;
  b.put<uint32_t>(RFBinInterface::kIdCode).put<uint32_t>(4);
  return b;
}

// One right triangle in the plane z = 0. Its corners run counter-clockwise seen from +z, so the
// edges (1,0,0) and (0,1,0) give the normal (0,0,1) that the tests expect.
void geometry(Bytes &b) {
  b.put<uint32_t>(RFBinInterface::kGeometryChunk).put<int32_t>(3);
  b.put(0.0f).put(0.0f).put(0.0f).put(1.0f).put(0.0f).put(0.0f).put(0.0f).put(1.0f).put(0.0f);
  b.put<int32_t>(1).put<int32_t>(0).put<int32_t>(1).put<int32_t>(2);
}

// Damaged and crafted inputs are read from memory.
ErrorCode load(RFBinInterface &bin, const std::string &bytes, float fps = 30.0f, int flip = 0) {
  // The stream ends with this function while the tests fetch voxels afterwards, so init has to
  // read what it needs before it returns.
  PMemoryStream source(bytes.data(), bytes.size());
  return bin.init(source, 1.0f, 1, -1.0f, flip, 1, fps, 100, 0, 0, 0.0f, 0, 1.0f, 100, 0);
}

} // namespace

TEST(RFBinInterface, GeometryGetsComputedNormals) {
  Bytes b = header();
  geometry(b);
  b.put<uint32_t>(RFBinInterface::kEndChunk);
  RFBinInterface bin(nullptr);
  ASSERT_FALSE(load(bin, b.str()));
  // One mesh voxel and one preview voxel.
  ASSERT_EQ(bin.getNumVoxels(), 2);
  MeshVoxel *mesh = bin.getVoxel(0, nullptr);
  EXPECT_EQ(channelValues<int32_t>(mesh, kChFaces), (std::vector<int32_t>{0, 1, 2}));
  // The file stores no normals; the three vertices share the one face and so get its direction.
  EXPECT_EQ(channelValues<float>(mesh, kChNormals), (std::vector<float>{0, 0, 1, 0, 0, 1, 0, 0, 1}));
  // Channels whose chunk is absent are missing altogether, not filled with zeros.
  EXPECT_EQ(mesh->getChannel(kChMapVertexBase + 1), nullptr);
  EXPECT_EQ(mesh->getChannel(kChVelocities), nullptr);
  bin.releaseVoxel(mesh, nullptr);
}

TEST(RFBinInterface, TextureAndVelocityChunks) {
  // The number after the texture tag decides the layout: with 2, an extra integer precedes the
  // three floats of a vertex and must be skipped. Both layouts have to give the same coordinates.
  for (int fields : {1, 2}) {
    Bytes b = header();
    geometry(b);
    b.put<uint32_t>(RFBinInterface::kTextureChunk).put<int32_t>(fields);
    for (int i = 0; i < 3; ++i) {
      if (fields == 2)
        b.put<int32_t>(-1);
      b.put(float(i)).put(0.5f).put(0.0f);
    }
    // No count follows this tag; the reader takes three floats for each vertex of the geometry
    // chunk.
    b.put<uint32_t>(RFBinInterface::kVelocityChunk);
    for (int i = 0; i < 3; ++i)
      b.put(30.0f).put(0.0f).put(0.0f);
    b.put<uint32_t>(RFBinInterface::kEndChunk);
    RFBinInterface bin(nullptr);
    ASSERT_FALSE(load(bin, b.str(), 30.0f));
    MeshVoxel *mesh = bin.getVoxel(0, nullptr);
    EXPECT_EQ(channelValues<float>(mesh, kChMapVertexBase + 1), (std::vector<float>{0, 0.5f, 0, 1, 0.5f, 0, 2, 0.5f, 0}));
    // Stored velocities are per second and become per frame: 30 / 30 = 1.
    EXPECT_EQ(channelValues<float>(mesh, kChVelocities), (std::vector<float>{1, 0, 0, 1, 0, 0, 1, 0, 0}));
    MeshVoxel *preview = bin.getVoxel(1, nullptr);
    DefaultMeshSetsData sets;
    const MeshChannel *c = preview->getChannel(kChSetsData);
    ASSERT_FALSE(sets.load(c->data, c->dataSize()));
    ASSERT_EQ(sets.getNumSets(kSetUV), 1);
    EXPECT_STREQ(sets.getSetName(kSetUV, 0), "uv");
  }
}

// A rate of 0 leaves the velocities as stored (1/0 would make them
// infinite); other rates divide them.
TEST(RFBinInterface, VelocityScaleByRate) {
  const struct {
    float fps;
    // With 3 the stored (6, -3, 1.5) becomes (2, -1, 0.5). A negative rate is not treated like 0:
    // dividing by -1.5 gives (-4, 2, -1), with the signs turned.
    std::vector<float> expected;
  } cases[] = {{0.0f, {6, -3, 1.5f}}, {3.0f, {2, -1, 0.5f}}, {-1.5f, {-4, 2, -1}}};
  for (const auto &c : cases) {
    Bytes b = header();
    geometry(b);
    b.put<uint32_t>(RFBinInterface::kVelocityChunk);
    for (int i = 0; i < 3; ++i)
      b.put(6.0f).put(-3.0f).put(1.5f);
    b.put<uint32_t>(RFBinInterface::kEndChunk);
    RFBinInterface bin(nullptr);
    ASSERT_FALSE(load(bin, b.str(), c.fps));
    MeshVoxel *mesh = bin.getVoxel(0, nullptr);
    std::vector<float> v = channelValues<float>(mesh, kChVelocities);
    // Stops here on a wrong length, since the loop below builds iterators up to the ninth value.
    ASSERT_EQ(v.size(), 9u) << c.fps;
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(std::vector<float>(v.begin() + 3 * i, v.begin() + 3 * i + 3), c.expected) << c.fps;
    bin.releaseVoxel(mesh, nullptr);
  }
}

// A repeated texture or velocity chunk replaces the values of the one
// before: the channels keep one value per vertex.
TEST(RFBinInterface, RepeatedChunksReplaceEarlierValues) {
  Bytes b = header();
  geometry(b);
  // The first pass writes 7 and the second 9, so the results show which chunk won. Appending
  // instead of replacing would leave 18 values where 9 are expected.
  for (float u : {7.0f, 9.0f}) {
    b.put<uint32_t>(RFBinInterface::kTextureChunk).put<int32_t>(1);
    for (int i = 0; i < 3; ++i)
      b.put(u).put(float(i)).put(0.0f);
    b.put<uint32_t>(RFBinInterface::kVelocityChunk);
    for (int i = 0; i < 3; ++i)
      b.put(u * 30.0f).put(0.0f).put(0.0f);
  }
  b.put<uint32_t>(RFBinInterface::kEndChunk);
  RFBinInterface bin(nullptr);
  ASSERT_FALSE(load(bin, b.str(), 30.0f));
  MeshVoxel *mesh = bin.getVoxel(0, nullptr);
  EXPECT_EQ(channelValues<float>(mesh, kChMapVertexBase + 1), (std::vector<float>{9, 0, 0, 9, 1, 0, 9, 2, 0}));
  EXPECT_EQ(channelValues<float>(mesh, kChVelocities), (std::vector<float>{9, 0, 0, 9, 0, 0, 9, 0, 0}));
}

TEST(RFBinInterface, WindingFlip) {
  Bytes b = header();
  geometry(b);
  b.put<uint32_t>(RFBinInterface::kEndChunk);
  RFBinInterface bin(nullptr);
  // Flip 4 reverses the corner order of a face, from 0, 1, 2 to 2, 1, 0.
  ASSERT_FALSE(load(bin, b.str(), 30.0f, 4));
  MeshVoxel *mesh = bin.getVoxel(0, nullptr);
  EXPECT_EQ(channelValues<int32_t>(mesh, kChFaces), (std::vector<int32_t>{2, 1, 0}));
  // Index 2 is the z of the first vertex. The normal must follow the reversed winding and point to
  // -z, or the two would disagree.
  EXPECT_EQ(channelValues<float>(mesh, kChNormals)[2], -1.0f);
}

TEST(RFBinInterface, FormatErrors) {
  // Lets a case write its bytes inline: fill gets an empty buffer, and the finished string is
  // returned.
  const auto build = [](auto fill) {
    Bytes b;
    fill(b);
    return b.str();
  };
  struct Case {
    std::string bytes;
    std::string message;
  } cases[] = {
      {build([](Bytes &b) { b.put<uint32_t>(0x12345678); }), "Wrong ID code: 12345678"},
      {build([](Bytes &b) { b.put<uint32_t>(RFBinInterface::kIdCode).put<uint32_t>(3); }), "Unsupported version: 3"},
      {build([](Bytes &b) {
         b = header();
         // No end chunk follows, so the reader looks for another tag past the data and reports ID
         // 0.
         geometry(b);
       }),
       "Unknown chunk ID: 0"},
      {build([](Bytes &b) {
         b = header();
         // Without geometry there are no vertices, so the velocity chunk is empty and the next
         // four bytes are taken as a tag, printed in hexadecimal.
         b.put<uint32_t>(RFBinInterface::kVelocityChunk).put<uint32_t>(0xABCD);
       }),
       "Unknown chunk ID: abcd"},
      {build([](Bytes &b) {
         b = header();
         // The file has 16 bytes, while a million vertices would need 12,000,000; the count must
         // be refused before it is used.
         b.put<uint32_t>(RFBinInterface::kGeometryChunk).put<int32_t>(1000000);
       }),
       "Vertex count 1000000 exceeds the file size"},
      {build([](Bytes &b) {
         b = header();
         b.put<uint32_t>(RFBinInterface::kGeometryChunk).put<int32_t>(1).put(0.f).put(0.f).put(0.f);
         // One face with corners 0, 0 and 5, although 0 is the sole valid index with one vertex.
         b.put<int32_t>(1).put<int32_t>(0).put<int32_t>(0).put<int32_t>(5);
       }),
       "Face 0 refers to vertex 5 of 1"},
  };
  for (const Case &c : cases) {
    RFBinInterface bin(nullptr);
    const ErrorCode err = load(bin, c.bytes);
    ASSERT_TRUE(err) << c.message;
    EXPECT_EQ(err.getCode(), 2);
    // The whole text is compared here, so a change of wording in the reader breaks this test.
    EXPECT_EQ(message(err), c.message);
    EXPECT_STREQ(err.head()->context, "ZnUtils::RFBinInterface::readFile");
  }
}

TEST(RFBinInterface, NegativeCountsReadNothing) {
  // A geometry chunk with counts below 0 holds no vertex and no face; the
  // chunks after it are read on.
  Bytes b = header();
  // Nothing lies between the two counts: -5 vertices take no bytes, so the -1 is read directly as
  // the face count.
  b.put<uint32_t>(RFBinInterface::kGeometryChunk).put<int32_t>(-5).put<int32_t>(-1);
  geometry(b);
  b.put<uint32_t>(RFBinInterface::kEndChunk);
  RFBinInterface bin(nullptr);
  const ErrorCode err = load(bin, b.str());
  ASSERT_FALSE(err) << message(err);
  MeshVoxel *mesh = bin.getVoxel(0, nullptr);
  // The indices stay 0, 1, 2, so the empty chunk added nothing that would shift them.
  EXPECT_EQ(channelValues<int32_t>(mesh, kChFaces), (std::vector<int32_t>{0, 1, 2}));
  bin.releaseVoxel(mesh, nullptr);
}

TEST(RFBinInterface, MissingFile) {
  RFBinInterface bin(nullptr);
  // The same settings as in load, with a path in place of the stream. Failing to open gives code 1
  // and the context of FileFormatInterface::init, where bad content gives 2 and readFile.
  const ErrorCode err = bin.init("/nonexistent/x.bin", 1.0f, 1, -1.0f, 0, 1, 24.0f, 100, 0, 0, 0.0f, 0, 1.0f, 100, 0);
  EXPECT_EQ(err.getCode(), 1);
  EXPECT_EQ(message(err), "Cannot open file \"/nonexistent/x.bin\"");
  EXPECT_STREQ(err.head()->context, "ZnUtils::FileFormatInterface::init");
}
