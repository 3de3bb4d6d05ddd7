// The distance map: the near-far blend over a triangle, the distance scale,
// near above far, the inside colour (fast and precise, on a cube whose
// faces are split along a diagonal, so that the parity rays from its centre
// cross shared edges), the preview, environment lookups, an empty list, the
// bump, the closest point of degenerate triangles, and the entity (defaults,
// stored triangles; an inside-detection value outside its items is precise).

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "LibraryEnvironment.h"
#include "MapTestSupport.h"
#include "NorixLib/common/Exception.h"
#include "Tintwork/maps/DistanceMapEntity.h"

namespace {

using namespace Norix;
using MapTest::expectColor;

TriangleGeometry triangle(Pos a, Pos b, Pos c) { return {a, Dir(b - a), Dir(c - a)}; }

// A unit square in the plane z = 0, as two triangles.
Stack<TriangleGeometry> floorSquare() {
    Stack<TriangleGeometry> t;
    t.add(triangle(Pos(0, 0, 0), Pos(1, 0, 0), Pos(1, 1, 0)));
    t.add(triangle(Pos(0, 0, 0), Pos(1, 1, 0), Pos(0, 1, 0)));
    return t;
}

// The cube [-1, 1]^3, each face two triangles split along a diagonal
// through the face centre, wound outwards.
Stack<TriangleGeometry> cube() {
    Stack<TriangleGeometry> t;
    for (int axis = 0; axis < 3; ++axis) {
        for (float side : {-1.0f, 1.0f}) {
            const int u = (axis + 1) % 3, v = (axis + 2) % 3;
            const auto corner = [&](float a, float b) {
                float p[3];
                p[axis] = side;
                p[u] = a;
                p[v] = b;
                return Pos(p[0], p[1], p[2]);
            };
            const Pos c00 = corner(-1, -1), c10 = corner(1, -1), c11 = corner(1, 1), c01 = corner(-1, 1);
            if (side > 0) {
                t.add(triangle(c00, c10, c11));
                t.add(triangle(c00, c11, c01));
            } else {
                t.add(triangle(c00, c11, c10));
                t.add(triangle(c00, c01, c11));
            }
        }
    }
    return t;
}

struct MapSetup {
    DistanceMapSettings settings;
    float scale = 1.0f;
    Stack<TriangleGeometry> triangles = floorSquare();
    SharedPtr<const IMapEvaluator> noObjects;
};

SharedPtr<DistanceMapEvaluator> make(const MapSetup& s) {
    DistanceMapEvaluator::Inputs inputs;
    inputs.distanceScale = MapTest::grey(s.scale);
    inputs.colorNear = ColorOrMapEvaluator(Rgb{1, 1, 1});
    inputs.colorFar = ColorOrMapEvaluator(Rgb{0, 0, 0});
    if (s.settings.useColorInside)
        inputs.colorInside = ColorOrMapEvaluator(Rgb{1, 0, 0});
    inputs.noObjects = s.noObjects;
    Expected<SharedPtr<DistanceMapEvaluator>, String> e =
        DistanceMapEvaluator::create(s.triangles, s.settings, std::move(inputs));
    EXPECT_TRUE(e.hasValue());
    return e.value();
}

MapTest::Context at(float x, float y, float z) {
    MapTest::Context context;
    context.setPosition(PrecisePos{x, y, z}, PrecisePos{});
    return context;
}

TEST(TintworkDistanceMap, NearFarBlendAndItsEdgeCases) {
    struct Case {
        const char* name;
        float near, far, scale, height;
        float expected; // the near colour's weight (grey level)
    };
    const Case cases[] = {
        {"within near", 1, 3, 1, 0.5f, 1},
        {"half way", 1, 3, 1, 2, 0.5f},
        {"beyond far", 1, 3, 1, 4, 0},
        {"scaled by two", 1, 3, 2, 4, 0.5f},
        {"on the triangle with near 0", 0, 1, 1, 0, 1},
        {"scale 0 gives far", 1, 3, 0, 0.5f, 0},
        {"near above far: near inside", 2, 1, 1, 1.5f, 1},
        {"near above far: far beyond", 2, 1, 1, 2.5f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MapSetup s;
        s.settings.distanceNear = c.near;
        s.settings.distanceFar = c.far;
        s.scale = c.scale;
        const SharedPtr<DistanceMapEvaluator> map = make(s);
        const MapTest::Context context = at(0.5f, 0.5f, c.height);
        expectColor(map->evalColor(context, nullptr), c.expected, c.expected, c.expected, 1, 1e-5f);
        EXPECT_NEAR(map->evalMono(context, nullptr).value, c.expected, 1e-5f);
    }
}

TEST(TintworkDistanceMap, InsideColourFastAndPreciseOnAClosedCube) {
    for (DistanceInsideDetection mode : {DistanceInsideDetection::Fast, DistanceInsideDetection::Precise}) {
        SCOPED_TRACE(int(mode));
        MapSetup s;
        s.triangles = cube();
        s.settings.useColorInside = true;
        s.settings.normalInsideDetection = mode;
        s.settings.distanceNear = 0;
        s.settings.distanceFar = 4;
        const SharedPtr<DistanceMapEvaluator> map = make(s);
        // From the centre the parity rays run along the axes into face
        // centres, which lie on the faces' shared diagonals.
        expectColor(map->evalColor(at(0, 0, 0), nullptr), 1, 0, 0, 1);
        expectColor(map->evalColor(at(0.2f, -0.3f, 0.5f), nullptr), 1, 0, 0, 1);
        // Outside, 1 beyond the face x = 1: a quarter of the way to far.
        expectColor(map->evalColor(at(2, 0, 0), nullptr), 0.75f, 0.75f, 0.75f, 1, 1e-5f);
    }
}

TEST(TintworkDistanceMap, EachTriangleReportsACrossingOfTheirSharedEdge) {
    const Stack<TriangleGeometry> square = floorSquare();
    // Straight down through the diagonal the two triangles share.
    int32_t borderCrossings = 0;
    for (const TriangleGeometry& t : square) {
        const Optional<TriangleCrossing> c = crossTriangle(t, Pos(0.5f, 0.5f, 1), Dir(0, 0, -1));
        ASSERT_TRUE(c);
        EXPECT_TRUE(c->onBorder);
        EXPECT_NEAR(c->distance, 1.0f, 1e-6f);
        ++borderCrossings;
    }
    EXPECT_EQ(borderCrossings, 2) << "each triangle alone reports the crossing";
    EXPECT_FALSE(crossTriangle(square[0], Pos(0.5f, 0.5f, 1), Dir(0, 0, 1))) << "behind the origin";
    EXPECT_FALSE(crossTriangle(square[0], Pos(0.5f, 0.5f, 1), Dir(1, 0, 0))) << "parallel to the plane";
}

TEST(TintworkDistanceMap, PreviewEnvironmentAndEmptyList) {
    MapSetup s;
    const SharedPtr<DistanceMapEvaluator> map = make(s);
    MapTest::Context preview;
    preview.uvwOnly = true;
    preview.uv(0.5f, 0.5f);
    expectColor(map->evalColor(preview, nullptr), 1, 1, 1, 1);
    preview.uv(0.5f, 1.5f);
    expectColor(map->evalColor(preview, nullptr), 0, 0, 0, 1);
    preview.uv(0.5f, 0.75f);
    expectColor(map->evalColor(preview, nullptr), 0.75f, 0.75f, 0.75f, 1);
    EXPECT_TRUE(map->evalBump(preview, nullptr) == Dir());

    MapTest::Context environment = at(0.5f, 0.5f, 0);
    environment.setContextType(IShadeContext::kEnvironmentLookup);
    expectColor(map->evalColor(environment, nullptr), 0, 0, 0, 1);

    MapSetup empty;
    empty.triangles = Stack<TriangleGeometry>();
    expectColor(make(empty)->evalColor(at(0, 0, 0), nullptr), 0, 0, 0, 1);
    empty.noObjects = MapTest::fixedMap(RgbAlpha{2, -1, 0.5f, 0.25f}, MonoAlpha{3, 0.5f});
    const SharedPtr<DistanceMapEvaluator> shown = make(empty);
    expectColor(shown->evalColor(at(0, 0, 0), nullptr), 1, 0, 0.5f, 0.25f);
    EXPECT_EQ(shown->evalMono(at(0, 0, 0), nullptr), (MonoAlpha{1, 0.5f}));
}

TEST(TintworkDistanceMap, BumpLeansTowardsTheFarColourBetweenTheDistances) {
    MapSetup s;
    s.settings.distanceNear = 1;
    s.settings.distanceFar = 3;
    const SharedPtr<DistanceMapEvaluator> map = make(s);
    MapTest::Context context = at(0.5f, 0.5f, 2);
    context.setNormal(Dir(0, 0, 1));
    // Near is brighter: the slope points away from the square; straight
    // above it that is N itself, and the bump vanishes.
    const Dir bump = map->evalBump(context, nullptr);
    EXPECT_NEAR(length3(bump), 0, 1e-6f);
    EXPECT_TRUE(map->evalBump(at(0.5f, 0.5f, 0.5f), nullptr) == Dir()) << "within near";
    EXPECT_TRUE(map->evalBump(at(0.5f, 0.5f, 5), nullptr) == Dir()) << "beyond far";
    MapTest::Context slanted = at(2.5f, 0.5f, 0);
    slanted.setNormal(Dir(0, 0, 1));
    const Dir side = map->evalBump(slanted, nullptr);
    EXPECT_NEAR(side[0], 1, 1e-6f) << "(p - q) / |p - q| - N, times |1 - 0|";
    EXPECT_NEAR(side[2], -1, 1e-6f);
}

TEST(TintworkDistanceMap, ClosestPointsOfDegenerateTriangles) {
    const Pos p(2, 1, 0);
    const Pos a(0, 0, 0);
    EXPECT_TRUE(closestPointOnTriangle({a, Dir(), Dir()}, p) == a);
    EXPECT_TRUE(closestPointOnTriangle({a, Dir(), Dir(1, 0, 0)}, p) == Pos(1, 0, 0));
    EXPECT_TRUE(closestPointOnTriangle({a, Dir(4, 0, 0), Dir()}, p) == Pos(2, 0, 0));
    EXPECT_TRUE(closestPointOnTriangle({a, Dir(4, 0, 0), Dir(4, 0, 0)}, p) == Pos(2, 0, 0)) << "equal edges";
    EXPECT_TRUE(closestPointOnTriangle(triangle(a, Pos(4, 0, 0), Pos(0, 4, 0)), Pos(1, 1, 3)) == Pos(1, 1, 0));
    EXPECT_TRUE(closestPointOnTriangle(triangle(a, Pos(4, 0, 0), Pos(0, 4, 0)), Pos(5, 5, 0)) == Pos(2, 2, 0));
}

TEST(TintworkDistanceMap, EntityDefaultsTrianglesAndStoredModes) {
    const EntityHolder<DistanceMap> map = DistanceMap::makeNew();
    EXPECT_STREQ(String(map->getClassName()).toUtf8('?').text(), "Pellam.DistanceMap");
    GenericObject& data = *map->getData();
    EXPECT_EQ(MapEntity::read<float>(data, u"distanceFar"), 1.0f);
    EXPECT_EQ(MapEntity::read<DistanceInsideDetection>(data, u"normalInsideDetection"),
              DistanceInsideDetection::Precise);
    const Rgb inside = MapEntity::readColorOrMap(data, u"colorInside").color;
    EXPECT_EQ(inside.r + 2 * inside.g + 4 * inside.b, 1.0f) << "red";
    EXPECT_TRUE(DistanceMap::getDistanceFrom(data).isEmpty());
    // Without objects the map says so: "Distance: no objects", white on red.
    const SharedPtr<const IMapEvaluator> empty = DistanceMap::makeNew()->getEvaluator().evaluator;
    EXPECT_NEAR(empty->evalMono(at(0, 0, 0), nullptr).value, 1.0f / 3.0f, 1e-6f);

    DistanceMap::setDistanceFrom(data, floorSquare());
    const Stack<TriangleGeometry> stored = DistanceMap::getDistanceFrom(data);
    ASSERT_EQ(stored.size(), 2);
    EXPECT_TRUE(stored[1].dir2 == Dir(0, 1, 0));
    MapEntity::write(data, u"distanceNear", 1.0f);
    MapEntity::write(data, u"distanceFar", 3.0f);
    const IMap::OptimizedResult result = map->getEvaluator();
    ASSERT_TRUE(result.evaluator);
    EXPECT_FALSE(result.constant);
    expectColor(result.evaluator->evalColor(at(0.5f, 0.5f, 2), nullptr), 0.5f, 0.5f, 0.5f, 1, 1e-5f);

    const EntityHolder<DistanceMap> outside = DistanceMap::makeNew();
    MapEntity::write(*outside->getData(), u"normalInsideDetection", DistanceInsideDetection(5));
    EXPECT_TRUE(outside->getEvaluator().evaluator);
}

TEST(TintworkDistanceMap, OnlyFastPicksTheFastInsideTest) {
    // Below the open floor square: the fast test sees the nearest face's
    // normal pointing away and says inside; of the precise test's three rays
    // only the one along the normal crosses, so it says outside.
    const auto colourBelow = [](DistanceInsideDetection mode) {
        MapSetup s;
        s.settings.useColorInside = true;
        s.settings.normalInsideDetection = mode;
        s.settings.distanceNear = 0;
        s.settings.distanceFar = 4;
        return make(s)->evalColor(at(0.5f, 0.5f, -1), nullptr);
    };
    expectColor(colourBelow(DistanceInsideDetection::Fast), 1, 0, 0, 1);
    expectColor(colourBelow(DistanceInsideDetection::Precise), 0.75f, 0.75f, 0.75f, 1, 1e-5f);
    for (const int32_t stored : {2, 5, -1})
        expectColor(colourBelow(DistanceInsideDetection(stored)), 0.75f, 0.75f, 0.75f, 1, 1e-5f);
}

} // namespace
