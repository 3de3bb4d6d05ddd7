// The archives written by the reference library (see the fixtures README):
// object trees, schema titles, sample counts and times, geometry values,
// parameters, face sets, creases and transforms. Expected values come from
// the files' known content and a separate decoding of their bytes.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "znutils/alembic/archive/Alembic.h"
#include "znutils/alembic/archive/detail/SampleDigest.h"

namespace {

using namespace ZnAbc;

// Opens archives from the fixture directory through the public reader classes and compares what
// comes back with fixed numbers. A typical test steps down by child name from the top object,
// wraps the object it reaches in a schema class, asks that schema for a sample and spot-checks the
// arrays. The tests share no state, so they can run in any order. Fatal assertions on validity and
// size stand before many of the indexed reads, so that a short array is reported instead of being
// read past its end.
std::string fixture(const char *name) { return std::string(ZN_TEST_FIXTURES) + "/alembic/" + name; }

// Expands to two statements, the second declaring the archive in the caller's scope, so it cannot
// be the body of an unbraced if. ASSERT_TRUE returns from the enclosing function, which must
// therefore return void.
#define OPEN_FIXTURE(var, name)                                          \
  ASSERT_TRUE(std::filesystem::exists(fixture(name))) << fixture(name); \
  IArchive var(fixture(name))

// Appends in depth-first order, a parent before its children and children in index order, so an
// expected list also pins the child order. The output is not cleared first.
void walk(const IObject &o, std::vector<std::string> &out) {
  // An object without a schema entry leaves nothing after the space, which is why the top object
  // is expected as "/ ".
  out.push_back(o.getFullName() + " " + o.getMetaData().get("schema"));
  for (size_t i = 0; i < o.getNumChildren(); ++i) walk(o.getChild(i), out);
}

void expectMatrix(const M44d &m, const std::vector<double> &rowMajor, double tol = 1e-9) {
  // i / 4 is the row and i % 4 the column: element 13 is x[3][1], the y translation, since
  // translations lie in the last row. The list needs 16 values.
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(m.x[i / 4][i % 4], rowMajor[static_cast<size_t>(i)], tol) << "element " << i;
}

void expectV3(const V3f &v, float x, float y, float z) {
  EXPECT_FLOAT_EQ(v.x, x);
  EXPECT_FLOAT_EQ(v.y, y);
  EXPECT_FLOAT_EQ(v.z, z);
}

TEST(Fixtures, EveryArchiveOpensAndWalks) {
  const char *names[] = {"animatedCube.abc", "bool.abc",   "coloredMesh.abc",  "creases.abc",
                         "cube.abc",         "noTopLevelStoredBounds.abc", "points.abc", "rotatingCube.abc",
                         "sphereWithShadingGroups.abc", "varyingPoints.abc", "widthTest.abc"};
  // A fatal assertion leaves the whole test, so the archives after the first one that is missing
  // or invalid are not tried.
  for (const char *n : names) {
    ASSERT_TRUE(std::filesystem::exists(fixture(n))) << fixture(n);
    IArchive a(fixture(n));
    ASSERT_TRUE(a.valid()) << n;
    std::vector<std::string> tree;
    walk(a.getTop(), tree);
    // The top object counts too, so three entries mean at least two objects below it.
    EXPECT_GE(tree.size(), 3u) << n;
    EXPECT_EQ(tree[0], "/ ") << n;
  }
}

TEST(Fixtures, CubeTreeMeshAndTransforms) {
  OPEN_FIXTURE(a, "cube.abc");
  EXPECT_EQ(a.getArchiveVersion(), 10712);
  EXPECT_EQ(a.getNumTimeSamplings(), 1u);
  std::vector<std::string> tree;
  walk(a.getTop(), tree);
  EXPECT_EQ(tree, (std::vector<std::string>{"/ ", "/group1 AbcGeom_Xform_v3", "/group1/pCube1 AbcGeom_Xform_v3",
                                            "/group1/pCube1/pCubeShape1 AbcGeom_PolyMesh_v1"}));
  IObject top = a.getTop();
  // The top object is named "ABC" although its full name is "/", so a path cannot be built by
  // joining names from the top down.
  EXPECT_EQ(top.getName(), "ABC");
  IBox3dProperty bounds(top.getProperties(), ".childBnds");
  Box3d b = bounds.getValue();
  EXPECT_EQ(b.min.x, -2.0);
  EXPECT_EQ(b.max.z, 2.0);
  IStringProperty stats(top.getProperties(), "statistics");
  // The stored text ends in a space, and the comparison is exact.
  EXPECT_EQ(stats.getValue(), "PolyStaticNum 1 PolyStaticCVs 8 PolyStaticFaces 6 TransStaticNum 2 ");

  IObject group1(top, "group1");
  IXform g(group1);
  ASSERT_TRUE(g.valid());
  XformSample gs = g.getSchema().getValue();
  ASSERT_EQ(gs.getNumOps(), 2u);
  EXPECT_TRUE(gs[0].isTranslateOp());
  EXPECT_TRUE(gs[1].isScaleOp());
  // translate (2, 0, 0) then scale 2: p' = 2p + (2, 0, 0) in the row-vector convention.
  expectMatrix(gs.getMatrix(), {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 2, 0, 0, 1});
  // Moves the cube by -1 in x before the parent applies. Mesh x in [-1, 1] becomes [-2, 0], then
  // 2x + 2 gives [-2, 2], which agrees with the minimum of -2 in the archive's stored bounds.
  IXform c(IObject(group1, "pCube1"));
  expectMatrix(c.getSchema().getValue().getMatrix(), {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -1, 0, 0, 1});
  EXPECT_FALSE(c.getSchema().isConstantIdentity());
  EXPECT_TRUE(c.getSchema().getInheritsXforms());

  IPolyMesh mesh(IObject(IObject(group1, "pCube1"), "pCubeShape1"));
  ASSERT_TRUE(mesh.valid());
  EXPECT_EQ(mesh.getFullName(), "/group1/pCube1/pCubeShape1");
  IPolyMeshSchema::Sample s = mesh.getSchema().getValue();
  ASSERT_TRUE(s.valid());
  ASSERT_EQ(s.getPositions()->size(), 8u);
  expectV3((*s.getPositions())[0], -1, -1, 1);
  expectV3((*s.getPositions())[7], 1, -1, -1);
  ASSERT_EQ(s.getFaceCounts()->size(), 6u);
  for (size_t f = 0; f < 6; ++f) EXPECT_EQ((*s.getFaceCounts())[f], 4);
  ASSERT_EQ(s.getFaceIndices()->size(), 24u);
  // Copies the first two quads. The size assertion just above keeps this pointer range inside the
  // array.
  std::vector<int32_t> first(s.getFaceIndices()->get(), s.getFaceIndices()->get() + 8);
  EXPECT_EQ(first, (std::vector<int32_t>{2, 3, 1, 0, 4, 5, 3, 2}));
  EXPECT_EQ(s.topologyError(), "");
  EXPECT_EQ(s.getSelfBounds().max.y, 1.0);
  EXPECT_EQ(mesh.getSchema().getTopologyVariance(), kConstantTopology);

  const IN3fGeomParam &n = mesh.getSchema().getNormalsParam();
  ASSERT_TRUE(n.valid());
  // Without indices there is one stored normal for each face corner: 6 faces of 4 corners make the
  // 24 values expected below.
  EXPECT_FALSE(n.isIndexed());
  EXPECT_EQ(n.getScope(), kFacevaryingScope);
  IN3fGeomParam::Sample ns = n.getExpandedValue();
  ASSERT_EQ(ns.getVals()->size(), 24u);
  EXPECT_NEAR((*ns.getVals())[0].z, 1.0f, 1e-6);
  // An absent optional parameter is an invalid object to be tested with valid(), not an exception.
  EXPECT_FALSE(mesh.getSchema().getUVsParam().valid());
  // Only the presence of a hash is checked; its value is not compared with anything.
  Digest d;
  EXPECT_TRUE(mesh.getPropertiesHash(d));
}

TEST(Fixtures, SampleKeysAreTheDigestsOfTheirValues) {
  // The reader checks values lent in place against these keys.
  OPEN_FIXTURE(a, "animatedCube.abc");
  IPolyMesh mesh(IObject(a.getTop(), "pCube1"), "pCubeShape1");
  // The first and last samples, so a key belonging to another sample of the animation would show
  // up.
  for (index_t i : {0, 9}) {
    P3fArraySamplePtr p = mesh.getSchema().getPositionsProperty().getValue(ISampleSelector(i));
    ASSERT_TRUE(p);
    // size() counts vectors while the digest runs over raw bytes, hence the factor sizeof(V3f).
    const Digest d = detail::sampleDigest(reinterpret_cast<const uint8_t *>(p->get()), p->size() * sizeof(V3f));
    EXPECT_EQ(d, p->getKey()) << i;
  }
}

TEST(Fixtures, AnimatedCubeSamplesTimesAndLookups) {
  OPEN_FIXTURE(a, "animatedCube.abc");
  IObject cube(a.getTop(), "pCube1");
  IPolyMesh mesh(cube, "pCubeShape1");
  const IPolyMeshSchema &schema = mesh.getSchema();
  ASSERT_EQ(schema.getNumSamples(), 10u);
  EXPECT_EQ(schema.getTopologyVariance(), kHomogenousTopology);
  TimeSamplingPtr ts = schema.getTimeSampling();
  ASSERT_TRUE(ts->getTimeSamplingType().isUniform());
  // Sample i lies at (i + 1) / 24 s: the sequence starts at 1/24, not at zero. The lookup cases
  // below depend on this offset.
  EXPECT_DOUBLE_EQ(ts->getSampleTime(0), 1.0 / 24);
  EXPECT_DOUBLE_EQ(ts->getSampleTime(9), 10.0 / 24);
  EXPECT_EQ(a.getMaxNumSamplesForTimeSamplingIndex(1), 10);

  IPolyMeshSchema::Sample s0 = schema.getValue(ISampleSelector(0));
  IPolyMeshSchema::Sample s9 = schema.getValue(ISampleSelector(9));
  expectV3((*s0.getPositions())[3], 0.5f, 0.5f, 0.5f);
  // The same vertex as in sample 0, raised from y = 0.5 to 2; the bounds of the sample follow it.
  expectV3((*s9.getPositions())[3], 0.5f, 2.0f, 0.5f);
  EXPECT_EQ(s9.getSelfBounds().max.y, 2.0);
  // Index requests past the end clamp to the last sample.
  expectV3((*schema.getValue(ISampleSelector(40)).getPositions())[3], 0.5f, 2.0f, 0.5f);

  // Between samples 1 (2/24 s) and 2 (3/24 s).
  struct Case {
    // A time t falls at position 24t - 1 among the samples. 0.1 gives 1.4, so floor and near pick
    // 1 and ceil picks 2; 0.11 gives 1.64, so near picks 2. Times outside the range clamp to
    // sample 0 or 9. The last case lies 4e-6 s past sample 2 and ceil still answers 2, so a time
    // that close counts as the sample itself.
    double t;
    ISampleSelector::TimeIndexType mode;
    index_t expected;
  } cases[] = {{0.1, ISampleSelector::kFloorIndex, 1}, {0.1, ISampleSelector::kCeilIndex, 2},
               {0.1, ISampleSelector::kNearIndex, 1},  {0.11, ISampleSelector::kNearIndex, 2},
               {0.0, ISampleSelector::kCeilIndex, 0},  {5.0, ISampleSelector::kFloorIndex, 9},
               {3.0 / 24 + 4e-6, ISampleSelector::kCeilIndex, 2}};
  for (const Case &c : cases)
    EXPECT_EQ(ISampleSelector(c.t, c.mode).getIndex(ts, 10), c.expected) << c.t << " mode " << c.mode;

  IXform x(cube);
  ASSERT_EQ(x.getSchema().getNumSamples(), 10u);
  EXPECT_FALSE(x.getSchema().isConstant());
  // The transform is animated separately from the mesh points: it goes from the identity to a move
  // of 1 in x.
  expectMatrix(x.getSchema().getValue(ISampleSelector(9)).getMatrix(), {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 1});
  expectMatrix(x.getSchema().getValue(ISampleSelector(0)).getMatrix(), {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});

  // Reached as a plain object, with its schema title read from the metadata; the mesh class must
  // not accept its header.
  IObject camera(IObject(a.getTop(), "front"), "frontShape");
  EXPECT_EQ(camera.getMetaData().get("schema"), "AbcGeom_Camera_v1");
  EXPECT_FALSE(IPolyMesh::matches(camera.getHeader()));
}

TEST(Fixtures, RotatingCubeMatricesAtSeveralTimes) {
  OPEN_FIXTURE(a, "rotatingCube.abc");
  IXform x(a.getTop(), "pCube1");
  const IXformSchema &s = x.getSchema();
  ASSERT_EQ(s.getNumSamples(), 24u);
  ASSERT_EQ(s.getNumOps(), 5u);
  // Ops: translate, rotateZ, rotateY, rotateX, scale; rotateX turns 90 degrees a sample.
  XformSample x1 = s.getValue(ISampleSelector(2.0 / 24, ISampleSelector::kFloorIndex));
  EXPECT_TRUE(x1[3].isRotateXOp());
  EXPECT_NEAR(x1[3].getXRotation(), 90.0, 1e-9);
  // With row vectors, a quarter turn about x takes the y axis to z and the z axis to -y, which are
  // rows 1 and 2 here.
  expectMatrix(x1.getMatrix(), {1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1});
  // 23 samples of 90 degrees are 2070, or five turns and 270 degrees, so the signs are the reverse
  // of sample 1. Sample 12 is at 1080 degrees, three full turns, and gives the identity.
  expectMatrix(s.getValue(ISampleSelector(23)).getMatrix(), {1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1});
  expectMatrix(s.getValue(ISampleSelector(12)).getMatrix(), {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
  // 1.3 samples in: near picks sample 1, ceil sample 2 (180 degrees).
  double t = (1 + 1.3) / 24;
  EXPECT_NEAR(s.getValue(ISampleSelector(t)).getOp(3).getXRotation(), 90.0, 1e-9);
  EXPECT_NEAR(s.getValue(ISampleSelector(t, ISampleSelector::kCeilIndex)).getOp(3).getXRotation(), 180.0, 1e-9);
  IPolyMesh mesh(IObject(a.getTop(), "pCube1"), "pCubeShape1");
  // The mesh is stored once; the motion is entirely in the transform above it.
  EXPECT_EQ(mesh.getSchema().getNumSamples(), 1u);
}

TEST(Fixtures, SphereFaceSets) {
  OPEN_FIXTURE(a, "sphereWithShadingGroups.abc");
  EXPECT_EQ(a.getArchiveVersion(), 10504);
  IPolyMesh mesh(IObject(a.getTop(), "pSphere1"), "pSphereShape1");
  IPolyMeshSchema::Sample s = mesh.getSchema().getValue();
  EXPECT_EQ(s.getPositions()->size(), 382u);
  EXPECT_EQ(s.getFaceCounts()->size(), 400u);
  // 400 quads would need 1560 + 40 = 1600 indices, so the faces do not all have four corners, and
  // offsets into the indices must be summed from the face counts.
  EXPECT_EQ(s.getFaceIndices()->size(), 1560u);
  EXPECT_EQ(s.topologyError(), "");
  std::vector<std::string> names;
  mesh.getSchema().getFaceSetNames(names);
  // The order is not alphabetical, so this comparison fails if the names get sorted on the way.
  EXPECT_EQ(names, (std::vector<std::string>{"blinn2SG", "blinn1SG"}));
  IFaceSet fs = mesh.getSchema().getFaceSet("blinn2SG");
  ASSERT_TRUE(fs.valid());
  IFaceSetSchema::Sample f = fs.getSchema().getValue();
  ASSERT_EQ(f.getFaces()->size(), 200u);
  EXPECT_EQ((*f.getFaces())[8], 8);
  // Entries are face numbers, not flags: this set skips from face 8 to 19, and the other set
  // begins at 9, inside that gap.
  EXPECT_EQ((*f.getFaces())[9], 19);
  // The set carries no usable bounds, and the reader reports an empty box instead of computing one
  // from the faces.
  EXPECT_TRUE(isEmpty(f.getSelfBounds()));
  EXPECT_EQ(fs.getSchema().getFaceExclusivity(), kFaceSetExclusive);
  EXPECT_EQ((*mesh.getSchema().getFaceSet("blinn1SG").getSchema().getValue().getFaces())[0], 9);
  // The transform without any property has no samples and the identity matrix.
  IXform x(a.getTop(), "pSphere1");
  EXPECT_EQ(x.getSchema().getNumSamples(), 0u);
  EXPECT_TRUE(x.getSchema().isConstantIdentity());
}

TEST(Fixtures, CreasesAndIndexedUVs) {
  OPEN_FIXTURE(a, "creases.abc");
  ISubD subd(IObject(IObject(a.getTop(), "CUBE"), "C_cube_REN"), "C_cube_RENShape");
  ASSERT_TRUE(subd.valid());
  ISubDSchema::Sample s = subd.getSchema().getValue();
  EXPECT_EQ(s.getPositions()->size(), 8u);
  EXPECT_EQ(s.getFaceCounts()->size(), 6u);
  ASSERT_TRUE(s.getCreaseIndices());
  // The indices are one flat list cut up by the crease lengths. Lengths 2, 2, 2 make the edges (4,
  // 5), (3, 5) and (5, 7), with one sharpness for each.
  EXPECT_EQ(std::vector<int32_t>(s.getCreaseIndices()->get(), s.getCreaseIndices()->get() + 6),
            (std::vector<int32_t>{4, 5, 3, 5, 5, 7}));
  EXPECT_EQ(std::vector<int32_t>(s.getCreaseLengths()->get(), s.getCreaseLengths()->get() + 3),
            (std::vector<int32_t>{2, 2, 2}));
  ASSERT_EQ(s.getCreaseSharpnesses()->size(), 3u);
  EXPECT_FLOAT_EQ((*s.getCreaseSharpnesses())[0], 1.289999008178711f);
  // An array that is absent from the file is a null pointer, not an array of size zero.
  EXPECT_FALSE(s.getCornerIndices());
  EXPECT_EQ(s.getSubdivisionScheme(), "catmull-clark");  // absent: the default
  EXPECT_EQ(s.topologyError(), "");

  const IV2fGeomParam &uv = subd.getSchema().getUVsParam();
  ASSERT_TRUE(uv.valid());
  EXPECT_TRUE(uv.isIndexed());
  EXPECT_EQ(uv.getScope(), kFacevaryingScope);
  // The indexed form keeps the 14 distinct values and 24 corner indices apart; the expanded form
  // looks each index up, so its size is that of the indices.
  IV2fGeomParam::Sample indexed = uv.getIndexedValue();
  ASSERT_EQ(indexed.getVals()->size(), 14u);
  ASSERT_EQ(indexed.getIndices()->size(), 24u);
  EXPECT_EQ((*indexed.getIndices())[0], 2u);
  IV2fGeomParam::Sample expanded = uv.getExpandedValue();
  ASSERT_EQ(expanded.getVals()->size(), 24u);
  EXPECT_FLOAT_EQ((*expanded.getVals())[0].x, 0.375f);  // vals[2] = (0.375, 0.25)
  EXPECT_FLOAT_EQ((*expanded.getVals())[0].y, 0.25f);
}

TEST(Fixtures, ColoredSubDParameters) {
  OPEN_FIXTURE(a, "coloredMesh.abc");
  ISubD subd(IObject(a.getTop(), "pPlane1"), "pPlaneShape1");
  ISubDSchema::Sample s = subd.getSchema().getValue();
  EXPECT_EQ(s.getSubdivisionScheme(), "catmull-clark");
  EXPECT_EQ(s.getInterpolateBoundary(), 0);
  const ICompoundProperty &arb = subd.getSchema().getArbGeomParams();
  ASSERT_TRUE(arb.valid());
  const PropertyHeader *color = arb.getPropertyHeader("colorSet1");
  ASSERT_TRUE(color);
  // Matching must tell four-component colors from three-component ones, otherwise a caller probing
  // types in turn could pick the wrong class.
  EXPECT_TRUE(IC4fGeomParam::matches(*color));
  EXPECT_FALSE(IC3fGeomParam::matches(*color));
  IC4fGeomParam c(arb, "colorSet1");
  IC4fGeomParam::Sample cs = c.getExpandedValue();
  ASSERT_EQ(cs.getVals()->size(), 4u);
  // indices (2, 3, 1, 0) into red, black, green, blue
  EXPECT_EQ((*cs.getVals())[0].g, 1.0f);
  // The last index is 0 and selects red, while the first is 2 and selects green; unexpanded values
  // would fail both checks.
  EXPECT_EQ((*cs.getVals())[3].r, 1.0f);
  EXPECT_EQ((*cs.getVals())[3].a, 1.0f);
  IInt32GeomParam i(arb, "ABC_int");
  EXPECT_EQ(i.getScope(), kConstantScope);
  EXPECT_EQ((*i.getExpandedValue().getVals())[0], 10);
}

TEST(Fixtures, BoolParameters) {
  OPEN_FIXTURE(a, "bool.abc");
  IPolyMesh mesh(IObject(a.getTop(), "pPlane1"), "pPlaneShape1");
  IPolyMeshSchema::Sample s = mesh.getSchema().getValue();
  // The numbers fit a grid of 11 x 11 points and 10 x 10 faces; the 400 normals below are four for
  // each face.
  EXPECT_EQ(s.getPositions()->size(), 121u);
  EXPECT_EQ(s.getFaceCounts()->size(), 100u);
  const ICompoundProperty &arb = mesh.getSchema().getArbGeomParams();
  IBoolArrayProperty t(arb, "abc_testBoolTrue"), f(arb, "abc_testBoolFalse");
  EXPECT_TRUE((*t.getValue())[0]);
  EXPECT_FALSE((*f.getValue())[0]);
  // A compound that exists but holds nothing is valid with zero properties, unlike an absent one.
  EXPECT_TRUE(mesh.getSchema().getUserProperties().valid());
  EXPECT_EQ(mesh.getSchema().getUserProperties().getNumProperties(), 0u);
  IN3fGeomParam::Sample n = mesh.getSchema().getNormalsParam().getExpandedValue();
  EXPECT_EQ(n.getVals()->size(), 400u);
}

TEST(Fixtures, PointsWithEmptyFirstSample) {
  OPEN_FIXTURE(a, "points.abc");
  IPoints pts(IObject(a.getTop(), "particle1"), "particleShape1");
  const IPointsSchema &s = pts.getSchema();
  ASSERT_EQ(s.getNumSamples(), 10u);
  EXPECT_DOUBLE_EQ(s.getTimeSampling()->getSampleTime(0), 1.0 / 30);
  IPointsSchema::Sample first = s.getValue(ISampleSelector(0));
  // Sample 0 has no particles: the arrays are present with size 0, so callers may take the size
  // without a null check but must not read element 0.
  EXPECT_EQ(first.getPositions()->size(), 0u);
  EXPECT_EQ(first.getIds()->size(), 0u);
  EXPECT_TRUE(isEmpty(first.getSelfBounds()));
  IPointsSchema::Sample last = s.getValue(ISampleSelector(9));
  ASSERT_EQ(last.getPositions()->size(), 9u);
  EXPECT_FLOAT_EQ((*last.getPositions())[0].x, -0.8337393403053284f);
  // Nine particles, so element 8 is the last.
  EXPECT_EQ((*last.getIds())[8], 8u);
  ASSERT_TRUE(last.getVelocities());
  EXPECT_FLOAT_EQ((*last.getVelocities())[0].x, -3.087996006011963f);
}

TEST(Fixtures, VaryingPointsAcyclicSampling) {
  OPEN_FIXTURE(a, "varyingPoints.abc");
  ASSERT_EQ(a.getNumTimeSamplings(), 2u);
  EXPECT_TRUE(a.getTimeSampling(1)->getTimeSamplingType().isAcyclic());
  IPoints pts(IObject(a.getTop(), "points"), "object");
  // The argument is a double, so it selects by time. ISampleSelector(7) would select sample index
  // 7.
  IPointsSchema::Sample s = pts.getSchema().getValue(ISampleSelector(7.0));
  ASSERT_EQ(s.getPositions()->size(), 10u);
  expectV3((*s.getPositions())[9], 9, 9, 9);
  IFloatGeomParam test(pts.getSchema().getArbGeomParams(), "test");
  EXPECT_EQ(test.getScope(), kVaryingScope);
  EXPECT_EQ((*test.getExpandedValue().getVals())[4], 4.0f);
}

TEST(Fixtures, CurvesWidthsAndVisibility) {
  OPEN_FIXTURE(a, "widthTest.abc");
  IObject cubic(a.getTop(), "cubic");
  ICharProperty visible(cubic.getProperties(), "visible");
  // The char property keeps its sign: -1 must not come back as 255.
  EXPECT_EQ(visible.getValue(), -1);
  ICurves c(cubic, "curve");
  ICurvesSchema::Sample s = c.getSchema().getValue();
  EXPECT_EQ(s.getNumCurves(), 1u);
  EXPECT_EQ((*s.getCurvesNumVertices())[0], 4);
  EXPECT_EQ(s.getType(), kCubic);
  EXPECT_EQ(s.getWrap(), kNonPeriodic);
  EXPECT_EQ(s.getBasis(), kBsplineBasis);
  ASSERT_TRUE(s.getKnots());
  // Four vertices plus the order of a cubic, 4, make 8 knots.
  EXPECT_EQ(s.getKnots()->size(), 8u);
  EXPECT_EQ(s.topologyError(), "");
  IFloatGeomParam::Sample w = c.getSchema().getWidthsParam().getExpandedValue();
  // Vertex scope gives one width for each of the four curve vertices.
  ASSERT_EQ(w.getVals()->size(), 4u);
  EXPECT_FLOAT_EQ((*w.getVals())[1], 0.15f);
  EXPECT_EQ(c.getSchema().getWidthsParam().getScope(), kVertexScope);
  // Matrix op holding the identity.
  IXform x(cubic);
  ASSERT_EQ(x.getSchema().getNumOps(), 1u);
  EXPECT_TRUE(x.getSchema().getValue()[0].isMatrixOp());
  expectMatrix(x.getSchema().getValue().getMatrix(), {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});

  ICurves linear(IObject(a.getTop(), "linear"), "curve");
  EXPECT_EQ(linear.getSchema().getValue().getType(), kLinear);
  EXPECT_EQ(linear.getSchema().getValue().getBasis(), kNoBasis);
  IPoints pts(IObject(a.getTop(), "points"), "fromTheCurve");
  // Ids are stored labels, not positions: the first point has id 8.
  EXPECT_EQ((*pts.getSchema().getValue().getIds())[0], 8u);
  EXPECT_FLOAT_EQ((*pts.getSchema().getWidthsParam().getExpandedValue().getVals())[3], 0.05f);
}

TEST(Fixtures, MeshWithoutTopLevelBounds) {
  OPEN_FIXTURE(a, "noTopLevelStoredBounds.abc");
  // The lookup by name returns null for an absent property, so it can be probed without
  // constructing a typed property.
  EXPECT_EQ(a.getTop().getProperties().getPropertyHeader(".childBnds"), nullptr);
  IPolyMesh mesh(IObject(a.getTop(), "MansionTuscan"), "group1");
  IPolyMeshSchema::Sample s = mesh.getSchema().getValue();
  EXPECT_EQ(s.getPositions()->size(), 42u);
  EXPECT_EQ(s.getFaceCounts()->size(), 80u);
  // 80 faces with 240 indices average three corners a face.
  EXPECT_EQ(s.getFaceIndices()->size(), 240u);
  EXPECT_EQ(s.topologyError(), "");
}

}  // namespace
