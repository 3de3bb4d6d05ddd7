// Voxels of the shared fixture archives: creases reach the subdivision,
// UV and face-set channels, velocities over one step, the file's sets data
// and the material ids of a shader mapper.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "znutils/alembic/AlembicMeshFile.h"
#include "znutils/meshfile/MeshVoxel.h"
#include "znutils/subdivision/SubdivideVoxel.h"

using namespace ZnUtils;

namespace {

// ZN_TEST_FIXTURES has to be defined by the build as the fixture folder, without a trailing slash.
std::string fixture(const char *name) { return std::string(ZN_TEST_FIXTURES) + "/alembic/" + name; }

// Opens a fixture with the settings in place before init and frame 0 selected after it. The result
// of init is kept in error because a constructor cannot use ASSERT macros; tests check it
// themselves.
struct Fixture {
  AlembicMeshFile file;
  ErrorCode error;
  explicit Fixture(const char *name, int level = 1) {
    MeshFileSettings s;
    s.subdivisionLevel = level;
    s.preserveMapBordersMode = 1;
    s.subdivideUVs = 1;
    file.setSettings(&s);
    error = file.init(fixture(name).c_str());
    file.setCurrentFrame(0);
  }
};

// Largest |x| + |y| + |z| of the voxel's vertices: 1.5 for the corners of
// the unit cube, less once they are smoothed away.
float cornerReach(const MeshVoxel &v) {
  const MeshChannel *p = v.getChannel(kChVertices);
  float reach = 0.0f;
  // Without a vertex channel the loop does not run and the reach stays 0.
  for (uint32_t i = 0; p && i < p->numElements; ++i) {
    const float *q = p->as<float>() + 3 * i;
    reach = std::max(reach, std::fabs(q[0]) + std::fabs(q[1]) + std::fabs(q[2]));
  }
  return reach;
}

// Collects count names of one set type. The caller passes the count, since there can be more
// material ids than names; an id whose name is null is listed as "(none)".
std::vector<std::string> setNames(MeshSetsData &sets, int type, int count) {
  std::vector<std::string> names;
  for (int j = 0; j < count; ++j) {
    const char *name = sets.getSetName(type, j);
    names.emplace_back(name ? name : "(none)");
  }
  return names;
}

/// Answers 100 + the name's place in `known`, -5 for other names.
struct ListMapper : SetResolver {
  std::vector<std::string> known, asked;
  SetResolution resolveSetName(const char *name) override {
    // Recorded before the search, so unknown and repeated names show up in asked too, in the order
    // of the calls.
    asked.emplace_back(name);
    for (size_t k = 0; k < known.size(); ++k)
      if (known[k] == name)
        return {CharString(name), int32_t(100 + k)};
    return {CharString(name), -5};
  }
};

} // namespace

