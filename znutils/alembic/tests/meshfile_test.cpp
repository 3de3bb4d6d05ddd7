// The Alembic mesh file over small archives written in the test: frames,
// the voxel cache across frames, hostile indices and hierarchies, normals,
// velocities, user attributes, the preview's channels and concurrent use.

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <fstream>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "TestArchiveWriter.h"
#include "znutils/alembic/AlembicMeshFile.h"
#include "znutils/alembic/Attributes.h"
#include "znutils/alembic/ObjectPath.h"
#include "znutils/meshfile/MeshVoxel.h"
#include "znutils/testing/TempDir.h"

using namespace ZnUtils;
using namespace ZnAbcTest;

namespace {

// Four xyz points of the unit square in the plane z = 0, in order around it. The expected numbers
// in most tests follow from this list: four points, two triangles once the face is split, and a
// box from the points of 0,0,0 to 1,1,0.
const std::vector<float> kQuad = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};

// Uniform sampling at 24 samples per second (index 1) besides the default.
ArchivePlan archiveWith(std::vector<ObjectSpec> objects, uint32_t samples = 1) {
  ArchivePlan plan;
  // The tests reach this sampling as timeSamplings[1] and overwrite its fields before the archive
  // is written. Sample i falls at times[0] + i * timePerCycle, so with these values sample 1 is at
  // 1/24 s, which is frame 1 at 24 frames per second.
  TimeSamplingSpec ts;
  ts.maxSamples = samples;
  ts.timePerCycle = 1.0 / 24;
  ts.times = {0.0};
  plan.timeSamplings.push_back(ts);
  plan.top.name = "ABC";
  plan.top.children = std::move(objects);
  return plan;
}

// The number after a property name is the code of its element type and must match the vector given
// to bytesOf: in these tests 10 goes with float, 11 with double, 5 with uint32_t, 6 with int32_t
// and 7 with uint64_t. The next number is how many of them make one element.
ObjectSpec pointsObject(const std::string &name, std::vector<float> p, std::vector<uint64_t> ids,
                        std::vector<float> velocities) {
  // The stored bounds are a fixed box from -1 to 1 whatever the points are. A test can therefore
  // tell a box taken from the stored bounds from one computed out of the points.
  std::vector<PropSpec> geom{selfBounds(-1, -1, -1, 1, 1, 1),
                             arrayProp("P", 10, 3, {bytesOf(p)}, "geoScope=vtx;interpretation=point"),
                             arrayProp(".pointIds", 7, 1, {bytesOf(ids)})};
  // Without velocities the property is left out altogether, which is a different archive from one
  // that holds an empty array.
  if (!velocities.empty())
    geom.push_back(arrayProp(".velocities", 10, 3, {bytesOf(velocities)}, "interpretation=vector"));
  ObjectSpec o;
  o.name = name;
  o.metadata = "schema=AbcGeom_Points_v1;schemaBaseType=AbcGeom_GeomBase_v1;schemaObjTitle=AbcGeom_Points_v1:.geom";
  o.props.push_back(compoundProp(".geom", std::move(geom), "schema=AbcGeom_Points_v1;schemaBaseType=AbcGeom_GeomBase_v1"));
  return o;
}

// The defaults make one strand of three points going up y. Counts, widths and points are written
// as given and nothing here compares them, so tests can ask for strands that need more points than
// there are, or leave points over at the end.
ObjectSpec curvesObject(const std::string &name, std::vector<int32_t> counts = {3}, std::vector<float> widths = {},
                        std::vector<float> p = {0, 0, 0, 0, 1, 0, 0, 2, 0}) {
  std::vector<PropSpec> geom{selfBounds(-1, -1, -1, 1, 1, 1),
                             arrayProp("P", 10, 3, {bytesOf(p)}, "geoScope=vtx;interpretation=point"),
                             arrayProp("nVertices", 6, 1, {bytesOf(counts)}),
                             scalarProp("curveBasisAndType", 1, 4, {Bytes{1, 0, 0, 0}})};
  if (!widths.empty())
    geom.push_back(arrayProp("width", 10, 1, {bytesOf(widths)}, "geoScope=vtx"));
  ObjectSpec o;
  o.name = name;
  o.metadata = "schema=AbcGeom_Curve_v2;schemaBaseType=AbcGeom_GeomBase_v1;schemaObjTitle=AbcGeom_Curve_v2:.geom";
  o.props.push_back(compoundProp(".geom", std::move(geom), "schema=AbcGeom_Curve_v2;schemaBaseType=AbcGeom_GeomBase_v1"));
  return o;
}

// Opens a plan from memory with the normal settings applied before the archive is read. The error
// is stored and not checked, so each test has to assert on it before it uses voxels, or compare
// its text when the archive is meant to be refused.
struct Opened {
  AlembicMeshFile file;
  ErrorCode error;
  explicit Opened(const ArchivePlan &plan, int smooth = 0, float angle = -1.0f) {
    file.setSmoothNormals(smooth, angle);
    error = file.initMemory(writeArchive(plan), "test.abc");
  }
};

// Counts the channels that carry the id, so a duplicate shows up, which a lookup with getChannel
// would not reveal. A null voxel counts as having none.
int channelCount(const MeshVoxel *v, uint16_t id) {
  int n = 0;
  for (int i = 0; v && i < v->numChannels; ++i)
    n += v->channels[i].channelId == id;
  return n;
}

} // namespace

// The frame count is the length of the time range times the frame rate, plus one for the first
// frame: one second gives 1 * 24 + 1 = 25 frames, and 1 * 30 + 1 = 31 after setFps(30). The range
// starts at 0 s, so the frame offset stays 0 at both rates.
TEST(AlembicMeshFile, FramesFromTheTimeRangeAndFps) {
  std::vector<std::vector<float>> twoSamples{kQuad, kQuad};
  ArchivePlan plan = archiveWith({polyMeshObject("quad", twoSamples, {4}, {0, 1, 2, 3}, {}, 1)}, 2);
  plan.timeSamplings[1].timePerCycle = 1.0; // samples at 0 s and 1 s
  Opened o(plan);
  ASSERT_FALSE(o.error) << o.error.getText().c_str();
  EXPECT_EQ(o.file.getNumFrames(), 25);
  o.file.setFps(30);
  EXPECT_EQ(o.file.getNumFrames(), 31);
  EXPECT_EQ(o.file.frameOffset, 0.0f);

  // Huge and infinite ranges clamp instead of overflowing.
  o.file.endTime = 1e300;
  EXPECT_EQ(o.file.getNumFrames(), 2147483647);
  o.file.endTime = std::numeric_limits<double>::infinity();
  EXPECT_EQ(o.file.getNumFrames(), 2147483647);
  // A NaN end time is neither before nor after the start, so it needs a result of its own: the
  // file then counts as a single frame.
  o.file.endTime = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(o.file.getNumFrames(), 1);
}

TEST(AlembicMeshFile, AParentsAnimatedVisibilityWidensTheTimeRange) {
  // The quad's own visibility is constant; its parent's is keyed at 0 s and 1 s.
  ObjectSpec quad = polyMeshObject("quad", {kQuad}, {4}, {0, 1, 2, 3});
  quad.props.push_back(scalarProp("visible", 2, 1, {Bytes{1}}));
  ObjectSpec parent = xformObject("parent", {0x10}, {{0, 0, 0}}, 0, {quad});
  // The last argument picks time sampling 1 for this property, while everything else in the
  // archive has one constant sample. The 25 frames expected below can therefore come only from the
  // parent's visibility keys at 0 s and 1 s.
  parent.props.push_back(scalarProp("visible", 2, 1, {Bytes{1}, Bytes{0}}, "", 1));
  ArchivePlan plan = archiveWith({parent}, 2);
  plan.timeSamplings[1].timePerCycle = 1.0;
  Opened o(plan);
  ASSERT_FALSE(o.error) << o.error.getText().c_str();
  EXPECT_EQ(o.file.getNumFrames(), 25);
}

// The rotation-only case tells the two ways of blending apart. Turning half of 90 degrees gives a
// first element of cos 45 = 0.7071, while averaging the elements gives (1 + 0) / 2 = 0.5. When the
// translation changes as well, the average is the expected result.
TEST(AlembicMeshFile, MatrixPairsBlendByRotationOnlyWhenOneOfThemChanges) {
  const std::vector<double> identity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  const std::vector<double> turned = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; // 90 degrees about z
  std::vector<double> turnedAndMoved = turned;
  // Matrices are stored with the translation in elements 12 to 14, so this moves the second sample
  // 10 units along x.
  turnedAndMoved[12] = 10;
  std::vector<double> moved = identity;
  moved[12] = 10;
  struct Case {
    const char *what;
    std::vector<double> second;
    float m0; // first matrix element half-way
  };
  const float h = float(std::sqrt(0.5));
  for (const Case &c : {Case{"rotation only", turned, h}, Case{"translation only", moved, 1.0f},
                        Case{"both: element by element", turnedAndMoved, 0.5f}}) {
    SCOPED_TRACE(c.what);
    ObjectSpec x = xformObject("x", {0x30}, {identity, c.second}, 1, {polyMeshObject("quad", {kQuad}, {4}, {0, 1, 2, 3})});
    ArchivePlan plan = archiveWith({x}, 2);
    plan.timeSamplings[1].timePerCycle = 1.0;
    Opened o(plan);
    ASSERT_FALSE(o.error);
    const TraceTransform t = o.file.voxels[0]->getWorldTransform(0.5);
    EXPECT_NEAR(t.m.e[0], c.m0, 1e-4f);
    // The translation is half-way in all three cases: 0 where only the rotation changes, and 10 /
    // 2 = 5 in the other two.
    EXPECT_NEAR(t.offset[0], c.second[12] / 2, 1e-4);
  }
}

