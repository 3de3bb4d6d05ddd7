/*
 * Drives the reader base through ModelReader, whose callback takes the place of parsing:
 * initReader hands an Options to init, init runs readFile, and the callback writes points, faces
 * and the rest straight into the base's members. The tests then fetch voxels by index and compare
 * the channels in them with values worked out by hand. Two tests leave this path: one calls the
 * channel builders on a bare voxel, the other compares vtable slots.
 */
#include "znutils/readers/FileFormatInterface.h"

#include <cstring>
#include <functional>

#include "ReaderTestSupport.h"
#include "znutils/testing/VtableSlots.h"
#include "znutils/meshfile/MeshFormat.h"
#include "znutils/meshfile/MeshObjectInfo.h"
#include "znutils/meshfile/MeshSetsData.h"

using namespace ZnUtils;
using ReaderTest::channelValues;
using ReaderTest::message;

namespace {

// A reader whose readFile fills the model from a callback.
class ModelReader : public FileFormatInterface {
public:
  using Fill = std::function<ErrorCode(ModelReader &)>;
  explicit ModelReader(Fill fill) : FileFormatInterface(nullptr), fill_(std::move(fill)) {}
  ErrorCode readFile() override { return fill_(*this); }

  // Four points counter-clockwise in the plane z = 0, cut along the diagonal 0-2. Both triangles
  // wind the same way, so their unflipped normals point along +z.
  void square() {
    vertices = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    faces = {FaceIndices{{0, 1, 2}}, FaceIndices{{0, 2, 3}}};
  }
  void shader(int id, const char *name) {
    ShaderNameEntry e;
    e.id = id;
    // Copies at most one byte less than the field holds, so a longer name is cut and the field's
    // last byte is not written here.
    std::strncpy(e.name, name, sizeof e.name - 1);
    shaderNames.push_back(e);
  }
  using FileFormatInterface::colorSets;
  using FileFormatInterface::faces;
  using FileFormatInterface::hasMaterialIds;
  using FileFormatInterface::materialIds;
  using FileFormatInterface::particles;
  using FileFormatInterface::vertices;

private:
  Fill fill_;
};

// The init arguments that the tests vary. A test sets just the fields it is about and leaves the
// rest at these defaults.
struct Options {
  int flip = 0, axis = 0, materialMode = 0, sort = 0, previewFaces = 100, previewType = 0, smooth = 0;
};

// Ties each Options field to its place in init's long row of numbers, where a swapped pair would
// still compile. The returned ErrorCode tests as true when init failed.
ErrorCode initReader(ModelReader &r, const Options &o = {}) {
  // Static, so one directory and one file serve all calls. The file has to exist because init
  // fails with code 1 on a path it cannot open; its content does not matter, as ModelReader does
  // not read it.
  static ReaderTest::TempDir dir;
  static const std::string path = dir.write("model.any", "x");
  return r.init(path.c_str(), 1.0f, o.smooth, -1.0f, o.flip, 1, 24.0f, o.previewFaces, o.axis, o.materialMode,
                0.0f, o.sort, 1.0f, 100, o.previewType);
}

} // namespace

// Material mode 2 gives a voxel for each shader name plus the preview, here 2 + 1 = 3. Both faces
// carry id 1, so voxel 0 keeps its number but comes back null.
TEST(FileFormatInterface, MaterialGroupsSplitIntoVoxels) {
  ModelReader r([](ModelReader &m) {
    m.square();
    m.materialIds = {1, 1};
    m.hasMaterialIds = 1;
    m.shader(0, "empty");
    m.shader(1, "used");
    return ErrorCode();
  });
  Options o;
  o.materialMode = 2;
  ASSERT_FALSE(initReader(r, o));
  ASSERT_EQ(r.getNumVoxels(), 3);
  EXPECT_EQ(r.getVoxel(0, nullptr), nullptr);
  MeshVoxel *group = r.getVoxel(1, nullptr);
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(channelValues<int32_t>(group, kChFaces), (std::vector<int32_t>{0, 1, 2, 0, 2, 3}));
  // A face info record is three integers: smoothing group, edge bits and material. 7 sets all
  // three edge bits, and 1 is the id of "used".
  EXPECT_EQ(channelValues<int32_t>(group, kChFaceInfo), (std::vector<int32_t>{0, 7, 1, 0, 7, 1}));
  r.releaseVoxel(group, nullptr);
  MeshVoxel *preview = r.getVoxel(2, nullptr);
  ASSERT_NE(preview->getChannel(kChMeshObjects), nullptr);
  MeshObjectInfoTable table;
  const MeshChannel *c = preview->getChannel(kChMeshObjects);
  ASSERT_FALSE(table.load(c->data, c->dataSize()));
  ASSERT_EQ(table.getNumObjects(), 2);
  // previewEnd lies one past the object's last preview face, so the difference is the face count:
  // both faces belong to object 1.
  EXPECT_EQ(table.getObject(1).previewEnd - table.getObject(1).previewFirst, 2);
}