TEST(AlembicFixtures, CreasesShapeTheSubdividedSurface) {
  // Level 0 leaves the mesh as stored, so the test can run the subdivision itself with and without
  // creases.
  Fixture f("creases.abc", 0);
  ASSERT_FALSE(f.error);
  MeshVoxel *v = f.file.getVoxel(0, nullptr);
  ASSERT_NE(v, nullptr);
  const MeshChannel *idx = v->getChannel(40), *sharp = v->getChannel(41);
  ASSERT_NE(idx, nullptr);
  ASSERT_NE(sharp, nullptr);
  // Creased edges are stored as pairs of vertex indices, so the count must be even.
  EXPECT_EQ(idx->numElements % 2, 0u);

  SubdivisionSettings settings;
  settings.level = 2;
  // Subdivides a deep copy of the voxel and returns its corner reach. v itself stays unchanged, so
  // both calls start from the same mesh.
  auto subdivided = [&](bool keepCreases) {
    MeshVoxel copy;
    for (int i = 0; i < v->numChannels; ++i) {
      MeshChannel *c = copy.addChannel();
      *c = v->channels[i];
      // The assignment above also copied v's data pointer and ownership flag. Both are cleared
      // before allocateData, so that the copy gets its own block and neither writes to nor frees
      // the one v holds.
      c->data = nullptr;
      c->flags &= ~uint32_t(kChannelOwnsData);
      if (!c->allocateData())
        return -1.0f;
      std::memcpy(c->data, v->channels[i].data, c->dataSize());
      // Zero sharpness turns the creases off while the channel and the edge list stay, so
      // sharpness is the one difference between the two runs.
      if (!keepCreases && c->channelId == 41)
        std::fill_n(c->as<float>(), c->numElements, 0.0f);
    }
    copy.sortChannels();
    EXPECT_FALSE(subdivideVoxel(copy, settings, nullptr));
    // Faces are triangles. A cube has 6 quads, two levels split each into 16, and each of those is
    // two triangles: 6 * 16 * 2 = 192.
    EXPECT_EQ(copy.getNumFaces(), 192u);
    return cornerReach(copy);
  };
  // Creases hold the corners further out than plain smoothing does; the margin of 0.01 keeps
  // rounding noise from passing the test.
  EXPECT_GT(subdivided(true), subdivided(false) + 0.01f);
  f.file.releaseVoxel(v, nullptr);

  // The same mesh subdivided by the file through its settings: one level gives 6 * 4 * 2 = 48
  // triangles.
  Fixture levels("creases.abc", 1);
  MeshVoxel *one = levels.file.getVoxel(0, nullptr);
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(one->getNumFaces(), 48u);
  levels.file.releaseVoxel(one, nullptr);
}

TEST(AlembicFixtures, UvAndFaceSetChannels) {
  Fixture colored("coloredMesh.abc", 0);
  ASSERT_FALSE(colored.error);
  MeshVoxel *v = colored.file.getVoxel(0, nullptr);
  ASSERT_NE(v, nullptr);
  const MeshChannel *uv = v->getChannel(kChMapVertexBase);
  ASSERT_NE(uv, nullptr);
  // The UV channel holds just the coordinates; dependsOnChannelId leads to the channel with three
  // UV indices per face.
  const MeshChannel *faces = v->getChannel(uv->dependsOnChannelId);
  ASSERT_NE(faces, nullptr);
  // The cast to unsigned lets one comparison catch negative indices as well: -1 becomes 4294967295
  // and fails.
  for (uint32_t i = 0; i < 3 * faces->numElements; ++i)
    EXPECT_LT(uint32_t(faces->as<int32_t>()[i]), uv->numElements);
  colored.file.releaseVoxel(v, nullptr);

  Fixture sphere("sphereWithShadingGroups.abc");
  ASSERT_FALSE(sphere.error);
  MeshVoxel *s = sphere.file.getVoxel(0, nullptr);
  ASSERT_NE(s, nullptr);
  const MeshChannel *info = s->getChannel(kChFaceInfo);
  ASSERT_NE(info, nullptr);
  uint32_t perId[2] = {0, 0};
  for (uint32_t t = 0; t < info->numElements; ++t) {
    // Face info has three 32-bit words per face, the last being the material id.
    const uint32_t id = info->as<uint32_t>()[3 * t + 2];
    // Must stop the test here, because id indexes the two-element perId next.
    ASSERT_LT(id, 2u);
    ++perId[id];
  }
  EXPECT_GT(perId[0], 0u);
  EXPECT_GT(perId[1], 0u);
  EXPECT_EQ(perId[0] + perId[1], 760u);
  sphere.file.releaseVoxel(s, nullptr);
}