TEST(AlembicMeshFile, FourComponentParametersKeepTheirFourthUnlessColours) {
  const std::vector<float> values = {1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4};
  // The same sixteen floats are read twice, first with no interpretation in the metadata and then
  // as rgba, so the interpretation alone decides whether an element keeps three or four
  // components.
  for (const std::string interpretation : {"", "rgba"}) {
    SCOPED_TRACE(interpretation);
    const std::string md = "geoScope=vtx" + (interpretation.empty() ? "" : ";interpretation=" + interpretation);
    PropSpec arb = compoundProp(".arbGeomParams", {arrayProp("data", 10, 4, {bytesOf(values)}, md)});
    Opened o(archiveWith({polyMeshObject("quad", {kQuad}, {4}, {0, 1, 2, 3}, {arb})}));
    ASSERT_FALSE(o.error);
    // The set number is the offset of the set's channel from kChMapVertexBase. A negative number
    // means the file has no set of that name, and adding it to the base would address an unrelated
    // channel, so it is checked first.
    const int n = o.file.colorSetNumber("data");
    ASSERT_GE(n, 0);
    o.file.setCurrentFrame(0);
    MeshVoxel *v = o.file.getVoxel(0, nullptr);
    ASSERT_NE(v, nullptr);
    const MeshChannel *c = v->getChannel(uint16_t(kChMapVertexBase + n));
    ASSERT_NE(c, nullptr);
    // A colour drops its alpha; other data keep all four components.
    EXPECT_EQ(c->elementSize, interpretation.empty() ? 16u : 12u);
    // Both positions are the last component kept of the second element: index 7 with four floats
    // per element holds 4, and index 5 with three per element holds 3. A wrong stride would read
    // another value there.
    EXPECT_EQ(c->as<float>()[interpretation.empty() ? 7 : 5], interpretation.empty() ? 4.0f : 3.0f);
    o.file.releaseVoxel(v, nullptr);
  }
}

TEST(AlembicMeshFile, SettingsRecordsApplyTheFieldsTheirVersionCovers) {
  // One row says which groups of fields a record of that version hands over. A false flag means
  // the file must keep its own default even though the record below holds another value. The
  // velocityMultiplier column is what the record carries, not always what the file ends up with:
  // up to version 260 it is ignored and the file keeps 1.
  struct Case {
    uint32_t version;
    float velocityMultiplier;
    bool subdivision, instancing, velocity, motion, alembicMode, fromAttribute, readFlags, visibility, normals;
    // In the rows for version 261 a multiplier of -2 sets boundsFlags to 1 and a multiplier of 1
    // leaves it 0. Below 261 the same -2 has no effect, because the field is not read at all.
    int32_t boundsFlags;
    bool attrName = true, hairInstancing = true;
  } cases[] = {
      {257, -2.0f, false, false, false, false, false, false, false, false, false, 0, false, false},
      {258, -2.0f, false, false, false, false, false, false, false, false, false, 0, true, false},
      {259, -2.0f, true, false, false, false, false, false, false, false, false, 0},
      {260, -2.0f, true, true, false, false, false, false, false, false, false, 0},
      {261, -2.0f, true, true, true, false, false, false, false, false, false, 1},
      {261, 1.0f, true, true, true, false, false, false, false, false, false, 0},
      {262, 1.0f, true, true, true, true, false, false, false, false, false, 0, true, false},
      {263, 1.0f, true, true, true, true, false, false, false, false, false, 0},
      {264, 1.0f, true, true, true, true, true, false, false, false, false, 0},
      {271, 1.0f, true, true, true, true, true, true, false, false, false, 0}, // 266 to 271 read what 265 reads
      {273, 1.0f, true, true, true, true, true, true, true, true, false, 0},
      {274, 1.0f, true, true, true, true, true, true, true, true, true, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.version);
    // A new file for each row keeps values applied by an earlier, higher version from passing as
    // defaults in this one.
    AlembicMeshFile file;
    // Starts at a value the file would not report, so the check for 0 below proves that
    // setSettings wrote through firstFrameOut.
    float frameOffset = -7.0f;
    MeshFileSettings r;
    r.version = c.version;
    r.sortByPath = 1;
    r.normalFlip = 6;
    r.firstFrameOut = &frameOffset;
    r.velocityAttrName = "vel";
    // The version-dependent fields from here on are filled with values that differ from the file's
    // defaults, for example level 3 against 1 and readFlags 3 against 15. A field applied at too
    // low a version, or missed at a high enough one, then fails its check.
    r.subdivideAllMeshes = 1;
    r.reservedSubdivision = 4;
    r.subdivisionLevel = 3;
    r.preserveMapBordersMode = 2;
    r.preserveGeomBorders = 1;
    r.subdivideUVs = 0;
    r.instancingMode = 2;
    r.velocityMultiplier = c.velocityMultiplier;
    r.motionBlur = 1;
    r.motionSteps = 5;
    r.shutterLength = 0.25f;
    r.shutterCenter = -0.5f;
    r.noHairInstancing = 1;
    r.alembicMode = 1;
    r.velocityFromAttribute = 1;
    r.readFlags = 3;
    r.useVisibility = 0;
    r.readParticleNormals = 1;
    file.setSettings(&r);
    EXPECT_EQ(file.sortByPath, 1);
    EXPECT_EQ(file.flipFlags, 6);
    EXPECT_EQ(frameOffset, 0.0f); // a fresh file's offset
    EXPECT_EQ(file.velocityAttrName, c.attrName ? "vel" : "");
    EXPECT_EQ(file.subdivideAllMeshes, c.subdivision ? 1 : 0);
    EXPECT_EQ(file.subdivision.scheme, c.subdivision ? 4 : 0);
    EXPECT_EQ(file.subdivision.level, c.subdivision ? 3 : 1);
    EXPECT_EQ(file.subdivision.mapBorderMode, c.subdivision ? 2 : 1);
    EXPECT_EQ(file.subdivision.preserveGeomBorders, c.subdivision ? 1 : 0);
    EXPECT_EQ(file.subdivision.subdivideUVs, c.subdivision ? 0 : 1);
    EXPECT_EQ(file.instancingMode, c.instancing ? 2 : 0);
    EXPECT_EQ(file.velocityMultiplier, c.velocity ? c.velocityMultiplier : 1.0f);
    EXPECT_EQ(file.boundsFlags, c.boundsFlags);
    EXPECT_EQ(file.motionBlur, c.motion ? 1 : 0);
    EXPECT_EQ(file.motionSteps, c.motion ? 5 : 1);
    EXPECT_EQ(file.shutterLength, c.motion ? 0.25f : 1.0f);
    EXPECT_EQ(file.shutterCenter, c.motion ? -0.5f : 0.5f);
    // Needs both flags: version 262 already applies the motion blur fields but still leaves this
    // one at 0.
    EXPECT_EQ(file.noHairInstancing, c.motion && c.hairInstancing ? 1 : 0); // from 263
    EXPECT_EQ(file.alembicMode, c.alembicMode ? 1 : 0);
    EXPECT_EQ(file.velocityFromAttribute, c.fromAttribute ? 1 : 0);
    EXPECT_EQ(file.readFlags, c.readFlags ? 3 : 15);
    EXPECT_EQ(file.useVisibility, c.visibility ? 0 : 1);
    EXPECT_EQ(file.readParticleNormals, c.normals ? 1 : 0);
  }
}

TEST(AlembicMeshFile, SortByPathComparesSignedBytes) {
  // "\xC3..." sorts before "b" as signed bytes (and after it as unsigned).
  MeshFileSettings r;
  r.sortByPath = 1;
  AlembicMeshFile file;
  // The order is fixed while the archive is converted, so the setting has to be in place before
  // initMemory.
  file.setSettings(&r);
  ASSERT_FALSE(file.initMemory(writeArchive(archiveWith({polyMeshObject("b", {kQuad}, {4}, {0, 1, 2, 3}),
                                                         polyMeshObject("\xC3\xA9", {kQuad}, {4}, {0, 1, 2, 3}),
                                                         polyMeshObject("a", {kQuad}, {4}, {0, 1, 2, 3})})),
                               "test.abc"));
  // Three meshes and the preview, which comes last. Read as a signed byte, 0xC3 is 195 - 256 =
  // -61, which is below 'a' at 97, so the accented name leads.
  ASSERT_EQ(file.voxels.size(), 4u);
  EXPECT_EQ(file.voxels[0]->getFullName(), "/\xC3\xA9");
  EXPECT_EQ(file.voxels[1]->getFullName(), "/a");
  EXPECT_EQ(file.voxels[2]->getFullName(), "/b");
}

TEST(AlembicMeshFile, SettersBeforeInit) {
  // Without face sets and transforms, by full names, points' boxes.
  ObjectSpec parent = xformObject("parent", {0x10}, {{5, 0, 0}}, 0, {polyMeshObject("quad", {kQuad}, {4}, {0, 1, 2, 3})});
  AlembicMeshFile file;
  // Selects boxes computed from the points. With the stored bounds the check below would see a box
  // that starts at -1.
  file.setBoundsFlags(1);
  file.setUseFaceSets(0);
  file.setUseFullNames(1);
  file.setUseTransforms(0);
  int data = 0;
  // The pointer given here must come back unchanged from every voxel that the file builds, which
  // is checked by address further down.
  file.setFileData(&data);
  const int32_t host = 7;
  file.setHostValue(&host);
  ASSERT_FALSE(file.initMemory(writeArchive(archiveWith({parent})), "s.abc"));
  EXPECT_EQ(*file.getExtraValue(), 7);
  EXPECT_EQ(file.voxels[0]->getBBox(0.0, 0.0f), (AlembicBox{0, 0, 0, 1, 1, 0}));
  file.setCurrentFrame(0);
  MeshVoxel *v = file.getVoxel(0, nullptr);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->getFileData(), &data);
  file.releaseVoxel(v, nullptr);

  // Ids pass unchanged without a map; past its end they become 0.
  EXPECT_EQ(file.mapId(5), 5);
  Table<int32_t> map;
  for (int32_t id : {7, 8, 9})
    ASSERT_TRUE(map.append(id));
  // The map is indexed by the id itself: with the entries 7, 8 and 9, id 1 gives 8. Id 5 lies past
  // the three entries and gives 0, although the same id passed through unchanged while there was
  // no map.
  file.setIdMap(map);
  EXPECT_EQ(file.mapId(1), 8);
  EXPECT_EQ(file.mapId(5), 0);
}