TEST(FileFormatInterface, SortedShaderNamesRenumberMaterials) {
  ModelReader r([](ModelReader &m) {
    m.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    m.faces = {FaceIndices{{0, 1, 2}}, FaceIndices{{0, 1, 2}}, FaceIndices{{0, 1, 2}}};
    m.materialIds = {0, 1, 2};
    m.hasMaterialIds = 1;
    m.shader(0, "b");
    m.shader(1, "a");
    m.shader(2, "c");
    return ErrorCode();
  });
  Options o;
  o.materialMode = 1;
  o.sort = 1;
  ASSERT_FALSE(initReader(r, o));
  // Sorted, the names are a, b, c. Old id 0 (b) becomes 1, old id 1 (a) becomes 0 and old id 2 (c)
  // stays, so {0, 1, 2} turns into {1, 0, 2}. Names and face ids have to move together, or faces
  // would change their material.
  EXPECT_EQ(r.materialIds, (std::vector<int32_t>{1, 0, 2}));
  DefaultMeshSetsData sets;
  const MeshChannel *c = r.getVoxel(1, nullptr)->getChannel(kChSetsData);
  ASSERT_FALSE(sets.load(c->data, c->dataSize()));
  EXPECT_STREQ(sets.getSetName(kSetShader, 0), "a");
  EXPECT_STREQ(sets.getSetName(kSetShader, 1), "b");
}

TEST(FileFormatInterface, AxisSwapWindingAndColourSets) {
  ModelReader r([](ModelReader &m) {
    m.square();
    GeoChannel wrong, right;
    wrong.name = "short";
    // One value for four points: the counts differ, so this set gets no channel.
    wrong.values = {{1, 1, 1}};
    right.name = "Cd";
    right.values.assign(4, Vector{0.5f, 0.5f, 0.5f});
    m.colorSets = {wrong, right};
    return ErrorCode();
  });
  Options o;
  o.flip = 4;
  o.axis = 2;
  ASSERT_FALSE(initReader(r, o));
  MeshVoxel *v = r.getVoxel(0, nullptr);
  // Flip 4 reverses a triangle end for end: {0, 1, 2} becomes {2, 1, 0} and {0, 2, 3} becomes {3,
  // 2, 0}.
  EXPECT_EQ(channelValues<int32_t>(v, kChFaces), (std::vector<int32_t>{2, 1, 0, 3, 2, 0}));
  // Values 7 and 8 are y and z of point 2, at 2 * 3 + 1 and 2 * 3 + 2.
  EXPECT_EQ(channelValues<float>(v, kChVertices)[7], 0.0f);  // (1, 1, 0) -> (1, 0, -1)
  EXPECT_EQ(channelValues<float>(v, kChVertices)[8], -1.0f);
  // The skipped set keeps its id; the next set has its own.
  EXPECT_EQ(v->getChannel(kChMapVertexBase + 1), nullptr);
  EXPECT_EQ(channelValues<float>(v, kChMapVertexBase + 2).size(), 12u);
}

