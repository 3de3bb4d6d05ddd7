// Preview geometry of each kind, instancers and their records, and the
// small shared rules (time keys, even hair selection, box meshes).
#include <gtest/gtest.h>

#include "PreviewTestUtil.h"
#include "znutils/znscene/preview/SceneReader.h"

using namespace ZnUtils::Znscene::Preview;
using ZnUtils::CharString;
using ZnUtils::PtrArray;
using ZnUtils::Vector;

namespace {

// A fixture for scenes given as text, read with whatever the test has put into settings
// beforehand. Tests then ask the description for meshes, boxes, instances or counts at a time. The
// cache owns the descriptions, so their pointers are good only while the fixture lives.
class Geometry : public ::testing::Test {
protected:
  ZnsceneDesc *read(const std::string &text) {
    // The counter is shared by all tests of the fixture, so every read has a path of its own. A
    // test can change its settings and read the same text again without meeting the earlier
    // description.
    static int n = 0;
    const std::string path = dir.write("g" + std::to_string(n++) + ".znscene", text);
    settings.log = &log;
    return cache.readScene(CharString(path.c_str()), &settings);
  }
  // Gives null when the name is not a node or its geometry is not mesh data. Particles, hair and
  // planes come as mesh data too, so the tests use it for them as well.
  static ZnsceneObjectDataMesh *meshOf(ZnsceneDesc *d, const char *nodeName) {
    auto *n = dynamic_cast<ZnsceneObjectNode *>(d->objects.find(nodeName));
    return n ? dynamic_cast<ZnsceneObjectDataMesh *>(n->geometry) : nullptr;
  }
  // Builds the two lists of a mesh whose triangles share no vertices. Triangle i has x = i at all
  // three corners and uses the indices 3i to 3i + 2, so the x of a vertex in the preview tells
  // which source triangle it came from.
  static std::string grid(int triangles) {
    std::string v = "ListVector(", f = "ListInt(";
    for (int i = 0; i < triangles; ++i) {
      v += (i ? ", " : "") + std::string("Vector(") + std::to_string(i) + ", 0, 0), Vector(" + std::to_string(i) +
           ", 1, 0), Vector(" + std::to_string(i) + ", 0, 1)";
      f += (i ? ", " : "") + std::to_string(3 * i) + ", " + std::to_string(3 * i + 1) + ", " + std::to_string(3 * i + 2);
    }
    return "vertices = " + v + "); faces = " + f + ");";
  }

  PreviewTest::ScratchFolder dir;
  PreviewTest::RecordingProgress log;
  ZnscenePreviewSettings settings;
  ZnsceneDescCache cache;
};

// Gives an empty list also when the object is missing or is no instancer, so a test that expects
// no instances must know that the object is there. With forPreview set, the list is thinned to the
// particle budget.
std::vector<PreviewInstance> instancesOf(ZnsceneDesc *d, const char *name, double t, bool forPreview = false) {
  std::vector<PreviewInstance> out;
  ZnsceneNodeBase *o = d->objects.find(name);
  if (o && o->asInstancer())
    o->asInstancer()->getInstancesAt(t, out, forPreview);
  return out;
}

// The node src is hidden, so it adds nothing of its own to the scene totals and serves only as a
// source for instances.
const char *const kTri = "GeomStaticMesh tri { vertices = ListVector(Vector(0, 0, 0), Vector(1, 0, 0), Vector(0, 1, 0)); "
                         "faces = ListInt(0, 1, 2); }\nNode src { geometry = tri; visible = 0; }\n";
// Stops inside the offset vector. The caller adds the three numbers and two closing brackets, one
// for the vector and one for the transform.
const char *const kIdentity = "Transform(Matrix(Vector(1, 0, 0), Vector(0, 1, 0), Vector(0, 0, 1)), Vector(";

} // namespace