TEST(AlembicMeshFile, FpsSetAgainMovesTheFrameOffsetOnlyOnceTimesAreKnown) {
  // Before an archive is read there is no start time to convert, so a new frame rate leaves the
  // offset at 0.
  AlembicMeshFile fresh;
  fresh.setFps(30);
  EXPECT_EQ(fresh.frameOffset, 0.0f);
  std::vector<std::vector<float>> twoSamples{kQuad, kQuad};
  ArchivePlan plan = archiveWith({polyMeshObject("quad", twoSamples, {4}, {0, 1, 2, 3}, {}, 1)}, 2);
  plan.timeSamplings[1].timePerCycle = 1.0;
  plan.timeSamplings[1].times = {1.0}; // samples at 1 s and 2 s
  Opened o(plan);
  ASSERT_FALSE(o.error) << o.error.getText().c_str();
  // The offset is minus the frame at which the range starts: 1 s * 24 = 24, and after setFps(30) 1
  // s * 30 = 30. Calling setFps on an open file has to work it out again from the start time, not
  // scale or keep the old value.
  EXPECT_EQ(o.file.frameOffset, -24.0f);
  o.file.setFps(30);
  EXPECT_EQ(o.file.frameOffset, -30.0f);
}

// An empty result for one frame must not be remembered as the answer for the next one, whether
// voxel caching is off or on. The samples are 1/24 s apart, so frames 0 and 1 fall exactly on the
// two of them.
TEST(AlembicMeshFile, AVoxelEmptyAtOneFrameIsBuiltAgainForTheNext) {
  // Frame 0 has no points; frame 1 has the quad.
  std::vector<std::vector<float>> samples{{}, kQuad};
  ArchivePlan plan = archiveWith({polyMeshObject("quad", samples, {4}, {0, 1, 2, 3}, {}, 1)}, 2);
  Opened o(plan);
  ASSERT_FALSE(o.error);
  ASSERT_EQ(o.file.getNumVoxels(), 2);
  for (int caching : {0, 1}) {
    // The caching mode is changed on the same open file, so the second round also shows that what
    // the first round left behind does not disturb the cache.
    o.file.setVoxelCaching(caching);
    o.file.setCurrentFrame(0);
    EXPECT_EQ(o.file.getVoxel(0, nullptr), nullptr);
    o.file.setCurrentFrame(1);
    MeshVoxel *v = o.file.getVoxel(0, nullptr);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->getNumFaces(), 2u);
    o.file.releaseVoxel(v, nullptr);
  }
  // With caching on, each frame keeps its own voxel.
  o.file.setCurrentFrame(1);
  MeshVoxel *a = o.file.getVoxel(0, nullptr);
  o.file.setCurrentFrame(0);
  // The voxel of frame 1 is still held here. Frame 0 has no points, so asking for it must not hand
  // out the voxel that was cached for the other frame.
  EXPECT_NE(o.file.getVoxel(0, nullptr), a);
  o.file.releaseVoxel(a, nullptr);
}

// Damaged objects give no voxel and an error naming the object; an object
// without geometry at a frame gives no voxel and no error.
TEST(AlembicMeshFile, HostileIndicesGiveNoVoxelAndAnError) {
  const std::string damaged = "[AlembicMeshFile::getVoxel] -1: Error reading Alembic object \"/quad\" at time 0: ";
  // An empty error string stands for a successful read, whose status text is "No error". The rows
  // with an error must give no voxel; the others may give one, which must then have the stated
  // number of triangles.
  struct Case {
    const char *what;
    std::vector<int32_t> counts, indices;
    std::string error;
    uint32_t faces = 0; ///< of the voxel, when there is one
  } cases[] = {
      {"index past the points", {4}, {0, 1, 2, 4}, damaged + "face indices refer to points that do not exist"},
      {"negative index", {4}, {0, -1, 2, 3}, damaged + "face indices refer to points that do not exist"},
      {"negative face count", {-4, 4}, {0, 1, 2, 3}, damaged + "face 0 has a negative vertex count"},
      // Counts that do not add up to the indices: faces would be lost.
      {"counts past the indices", {4, 4}, {0, 1, 2, 3}, damaged + "face counts add up to 8 but there are 4 face indices"},
      // Indices after the last face are not used: the faces read whole.
      {"counts short of the indices", {3}, {0, 1, 2, 3}, "", 1},
      {"counts without indices", {4}, {}, damaged + "face counts add up to 4 but there are 0 face indices"},
      {"empty faces only", {0, 0}, {}, ""},
  };
  for (const Case &c : cases) {
    Opened o(archiveWith({polyMeshObject("quad", {kQuad}, c.counts, c.indices)}));
    ASSERT_FALSE(o.error) << c.what;
    o.file.setCurrentFrame(0);
    MeshVoxel *v = o.file.getVoxel(0, nullptr);
    EXPECT_EQ(std::string(o.file.voxelError(0).getText().c_str()), c.error.empty() ? "No error" : c.error)
        << c.what;
    if (!c.error.empty()) {
      EXPECT_EQ(v, nullptr) << c.what;
    }
    // For a mesh that has only empty faces, both a null voxel and a voxel with no triangles pass.
    // What matters there is that no error is reported.
    if (v) {
      EXPECT_EQ(v->getNumFaces(), c.faces) << c.what;
      o.file.releaseVoxel(v, nullptr);
    }
  }
  {
    // The first sample is empty and the second holds the quad. This is the harmless counterpart of
    // the rows above: the face indices have no points to refer to at frame 0, yet that is an
    // object without geometry and not a damaged one.
    Opened o(archiveWith({polyMeshObject("quad", {{}, kQuad}, {4}, {0, 1, 2, 3}, {}, 1)}, 2));
    o.file.setCurrentFrame(0);
    EXPECT_EQ(o.file.getVoxel(0, nullptr), nullptr); // no points at frame 0
    EXPECT_FALSE(o.file.voxelError(0));
  }
  {
    ObjectSpec hair = curvesObject("hair", {2, 4}); // six vertices asked of three points
    Opened o(archiveWith({hair}));
    o.file.setCurrentFrame(0);
    EXPECT_EQ(o.file.getVoxel(0, nullptr), nullptr);
    EXPECT_EQ(std::string(o.file.voxelError(0).getText().c_str()),
              "[AlembicMeshFile::getVoxel] -1: Error reading Alembic object \"/hair\" at time 0: strand vertex "
              "counts need more points than there are");
  }
  // Face-set entries that name no face are skipped.
  std::vector<int32_t> ids{0, 1, 2, 3};
  const std::vector<int32_t> counts{4};
  ObjectSpec mesh = polyMeshObject("box", {kQuad}, counts, ids);
  ObjectSpec set;
  set.name = "box2";
  set.metadata = "schema=AbcGeom_FaceSet_v1;schemaBaseType=AbcGeom_GeomBase_v1;schemaObjTitle=AbcGeom_FaceSet_v1:.faceset";
  // The set lists face 0, a negative face and face 99 of a mesh that has one face. The two bad
  // entries must be passed over without a write outside the face data, and the good one must still
  // give the face its material id.
  set.props.push_back(compoundProp(".faceset", {selfBounds(0, 0, 0, 1, 1, 0), arrayProp(".faces", 6, 1, {bytesOf(std::vector<int32_t>{0, -7, 99})})},
                                   "schema=AbcGeom_FaceSet_v1"));
  mesh.children.push_back(set);
  Opened o(archiveWith({mesh}));
  ASSERT_FALSE(o.error) << o.error.getText().c_str();
  o.file.setCurrentFrame(0);
  MeshVoxel *v = o.file.getVoxel(0, nullptr);
  ASSERT_NE(v, nullptr);
  const MeshChannel *info = v->getChannel(6);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->as<uint32_t>()[2], 2u); // "box2" after the name "box" gives id 2
  o.file.releaseVoxel(v, nullptr);
}

TEST(AlembicMeshFile, DeepHierarchiesAsFarAsTheArchiveOpensThem) {
  // 2040 levels are walked and converted; past the 2048 the archive opens,
  // the archive is an error.
  for (int levels : {2040, 2060}) {
    ObjectSpec leaf = polyMeshObject("quad", {kQuad}, {4}, {0, 1, 2, 3});
    // The hierarchy is built from the inside out: each round wraps what exists so far in a new
    // parent. Moving the chain both ways matters, since a copy in every round would duplicate the
    // whole chain built up to then.
    for (int i = 0; i < levels; ++i) {
      ObjectSpec parent;
      parent.name = "g" + std::to_string(i);
      parent.children.push_back(std::move(leaf));
      leaf = std::move(parent);
    }
    Opened o(archiveWith({leaf}));
    if (levels < 2048) {
      ASSERT_FALSE(o.error) << o.error.getText().c_str();
      EXPECT_EQ(o.file.getNumVoxels(), 2); // the mesh and the preview
      continue;
    }
    // Found while the objects are registered, as the archive is opened: the
    // archive cannot be read, so it has nothing to convert.
    ASSERT_TRUE(o.error);
    // The caller sees the same message as for a file that cannot be read, and no voxels are left
    // behind, not even a preview.
    EXPECT_EQ(std::string(o.error.getText().c_str()), "[AlembicMeshFile::init()] -2: File \"test.abc\" is empty!");
    EXPECT_EQ(o.file.getNumVoxels(), 0);
  }
}

