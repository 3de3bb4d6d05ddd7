// The colour-edge map: distances to the edges the owner table lists (a
// shared edge once), the blend widths as a table, near not below far, a
// curve without points and one whose values leave [0, 1], missing
// geometry, instances or edge tables, the bump of flat inputs and of
// nearly equal ones, slope
// moments, one hierarchy per mesh when many threads meet it first, and the
// cache keeping the objects it keys alive.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "LibraryEnvironment.h"
#include "MapTestSupport.h"
#include "Tintwork/GeometryInstance.h"
#include "Tintwork/geometryObjects/SphereObject.h"
#include "Tintwork/geometryObjects/TriangleObject.h"
#include "Tintwork/maps/ColorEdgeMapEntity.h"
#include "Tintwork/maps/GeometricMaps.h"
#include "zuno/shade/HostMesh.h"

namespace {

using namespace Norix;
using MapTest::expectColor;

// The unit square as two triangles sharing the diagonal from 0 to 2.
Zuno::HostMesh square() {
    Zuno::HostMesh mesh;
    std::string error;
    EXPECT_TRUE(Zuno::parseMeshText("v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nt 0 1 2\nt 0 2 3\n", mesh, error)) << error;
    return mesh;
}

// Every edge listed by the first triangle: triangle 1's edge 0 (from 0 to 2)
// is triangle 0's edge 2.
class Owners final : public Irrin::IGeometryInstance, public Irrin::IEdgeOwners {
public:
    bool table = true;
    const Irrin::IEdgeOwners* getEdgeOwners() const override { return table ? this : nullptr; }
    const Irrin::IVertexSource* getVertexOverride() const override { return nullptr; }
    StaticArray<int32_t, 3> getTriangleEdgeOwners(int32_t triangle) const override {
        return triangle == 0 ? StaticArray<int32_t, 3>{0, 0, 0} : StaticArray<int32_t, 3>{0, 1, 1};
    }
};

class MeshContext : public MapTest::Context {
public:
    const Owners* instance = nullptr;
    const void* getGeometryInstance() const override { return instance; }
    MeshContext& at(float x, float y) {
        setPosition(PrecisePos{x + 10.0, y, 0}, PrecisePos{x, y, 0});
        return *this;
    }
};

ColorEdgeMapEvaluator makeEvaluator(float nearDistance, float farDistance, Optional<Curve> curve = {}) {
    ColorEdgeMapSettings settings;
    settings.nearDistance = nearDistance;
    settings.farDistance = farDistance;
    if (curve) {
        settings.mixingCurveOn = true;
        settings.mixingCurve = *curve;
    }
    return ColorEdgeMapEvaluator(settings, ColorOrMapEvaluator(Rgb{0, 0, 0}), ColorOrMapEvaluator(Rgb{1, 1, 1}));
}

struct Scene {
    EntityHolder<Irrin::TriangleObject> object = Zuno::makeTriangleObject(square());
    Owners owners;
    MeshContext context;
    Scene() {
        context.setGeometryObject(object);
        context.instance = &owners;
    }
};

TEST(TintworkColorEdgeMap, DistanceToTheListedEdges) {
    Scene scene;
    const ColorEdgeMapEvaluator map = makeEvaluator(0, 1);
    // Beside the shared diagonal and the left border: the diagonal is nearer.
    EXPECT_NEAR(*map.edgeDistance(scene.context.at(0.25f, 0.5f)), 0.25f / std::sqrt(2.0f), 1e-6f);
    EXPECT_NEAR(*map.edgeDistance(scene.context.at(0.5f, 0.1f)), 0.1f, 1e-6f);
    EXPECT_NEAR(*map.edgeDistance(scene.context.at(2, 1)), 1.0f, 1e-6f) << "beyond a corner";
    EXPECT_EQ(map.cachedMeshCount(), 1);
}

TEST(TintworkColorEdgeMap, EdgesNeedOnlyTheVertexIndices) {
    // The map reads the triangles' vertices alone: a mesh whose snapshot
    // holds no normals still has its edges, and a triangle whose vertex
    // indices leave the mesh (a grown list's new entry) adds none.
    Zuno::HostMesh mesh = square();
    mesh.normals.clear();
    mesh.triangles.push_back(Irrin::TriangleRecord{});
    Scene scene;
    scene.object = Zuno::makeTriangleObject(mesh);
    scene.context.setGeometryObject(scene.object);
    const ColorEdgeMapEvaluator map = makeEvaluator(0, 1);
    ASSERT_TRUE(map.edgeDistance(scene.context.at(0.5f, 0.1f)));
    EXPECT_NEAR(*map.edgeDistance(scene.context.at(0.5f, 0.1f)), 0.1f, 1e-6f);
    EXPECT_NEAR(*map.edgeDistance(scene.context.at(0.25f, 0.5f)), 0.25f / std::sqrt(2.0f), 1e-6f);
}

TEST(TintworkColorEdgeMap, Widths) {
    struct Case {
        const char* name;
        float nearDistance, farDistance, x, y, expected;
    };
    const Case cases[] = {
        {"on an edge with near 0", 0, 0.2f, 0.5f, 0, 0},
        {"within near", 0.1f, 0.3f, 0.5f, 0.05f, 0},
        {"half way", 0.1f, 0.3f, 0.5f, 0.2f, 0.5f},
        {"beyond far", 0.1f, 0.3f, 0.5f, -1.0f, 1},
        {"near equal to far", 0.3f, 0.3f, 0.5f, 0.1f, 1},
        {"near above far", 0.5f, 0.1f, 0.5f, 0.0f, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene;
        const ColorEdgeMapEvaluator map = makeEvaluator(c.nearDistance, c.farDistance);
        const float g = c.expected;
        expectColor(map.evalColor(scene.context.at(c.x, c.y), nullptr), g, g, g, 1, 1e-5f);
        EXPECT_NEAR(map.evalMono(scene.context.at(c.x, c.y), nullptr).value, g, 1e-5f);
        EXPECT_EQ(map.evalMono(scene.context.at(c.x, c.y), nullptr).alpha, 1.0f);
    }
}

TEST(TintworkColorEdgeMap, MixingCurve) {
    Scene scene;
    Curve empty;
    empty.editControlPoints().clear();
    empty.dropCache();
    const Vector2 rising[] = {{0, -1}, {1, 2}};
    const Curve steep(rising, CurveInterpolation::PiecewiseLinear);
    // t = 0.25 at the point.
    scene.context.at(0.5f, 0.125f);
    expectColor(makeEvaluator(0, 0.5f, empty).evalColor(scene.context, nullptr), 0.25f, 0.25f, 0.25f, 1, 1e-5f);
    // -0.25 clamped.
    expectColor(makeEvaluator(0, 0.5f, steep).evalColor(scene.context, nullptr), 0, 0, 0, 1, 1e-5f);
    scene.context.at(0.5f, -0.4f);
    // 1.4 clamped.
    expectColor(makeEvaluator(0, 0.5f, steep).evalColor(scene.context, nullptr), 1, 1, 1, 1, 1e-5f);
}

TEST(TintworkColorEdgeMap, WithoutAMeshOrItsTableTheFarInput) {
    const ColorEdgeMapEvaluator map = makeEvaluator(0, 1);
    MeshContext bare;
    expectColor(map.evalColor(bare.at(0.5f, 0.1f), nullptr), 1, 1, 1, 1);
    EXPECT_FALSE(map.edgeDistance(bare));

    Scene noInstance;
    noInstance.context.instance = nullptr;
    EXPECT_FALSE(map.edgeDistance(noInstance.context.at(0.5f, 0.1f)));

    Scene sphere;
    sphere.context.setGeometryObject(Irrin::SphereObject::makeNew());
    EXPECT_FALSE(map.edgeDistance(sphere.context.at(0.5f, 0.1f)));

    Scene noTable;
    noTable.owners.table = false;
    EXPECT_EQ(*map.edgeDistance(noTable.context.at(0.5f, 0.1f)), std::numeric_limits<float>::infinity());
    expectColor(map.evalColor(noTable.context, nullptr), 1, 1, 1, 1);
}

TEST(TintworkColorEdgeMap, BumpAndSlopeMoments) {
    Scene scene;
    scene.context.setNormal(Dir(0, 0, 1));
    const ColorEdgeMapEvaluator flat = makeEvaluator(0, 0.5f);
    EXPECT_TRUE(flat.evalBump(scene.context.at(0.5f, 0.2f), nullptr) == Dir()) << "a = b = N";
    EXPECT_TRUE(blendBumps(Dir(1, 0, 0), Dir(0, 1, 0), Dir(0, 0, 1), 1.0f) == Dir(0, 1, 0));
    EXPECT_TRUE(blendBumps(Dir(1, 0, 0), Dir(0, 1, 0), Dir(0, 0, 1), 0.0f) == Dir(1, 0, 0));
    const Dir half = blendBumps(Dir(1, 0, 0), Dir(-1, 0, 0), Dir(0, 0, 1), 0.5f);
    EXPECT_NEAR(half[0], 0, 1e-5f) << "symmetric tilts cancel";

    NormalFilteringData nearMoments{Float4(2, 2, 2, 2), Float4(4, 4, 4, 4)};
    ColorEdgeMapSettings settings;
    settings.farDistance = 0.25f;
    const ColorEdgeMapEvaluator moments(settings, ColorOrMapEvaluator(Rgb{}, MapTest::fixed({}, Dir(), nearMoments)),
                                        ColorOrMapEvaluator(Rgb{1, 1, 1}));
    const NormalFilteringData m = moments.evalSlopeMoments(scene.context.at(0.5f, 0.125f), nullptr);
    EXPECT_NEAR(m.slopes[0], 1.0f, 1e-5f) << "half of the near input's, the far input has none";
    EXPECT_NEAR(m.moments[3], 2.0f, 1e-5f);
}

TEST(TintworkColorEdgeMap, NearlyEqualBumpsWhoseCosineRoundsAboveOneKeepADirection) {
    // Tilts a float step apart: the cosine of the two normalised directions
    // can round to just above 1, where its arc cosine is no number. The
    // result points along the tilt, as it does where the cosine stays below
    // 1, not against the normal.
    const Dir n(0, 0, 1);
    int32_t aboveOne = 0;
    for (int32_t i = 2400; i < 2500; ++i) {
        const float e = float(i) * 1e-7f;
        const Dir nearBump(e, 0, 0), farBump(e * 1.0000001f + 1e-8f, 0, 0);
        const float c = dot3(GeometricMaps::normalized(nearBump + n), GeometricMaps::normalized(farBump + n));
        aboveOne += c > 1.0f ? 1 : 0;
        const Dir r = blendBumps(nearBump, farBump, n, 0.5f);
        EXPECT_GT(r[0], 0.9f) << e;
    }
    EXPECT_GT(aboveOne, 0) << "the case this test is about";
}

TEST(TintworkColorEdgeMap, ThreadsMeetingANewMeshBuildItOnce) {
    Scene scene;
    const ColorEdgeMapEvaluator map = makeEvaluator(0, 1);
    std::vector<std::thread> threads;
    std::vector<float> distances(8);
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&, i] {
            MeshContext context;
            context.setGeometryObject(scene.object);
            context.instance = &scene.owners;
            distances[size_t(i)] = *map.edgeDistance(context.at(0.5f, 0.1f));
        });
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(map.cachedMeshCount(), 1);
    for (float d : distances)
        EXPECT_NEAR(d, 0.1f, 1e-6f);
}

TEST(TintworkColorEdgeMap, TheCacheKeepsTheObjectsItKeysAlive) {
    const ColorEdgeMapEvaluator map = makeEvaluator(0, 1);
    WeakEntityHolder<Irrin::TriangleObject> weak;
    {
        Scene scene;
        weak = WeakEntityHolder<Irrin::TriangleObject>(scene.object);
        (void)map.edgeDistance(scene.context.at(0.5f, 0.1f));
    }
    EXPECT_TRUE(weak.lock()) << "an address the cache knows names that object only";
}

TEST(TintworkColorEdgeMap, Entity) {
    const EntityHolder<ColorEdgeMap> map = ColorEdgeMap::makeNew();
    EXPECT_STREQ(String(map->getClassName()).toUtf8('?').text(), "Pellam.ColorEdgeMap");
    MapEntity::write(*map->getData(), u"farDistance", 0.25f);
    const IMap::OptimizedResult built = map->getEvaluator();
    ASSERT_TRUE(built.evaluator);
    Scene scene;
    expectColor(built.evaluator->evalColor(scene.context.at(0.5f, 0.125f), nullptr), 0.5f, 0.5f, 0.5f, 1, 1e-5f);
}

} // namespace