TEST(FileFormatInterface, ParticlesPreviewAndBox) {
  ModelReader r([](ModelReader &m) {
    m.particles.positions = {{0, 0, 0}, {10, 0, 0}};
    m.particles.sizes = {1, 1};
    return ErrorCode();
  });
  ASSERT_FALSE(initReader(r));
  ASSERT_EQ(r.getNumVoxels(), 3);
  EXPECT_EQ(r.getVoxelFlags(1), kVoxelParticles);
  EXPECT_EQ(channelValues<float>(r.getVoxel(1, nullptr), 31), (std::vector<float>{1, 1}));
  EXPECT_EQ(channelValues<float>(r.getVoxel(2, nullptr), kChParticles).size(), 6u);
  float box[6];
  r.getVoxelBBox(box, 0);
  // The sizes widen the box by their full value on both sides: x runs from 0 - 1 to 10 + 1, while
  // y and z run from -1 to 1.
  EXPECT_EQ(std::vector<float>(box, box + 6), (std::vector<float>{-1, -1, -1, 11, 1, 1}));
}

TEST(FileFormatInterface, PreviewTypesAndLimits) {
  struct Case {
    // The limit caps the preview's face count and 0 leaves it empty. Type 7 gives no faces
    // although its limit of 10 would admit both triangles.
    int type, limit;
    bool empty;
  } cases[] = {{0, 1, false}, {0, 0, true}, {3, 1, false}, {7, 10, true}};
  for (const Case &c : cases) {
    ModelReader r([](ModelReader &m) {
      m.square();
      return ErrorCode();
    });
    Options o;
    o.previewType = c.type;
    o.previewFaces = c.limit;
    ASSERT_FALSE(initReader(r, o));
    const MeshChannel *f = r.getVoxel(1, nullptr)->getChannel(kChFaces);
    EXPECT_EQ(f->numElements == 0, c.empty) << c.type << "/" << c.limit;
    // The max only keeps the bound at 1 for limit 0; the check before it already demands that this
    // case is empty.
    EXPECT_LE(f->numElements, uint32_t(std::max(1, c.limit)));
  }
}

// A point that no triangle uses has a zero normal sum: it keeps a zero
// normal instead of the not-a-number its normalisation would give.
TEST(FileFormatInterface, ComputedNormalsOfUnusedPointsStayZero) {
  ModelReader r([](ModelReader &m) {
    m.square();
    m.vertices.push_back({5, 5, 5});
    return ErrorCode();
  });
  Options o;
  o.smooth = 1;
  ASSERT_FALSE(initReader(r, o));
  const std::vector<float> n = channelValues<float>(r.getVoxel(0, nullptr), kChNormals);
  // Five points with three components each; the fifth starts at value 12.
  ASSERT_EQ(n.size(), 15u);
  for (int k = 0; k < 4; ++k)
    EXPECT_FLOAT_EQ(n[size_t(k) * 3 + 2], 1.0f) << k;
  EXPECT_EQ(std::vector<float>(n.begin() + 12, n.end()), (std::vector<float>{0, 0, 0}));
}

TEST(FileFormatInterface, ModelErrorsAndReaderErrors) {
  ModelReader bad([](ModelReader &m) {
    m.square();
    // The square has points 0 to 3, so index 9 is out of range. The callback itself succeeds,
    // which shows that init checks the model after readFile.
    m.faces.push_back(FaceIndices{{0, 1, 9}});
    return ErrorCode();
  });
  ErrorCode err = initReader(bad);
  EXPECT_EQ(err.getCode(), 2);
  EXPECT_EQ(message(err), "Invalid geometry: face index out of range");
  // An error from readFile comes out of init with its own text, and no voxels are built.
  ModelReader failing([](ModelReader &) { return ErrorCode("Some::readFile", 2, "broken"); });
  err = initReader(failing);
  EXPECT_EQ(message(err), "broken");
  EXPECT_EQ(failing.getNumVoxels(), 0);
  // This callback would succeed, so the error below can only come from opening the file.
  ModelReader missing([](ModelReader &) { return ErrorCode(); });
  err = missing.init("/nonexistent/m.geo", 1.0f, 0, -1.0f, 0, 1, 24.0f, 10, 0, 0, 0.0f, 0, 1.0f, 10, 0);
  EXPECT_EQ(err.getCode(), 1);
  EXPECT_EQ(message(err), "Cannot open file \"/nonexistent/m.geo\"");
}