// With smoothing on and a negative angle there is no splitting at edges. Each point gets one
// normal, so the normals use the triangles of channel 1 and need no faces of their own.
TEST(AlembicMeshFile, SmoothNormalsWithoutAnAngle) {
  Opened o(archiveWith({polyMeshObject("quad", {kQuad}, {4}, {0, 1, 2, 3})}), 1, -1.0f);
  ASSERT_FALSE(o.error);
  o.file.setCurrentFrame(0);
  MeshVoxel *v = o.file.getVoxel(0, nullptr);
  ASSERT_NE(v, nullptr);
  const MeshChannel *n = v->getChannel(4);
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->dependsOnChannelId, 1);
  EXPECT_EQ(n->numElements, 4u);
  // Only the size of z is checked, because the sign depends on the direction in which the
  // triangles are wound.
  EXPECT_NEAR(std::fabs(n->as<float>()[2]), 1.0f, 1e-6f);
  o.file.releaseVoxel(v, nullptr);
}

TEST(AlembicMeshFile, APointThatIsNoPlaceDropsItsTriangles) {
  // Point 4 (an infinity) is used by the middle triangle only; the angle
  // split gives the normals faces of their own, which must stay aligned.
  const float inf = std::numeric_limits<float>::infinity();
  // The faces are 0 1 2, then 1 4 2, then 0 2 3, so only the middle one touches the infinite point
  // and two triangles must remain.
  const std::vector<float> p = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, inf, 2, 0};
  for (float angle : {-1.0f, 30.0f}) {
    SCOPED_TRACE(angle);
    Opened o(archiveWith({polyMeshObject("m", {p}, {3, 3, 3}, {0, 1, 2, 1, 4, 2, 0, 2, 3})}), 1, angle);
    ASSERT_FALSE(o.error);
    o.file.setCurrentFrame(0);
    MeshVoxel *v = o.file.getVoxel(0, nullptr);
    ASSERT_NE(v, nullptr);
    const MeshChannel *faces = v->getChannel(1), *info = v->getChannel(6), *normals = v->getChannel(4);
    ASSERT_TRUE(faces && info && normals);
    ASSERT_EQ(faces->numElements, 2u);
    EXPECT_EQ(info->numElements, 2u);
    const std::vector<int32_t> kept(faces->as<int32_t>(), faces->as<int32_t>() + 6);
    // Each remaining triangle lists the indices given above back to front: 0 1 2 comes out as 2 1
    // 0, and 0 2 3 as 3 2 0.
    EXPECT_EQ(kept, (std::vector<int32_t>{2, 1, 0, 3, 2, 0})); // the first and the last face, wound as stored
    // Separate faces for the normals may or may not exist, depending on the angle. Where they do,
    // they must lose the same triangle as the geometry, or the later triangles would take their
    // neighbours' normals.
    if (const MeshChannel *nf = v->getChannel(5)) {
      EXPECT_EQ(nf->numElements, 2u);
    }
    for (uint32_t i = 0; i < 3 * normals->numElements; ++i)
      EXPECT_TRUE(std::isfinite(normals->as<float>()[i]));
    o.file.releaseVoxel(v, nullptr);
    // Switches to boxes from the points after the voxel was built. The infinite point must not
    // count here either, so the box is that of the four good points.
    o.file.boundsFlags = 1;
    const AlembicBox box = o.file.voxels[0]->getBBox(0.0, 1.0f / 24);
    EXPECT_EQ(box, (AlembicBox{0, 0, 0, 1, 1, 0}));
  }
}