// Halves round upwards: 0.5 gives 1 but -0.5 gives 0, and only -0.6 reaches -1. A time too large
// for the key stays at the largest int instead of overflowing.
TEST(PreviewRules, TimeKeys) {
  EXPECT_EQ(timeKey(0.00004), 0);
  EXPECT_EQ(timeKey(0.00005), 1);
  EXPECT_EQ(timeKey(-0.00005), 0);
  EXPECT_EQ(timeKey(-0.00006), -1);
  EXPECT_EQ(timeKey(0.99996), timeKey(1.0));
  EXPECT_EQ(timeKey(1e300), INT32_MAX);
}

TEST(PreviewRules, EvenHairSelection) {
  PtrArray<Vector> v = PtrArray<Vector>::allocate(20);
  PtrArray<int32_t> c = PtrArray<int32_t>::allocate(10);
  // Each vertex carries its own index as x. With two vertices per hair, hair h starts at x = 2h,
  // which lets the output be traced back.
  for (int i = 0; i < 20; ++i)
    v[i] = Vector{float(i), 0, 0};
  for (int i = 0; i < 10; ++i)
    c[i] = 2;
  PtrArray<Vector> ov;
  PtrArray<int32_t> oc;
  // A hair is taken whenever (h + 1) * 4 / 10 reaches a new whole number: 1.2 at hair 2, 2.0 at
  // hair 4, 3.2 at hair 7 and 4.0 at hair 9.
  selectHairsEvenly(v, c, 10, 4, ov, oc);
  ASSERT_EQ(oc.count, 4);
  ASSERT_EQ(ov.count, 8);
  const float firsts[4] = {4, 8, 14, 18}; // hairs 2, 4, 7 and 9
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(ov[2 * i].x, firsts[i]);
  // The output arrays still hold the four hairs from above, so this also checks that a call which
  // takes nothing empties them.
  selectHairsEvenly(v, c, 10, 0, ov, oc);
  EXPECT_EQ(oc.count + ov.count, 0);
  selectHairsEvenly(v, c, 0, 4, ov, oc);
  EXPECT_EQ(oc.count + ov.count, 0);
  // Counts that run past the vertices end the hairs taken.
  c[5] = 100;
  // Hairs 0 to 4 use 10 of the 20 vertices. Hair 5 asks for 100 with 10 left, so it and the hairs
  // after it are dropped, although those would be short enough.
  selectHairsEvenly(v, c, 10, 10, ov, oc);
  EXPECT_EQ(oc.count, 5);
  EXPECT_EQ(ov.count, 10);
}

TEST_F(Geometry, StaticMeshReductionAndBoxForm) {
  settings.previewFaces = 10;
  ZnsceneDesc *d = read("GeomStaticMesh big { " + grid(100) + " face_mtlIDs = ListInt(7); }\nNode n { geometry = big; }\n");
  ASSERT_NE(d, nullptr);
  ZnsceneObjectDataMesh *m = meshOf(d, "n");
  ASSERT_NE(m, nullptr);
  PtrArray<int32_t> faces = m->getFaces(0.0);
  PtrArray<Vector> points = m->getPoints(0.0);
  // d = 10: source triangles 0, 10, 20, ...; 30 vertices is less than 300,
  // so the kept triangles get vertices of their own.
  ASSERT_EQ(faces.count, 30);
  ASSERT_EQ(points.count, 30);
  // Vertex 3 is the first corner of the second triangle kept, which is source triangle 10. The
  // indices are renumbered to match, so faces[5] is 5 and no longer a source index.
  EXPECT_EQ(points[3].x, 10.0f);
  EXPECT_EQ(faces[5], 5);
  // The source has one material id for 100 triangles. Thinning the triangles must cope with a list
  // shorter than the face count.
  EXPECT_EQ(m->getFaceMaterialIds(0.0).count, 1);

  // A preview face count of 0: d = T, one triangle (source 0) is kept.
  settings.previewFaces = 0;
  ZnsceneDesc *z = read("GeomStaticMesh big { " + grid(100) + " }\nNode n { geometry = big; }\n");
  ASSERT_NE(z, nullptr);
  EXPECT_EQ(meshOf(z, "n")->getFaces(0.0).count, 3);
  EXPECT_EQ(meshOf(z, "n")->getPoints(0.0).count, 3);

  ZnscenePreviewSettings boxes = settings;
  // In this mode the mesh is replaced by its box whatever its size: 8 corners and 12 triangles,
  // hence 36 indices, for a source of only two triangles.
  boxes.decimationMode = 1;
  settings = boxes;
  ZnsceneDesc *b = read("GeomStaticMesh small { " + grid(2) + " }\nNode n { geometry = small; }\n");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(meshOf(b, "n")->getPoints(0.0).count, 8);
  EXPECT_EQ(meshOf(b, "n")->getFaces(0.0).count, 36);
}