// The channel builders copy whole arrays in order into owned channels that
// are appended at the end of the voxel's table; triangles drop the one or
// two trailing indices, empty arrays add nothing.
TEST(FileFormatInterface, ChannelBuildersAppendOwnedCopies) {
  MeshVoxel voxel;
  Vector points[2] = {{1, 2, 3}, {4, 5, 6}};
  int32_t indices[8] = {0, 1, 2, 5, 4, 3, 7, 9};
  FileFormatInterface::appendVectorChannel(voxel, PtrArray<Vector>(), 0, 1, 1);
  // Two indices make no whole triangle, so this call adds no channel, just like the empty array
  // before it.
  FileFormatInterface::appendFaceChannel(voxel, PtrArray<int32_t>::borrow(indices, 2), 1, 0, 2);
  EXPECT_EQ(voxel.numChannels, 0);

  FileFormatInterface::appendVectorChannel(voxel, PtrArray<Vector>::borrow(points, 2), 4, 5, 1);
  // 8 / 3 gives two whole triangles; the indices 7 and 9 are left over and dropped.
  FileFormatInterface::appendFaceChannel(voxel, PtrArray<int32_t>::borrow(indices, 8), 5, 0, 2);
  ASSERT_EQ(voxel.numChannels, 2);
  const MeshChannel &v = voxel.channels[0];
  EXPECT_EQ(v.channelId, 4);
  EXPECT_EQ(v.dependsOnChannelId, 5);
  EXPECT_EQ(v.elementSize, 12u);
  EXPECT_EQ(v.numElements, 2u);
  // The flags passed in are kept and the ownership bit is added to them, so it is masked out
  // before comparing.
  EXPECT_EQ(v.flags & ~kChannelOwnsData, 1u);
  EXPECT_NE(v.flags & kChannelOwnsData, 0u);
  EXPECT_NE(v.data, static_cast<void *>(points));
  EXPECT_EQ(channelValues<float>(&voxel, 4), (std::vector<float>{1, 2, 3, 4, 5, 6}));
  const MeshChannel &f = voxel.channels[1];
  EXPECT_EQ(f.channelId, 5);
  EXPECT_EQ(f.dependsOnChannelId, 0);
  EXPECT_EQ(f.numElements, 2u);
  EXPECT_EQ(f.flags & ~kChannelOwnsData, 2u);
  EXPECT_EQ(channelValues<int32_t>(&voxel, 5), (std::vector<int32_t>{0, 1, 2, 5, 4, 3}));
  // This voxel lives on the stack and was not handed out by a reader, so its channel copies are
  // freed directly and not through releaseVoxel.
  voxel.freeData();
}

#ifdef ZN_TEST_HAS_VTABLE_SLOTS
namespace {
// The reader base's own three operations follow the mesh source's 28 (the
// destructor counted once; it takes two vtable slots, so operation k sits
// in slot k + 1).
struct SlotProbe : FileFormatInterface {
  // The pointers are formed through SlotProbe because C++ lets a derived class name a base's
  // protected members only in that way.
  static ptrdiff_t before() { return ZnTest::vtableSlot(&SlotProbe::reservedBeforeRead); }
  static ptrdiff_t read() { return ZnTest::vtableSlot(&SlotProbe::readFile); }
  static ptrdiff_t after() { return ZnTest::vtableSlot(&SlotProbe::reservedAfterRead); }
};
} // namespace

TEST(FileFormatInterface, OwnOperationsFollowTheMeshSourceOnes) {
  // Order counts operations from 0: getSetIndex is the last of the 28, so it has order 27 and slot
  // 28, and readFile has order 29 and slot 30. A virtual method added or moved before one of these
  // shifts its slot.
  struct Row {
    const char *name;
    ptrdiff_t slot;
    int order;
  } rows[] = {
      {"getSetIndex", ZnTest::vtableSlot(&MeshInterface::getSetIndex), 27},
      {"(unnamed, 0)", SlotProbe::before(), 28},
      {"readFile", SlotProbe::read(), 29},
      {"(unnamed, nothing)", SlotProbe::after(), 30},
  };
  for (const Row &r : rows)
    EXPECT_EQ(r.slot, ptrdiff_t(r.order + 1)) << r.name;
}
#endif