TEST(AlembicMeshFile, StoredNormalsAreLaidOutByTheirCountAlone) {
  // Two triangles over four points: normals per point are kept, normals
  // per face (uniform scope, two values) fit no layout and are dropped.
  for (int perFace : {0, 1}) {
    SCOPED_TRACE(perFace);
    // Two triangles over four points have 4 points, 6 corners and 2 faces. Four normals match the
    // points and are shared through the triangles of channel 1; two normals match neither the
    // points nor the corners, whatever their scope says.
    const std::vector<float> n = perFace ? std::vector<float>{0, 0, 1, 0, 0, -1} : std::vector<float>{0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
    PropSpec normals = arrayProp("N", 10, 3, {bytesOf(n)}, perFace ? "geoScope=uni;interpretation=normal" : "geoScope=vtx;interpretation=normal");
    Opened o(archiveWith({polyMeshObject("m", {kQuad}, {3, 3}, {0, 1, 2, 0, 2, 3}, {normals})}));
    ASSERT_FALSE(o.error);
    o.file.setCurrentFrame(0);
    MeshVoxel *v = o.file.getVoxel(0, nullptr);
    ASSERT_NE(v, nullptr);
    const MeshChannel *c = v->getChannel(4);
    if (perFace) {
      EXPECT_EQ(c, nullptr);
    } else {
      ASSERT_NE(c, nullptr);
      EXPECT_EQ(c->numElements, 4u);
      EXPECT_EQ(c->dependsOnChannelId, 1);
    }
    // Separate normal faces are needed only for normals that do not follow the points, so this
    // channel is absent in both rounds.
    EXPECT_EQ(v->getChannel(5), nullptr);
    o.file.releaseVoxel(v, nullptr);
  }
}

TEST(AlembicMeshFile, OnlyVectorOrColourTriplesAreVelocityAttributes) {
  // The schema's velocities move one unit over a step of 1/24 s; a velocity
  // attribute "v" would move two. Float triples of vectors or colours, and
  // colours with an alpha, are taken; other types pass on to the velocities.
  const std::vector<float> slow = {24, 0, 0, 24, 0, 0, 24, 0, 0, 24, 0, 0};
  const std::vector<float> fast3 = {48, 0, 0, 48, 0, 0, 48, 0, 0, 48, 0, 0};
  const std::vector<float> fast4 = {48, 0, 0, 1, 48, 0, 0, 1, 48, 0, 0, 1, 48, 0, 0, 1};
  const std::vector<double> fastDouble = {48, 0, 0, 48, 0, 0, 48, 0, 0, 48, 0, 0};
  struct Case {
    const char *what;
    PropSpec v;
    float expected;
  } cases[] = {
      {"vector", arrayProp("v", 10, 3, {bytesOf(fast3)}, "geoScope=vtx;interpretation=vector"), 2.0f},
      {"colour", arrayProp("v", 10, 3, {bytesOf(fast3)}, "geoScope=vtx;interpretation=rgb"), 2.0f},
      {"colour with alpha", arrayProp("v", 10, 4, {bytesOf(fast4)}, "geoScope=vtx;interpretation=rgba"), 2.0f},
      {"point", arrayProp("v", 10, 3, {bytesOf(fast3)}, "geoScope=vtx;interpretation=point"), 1.0f},
      {"no interpretation", arrayProp("v", 10, 3, {bytesOf(fast3)}, "geoScope=vtx"), 1.0f},
      {"doubles", arrayProp("v", 11, 3, {bytesOf(fastDouble)}, "geoScope=vtx;interpretation=vector"), 1.0f},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    PropSpec vel = arrayProp(".velocities", 10, 3, {bytesOf(slow)}, "interpretation=vector");
    PropSpec arb = compoundProp(".arbGeomParams", {c.v});
    Opened o(archiveWith({polyMeshObject("quad", {kQuad}, {4}, {0, 1, 2, 3}, {vel, arb})}));
    ASSERT_FALSE(o.error);
    // The name is set after the archive was opened but before the first voxel is requested. The
    // attribute is looked up when the voxel is built, so this is early enough.
    o.file.velocityAttrName = "v";
    o.file.setCurrentFrame(0);
    MeshVoxel *v = o.file.getVoxel(0, nullptr);
    ASSERT_NE(v, nullptr);
    const MeshChannel *ch = v->getChannel(7);
    ASSERT_NE(ch, nullptr);
    ASSERT_EQ(ch->numElements, 4u);
    EXPECT_FLOAT_EQ(ch->as<float>()[0], c.expected);
    EXPECT_EQ(ch->as<float>()[1], 0.0f);
    // Index 3 is the x of the second point. In the row with alpha it also shows that the fourth
    // component was taken out: had it been kept, the value 1 would stand here instead of 2.
    EXPECT_EQ(ch->as<float>()[3], c.expected);
    o.file.releaseVoxel(v, nullptr);
  }
}

TEST(AlembicMeshFile, ObjectIdUserAttributesAndVelocityMultiplier) {
  const std::vector<float> vel = {24, 0, 0, 24, 0, 0, 24, 0, 0, 24, 0, 0};
  const std::vector<uint16_t> half = {0x3c00}; // 1.0
  // The entries mix attributes that belong in the text with some that must be left out: a name
  // without a known kind, the kind Vector, a Scalar name without its underscore, and a half-float
  // scalar. The object id has two values, of which the first counts.
  PropSpec arb = compoundProp(
      ".arbGeomParams",
      {arrayProp("zunoObjectID", 6, 1, {bytesOf(std::vector<int32_t>{42, 7})}),
       scalarProp("zunoUserScalar_w", 10, 1, {bytesOf(std::vector<float>{0.5f})}),
       arrayProp("zunoUserColor_c", 10, 3, {bytesOf(std::vector<float>{1, 0, 0.25f})}, "interpretation=rgb"),
       stringArrayProp("zunoUserString_s", {{"abc"}}),
       arrayProp("zunoUser_x", 10, 1, {bytesOf(std::vector<float>{1})}),
       arrayProp("zunoUserVector_v", 10, 1, {bytesOf(std::vector<float>{1})}),
       arrayProp("zunoUserScalarx", 10, 1, {bytesOf(std::vector<float>{1})}),
       arrayProp("zunoUserScalar_h", 9, 1, {bytesOf(half)}),
       scalarProp("zunoUserScalar_big", 7, 1, {bytesOf(std::vector<uint64_t>{uint64_t(1) << 63})})});
  PropSpec velocities = arrayProp(".velocities", 10, 3, {bytesOf(vel)}, "interpretation=vector");
  Opened o(archiveWith({polyMeshObject("with", {kQuad}, {4}, {0, 1, 2, 3}, {arb, velocities}),
                        polyMeshObject("without", {kQuad}, {4}, {0, 1, 2, 3})}));
  ASSERT_FALSE(o.error);
  o.file.velocityMultiplier = 2.0f;
  o.file.setCurrentFrame(0);
  MeshVoxel *with = o.file.getVoxel(0, nullptr), *without = o.file.getVoxel(1, nullptr);
  ASSERT_NE(with, nullptr);
  ASSERT_NE(without, nullptr);
  ASSERT_NE(with->getChannel(9), nullptr);
  EXPECT_EQ(with->getChannel(9)->as<int32_t>()[0], 42);
  ASSERT_NE(without->getChannel(9), nullptr);
  // Without an id attribute the object falls back to its own index. Here that is 2, as it is the
  // second object.
  EXPECT_EQ(without->getChannel(9)->as<int32_t>()[0], o.file.voxels[1]->objectIndex);
  EXPECT_EQ(o.file.voxels[1]->objectIndex, 2); // objects count from 1
  ASSERT_NE(with->getChannel(13), nullptr);
  // The text keeps the order of the properties and joins each as name=value;, with the components
  // of a colour separated by commas. An object that has no such attribute gets no channel at all,
  // not an empty text.
  EXPECT_STREQ(static_cast<const char *>(with->getChannel(13)->data), "w=0.5;c=1,0,0.25;s=abc;big=9.22337e+18;");
  EXPECT_EQ(without->getChannel(13), nullptr);
  const MeshChannel *v = with->getChannel(7);
  ASSERT_NE(v, nullptr);
  EXPECT_FLOAT_EQ(v->as<float>()[0], 2.0f); // 24 units/s over 1/24 s, times 2
  o.file.releaseVoxel(with, nullptr);
  o.file.releaseVoxel(without, nullptr);
}

TEST(AlembicMeshFile, AParticleThatIsNoPlaceIsDropped) {
  const float inf = std::numeric_limits<float>::infinity();
  // The second of three particles lies at infinity. The velocity of the third differs from that of
  // the others, so the checks below can tell a channel that was closed up after the removal from
  // one that was merely cut short.
  Opened o(archiveWith({pointsObject("p", {0, 0, 0, inf, 0, 0, 1, 1, 1}, {1, 2, 3}, {24, 0, 0, 24, 0, 0, 48, 0, 0})}));
  ASSERT_FALSE(o.error);
  o.file.boundsFlags = 1; // the box from the points, not the stored bounds
  float box[6];
  o.file.getVoxelBBox(box, 0);
  for (float b : box)
    EXPECT_TRUE(std::isfinite(b));
  o.file.setCurrentFrame(0);
  MeshVoxel *v = o.file.getVoxel(0, nullptr);
  ASSERT_NE(v, nullptr);
  const MeshChannel *pos = v->getChannel(kChParticles), *radii = v->getChannel(31), *vel = v->getChannel(32),
                    *ids = v->getChannel(55);
  ASSERT_NE(pos, nullptr);
  ASSERT_NE(radii, nullptr);
  ASSERT_NE(vel, nullptr);
  ASSERT_NE(ids, nullptr);
  EXPECT_EQ(pos->numElements, 2u);
  EXPECT_EQ(radii->numElements, 2u);
  EXPECT_EQ(vel->numElements, 2u);
  EXPECT_EQ(ids->numElements, 2u);
  EXPECT_EQ(pos->as<float>()[3], 1.0f);
  // This is now the third particle's velocity: 48 units/s over 1/24 s is 2. If the velocities had
  // not moved up together with the positions, the dropped particle's value of 1 would be here. The
  // id 3 in the next line shows the same for the ids.
  EXPECT_FLOAT_EQ(vel->as<float>()[3], 2.0f);
  EXPECT_EQ(ids->as<uint32_t>()[1], 3u);
  for (int i = 0; i < v->numChannels; ++i) {
    if (v->channels[i].channelId >= 1000 && v->channels[i].channelId < 2000) { // the velocities as a map channel
      EXPECT_EQ(v->channels[i].numElements, 2u);
    }
  }
  o.file.releaseVoxel(v, nullptr);
}

TEST(AlembicMeshFile, AStrandThroughAPointThatIsNoPlaceIsDropped) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Three strands of two points; the second passes through NaN; the last
  // point belongs to no strand.
  const std::vector<float> p = {0, 0, 0, 0, 1, 0, 1, 0, 0, nan, 1, 0, 2, 0, 0, 2, 1, 0, 3, 3, 3};
  // Widths grow from strand to strand, 2, 4 and 6, with 8 on the loose point, so each radius shows
  // which point it belongs to.
  Opened o(archiveWith({curvesObject("hair", {2, 2, 2}, {2, 2, 4, 4, 6, 6, 8}, p)}));
  ASSERT_FALSE(o.error);
  o.file.boundsFlags = 1; // the box from the points, not the stored bounds
  float box[6];
  o.file.getVoxelBBox(box, 0);
  for (float b : box)
    EXPECT_TRUE(std::isfinite(b));
  o.file.setCurrentFrame(0);
  MeshVoxel *v = o.file.getVoxel(0, nullptr);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->getNumHairStrands(), 2u);
  const MeshChannel *pos = v->getChannel(kChHairVertices), *radii = v->getChannel(16), *ids = v->getChannel(21);
  ASSERT_NE(pos, nullptr);
  ASSERT_NE(radii, nullptr);
  ASSERT_NE(ids, nullptr);
  // Points 2 and 3 leave with their strand and 0, 1, 4, 5 and 6 remain, the loose last point among
  // them. The checks below follow from that: the third point left has x = 2 and a radius of 6 / 2
  // = 3, and the fifth has x = 3.
  EXPECT_EQ(pos->numElements, 5u);
  EXPECT_EQ(radii->numElements, 5u);
  EXPECT_EQ(ids->numElements, 2u);
  EXPECT_EQ(pos->as<float>()[6], 2.0f); // the third strand follows the first
  EXPECT_EQ(pos->as<float>()[12], 3.0f);
  EXPECT_EQ(radii->as<float>()[2], 3.0f);
  o.file.releaseVoxel(v, nullptr);
}

TEST(AlembicMeshFile, ParticleVelocitiesAreFiltered) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  Opened o(archiveWith({pointsObject("p", {0, 0, 0, 1, 1, 1}, {1, 2}, {nan, 0, 0, 24, 0, 0})}));
  ASSERT_FALSE(o.error);
  o.file.setCurrentFrame(0);
  MeshVoxel *v = o.file.getVoxel(0, nullptr);
  ASSERT_NE(v, nullptr);
  const MeshChannel *vel = v->getChannel(32);
  ASSERT_NE(vel, nullptr);
  // A velocity that is not a number becomes zero and the particle stays, in contrast to a bad
  // position, which removes the particle.
  EXPECT_EQ(vel->as<float>()[0], 0.0f);
  EXPECT_FLOAT_EQ(vel->as<float>()[3], 1.0f); // 24 units/s over 1/24 s
  o.file.releaseVoxel(v, nullptr);
}

// Zero and NaN are values like others and must appear in the text: testing a value for truth, or
// for being finite, would lose one of them. zunoUser_x is again left out for its name.
TEST(AlembicMeshFile, UserAttributesKeepZeroAndNaN) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  PropSpec arb = compoundProp(".arbGeomParams",
                              {arrayProp("zunoUserScalar_zero", 10, 1, {bytesOf(std::vector<float>{0.0f})}),
                               arrayProp("zunoUserScalar_bad", 10, 1, {bytesOf(std::vector<float>{nan})}),
                               arrayProp("zunoUserScalar_w", 10, 1, {bytesOf(std::vector<float>{0.5f})}),
                               arrayProp("zunoUser_x", 10, 1, {bytesOf(std::vector<float>{1.0f})})});
  Opened o(archiveWith({polyMeshObject("quad", {kQuad}, {4}, {0, 1, 2, 3}, {arb})}));
  ASSERT_FALSE(o.error);
  o.file.setCurrentFrame(0);
  MeshVoxel *v = o.file.getVoxel(0, nullptr);
  ASSERT_NE(v, nullptr);
  const MeshChannel *text = v->getChannel(13);
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(static_cast<const char *>(text->data), "zero=0;bad=nan;w=0.5;");
  o.file.releaseVoxel(v, nullptr);
  // Six significant digits are printed, so 100000 still fits in plain form and one million changes
  // to the exponent form.
  EXPECT_EQ(formatFloat(100000.0f), "100000");
  EXPECT_EQ(formatFloat(1e6f), "1e+06");
}