TEST_F(Geometry, BadFaceIndicesLeaveThePreview) {
  // Seven indices make two triangles and one index left over. The second triangle uses vertex 7 of
  // 3 and is dropped and counted; the leftover is ignored and not counted, so the message says 1.
  ZnsceneDesc *d = read("GeomStaticMesh m { vertices = ListVector(Vector(0, 0, 0), Vector(1, 0, 0), Vector(0, 1, 0)); "
                        "faces = ListInt(0, 1, 2, 0, 1, 7, 2); }\nNode n { geometry = m; }\n");
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(meshOf(d, "n")->getFaces(0.0).count, 3);
  EXPECT_TRUE(log.saw("has 1 faces with vertex indices past its 3 vertices"));
}

TEST_F(Geometry, ParticlesHairAndPlane) {
  ZnsceneDesc *d = read(
      "GeomParticleSystem p { positions = ListVector(Vector(0, 0, 0), Vector(1, 0, 0), Vector(2, 0, 0), "
      "Vector(3, 0, 0), Vector(4, 0, 0)); radii = ListFloat(0.5); }\n"
      "GeomParticleSystem q { positions = ListVector(Vector(0, 0, 0), Vector(1, 0, 0)); radii = ListFloat(1, 2, 3); }\n"
      "GeomMayaHair h { }\nGeomPlane pl { }\n"
      "Node np { geometry = p; }\nNode nq { geometry = q; }\nNode nh { geometry = h; }\nNode npl { geometry = pl; }\n");
  ASSERT_NE(d, nullptr);
  ZnsceneObjectDataMesh *p = meshOf(d, "np");
  // The box covers all five particles and their radius: from 0 - 0.5 to 4 + 0.5 on x.
  const Box box = p->getBBox(0.0);
  EXPECT_FLOAT_EQ(box.pmin[0], -0.5f);
  EXPECT_FLOAT_EQ(box.pmax[0], 4.5f);
  PtrArray<Vector> points = p->getPoints(0.0);
  // The preview shows four of the five particles and leaves out the first, which the box above
  // still covers. Thinning must not shrink the box.
  ASSERT_EQ(points.count, 4);
  EXPECT_EQ(points[0].x, 1.0f);
  ASSERT_EQ(p->getRadii(0.0).count, 1);
  // Radii that fit neither one per particle nor one for all: the first for all.
  EXPECT_EQ(meshOf(d, "nq")->getRadii(0.0).count, 1);
  // Hair without data: the default strand and an empty box.
  ZnsceneObjectDataMesh *h = meshOf(d, "nh");
  // The box comes from the scene's data, not from what is drawn, so the default strand does not
  // give hair without data a size.
  EXPECT_FALSE(isValidBox(h->getBBox(0.0)));
  EXPECT_EQ(h->getHairVertices(0.0).count, 2);
  // The plane has no data in the scene: it is shown as two triangles reaching 10 to each side, and
  // at any time, here 5.
  const Box plane = meshOf(d, "npl")->getBBox(5.0);
  EXPECT_EQ(plane.pmin[0], -10.0f);
  EXPECT_EQ(plane.pmax[1], 10.0f);
  EXPECT_EQ(meshOf(d, "npl")->getFaces(5.0).count, 6);
}

