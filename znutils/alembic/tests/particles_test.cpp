// Alembic points as particle voxels: the angular velocity of an orientation
// and spin pair, the channels a particle voxel carries, and particles
// moved along their velocities away from their only sample.

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TestArchiveWriter.h"
#include "znutils/alembic/AlembicHair.h"
#include "znutils/alembic/AlembicMeshFile.h"
#include "znutils/meshfile/MeshVoxel.h"

using namespace ZnUtils;
using namespace ZnAbcTest;

namespace {

// This is both the spacing of the two samples and the last argument of the createVoxel calls
// below, so the expected rates and offsets are worked out from it.
constexpr double kStep = 1.0 / 24;

// Time sampling 1: two samples, 1/24 s apart.
ArchivePlan archiveOf(ObjectSpec object) {
  ArchivePlan plan;
  // Properties refer to this sampling by index 1. Those with a single sample use index 0 instead.
  TimeSamplingSpec ts;
  ts.maxSamples = 2;
  ts.timePerCycle = kStep;
  ts.times = {0.0};
  plan.timeSamplings.push_back(ts);
  plan.top.name = "ABC";
  plan.top.children.push_back(std::move(object));
  return plan;
}

// Each entry of positions is one sample, a flat list of x, y, z. There must be at least one,
// because the particle count comes from the first: 6 floats make 2 particles with ids 1 and 2. The
// ids are written once, so later samples need the same count. A ts of 1 goes with two samples, 0
// with one.
ObjectSpec points(std::vector<std::vector<float>> positions, std::vector<PropSpec> geom, uint32_t ts) {
  std::vector<Bytes> p;
  for (const auto &s : positions)
    p.push_back(bytesOf(s));
  const size_t n = positions[0].size() / 3;
  std::vector<uint64_t> ids(n);
  for (size_t i = 0; i < n; ++i)
    ids[i] = i + 1;
  // Bounds, positions and ids go in front of whatever the caller passed, so a test lists only its
  // extra properties.
  geom.insert(geom.begin(), {selfBounds(-1, -1, -1, 1, 1, 1),
                             arrayProp("P", 10, 3, std::move(p), "geoScope=vtx;interpretation=point", ts),
                             arrayProp(".pointIds", 7, 1, {bytesOf(ids)})});
  ObjectSpec o;
  o.name = "particles";
  o.metadata = "schema=AbcGeom_Points_v1;schemaBaseType=AbcGeom_GeomBase_v1;schemaObjTitle=AbcGeom_Points_v1:.geom";
  o.props.push_back(compoundProp(".geom", std::move(geom), "schema=AbcGeom_Points_v1;schemaBaseType=AbcGeom_GeomBase_v1"));
  return o;
}

// Quaternions of two particles, stored imaginary part first ("orient").
PropSpec orientParam(const std::string &name) {
  // A quaternion holds the sine and cosine of half the angle. For 90 degrees both are those of 45
  // degrees, sqrt(0.5).
  const float h = float(std::sqrt(0.5));
  const std::vector<float> start = {0, 0, 0, 1, 0, 0, 0, 1};
  const std::vector<float> turned = {0, 0, h, h, h, 0, 0, h}; // 90 degrees about z, about x
  return arrayProp(name, 10, 4, {bytesOf(start), bytesOf(turned)}, "geoScope=var;interpretation=quat", 1);
}

PropSpec spinParam(const std::string &interpretation) {
  // Both samples hold the same distinct numbers, so a channel that merely copies them is easy to
  // tell from a computed angular velocity.
  const std::vector<float> spin = {1, 2, 3, 4, 5, 6, 7, 8};
  return arrayProp(".spin", 10, 4, {bytesOf(spin), bytesOf(spin)}, "geoScope=var;interpretation=" + interpretation, 1);
}

struct Opened {
  AlembicMeshFile file;
  ErrorCode error;
  Opened(const ArchivePlan &plan, int32_t readFlags) {
    // The flags are set before initMemory, so they already apply while the archive is being
    // opened.
    file.readFlags = readFlags;
    error = file.initMemory(writeArchive(plan), "particles.abc");
  }
};

} // namespace

TEST(AlembicParticles, SpinChannelHoldsTheAngularVelocityOfTheOrientation) {
  const std::vector<float> p0 = {0, 0, 0, 1, 0, 0}, p1 = {0, 1, 0, 1, 1, 0};
  // In radians per second: 1.5708 * 24 is about 37.7.
  const float rate = float(M_PI / 2 / kStep); // a quarter turn per sample step

  struct Case {
    const char *what;
    int32_t readFlags;
    std::string spinInterpretation;
    bool angular;
  };
  // 31 is 15 plus bit 16. Only the first case has both that bit and a quat spin; each of the
  // others drops one of the two conditions.
  for (const Case &c : {Case{"pair", 31, "quat", true}, Case{"no bit 16", 15, "quat", false},
                        Case{"spin of another interpretation", 31, "vector", false}}) {
    SCOPED_TRACE(c.what);
    PropSpec arb = compoundProp(".arbGeomParams", {orientParam("orient"), spinParam(c.spinInterpretation)});
    Opened o(archiveOf(points({p0, p1}, {arb}, 1)), c.readFlags);
    ASSERT_FALSE(o.error) << o.error.getText().c_str();
    // The index is checked for being negative before it is added to the channel base and cast to
    // an unsigned type.
    const int m = o.file.colorSetNumber(".spin");
    ASSERT_GE(m, 0);
    MeshVoxel *v = o.file.voxels[0]->createVoxel(0, 0.0, float(kStep));
    ASSERT_NE(v, nullptr);
    const MeshChannel *spin = v->getChannel(uint16_t(kChMapVertexBase + m));
    ASSERT_NE(spin, nullptr);
    EXPECT_EQ(spin->numElements, 2u);
    const float *s = spin->as<float>();
    if (c.angular) {
      // Particle 0 turns about z, particle 1 about x.
      EXPECT_EQ(spin->elementSize, 12u);
      // Three floats per particle, hence 12 bytes: the first turns about z, the second about x.
      const float expected[6] = {0, 0, rate, rate, 0, 0};
      for (int k = 0; k < 6; ++k)
        EXPECT_NEAR(s[k], expected[k], 1e-2f) << k;
    } else {
      // Read like any other parameter: the stored values.
      EXPECT_EQ(s[0], 1.0f);
      EXPECT_EQ(s[1], 2.0f);
    }
    delete v;
  }
}