TEST(AlembicMeshFile, PreviewOfMeshesAndHairHasOneAttributesChannel) {
  Opened o(archiveWith({polyMeshObject("quad", {kQuad}, {4}, {0, 1, 2, 3}), curvesObject("hair")}));
  ASSERT_FALSE(o.error);
  ASSERT_EQ(o.file.getNumVoxels(), 3);
  // The preview follows the voxels of the two objects, so its index equals their number.
  EXPECT_EQ(o.file.getVoxelFlags(2), uint32_t(kVoxelPreview));
  o.file.setCurrentFrame(0);
  MeshVoxel *preview = o.file.getVoxel(2, nullptr);
  ASSERT_NE(preview, nullptr);
  // The mesh and the hair both feed the preview, and a channel added once per kind would show as a
  // count of 2. A lookup with getChannel alone would not notice that.
  EXPECT_EQ(channelCount(preview, kChObjectUserAttributes), 1);
  EXPECT_EQ(preview->getNumFaces(), 2u);
  EXPECT_NE(preview->getChannel(kChHairStrands), nullptr);
  o.file.releaseVoxel(preview, nullptr);
}

TEST(AlembicMeshFile, BoxesFromStoredBoundsOrFromTheMovedPoints) {
  // Every point moves 24 units/s along x: one unit over a step of 1/24 s.
  const std::vector<float> velocities = {24, 0, 0, 24, 0, 0, 24, 0, 0, 24, 0, 0};
  PropSpec vel = arrayProp(".velocities", 10, 3, {bytesOf(velocities)}, "interpretation=vector");
  Opened o(archiveWith({polyMeshObject("quad", {kQuad}, {4}, {0, 1, 2, 3}, {vel})}));
  ASSERT_FALSE(o.error);
  const float step = 1.0f / 24;
  // Without boundsFlags the stored box is returned as it is, and neither the points nor their
  // velocities widen it.
  const AlembicBox stored = o.file.voxels[0]->getBBox(0.0, step);
  EXPECT_EQ(stored, (AlembicBox{-1, -1, -1, 1, 1, 1}));

  // The points, and where their velocities take them: half a step after
  // the sample they have moved half a unit, and one more over the step.
  o.file.boundsFlags = 1;
  const AlembicBox exact = o.file.voxels[0]->getBBox(step / 2, step);
  // A box holds the three minima and then the three maxima. The points span 0 to 1 in x, 0.5 to
  // 1.5 at the requested time and 1.5 to 2.5 a step later, so the box runs from 0.5 to 2.5.
  // Nothing moves in y, so that maximum stays 1.
  EXPECT_NEAR(exact[0], 0.5f, 1e-5f);
  EXPECT_NEAR(exact[3], 2.5f, 1e-5f);
  EXPECT_EQ(exact[4], 1.0f);
}

// Between samples the points of a sample move along its velocities to the
// time asked for: in the voxel and in the preview built from it.
TEST(AlembicMeshFile, PointsMovedAlongVelocitiesInVoxelAndPreview) {
  const std::vector<float> velocities = {24, 0, 0, 24, 0, 0, 24, 0, 0, 24, 0, 0};
  PropSpec vel = arrayProp(".velocities", 10, 3, {bytesOf(velocities)}, "interpretation=vector");
  Opened o(archiveWith({polyMeshObject("quad", {kQuad}, {4}, {0, 1, 2, 3}, {vel})}));
  ASSERT_FALSE(o.error);
  o.file.setCurrentFrame(0.5f); // half a step after the sample: half a unit along x
  // Returns infinity when the voxel or its position channel is missing. The comparison below then
  // fails by itself instead of reading through a null pointer.
  const auto minX = [](const MeshVoxel *v) {
    const MeshChannel *c = v ? v->getChannel(0) : nullptr;
    float m = std::numeric_limits<float>::infinity();
    for (uint32_t i = 0; c && i < c->numElements; ++i)
      m = std::min(m, static_cast<const float *>(c->data)[3 * i]);
    return m;
  };
  MeshVoxel *mesh = o.file.getVoxel(0, nullptr);
  EXPECT_NEAR(minX(mesh), 0.5f, 1e-5f);
  o.file.releaseVoxel(mesh, nullptr);
  MeshVoxel *preview = o.file.getVoxel(o.file.getNumVoxels() - 1, nullptr);
  // The preview must show the same 0.5 as the mesh. Points left at the sample would give 0, and
  // points moved a second time would give 1.
  EXPECT_NEAR(minX(preview), 0.5f, 1e-5f);
  o.file.releaseVoxel(preview, nullptr);
}

TEST(AlembicMeshFile, ConcurrentBoxesAndVoxels) {
  std::vector<ObjectSpec> objects;
  for (int i = 0; i < 8; ++i)
    objects.push_back(polyMeshObject("q" + std::to_string(i), {kQuad}, {4}, {0, 1, 2, 3}));
  Opened o(archiveWith(std::move(objects)));
  ASSERT_FALSE(o.error);
  // The frame is set once before the threads start and is not changed while they run, so all of
  // them ask for the same voxels.
  o.file.setCurrentFrame(0);
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int round = 0; round < 50; ++round)
        for (int i = 0; i < 8; ++i) {
          float box[6];
          // The offset by the thread number makes each thread ask for boxes in a different order,
          // so boxes and voxels of the same object are requested from several threads at once.
          o.file.getVoxelBBox(box, (i + t) % 8);
          if (box[0] != -1.0f || box[4] != 1.0f) // the stored bounds
            ++failures;
          MeshVoxel *v = o.file.getVoxel(i, nullptr);
          if (!v || v->getNumFaces() != 2)
            ++failures;
          o.file.releaseVoxel(v, nullptr);
        }
    });
  for (auto &t : threads)
    t.join();
  EXPECT_EQ(failures.load(), 0);
}

TEST(AlembicMeshFile, ObjectPathsAndErrors) {
  // Backslashes turn into slashes, a missing leading slash is added, and doubled and trailing
  // slashes disappear. The root alone becomes the empty string.
  EXPECT_EQ(normaliseObjectPath("group1\\pCube1"), "/group1/pCube1");
  EXPECT_EQ(normaliseObjectPath("group1//pCube1/"), "/group1/pCube1");
  EXPECT_EQ(normaliseObjectPath("/"), "");
  AlembicMeshFile file;
  ErrorCode err = file.initFiles({"/nonexistent/x.abc"}, nullptr);
  ASSERT_TRUE(err);
  // Only a part of the text is compared, since the reader may append its own reason after this
  // message, as it does in the next case.
  EXPECT_NE(std::string(err.getText().c_str()).find("File \"/nonexistent/x.abc\" is empty!"), std::string::npos);
  EXPECT_EQ(err.getCode(0), -2);

  // An archive of the HDF5 layout is refused with the reader's reason under
  // the usual error.
  AlembicMeshFile layout;
  // The eight bytes that open an HDF5 file. The rest of the 64 bytes is zero, so the layout has to
  // be recognised from the signature alone.
  const std::string signature("\x89HDF\r\n\x1a\n", 8);
  std::vector<uint8_t> hdf5(signature.begin(), signature.end());
  hdf5.resize(64);
  EXPECT_EQ(std::string(layout.initMemory(hdf5, "layout.abc").getText().c_str()),
            "[AlembicMeshFile::init()] -2: File \"layout.abc\" is empty! | "
            "[ZnAbc::IArchive] -2: \"layout.abc\": HDF5-based Alembic archives are not supported; re-export as Ogawa");

  AlembicMeshFile picked;
  ErrorCode missing = picked.initMemory(writeArchive(archiveWith({polyMeshObject("quad", {kQuad}, {4}, {0, 1, 2, 3})})),
                                        "t.abc");
  EXPECT_FALSE(missing);
}

TEST(AlembicMeshFile, HairStrandsWidthsAndCounts) {
  Opened o(archiveWith({curvesObject("hair", {3}, {2.0f, 2.0f, 4.0f})}));
  ASSERT_FALSE(o.error);
  o.file.setCurrentFrame(0);
  MeshVoxel *v = o.file.getVoxel(0, nullptr);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->getNumHairStrands(), 1u);
  const MeshChannel *radii = v->getChannel(16);
  ASSERT_NE(radii, nullptr);
  EXPECT_EQ(radii->as<float>()[0], 1.0f); // widths are diameters
  EXPECT_EQ(radii->as<float>()[2], 2.0f);
  o.file.releaseVoxel(v, nullptr);

  // Counts that are negative or add up past the points give no voxel.
  for (std::vector<int32_t> counts : {std::vector<int32_t>{-1, 3}, std::vector<int32_t>{2, 2}}) {
    Opened bad(archiveWith({curvesObject("hair", counts)}));
    ASSERT_FALSE(bad.error);
    bad.file.setCurrentFrame(0);
    EXPECT_EQ(bad.file.getVoxel(0, nullptr), nullptr);
  }
}

// A hair UV set goes to the map channel the file's UV set table gives its
// name, as a mesh's does: numbered by its place in its own object, the
// second hair's "b" would land in channel 1000, which the table names "a".
TEST(AlembicMeshFile, HairUvSetsTakeTheirNumberFromTheFilesTable) {
  // Every UV of one object has the same u, so the first value of a channel shows which hair it
  // came from. The three pairs match the three points of the default strand.
  auto withUvSet = [](const std::string &object, const std::string &set, float u) {
    ObjectSpec o = curvesObject(object);
    const std::vector<float> uv = {u, 0, u, 0.5f, u, 1};
    // props[0] is the .geom compound, the only property that curvesObject adds. The parameters
    // have to go inside it to be found.
    o.props[0].children.push_back(compoundProp(
        ".arbGeomParams", {arrayProp(set, 10, 2, {bytesOf(uv)}, "geoScope=vtx;interpretation=vector")}));
    return o;
  };
  Opened o(archiveWith({withUvSet("hairA", "a", 0.25f), withUvSet("hairB", "b", 0.75f)}));
  ASSERT_FALSE(o.error);
  EXPECT_EQ(o.file.getSetIndex(0, "a"), 0);
  ASSERT_EQ(o.file.getSetIndex(0, "b"), 1);
  o.file.setCurrentFrame(0);
  for (int i = 0; i < 2; ++i) {
    MeshVoxel *v = o.file.getVoxel(i, nullptr);
    ASSERT_NE(v, nullptr) << i;
    const MeshChannel *own = v->getChannel(uint16_t(kChMapVertexBase + i));
    ASSERT_NE(own, nullptr) << i;
    EXPECT_EQ(own->numElements, 3u);
    EXPECT_EQ(own->as<float>()[0], i == 0 ? 0.25f : 0.75f);
    // The other hair's channel must be absent: a UV set fills only the channel that the table
    // gives its name.
    EXPECT_EQ(v->getChannel(uint16_t(kChMapVertexBase + (1 - i))), nullptr) << i;
    o.file.releaseVoxel(v, nullptr);
  }
}