TEST_F(Geometry, KeyedInstanceListsByTime) {
  // The first value of an instances list is the time it holds for, and the entries follow. An
  // entry starts with its index and its transform and ends with the node it shows.
  ZnsceneDesc *d = read(std::string(kTri) + "#time 0\nInstancer i { instances = List(0, List(0, " + kIdentity +
                        "1, 0, 0)), 0, src)); }\n#time 10\nInstancer i { instances = List(10, List(5, " + kIdentity +
                        "2, 0, 0)), 0, src), List(6, " + kIdentity + "3, 0, 0)), 0, src)); }\n");
  ASSERT_NE(d, nullptr);
  // At time 5 the list of time 0 still holds, because the next one starts at 10.
  EXPECT_EQ(instancesOf(d, "i", 5.0).size(), 1u);
  std::vector<PreviewInstance> at10 = instancesOf(d, "i", 10.0 - 1e-7);
  ASSERT_EQ(at10.size(), 2u);
  // The index is the number written in the entry, not its position in the list.
  EXPECT_EQ(at10[1].index, 6);
  EXPECT_DOUBLE_EQ(at10[1].tm.offset[0], 3.0);
  // Before the first list there are no instances; the earliest list is not used for times ahead of
  // it.
  EXPECT_TRUE(instancesOf(d, "i", -1.0).empty());

  // A list within 1e-6 after the time applies, one further after it does
  // not, however large the time.
  d = read(std::string(kTri) + "#time 0\nInstancer j { instances = List(0, List(0, " + kIdentity +
           "1, 0, 0)), 0, src)); }\n#time 100000.05\nInstancer j { instances = List(100000.05, List(5, " + kIdentity +
           "2, 0, 0)), 0, src), List(6, " + kIdentity + "3, 0, 0)), 0, src)); }\n");
  ASSERT_NE(d, nullptr);
  // The next list is 0.05 away. A tolerance that grew with the time would be 1e-6 * 100000 = 0.1
  // here and would wrongly take it.
  EXPECT_EQ(instancesOf(d, "j", 100000.0).size(), 1u);
  EXPECT_EQ(instancesOf(d, "j", 100000.05 - 1e-7).size(), 2u);
}

TEST_F(Geometry, InstanceEntryFields) {
  // Without this setting the text of an entry need not reach the instance, and the check for attrs
  // depends on it.
  settings.keepUserAttributes = 1;
  ZnsceneDesc *d = read(std::string(kTri) + "MtlSingleBRDF red { }\nMtlWrapper w { base_material = red; }\n"
                        "Instancer i { use_additional_params = 1; use_visibility = 1; instances = List(0,\n"
                        "  List(1, " + kIdentity + "1, 0, 0)), 0, 40, \"attrs\", w, 1, src),\n"
                        "  List(2, " + kIdentity + "2, 0, 0)), 0, 0, 0, src),\n"
                        "  List(3, " + kIdentity + "3, 0, 0)), 0, 0),\n"
                        "  List(4));\n}\n");
  ASSERT_NE(d, nullptr);
  std::vector<PreviewInstance> r = instancesOf(d, "i", 0.0);
  // Only the first entry is left: the second is hidden and the other two are too short to name a
  // node.
  ASSERT_EQ(r.size(), 1u);
  EXPECT_STREQ(r[0].userAttributes.c_str(), "attrs");
  ASSERT_NE(r[0].material, nullptr);
  // The entry names the wrapper w, and the instance gets the material inside it.
  EXPECT_STREQ(r[0].material->name(), "red");
  // The hidden entry does not widen the box; the short one is reported.
  const Box box = d->objects.find("i")->getBBox(0.0);
  // The offset of 1 plus the triangle's width of 1 gives 2. The hidden entry at offset 2 would
  // have made it 3.
  EXPECT_FLOAT_EQ(box.pmax[0], 2.0f);
  EXPECT_TRUE(log.saw("instance entries of \"i\" are shorter than its flags need"));

  // An index past the int range gives the nearest end.
  d = read(std::string(kTri) + "Instancer k { instances = List(0, List(3e9, " + kIdentity + "1, 0, 0)), 0, src)); }\n");
  ASSERT_NE(d, nullptr);
  r = instancesOf(d, "k", 0.0);
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].index, INT32_MAX);
}