TEST(AlembicParticles, ChannelsOfAParticleVoxel) {
  const std::vector<float> p = {0, 0, 0, 1, 0, 0};
  // One normal for two particles; the channel is expected to keep that single element.
  PropSpec arb = compoundProp(".arbGeomParams",
                              {arrayProp("N", 10, 3, {bytesOf(std::vector<float>{0, 0, 1})}, "geoScope=var;interpretation=normal")});
  Opened o(archiveOf(points({p}, {arb}, 0)), 15);
  ASSERT_FALSE(o.error);
  // Both settings are made before createVoxel, which builds the channels checked below.
  o.file.voxels[0]->objectInfoIndex = 3; // as a preview sets it
  static_cast<AlembicParticle &>(*o.file.voxels[0]).setReadNormals(1);
  MeshVoxel *v = o.file.voxels[0]->createVoxel(0, 0.0, float(kStep));
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->getChannel(52), nullptr);
  const MeshChannel *normals = v->getChannel(38);
  ASSERT_NE(normals, nullptr);
  // The ownership bit is masked out, so the check covers only the remaining flags.
  EXPECT_EQ(normals->flags & ~uint32_t(kChannelOwnsData), 1u);
  EXPECT_EQ(normals->numElements, 1u);
  delete v;
}

TEST(AlembicParticles, RadiiFromWidthsRadiusOrPscale) {
  // Schema widths are diameters; ".radius" and "pscale" are radii, read
  // only as plain float parameters.
  const std::vector<float> p = {0, 0, 0, 1, 0, 0};
  // A stored 2 gives radius 1 when read as a diameter and 2 when read as a radius. With no usable
  // property the radius is 1.
  const Bytes twos = bytesOf(std::vector<float>{2.0f, 2.0f});
  struct Case {
    const char *what;
    std::vector<PropSpec> geom;
    float radius;
  } cases[] = {
      {"schema widths", {arrayProp(".widths", 10, 1, {twos}, "geoScope=var")}, 1.0f},
      {".radius", {compoundProp(".arbGeomParams", {arrayProp(".radius", 10, 1, {twos}, "geoScope=var")})}, 2.0f},
      {"pscale", {compoundProp(".arbGeomParams", {arrayProp("pscale", 10, 1, {twos}, "geoScope=var")})}, 2.0f},
      {"a .radius with an interpretation is no float parameter",
       {compoundProp(".arbGeomParams", {arrayProp(".radius", 10, 1, {twos}, "geoScope=var;interpretation=point")})},
       1.0f},
      {"none", {}, 1.0f},
  };
  for (const Case &c : cases) {
    Opened o(archiveOf(points({p}, c.geom, 0)), 15);
    ASSERT_FALSE(o.error) << c.what;
    MeshVoxel *v = o.file.voxels[0]->createVoxel(0, 0.0, float(kStep));
    ASSERT_NE(v, nullptr) << c.what;
    const MeshChannel *radii = v->getChannel(31);
    ASSERT_NE(radii, nullptr) << c.what;
    // There is one radius per particle, even when the archive stores none.
    ASSERT_EQ(radii->numElements, 2u) << c.what;
    EXPECT_EQ(static_cast<const float *>(radii->data)[1], c.radius) << c.what;
    delete v;
  }
}

TEST(AlembicParticles, OneSampleCloudMovesAlongItsVelocities) {
  // Half a step is 1/48 s, so the first particle moves 24 / 48 = 0.5 along x and the second 48 /
  // 48 = 1 along y.
  const std::vector<float> p = {0, 0, 0, 1, 0, 0}, vel = {24, 0, 0, 0, 48, 0};
  Opened o(archiveOf(points({p}, {arrayProp(".velocities", 10, 3, {bytesOf(vel)}, "interpretation=vector")}, 0)), 15);
  ASSERT_FALSE(o.error);
  EXPECT_EQ(static_cast<AlembicParticle &>(*o.file.voxels[0]).interpolateSamples, 0);
  // Half a step after the only sample.
  MeshVoxel *v = o.file.voxels[0]->createVoxel(0, kStep / 2, float(kStep));
  ASSERT_NE(v, nullptr);
  // In the flat x, y, z data, index 0 is the x of the first particle and index 4 the y of the
  // second.
  const MeshChannel *pos = v->getChannel(kChParticles);
  ASSERT_NE(pos, nullptr);
  EXPECT_NEAR(pos->as<float>()[0], 0.5f, 1e-5f);
  EXPECT_NEAR(pos->as<float>()[4], 1.0f, 1e-5f);
  delete v;
}