// Indexed string parameters give each triangle its face's index as the file
// stores it, also one past the values.
TEST(AlembicMeshFile, StringParameterIndicesAreStoredAsRead) {
  auto indexed = [](const std::string &name, std::vector<std::string> values, uint32_t index) {
    return compoundProp(name,
                        {stringArrayProp(".vals", {std::move(values)}, "geoScope=uni"),
                         arrayProp(".indices", 5, 1, {bytesOf(std::vector<uint32_t>{index})})},
                        "isGeomParam=true;podName=string;podExtent=1");
  };
  // Each parameter has two strings and one index for the single face. Index 1 is valid, while 9
  // lies past the values and is still passed on, so whoever uses the channel has to check the
  // range.
  PropSpec arb = compoundProp(".arbGeomParams", {indexed("shop_materialpath", {"/m/a", "/m/b"}, 1),
                                                 indexed("label", {"x", "y"}, 9)});
  Opened o(archiveWith({polyMeshObject("quad", {kQuad}, {4}, {0, 1, 2, 3}, {arb})}));
  ASSERT_FALSE(o.error) << o.error.getText().c_str();
  o.file.setCurrentFrame(0);
  MeshVoxel *v = o.file.getVoxel(0, nullptr);
  ASSERT_NE(v, nullptr);
  // The material path index appears twice, in channel 53 and in channel 4000, the first of the
  // channels for string parameters. The label follows in 4001.
  struct Row {
    uint16_t id;
    int32_t index;
  } rows[] = {{53, 1}, {4000, 1}, {4001, 9}};
  for (const Row &r : rows) {
    const MeshChannel *c = v->getChannel(r.id);
    ASSERT_NE(c, nullptr) << r.id;
    // The quad becomes two triangles, and both carry the index of the one face they come from.
    ASSERT_EQ(c->numElements, 2u) << r.id;
    EXPECT_EQ(c->as<int32_t>()[0], r.index) << r.id;
    EXPECT_EQ(c->as<int32_t>()[1], r.index) << r.id;
  }
  o.file.releaseVoxel(v, nullptr);

  // A strand's material path index the same way.
  ObjectSpec hair = curvesObject("hair");
  hair.props[0].children.push_back(
      compoundProp(".arbGeomParams", {indexed("shop_materialpath", {"/m/a", "/m/b"}, 5)}));
  Opened h(archiveWith({hair}));
  ASSERT_FALSE(h.error) << h.error.getText().c_str();
  h.file.setCurrentFrame(0);
  v = h.file.getVoxel(0, nullptr);
  ASSERT_NE(v, nullptr);
  const MeshChannel *paths = v->getChannel(53);
  ASSERT_NE(paths, nullptr);
  ASSERT_EQ(paths->numElements, 1u);
  // One strand has one entry. Index 5 lies past the two paths and is kept, as with the mesh.
  EXPECT_EQ(paths->as<int32_t>()[0], 5);
  h.file.releaseVoxel(v, nullptr);
}

// Material ids of face sets from the digits that end their names.
TEST(AlembicMeshFile, FaceSetMaterialIds) {
  using Names = std::vector<std::string>;
  // The base passed below is 5. In the first row lambert has no digits and gives 5 + 0 = 5, phong3
  // gives 3 - 1 = 2, the tagged name keeps 7, and mtl01 gives 1 - 1 = 0. With set0 added, phong3
  // and mtl01 keep 3 and 1.
  const struct {
    Names names;
    std::string full, shortName;
    std::vector<int32_t> ids;
  } cases[] = {
      // no digits: base + position; counting from 1 unless a "Max_MaterialID_" tag or the
      // digits start right after the object's name
      {{"lambert", "phong3", "Max_MaterialID_7", "mtl01"}, "", "", {5, 2, 7, 0}},
      // a set carrying 0 keeps every number as it is
      {{"lambert", "phong3", "Max_MaterialID_7", "mtl01", "set0"}, "", "", {5, 3, 7, 1, 0}},
      {{"box2"}, "", "box", {2}},
      {{"/root/box4", "box4"}, "/root/box", "box", {4, 4}},
      // a leading zero counts from 1 even right after the name
      {{"box07"}, "", "box", {6}},
      // digits of the object's name are not the set's
      {{"box12"}, "", "box12", {5}},
  };
  for (const auto &c : cases)
    EXPECT_EQ(faceSetMaterialIds(c.names, c.full, c.shortName, 5), c.ids) << c.names.front();
}

// Which pairs of transform samples interpolate operation by operation.
TEST(AlembicMeshFile, TransformSamplesBlendByComponents) {
  using Op = std::pair<int, int>; // type, hint
  // Only types and hints are filled in and the values of the operations are left alone, so the
  // answer depends on the layout of the two samples and not on what they contain.
  auto sample = [](std::vector<Op> ops) {
    ZnAbc::XformSample s;
    for (const Op &op : ops)
      s.addOp(ZnAbc::XformOp(static_cast<ZnAbc::XformOperationType>(op.first), uint8_t(op.second)));
    return s;
  };
  enum { S = 0, T = 1, R = 2, M = 3, RX = 4, RY = 5, RZ = 6, Unknown = 7 }; // 7: the first value past the known types
  // The rows that blend share one shape in both samples, with all hints 0: a translation, then a
  // rotation (whole or split by axis) and a scale, or a translation followed by a matrix.
  // Differing lengths or types, another order, a non-zero hint or an unknown type turn it off,
  // even when both samples agree.
  const struct {
    std::vector<Op> a, b;
    bool blends;
  } cases[] = {
      {{{T, 0}, {R, 0}, {S, 0}}, {{T, 0}, {R, 0}, {S, 0}}, true},
      {{{T, 0}, {RX, 0}, {RY, 0}, {RZ, 0}, {S, 0}}, {{T, 0}, {RX, 0}, {RY, 0}, {RZ, 0}, {S, 0}}, true},
      {{{T, 0}, {M, 0}}, {{T, 0}, {M, 0}}, true},
      {{{T, 0}, {R, 0}}, {{T, 0}}, false},
      {{{T, 0}, {R, 0}}, {{T, 0}, {S, 0}}, false},
      {{{S, 0}, {T, 0}}, {{S, 0}, {T, 0}}, false},
      {{{S, 0}, {R, 0}}, {{S, 0}, {R, 0}}, false},
      {{{T, 1}, {R, 0}}, {{T, 1}, {R, 0}}, false},
      {{{T, 4}}, {{T, 4}}, false},
      {{{R, 0}, {M, 0}}, {{R, 0}, {M, 0}}, false},
      {{{M, 0}, {T, 0}}, {{M, 0}, {T, 0}}, false},
      {{{T, 0}, {Unknown, 0}}, {{T, 0}, {Unknown, 0}}, false},
  };
  int row = 0;
  for (const auto &c : cases)
    EXPECT_EQ(AlembicVoxel::canBlendTransformsByComponents(sample(c.a), sample(c.b)), c.blends) << "row " << row++;
}

// A strand or particle that its transform takes past the float range has
// no place in the preview either: it is dropped there, the others stay.
TEST(AlembicMeshFile, PreviewDropsHairAndParticlesTransformedToNoPlace) {
  // The parent scales x by 1e30. The first point of the first strand lands at 1e10 * 1e30 = 1e40,
  // past the largest float of about 3.4e38. All other points have x = 0 and are not affected. The
  // second particle overflows in the same way.
  const std::vector<float> strands = {1e10f, 0, 0, 0, 0, 0, 0, 1, 0, 0, 2, 0, 0, 3, 0, 0, 4, 0};
  ObjectSpec big = xformObject("big", {0x00}, {{1e30, 1, 1}}, 0,
                               {curvesObject("hair", {2, 2, 2}, {}, strands),
                                pointsObject("p", {0, 1, 0, 1e10f, 0, 0, 0, 2, 0}, {1, 2, 3}, {})});
  Opened o(archiveWith({big}));
  ASSERT_FALSE(o.error) << o.error.getText().c_str();
  const int last = o.file.getNumVoxels() - 1;
  ASSERT_EQ(o.file.getVoxelFlags(last) & kVoxelPreview, uint32_t(kVoxelPreview));
  o.file.setCurrentFrame(0);
  MeshVoxel *preview = o.file.getVoxel(last, nullptr);
  ASSERT_NE(preview, nullptr);
  const MeshChannel *hv = preview->getChannel(kChHairVertices), *hs = preview->getChannel(kChHairStrands),
                    *pp = preview->getChannel(kChParticles), *pr = preview->getChannel(31);
  ASSERT_NE(hv, nullptr);
  ASSERT_NE(hs, nullptr);
  ASSERT_NE(pp, nullptr);
  ASSERT_NE(pr, nullptr);
  EXPECT_EQ(hs->numElements, 2u);
  ASSERT_EQ(hv->numElements, 4u);
  EXPECT_EQ(hv->as<float>()[1], 1.0f);
  // Index 10 is the y of the fourth vertex left, the end of the last strand. Since y runs 1, 2, 3,
  // 4 over the kept points, this and the check before it show that the two later strands moved up
  // in order.
  EXPECT_EQ(hv->as<float>()[10], 4.0f);
  ASSERT_EQ(pp->numElements, 2u);
  EXPECT_EQ(pr->numElements, 2u);
  EXPECT_EQ(pp->as<float>()[1], 1.0f);
  EXPECT_EQ(pp->as<float>()[4], 2.0f);
  for (uint32_t i = 0; i < 3 * hv->numElements; ++i)
    EXPECT_TRUE(std::isfinite(hv->as<float>()[i]));
  o.file.releaseVoxel(preview, nullptr);
}