// The preview's instance step divides the scene's mesh instances by the
// preview particle count; a count of 0 keeps every instance.
TEST_F(Geometry, PreviewStepWithoutParticles) {
  settings.previewParticles = 0;
  ZnsceneDesc *d = read(std::string(kTri) + "Instancer i { instances = List(0, List(1, " + kIdentity +
                        "1, 0, 0)), 0, src), List(2, " + kIdentity + "2, 0, 0)), 0, src)); }\n");
  ASSERT_NE(d, nullptr);
  // Asked for with forPreview set, since only then is the step worked out.
  EXPECT_EQ(instancesOf(d, "i", 0.0, true).size(), 2u);
}

// Instancers of instancers multiply their counts; past the 64-bit range
// the counts stay at its largest value.
TEST_F(Geometry, InstancedCountsSaturate) {
  std::string scene = kTri, below = "src";
  // Each level shows the one below 16 times, so 17 levels make 16^17 = 2^68 triangles, past the
  // largest value of 2^63 - 1. Counts that wrapped around would give 0 instead.
  for (int level = 0; level < 17; ++level) {
    const std::string name = "l" + std::to_string(level);
    std::string entries;
    for (int e = 0; e < 16; ++e)
      entries += ", List(" + std::to_string(e) + ", " + kIdentity + "0, 0, 0)), 0, " + below + ")";
    // All levels but the last are hidden, so the totals come from the outermost instancer alone.
    scene += "Instancer " + name + " { instances = List(0" + entries + ")" + (level < 16 ? "; visible = 0" : "") +
             "; }\n";
    below = name;
  }
  ZnsceneDesc *d = read(scene);
  ASSERT_NE(d, nullptr);
  const SceneCounts counts = d->getSceneCounts(0.0);
  EXPECT_EQ(counts.meshInstances, INT64_MAX);
  EXPECT_EQ(counts.triangles, INT64_MAX);
}

TEST_F(Geometry, MaterialWrapperChains) {
  ZnsceneDesc *d = read(std::string(kTri) +
                        "MtlSingleBRDF m { }\nMtlWrapper w1 { base_material = m; }\nMtlRenderStats r { base_mtl = w1; }\n"
                        "MtlMaterialID id { base_mtl = r; }\nMtlWrapper w2 { base_material = id; }\n"
                        "MtlWrapper w3 { base_material = w2; }\nMtlWrapper loop { base_material = loop; }\n"
                        "MtlWrapper empty { }\nInstancer i { }\n");
  ASSERT_NE(d, nullptr);
  // This instancer has no instances; it is only there to call findMaterial on.
  ZnsceneInstancer *i = d->objects.find("i")->asInstancer();
  ZnUtils::Parser *parser = d->parsers.begin()->second.get();
  // From w2 the way to m leads through four wrappers: w2, id, r and w1. That is as far as the
  // search goes: w3 adds a fifth and finds nothing. The same limit ends the search in loop, which
  // wraps itself.
  EXPECT_NE(i->findMaterial(parser->findObject("w2")), nullptr);
  EXPECT_EQ(i->findMaterial(parser->findObject("w3")), nullptr);
  EXPECT_EQ(i->findMaterial(parser->findObject("loop")), nullptr);
  EXPECT_EQ(i->findMaterial(parser->findObject("empty")), nullptr);
}

