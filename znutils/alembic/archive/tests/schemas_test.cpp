// Geometry schemas over archives from the test writer: transform op stacks
// and their matrices, geometry parameters (plain, indexed, range checks),
// subdivision extras, curves codes, points sample counts and topology
// checks. Matrices are worked out by hand in the row-vector convention.

#include <gtest/gtest.h>

#include <cmath>

#include "TestArchiveWriter.h"
#include "znutils/alembic/archive/Alembic.h"

namespace {

using namespace ZnAbc;
using namespace ZnAbcTest;

// The given objects become the direct children of the top object; the plan parameter lets a test
// bring its own time samplings.
IArchive archiveOf(std::vector<ObjectSpec> children, ArchivePlan plan = ArchivePlan()) {
  plan.top.children = std::move(children);
  return IArchive::fromMemory(writeArchive(plan), "schemas");
}

// Elements are numbered row by row, so a failure at element 12 means row 3, column 0, the x
// translation.
void expectMatrix(const M44d &m, const std::vector<double> &rowMajor) {
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(m.x[i / 4][i % 4], rowMajor[static_cast<size_t>(i)], 1e-12) << "element " << i;
}

// Multiplies the point as a row vector with an implied fourth component of 1, which is why the
// translation comes from row 3. The fourth column is ignored, so this suits affine matrices only.
V3d transform(const V3d &p, const M44d &m) {
  return {p.x * m.x[0][0] + p.y * m.x[1][0] + p.z * m.x[2][0] + m.x[3][0],
          p.x * m.x[0][1] + p.y * m.x[1][1] + p.z * m.x[2][1] + m.x[3][1],
          p.x * m.x[0][2] + p.y * m.x[1][2] + p.z * m.x[2][2] + m.x[3][2]};
}

// Builds an archive with one transform holding one sample of values and returns the matrix the
// reader makes of it. The ops take their channels from vals in order.
M44d localMatrix(std::vector<uint8_t> ops, std::vector<double> vals) {
  IArchive a = archiveOf({xformObject("x", std::move(ops), {std::move(vals)})});
  return IXform(a.getTop(), "x").getSchema().getValue().getMatrix();
}

// The high four bits of an op byte select the operation and the low four carry a hint, which is 0
// throughout this test. The first op in the list is the outermost, so the last one acts on the
// point first.
TEST(Xform, OpStacksCompose) {
  // translate (1,2,3), rotateZ 90, scale 2: the point is scaled, rotated, then translated.
  M44d m = localMatrix({0x10, 0x60, 0x00}, {1, 2, 3, 90, 2, 2, 2});
  // The seven values split into 3 for the translation, 1 for the angle and 3 for the scale. The
  // point (1, 0, 0) is scaled to (2, 0, 0), turned to (0, 2, 0) and moved to (1, 4, 3).
  expectMatrix(m, {0, 2, 0, 0, -2, 0, 0, 0, 0, 0, 2, 0, 1, 2, 3, 1});
  V3d p = transform({1, 0, 0}, m);
  EXPECT_NEAR(p.x, 1, 1e-12);
  EXPECT_NEAR(p.y, 4, 1e-12);
  EXPECT_NEAR(p.z, 3, 1e-12);
  // A rotation about an unnormalised axis equals the same rotateZ.
  expectMatrix(localMatrix({0x20}, {0, 0, 2, 90}), {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
  // A zero axis has no direction to normalise. The expected result at 90 degrees is a zero 3x3
  // block with finite entries, not the identity and not NaN.
  expectMatrix(localMatrix({0x20}, {0, 0, 0, 90}), {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1});
  // rotateX and rotateY by 90.
  expectMatrix(localMatrix({0x40}, {90}), {1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1});
  expectMatrix(localMatrix({0x50}, {90}), {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1});
  // A matrix op holds its 16 values row by row.
  std::vector<double> mv{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 7, 8, 9, 1};
  // The translation 7, 8, 9 sits in the last row, as the row-vector convention needs, so the
  // matrix read back equals the values as stored.
  expectMatrix(localMatrix({0x30}, mv), mv);
  // Missing values leave the remaining channels 0 (the scale collapses).
  expectMatrix(localMatrix({0x10, 0x00}, {5}), {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5, 0, 0, 1});
}

TEST(Xform, HintsInheritsAnimationAndArrayValues) {
  ArchivePlan plan;
  // Three samples one time unit apart starting at 0, so sample i lies at time i. The animated
  // transform refers to this sampling as index 1.
  plan.timeSamplings.push_back({3, 1.0, {0.0}});
  // Each sample has seven channels: three for the translation, three for the rotation axis and one
  // for the angle. The low bits of the two ops are the hints 3 and 5.
  ObjectSpec animated = xformObject("anim", {0x13, 0x25}, {{1, 0, 0, 0, 0, 1, 0}, {2, 0, 0, 0, 0, 1, 0}, {3, 0, 0, 0, 0, 1, 90}}, 1);
  // Relies on xformObject putting .inherits first in the .xform compound. The replacement keeps
  // three samples but switches inheritance off after the first.
  animated.props[0].children[0].samples = {Bytes{1}, Bytes{0}, Bytes{0}};  // .inherits
  // With no values given, xformObject writes no .vals, which leaves room for the array version
  // added below. The reader has to accept .vals in either form.
  ObjectSpec arrayVals = xformObject("arr", {0x10}, {});
  std::vector<Bytes> v{bytesOf(std::vector<double>{4, 5, 6})};
  PropSpec vals = arrayProp(".vals", 11, 1, v);
  arrayVals.props[0].children.push_back(vals);
  ObjectSpec identity;
  identity.name = "id";
  identity.metadata = "schema=AbcGeom_Xform_v3;schemaObjTitle=AbcGeom_Xform_v3:.xform";
  // .inherits exists but has no samples, and there are neither ops nor values. Such a transform
  // must report no samples and fall back to the identity with inheritance on.
  identity.props = {compoundProp(".xform", {scalarProp(".inherits", 0, 1, {})}, "schema=AbcGeom_Xform_v3")};
  IArchive a = archiveOf({animated, arrayVals, identity}, plan);
  ASSERT_TRUE(a.valid()) << a.getErrorText();

  IXform x(a.getTop(), "anim");
  const IXformSchema &s = x.getSchema();
  EXPECT_EQ(s.getNumSamples(), 3u);
  EXPECT_FALSE(s.isConstant());
  EXPECT_FALSE(s.isConstantIdentity());
  // The selector is a time here, not an index: 0.2 resolves to sample 0, and 2.0 below resolves to
  // sample 2.
  XformSample first = s.getValue(ISampleSelector(0.2));
  EXPECT_EQ(first[0].getHint(), 3);  // rotate pivot point
  EXPECT_EQ(first[1].getHint(), 0);  // 5 is no rotate hint
  EXPECT_TRUE(first.getInheritsXforms());
  XformSample last = s.getValue(ISampleSelector(2.0));
  EXPECT_FALSE(last.getInheritsXforms());
  // Inheritance can be asked for at one index without reading the whole transform sample.
  EXPECT_FALSE(s.getInheritsXforms(ISampleSelector(1)));
  EXPECT_DOUBLE_EQ(last[0].getTranslate().x, 3);
  EXPECT_DOUBLE_EQ(last[1].getAngle(), 90);
  EXPECT_EQ(last.getNumOpChannels(), 7u);

  XformSample arr = IXform(a.getTop(), "arr").getSchema().getValue();
  expectMatrix(arr.getMatrix(), {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 4, 5, 6, 1});

  IXform id(a.getTop(), "id");
  EXPECT_EQ(id.getSchema().getNumSamples(), 0u);
  EXPECT_TRUE(id.getSchema().isConstantIdentity());
  EXPECT_TRUE(id.getSchema().getInheritsXforms());
  expectMatrix(id.getSchema().getValue().getMatrix(), {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
}

// A unit square with four points and one face. The extra properties are appended to .geom after
// the standard ones.
ObjectSpec meshWith(std::vector<PropSpec> extra) {
  return polyMeshObject("mesh", {{0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}}, {4}, {0, 1, 2, 3}, std::move(extra));
}

// Writes a compound with a single .vals sample of three pairs, (0, 0), (1, 0) and (1, 1), and an
// .indices array that picks from them. Further index samples animate the indices while the values
// stay constant.
PropSpec indexedUv(std::vector<uint32_t> indices, std::vector<std::vector<uint32_t>> moreIndexSamples = {}) {
  std::string md = "geoScope=fvr;interpretation=vector;isGeomParam=true;podExtent=2;podName=float32_t";
  PropSpec vals = arrayProp(".vals", 10, 2, {bytesOf(std::vector<float>{0, 0, 1, 0, 1, 1})}, md);
  std::vector<Bytes> idx{bytesOf(indices)};
  for (const auto &m : moreIndexSamples) idx.push_back(bytesOf(m));
  return compoundProp("uv", {vals, arrayProp(".indices", 5, 1, idx)}, md);
}

TEST(GeomParams, IndexedPlainAndRangeChecked) {
  std::string nmd = "geoScope=vtx;interpretation=normal;isGeomParam=true;podExtent=3;podName=float32_t";
  PropSpec normals = arrayProp("N", 10, 3, {bytesOf(std::vector<float>(12, 0.5f))}, nmd);
  // Indices {2, 1, 0, 1} expand to (1, 1), (1, 0), (0, 0), (1, 0). The second index sample points
  // every corner at the first pair.
  IArchive a = archiveOf({meshWith({indexedUv({2, 1, 0, 1}, {{0, 0, 0, 0}}), normals})});
  IPolyMesh mesh(a.getTop(), "mesh");
  ASSERT_TRUE(mesh.valid());
  const IV2fGeomParam &uv = mesh.getSchema().getUVsParam();
  ASSERT_TRUE(uv.valid());
  EXPECT_TRUE(uv.isIndexed());
  EXPECT_EQ(uv.getNumSamples(), 2u);  // the larger of .vals and .indices
  EXPECT_FALSE(uv.isConstant());
  EXPECT_EQ(uv.getArrayExtent(), 1u);
  IV2fGeomParam::Sample e = uv.getExpandedValue();
  ASSERT_EQ(e.getVals()->size(), 4u);
  EXPECT_FLOAT_EQ((*e.getVals())[0].x, 1);  // vals[2] = (1, 1)
  EXPECT_FLOAT_EQ((*e.getVals())[0].y, 1);
  EXPECT_FLOAT_EQ((*e.getVals())[1].x, 1);  // vals[1] = (1, 0)
  EXPECT_FLOAT_EQ((*e.getVals())[1].y, 0);
  // Index 1 selects the all-zero index sample while .vals stays at its only one. At sample 0 the
  // same corner has x = 1, so a 0 here shows that the later indices were used.
  EXPECT_EQ((*uv.getExpandedValue(ISampleSelector(1)).getVals())[3].x, 0);

  const IN3fGeomParam &n = mesh.getSchema().getNormalsParam();
  EXPECT_FALSE(n.isIndexed());
  EXPECT_EQ(n.getScope(), kVertexScope);
  // A parameter without stored indices gets generated ones, 0 to 3 here, so a caller can treat
  // both forms alike.
  IN3fGeomParam::Sample ni = n.getIndexedValue();
  ASSERT_EQ(ni.getIndices()->size(), 4u);
  EXPECT_EQ((*ni.getIndices())[3], 3u);

  const PropertyHeader &h = uv.getHeader();
  EXPECT_TRUE(IV2fGeomParam::matches(h));
  // N2f has the same storage as V2f and fails only on the interpretation, which is why it passes
  // with kNoMatching.
  EXPECT_FALSE(ITypedGeomParam<N2fTPTraits>::matches(h));
  EXPECT_TRUE(ITypedGeomParam<N2fTPTraits>::matches(h, kNoMatching));
  // Doubles never match float data: dropping the interpretation check does not drop the check on
  // the stored type.
  EXPECT_FALSE(IV2dGeomParam::matches(h, kNoMatching));

  // Three values allow indices 0 to 2, so the 3 is just one past the end.
  IArchive bad = archiveOf({meshWith({indexedUv({0, 1, 3, 0})})});
  IPolyMesh badMesh(bad.getTop(), "mesh");
  EXPECT_THROW(badMesh.getSchema().getUVsParam().getExpandedValue(), Exception);
  // The parameter is opened again directly from the schema, because the one held by the mesh
  // throws. Here the failure gives an invalid sample and an error text.
  IV2fGeomParam quiet(badMesh.getSchema(), "uv", ErrorHandler::kQuietNoopPolicy);
  EXPECT_FALSE(quiet.getExpandedValue().valid());
  EXPECT_NE(quiet.getErrorText().find("past its 3 values"), std::string::npos);
}

// Takes a polygon mesh and rewrites the schema names on both the object and its .geom compound, so
// the two agree on what the object is. The geometry properties are the same for both schemas.
ObjectSpec subdObject(std::vector<PropSpec> extra, std::vector<int32_t> indices = {0, 1, 2, 3}) {
  ObjectSpec o = polyMeshObject("subd", {{0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}}, {4}, indices, std::move(extra));
  o.metadata = "schema=AbcGeom_SubD_v1;schemaBaseType=AbcGeom_GeomBase_v1;schemaObjTitle=AbcGeom_SubD_v1:.geom";
  o.props[0].metadata = "schema=AbcGeom_SubD_v1;schemaBaseType=AbcGeom_GeomBase_v1";
  return o;
}

TEST(SubD, CornersHolesSchemeAndChecks) {
  IArchive a = archiveOf({subdObject({
      arrayProp(".cornerIndices", 6, 1, {bytesOf(std::vector<int32_t>{0, 2})}),
      arrayProp(".cornerSharpnesses", 10, 1, {bytesOf(std::vector<float>{3.5f, 10})}),
      arrayProp(".holes", 6, 1, {bytesOf(std::vector<int32_t>{0})}),
      scalarProp(".scheme", 12, 1, {stringBytes({"loop"})}),
      scalarProp(".interpolateBoundary", 6, 1, {bytesOf(std::vector<int32_t>{1})}),
  })});
  ISubD s(a.getTop(), "subd");
  ASSERT_TRUE(s.valid());
  EXPECT_FALSE(IPolyMesh::matches(s.getHeader()));
  ISubDSchema::Sample v = s.getSchema().getValue();
  // Copies two elements through the raw pointer so that the vectors can be compared whole.
  EXPECT_EQ(std::vector<int32_t>(v.getCornerIndices()->get(), v.getCornerIndices()->get() + 2), (std::vector<int32_t>{0, 2}));
  EXPECT_FLOAT_EQ((*v.getCornerSharpnesses())[0], 3.5f);
  EXPECT_EQ((*v.getHoles())[0], 0);
  EXPECT_EQ(v.getSubdivisionScheme(), "loop");
  EXPECT_EQ(v.getInterpolateBoundary(), 1);
  // This property is not written, so the value is the default for an absent one.
  EXPECT_EQ(v.getFaceVaryingPropagateCorners(), 0);
  EXPECT_EQ(v.topologyError(), "");
  EXPECT_EQ(s.getSchema().getNumSamples(), 1u);

  // The mesh has four points, so corner 9 is out of range. The sample is still returned, and the
  // problem appears only when topologyError is asked.
  IArchive bad = archiveOf({subdObject({arrayProp(".cornerIndices", 6, 1, {bytesOf(std::vector<int32_t>{9})})})});
  EXPECT_NE(ISubD(bad.getTop(), "subd").getSchema().getValue().topologyError().find("corner index 9"), std::string::npos);
}

// Reading a mesh with broken topology does not throw; topologyError returns the first problem as
// text, or an empty string for a sound mesh. The counts {-1, 5} add up to 4, the number of
// indices, so only a check on the sign can find them.
TEST(Meshes, TopologyErrorsAreNamed) {
  struct Case {
    const char *what;
    std::vector<int32_t> counts, indices;
    const char *message;
  } cases[] = {{"sound quad", {4}, {0, 1, 2, 3}, ""},
               {"counts exceed indices", {3, 3}, {0, 1, 2, 3, 0}, "add up to 6"},
               {"negative count", {-1, 5}, {0, 1, 2, 3}, "negative vertex count"},
               {"index past the points", {4}, {0, 1, 2, 4}, "face index 4"},
               {"negative index", {4}, {0, -1, 2, 3}, "face index -1"}};
  for (const Case &c : cases) {
    IArchive a = archiveOf({polyMeshObject("m", {{0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}}, c.counts, c.indices)});
    std::string e = IPolyMesh(a.getTop(), "m").getSchema().getValue().topologyError();
    // An empty expected message marks the sound case, where the result must be empty too, since
    // searching for an empty string would succeed on any text.
    if (*c.message) EXPECT_NE(e.find(c.message), std::string::npos) << c.what << ": " << e;
    else EXPECT_EQ(e, "") << c.what;
  }
}

// The 15 floats are five points, so a sound set of counts has to add up to 5. The first basis byte
// is the curve type and the second the wrap.
ObjectSpec curvesObject(std::vector<uint8_t> basis, std::vector<int32_t> counts) {
  ObjectSpec o;
  o.name = "curves";
  o.metadata = "schema=AbcGeom_Curve_v2;schemaBaseType=AbcGeom_GeomBase_v1;schemaObjTitle=AbcGeom_Curve_v2:.geom";
  o.props = {compoundProp(".geom",
                          {selfBounds(0, 0, 0, 1, 1, 1),
                           arrayProp("P", 10, 3, {bytesOf(std::vector<float>(15, 0.0f))}, "interpretation=point"),
                           arrayProp("nVertices", 6, 1, {bytesOf(counts)}),
                           scalarProp("curveBasisAndType", 1, 4, {basis}),
                           arrayProp(".orders", 1, 1, {Bytes{4, 2}})},
                          "schema=AbcGeom_Curve_v2")};
  return o;
}

TEST(Curves, CodesAndCounts) {
  IArchive a = archiveOf({curvesObject({1, 1, 3, 3}, {3, 2})});
  ICurves c(a.getTop(), "curves");
  ICurvesSchema::Sample s = c.getSchema().getValue();
  EXPECT_EQ(s.getType(), kLinear);
  EXPECT_EQ(s.getWrap(), kPeriodic);
  EXPECT_EQ(s.getBasis(), kCatmullromBasis);
  EXPECT_EQ(s.getNumCurves(), 2u);
  EXPECT_EQ((*s.getOrders())[0], 4);
  EXPECT_EQ(s.topologyError(), "");
  // No property here has more than one sample, so nothing about the curves can change.
  EXPECT_EQ(c.getSchema().getTopologyVariance(), kConstantTopology);

  // A type code of 9 is outside the known ones and makes getValue itself throw, before any
  // topology check.
  IArchive bad = archiveOf({curvesObject({9, 0, 0, 0}, {3, 3})});
  ICurves b(bad.getTop(), "curves");
  EXPECT_THROW(b.getSchema().getValue(), Exception);
  // The codes are valid this time, so the sample is returned and the complaint is about counts of
  // 6 against five points.
  IArchive mismatch = archiveOf({curvesObject({0, 0, 0, 0}, {3, 3})});
  EXPECT_NE(ICurves(mismatch.getTop(), "curves").getSchema().getValue().topologyError().find("add up to 6"),
            std::string::npos);
}

// Positions have one sample and ids have three, with 1, 2 and 3 entries. Taking the count from the
// positions alone would hide the later ids.
TEST(Points, SampleCountIsTheLargerOfPositionsAndIds) {
  ObjectSpec o;
  o.name = "pts";
  o.metadata = "schema=AbcGeom_Points_v1;schemaObjTitle=AbcGeom_Points_v1:.geom";
  std::vector<Bytes> ids{bytesOf(std::vector<uint64_t>{1}), bytesOf(std::vector<uint64_t>{1, 2}),
                         bytesOf(std::vector<uint64_t>{1, 2, 3})};
  o.props = {compoundProp(".geom",
                          {selfBounds(0, 0, 0, 1, 1, 1), arrayProp("P", 10, 3, {bytesOf(std::vector<float>{1, 2, 3})}),
                           arrayProp(".pointIds", 7, 1, ids)},
                          "schema=AbcGeom_Points_v1")};
  IArchive a = archiveOf({o});
  IPoints p(a.getTop(), "pts");
  ASSERT_TRUE(p.valid());
  EXPECT_EQ(p.getSchema().getNumSamples(), 3u);
  EXPECT_FALSE(p.getSchema().isConstant());
  IPointsSchema::Sample s = p.getSchema().getValue(ISampleSelector(2));
  EXPECT_EQ(s.getPositions()->size(), 1u);  // P clamps to its only sample
  EXPECT_EQ(s.getIds()->size(), 3u);
  // An optional parameter that is absent is left invalid and does not make the schema fail.
  EXPECT_FALSE(p.getSchema().getWidthsParam().valid());
}

// Strict matching wants the schema name together with its .geom or .xform suffix, found either in
// schemaObjTitle or in schema itself. Title matching accepts the bare schema name.
TEST(Schemas, MatchingRules) {
  MetaData strict = MetaData::parse("schema=AbcGeom_PolyMesh_v1;schemaObjTitle=AbcGeom_PolyMesh_v1:.geom");
  MetaData titleOnly = MetaData::parse("schema=AbcGeom_PolyMesh_v1");
  EXPECT_TRUE(IPolyMesh::matches(strict));
  EXPECT_FALSE(IPolyMesh::matches(titleOnly));
  EXPECT_TRUE(IPolyMesh::matches(titleOnly, kSchemaTitleMatching));
  EXPECT_TRUE(IPolyMesh::matches(MetaData::parse("schema=AbcGeom_PolyMesh_v1:.geom")));
  EXPECT_FALSE(ISubD::matches(strict));
  EXPECT_TRUE(IXform::matches(MetaData::parse("schemaObjTitle=AbcGeom_Xform_v3:.xform")));
  // Opening an object as the wrong schema fails per the policy.
  IArchive a = archiveOf({meshWith({})});
  EXPECT_THROW(ISubD(a.getTop(), "mesh"), Exception);
  ISubD quiet(a.getTop(), "mesh", ErrorHandler::kQuietNoopPolicy);
  EXPECT_FALSE(quiet.valid());
  // A mesh without .selfBnds is invalid.
  ObjectSpec noBounds = meshWith({});
  // Relies on polyMeshObject putting .selfBnds first among the .geom children; a different order
  // there would remove another property.
  noBounds.props[0].children.erase(noBounds.props[0].children.begin());
  IArchive nb = archiveOf({noBounds});
  EXPECT_THROW(IPolyMesh(nb.getTop(), "mesh"), Exception);
}

}  // namespace