TEST(AlembicMeshFile, UvSetsByTypePlaceAndIndexRange) {
  // Two triangles over four points; UV values per point (four of them).
  const std::vector<float> uv32 = {0, 0, 1, 0, 1, 1, 0, 1};
  const std::vector<double> uv64 = {0, 0, 1, 0, 1, 1, 0, 1};
  // There are four UV pairs, so 3 is the highest valid index and 7 points past them.
  const std::vector<uint32_t> inside = {0, 1, 2, 0, 2, 3}, past = {0, 1, 2, 0, 2, 7};
  auto indexed = [&](const std::string &name, const std::vector<uint32_t> &indices) {
    return compoundProp(name, {arrayProp(".vals", 10, 2, {bytesOf(uv32)}, "geoScope=fvr;interpretation=vector"),
                               arrayProp(".indices", 5, 1, {bytesOf(indices)})},
                        "geoScope=fvr;interpretation=vector;podName=float32_t;podExtent=2");
  };
  // inSchema selects where the set is written: directly in the geometry's compound, or among the
  // arbitrary parameters. The place matters for doubles, which are read among the parameters but
  // not beside the geometry.
  struct Case {
    const char *name;
    bool inSchema;
    PropSpec prop;
    int faceChannel; ///< -1: no UV set at all; 0: per vertex; 1: with face channel
  };
  const Case cases[] = {
      {"indexed, indices inside", false, indexed("uvA", inside), 1},
      // The value count equals the point count, yet the set is dropped.
      {"indexed, an index past the values", false, indexed("uvA", past), -1},
      {"float64 among the parameters", false, arrayProp("uvA", 11, 2, {bytesOf(uv64)}, "geoScope=vtx;interpretation=vector"), 0},
      {"float64 in the schema's compound", true, arrayProp("uvA", 11, 2, {bytesOf(uv64)}, "geoScope=vtx;interpretation=vector"), -1},
      {"float32 in the schema's compound", true, arrayProp("uvA", 10, 2, {bytesOf(uv32)}, "geoScope=vtx;interpretation=vector"), 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<PropSpec> extra;
    if (c.inSchema)
      extra.push_back(c.prop);
    else
      extra.push_back(compoundProp(".arbGeomParams", {c.prop}));
    Opened o(archiveWith({polyMeshObject("m", {kQuad}, {3, 3}, {0, 1, 2, 0, 2, 3}, extra)}));
    ASSERT_FALSE(o.error);
    o.file.setCurrentFrame(0);
    MeshVoxel *v = o.file.getVoxel(0, nullptr);
    ASSERT_NE(v, nullptr);
    const MeshChannel *values = v->getChannel(kChMapVertexBase);
    if (c.faceChannel < 0) {
      EXPECT_EQ(values, nullptr);
      EXPECT_EQ(channelCount(v, kChMapVertexBase + 1000), 0);
    } else {
      ASSERT_NE(values, nullptr);
      EXPECT_EQ(values->numElements, 4u);
      // An indexed set refers to a face channel of its own, 1000 above its values. A set with one
      // value per point uses the triangles of the mesh in channel 1 and adds no face channel, so
      // the expected count is 0 or 1.
      EXPECT_EQ(values->dependsOnChannelId, c.faceChannel ? kChMapVertexBase + 1000 : 1);
      EXPECT_EQ(channelCount(v, kChMapVertexBase + 1000), c.faceChannel);
    }
    o.file.releaseVoxel(v, nullptr);
  }
}

// A requested object path is looked up among the registered objects: the
// geometry objects and the transforms with children. Any other path (a
// childless transform, an object of another kind, a plain group) names
// nothing to convert.
TEST(AlembicMeshFile, ObjectPathsNameRegisteredObjectsOnly) {
  ObjectSpec camera;
  camera.name = "cam";
  camera.metadata = "schema=AbcGeom_Camera_v1;schemaObjTitle=AbcGeom_Camera_v1:.geom";
  ObjectSpec group; // no schema: not registered, even with geometry below it
  group.name = "plain";
  group.children.push_back(polyMeshObject("inner", {kQuad}, {4}, {0, 1, 2, 3}));
  ArchivePlan plan = archiveWith({xformObject("group1", {0x10}, {{5, 0, 0}}, 0,
                                              {polyMeshObject("pCube1", {kQuad}, {4}, {0, 1, 2, 3}),
                                               polyMeshObject("pCube2", {kQuad}, {4}, {0, 1, 2, 3})}),
                                  xformObject("empty", {0x10}, {{0, 0, 0}}), camera, group});
  // The directory object has to live until the last case has opened the file, so it belongs to the
  // whole test and not to the block that writes the archive.
  ZnTest::TempDir dir("znabc_paths");
  const std::string path = dir.file("paths.abc");
  {
    const Bytes bytes = writeArchive(plan);
    // The stream is a temporary and is closed at the end of this statement, so all bytes are on
    // disk before the first case reads the file.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
  }
  // firstName has two uses: the name of the first voxel when the path is found, and the path that
  // the error message quotes when it is not. The first row also shows that the request is
  // normalised before it is looked up.
  struct Case {
    const char *request;
    int voxels; ///< meshes converted; -1: not found
    const char *firstName;
  };
  const Case cases[] = {
      {"group1\\pCube1/", 1, "/group1/pCube1"},
      {"/group1", 2, "/group1/pCube1"},
      {"/empty", -1, "/empty"},
      {"/cam", -1, "/cam"},
      {"/plain", -1, "/plain"},
      {"/plain/inner", 1, "/plain/inner"},
      {"/nothing", -1, "/nothing"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.request);
    AlembicMeshFile file;
    ErrorCode e = file.initFiles({path}, c.request);
    if (c.voxels < 0) {
      EXPECT_EQ(std::string(e.getText().c_str()), std::string("[AlembicMeshFile::init()] -1: Can't find Alembic object \"") +
                                                      c.firstName + "\" in file \"" + path + "\"!");
      // A path that is not found leaves no voxels at all, so there is no preview either.
      EXPECT_EQ(file.getNumVoxels(), 0);
      continue;
    }
    ASSERT_FALSE(e) << e.getText().c_str();
    EXPECT_EQ(file.getNumVoxels(), c.voxels + 1); // and the preview
    EXPECT_EQ(file.voxels[0]->getFullName(), c.firstName);
  }
}

// An instance of one of its own ancestors would make the object tree endless:
// the archive is refused as it is opened, with or without a requested path.
TEST(AlembicMeshFile, AnObjectThatContainsItselfIsRefused) {
  ObjectSpec loop;
  loop.name = "loop";
  loop.metadata = "isInstance=1";
  // The source names the group that holds this object, so following the instance would lead back
  // to itself at every level.
  loop.props.push_back(scalarProp(".instanceSource", 12, 1, {stringBytes({"/group1"})}));
  ObjectSpec group = xformObject("group1", {0x10}, {{0, 0, 0}}, 0,
                                 {polyMeshObject("quad", {kQuad}, {4}, {0, 1, 2, 3}), loop});
  Opened o(archiveWith({group}));
  // The quad beside the loop is sound, yet nothing of the archive is converted: the refusal covers
  // the file as a whole.
  EXPECT_EQ(std::string(o.error.getText().c_str()), "[AlembicMeshFile::init()] -2: File \"test.abc\" is empty!");
  EXPECT_EQ(o.file.getNumVoxels(), 0);
}

// A "visible" property without samples gives no value: the archive reader's
// default (0) would hide the object, so the parent decides, as for an object
// without the property.
TEST(AlembicMeshFile, AVisibilityWithoutSamplesLeavesItToTheParent) {
  // Both parent values are needed. A result of 0 under a hidden parent would also come from
  // wrongly using the reader's default, so only the visible parent tells the two apart; the hidden
  // one shows that the parent is really asked.
  for (int parentValue : {1, 0}) {
    SCOPED_TRACE(parentValue);
    ObjectSpec quad = polyMeshObject("quad", {kQuad}, {4}, {0, 1, 2, 3});
    quad.props.push_back(scalarProp("visible", 2, 1, {}));
    ObjectSpec parent = xformObject("parent", {0x10}, {{0, 0, 0}}, 0, {quad});
    parent.props.push_back(scalarProp("visible", 2, 1, {Bytes{uint8_t(parentValue)}}));
    Opened o(archiveWith({parent}));
    ASSERT_FALSE(o.error) << o.error.getText().c_str();
    // The object is dereferenced in the next statement, so a null pointer has to end the test
    // here.
    ASSERT_NE(o.file.voxels[0]->getAlembicObject(), nullptr);
    EXPECT_EQ(AlembicMeshFile::isObjectVisible(*o.file.voxels[0]->getAlembicObject(), ZnAbc::ISampleSelector(0.0)),
              parentValue);
  }
}