TEST_F(Geometry, RayserverInstancerSourcesAndCounts) {
  // Each instance takes four vectors, three for the matrix and one for the offset, so the eight
  // vectors of two make two instances. The shader indexes pick from the shaders list, one per
  // instance.
  ZnsceneDesc *d = read(std::string(kTri) +
                        "GeomRayserverInstancer none { source_geometry = List(src); }\n"
                        "GeomRayserverInstancer empty { source_geometry = List(src); transforms_vector = ListVector(); }\n"
                        "GeomRayserverInstancer two { source_geometry = List(src); shader_indexes = ListInt(0, 5);\n"
                        "  shaders = List(red); transforms_vector = ListVector(Vector(1, 0, 0), Vector(0, 1, 0), "
                        "Vector(0, 0, 1), Vector(1, 0, 0), Vector(1, 0, 0), Vector(0, 1, 0), Vector(0, 0, 1), "
                        "Vector(2, 0, 0)); }\nMtlSingleBRDF red { }\n"
                        "Node a { geometry = none; }\nNode b { geometry = empty; }\nNode c { geometry = two; }\n");
  ASSERT_NE(d, nullptr);
  auto instancer = [&](const char *n) {
    // These instancers are the geometry of a node, not objects themselves, so they are reached
    // through the node.
    return static_cast<ZnsceneObjectNode *>(d->objects.find(n))->geometry->asInstancer();
  };
  std::vector<PreviewInstance> r;
  instancer("b")->getInstancesAt(0.0, r, false);
  EXPECT_EQ(r.size(), 1u);
  SourceCounts none, empty;
  instancer("a")->getSourceCounts(none, 0.0);
  instancer("b")->getSourceCounts(empty, 0.0);
  // A missing transform list and an empty one differ: without a list the source counts once, with
  // an empty list not at all, even though b still gave one record above.
  EXPECT_EQ(none.begin()->second, 1);
  EXPECT_EQ(empty.begin()->second, 0);
  instancer("c")->getInstancesAt(0.0, r, false);
  // The vector still held the record of b, so a size of 2 also shows that the call replaces its
  // content instead of adding to it.
  ASSERT_EQ(r.size(), 2u);
  EXPECT_NE(r[0].material, nullptr);
  EXPECT_EQ(r[1].material, nullptr); // index 5 lies outside the shader table
  EXPECT_EQ(r[1].index, 1);
  // The scene totals: one mesh instance per record of the visible nodes.
  EXPECT_EQ(d->getSceneCounts(0.0).meshInstances, 1 + 0 + 2);
}

TEST_F(Geometry, DecimationStepsOverTheParticleBudget) {
  settings.previewParticles = 2;
  std::string entries;
  // Each entry has the same number as index and as x offset, so the records show which entries
  // were kept.
  for (int e = 1; e <= 6; ++e)
    entries += ", List(" + std::to_string(e) + ", " + kIdentity + std::to_string(e) + ", 0, 0)), 0, src)";
  ZnsceneDesc *d = read(std::string(kTri) + "Instancer i { instances = List(0" + entries + "); }\n");
  ASSERT_NE(d, nullptr);
  std::vector<PreviewInstance> preview, all;
  d->objects.find("i")->asInstancer()->getInstancesAt(0.0, preview, true);
  d->objects.find("i")->asInstancer()->getInstancesAt(0.0, all, false);
  ASSERT_EQ(preview.size(), 2u); // step 6 / 2 = 3: entries 3 and 6
  EXPECT_EQ(preview[0].index, 3);
  // Without forPreview the budget of 2 does not apply and every entry comes back.
  EXPECT_EQ(all.size(), 6u);
  // The last entry sits at 6 and the triangle is 1 wide, which gives 7.
  EXPECT_FLOAT_EQ(d->objects.find("i")->getBBox(0.0).pmax[0], 7.0f);
}