TEST(AlembicFixtures, VelocitiesAreTheStepDisplacement) {
  Fixture cube("animatedCube.abc");
  ASSERT_FALSE(cube.error);
  MeshVoxel *a = cube.file.getVoxel(0, nullptr);
  ASSERT_NE(a, nullptr);
  const MeshChannel *vel = a->getChannel(kChVelocities), *p0 = a->getChannel(kChVertices);
  ASSERT_NE(vel, nullptr);
  ASSERT_NE(p0, nullptr);
  // Copied out because the voxel is released before the next frame is loaded, and the channel
  // pointers end with it.
  std::vector<float> start(p0->as<float>(), p0->as<float>() + 3 * p0->numElements);
  std::vector<float> v(vel->as<float>(), vel->as<float>() + 3 * vel->numElements);
  cube.file.releaseVoxel(a, nullptr);
  cube.file.setCurrentFrame(1);
  MeshVoxel *b = cube.file.getVoxel(0, nullptr);
  ASSERT_NE(b, nullptr);
  const MeshChannel *p1 = b->getChannel(kChVertices);
  // Both frames need the same vertex count, or the loop below would pair unrelated vertices or
  // read past p1.
  ASSERT_EQ(p1->numElements * 3, start.size());
  // Velocity is in units per frame step here: start position plus velocity must land on the
  // position at frame 1.
  for (size_t i = 0; i < start.size(); ++i)
    EXPECT_NEAR(start[i] + v[i], p1->as<float>()[i], 1e-5f);
  cube.file.releaseVoxel(b, nullptr);
}

TEST(AlembicFixtures, HoudiniLayoutFaceSetMasks) {
  AlembicMeshFile file;
  MeshFileSettings s;
  // Set by hand rather than through Fixture, which leaves alembicMode at its default. In this mode
  // the face sets arrive as colour sets named "set:" plus the face set name.
  s.alembicMode = 1;
  file.setSettings(&s);
  ASSERT_FALSE(file.init(fixture("sphereWithShadingGroups.abc").c_str()));
  file.setCurrentFrame(0);
  MeshVoxel *v = file.getVoxel(0, nullptr);
  ASSERT_NE(v, nullptr);
  uint32_t marked = 0;
  for (const char *name : {"set:blinn1SG", "set:blinn2SG"}) {
    const int n = file.colorSetNumber(name);
    ASSERT_GE(n, 0) << name;
    // The set number offsets both channel bases: map vertices at kChMapVertexBase + n, their face
    // indices at kChMapFaceBase + n.
    const MeshChannel *corners = v->getChannel(uint16_t(kChMapVertexBase + n));
    const MeshChannel *mask = v->getChannel(uint16_t(kChMapFaceBase + n));
    ASSERT_NE(corners, nullptr) << name;
    ASSERT_NE(mask, nullptr) << name;
    EXPECT_EQ(corners->numElements, 2u);
    // Sums the index of the first corner of each face, so a face adds to the total once per set
    // and not once per corner.
    for (uint32_t t = 0; t < mask->numElements; ++t)
      marked += uint32_t(mask->as<int32_t>()[3 * t]);
  }
  EXPECT_EQ(marked, 760u); // the two sets cover the sphere once
  file.releaseVoxel(v, nullptr);
}

TEST(AlembicFixtures, SetsDataNamesTheMaterialsAndSetsThePreviewCarries) {
  using Names = std::vector<std::string>;
  // The expected names depend on useFaceSets: 1 joins mesh and face set names directly, 2 puts a
  // slash between them, and 0 uses the mesh name alone, which leaves the sphere's second material
  // id without a name.
  struct Case {
    const char *file;
    int useFaceSets;
    Names uvSets, colorSets, materials;
  } cases[] = {
      {"sphereWithShadingGroups.abc", 1, {}, {}, {"pSphereShape1blinn2SG", "pSphereShape1blinn1SG"}},
      {"sphereWithShadingGroups.abc", 2, {}, {}, {"pSphereShape1/blinn2SG", "pSphereShape1/blinn1SG"}},
      {"sphereWithShadingGroups.abc", 0, {}, {}, {"pSphereShape1", "(none)"}},
      {"coloredMesh.abc", 1, {"uv"}, {"colorSet1", "r_ABC_int; "}, {"pPlaneShape1"}},
      // Hair before particles; two curves of one name keep their own ids.
      {"widthTest.abc", 1, {}, {"Cd", "r_ramp; "}, {"curve", "curve", "fromTheCurve"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.file) + " useFaceSets " + std::to_string(c.useFaceSets));
    AlembicMeshFile file;
    file.setUseFaceSets(c.useFaceSets);
    ASSERT_FALSE(file.init(fixture(c.file).c_str()));
    MeshSetsData *sets = file.getSetsData();
    ASSERT_NE(sets, nullptr);
    EXPECT_EQ(setNames(*sets, kSetUV, sets->getNumSets(kSetUV)), c.uvSets);
    EXPECT_EQ(setNames(*sets, kSetColor, sets->getNumSets(kSetColor)), c.colorSets);
    // Counts by materialIdCount and not by getNumSets, so that nameless ids appear as "(none)".
    EXPECT_EQ(setNames(*sets, kSetShader, file.materialIdCount), c.materials);

    file.setCurrentFrame(0);
    // The preview is the last voxel of the file.
    MeshVoxel *preview = file.getVoxel(file.getNumVoxels() - 1, nullptr);
    ASSERT_NE(preview, nullptr);
    const MeshChannel *stored = preview->getChannel(kChSetsData);
    ASSERT_NE(stored, nullptr);
    // Reads the sets back from the bytes in the preview's channel and expects the same names as
    // from the file, which checks the stored form as well.
    DefaultMeshSetsData carried;
    ASSERT_FALSE(carried.load(stored->data, stored->dataSize()));
    EXPECT_EQ(setNames(carried, kSetUV, carried.getNumSets(kSetUV)), c.uvSets);
    EXPECT_EQ(setNames(carried, kSetColor, carried.getNumSets(kSetColor)), c.colorSets);
    EXPECT_EQ(setNames(carried, kSetShader, file.materialIdCount), c.materials);
    file.releaseVoxel(preview, nullptr);
  }
}

TEST(AlembicFixtures, AShaderMapperGivesEachMaterialIdItsAnswer) {
  struct Case {
    const char *file;
    int useFaceSets;
    bool throughTheMeshFile; // set as a MeshFile's set resolver
    std::vector<std::string> known, asked;
    std::vector<int32_t> ids;
  } cases[] = {
      {"widthTest.abc", 1, false, {"fromTheCurve", "curve"}, {"curve", "curve", "fromTheCurve"}, {101, 101, 100}},
      {"sphereWithShadingGroups.abc", 2, true, {"pSphereShape1/blinn1SG"},
       {"pSphereShape1/blinn2SG", "pSphereShape1/blinn1SG"}, {-5, 100}},
      // Without face sets the second id of the sphere has no name: it is
      // not asked for and keeps no answer.
      {"sphereWithShadingGroups.abc", 0, false, {"pSphereShape1"}, {"pSphereShape1"}, {100, 0}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.file) + " useFaceSets " + std::to_string(c.useFaceSets));
    // Declared before file, so it is destroyed after the object that was given its address.
    ListMapper mapper;
    mapper.known = c.known;
    AlembicMeshFile file;
    file.setUseFaceSets(c.useFaceSets);
    // The same mapper can be attached in two ways, through the base class's resolver or through
    // setShaderMapper; both must be in place before init.
    if (c.throughTheMeshFile)
      static_cast<MeshFile &>(file).setSetResolver(&mapper);
    else
      file.setShaderMapper(&mapper);
    ASSERT_FALSE(file.init(fixture(c.file).c_str()));
    // Compared before any resolveSet call, so these questions were asked by init. They come once
    // per named id, in id order, and a repeated name is asked again: "curve" twice.
    EXPECT_EQ(mapper.asked, c.asked);
    for (size_t j = 0; j < c.ids.size(); ++j) {
      const SetResolution answer = file.resolveSet(int(j));
      // In the first case "curve" is at place 1 of known and gives 101, "fromTheCurve" at place 0
      // gives 100. An unknown name keeps the mapper's -5.
      EXPECT_EQ(answer.value, c.ids[j]) << "material " << j;
      // The mapper returned a name with its answer, but only the number is passed on.
      EXPECT_TRUE(answer.name.empty()) << "material " << j;
    }
    // One below and one past the valid ids: both answer 0 instead of failing.
    for (int outside : {-1, int(c.ids.size())})
      EXPECT_EQ(file.resolveSet(outside).value, 0) << outside;
  }

  // With no mapper attached even a valid, named id resolves to 0.
  AlembicMeshFile unmapped;
  ASSERT_FALSE(unmapped.init(fixture("widthTest.abc").c_str()));
  EXPECT_EQ(unmapped.resolveSet(0).value, 0);
}
